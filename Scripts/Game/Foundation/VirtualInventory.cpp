/*
 * Keeps the player's counts and the shop's goods and packs in memory, and settles purchases
 * between them. FillCatalogue rebuilds the goods and packs from the shop records and then lays the
 * stored pack prices from data over them, so Load has to run first for saved changes to show. Buy
 * looks an item up, checks the balance and moves the amounts through ChangeBalance, which saves
 * and then notifies. The registrations at the end describe the record types and the inventory to
 * the script runtime.
 */
#include "Scripts/Game/Foundation/VirtualInventory.h"

#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"

#include <cmath>

namespace Kelvandor
{
using System::String;

namespace
{
// Zero passes, so a free item is sold. The test is made on the float because the callers cast it
// to an integer afterwards, and that cast is undefined for a NaN or an infinity.
bool UsablePrice(String* id, float price)
{
    if (std::isfinite(price) && price >= 0.0f)
        return true;
    OrvixEngine::Debug::LogError(
        String::Concat("Shop item ", id, " has an unusable price (", price, "); it is not sold"));
    return false;
}

// Racers carry no currency of their own: they sell for the main currency.
String* CurrencyOr(String* currencyId, String* fallback)
{
    // Null alone takes the fallback; an empty id is kept as it is.
    return currencyId != nullptr ? currencyId : fallback;
}

// Gives each missing list an empty one and leaves the others as they are. The methods that walk
// these lists null check them, so this has to follow every assignment of data.
void ClearNulls(InventoryData* data)
{
    if (data->balances == nullptr)
        data->balances = ScriptNew<RecordList<InventoryCount*>>();
    if (data->items == nullptr)
        data->items = ScriptNew<RecordList<InventoryCount*>>();
    if (data->packPrices == nullptr)
        data->packPrices = ScriptNew<RecordList<StoredPackPrice*>>();
}
} // namespace

void VirtualInventory::Ctor()
{
    data = ScriptNew<InventoryData>();
    ClearNulls(data);
    goods = ScriptNew<RecordList<VirtualGood*>>();
    packs = ScriptNew<RecordList<CurrencyPack*>>();
}

void VirtualInventory::Load()
{
    // Starting from a fresh object means that a failed parse leaves an empty inventory, not the
    // counts held before the call.
    data = ScriptNew<InventoryData>();
    String* text = OrvixEngine::PlayerPrefs::GetString(InventoryStoreKey());
    if (auto* loaded = StoreText::Parse<InventoryData>(text, InventoryStoreKey(),
                                                       ORVIX_STR("Virtual inventory")))
        data = loaded;
    // Needed on both paths: the fresh object has no lists yet, and a parsed one may lack some.
    ClearNulls(data);
}

void VirtualInventory::Save()
{
    // Writes the whole data object under the key Load reads. The goods and packs are not part of
    // it; they come from the catalogue again.
    OrvixEngine::PlayerPrefs::SetString(InventoryStoreKey(), GameJson::SerializeObject(data));
}

void VirtualInventory::FillCatalogue(ShopCatalogue* catalogue)
{
    // New lists keep a second fill from doubling the entries. They are set before the catalogue is
    // null checked, so a null one leaves no former goods on sale.
    goods = ScriptNew<RecordList<VirtualGood*>>();
    packs = ScriptNew<RecordList<CurrencyPack*>>();
    ScriptNullCheck(catalogue);
    auto addGood = [this](String* id, String* currencyId, float price)
    {
        if (!UsablePrice(id, price))
            return;
        auto* good = ScriptNew<VirtualGood>();
        good->itemId = id;
        good->currencyId = currencyId;
        // The cast drops the fraction: a price of 99.9 is charged as 99.
        good->price = static_cast<std::int32_t>(price);
        goods->Add(good);
    };
    auto addShopItem = [&addGood](ShopItem* item)
    {
        if (item != nullptr)
            addGood(item->id, CurrencyOr(item->currencyId, EconomyConstants::CurrencyAId()),
                    item->price);
    };
    auto addPack = [this](PackItem* item)
    {
        if (item == nullptr || !UsablePrice(item->id, item->price))
            return;
        auto* pack = ScriptNew<CurrencyPack>();
        pack->itemId = item->id;
        // The given currency is read from the pack's id: an id that contains the currency B id
        // gives B, and any other, a null one included, gives A. What the pack costs is a separate
        // matter, settled by its own currencyId below.
        const bool second =
            item->id != nullptr && item->id->Contains(EconomyConstants::CurrencyBId());
        pack->givenCurrencyId =
            second ? EconomyConstants::CurrencyBId() : EconomyConstants::CurrencyAId();
        pack->currencyAmount = item->amount;
        pack->currencyId = CurrencyOr(item->currencyId, EconomyConstants::CurrencyAId());
        pack->price = static_cast<std::int32_t>(item->price);
        packs->Add(pack);
    };
    // The order matters when an id occurs twice, since FindGood and FindPack return the first
    // match.
    if (catalogue->tracks != nullptr)
        for (TrackItem* track : *catalogue->tracks)
            addShopItem(track);
    if (catalogue->racers != nullptr)
        for (RacerItem* racer : *catalogue->racers)
            if (racer != nullptr)
                addGood(racer->id, EconomyConstants::CurrencyAId(), racer->price);
    if (catalogue->upgrades != nullptr)
        for (UpgradeItem* upgrade : *catalogue->upgrades)
            addShopItem(upgrade);
    addShopItem(catalogue->specialA);
    addShopItem(catalogue->specialC);
    if (catalogue->packsA != nullptr)
        for (PackItem* pack : *catalogue->packsA)
            addPack(pack);
    if (catalogue->packsB != nullptr)
        for (PackItem* pack : *catalogue->packsB)
            addPack(pack);
    addPack(catalogue->specialB);
    // Has to come last, because FindPack searches the packs just added. A catalogue pack of 100
    // for 50 with a stored entry of 150 for 40 is sold as 150 for 40. An entry whose pack is gone
    // from the catalogue changes nothing and stays in data.
    for (StoredPackPrice* stored : *ScriptNullCheck(data)->packPrices)
    {
        if (CurrencyPack* pack = FindPack(ScriptNullCheck(stored)->id))
        {
            pack->currencyAmount = stored->amount;
            pack->price = stored->price;
        }
    }
}

// A linear search by id. With create, a missing id gets a new entry at the end of the list, and
// callers that add to its amount rely on it starting at zero. Without create the list is left
// alone, so a mere query does not grow the saved text.
InventoryCount* VirtualInventory::Count(RecordList<InventoryCount*>* list, String* id, bool create)
{
    for (InventoryCount* count : *ScriptNullCheck(list))
    {
        if (count != nullptr && String::Equals(count->id, id))
            return count;
    }
    if (!create)
        return nullptr;
    auto* count = ScriptNew<InventoryCount>();
    count->id = id;
    list->Add(count);
    return count;
}

std::int32_t VirtualInventory::GetBalance(String* currencyId)
{
    InventoryCount* count = Count(ScriptNullCheck(data)->balances, currencyId, false);
    return count != nullptr ? count->amount : 0;
}

void VirtualInventory::SetBalance(String* currencyId, std::int32_t balance)
{
    // Changes memory only; the value reaches the preferences with the next Save, such as the one
    // in ChangeBalance.
    Count(ScriptNullCheck(data)->balances, currencyId, true)->amount = balance;
}

std::int32_t VirtualInventory::GetItemCount(String* itemId)
{
    InventoryCount* count = Count(ScriptNullCheck(data)->items, itemId, false);
    return count != nullptr ? count->amount : 0;
}

VirtualGood* VirtualInventory::FindGood(String* itemId)
{
    for (VirtualGood* good : *ScriptNullCheck(goods))
    {
        if (good != nullptr && String::Equals(good->itemId, itemId))
            return good;
    }
    return nullptr;
}

CurrencyPack* VirtualInventory::FindPack(String* itemId)
{
    for (CurrencyPack* pack : *ScriptNullCheck(packs))
    {
        if (pack != nullptr && String::Equals(pack->itemId, itemId))
            return pack;
    }
    return nullptr;
}

bool VirtualInventory::CanAfford(String* itemId)
{
    // Goods come before packs, the same order as in Buy, so the price tested here is the price
    // charged there.
    if (VirtualGood* good = FindGood(itemId))
        return GetBalance(good->currencyId) >= good->price;
    if (CurrencyPack* pack = FindPack(itemId))
        return GetBalance(pack->currencyId) >= pack->price;
    return false;
}

void VirtualInventory::ChangeBalance(String* currencyId, std::int32_t amount)
{
    InventoryCount* count = Count(ScriptNullCheck(data)->balances, currencyId, true);
    // Adding as unsigned makes an overflow wrap instead of being undefined behaviour: 2147483647
    // plus 1 becomes -2147483648.
    count->amount = static_cast<std::int32_t>(static_cast<std::uint32_t>(count->amount) +
                                              static_cast<std::uint32_t>(amount));
    // Saved before the callback, so a listener finds the new balance already in the preferences.
    // Paying 30 out of 100 reports 70 and -30.
    Save();
    if (balanceChanged != nullptr)
        balanceChanged->Invoke(currencyId, count->amount, amount);
}

bool VirtualInventory::Buy(String* itemId)
{
    VirtualGood* good = FindGood(itemId);
    CurrencyPack* pack = good == nullptr ? FindPack(itemId) : nullptr;
    if (good == nullptr && pack == nullptr)
    {
        OrvixEngine::Debug::LogWarning(
            String::Concat("Not bought: the shop does not sell ", itemId));
        return false;
    }
    if (!CanAfford(itemId))
    {
        OrvixEngine::Debug::Log(String::Concat("Not bought: too little to pay for ", itemId));
        return false;
    }
    if (good != nullptr)
    {
        // The balance listeners run inside this call, before the owned count goes up, so
        // GetItemCount still gives them the old number.
        ChangeBalance(good->currencyId, -good->price);
        InventoryCount* owned = Count(data->items, itemId, true);
        owned->amount += 1;
        // ChangeBalance saved before the count was raised, so the count needs a save of its own.
        Save();
    }
    else
    {
        // Two changes mean two saves and two notices: a pack costing 50 of A and giving 10 of B
        // reports A with -50, then B with 10.
        ChangeBalance(pack->currencyId, -pack->price);
        ChangeBalance(pack->givenCurrencyId, pack->currencyAmount);
    }
    // Comes after the last save, so listeners see the finished purchase.
    if (itemBought != nullptr)
        itemBought->Invoke(itemId);
    return true;
}

void VirtualInventory::Give(String* currencyId, std::int32_t amount)
{
    // Saves and notifies, unlike SetBalance.
    ChangeBalance(currencyId, amount);
}

void VirtualInventory::StoreItem(String* itemId)
{
    // The new values are read from the pack in the catalogue, so a caller changes that object
    // first and then calls this. An unknown pack or a good returns without a save.
    CurrencyPack* pack = FindPack(itemId);
    if (pack == nullptr)
        return;
    StoredPackPrice* stored = nullptr;
    // The loop runs on after a match, so the last of several equal entries is updated; that is
    // also the one whose values win in FillCatalogue.
    for (StoredPackPrice* entry : *ScriptNullCheck(data)->packPrices)
    {
        if (entry != nullptr && String::Equals(entry->id, itemId))
            stored = entry;
    }
    if (stored == nullptr)
    {
        stored = ScriptNew<StoredPackPrice>();
        stored->id = itemId;
        data->packPrices->Add(stored);
    }
    stored->amount = pack->currencyAmount;
    stored->price = pack->price;
    Save();
}

String* VirtualInventory::GetPackPriceText(String* itemId)
{
    CurrencyPack* pack = FindPack(itemId);
    // The bare number, without a currency sign.
    return pack != nullptr ? ScriptToString(pack->price) : System::String::get_Empty();
}

namespace
{
ORVIX_SCRIPT_CLASS(InventoryCount, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, amount);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(StoredPackPrice, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, amount, price);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(InventoryData, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(balances, items, packPrices);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(VirtualGood, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(itemId, currencyId, price);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(CurrencyPack, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(itemId, givenCurrencyId, currencyAmount, currencyId, price);
    ORVIX_CONSTRUCTOR();
}
// The private helpers Count and ChangeBalance are not in the method list; scripts reach them
// through Buy, Give and the balance methods.
ORVIX_SCRIPT_CLASS(VirtualInventory, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(data, goods, packs, balanceChanged, itemBought);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Load, Save, FillCatalogue, GetBalance, SetBalance, GetItemCount, FindGood,
                  FindPack, CanAfford, Buy, Give, StoreItem, GetPackPriceText);
}
} // namespace
} // namespace Kelvandor
