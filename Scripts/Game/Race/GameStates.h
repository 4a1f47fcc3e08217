// The game state kinds that put a race in motion, interrupt it and show the
// menus. Each reaches the scene components through its GameFlow's fields and
// the race controller through RaceContext. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Race/GameState.h"

#include <cstdint>

namespace Kelvandor
{
struct PanelBase;
struct ScreenBase;

struct RaceStartState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();

    // Prepare's steps after the screen list, the counters apart.
    static void ResetForRace();
};

struct RestartState : RaceStartState
{
    void Prepare_Impl();
};

struct ResumeState : RaceStartState
{
    void Prepare_Impl();
    void Enter_Impl();
};

struct ContinueState : ResumeState
{
    void Enter_Impl();
};

struct ContinueAfterPopupState : ResumeState
{
    // The countdown popup whose close continues the race.
    ScreenBase* popup;

    void Enter_Impl();
    void OnPopupHidden(bool flag);
};

struct RecordingRaceState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

// One second after the tutorial starts, the camera goes to the race view.
struct TutorialIntroRoutine : ScriptIterator
{
    bool MoveNext_Impl();
};

struct TutorialRaceState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct FirstRunRaceState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct PauseState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
    void StopTime();
};

struct RaceSuspendState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
    void ShowDelayedScreens();
};

// The main menus' second step: the screens held back by the first, shown
// only while the state that held them back is still the game's.
struct DelayedScreens : System::Object
{
    System::Collections::Generic::List<PanelBase*>* screens;
    std::int32_t stateId;

    void Show();
};

struct MainMenuState : GameState
{
    std::int32_t savedMode;

    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
    System::Collections::IEnumerator* CreateAnnouncementRoutine();
};

struct MainMenuAnnouncementRoutine : ScriptIterator
{
    MainMenuState* owner;

    bool MoveNext_Impl();
};

struct ToolsMainMenuState : GameState
{
    std::int32_t savedMode;

    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct CompactMenuState : GameState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct ToolsCompactMenuState : CompactMenuState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};
} // namespace Kelvandor
