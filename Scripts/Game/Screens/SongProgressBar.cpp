/*
 * Shows the song's number and a fill that follows the race progress. The music-started event opens
 * the panel, which sizes the bar, slides in and starts a routine that resizes the fill each frame;
 * the song-finished event slides it out and stops that routine. barWidth links the two halves:
 * SizeBar works it out on opening and SizeFill scales it by the progress, so SizeBar has to run
 * first.
 */
#include "Scripts/Game/Screens/SongProgressBar.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using System::String;
using TweenKit::TweenCallback;

// Has no end of its own: yielding null resumes it on the next frame, until StopAllCoroutines in
// Close_Impl drops it.
bool SongBarProgressRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        panel->SizeFill();
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

namespace
{
template <void (SongProgressBar::*Method)()>
EventCallback<>* SongBarListener(SongProgressBar* panel)
{
    return ScriptDelegateNew<EventCallback<>, Method>(panel);
}

EventCallback<std::int32_t>* FinishedListener(SongProgressBar* panel)
{
    return ScriptDelegateNew<EventCallback<std::int32_t>, &SongProgressBar::OnSongFinished>(panel);
}
} // namespace

// Subscribes once, not on each opening, because the started event must reach the panel while it is
// closed.
void SongProgressBar::Awake()
{
    Init();
    EventMessenger<>::AddListener(EventNames::MusicStarted(),
                                  SongBarListener<&SongProgressBar::OnSongStarted>(this));
    EventMessenger<>::AddListener(EventNames::MusicStopped(),
                                  SongBarListener<&SongProgressBar::OnSongStopped>(this));
    EventMessenger<std::int32_t>::AddListener(EventNames::SongFinished(), FinishedListener(this));
}

void SongProgressBar::OnSongStarted()
{
    // The isOpen test keeps a repeated start event from opening twice, which would start a second
    // progress routine.
    if (OrvixEngine::Object::op_Implicit(this) && !isOpen)
        Open();
}

void SongProgressBar::OnSongFinished(std::int32_t)
{
    // Closes whichever song finished; the id is not compared with the one on the label.
    if (OrvixEngine::Object::op_Implicit(this))
        Close();
}

void SongProgressBar::Open_Impl()
{
    isOpen = true;
    AddListeners();
    ScriptNullCheck(panelObject)->SetActive(true);
    ShowTrackNumber();
    // Must come before the routine starts, as SizeFill multiplies barWidth.
    SizeBar();
    // With the half-second delay and the half-second slide, the panel is in place one second after
    // opening.
    UiUtil::SlideTo(panelObject->GetComponent<RectTransform>(), Vector2{kOpenX, kOpenY},
                    kSlideSeconds, TweenKit::EaseType::EaseOutCubic, kOpenDelaySeconds);
    // Refresh is declared to return a plain object, so the routine is cast to the enumerator
    // StartCoroutine takes.
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(Refresh()));
}

void SongProgressBar::Close_Impl()
{
    PanelBase::Close_Impl();
    // The slide out runs closed or not: the panel ends off screen either way.
    UiUtil::SlideTo(ScriptNullCheck(panelObject)->GetComponent<RectTransform>(),
                    Vector2{kOpenX, kClosedY}, kSlideSeconds, TweenKit::EaseType::EaseInCubic, 0.0f,
                    ScriptDelegateNew<TweenCallback, &SongProgressBar::HidePanel>(this));
    // Ends the progress routine, so the fill keeps its last width while sliding out. The slide is
    // a tween, not a coroutine, and carries on.
    StopAllCoroutines();
}

void SongProgressBar::HidePanel()
{
    // The panel may be gone with its scene before the slide ends.
    if (OrvixEngine::Object::op_Implicit(panelObject))
        panelObject->SetActive(false);
}

System::Object* SongProgressBar::Refresh_Impl()
{
    auto* routine = ScriptNew<SongBarProgressRoutine>();
    routine->panel = this;
    return routine;
}

void SongProgressBar::ShowTrackNumber()
{
    // Read once per opening, so songId has to be set before the panel opens. The prefix is joined
    // on after the encoding and does not pass through the encoder.
    String* number = GlyphOffsetEncoder::EncodeRange10000(
        ScriptToString(RaceContext::songId.Get(), ScreenTexts::TrackNumberFormat));
    ScriptNullCheck(trackLabel)->set_text(String::Concat(ScreenTexts::TrackNumberPrefix, number));
}

void SongProgressBar::SizeBar()
{
    DeviceProfile* profile = ScriptNullCheck(DeviceProfile::instance);
    const float referenceX = ScriptNullCheck(profile->mainScaler)->get_referenceResolution().x;
    // A reference no wider than the margins still leaves the fill's minimum.
    barWidth = OrvixEngine::Mathf::Max((referenceX - kBarMargins) / kBarScale, kMinimumFill);
    ScriptNullCheck(barBackground)
        ->GetComponent<RectTransform>()
        ->set_sizeDelta(Vector2{barWidth, kBarHeight});
}

void SongProgressBar::SizeFill()
{
    // At half progress a bar of 5072 gets a fill of 2536. The minimum of 38 holds at the start,
    // until progress passes about 0.0075 of such a bar.
    const float width = OrvixEngine::Mathf::Max(RaceContext::progress * barWidth, kMinimumFill);
    ScriptNullCheck(barFill)->set_sizeDelta(Vector2{width, kBarHeight});
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(SongBarProgressRoutine, kGameImage, kGameNamespace,
                         "SongProgressBar/ProgressRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel);
    builder.Override<&SongBarProgressRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(SongProgressBar, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelObject, barBackground, barFill, trackLabel, barWidth);
    ORVIX_METHODS(Awake, OnSongStarted, OnSongStopped, OnSongFinished, ShowTrackNumber, SizeBar,
                  SizeFill, HidePanel);
    // Init, OnEnable, OnDisable and the listener pair are overridden with empty bodies, so the
    // base versions do not run for this panel.
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close, Refresh);
}
} // namespace
} // namespace Kelvandor
