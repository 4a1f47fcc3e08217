// The four menu kinds: the race context back to its menu values, the race
// input stopped, the song player and the presenters reset; the two main
// menus keep the track streaming behind them.
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/TimeRewards.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/ModeTabsPanel.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using PanelList = SceneObjectRegistry::PanelList;

// Compares exact classes, so a panel of a derived class does not match. A null type or panel
// counts as no match.
bool IsOfClass(PanelBase* panel, System::Type* type)
{
    return type != nullptr && panel != nullptr &&
           panel->GetClass() == ScriptClassFromSystemType(type);
}

// The overlay at once, the others (the common screen left out with the skip
// flag) 0.5 s later.
void ShowInTwoSteps(bool skipCommon)
{
    SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance);
    if (registry == nullptr || registry->get_statePanels() == nullptr)
        return;
    // Carries the panel list and the current state id across the delay; DelayedScreens::Show
    // compares that id with the state active when the timer fires.
    auto* later = ScriptNew<DelayedScreens>();
    later->screens = ScriptNew<PanelList>();
    later->stateId = RaceContext::stateId;
    for (PanelBase* panel : *registry->get_statePanels())
    {
        if (IsOfClass(panel, GameStateScreens::OverlayScreen()))
        {
            panel->Open();
            continue;
        }
        // The common screen held back here is opened later by MainMenuAnnouncementRoutine, once
        // its notice is gone.
        if (skipCommon && IsOfClass(panel, GameStateScreens::CommonScreen()))
            continue;
        later->screens->Add(panel);
    }
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &DelayedScreens::Show>(later), 0.5f);
}

// The compact menus' camera steps: the cameras (all but the optional one) go
// 0.5 s later, once the menu covers the scene; the view and overlay at once.
void HideCamerasLater(GameFlow* flow)
{
    RaceCameraRig* rig = Live(flow->cameraRig);
    if (rig == nullptr)
        return;
    GameTimer::Once(
        ScriptDelegateNew<EventCallback<>, &RaceCameraRig::HideCamerasKeepingOptional>(rig), 0.5f);
    rig->GoToMenuView();
    rig->HideOverlay(false);
}

void ResetMenuContext()
{
    if (RaceController* controller = LiveController())
        controller->ResetRace();
}

// The Prepare methods call this after ResetMenuContext, so these values are the last ones written,
// whatever the race reset did before.
void EnterMenuValues()
{
    RaceContext::paused = false;
    RaceContext::inMenu = true;
    RaceContext::speedFactor = 0.0f;
}

// Overwrites the mode, so a state that wants to keep the old one must read it first, as both main
// menus do with savedMode.
void FirstSong()
{
    RaceContext::mode = 0;
    RaceContext::songId = 1;
}

// The song player's and the racer's resets and the stage's refresh, which
// every menu makes.
void ResetScene(GameFlow* flow, bool buildRow)
{
    // The flow's presenters may be absent, so each is checked for itself and a missing one does
    // not hold up the others.
    if (SongPlayer* player = Live(flow->songPlayer))
        player->ResetComponent();
    flow->RefreshStage();
    // The main menus show the whole row; the compact ones none.
    if (ItemCarousel* carousel = Live(flow->carousel))
    {
        // Clearing comes first in both cases: a rebuilt row then starts from nothing, and a
        // compact menu is left with an empty one.
        carousel->Clear();
        if (buildRow)
            carousel->Build(true);
    }
    if (RacerController* racer = Live(flow->racer))
    {
        racer->ResetComponent();
        // Comes after the reset so that the zero hover is the value that stands.
        racer->SetHoverAmplitude(0.0f);
    }
}

// Shared by the four Exit methods. The two Tools states pass false and leave the directions alone;
// the input itself is disabled either way.
void StopMenu(GameFlow* flow, bool allDirections)
{
    if (InputController* input = Live(flow->input))
    {
        if (allDirections)
            input->DisableAllDirections();
        input->DisableInput();
    }
    // The compact menus come through here too, although their Enter does not start the track.
    if (TrackStreamer* track = Live(flow->trackBuilder))
        track->StopMoving();
}
} // namespace

void DelayedScreens::Show()
{
    // A menu left within the half second keeps its screens closed.
    if (RaceContext::stateId.Get() != stateId)
        return;
    for (PanelBase* panel : *ScriptNullCheck(screens))
    {
        // A panel can be destroyed during the half second, so each is checked again before it
        // opens.
        if (Live(panel) != nullptr)
            panel->Open();
    }
}

