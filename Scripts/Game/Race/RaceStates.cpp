// The kinds that put a race in motion: start, restart, resume, the two
// continues, recording, the tutorial and the first run.
#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
// Counts a play and starts the record's timer, which StopRecordTimer closes when the race ends.
// The store is saved even when the song has no record in this mode; without a live store nothing
// happens.
void CountSongPlay()
{
    SaveStore* store = Live(SaveStore::Instance);
    if (store == nullptr)
        return;
    if (TrackResult* record = store->GetRecord(RaceContext::mode, RaceContext::songId))
    {
        record->CountPlay();
        record->StampStart();
    }
    store->Save();
}

// Gives null when the store, its data, its entries or the song's entry is missing. Callers pass
// that null on to the analytics as it is.
System::String* SongEntryKey()
{
    SaveStore* store = Live(SaveStore::Instance);
    TrackEntry* entry =
        store != nullptr && store->data != nullptr && store->data->entries != nullptr
            ? store->FindEntry(RaceContext::songId)
            : nullptr;
    return entry != nullptr ? entry->name : nullptr;
}

// Looks the carousel up through its static instance, so it works without a GameFlow, as the static
// ReportProgression needs.
System::String* CurrentItemKey()
{
    ItemCarousel* carousel = Live(ItemCarousel::instance);
    return carousel != nullptr ? carousel->GetCurrentKey(true) : nullptr;
}

// The reset comes first so that it cannot undo the calls after it, and the song's segments are
// built before the next one is spawned. The tutorial does not use this helper, since it builds its
// own track.
void StartTrack(TrackStreamer* track)
{
    if (track == nullptr)
        return;
    track->ResetComponent();
    track->StartMoving();
    track->BuildSongSegments();
    track->SpawnNextSegment();
}

// With allDirections false the directions stay as the reset leaves them; the tutorial starts that
// way. Input itself is enabled last, once the directions are settled.
void ResetInput(InputController* input, bool allDirections)
{
    if (input == nullptr)
        return;
    input->ResetComponent();
    if (allDirections)
        input->EnableAllDirections();
    input->EnableInput();
}

namespace
{
// The racer's hover height while it races; the menus keep it still.
constexpr float kRaceHoverAmplitude = 0.2f;

// The beat map is parsed before Play, so the notes are ready when the song sounds. The song clip
// has to be set on the audio beforehand, as both callers do. Pass false for reset to keep the
// player's present state, as the first run does.
void StartSong(SongPlayer* player, bool reset)
{
    if (player == nullptr)
        return;
    if (reset)
        player->ResetComponent();
    player->StartProgress();
    player->ParseBeatMap();
    player->Play();
}


// The reset goes first, so the tracking, hover and trail set afterwards stay in force.
void StartRacer(RacerController* racer)
{
    if (racer == nullptr)
        return;
    racer->ResetComponent();
    racer->StartTracking();
    racer->SetHoverAmplitude(kRaceHoverAmplitude);
    racer->PlayTrail();
}

void ConfirmSelection(GameFlow* flow)
{
    if (ItemCarousel* carousel = Live(flow->carousel))
        carousel->ConfirmSelection();
}

// Undoes the flags an ended race or a menu left behind. The special session and all-songs-done
// flags are not touched, so each Prepare sets those itself where it needs them.
void ClearRaceFlags()
{
    RaceContext::tutorialActive = false;
    RaceContext::inMenu = false;
    RaceContext::paused = false;
    RaceContext::raceOver = false;
}
} // namespace

// The part that a fresh start and a restart share. The continue and restart counts are left out
// because the two treat them differently.
void RaceStartState::ResetForRace()
{
    if (RaceController* controller = LiveController())
        controller->ResetRace();
    ClearRaceFlags();
    RaceContext::specialSession = false;
    RaceContext::allSongsDone = false;
    RaceContext::speedFactor = 0.8f;
}

void RaceStartState::Prepare_Impl()
{
    BuildScreenList();
    ResetForRace();
    if (RaceController* controller = LiveController())
    {
        // A fresh start forgets all earlier continues and restarts, while RestartState counts on.
        controller->continueCount = 0;
        controller->restartCount = 0;
    }
    // Replaces whatever time scale the previous state left, so the race runs at normal speed.
    OrvixEngine::Time::set_timeScale(1.0f);
}

