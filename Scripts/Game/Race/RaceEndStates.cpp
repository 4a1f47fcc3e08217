/*
 * Runs the end of a race, from scoring to the results screens. A state's Prepare picks its screen
 * list and sets the shared RaceContext flags; its Enter then scores the race, halts it and brings
 * up the screens. The kinds differ in when the screens come: the failed and guided ends use a
 * timer, the completed end may play a popup routine first, and the over end shows them at once.
 * Scene objects are fetched through Live, so an absent one just skips its step. Exit hides the
 * screens and clears the item carousel.
 */
#include "Scripts/Game/Race/RaceEndStates.h"

#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
// Each Enter calls this before HaltRace, so the race is scored while its input and song are still
// running. Without a live controller nothing is scored and the end goes on.
void ScoreRace(System::String* reason)
{
    if (RaceController* controller = LiveController())
        controller->ProcessRaceEnd(reason);
}

void FadeToMenuMusic(GameFlow* flow)
{
    if (GameAudio* audio = Live(flow->musicSource))
        audio->FadeToMenuMusic();
}

// The failed ends: the racer crashes and the chaser rushes out of sight.
void CrashAndLaunch(GameFlow* flow)
{
    if (RacerController* racer = Live(flow->racer))
        racer->Crash();
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->StopChasing();
        chaser->Launch();
    }
}

// Gives null unless the store is live, its data and entries are loaded and it knows the current
// song. The tests run in that order because FindEntry is called only once data and entries are
// known to exist.
TrackResult* CurrentRecord()
{
    SaveStore* store = Live(SaveStore::Instance);
    if (store == nullptr || store->data == nullptr || store->data->entries == nullptr ||
        store->FindEntry(RaceContext::songId) == nullptr)
        return nullptr;
    return store->GetRecordForCurrentMode(RaceContext::songId);
}
} // namespace

void RaceEndState::MarkRaceOver()
{
    RaceContext::inMenu = false;
    RaceContext::paused = false;
    RaceContext::raceOver = true;
}

// Shared by the failed, completed and over ends. BuildScreenList reaches the override of the
// concrete kind, so each gets its own list. The guided end calls MarkRaceOver directly instead and
// so leaves sceneSongId as it was.
void RaceEndState::PrepareRaceEnd()
{
    BuildScreenList();
    MarkRaceOver();
    RaceContext::sceneSongId = RaceContext::songId.Get();
}

// Leaves the racer and the chaser alone, so each kind's Enter decides what becomes of them. The
// stage refresh runs even when the other parts are absent.
void RaceEndState::HaltRace()
{
    if (RaceController* controller = LiveController())
        controller->StopRaceInput();
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->PauseAll();
    if (SongPlayer* player = Live(flow->songPlayer))
        player->Stop();
    flow->RefreshStage();
}

// Only schedules the call and returns at once, so the rest of the caller's Enter, such as the
// crash and the music fade, runs before the screens appear.
void RaceEndState::ShowScreensLater()
{
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &RaceEndState::ShowDelayedScreens>(this),
                    1.0f);
}

void RaceEndState::ShowDelayedScreens()
{
    ShowScreens();
}

// Closes the timing that CountSongPlay opened with StampStart. The end is stamped before
// lastDuration is read, so the result belongs to this play: 83.9 gives 83.
std::int32_t RaceEndState::StopRecordTimer()
{
    TrackResult* record = CurrentRecord();
    if (record == nullptr)
        return 0;
    record->StampEnd();
    // Truncated toward zero, as the cast does.
    return static_cast<std::int32_t>(record->lastDuration);
}

// Casting the mode to its enum makes Concat give the value's name instead of a number. The song
// and item keys are null when there is no entry or no carousel.
void RaceEndState::ReportProgression(bool completed, std::int32_t seconds)
{
    System::String* mode = System::String::Concat(static_cast<TrackMode>(RaceContext::mode.Get()));
    if (completed)
        AnalyticsEvents::ProgressionCompleted(mode, SongEntryKey(), CurrentItemKey(), seconds);
    else
        AnalyticsEvents::ProgressionFailed(mode, SongEntryKey(), CurrentItemKey(), seconds);
}

void RaceFailedState::Prepare_Impl()
{
    PrepareRaceEnd();
}

void RaceFailedState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::RaceEnd);
}

// The screens are only scheduled here, so the camera move, the crash and the chaser's launch get a
// second on view first.
void RaceFailedState::Enter_Impl()
{
    LogEnter();
    ScoreRace(RaceController::RaceEndReasonFailed());
    HaltRace();
    ShowScreensLater();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->GoToEndView();
    CrashAndLaunch(flow);
    // The argument is evaluated before the call, so the record is stamped before the report goes
    // out. Without a record the report carries 0 seconds.
    ReportProgression(false, StopRecordTimer());
    FadeToMenuMusic(flow);
}

void RaceFailedState::Exit_Impl()
{
    LogExit();
    HideScreens();
    if (ItemCarousel* carousel = Live(flow->carousel))
        carousel->Clear();
}

void RaceCompleteState::Prepare_Impl()
{
    PrepareRaceEnd();
    // Set by this kind alone among the ends.
    RaceContext::songCompleted = true;
}

