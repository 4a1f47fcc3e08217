/*
 * Controls two flows that share the RewardGranter component. For the gift, Initialise loads the
 * due time and starts a repeating CheckGift, which stops itself once it has shown the gift as
 * ready; StartGiftCountdown moves the due time and starts the check again. For grants,
 * GrantRoutine builds a GrantRewardsRoutine that copies the items, starts a GrantItemsRoutine to
 * pay the copies and chains the follow-up to the popup. Both routines only do work once they are
 * started as coroutines, and lastGrantedItems links one grant to the next so that the same list is
 * not paid twice in a row.
 */
#include "Scripts/Game/Race/RewardGranter.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RecordLookup.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/VideoOfferWidget.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using System::String;

namespace
{
RewardEntry* FindEntry(RewardList* entries, const char* id)
{
    return FirstWithId(entries, ScriptStringNew(id));
}

// Works on a new entry so that doubling never touches the caller's record. The product is taken
// unsigned because signed overflow would be undefined: 50 becomes 100, while 1,073,741,824 wraps
// to a negative amount. The entry must not be null.
RewardEntry* Copy(RewardEntry* entry, bool doubled)
{
    auto* copy = ScriptNew<RewardEntry>();
    copy->sourceLabel = entry->sourceLabel;
    copy->id = entry->id;
    copy->amount = doubled
                       ? static_cast<std::int32_t>(static_cast<std::uint32_t>(entry->amount) * 2u)
                       : entry->amount;
    copy->intervalMinutes = entry->intervalMinutes;
    return copy;
}

// Makes the follow-up optional: a null routine is simply not started.
void StartOn(RewardGranter* granter, System::Collections::IEnumerator* routine)
{
    if (routine != nullptr)
        granter->StartCoroutine(routine);
}
} // namespace

// Created with the object, so the pause and quit handlers find a timestamp even before Initialise
// has run.
void RewardGranter::Ctor()
{
    nextGiftTime = ScriptNew<StoredTimestamp>();
}

void RewardGranter::Awake()
{
    instance = this;
    EventMessenger<>::AddListener(
        EventNames::CurrencyBRewarded(),
        ScriptDelegateNew<EventCallback<>, &RewardGranter::StartGiftCountdown>(this));
}

// Needs the boot loader and its tuning table in place. The gift entry must exist because its
// interval is read at once; the other three entries are stored without a check. The first
// CheckGift is due without delay, then one every half second.
void RewardGranter::Initialise()
{
    RaceTuningTable* tuning = ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable2);
    RewardList* entries = ScriptNullCheck(tuning->rewardEntries);
    giftEntry = FindEntry(entries, GiftEntryId1);
    rewardEntry2 = FindEntry(entries, GiftEntryId2);
    rewardEntry3 = FindEntry(entries, GiftEntryId3);
    rewardEntry4 = FindEntry(entries, GiftEntryId4);
    giftIntervalMinutes = ScriptNullCheck(giftEntry)->intervalMinutes;
    ScriptNullCheck(nextGiftTime)->Refresh(ScriptStringNew(GiftTimestampKey));
    InvokeRepeating(ScriptStringNew(CheckGiftMethod), 0.0f, 0.5f);
}

// The new due time is set before the check restarts, so the next CheckGift already measures
// against it.
void RewardGranter::StartGiftCountdown()
{
    ScriptNullCheck(nextGiftTime)
        ->SetMinutesFromNow(ScriptStringNew(GiftTimestampKey), giftIntervalMinutes);
    // The check may have stopped itself or may still be running; cancelling first leaves exactly
    // one repetition in both cases.
    CancelInvoke(ScriptStringNew(CheckGiftMethod));
    InvokeRepeating(ScriptStringNew(CheckGiftMethod), 0.0f, 0.5f);
    // A scene without the gift widget keeps the countdown only.
    if (OrvixEngine::Object::op_Implicit(giftPanel))
    {
        giftPanel->SetAvailable(false);
        countdownShown = true;
    }
}

