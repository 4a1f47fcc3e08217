// Rewarded videos: screens ask whether one is ready and show it with the
// rewards it pays. A finished video starts the reward granter's grant of the
// pending rewards (and, when they hold the timed second-currency gift, tells
// the gift's countdown); every result ends with RewardedVideoClosed. A result
// takes the pending request, so a repeated result grants nothing again.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
inline constexpr const char* RewardedPlacementId = "rewardedVideo";
inline constexpr const char* AdFailedMessage = "The rewarded video could not be shown";
inline constexpr const char* AdSkippedMessage = "The rewarded video was skipped";
inline constexpr const char* AdFinishedMessage = "The rewarded video finished";

struct RewardedAdController : OrvixEngine::MonoBehaviour
{
    static inline RewardedAdController* instance;
    // Finds a second-currency item with an interval above 0.
    static inline System::Predicate<RewardEntry*>* currencyBPredicate;

    RewardList* pendingRewards;
    bool pendingFlag;
    System::Collections::IEnumerator* pendingContext;
    // A show waits for its result.
    bool requestPending;

    void Awake();
    static bool IsReady();
    void Show(RewardList* rewards, bool doubled, System::Collections::IEnumerator* followUp);
    void OnShowResult(std::int32_t result);
};
} // namespace Kelvandor
