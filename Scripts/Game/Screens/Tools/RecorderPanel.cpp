/*
 * Feeds the recorder's two time displays from separate sources. A coroutine polls the music source
 * and rewrites the play time from Open to Close, while a messenger event makes OnBeatMarked write
 * the marked time and pulse the icon. The beat subscription follows enable and disable; the button
 * listeners and the coroutine are set up by Open. The buttons act through GameFlow and the
 * messenger and never touch the panel.
 */
#include "Scripts/Game/Screens/Tools/RecorderPanel.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatRecorder.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Vector3;
using OrvixEngine::Events::ScriptCallback;
using System::String;

// Each call runs up to the next yield and resumes there on the following call. Locals do not
// survive a yield, so the panel is fetched ahead of the resume point every time and the music
// source is read again from it.
bool RecorderPlayTimeRoutine::MoveNext_Impl()
{
    RecorderPanel* owner = ScriptNullCheck(panel);
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // This wait and the ones below are plain tests, not loops: each gives up one frame and
        // then goes on whatever the state is. That is why source and clip are tested again before
        // the text is written.
        if (!RaceContext::bootDone)
            ORVIX_YIELD(nullptr);
        OrvixEngine::Debug::Log(String::Concat(ScreenTexts::RecorderSourceLog, owner->musicSource));
        if (!Alive(owner->musicSource))
            ORVIX_YIELD(nullptr);
        if (Alive(owner->musicSource))
        {
            OrvixEngine::Debug::Log(
                String::Concat(ScreenTexts::RecorderClipLog, owner->musicSource->get_clip()));
            if (!Alive(owner->musicSource->get_clip()))
                ORVIX_YIELD(nullptr);
        }
        // Without a source or a clip the idle text stays until both are there.
        if (Alive(owner->musicSource) && Alive(owner->musicSource->get_clip()))
        {
            OrvixEngine::AudioSource* source = owner->musicSource;
            ScriptNullCheck(ScriptNullCheck(owner->recorderUi)->playTimeText)
                ->set_text(String::Concat(
                    RecorderPanel::TimeText(ScreenTexts::RecorderPlayPrefix, source->get_time()),
                    ScreenTexts::RecorderLengthJoin,
                    ScriptToString(source->get_clip()->get_length(), ProgressNumberFormat),
                    ScreenTexts::RecorderPlaySuffix));
        }
        // Every pass reaches this yield; without it the endless loop would never hand control back
        // to the engine. The loop has no exit of its own and ends when Close_Impl stops the
        // coroutines.
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void RecorderPanel::OnEnable_Impl()
{
    EventMessenger<float>::AddListener(
        EventNames::BeatRecorded(),
        ScriptDelegateNew<EventCallback<float>, &RecorderPanel::OnBeatMarked>(this));
}

void RecorderPanel::OnDisable_Impl()
{
    // A scene load may have emptied the messenger's table before the panel goes.
    System::Delegate* chain = nullptr;
    // No entry, or an entry with an empty chain, means there is nothing to remove, so
    // RemoveListener is not reached.
    if (!EventMessengerTable::listeners->TryGetValue(EventNames::BeatRecorded(), chain) ||
        chain == nullptr)
        return;
    // Built from the same method and the same panel as the delegate in OnEnable_Impl, since
    // delegates are matched by target and method and not by being the same object.
    EventMessenger<float>::RemoveListener(
        EventNames::BeatRecorded(),
        ScriptDelegateNew<EventCallback<float>, &RecorderPanel::OnBeatMarked>(this));
}

void RecorderPanel::AddListeners_Impl()
{
    RecorderUi* ui = ScriptNullCheck(recorderUi);
    // The three actions are static, so their delegates carry no target and are given null.
    ScriptNullCheck(ui->pageTenButton)
        ->get_onClick()
        ->AddListener(ScriptDelegateNew<ScriptCallback<>, &RecorderPanel::ShowPageTen>(nullptr));
    ScriptNullCheck(ui->pageFourteenButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<ScriptCallback<>, &RecorderPanel::ShowPageFourteen>(nullptr));
    ScriptNullCheck(ui->commandButton)
        ->get_onClick()
        ->AddListener(
            ScriptDelegateNew<ScriptCallback<>, &RecorderPanel::SendRecorderCommand>(nullptr));
}

// Clears each button completely, so a listener that other code added to one of them at run time
// goes as well.
void RecorderPanel::RemoveListeners_Impl()
{
    RecorderUi* ui = ScriptNullCheck(recorderUi);
    ScriptNullCheck(ui->pageTenButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(ui->pageFourteenButton)->get_onClick()->RemoveAllListeners();
    ScriptNullCheck(ui->commandButton)->get_onClick()->RemoveAllListeners();
}

void RecorderPanel::Open_Impl()
{
    isOpen = true;
    AddListeners();
    OrvixEngine::Debug::Log(String::Concat(ScreenTexts::RecorderOpenLog, this));
    ScriptNullCheck(panelRoot)->SetActive(true);
    RecorderUi* ui = ScriptNullCheck(recorderUi);
    // The idle texts are written before the coroutine starts, because its first step runs inside
    // StartCoroutine and may already set the play time, which a later idle text would overwrite.
    ScriptNullCheck(ui->playTimeText)->set_text(ScriptStringNew(ScreenTexts::RecorderPlayIdleText));
    ScriptNullCheck(ui->markedTimeText)
        ->set_text(ScriptStringNew(ScreenTexts::RecorderMarkIdleText));
    StartCoroutine(PlayTimeRoutine());
}

void RecorderPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    OrvixEngine::Debug::Log(String::Concat(ScreenTexts::RecorderCloseLog, this));
    ScriptNullCheck(panelRoot)->SetActive(false);
    // Stops every coroutine of this panel, so one added later for another purpose would end here
    // too.
    StopAllCoroutines();
}

// The time sent with the event is ignored; the text shows where the music stands when this
// listener runs.
void RecorderPanel::OnBeatMarked(float)
{
    const float time = ScriptNullCheck(musicSource)->get_time();
    ScriptNullCheck(ScriptNullCheck(recorderUi)->markedTimeText)
        ->set_text(String::Concat(TimeText(ScreenTexts::RecorderMarkPrefix, time),
                                  ScreenTexts::RecorderMarkSuffix));
    PulseMarkIcon();
}

void RecorderPanel::PulseMarkIcon()
{
    OrvixEngine::Transform* icon =
        ScriptNullCheck(ScriptNullCheck(recorderUi)->markIcon)->get_transform();
    // The tween starts from the current scale and the yoyo returns to its start. If a beat arrived
    // mid-pulse at scale 1.6 without this reset, the icon would settle at 1.6 instead of 1.
    icon->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    TweenKit::Tweens::KillTweensOf(icon);
    // Two yoyo loops make one pulse: 1 to 2 in 0.1 s and back to 1 in another 0.1 s.
    TweenKit::Tweens::To(
        icon, kPulseSeconds,
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("localScale"), Vector3{kPulseScale, kPulseScale, kPulseScale})
            ->Ease(TweenKit::EaseType::EaseOutCubic)
            ->Loops(2, TweenKit::LoopType::Yoyo));
}

