/*
 * Draws the race meter as growing rings and switches to an overlay while it is full. Level events
 * enter at OnMeterLevel; SetLevel sizes the rings, derives a stage from the level and, when the
 * stage rises, starts a glow flash and three scale pulses. A level of 1 enters the full state,
 * while a level of 0, certain misses or certain touches leave it, and isFull makes each change
 * broadcast once. Animations are chained through tween completions, which run later and so check
 * that their object still exists. Opening the panel adds the event listeners.
 */
#include "Scripts/Game/Screens/MeterRingDisplay.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/RawImagePulse.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/UiUtil.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/RectTransform.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;
using TweenKit::EaseType;
using TweenKit::TweenCallback;

namespace
{
// Binds a display method as a tween completion. Completions take no argument, so each animated
// object needs a method of its own, as with the three Unpulse methods.
template <void (MeterRingDisplay::*Method)()> TweenCallback* RingDone(MeterRingDisplay* display)
{
    return ScriptDelegateNew<TweenCallback, Method>(display);
}

// This and the next four functions build a new delegate at each call. Removal passes a different
// delegate object from the one added, so it relies on delegates matching by target and method;
// adding and removing must therefore use the same function.
EventCallback<BeatEvent*>* RingMissListener(MeterRingDisplay* display)
{
    return ScriptDelegateNew<EventCallback<BeatEvent*>, &MeterRingDisplay::OnBeatMissed>(display);
}
EventCallback<float>* RingLevelListener(MeterRingDisplay* display)
{
    return ScriptDelegateNew<EventCallback<float>, &MeterRingDisplay::OnMeterLevel>(display);
}
EventCallback<>* RingBoostListener(MeterRingDisplay* display)
{
    return ScriptDelegateNew<EventCallback<>, &MeterRingDisplay::OnBoostEnded>(display);
}
EventCallback<String*, BeatEvent*>* RingTouchListener(MeterRingDisplay* display)
{
    return ScriptDelegateNew<EventCallback<String*, BeatEvent*>, &MeterRingDisplay::OnBeatTouched>(
        display);
}
InputEvents::LaneCallback* RingSwipeListener(MeterRingDisplay* display)
{
    return ScriptDelegateNew<InputEvents::LaneCallback, &MeterRingDisplay::OnDownSwipe>(display);
}

// Two overloads, because the display's fields hold both components and game objects.
RectTransform* RectOf(OrvixEngine::Component* component)
{
    return ScriptNullCheck(component)->GetComponent<RectTransform>();
}
RectTransform* RectOf(GameObject* object)
{
    return ScriptNullCheck(object)->GetComponent<RectTransform>();
}

Vector2 Square(float size)
{
    return Vector2{size, size};
}

// A graphic's colour at another alpha.
Color WithAlpha(OrvixEngine::UI::Graphic* graphic, float alpha)
{
    Color colour = ScriptNullCheck(graphic)->get_color();
    colour.a = alpha;
    return colour;
}

// The target colour is taken from the graphic at the moment of the call with just the alpha
// replaced, so red, green and blue stay as they are then. A null done means nothing follows the
// fade.
void TweenAlpha(OrvixEngine::UI::Graphic* graphic, float alpha, float seconds, EaseType ease,
                TweenCallback* done)
{
    auto* parameters =
        ScriptNew<TweenKit::TweenParams>()->Prop(ORVIX_STR("color"), WithAlpha(graphic, alpha));
    parameters->Ease(ease);
    if (done != nullptr)
        parameters->OnComplete(done);
    TweenKit::Tweens::To(graphic, seconds, parameters);
}

// First half of a pulse: grows to 1.03 in 0.1 s, then calls back, which is expected to run Unpulse
// for the other 0.1 s.
void Pulse(RectTransform* rect, TweenCallback* back)
{
    TweenKit::Tweens::To(ScriptNullCheck(rect), MeterRingDisplay::kPulseSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ORVIX_STR("localScale"), Vector3{MeterRingDisplay::kPulseScale,
                                                                     MeterRingDisplay::kPulseScale,
                                                                     MeterRingDisplay::kPulseScale})
                             ->Ease(EaseType::EaseOutCubic)
                             ->OnComplete(back));
}

// Returns to a scale of exactly 1, not to the scale held before the pulse, so the pulsed objects
// must rest at 1.
void Unpulse(RectTransform* rect)
{
    if (Live(rect) == nullptr)
        return;
    TweenKit::Tweens::To(rect, MeterRingDisplay::kPulseSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ORVIX_STR("localScale"), Vector3{1.0f, 1.0f, 1.0f})
                             ->Ease(EaseType::EaseOutCubic));
}
} // namespace

