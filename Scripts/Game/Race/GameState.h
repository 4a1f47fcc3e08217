// The game's screen flow is a state machine: each game state sits on a child
// of GameFlow's object, shows its screens through the screen registry, sets
// the race context's flags and starts and stops the scene components.
// Main thread only.
#pragma once

#include "Scripts/Game/Race/GameStateScreens.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct GameFlow;

// The ids the game asks for; the names appear in the enter and exit lines.
enum class GameStateId : std::int32_t
{
    Tutorial = 0,
    Menu = 1,
    Race = 2,
    Pause = 3,
    Resume = 4,
    Screen5 = 5,
    EnergyOut = 6,
    Continue = 7,
    RecordingMenu = 8,
    Recording = 9,
    Screen10 = 10,
    ReturnMenu = 11,
    FirstRun = 12,
    GuidedEnergyOut = 13,
    ToolsMenu = 14,
    FinishGate = 15,
    LoopEnergyOut = 16,
    Screen17 = 17,
    Screen18 = 18,
};

// The two presenters of the scene that the states only refresh and tell of
// a continue or a suspend; their reset comes through ISceneComponent.
struct IScenePresenter : System::Object
{
    ORVIX_INTERFACE_METHOD(Refresh, void())
    ORVIX_INTERFACE_METHOD(OnContinue, void())
    ORVIX_INTERFACE_METHOD(OnSuspend, void())
};

struct GameState : OrvixEngine::MonoBehaviour
{
    static System::String* StateEnterLogFormat() { return ORVIX_STR("Entering state {0}"); }
    static System::String* StateExitLogFormat() { return ORVIX_STR("Leaving state {0}"); }

    GameStateId stateId;
    GameFlow* flow;

    ORVIX_VIRTUAL(Prepare) void Prepare_Impl();
    ORVIX_VIRTUAL(BuildScreenList) void BuildScreenList_Impl() {}
    ORVIX_VIRTUAL(Enter) void Enter_Impl() {}
    ORVIX_VIRTUAL(Exit) void Exit_Impl() {}

    // The registry's current list becomes the screens of the kind's row.
    void UseScreens(ScreenListKind kind);
    void ShowScreens();
    void HideScreens();
    void LogEnter();
    void LogExit();
};
} // namespace Kelvandor
