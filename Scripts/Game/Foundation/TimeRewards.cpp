/*
 * Runs a chain of checks in which each step tests a claim record, opens a popup and marks the
 * claim with today's date. CheckRoutine makes the first pass after a delay, and a step that
 * returns true ends that pass. The popup's close then starts a coroutine that grants the rewards,
 * where there are any, and goes on with the later steps through FollowUp. The steps share the
 * player record, with its claims and daily index, and the start date, which Awake has to load
 * before the day reward can be worked out.
 */
#include "Scripts/Game/Foundation/TimeRewards.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/RecordLookup.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using System::DateTime;
using System::String;

namespace
{
constexpr float kFollowUpDelay = 0.4f;
constexpr float kGrantDelay = 0.4f;

RewardConfig* Config()
{
    return ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable5);
}

PlayerRecord* Player()
{
    return ScriptNullCheck(ScriptNullCheck(PlayerStore::Instance)->data);
}

DateTime Today()
{
    // The time of day is cut off, so two such values are equal on the same calendar day and differ
    // by whole days otherwise.
    return GameClock::Now().get_Date();
}

// A missing claim or item: said, and the check shows nothing.
void ReportMissing(const char* what, String* id)
{
    OrvixEngine::Debug::LogError(
        String::Concat("Return rewards: no ", what, " ", id, "; the check shows nothing"));
}

ClaimRecord* FindClaim(String* id)
{
    return FirstWithId(Player()->claims, id);
}

// An absent or unreadable text is the minimum date.
DateTime ClaimDate(ClaimRecord* claim)
{
    // The minimum date makes such a claim look some 700,000 days old, so waits measured with
    // DaysSince count as over.
    if (claim == nullptr || claim->claimedOn == nullptr)
        return DateTime::MinValue;
    try
    {
        return DateTime::Parse(claim->claimedOn);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only a text that cannot be read as a date is turned into the minimum date; any other
        // exception goes on to the caller.
        if (ScriptCatch<System::FormatException>(wrapper) == nullptr)
            throw;
        return DateTime::MinValue;
    }
}

// Compares text, not dates: the stored text must equal the minimum date as ToString writes it. A
// null or unreadable text therefore does not count as never claimed, although ClaimDate reads it
// as the minimum date.
bool NeverClaimed(ClaimRecord* claim)
{
    DateTime never = DateTime::MinValue;
    return String::Equals(claim->claimedOn, never.ToString_Impl());
}

// Whole calendar days from the claim's date to today.
std::int32_t DaysSince(ClaimRecord* claim)
{
    // Both sides are cut to dates: a claim at 23:50 is one day old at 00:10, not zero. A claim
    // dated after today gives a negative number.
    return (Today() - ClaimDate(claim).get_Date()).get_Days();
}

// Changes the record in memory only; writing it to storage is a separate step. The text has no
// time of day, which the equality test in ShowDayReward relies on.
void MarkToday(ClaimRecord* claim)
{
    DateTime today = Today();
    claim->claimedOn = today.ToString_Impl();
}

// The popup's close clears the close event, then runs `then` on the owner.
void OnClose(ScreenBase* popup, TimeRewards* owner, System::Collections::IEnumerator* then)
{
    // Without a popup there is no close to wait for, so `then` is not started.
    if (popup == nullptr)
        return;
    popup->hiddenCallback = ScriptLambda<ScreenHiddenCallback>(
        [popup, owner, then](bool)
        {
            // Cleared before `then` starts, so a popup that is used again does not start the same
            // iterator twice, and a callback set by `then` is not wiped.
            popup->hiddenCallback = nullptr;
            if (then != nullptr)
                owner->StartCoroutine(then);
        });
}

// Builds the granting coroutine, which OnClose starts later. `followUp` travels with it as the
// continuation of the chain; null, as for a conditional reward, means that the chain ends there.
System::Collections::IEnumerator* Grant(RewardItem* item,
                                        System::Collections::IEnumerator* followUp)
{
    RewardGranter* granter = ScriptNullCheck(RewardGranter::instance);
    return ScriptAs<System::Collections::IEnumerator>(
        granter->GrantRoutine(item->rewards, false, followUp, kGrantDelay));
}

RewardItem* FindItem(RecordList<RewardItem*>* items, const char* id)
{
    return FirstWithId(items, ScriptStringNew(id));
}
} // namespace

void TimeRewards::Ctor()
{
    startDate = ScriptNew<StoredTimestamp>();
    // Refresh reads and Save writes under this key. With another key the stored date would not be
    // found and the day count would begin again from now.
    startDateKey = ORVIX_STR("KelvandorStartDate");
}