// The restart, resume and continue kinds inherit this list, since none of them overrides it.
void RaceStartState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::Race);
}

// The race's mode (or the guided run's label), the song's entry and the racer.
static void ReportProgressionStarted(GameFlow* flow, System::String* first)
{
    ItemCarousel* carousel = Live(flow->carousel);
    AnalyticsEvents::ProgressionStarted(first, SongEntryKey(),
                                        carousel != nullptr ? carousel->GetCurrentKey(true)
                                                            : nullptr);
}

// Brings up every part of the race from its reset state: screens and input first, then camera,
// track, song, racer and chaser, and last the music fade and the bookkeeping. Parts that are
// absent are skipped one by one. RestartState inherits this, so a restart also counts as a new
// play and reports a new start.
void RaceStartState::Enter_Impl()
{
    ShowScreens();
    ResetInput(Live(flow->input), true);
    flow->ResetExtraPresenter();
    ConfirmSelection(flow);
    if (RaceController* controller = LiveController())
    {
        // A boost left over from an earlier race is cancelled before the race input and the boost
        // timer start.
        controller->CancelBoost();
        controller->StartRaceInput();
        // False here and in the first run; the continue passes true.
        controller->StartBoostTimer(false);
    }
    if (RaceCameraRig* rig = Live(flow->cameraRig))
    {
        rig->ShowCameras(false);
        rig->AttachLaneInput();
        rig->GoToRaceView();
    }
    // The tutorial and the continue do not come this way: one builds its own track, the other
    // keeps the track it has.
    StartTrack(Live(flow->trackBuilder));
    if (RaceParticles* particles = Live(flow->raceParticles))
    {
        // In this order only: the reset puts the speed lines at their resting speed, and the start
        // then raises it to race speed.
        particles->ResetEffects();
        particles->StartSpeedLines();
    }
    GameAudio* audio = Live(flow->musicSource);
    // The clip must be in place before StartSong plays it. The fade to the race music waits until
    // the scene is set up, which is why the audio is looked up once and kept.
    if (audio != nullptr)
        audio->SetSongClip();
    StartSong(Live(flow->songPlayer), true);
    StartRacer(Live(flow->racer));
    if (Chaser* chaser = Live(flow->chaser))
    {
        // Reset and begun first, then placed, so that the far position is the last word.
        chaser->ResetComponent();
        chaser->Begin();
        chaser->ResetChaser();
        chaser->PlaceFar();
    }
    flow->RefreshStage();
    if (audio != nullptr)
    {
        audio->FadeToRaceMusic();
        audio->PlayStartCue();
    }
    // Stamps the start of the play, so it stands near the end, after the setup above.
    CountSongPlay();
    ReportProgressionStarted(
        flow, System::String::Concat(static_cast<TrackMode>(RaceContext::mode.Get())));
}

// The race start's exit, which the first run shares.
static void ExitRace(GameState* state)
{
    // Takes back what Enter switched on: screens, race input, directions, lane input, track, song
    // progress and racer tracking. The chaser, the particles and the song's sound go on; the end
    // states stop the last two through HaltRace, and recording stops its chaser itself.
    state->HideScreens();
    if (RaceController* controller = LiveController())
        controller->StopRaceInput();
    if (InputController* input = Live(state->flow->input))
    {
        input->DisableAllDirections();
        input->DisableInput();
    }
    if (RaceCameraRig* rig = Live(state->flow->cameraRig))
        rig->DetachLaneInput();
    if (TrackStreamer* track = Live(state->flow->trackBuilder))
        track->StopMoving();
    if (SongPlayer* player = Live(state->flow->songPlayer))
        player->StopProgress();
    if (RacerController* racer = Live(state->flow->racer))
        racer->StopTracking();
}

// Restart, resume and both continue kinds leave through this as well, as they inherit it
// unchanged.
void RaceStartState::Exit_Impl()
{
    ExitRace(this);
}

