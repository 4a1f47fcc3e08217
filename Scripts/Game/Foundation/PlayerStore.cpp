/*
 * Holds the player's record in memory and keeps a JSON copy of it in PlayerPrefs under a single
 * key. Waking only subscribes to events; the boot-finished event then loads the stored record,
 * adds missing reward claims, saves, and announces the currencies and the store itself. Later
 * unlock events change the same record and write it out again in full. Reaching a tier also starts
 * a coroutine that shows and hides a popup.
 */
#include "Scripts/Game/Foundation/PlayerStore.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Matches on id alone, so repeated calls with the same id leave one entry and an existing claim
// date is kept.
void AddClaimWhenMissing(RecordList<ClaimRecord*>* claims, String* id)
{
    for (ClaimRecord* claim : *claims)
    {
        if (String::Equals(ScriptNullCheck(claim)->id, id))
            return;
    }
    auto* claim = ScriptNew<ClaimRecord>();
    claim->id = id;
    // The earliest representable date stands for a reward not yet claimed, so entries made here
    // still carry date text.
    System::DateTime never = System::DateTime::MinValue;
    claim->claimedOn = never.ToString_Impl();
    claims->Add(claim);
}

// A null list and an empty one both give null, so callers need a single test.
template <class T> T* FirstOrNull(RecordList<T*>* list)
{
    return list != nullptr && list->get_Count() > 0 ? list->get_Item(0) : nullptr;
}
} // namespace

// Each yield hands control back until its wait ends, and the next call resumes after it. With
// delays of 2.0 and 4.5 the popup appears after about 2 seconds and goes at about 6.5; reachedStep
// is 1 while it is up and 2 afterwards.
bool TierPopupRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(firstDelay));
    PopupDispatcher::Show(PopupType::RankUp);
    reachedStep = 1;
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(secondDelay));
    PopupDispatcher::Hide(PopupType::RankUp);
    reachedStep = 2;
    ORVIX_ITERATOR_END
}

void PlayerStore::Ctor()
{
    // This record stays in use when Load gets nothing from the stored text.
    data = ScriptNew<PlayerRecord>();
    // The start scene's initial record: the welcome reward is still due.
    data->welcomeFlag = true;
}