void TimeRewards::Awake()
{
    instance = this;
    ScriptNullCheck(startDate)->Refresh(startDateKey);
}

void TimeRewards::OnApplicationPause(bool paused)
{
    if (paused)
    {
        SaveStartDate();
        return;
    }
    // A resume during start-up stops here, so neither the reload nor the checks run before boot is
    // done.
    if (!RaceContext::bootDone)
        return;
    ScriptNullCheck(startDate)->Refresh(startDateKey);
    // Outside the menu the date is still reloaded, but no popup chain starts.
    if (RaceContext::inMenu)
        StartCoroutine(ScriptAs<System::Collections::IEnumerator>(CheckRoutine(0.4f)));
}

void TimeRewards::OnApplicationQuit()
{
    SaveStartDate();
}

void TimeRewards::SaveStartDate()
{
    // Writes back the date held since the last load. On a first start, where nothing was stored
    // and the current time was taken, this keeps it for the next run.
    StoredTimestamp::Save(startDateKey, ScriptNullCheck(startDate)->Value());
}

// Measures elapsed time, not calendar days: 36 hours give 1.5. From 23:00 to 01:00 this gives
// about 0.08, while ShowDayReward already counts one day.
double TimeRewards::DaysSinceStart()
{
    TimeRewards* rewards = instance;
    if (rewards == nullptr || rewards->startDate == nullptr)
        return 0.0;
    const System::TimeSpan elapsed = GameClock::Now() - rewards->startDate->Value();
    return static_cast<double>(elapsed.get_Ticks()) /
           static_cast<double>(System::TimeSpan::kTicksPerDay);
}

TimeRewardsCheckRoutine* TimeRewards::CheckRoutine(float delay)
{
    auto* routine = ScriptNew<TimeRewardsCheckRoutine>();
    routine->owner = this;
    routine->delay = delay;
    return routine;
}

TimeRewardsFollowUpRoutine* TimeRewards::FollowUp(TimeRewardsFollowUp kind)
{
    auto* routine = ScriptNew<TimeRewardsFollowUpRoutine>();
    routine->owner = this;
    routine->kind = kind;
    return routine;
}

bool TimeRewardsCheckRoutine::MoveNext_Impl()
{
    // The lock is set on the first step, not when the routine is made, and stays on through the
    // wait. It is released before the branches below, so no outcome of the checks can leave it on.
    ORVIX_ITERATOR_BEGIN
    PressGate::locked = true;
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    PressGate::locked = false;
    // A set welcome flag keeps the other checks out of this pass, even when the welcome data is
    // missing. A version notice that was shown ends the pass through the empty branch; one that
    // was not shown lets the remaining checks run.
    if (Player()->welcomeFlag)
        ScriptNullCheck(owner)->ShowWelcomeReward();
    else if (RemoteConfig::IsUpdateAvailable() && owner->ShowVersionNotice())
    {
    }
    else if (!owner->ShowOneTimeNotice() && !owner->ShowDayReward())
        owner->ShowConditionalReward();
    ORVIX_ITERATOR_END
}

bool TimeRewardsFollowUpRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(kFollowUpDelay));
    // Each kind resumes behind the step whose popup has closed, so the chain only moves forward.
    // The longest run is welcome, one-time notice, day reward, conditional reward: four popups,
    // one after another.
    switch (kind)
    {
    case TimeRewardsFollowUp::AfterWelcome:
        if (!ScriptNullCheck(owner)->ShowOneTimeNotice() && !owner->ShowDayReward())
            owner->ShowConditionalReward();
        break;
    case TimeRewardsFollowUp::AfterOneTimeNotice:
        if (!ScriptNullCheck(owner)->ShowDayReward())
            owner->ShowConditionalReward();
        break;
    case TimeRewardsFollowUp::AfterDayReward:
        ScriptNullCheck(owner)->ShowConditionalReward();
        break;
    }
    ORVIX_ITERATOR_END
}

void TimeRewards::ShowWelcomeReward()
{
    RewardItem* welcome = Config()->welcomeReward;
    ClaimRecord* claim = welcome != nullptr ? FindClaim(welcome->id) : nullptr;
    // The flag stays set on this path, so the next check tries the welcome reward again.
    if (welcome == nullptr || claim == nullptr)
    {
        ReportMissing("welcome reward or its claim", welcome != nullptr ? welcome->id : nullptr);
        return;
    }
    OnClose(PopupDispatcher::ShowMessage(welcome), this,
            Grant(welcome, ScriptAs<System::Collections::IEnumerator>(
                               FollowUp(TimeRewardsFollowUp::AfterWelcome))));
    // Cleared when the popup opens, not when it closes, so a check started by a resume in between
    // does not show the welcome reward again.
    Player()->welcomeFlag = false;
    MarkToday(claim);
}