// Differs from the fresh start only in the counts; Enter, Exit and the screen list are inherited.
void RestartState::Prepare_Impl()
{
    BuildScreenList();
    ResetForRace();
    if (RaceController* controller = LiveController())
    {
        // One more restart, while the continues start again from zero because they belong to a
        // single attempt.
        controller->restartCount = controller->restartCount + 1;
        controller->continueCount = 0;
    }
    OrvixEngine::Time::set_timeScale(1.0f);
}

// Resets nothing in the race: the controller, the counts and the speed factor stay as they were
// when it was halted.
void ResumeState::Prepare_Impl()
{
    OrvixEngine::Time::set_timeScale(1.0f);
    BuildScreenList();
    RaceContext::inMenu = false;
    RaceContext::paused = false;
}

// Starts again what was halted without resetting any component, so positions, song progress and
// beat map survive. No play is counted and no progression start is reported. Both continue kinds
// finish with these steps too.
void ResumeState::Enter_Impl()
{
    ShowScreens();
    if (RaceController* controller = LiveController())
    {
        controller->StartRaceInput();
        controller->ResumeTweens();
    }
    GameAudio* audio = Live(flow->musicSource);
    // The loop source resumes before the rest, while the fade to the race music comes last, once
    // everything moves again.
    if (audio != nullptr)
        audio->ResumeLoopSource();
    if (InputController* input = Live(flow->input))
    {
        input->EnableAllDirections();
        input->EnableInput();
    }
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->AttachLaneInput();
    // Pairs with PauseAll: the frozen particles move on from where they stood.
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->ResumeAll();
    if (TrackStreamer* track = Live(flow->trackBuilder))
        track->StartMoving();
    if (SongPlayer* player = Live(flow->songPlayer))
    {
        player->StartProgress();
        // Resume rather than Play, so the song goes on from its halted position.
        player->Resume();
    }
    if (RacerController* racer = Live(flow->racer))
    {
        racer->StartTracking();
        // The menus keep the racer still, so its hover has to be set again.
        racer->SetHoverAmplitude(kRaceHoverAmplitude);
    }
    if (Chaser* chaser = Live(flow->chaser))
        chaser->ResumeChasing();
    if (audio != nullptr)
        audio->FadeToRaceMusic();
}

// The continue's steps; the popup's continue leaves out the count and the
// second view reset.
static void RunContinue(ResumeState* state, bool counted)
{
    RaceController* controller = LiveController();
    // The controller builds the revive routine but the state runs it. It is started before the
    // resume steps below.
    if (controller != nullptr)
        state->StartCoroutine(controller->CreateReviveRoutine());
    // Only a counted continue raises the number, so one made through the popup leaves it as it
    // was.
    if (counted && controller != nullptr)
        controller->continueCount = controller->continueCount + 1;
    if (state->flow->stagePresenter != nullptr)
        state->flow->stagePresenter->OnContinue();
    // The popup kind already reset the view before its countdown, and a second reset here would
    // repeat that.
    if (counted)
    {
        if (RaceCameraRig* rig = Live(state->flow->cameraRig))
            rig->ResetView();
    }
    if (RacerController* racer = Live(state->flow->racer))
        racer->Show();
    if (Chaser* chaser = Live(state->flow->chaser))
    {
        // Put back to the far position before the resume steps below call ResumeChasing, so the
        // chase goes on from a distance.
        chaser->ResetChaser();
        chaser->PlaceFar();
    }
    // True marks the continue; the race start and the first run pass false.
    if (controller != nullptr)
        controller->StartBoostTimer(true);
    // Named with its class on purpose. A call to the state's own Enter would land in the
    // continue's override, which calls this function again without end.
    state->ResumeState::Enter_Impl();
    if (ItemCarousel* carousel = Live(state->flow->carousel))
        carousel->ShineFirstItem();
}

void ContinueState::Enter_Impl()
{
    RunContinue(this, true);
}