// Runs the fullest preparation of the four menus; the others leave out some of these steps. The
// order matters in two places: the race counts are read before the race is reset, and the mode is
// saved before FirstSong replaces it.
void MainMenuState::Prepare_Impl()
{
    BuildScreenList();
    // Brings time back to normal speed, so a race left paused or slowed does not carry that into
    // the menu.
    OrvixEngine::Time::set_timeScale(1.0f);
    // Continues plus restarts: the conditional rewards' race count.
    if (TimeRewards* rewards = Live(TimeRewards::instance))
        if (RaceController* controller = LiveController())
            rewards->raceCounter = controller->continueCount + controller->restartCount;
    ResetMenuContext();
    RaceContext::tutorialActive = false;
    RaceContext::specialSession = false;
    EnterMenuValues();
    // Must stay ahead of FirstSong, which sets the mode to 0.
    savedMode = RaceContext::mode;
    FirstSong();
    RaceContext::sceneSongId = 1;
}

void MainMenuState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::MainMenu);
}

// Quiets the race first, then resets the presenters and starts the track behind the menu, and
// opens the screens last. The end splits in two: normally the reward check and all panels start
// straight away, but a pending announcement delays the check and the common screen.
void MainMenuState::Enter_Impl()
{
    if (RaceController* controller = LiveController())
    {
        controller->CancelBoost();
        controller->StopRaceInput();
    }
    ResetInput(Live(flow->input), true);
    flow->ResetExtraPresenter();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
    {
        rig->ShowCameras(false);
        rig->GoToMenuView();
    }
    StartTrack(Live(flow->trackBuilder));
    if (RaceParticles* particles = Live(flow->raceParticles))
    {
        particles->ResetEffects();
        particles->ShowMenuParticles();
    }
    ResetScene(flow, true);
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->HideChaser();
        chaser->StopChasing();
        chaser->PlaceFar();
    }
    if (GameAudio* audio = Live(flow->musicSource))
        audio->FadeToMenuMusic();

    PlayerStore* store = Live(PlayerStore::Instance);
    PlayerRecord* record = store != nullptr ? store->data : nullptr;
    // True once the first unlock has been seen and its announcement has not yet run. Without a
    // player record there is no announcement.
    const bool announce = record != nullptr && !record->firstUnlockFlagB && record->firstUnlockSeen;
    if (!announce)
    {
        // In this branch nothing else competes for the player's attention, so the check starts now
        // with 0.4 passed to it; the announcement routine makes the same check at its own end.
        if (TimeRewards* rewards = Live(TimeRewards::instance))
            StartCoroutine(ScriptAs<System::Collections::IEnumerator>(rewards->CheckRoutine(0.4f)));
        ShowInTwoSteps(false);
        return;
    }
    StartCoroutine(CreateAnnouncementRoutine());
    // Marked and saved as soon as the routine starts, not when it finishes, so leaving the menu
    // halfway does not bring the announcement back on the next visit.
    record->firstUnlockFlagB = true;
    store->Save();
    ShowInTwoSteps(true);
}

// Undoes what Enter left running: the screens, the input and moving track, and the menu particles.
void MainMenuState::Exit_Impl()
{
    HideScreens();
    StopMenu(flow, true);
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->HideMenuParticles();
}

System::Collections::IEnumerator* MainMenuState::CreateAnnouncementRoutine()
{
    auto* routine = ScriptNew<MainMenuAnnouncementRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Plays the announcement on a fixed timeline from entering the menu: the notice at 0.6 s, the
// blink at 1.0 s, the notice hidden and the common screen opened at 3.5 s, and the reward check at
// 3.9 s. The registry and rewards are looked up afresh after each wait, since they may have gone
// in the meantime.
bool MainMenuAnnouncementRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.6f));
    // ShowInTwoSteps opens its delayed panels at 0.5 s, so the notice follows them by 0.1 s.
    PopupDispatcher::Show(PopupType::Notice);
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.4f));
    if (SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance))
    {
        PanelBase* overlay = Live(registry->Find(GameStateScreens::OverlayScreen()));
        // The overlay is a ModeTabsPanel in some setups; with another class the cast gives null
        // and the blink is skipped.
        if (auto* tabs = ScriptAs<ModeTabsPanel>(overlay))
            tabs->BlinkFirstEntry();
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(2.5f));
    PopupDispatcher::Hide(PopupType::Notice);
    if (SceneObjectRegistry* registry = Live(SceneObjectRegistry::instance))
    {
        // Makes up for the panel that ShowInTwoSteps(true) left out.
        if (System::Type* common = GameStateScreens::CommonScreen())
        {
            if (PanelBase* panel = Live(registry->Find(common)))
                panel->Open();
        }
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.4f));
    // Starts the check that Enter put off. The owner state runs it as a coroutine of its own, so
    // this routine can end at once.
    if (TimeRewards* rewards = Live(TimeRewards::instance))
        ScriptNullCheck(owner)->StartCoroutine(
            ScriptAs<System::Collections::IEnumerator>(rewards->CheckRoutine(0.0f)));
    ORVIX_ITERATOR_END
}