// Only builds the iterator and hands it the panel; no step runs until StartCoroutine takes it.
System::Collections::IEnumerator* RecorderPanel::PlayTimeRoutine()
{
    auto* routine = ScriptNew<RecorderPlayTimeRoutine>();
    routine->panel = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// BeatRecorder does the split into minutes and seconds, so the play time and the marked time share
// one format.
String* RecorderPanel::TimeText(const char* prefix, float seconds)
{
    return String::Concat(prefix, BeatRecorder::WholeMinutes(seconds), RecordedTimeSeparator,
                          BeatRecorder::SecondsText(seconds));
}

void RecorderPanel::ShowPageTen()
{
    ScriptNullCheck(GameFlow::instance)->SwitchToState(kPageTen);
}

void RecorderPanel::ShowPageFourteen()
{
    ScriptNullCheck(GameFlow::instance)->SwitchToState(kPageFourteen);
}

void RecorderPanel::SendRecorderCommand()
{
    // The optional mode lets the button be pressed while nobody listens for the command.
    EventMessenger<>::Broadcast(EventNames::RecorderCommandEvent(),
                                BroadcastMode::ListenerOptional);
}

namespace
{
ORVIX_SCRIPT_CLASS(RecorderUi, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(markIcon, markedTimeText, playTimeText, pageTenButton, pageFourteenButton,
                 commandButton);
}
// Registered under a nested name, as a type belonging to RecorderPanel, although the C++ struct
// stands on its own.
ORVIX_SCRIPT_CLASS_NAMED(RecorderPlayTimeRoutine, kGameImage, kGameNamespace,
                         "RecorderPanel/PlayTimeRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(panel);
    builder.Override<&RecorderPlayTimeRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RecorderPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(panelRoot, recorderUi, musicSource);
    ORVIX_METHODS(OnBeatMarked, PulseMarkIcon, PlayTimeRoutine, ShowPageTen, ShowPageFourteen,
                  SendRecorderCommand);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