// Enter only resets the view and opens the countdown. The actual continue waits for OnPopupHidden,
// so the screens, the input and the song stay off until the popup has gone.
void ContinueAfterPopupState::Enter_Impl()
{
    LogEnter();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->ResetView();
    popup = PopupDispatcher::Show(PopupType::Countdown);
    if (Live(popup) == nullptr)
        return;
    // Combined with what is already there, so callbacks set by others are kept.
    popup->hiddenCallback = ScriptDelegateCombine(
        popup->hiddenCallback,
        ScriptDelegateNew<ScreenHiddenCallback, &ContinueAfterPopupState::OnPopupHidden>(this));
}

// Runs when the countdown popup is hidden and carries out the continue; the flag it receives plays
// no part.
void ContinueAfterPopupState::OnPopupHidden(bool)
{
    // The popup may be shown again by others. With the callback still attached, hiding it then
    // would run the continue a second time.
    if (popup != nullptr)
        popup->hiddenCallback = nullptr;
    popup = nullptr;
    // False, because the view was reset in Enter and this continue is not counted.
    RunContinue(this, false);
}

// Like the race start, but it leaves the continue and restart counts, the time scale and the
// special session flag as they are.
void RecordingRaceState::Prepare_Impl()
{
    BuildScreenList();
    if (RaceController* controller = LiveController())
        controller->ResetRace();
    ClearRaceFlags();
    RaceContext::speedFactor = 0.8f;
    // In mode 0 the recording uses song 1 whatever was chosen; in the other modes the current song
    // stays.
    if (RaceContext::mode == 0)
        RaceContext::songId = 1;
}

void RecordingRaceState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::Recording);
}

// Sets the scene up like a normal race, but does not start the song player, count a play or report
// progression.
void RecordingRaceState::Enter_Impl()
{
    ShowScreens();
    ResetInput(Live(flow->input), true);
    if (RaceCameraRig* rig = Live(flow->cameraRig))
    {
        rig->AttachLaneInput();
        rig->GoToRaceView();
    }
    flow->ResetExtraPresenter();
    ConfirmSelection(flow);
    if (RaceController* controller = LiveController())
    {
        // The second reset after the one in Prepare, made just before the race input starts.
        controller->ResetRace();
        controller->StartRaceInput();
    }
    StartTrack(Live(flow->trackBuilder));
    if (RaceParticles* particles = Live(flow->raceParticles))
    {
        particles->ResetEffects();
        particles->StartSpeedLines();
    }
    GameAudio* audio = Live(flow->musicSource);
    if (audio != nullptr)
        audio->SetSongClip();
    StartRacer(Live(flow->racer));
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->Begin();
        chaser->ResetChaser();
        chaser->PlaceFar();
    }
    flow->RefreshStage();
    if (audio != nullptr)
    {
        audio->FadeToRaceMusic();
        audio->PlayStartCue();
    }
    // The recorder's Play and StartRecording come with the beat recorder.
}

// The shared exit leaves the chaser running, so it is stopped here in addition.
void RecordingRaceState::Exit_Impl()
{
    LogExit();
    ExitRace(this);
    if (Chaser* chaser = Live(flow->chaser))
        chaser->StopChasing();
    // The recorder's StopRecording comes with the beat recorder.
}

// The tutorial's fly-in to the race view, a second after its start.
bool TutorialIntroRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(1.0f));
    // The rig is looked up after the wait, so one that went away during that second is simply
    // skipped.
    if (RaceCameraRig* rig = Live(RaceCameraRig::instance))
        rig->GoToRaceView();
    ORVIX_ITERATOR_END
}

// The flags are cleared before the tutorial's own are set, as ClearRaceFlags would turn
// tutorialActive off again.
void TutorialRaceState::Prepare_Impl()
{
    BuildScreenList();
    if (RaceController* controller = LiveController())
        controller->ResetRace();
    ClearRaceFlags();
    RaceContext::specialSession = true;
    RaceContext::tutorialActive = true;
    RaceContext::speedFactor = 0.8f;
}

void TutorialRaceState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::Tutorial);
}

