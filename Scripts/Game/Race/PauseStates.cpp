// The two kinds that interrupt a race without ending it: the player's pause
// and the suspend after the energy ran out. Their delayed steps are stopped
// when the state is left before they ran, so a quick switch away neither
// freezes the next state nor shows its screens twice.
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
void PauseState::Prepare_Impl()
{
    BuildScreenList();
    RaceContext::paused = true;
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &PauseState::StopTime>(this), 0.05f);
}

void PauseState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::Pause);
}

void PauseState::Enter_Impl()
{
    LogEnter();
    ShowScreens();
    if (RaceController* controller = LiveController())
    {
        controller->StopRaceInput();
        controller->PauseTweens();
    }
    if (GameAudio* audio = Live(flow->musicSource))
        audio->PauseLoopSource();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->DetachLaneInput();
    // The particles' PauseAll comes with the race particles.
    if (SongPlayer* player = Live(flow->songPlayer))
        player->Pause();
    if (Chaser* chaser = Live(flow->chaser))
        chaser->PauseChasing();
}

void PauseState::Exit_Impl()
{
    LogExit();
    HideScreens();
    GameTimer::Stop(ScriptDelegateNew<EventCallback<>, &PauseState::StopTime>(this));
}

void PauseState::StopTime()
{
    OrvixEngine::Time::set_timeScale(0.0f);
}

void RaceSuspendState::Prepare_Impl()
{
    BuildScreenList();
    RaceContext::paused = true;
}

void RaceSuspendState::BuildScreenList_Impl()
{
    UseScreens(ScreenListKind::Suspend);
}

void RaceSuspendState::Enter_Impl()
{
    GameTimer::Once(ScriptDelegateNew<EventCallback<>, &RaceSuspendState::ShowDelayedScreens>(this),
                    1.0f);
    if (RaceController* controller = LiveController())
        controller->StopRaceInput();
    if (RaceCameraRig* rig = Live(flow->cameraRig))
        rig->GoToEndView();
    if (flow->stagePresenter != nullptr)
        flow->stagePresenter->OnSuspend();
    // The particles' PauseAll comes with the race particles.
    if (SongPlayer* player = Live(flow->songPlayer))
        player->Pause();
    if (RacerController* racer = Live(flow->racer))
        racer->Crash();
    if (Chaser* chaser = Live(flow->chaser))
    {
        chaser->StopChasing();
        chaser->Launch();
    }
    if (GameAudio* audio = Live(flow->musicSource))
        audio->FadeToMenuMusic();
}

void RaceSuspendState::Exit_Impl()
{
    HideScreens();
    GameTimer::Stop(
        ScriptDelegateNew<EventCallback<>, &RaceSuspendState::ShowDelayedScreens>(this));
}

void RaceSuspendState::ShowDelayedScreens()
{
    ShowScreens();
}

ORVIX_SCRIPT_CLASS(PauseState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
    ORVIX_METHODS(StopTime);
}

ORVIX_SCRIPT_CLASS(RaceSuspendState, kGameImage, kGameNamespace)
{
    builder.Parent<GameState>();
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
    ORVIX_METHODS(ShowDelayedScreens);
}
} // namespace Kelvandor