void MeterRingDisplay::Awake()
{
    PanelBase::Awake();
    instance = this;
}

void MeterRingDisplay::AddListeners_Impl()
{
    EventMessenger<BeatEvent*>::AddListener(EventNames::NoteMissed(), RingMissListener(this));
    EventMessenger<float>::AddListener(EventNames::MeterLevelEvent(), RingLevelListener(this));
    EventMessenger<>::AddListener(EventNames::BoostOver(), RingBoostListener(this));
    EventMessenger<String*, BeatEvent*>::AddListener(EventNames::BeatObjectTouched(),
                                                     RingTouchListener(this));
    InputEvents::Add(InputEvents::onSwipeDown, RingSwipeListener(this));
    // The transforms are fetched again each time listeners are added. SetLevel fetches the two
    // rings itself if a level arrives before that.
    levelRing = RectOf(levelRingObject);
    stepRing = RectOf(stepRingObject);
    fullOverlay = RectOf(fullOverlayObject);
    listenersRegistered = true;
}

void MeterRingDisplay::RemoveListeners_Impl()
{
    if (listenersRegistered)
    {
        EventMessenger<BeatEvent*>::RemoveListener(EventNames::NoteMissed(),
                                                   RingMissListener(this));
        EventMessenger<float>::RemoveListener(EventNames::MeterLevelEvent(),
                                              RingLevelListener(this));
        EventMessenger<>::RemoveListener(EventNames::BoostOver(), RingBoostListener(this));
        EventMessenger<String*, BeatEvent*>::RemoveListener(EventNames::BeatObjectTouched(),
                                                            RingTouchListener(this));
        InputEvents::Remove(InputEvents::onSwipeDown, RingSwipeListener(this));
    }
    listenersRegistered = false;
}

void MeterRingDisplay::Open_Impl()
{
    isOpen = true;
    AddListeners();
    // Activated before the slide starts; otherwise the panel would travel to its place unseen.
    ScriptNullCheck(panelObject)->SetActive(true);
    UiUtil::SlideTo(RectOf(panelObject), Vector2{0.0f, 0.0f}, kSlideSeconds, EaseType::EaseOutCubic,
                    kSlideDelay);
    // The glow starts at zero size, so nothing of an earlier flash shows until FlashStep gives it
    // a size.
    RectOf(ScriptNullCheck(glowRing))->set_sizeDelta(Vector2{0.0f, 0.0f});
    ScriptNullCheck(levelRingObject)->SetActive(true);
    ScriptNullCheck(stepRingObject)->SetActive(true);
}

// The panel slides out to x = 400 and stays active meanwhile; HidePanel deactivates it when the
// slide completes.
void MeterRingDisplay::Close_Impl()
{
    PanelBase::Close_Impl();
    UiUtil::SlideTo(RectOf(panelObject), Vector2{kClosedX, 0.0f}, kSlideSeconds,
                    EaseType::EaseInCubic, 0.0f, RingDone<&MeterRingDisplay::HidePanel>(this));
}

void MeterRingDisplay::HidePanel()
{
    // The panel may be gone with its scene before the slide ends.
    if (Live(panelObject) != nullptr)
        panelObject->SetActive(false);
}

void MeterRingDisplay::OnMeterLevel(float level)
{
    SetLevel(level);
    // SetLevel does not end the full state. A fall from 1 to 0.5 resizes the rings but leaves the
    // overlay up; exactly 0 is needed here.
    if (level == 0.0f)
        ResetFull();
}