bool TimeRewards::ShowVersionNotice()
{
    RecordList<ConditionalRewardItem*>* notices = Config()->versionNotices;
    if (notices == nullptr || notices->get_Count() == 0)
        return false;
    // Only the first entry of the list is looked at.
    ConditionalRewardItem* item = notices->get_Item(0);
    ClaimRecord* claim = item != nullptr ? FindClaim(item->id) : nullptr;
    if (item == nullptr || claim == nullptr || item->condition == nullptr)
    {
        ReportMissing("version notice, its claim or its condition",
                      item != nullptr ? item->id : nullptr);
        return false;
    }
    // With a condition of 3 days and a claim marked on the 10th, the notice returns from the 13th
    // on.
    if (DaysSince(claim) < item->condition->days)
        return false;
    // This notice carries no grant, so the close leads straight to the follow-up. AfterWelcome
    // fits because the one-time notice comes next in both cases.
    OnClose(
        PopupDispatcher::ShowMessage(item), this,
        ScriptAs<System::Collections::IEnumerator>(FollowUp(TimeRewardsFollowUp::AfterWelcome)));
    MarkToday(claim);
    PlayerStore::Instance->Save();
    return true;
}

bool TimeRewards::ShowOneTimeNotice()
{
    RecordList<RewardItem*>* notices = Config()->oneTimeNotices;
    if (notices == nullptr || notices->get_Count() == 0)
        return false;
    ClaimRecord* claim = nullptr;
    // The id only has to contain the kind's text, which FindClaim cannot match. The loop runs to
    // the end, so with several matches the last one counts.
    for (ClaimRecord* candidate : *ScriptNullCheck(Player()->claims))
    {
        if (candidate != nullptr && candidate->id != nullptr &&
            candidate->id->Contains(EconomyConstants::RewardKindB()))
            claim = candidate;
    }
    RewardItem* item = notices->get_Item(0);
    if (claim == nullptr || item == nullptr)
    {
        ReportMissing("one-time notice or its claim", EconomyConstants::RewardKindB());
        return false;
    }
    // MarkToday below replaces the minimum date, so once that is saved the notice does not return.
    if (!NeverClaimed(claim))
        return false;
    OnClose(PopupDispatcher::ShowMessage(item), this,
            ScriptAs<System::Collections::IEnumerator>(
                FollowUp(TimeRewardsFollowUp::AfterOneTimeNotice)));
    MarkToday(claim);
    PlayerStore::Instance->Save();
    return true;
}

bool TimeRewards::ShowDayReward()
{
    const DateTime today = Today();
    const std::int32_t days = (today - ScriptNullCheck(startDate)->Value().get_Date()).get_Days();
    ClaimRecord* claim = FindClaim(EconomyConstants::DailyClaimId());
    if (claim == nullptr)
    {
        ReportMissing("daily claim", EconomyConstants::DailyClaimId());
        return false;
    }
    // The start day itself gives nothing, nor does a clock set to before it. The second test
    // allows one reward per calendar day. Both come before NextDailyIndex, which moves the
    // rotation.
    if (days < 1 || today == ClaimDate(claim))
        return false;
    RewardConfig* config = Config();
    RewardItem* item = nullptr;
    // The days must match exactly: with a start on 1 March, the first milestone is 8 March. A
    // player who is away then gets the rotation's reward on the 9th. A milestone leaves the
    // rotation's place as it was.
    if (days == 7 || days == 15 || days == 30)
    {
        const char* id = days == 7 ? DayRewardId7 : (days == 15 ? DayRewardId15 : DayRewardId30);
        item = FindItem(config->milestoneRewards, id);
        if (item == nullptr)
        {
            ReportMissing("milestone reward", ScriptStringNew(id));
            return false;
        }
    }
    else
    {
        const std::int32_t index = NextDailyIndex();
        if (index < 0)
            return false;
        item = config->dailyRewards->get_Item(index);
        // The index has already moved on, so an empty entry is passed over and the next check
        // takes the one after it.
        if (item == nullptr)
            return false;
    }
    OnClose(PopupDispatcher::ShowMessage(item), this,
            Grant(item, ScriptAs<System::Collections::IEnumerator>(
                            FollowUp(TimeRewardsFollowUp::AfterDayReward))));
    MarkToday(claim);
    // Stores the claim date together with the rotation index that NextDailyIndex moved.
    PlayerStore::Instance->Save();
    return true;
}