// Polls until the gift is due. While boot is unfinished or no live widget is set it returns
// without cancelling, so a widget that is assigned later is still brought up to date.
void RewardGranter::CheckGift()
{
    VideoOfferWidget* panel = giftPanel;
    if (!RaceContext::bootDone || !OrvixEngine::Object::op_Implicit(panel))
        return;
    const System::TimeSpan remaining = ScriptNullCheck(nextGiftTime)->Value() - GameClock::Now();
    if (remaining.get_TotalSeconds() > 0.0)
    {
        // A closed widget gets neither text nor state, and countdownShown stays as it was, so the
        // first check after it opens can still switch it to the countdown.
        if (!panel->isOpen)
            return;
        // Whole days are not shown: 25 h left reads as 1 h.
        panel->SetCountdownText(String::Format(GiftCountdownFormat, remaining.get_Hours(),
                                               remaining.get_Minutes(), remaining.get_Seconds()));
        // The flag limits the switch to once per countdown; the text alone is refreshed on each
        // check.
        if (!countdownShown)
        {
            panel->SetAvailable(false);
            countdownShown = true;
        }
        return;
    }
    // Cleared so that the next countdown switches the widget back from ready. With the gift ready
    // there is nothing left to poll, and StartGiftCountdown resumes the check.
    countdownShown = false;
    panel->SetAvailable(true);
    CancelInvoke(ScriptStringNew(CheckGiftMethod));
}

// Saves the due time on the way out and reads it again on the way back, the latter only once boot
// is done.
void RewardGranter::OnApplicationPause(bool paused)
{
    if (paused)
        StoredTimestamp::Save(ScriptStringNew(GiftTimestampKey),
                              ScriptNullCheck(nextGiftTime)->Value());
    else if (RaceContext::bootDone)
        ScriptNullCheck(nextGiftTime)->Refresh(ScriptStringNew(GiftTimestampKey));
}

void RewardGranter::OnApplicationQuit()
{
    StoredTimestamp::Save(ScriptStringNew(GiftTimestampKey),
                          ScriptNullCheck(nextGiftTime)->Value());
}

// Only packs the arguments; nothing is granted until the caller starts the routine. A null
// followUp is allowed.
GrantRewardsRoutine* RewardGranter::GrantRoutine(RewardList* items, bool doubled,
                                                 System::Collections::IEnumerator* followUp,
                                                 float delay)
{
    auto* routine = ScriptNew<GrantRewardsRoutine>();
    routine->granter = this;
    routine->items = items;
    routine->doubled = doubled;
    routine->followUp = followUp;
    routine->delay = delay;
    return routine;
}

GrantItemsRoutine* RewardGranter::GrantItems(RewardList* items)
{
    auto* routine = ScriptNew<GrantItemsRoutine>();
    routine->items = items;
    return routine;
}

// Runs in steps: the repeat check, the delay, then copying, paying and the popup in one go. The
// repeat check compares list pointers, not contents, and remembers just the latest list: granting
// list A twice in a row pays once, but A, B, A pays A again.
bool GrantRewardsRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (items == nullptr || items == ScriptNullCheck(granter)->lastGrantedItems)
    {
        // Granted already: only the follow-up runs.
        if (followUp != nullptr)
        {
            ORVIX_YIELD(granter->StartCoroutine(followUp));
        }
        // This path leaves before the closing macro, so it marks the iterator as finished itself.
        this->m_State = -1;
        this->ClearCurrent();
        return false;
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    {
        // Totals are summed from the copies, so they include doubling: 50 and 20 of currency A
        // with 5 of B, doubled, give 140 and 10. Items with another id are copied but count
        // towards neither total.
        std::int32_t amountA = 0;
        std::int32_t amountB = 0;
        granted = ScriptNew<RewardList>();
        for (RewardEntry* item : *items)
        {
            if (item == nullptr)
                continue;
            RewardEntry* copy = Copy(item, doubled);
            granted->Add(copy);
            if (String::Equals(copy->id, EconomyConstants::CurrencyAId()))
                amountA += copy->amount;
            else if (String::Equals(copy->id, EconomyConstants::CurrencyBId()))
                amountB += copy->amount;
        }
        // Started without waiting, so the popup does not depend on the payments having finished.
        granter->StartCoroutine(
            ScriptAs<System::Collections::IEnumerator>(granter->GrantItems(granted)));
        // Holds the caller's list rather than the copies, because the repeat check compares
        // against what the caller passes in.
        granter->lastGrantedItems = items;

        // Stays null when both totals are zero, for example with an empty list.
        ScreenBase* popup = nullptr;
        if (amountA != 0 && amountB != 0)
            popup = PopupDispatcher::ShowResultPopup(
                PopupType::RewardReceived, ScriptStringNew(RewardBothText), amountA, amountB);
        else if (amountA != 0)
            popup = PopupDispatcher::ShowResultPopup(PopupType::RewardReceived,
                                                     EconomyConstants::CurrencyAId(), amountA, 0);
        else if (amountB != 0)
            popup = PopupDispatcher::ShowResultPopup(PopupType::RewardReceived,
                                                     EconomyConstants::CurrencyBId(), 0, amountB);
        if (popup == nullptr)
        {
            // No popup to close: the follow-up starts now, or a chain
            // waiting on it would stall.
            StartOn(granter, followUp);
        }
        else
        {
            // Copied to locals and captured by value, since the callback runs after this step of
            // the routine has returned.
            RewardGranter* owner = granter;
            System::Collections::IEnumerator* next = followUp;
            popup->hiddenCallback = ScriptLambda<ScreenHiddenCallback>(
                [owner, next, popup](bool)
                {
                    // Cleared first so that hiding the same popup again cannot start the follow-up
                    // a second time.
                    popup->hiddenCallback = nullptr;
                    StartOn(owner, next);
                });
        }
    }
    ORVIX_ITERATOR_END
}

