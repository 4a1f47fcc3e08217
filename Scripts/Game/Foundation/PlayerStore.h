// The player's lifetime values and settings (`PlayerRecord`) kept as one JSON
// text in the player preferences. One component of the start scene, reached
// through `Instance`. On the boot's finished event it loads its text, makes
// sure every reward of the reward configuration has a claim record, saves
// and announces both currencies and its readiness; unlocks in mode 1 raise
// the player's tier and start the tier popup routine. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
// The tier popup coroutine: wait, show popup 4, wait, hide it.
struct TierPopupRoutine : ScriptIterator
{
    float firstDelay;
    float secondDelay;
    // 0 waiting to show, 1 shown, 2 hidden.
    std::int32_t reachedStep;

    bool MoveNext_Impl();
};

struct PlayerStore : OrvixEngine::MonoBehaviour
{
    static inline PlayerStore* Instance;

    PlayerRecord* data;
    // The tier popup routine started last (null before the first).
    TierPopupRoutine* tierRoutine;

    static System::String* PlayerStoreKey() { return ORVIX_STR("PlayerProgress"); }

    void Ctor();
    void Awake();
    void OnContentReady();
    void Load();
    void EnsureClaims();
    void Save();
    static void WriteText(System::String* text);
    static System::String* ReadText();
    void OnTrackUnlocked(std::int32_t number);
    void OnModeOneUnlock(std::int32_t number);
    TierPopupRoutine* TierPopup();
};
} // namespace Kelvandor
