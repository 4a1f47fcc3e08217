/*
 * Gathers the game states from the child objects and moves the game from one to the next. A switch
 * exits the current state, looks up the new one by id, records it here and in RaceContext, then
 * prepares and enters it. Awake has to run before any switch, since it fills the list that
 * FindState searches.
 */
#include "Scripts/Game/Race/GameFlow.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/BeatRecorder.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
void GameFlow::Ctor()
{
    states = ScriptNew<StateList>();
}

void GameFlow::Awake()
{
    instance = this;
    // The states come first, so a listener that asks for a switch finds the list filled.
    CollectStates();
    AddSequenceListeners();
}

void GameFlow::CollectStates()
{
    // Only direct children are looked at, one state per child; a child without one is logged and
    // left out.
    OrvixEngine::Transform* root = get_transform();
    const std::int32_t count = root->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        OrvixEngine::GameObject* child = root->GetChild(i)->get_gameObject();
        auto* state = child->GetComponent<GameState>();
        if (Alive(state))
            ScriptNullCheck(states)->Add(state);
        else
            OrvixEngine::Debug::LogError(System::String::Format(NotAStateLogFormat(), child));
    }
    // Each state gets its way back to this object before any of them can be entered.
    for (GameState* state : *ScriptNullCheck(states))
        state->flow = this;
}

void GameFlow::StartGame(bool firstRun)
{
    // A first run goes to the tutorial even when test mode is on.
    if (firstRun)
    {
        SwitchToState(static_cast<std::int32_t>(GameStateId::Tutorial));
        return;
    }
    RaceController* controller = RaceContext::raceController;
    // Without a live race controller the game counts as not in test mode and opens the normal
    // menu.
    const bool tools = Alive(controller) && controller->testMode;
    SwitchToState(static_cast<std::int32_t>(tools ? GameStateId::ToolsMenu : GameStateId::Menu));
}

void GameFlow::SwitchToState(std::int32_t id)
{
    // The old state is left before the new id is looked up. An unknown id therefore ends with no
    // current state, and switching to the state already active runs its Exit, Prepare and Enter
    // again.
    if (Alive(currentState))
        currentState->Exit();
    SetCurrentState(FindState(id));
    if (Alive(currentState))
    {
        // Held on the stack: a nested switch inside Prepare or Enter may
        // replace currentState.
        GameState* entered = currentState;
        entered->Prepare();
        entered->Enter();
    }
}

GameState* GameFlow::FindState(std::int32_t id)
{
    // The first match in child order wins, so of two states with the same id the later is never
    // returned.
    for (GameState* state : *ScriptNullCheck(states))
    {
        if (Alive(state) && static_cast<std::int32_t>(state->stateId) == id)
            return state;
    }
    OrvixEngine::Debug::LogError(System::String::Concat(StateNotFoundMessage(), id));
    return nullptr;
}

void GameFlow::SetCurrentState_Impl(GameState* state)
{
    currentState = state;
    // A null state leaves the shared id as it was: after a failed switch from state 3,
    // currentState is null while RaceContext still says 3.
    if (state != nullptr)
        RaceContext::stateId = static_cast<std::int32_t>(state->stateId);
}

void GameFlow::RefreshStage()
{
    if (stagePresenter != nullptr)
        stagePresenter->Refresh();
}

void GameFlow::ResetExtraPresenter()
{
    // The reset belongs to another interface than IScenePresenter, hence the cast; a presenter
    // that lacks it is skipped like an empty one.
    if (auto* component = ScriptAs<ISceneComponent>(extraPresenter))
        component->ResetComponent();
}

ORVIX_SCRIPT_CLASS(IScenePresenter, kGameImage, kGameNamespace)
{
    ORVIX_INTERFACE_METHODS(Refresh, OnContinue, OnSuspend);
}

ORVIX_SCRIPT_CLASS(GameFlow, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(trackBuilder, input, cameraRig, raceParticles, musicSource, songPlayer, recorder,
                 stagePresenter, carousel, racer, chaser, extraPresenter, states, currentState);
    ORVIX_CONSTRUCTOR();
    // Registered apart from the plain methods because it can be overridden; SwitchToState calls it
    // by its virtual name.
    ORVIX_VIRTUALS(SetCurrentState);
    ORVIX_METHODS(Awake, CollectStates, StartGame, SwitchToState, FindState, RefreshStage,
                  ResetExtraPresenter, AddSequenceListeners, OnSongFinished, OnFinishGateReached,
                  OnLoopGateReached, OnTrackSongReady, OnTrackLoopRestarted, RestartSong,
                  PlayFinale, LoadNextSongRoutine, LoadSongThenRaceRoutine,
                  LoadSongThenRecordRoutine, SwitchAfterDelayRoutine, StartSongContent);
}
} // namespace Kelvandor