void PlayerStore::Awake()
{
    Instance = this;
    EventMessenger<>::AddListener(
        EventNames::BootFinished(),
        ScriptDelegateNew<EventCallback<>, &PlayerStore::OnContentReady>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::TrackUnlocked(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &PlayerStore::OnTrackUnlocked>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::LevelUnlockedEvent(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &PlayerStore::OnModeOneUnlock>(this));
}

void PlayerStore::OnContentReady()
{
    // The order matters: Load may replace the whole record, so claims are added after it, and
    // saving comes next so that the added claims are stored. The broadcasts come last, when
    // listeners can already read the loaded counts.
    Load();
    EnsureClaims();
    Save();
    EventMessenger<String*>::Broadcast(EventNames::CurrencyChanged(),
                                       EconomyConstants::CurrencyAId(),
                                       BroadcastMode::ListenerOptional);
    EventMessenger<String*>::Broadcast(EventNames::CurrencyChanged(),
                                       EconomyConstants::CurrencyBId(),
                                       BroadcastMode::ListenerOptional);
    EventMessenger<>::Broadcast(EventNames::PlayerStoreReady(), BroadcastMode::ListenerOptional);
}

void PlayerStore::Load()
{
    // Matters only when parsing yields nothing, since a loaded record brings its own list.
    ScriptNullCheck(data)->claims = ScriptNew<RecordList<ClaimRecord*>>();
    auto* loaded =
        StoreText::Parse<PlayerRecord>(ReadText(), PlayerStoreKey(), ORVIX_STR("Player store"));
    if (loaded == nullptr)
        return;
    // The object itself is swapped, so a pointer taken from data before this line refers to the
    // old record.
    data = loaded;
    // The inventory's balances follow the saved counts without a
    // notification, which would add them to the copies a second time.
    if (ProgressManager* manager = ProgressManager::Instance;
        manager != nullptr && manager->inventory != nullptr)
    {
        manager->inventory->SetBalance(EconomyConstants::CurrencyAId(), data->mainCurrencyCount);
        manager->inventory->SetBalance(EconomyConstants::CurrencyBId(), data->secondCurrencyCount);
    }
}

void PlayerStore::EnsureClaims()
{
    RewardConfig* config = ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable5);
    // A stored record can hold null here, because the JSON form writes an absent list as null.
    if (ScriptNullCheck(data)->claims == nullptr)
        data->claims = ScriptNew<RecordList<ClaimRecord*>>();
    RecordList<ClaimRecord*>* claims = data->claims;
    AddClaimWhenMissing(claims, ScriptNullCheck(config->welcomeReward)->id);
    // Only the first entry of each notice list gets a claim: three one-time notices still add one.
    // The welcome reward above is required, while both notice lists may be empty.
    if (RewardItem* notice = FirstOrNull(config->oneTimeNotices))
        AddClaimWhenMissing(claims, notice->id);
    if (ConditionalRewardItem* notice = FirstOrNull(config->versionNotices))
        AddClaimWhenMissing(claims, notice->id);
    AddClaimWhenMissing(claims, EconomyConstants::DailyClaimId());
    if (config->conditionalRewards != nullptr)
    {
        // Unlike the notices, every conditional reward gets a claim.
        for (ConditionalRewardItem* reward : *config->conditionalRewards)
            AddClaimWhenMissing(claims, ScriptNullCheck(reward)->id);
    }
}

void PlayerStore::Save()
{
    WriteText(GameJson::SerializeObject(data));
}

void PlayerStore::WriteText(String* text)
{
    OrvixEngine::PlayerPrefs::SetString(PlayerStoreKey(), text);
}

String* PlayerStore::ReadText()
{
    return OrvixEngine::PlayerPrefs::GetString(PlayerStoreKey());
}

void PlayerStore::OnTrackUnlocked(std::int32_t number)
{
    OrvixEngine::Debug::Log(String::Concat("Track unlocked: ", number));
}

// Even numbers 2 to 8 map to tiers 1 to 4, so 6 gives tier 3, which ties the cast to the numeric
// values of PlayerTier. Other numbers except 1 leave the record unchanged, yet the save still
// runs.
void PlayerStore::OnModeOneUnlock(std::int32_t number)
{
    PlayerRecord* record = ScriptNullCheck(data);
    switch (number)
    {
    case 1:
        record->firstUnlockSeen = true;
        break;
    case 2:
    case 4:
    case 6:
    case 8:
        record->tier = static_cast<PlayerTier>(number / 2);
        StartCoroutine(ScriptAs<System::Collections::IEnumerator>(TierPopup()));
        break;
    default:
        break;
    }
    Save();
}

// Only builds the routine; StartCoroutine runs it. Both delays are fixed here, so a later change
// of shieldActive does not affect a popup already waiting. With the shield active it shows after
// 0.5 seconds and hides at about 2.5.
TierPopupRoutine* PlayerStore::TierPopup()
{
    auto* routine = ScriptNew<TierPopupRoutine>();
    const bool boosted = RaceContext::shieldActive;
    routine->firstDelay = boosted ? 0.5f : 2.0f;
    routine->secondDelay = boosted ? 2.0f : 4.5f;
    tierRoutine = routine;
    return routine;
}

namespace
{
ORVIX_SCRIPT_CLASS(TierPopupRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(firstDelay, secondDelay, reachedStep);
    // The runtime finds the step function by the name MoveNext, so the string must stay as it is
    // even if the C++ method is renamed.
    builder.Override<&TierPopupRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(PlayerStore, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(Instance);
    ORVIX_FIELDS(data, tierRoutine);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnContentReady, Load, EnsureClaims, Save, WriteText, ReadText,
                  OnTrackUnlocked, OnModeOneUnlock, TierPopup);
}
} // namespace
} // namespace Kelvandor
