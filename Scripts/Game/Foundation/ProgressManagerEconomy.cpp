// The economy half of the progress manager: grants, the balance copies and
// the purchases with their offers when the player is short.
#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using System::String;

namespace
{
PlayerRecord* PlayerData()
{
    return ScriptNullCheck(ScriptNullCheck(PlayerStore::Instance)->data);
}

void SaveBothStores(ProgressManager* manager)
{
    manager->Save();
    ScriptNullCheck(PlayerStore::Instance)->Save();
}

// Only fills the routine's fields. Nothing is granted until a caller hands the result to
// StartCoroutine, as FixedGrantRoutine does.
CurrencyGrantRoutine* NewGrant(String* currencyId, std::int32_t amount, String* itemType,
                               String* itemId)
{
    auto* routine = ScriptNew<CurrencyGrantRoutine>();
    routine->currencyId = currencyId;
    routine->amount = amount;
    routine->itemType = itemType;
    routine->itemId = itemId;
    return routine;
}

ScreenBase* ShowPackOffer(String* packId, std::int32_t amount, String* text)
{
    return PopupDispatcher::Show(PopupType::CoinPurchase, EconomyConstants::CurrencyBId(), packId,
                                 amount, text, false);
}
} // namespace

bool CurrencyGrantRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForEndOfFrame>());
    // An amount of 0 or less is delayed, not refused: after the added frame it still goes to Give
    // and to analytics.
    if (amount <= 0)
    {
        ORVIX_YIELD(nullptr);
    }
    // The player store's copies are not touched here; they follow when the inventory reports the
    // new balance to OnCurrencyBalanceChanged.
    ScriptNullCheck(ScriptNullCheck(ProgressManager::Instance)->inventory)
        ->Give(currencyId, amount);
    AnalyticsEvents::ResourceGained(currencyId, amount, itemType, itemId);
    ORVIX_ITERATOR_END
}

bool FixedGrantRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    grant = ScriptNullCheck(manager)->GiveMainCurrencyRoutine(ProgressManager::kFixedGrantAmount,
                                                              ProgressManager::GrantItemType(),
                                                              ProgressManager::FixedGrantItemId());
    // Yielding the started coroutine keeps this routine alive until the inner grant has ended, so
    // a caller waiting on it waits for the whole grant.
    ORVIX_YIELD(manager->StartCoroutine(ScriptAs<System::Collections::IEnumerator>(grant)));
    ORVIX_ITERATOR_END
}

// There is no yield in the body, so the first step runs it to its end and the copy is current when
// StartCoroutine returns. Adding in unsigned arithmetic makes an overflow wrap, where signed
// overflow would be undefined: 2147483647 plus 1 gives -2147483648.
bool MainCurrencyAddRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    PlayerData()->mainCurrencyCount =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(PlayerData()->mainCurrencyCount) +
                                  static_cast<std::uint32_t>(amount));
    EventMessenger<String*>::Broadcast(EventNames::CurrencyChanged(),
                                       EconomyConstants::CurrencyAId(),
                                       BroadcastMode::ListenerOptional);
    SaveBothStores(ScriptNullCheck(manager));
    ORVIX_ITERATOR_END
}

CurrencyGrantRoutine* ProgressManager::GiveMainCurrencyRoutine(std::int32_t amount,
                                                               String* itemType, String* itemId)
{
    return NewGrant(EconomyConstants::CurrencyAId(), amount, itemType, itemId);
}

CurrencyGrantRoutine* ProgressManager::GiveSecondCurrencyRoutine(std::int32_t amount,
                                                                 String* itemType, String* itemId)
{
    return NewGrant(EconomyConstants::CurrencyBId(), amount, itemType, itemId);
}

FixedGrantRoutine* ProgressManager::GiveFixedMainCurrencyRoutine()
{
    auto* routine = ScriptNew<FixedGrantRoutine>();
    routine->manager = this;
    return routine;
}

// Moves the copies by `added` and uses `balance` only for the log. With a copy of 500, a call with
// balance 700 and added 200 leaves 700. A copy that already differs from the inventory keeps that
// difference. An id that is neither currency is only logged.
void ProgressManager::OnCurrencyBalanceChanged(String* currencyId, std::int32_t balance,
                                               std::int32_t added)
{
    OrvixEngine::Debug::Log(
        String::Concat("Balance of ", currencyId, " is now ", balance, " (", added, " added)"));
    if (String::Equals(currencyId, EconomyConstants::CurrencyAId()))
        StartCoroutine(ScriptAs<System::Collections::IEnumerator>(AddMainCurrencyRoutine(added)));
    if (String::Equals(currencyId, EconomyConstants::CurrencyBId()))
    {
        PlayerRecord* player = PlayerData();
        player->secondCurrencyCount =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(player->secondCurrencyCount) +
                                      static_cast<std::uint32_t>(added));
        OrvixEngine::Debug::Log(
            String::Concat("Second currency copy: ", player->secondCurrencyCount));
        EventMessenger<String*>::Broadcast(EventNames::CurrencyChanged(),
                                           EconomyConstants::CurrencyBId(),
                                           BroadcastMode::ListenerOptional);
        SaveBothStores(this);
    }
}

MainCurrencyAddRoutine* ProgressManager::AddMainCurrencyRoutine(std::int32_t added)
{
    auto* routine = ScriptNew<MainCurrencyAddRoutine>();
    routine->manager = this;
    routine->amount = added;
    return routine;
}

void ProgressManager::BuyItem(String* itemId)
{
    ScriptNullCheck(inventory)->Buy(itemId);
}

void ProgressManager::BuyIfAffordable(String* itemId)
{
    // When short, nothing is bought.
    if (ScriptNullCheck(inventory)->CanAfford(itemId))
        inventory->Buy(itemId);
}