// Unlike MainMenuState, this leaves the time scale, the special session flag and the reward race
// counter as they are.
void ToolsMainMenuState::Prepare_Impl()
{
    BuildScreenList();
    ResetMenuContext();
    RaceContext::tutorialActive = false;
    EnterMenuValues();
    savedMode = RaceContext::mode;
    FirstSong();
    RaceContext::sceneSongId = 1;
}

void ToolsMainMenuState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::ToolsMainMenu);
}

// Opens the screens before the resets and has no announcement or reward check. It also does not
// cancel a boost, stop the chase or call ShowCameras, which MainMenuState does.
void ToolsMainMenuState::Enter_Impl()
{
    LogEnter();
    ShowInTwoSteps(false);
    if (RaceController* controller = LiveController())
        controller->StopRaceInput();
    ResetInput(Live(flow->input), false);
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->GoToMenuView();
    flow->ResetExtraPresenter();
    StartTrack(Live(flow->trackBuilder));
    if (RaceParticles* particles = Live(flow->raceParticles))
    {
        particles->ResetEffects();
        particles->ShowMenuParticles();
    }
    ResetScene(flow, true);
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->HideChaser();
        chaser->PlaceFar();
    }
    if (GameAudio* audio = Live(flow->musicSource))
        audio->FadeToMenuMusic();
}

void ToolsMainMenuState::Exit_Impl()
{
    HideScreens();
    StopMenu(flow, false);
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->HideMenuParticles();
}

// Neither saves the old mode nor sets sceneSongId, so the scene's song stays as the previous state
// left it.
void CompactMenuState::Prepare_Impl()
{
    BuildScreenList();
    OrvixEngine::Time::set_timeScale(1.0f);
    ResetMenuContext();
    EnterMenuValues();
    FirstSong();
}

void CompactMenuState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::CompactMenu);
}

// The screens open at once, without the two steps of the main menus, because they have to cover
// the scene before the cameras go half a second later. No track, menu particles or menu music are
// started.
void CompactMenuState::Enter_Impl()
{
    ShowScreens();
    if (RaceController* controller = LiveController())
    {
        controller->CancelBoost();
        controller->StopRaceInput();
    }
    ResetInput(Live(flow->input), true);
    HideCamerasLater(flow);
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->ResetEffects();
    // False leaves the item row empty after it has been cleared.
    ResetScene(flow, false);
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->PlaceFar();
        chaser->StopChasing();
    }
}

void CompactMenuState::Exit_Impl()
{
    HideScreens();
    StopMenu(flow, true);
}

// Same as the compact menu's preparation except that the time scale is left unchanged.
void ToolsCompactMenuState::Prepare_Impl()
{
    BuildScreenList();
    ResetMenuContext();
    EnterMenuValues();
    FirstSong();
}

void ToolsCompactMenuState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::ToolsCompactMenu);
}

// Leaves out the boost cancel and the chase stop of CompactMenuState::Enter_Impl and passes false
// to ResetInput; the delayed camera steps are the same.
void ToolsCompactMenuState::Enter_Impl()
{
    LogEnter();
    ShowScreens();
    if (RaceController* controller = LiveController())
        controller->StopRaceInput();
    ResetInput(Live(flow->input), false);
    HideCamerasLater(flow);
    if (RaceParticles* particles = Live(flow->raceParticles))
        particles->ResetEffects();
    ResetScene(flow, false);
    if (Chaser* chaser = Live(flow->chaser))
        chaser->PlaceFar();
}

void ToolsCompactMenuState::Exit_Impl()
{
    LogExit();
    HideScreens();
    StopMenu(flow, false);
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->ShowCameras(false);
}

ORVIX_SCRIPT_CLASS(DelayedScreens, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(screens, stateId);
    ORVIX_METHODS(Show);
}

ORVIX_SCRIPT_CLASS(MainMenuState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(savedMode);
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
    ORVIX_METHODS(CreateAnnouncementRoutine);
}

ORVIX_SCRIPT_CLASS(MainMenuAnnouncementRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // Registered under the name MoveNext, the method by which an enumerator is advanced.
    builder.Override<&MainMenuAnnouncementRoutine::MoveNext_Impl>("MoveNext");
}

// Derives from GameState and not from MainMenuState, so it needs its own savedMode field.
ORVIX_SCRIPT_CLASS(ToolsMainMenuState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(savedMode);
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(CompactMenuState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

// The parent is CompactMenuState, yet all four steps are overridden, so a change to the parent's
// steps does not reach this state by itself.
ORVIX_SCRIPT_CLASS(ToolsCompactMenuState, kGameImage, kGameNamespace)
{
    builder.Parent<CompactMenuState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}
} // namespace Kelvandor