// Sizes the level ring in proportion and the step ring by stage, then animates if the stage rose.
// Level 0.5 gives a level ring of 140 and stage floor(0.5 / 0.33333) = 1, so a step ring of 83.
// The negated comparison below also turns away NaN, which a plain test for negative levels would
// let through.
void MeterRingDisplay::SetLevel(float level)
{
    // The main panel sends no such level; one from elsewhere changes nothing.
    if (!(level >= 0.0f))
        return;
    // ShowFull deactivates both rings, yet they are still sized below, so they have the right size
    // when ResetFull shows them again.
    if (level == 1.0f)
        ShowFull();
    if (levelRing == nullptr)
        levelRing = RectOf(levelRingObject);
    if (stepRing == nullptr)
        stepRing = RectOf(stepRingObject);
    levelRing->set_sizeDelta(Square(level * kRingSize));
    // The divisor lies slightly under a third, so rounding cannot hold back a step at its
    // threshold: level 1 gives 3.00003 and so stage 3, not 2.
    const auto s = static_cast<std::int32_t>(std::floor(level / kStageDivisor));
    // Within one stage the level ring's new size is all that changes.
    if (s == stage)
        return;
    switch (s)
    {
    case 0:
        stepRing->set_sizeDelta(Square(0.0f));
        break;
    case 1:
        stepRing->set_sizeDelta(Square(83.0f));
        // The particles play when the stage rises to 1. On a fall from 2 the ring shrinks to 83
        // without them.
        if (stage <= 0)
        {
            // Set before Play, so the effect starts partway through and not from its beginning;
            // stage 2 uses a later point.
            ScriptNullCheck(stageParticles)->set_time(0.25f);
            stageParticles->Play();
        }
        break;
    case 2:
        stepRing->set_sizeDelta(Square(180.0f));
        // A jump from 0 straight to 2 also passes this test, and plays the effect once, from the
        // stage 2 point.
        if (stage <= 1)
        {
            ScriptNullCheck(stageParticles)->set_time(0.4f);
            stageParticles->Play();
        }
        break;
    // The last step has no particles. Its 278 is just under the level ring's full 280.
    case 3:
        stepRing->set_sizeDelta(Square(278.0f));
        break;
    // Levels above 1 are not clamped: 1.4 gives stage 4, where the step ring keeps its size but
    // the stage is still stored below.
    default:
        break;
    }
    // A falling stage is stored without flash or pulse.
    if (s <= stage)
    {
        stage = s;
        return;
    }
    // Has to run before the new stage is stored, because FlashStep works out its size from the old
    // one.
    FlashStep();
    Pulse(RectOf(pulseTargetA), RingDone<&MeterRingDisplay::UnpulseA>(this));
    Pulse(RectOf(pulseTargetB), RingDone<&MeterRingDisplay::UnpulseB>(this));
    // The pulse scales the glow's rect transform while the flash fades its graphic, so the two run
    // side by side on different targets.
    Pulse(RectOf(glowRing), RingDone<&MeterRingDisplay::UnpulseGlow>(this));
    stage = s;
}

void MeterRingDisplay::UnpulseA()
{
    if (Live(pulseTargetA) != nullptr)
        Unpulse(RectOf(pulseTargetA));
}

void MeterRingDisplay::UnpulseB()
{
    if (Live(pulseTargetB) != nullptr)
        Unpulse(RectOf(pulseTargetB));
}

void MeterRingDisplay::UnpulseGlow()
{
    if (Live(glowRing) != nullptr)
        Unpulse(RectOf(glowRing));
}

void MeterRingDisplay::FlashStep()
{
    OrvixEngine::UI::Graphic* glow = ScriptNullCheck(glowRing);
    // With the old stage, a rise from 0 to 1 gives 1/3 * 280 + 30, about 123; from 1 to 2 about
    // 217; from 2 to 3 about 310.
    const float size = kStepShare * static_cast<float>(stage + 1) * kRingSize + 30.0f;
    RectOf(glow)->set_sizeDelta(Square(size));
    // A fade still running from an earlier flash would compete for the colour, and its HideGlow
    // could switch the ring off in the middle of this one.
    TweenKit::Tweens::KillTweensOf(glow);
    glow->get_gameObject()->SetActive(true);
    // Starts from transparent. The flash then takes 0.3 s in and, through FadeOutGlow, 0.3 s out,
    // after which HideGlow deactivates the ring.
    glow->set_color(WithAlpha(glow, 0.0f));
    TweenAlpha(glow, 1.0f, kFlashSeconds, EaseType::EaseOutCubic,
               RingDone<&MeterRingDisplay::FadeOutGlow>(this));
}

void MeterRingDisplay::FadeOutGlow()
{
    if (Live(glowRing) == nullptr)
        return;
    TweenAlpha(glowRing, 0.0f, kFlashSeconds, EaseType::EaseOutCubic,
               RingDone<&MeterRingDisplay::HideGlow>(this));
}

void MeterRingDisplay::HideGlow()
{
    if (Live(glowRing) != nullptr)
        glowRing->get_gameObject()->SetActive(false);
}

// Swaps the two rings for the full objects. The guard lets repeated levels of 1 pass without
// restarting the fade or broadcasting again.
void MeterRingDisplay::ShowFull()
{
    if (isFull)
        return;
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::MeterRingFullLog));
    ScriptNullCheck(levelRingObject)->SetActive(false);
    ScriptNullCheck(stepRingObject)->SetActive(false);
    ScriptNullCheck(fullObject)->SetActive(true);
    ScriptNullCheck(fullOverlayObject)->SetActive(true);
    OrvixEngine::UI::Graphic* overlay =
        ScriptNullCheck(fullOverlayObject->GetComponent<OrvixEngine::UI::RawImage>());
    overlay->set_color(WithAlpha(overlay, 0.0f));
    TweenAlpha(overlay, 1.0f, kFadeSeconds, EaseType::EaseOutCubic, nullptr);
    ScriptNullCheck(fullOverlayObject->GetComponent<RawImagePulse>())->Show();
    // Set before the broadcast, so a listener that causes another level of 1 finds the guard
    // closed. ResetFull clears it before its own broadcast for the same reason.
    isFull = true;
    EventMessenger<>::Broadcast(EventNames::FullMeterEvent(), BroadcastMode::ListenerOptional);
}