// Tested against the player store's copy first: with a count of 500, a price of 500 goes on and
// 501 returns false without touching the inventory.
bool ProgressManager::BuyGoodWithMainCurrency(String* itemId, std::int32_t price)
{
    if (PlayerData()->mainCurrencyCount < price)
        return false;
    VirtualGood* good = ScriptNullCheck(ScriptNullCheck(inventory)->FindGood(itemId));
    // Set before Buy so that the purchase meets the caller's price; it is not put back afterwards,
    // whether Buy succeeds or not.
    good->price = price;
    // The inventory is the store of record: a purchase it refuses (its
    // balance short of the player store's copy) is no purchase.
    return inventory->Buy(itemId);
}

void ProgressManager::BuyCurrencyPackWithMainCurrency(String* packId, std::int32_t amount,
                                                      float price)
{
    if (static_cast<float>(PlayerData()->mainCurrencyCount) - price < 0.0f)
        return;
    // The pack record is adjusted for each purchase: amount and price must be in place before
    // StoreItem and Buy are called. The price loses its fraction, so 1500.9 becomes 1500.
    CurrencyPack* pack = ScriptNullCheck(ScriptNullCheck(inventory)->FindPack(packId));
    pack->currencyAmount = amount;
    pack->price = static_cast<std::int32_t>(price);
    inventory->StoreItem(packId);
    // Set before Buy, since a purchase can lead to OnItemObtained, which shows this amount in the
    // reward popup for specialB.
    lastPackAmount = amount;
    inventory->Buy(packId);
}

// Null means the player had enough and the purchase was handed to the inventory, whatever Buy
// answered; otherwise the result is the offer popup that was opened.
ScreenBase* ProgressManager::BuyGoodWithSecondCurrency(String* itemId, float price)
{
    const float balance = static_cast<float>(PlayerData()->secondCurrencyCount);
    if (balance - price >= 0.0f)
    {
        VirtualGood* good = ScriptNullCheck(ScriptNullCheck(inventory)->FindGood(itemId));
        good->price = static_cast<std::int32_t>(price);
        inventory->Buy(itemId);
        return nullptr;
    }
    // SyncWithCatalogue leaves specialB null when the catalogue has none or its price is refused,
    // so an offer needs a valid exchange item whose id is also a pack of the inventory.
    ItemRecord* exchange = ScriptNullCheck(ScriptNullCheck(data)->specialB);
    CurrencyPack* pack = ScriptNullCheck(ScriptNullCheck(inventory)->FindPack(exchange->id));
    // Rounded up: the offer must cover the whole shortfall.
    const auto missing = static_cast<std::int32_t>(std::ceil(price - balance));
    // With a price of 30, a balance of 12 and an exchange price of 100, missing is 18 and the cost
    // 1800.
    const float cost = static_cast<float>(missing) * exchange->price;
    return ShowPackOffer(pack->itemId, missing, ScriptToString(cost));
}

ScreenBase* ProgressManager::BuyWithSecondCurrency(String* itemId)
{
    if (ScriptNullCheck(inventory)->CanAfford(itemId))
    {
        inventory->Buy(itemId);
        return nullptr;
    }
    // FindSecondCurrencyPrice searches the tracks only, so an item the player cannot afford must
    // be a track here.
    ItemRecord* record = ScriptNullCheck(FindSecondCurrencyPrice(itemId));
    const float shortfall = record->price - static_cast<float>(PlayerData()->secondCurrencyCount);
    CurrencyPack* best = nullptr;
    CurrencyPack* last = nullptr;
    // Looks for the smallest pack that is strictly larger than the shortfall. With packs of 50,
    // 500 and 200 in that order and a shortfall of 120, best becomes 500 and then 200. A shortfall
    // of exactly 200 gives 500. For 900 none is large enough and the fallback is the last matching
    // pack in the list, 200, not the largest.
    for (CurrencyPack* pack : *ScriptNullCheck(inventory->packs))
    {
        // A second-currency pack is recognised by its item id containing the currency's id, so
        // pack ids must keep to that naming.
        if (pack == nullptr || pack->itemId == nullptr ||
            !pack->itemId->Contains(EconomyConstants::CurrencyBId()))
            continue;
        last = pack;
        if (static_cast<float>(pack->currencyAmount) > shortfall &&
            (best == nullptr || pack->currencyAmount < best->currencyAmount))
            best = pack;
    }
    if (last == nullptr)
    {
        // A catalogue without second-currency packs has nothing to offer.
        OrvixEngine::Debug::LogError(String::Concat("No second-currency pack to offer for ", itemId));
        return nullptr;
    }
    CurrencyPack* offered = best != nullptr ? best : last;
    if (best != nullptr)
        OrvixEngine::Debug::Log(String::Concat("Offering pack ", best->itemId));
    return ShowPackOffer(offered->itemId, offered->currencyAmount,
                         inventory->GetPackPriceText(offered->itemId));
}

ItemRecord* ProgressManager::FindSecondCurrencyPrice(String* itemId)
{
    for (ItemRecord* track : *ScriptNullCheck(ScriptNullCheck(data)->tracks))
    {
        if (track != nullptr && String::Equals(track->id, itemId))
            return track;
    }
    return nullptr;
}

namespace
{
ORVIX_SCRIPT_CLASS(CurrencyGrantRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(currencyId, amount, itemType, itemId);
    builder.Override<&CurrencyGrantRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(FixedGrantRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(manager, grant);
    builder.Override<&FixedGrantRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(MainCurrencyAddRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(manager, amount);
    builder.Override<&MainCurrencyAddRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
