// The one state switcher of the game scene: the states found under its
// object, the current one, and the switch by id. Main thread only; a switch
// runs at once inside its caller, nested switches included.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct GameAudio;
struct GameState;
struct IScenePresenter;
struct InputController;
struct ItemCarousel;
struct RacerController;
struct SongPlayer;
struct TrackStreamer;

struct GameFlow : OrvixEngine::MonoBehaviour
{
    using StateList = System::Collections::Generic::List<GameState*>;

    static System::String* NotAStateLogFormat() { return ORVIX_STR("{0} holds no game state"); }
    static System::String* StateNotFoundMessage() { return ORVIX_STR("No game state of id "); }

    static inline GameFlow* instance;

    TrackStreamer* trackBuilder;
    InputController* input;
    GameAudio* musicSource;
    SongPlayer* songPlayer;
    // Empty in the game's scene; a state skips an empty presenter.
    IScenePresenter* stagePresenter;
    ItemCarousel* carousel;
    RacerController* racer;
    IScenePresenter* extraPresenter;
    StateList* states;
    GameState* currentState;

    ORVIX_VIRTUAL(SetCurrentState) void SetCurrentState_Impl(GameState* state);

    void Ctor();
    void Awake();
    void CollectStates();
    void StartGame(bool firstRun);
    void SwitchToState(std::int32_t id);
    GameState* FindState(std::int32_t id);

    // The presenters' operations, each skipped when the presenter is empty.
    void RefreshStage();
    void ResetExtraPresenter();
};
} // namespace Kelvandor