// Undoes ShowFull in reverse and may be called freely: outside the full state it does nothing and
// broadcasts nothing.
void MeterRingDisplay::ResetFull()
{
    if (!isFull)
        return;
    OrvixEngine::Debug::Log(ScriptStringNew(ScreenTexts::MeterRingFullEndedLog));
    ScriptNullCheck(ScriptNullCheck(fullOverlayObject)->GetComponent<RawImagePulse>())->Hide();
    fullOverlayObject->SetActive(false);
    ScriptNullCheck(fullObject)->SetActive(false);
    ScriptNullCheck(levelRingObject)->SetActive(true);
    ScriptNullCheck(stepRingObject)->SetActive(true);
    FadeGlow();
    isFull = false;
    EventMessenger<>::Broadcast(EventNames::FullMeterEndedEvent(), BroadcastMode::ListenerOptional);
}

// Kinds 0 and 1 end the full state by being missed; kinds 2 and 3 do so by being touched, in
// OnBeatTouched.
void MeterRingDisplay::OnBeatMissed(BeatEvent* beat)
{
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    if (kind == 0 || kind == 1)
        ResetFull();
}

void MeterRingDisplay::OnBeatTouched(String* partName, BeatEvent* beat)
{
    const std::int32_t kind = ScriptNullCheck(beat)->kind;
    // Touches by other parts of the racer are ignored, whatever the kind.
    if (String::Equals(partName, RacerParts::RacerPartA()) && (kind == 2 || kind == 3))
        ResetFull();
}

// Fades the glow when no boost is active, at least one step is reached and the meter stands at its
// maximum.
void MeterRingDisplay::OnBoostEnded()
{
    if (!RaceContext::boostActive && stage >= 1 && RaceContext::meter == RaceContext::meterMax)
        FadeGlow();
}

// The lane is ignored: a down swipe on any of them fades the glow.
void MeterRingDisplay::OnDownSwipe(std::int32_t)
{
    FadeGlow();
}

// Fades from whatever alpha the glow has now. The object is activated first so the fade can be
// seen, and HideGlow deactivates it again after 0.5 s.
void MeterRingDisplay::FadeGlow()
{
    OrvixEngine::UI::Graphic* glow = ScriptNullCheck(glowRing);
    glow->get_gameObject()->SetActive(true);
    TweenAlpha(glow, 0.0f, kFadeSeconds, EaseType::EaseInCubic,
               RingDone<&MeterRingDisplay::HideGlow>(this));
}

void MeterRingDisplay::ShrinkBar()
{
    TweenKit::Tweens::To(RectOf(shrinkBar), kFadeSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ORVIX_STR("sizeDelta"), Vector2{0.0f, 0.0f})
                             ->Ease(EaseType::EaseInCubic)
                             ->OnComplete(RingDone<&MeterRingDisplay::RestoreBar>(this)));
}

void MeterRingDisplay::RestoreBar()
{
    if (Live(shrinkBar) != nullptr)
        RectOf(shrinkBar)->set_sizeDelta(Square(kRingSize));
    // Outside the check, so the full state ends even if the bar has gone during the tween.
    ResetFull();
}

namespace
{
ORVIX_SCRIPT_CLASS(MeterRingDisplay, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(panelObject, shrinkBar, pulseTargetA, levelRingObject, stepRingObject,
                 fullOverlayObject, fullObject, pulseTargetB, glowRing, stageParticles);
    // The six fields from here on hold run-time state that the display fills in itself, so they
    // are registered as not serialized.
    builder.Field("levelRing", &MeterRingDisplay::levelRing,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("stepRing", &MeterRingDisplay::stepRing,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("fullOverlay", &MeterRingDisplay::fullOverlay,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("isFull", &MeterRingDisplay::isFull,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("stage", &MeterRingDisplay::stage,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    builder.Field("listenersRegistered", &MeterRingDisplay::listenersRegistered,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_METHODS(Awake, OnMeterLevel, SetLevel, FlashStep, ShowFull, ResetFull, OnBeatMissed,
                  OnBeatTouched, OnBoostEnded, OnDownSwipe, FadeGlow, ShrinkBar, HidePanel,
                  HideGlow, FadeOutGlow, RestoreBar, UnpulseA, UnpulseB, UnpulseGlow);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