// Each call moves the rotation, so call it once per reward. With 5 entries and a stored 4 it
// returns 4 and stores 5; the next call finds 5 out of range, returns 0 and stores 1. An empty
// list gives -1 and changes nothing.
std::int32_t TimeRewards::NextDailyIndex()
{
    RecordList<RewardItem*>* daily = Config()->dailyRewards;
    const std::int32_t count = daily != nullptr ? daily->get_Count() : 0;
    if (count == 0)
        return -1;
    PlayerRecord* player = Player();
    // An index at or past the end (the list shrank, or the rotation came
    // round) starts again at 0.
    const std::int32_t index =
        player->dailyIndex >= 0 && player->dailyIndex < count ? player->dailyIndex : 0;
    player->dailyIndex = index + 1;
    return index;
}

bool TimeRewards::ShowConditionalReward()
{
    RecordList<ConditionalRewardItem*>* items = Config()->conditionalRewards;
    if (items == nullptr || items->get_Count() == 0)
        return false;
    PlayerRecord* player = Player();
    // List order is priority: the first entry that applies is shown and ends the search. An
    // incomplete entry is reported and skipped.
    for (ConditionalRewardItem* item : *items)
    {
        ClaimRecord* claim = item != nullptr ? FindClaim(item->id) : nullptr;
        if (item == nullptr || item->condition == nullptr || claim == nullptr)
        {
            ReportMissing("conditional reward, its condition or its claim",
                          item != nullptr ? item->id : nullptr);
            continue;
        }
        RewardCondition* condition = item->condition;
        bool applies = false;
        System::Collections::IEnumerator* then = nullptr;
        // A level of 1 or more ties the entry to a race; anything else ties it to the second
        // currency and a wait in days.
        if (condition->level >= 1)
        {
            DateTime never = DateTime::MinValue;
            OrvixEngine::Debug::Log(String::Concat("Conditional reward claimed on ",
                                                   claim->claimedOn, ", never is ",
                                                   never.ToString_Impl()));
            const float progress = RaceContext::progress;
            // With level 3 and threshold 0.5 this holds at a race counter of 3 and progress 0.4,
            // but not at 0.5 or in race 4. The never-claimed test makes it a one-time reward.
            applies = raceCounter == condition->level && progress < condition->threshold &&
                      NeverClaimed(claim);
            // Made before `applies` is tested and dropped unstarted if the entry does not apply.
            // Only this branch sets `then`, which decides below what the popup's close does.
            then = Grant(item, nullptr);
        }
        else
        {
            OrvixEngine::Debug::Log(String::Concat("Second currency for a conditional reward: ",
                                                   player->secondCurrencyCount));
            // This kind can return: with 2 days and a claim on the 10th it applies again on the
            // 12th, if the currency count is 0.
            applies = player->secondCurrencyCount == 0 && DaysSince(claim) >= condition->days;
        }
        if (!applies)
            continue;
        ScreenBase* popup = PopupDispatcher::ShowMessage(item);
        if (then != nullptr)
            OnClose(popup, this, then);
        else if (popup != nullptr)
            popup->hiddenCallback = ScriptLambda<ScreenHiddenCallback>(
                [popup](bool) { popup->hiddenCallback = nullptr; });
        MarkToday(claim);
        PlayerStore::Instance->Save();
        return true;
    }
    return false;
}

namespace
{
ORVIX_SCRIPT_CLASS(TimeRewardsFollowUp, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(AfterWelcome, AfterOneTimeNotice, AfterDayReward);
}
ORVIX_SCRIPT_CLASS(TimeRewardsCheckRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, delay);
    builder.Override<&TimeRewardsCheckRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(TimeRewardsFollowUpRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, kind);
    builder.Override<&TimeRewardsFollowUpRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(TimeRewards, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(raceCounter, startDate, startDateKey);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnApplicationPause, OnApplicationQuit, SaveStartDate, DaysSinceStart,
                  CheckRoutine, ShowWelcomeReward, ShowVersionNotice, ShowOneTimeNotice,
                  ShowDayReward, ShowConditionalReward, NextDailyIndex, FollowUp);
}
} // namespace
} // namespace Kelvandor
