// The four kinds a race ends in: the energy ran out, the race was completed,
// the race is over (the loop mode's end), or the guided run ended. Each
// scores the race through the race controller, halts it, stops the song
// record's play timer and reports the outcome where its kind does, then
// shows the results screens. Their delayed screens and the flawless routine
// outlive the state. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Race/GameState.h"

namespace Kelvandor
{
// What the end kinds share.
struct RaceEndState : GameState
{
    // The flags of a race that ended: out of the menu, not paused, over,
    // and the scene's song is the race's.
    static void MarkRaceOver();
    // Stops the race input, the music and refreshes the stage presenter.
    void HaltRace();
    // The game timer's call 1.0 s after the kind entered.
    void ShowScreensLater();
    void ShowDelayedScreens();
    // Stops the song record's play timer (the current mode's record) and
    // gives the play duration in whole seconds; 0 without a record.
    static std::int32_t StopRecordTimer();
    // The mode's value name, the song's entry key and the item key.
    static void ReportProgression(bool completed, std::int32_t seconds);
};

struct RaceFailedState : RaceEndState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct RaceCompleteState : RaceEndState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
    // A flawless run is marked on the song's record once, then celebrated.
    void RunFlawlessStep();
};

// Popup 8 for 2.5 s, hidden, 0.2 s, then the state's screens.
struct FlawlessRunRoutine : ScriptIterator
{
    RaceCompleteState* state;

    bool MoveNext_Impl();
};

struct RaceOverState : RaceEndState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};

struct GuidedRunEndState : RaceEndState
{
    void Prepare_Impl();
    void BuildScreenList_Impl();
    void Enter_Impl();
    void Exit_Impl();
};
} // namespace Kelvandor