void RaceCompleteState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::RaceEndComplete);
}

// Shows no screens itself: RunFlawlessStep does so, either at once or at the end of its routine.
void RaceCompleteState::Enter_Impl()
{
    ScoreRace(RaceController::RaceEndReasonCompleted());
    HaltRace();
    if (RacerController* racer = Live(flow->racer))
        racer->ExitForward();
    // The chaser is reset rather than launched, as the racer got away.
    if (Chaser* chaser = Live(flow->chaser))
        chaser->ResetComponent();
    // Taken before the flawless step, so a save made there comes after the end stamp, and the
    // popup's waiting time is not counted in the duration.
    const std::int32_t seconds = StopRecordTimer();
    RunFlawlessStep();
    ReportProgression(true, seconds);
    FadeToMenuMusic(flow);
}

void RaceCompleteState::Exit_Impl()
{
    if (RacerController* racer = Live(flow->racer))
        racer->StopMoving();
    if (ItemCarousel* carousel = Live(flow->carousel))
        carousel->Clear();
    HideScreens();
}

void RaceCompleteState::RunFlawlessStep()
{
    RaceController* controller = LiveController();
    // Without a controller the run counts as not flawless and the screens come up directly.
    if (controller == nullptr || !controller->IsFlawlessRun())
    {
        ShowScreens();
        return;
    }
    TrackResult* record = CurrentRecord();
    // A record already marked is not saved again, but the celebration below still plays on every
    // flawless run.
    if (record != nullptr && !record->fullCombo)
    {
        record->fullCombo = true;
        // Instance needs no check here, because CurrentRecord gives a record only when the store
        // is live.
        SaveStore::Instance->Save();
    }
    auto* routine = ScriptNew<FlawlessRunRoutine>();
    // The routine needs the state for its last step, so set it before the coroutine starts.
    routine->state = this;
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(routine));
}

// Each yield hands a wait to the coroutine runner, and the next call goes on after it. The popup
// is up from 0 to 2.5 s and the screens follow at 2.7 s.
bool FlawlessRunRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    PopupDispatcher::Show(PopupType::TrackRecord);
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(2.5f));
    PopupDispatcher::Hide(PopupType::TrackRecord);
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.2f));
    ScriptNullCheck(state)->ShowScreens();
    ORVIX_ITERATOR_END
}

void RaceOverState::Prepare_Impl()
{
    PrepareRaceEnd();
}

void RaceOverState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::RaceEnd);
}

// Shows the screens without a delay and, unlike the other ends, moves no camera, leaves the chaser
// alone and does not fade to the menu music.
void RaceOverState::Enter_Impl()
{
    // With every song done the race counts as completed, yet the progression
    // still reports a fail.
    const bool allDone = RaceContext::allSongsDone;
    ScoreRace(allDone ? RaceController::RaceEndReasonCompleted()
                      : RaceController::RaceEndReasonFailed());
    HaltRace();
    // The racer runs on out of the scene only when all songs are done; otherwise it gets no call
    // here.
    if (RacerController* racer = Live(flow->racer); racer != nullptr && allDone)
        racer->ExitForward();
    ShowScreens();
    ReportProgression(false, StopRecordTimer());
}

void RaceOverState::Exit_Impl()
{
    HideScreens();
    if (ItemCarousel* carousel = Live(flow->carousel))
        carousel->Clear();
}

// Ends the tutorial flag but keeps the session marked as special.
void GuidedRunEndState::Prepare_Impl()
{
    BuildScreenList();
    RaceContext::specialSession = true;
    RaceContext::tutorialActive = false;
    MarkRaceOver();
}

void GuidedRunEndState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::RaceEnd);
}

// Follows the failed end's course, but neither stamps the song's record nor reports progression.
void GuidedRunEndState::Enter_Impl()
{
    LogEnter();
    ScoreRace(RaceController::RaceEndReasonGuided());
    HaltRace();
    ShowScreensLater();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->GoToEndView();
    CrashAndLaunch(flow);
    FadeToMenuMusic(flow);
}

void GuidedRunEndState::Exit_Impl()
{
    LogExit();
    HideScreens();
    if (ItemCarousel* carousel = Live(flow->carousel))
        carousel->Clear();
}

namespace
{
ORVIX_SCRIPT_CLASS(RaceEndState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    // The kinds below name this class as parent and so inherit these methods.
    ORVIX_METHODS(PrepareRaceEnd, HaltRace, ShowScreensLater, ShowDelayedScreens);
}

ORVIX_SCRIPT_CLASS(RaceFailedState, kGameImage, kGameNamespace)
{
    builder.Parent<RaceEndState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(RaceCompleteState, kGameImage, kGameNamespace)
{
    builder.Parent<RaceEndState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
    ORVIX_METHODS(RunFlawlessStep);
}

ORVIX_SCRIPT_CLASS(FlawlessRunRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(state);
    // The coroutine runner finds the step function under the name MoveNext.
    builder.Override<&FlawlessRunRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RaceOverState, kGameImage, kGameNamespace)
{
    builder.Parent<RaceEndState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(GuidedRunEndState, kGameImage, kGameNamespace)
{
    builder.Parent<RaceEndState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}
} // namespace
} // namespace Kelvandor