void TutorialRaceState::Enter_Impl()
{
    // The enter and exit lines as the other race states log them: a first
    // start's log shows the tutorial race.
    LogEnter();
    ShowScreens();
    if (RaceController* controller = LiveController())
        controller->ComputeMeterMax();
    // The directions are not enabled all at once here; the first run does that in its Enter.
    ResetInput(Live(flow->input), false);
    // The camera goes to the race view a second later, while the steps below run at once.
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(ScriptNew<TutorialIntroRoutine>()));
    flow->ResetExtraPresenter();
    ConfirmSelection(flow);
    // Uses the tutorial's own track instead of the song's segments, so the StartTrack helper does
    // not fit.
    if (TrackStreamer* track = Live(flow->trackBuilder))
    {
        track->ResetComponent();
        track->StartMoving();
        track->BuildTutorialTrack();
    }
    if (RaceParticles* particles = Live(flow->raceParticles))
    {
        particles->ResetEffects();
        particles->StartSpeedLines();
    }
    StartRacer(Live(flow->racer));
    // The chaser is only begun and not placed far as in the other races.
    if (Chaser* chaser = Live(flow->chaser))
        chaser->Begin();
}

// Track, racer and input are left running. The first run's Enter does not start the track or the
// racer, so it depends on them being in motion already.
void TutorialRaceState::Exit_Impl()
{
    LogExit();
    HideScreens();
    if (RaceController* controller = LiveController())
        controller->KillTweens();
    if (Chaser* chaser = Live(flow->chaser))
        chaser->StopChasing();
}

// The cleared flags end the tutorial, but the session stays special. The counts and the time scale
// are not touched.
void FirstRunRaceState::Prepare_Impl()
{
    BuildScreenList();
    if (RaceController* controller = LiveController())
        controller->ResetRace();
    ClearRaceFlags();
    RaceContext::specialSession = true;
    RaceContext::speedFactor = 0.8f;
}

void FirstRunRaceState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::FirstRun);
}

// Adds the song, the boost timer, the lane input and all directions to a scene already in motion.
// It does not reset the track, the racer or the particles.
void FirstRunRaceState::Enter_Impl()
{
    ShowScreens();
    if (RaceController* controller = LiveController())
        controller->StartBoostTimer(false);
    if (InputController* input = Live(flow->input))
        input->EnableAllDirections();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->AttachLaneInput();
    if (GameAudio* audio = Live(flow->musicSource))
        audio->SetSongClip();
    // Keeps the song player's state, as nothing else in this Enter is reset either.
    StartSong(Live(flow->songPlayer), false);
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->Begin();
        chaser->PlaceFar();
    }
    CountSongPlay();
    if (PlayerStore* store = Live(PlayerStore::Instance);
        store != nullptr && store->data != nullptr)
    {
        // Saved at once, so the mark stays even if the run is never finished.
        store->data->flagB = true;
        store->Save();
    }
    // The guided run's label takes the place of the mode name, which tells this start apart from a
    // normal race in the analytics.
    ReportProgressionStarted(flow, ScriptStringNew(GuidedRunAnalyticsLabel));
}

void FirstRunRaceState::Exit_Impl()
{
    ExitRace(this);
}

ORVIX_SCRIPT_CLASS(RaceStartState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(RestartState, kGameImage, kGameNamespace)
{
    builder.Parent<RaceStartState>();
    ORVIX_OVERRIDES(Prepare);
}

ORVIX_SCRIPT_CLASS(ResumeState, kGameImage, kGameNamespace)
{
    // Through this parent the resume and continue kinds get the race start's screen list and exit.
    builder.Parent<RaceStartState>();
    ORVIX_OVERRIDES(Prepare, Enter);
}

ORVIX_SCRIPT_CLASS(ContinueState, kGameImage, kGameNamespace)
{
    builder.Parent<ResumeState>();
    ORVIX_OVERRIDES(Enter);
}

ORVIX_SCRIPT_CLASS(ContinueAfterPopupState, kGameImage, kGameNamespace)
{
    builder.Parent<ResumeState>();
    ORVIX_FIELDS(popup);
    ORVIX_OVERRIDES(Enter);
    // OnPopupHidden is listed because the popup calls it through a delegate.
    ORVIX_METHODS(OnPopupHidden);
}

ORVIX_SCRIPT_CLASS(RecordingRaceState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(TutorialIntroRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    builder.Override<&TutorialIntroRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(TutorialRaceState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(FirstRunRaceState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}
} // namespace Kelvandor