// Pays the items strictly one after another. An empty list makes no sound and ends after a single
// yield.
bool GrantItemsRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (ScriptNullCheck(items)->get_Count() == 0)
    {
        ORVIX_YIELD(nullptr);
        this->m_State = -1;
        this->ClearCurrent();
        return false;
    }
    // Placed before the loop so it plays once per grant, not per item. Without a live audio object
    // the items are still paid.
    if (GameAudio* audio = GameAudio::instance; OrvixEngine::Object::op_Implicit(audio))
    {
        audio->PlayTimedLoop(0.7f);
        audio->PlaySound(11);
    }
    // The index and the current routine are fields because the method returns at each yield and
    // locals would be lost.
    for (next = 0; next < items->get_Count(); ++next)
    {
        {
            RewardEntry* item = items->get_Item(next);
            ProgressManager* economy = ScriptNullCheck(ProgressManager::Instance);
            // Reset for each item; otherwise a null item or one with another id would wait on the
            // previous item's routine again.
            current = nullptr;
            if (item != nullptr && String::Equals(item->id, EconomyConstants::CurrencyAId()))
                current =
                    ScriptAs<System::Collections::IEnumerator>(economy->GiveMainCurrencyRoutine(
                        item->amount, ScriptStringNew(RewardReason), item->sourceLabel));
            else if (item != nullptr && String::Equals(item->id, EconomyConstants::CurrencyBId()))
                current =
                    ScriptAs<System::Collections::IEnumerator>(economy->GiveSecondCurrencyRoutine(
                        item->amount, ScriptStringNew(RewardReason), item->sourceLabel));
        }
        if (current != nullptr)
        {
            ORVIX_YIELD(ScriptNullCheck(ProgressManager::Instance)->StartCoroutine(current));
        }
    }
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(GrantRewardsRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(granter, items, doubled, followUp, delay, granted);
    builder.Override<&GrantRewardsRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(GrantItemsRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(items, next, current);
    builder.Override<&GrantItemsRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(RewardGranter, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(giftPanel, nextGiftTime, giftEntry, rewardEntry2, rewardEntry3, rewardEntry4,
                 giftIntervalMinutes, countdownShown, lastGrantedItems);
    ORVIX_CONSTRUCTOR();
    // CheckGift is scheduled by its name, so this list, the method and CheckGiftMethod must be
    // renamed together.
    ORVIX_METHODS(Awake, Initialise, StartGiftCountdown, CheckGift, OnApplicationPause,
                  OnApplicationQuit, GrantRoutine, GrantItems, GetRewardEntry2, GetRewardEntry3,
                  GetRewardEntry4);
}
} // namespace
} // namespace Kelvandor
