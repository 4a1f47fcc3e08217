// Hands out rewards and runs the free gift's countdown. A grant waits its
// delay, adds each currency item through the economy with one sound, shows
// one reward popup with each currency's total, and starts the caller's
// follow-up when the popup closes (at once when none is shown). Doubled
// grants pay doubled copies: the caller's items keep their amounts. The gift's
// due time is kept in the preferences; a check twice a second shows the time
// left on the gift widget and switches it to ready when due. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct RewardEntry;
struct RewardGranter;
struct StoredTimestamp;
struct VideoOfferWidget;

using RewardList = RecordList<RewardEntry*>;

inline constexpr const char* GiftTimestampKey = "KelvandorNextGift";
inline constexpr const char* CheckGiftMethod = "CheckGift";
// Hours, minutes, seconds.
inline constexpr const char* GiftCountdownFormat = "{0:00}:{1:00}:{2:00}";
// The reward popup's text key when both currencies were granted.
inline constexpr const char* RewardBothText = "reward_both";
// The analytics item type of every granted item.
inline constexpr const char* RewardReason = "reward";
// The race tuning's reward entries the granter keeps: the gift is the timed
// second-currency entry (a video that pays it starts the countdown), the
// second the video's main-currency offer, then the continue and double offers.
inline constexpr const char* GiftEntryId1 = "currency_second";
inline constexpr const char* GiftEntryId2 = "currency_main";
inline constexpr const char* GiftEntryId3 = "offer_continue";
inline constexpr const char* GiftEntryId4 = "offer_double";

struct GrantRewardsRoutine : ScriptIterator
{
    RewardGranter* granter;
    RewardList* items;
    bool doubled;
    System::Collections::IEnumerator* followUp;
    float delay;
    RewardList* granted;

    bool MoveNext_Impl();
};

struct GrantItemsRoutine : ScriptIterator
{
    RewardList* items;
    std::int32_t next;
    System::Collections::IEnumerator* current;

    bool MoveNext_Impl();
};

struct RewardGranter : OrvixEngine::MonoBehaviour
{
    static inline RewardGranter* instance;

    VideoOfferWidget* giftPanel;
    StoredTimestamp* nextGiftTime;
    RewardEntry* giftEntry;
    RewardEntry* rewardEntry2;
    RewardEntry* rewardEntry3;
    RewardEntry* rewardEntry4;
    float giftIntervalMinutes;
    bool countdownShown;
    RewardList* lastGrantedItems;

    void Ctor();
    void Awake();
    // The boot loader's call once start-up is done.
    void Initialise();
    void StartGiftCountdown();
    void CheckGift();
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();
    GrantRewardsRoutine* GrantRoutine(RewardList* items, bool doubled,
                                      System::Collections::IEnumerator* followUp, float delay);
    GrantItemsRoutine* GrantItems(RewardList* items);
    RewardEntry* GetRewardEntry2() { return rewardEntry2; }
    RewardEntry* GetRewardEntry3() { return rewardEntry3; }
    RewardEntry* GetRewardEntry4() { return rewardEntry4; }
};
} // namespace Kelvandor
