// The economy's store of record: the balance of every currency and the owned
// count of every item, kept as one JSON text in the player preferences, and
// the catalogue of goods and currency packs it sells, filled from the shop
// catalogue. Every balance change and every purchase is told to the listeners
// at once, on the main thread that made it. Main thread only.
#pragma once

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
struct ShopCatalogue;

// A currency's balance or an item's owned count.
struct InventoryCount : System::Object
{
    System::String* id;
    std::int32_t amount;

    void Ctor() {}
};

// A pack whose amount and price were changed and stored.
struct StoredPackPrice : System::Object
{
    System::String* id;
    std::int32_t amount;
    std::int32_t price;

    void Ctor() {}
};

// The saved text's root object.
struct InventoryData : System::Object
{
    RecordList<InventoryCount*>* balances;
    RecordList<InventoryCount*>* items;
    RecordList<StoredPackPrice*>* packPrices;

    void Ctor() {}
};

struct VirtualGood : System::Object
{
    System::String* itemId;
    // The currency the price is paid in.
    System::String* currencyId;
    std::int32_t price;

    void Ctor() {}
};

struct CurrencyPack : System::Object
{
    System::String* itemId;
    // The currency the pack gives, and how much of it.
    System::String* givenCurrencyId;
    std::int32_t currencyAmount;
    System::String* currencyId;
    std::int32_t price;

    void Ctor() {}
};

struct VirtualInventory : System::Object
{
    InventoryData* data;
    RecordList<VirtualGood*>* goods;
    RecordList<CurrencyPack*>* packs;
    // The currency, its new balance and the signed amount added.
    EventCallback<System::String*, std::int32_t, std::int32_t>* balanceChanged;
    // The item bought.
    EventCallback<System::String*>* itemBought;

    static System::String* InventoryStoreKey() { return ORVIX_STR("VirtualInventory"); }

    void Ctor();
    // The saved text, or empty lists when there is none or it is bad.
    void Load();
    void Save();
    // Goods: tracks, racers, upgrades, special A and C; packs: both pack
    // lists and special B. An item whose price is negative or not a finite
    // number is reported and left out. Stored pack prices are applied.
    void FillCatalogue(ShopCatalogue* catalogue);

    std::int32_t GetBalance(System::String* currencyId);
    // Sets a balance without telling anyone (the player store's saved counts).
    void SetBalance(System::String* currencyId, std::int32_t balance);
    std::int32_t GetItemCount(System::String* itemId);
    VirtualGood* FindGood(System::String* itemId);
    CurrencyPack* FindPack(System::String* itemId);
    // Whether the price of the good or pack can be paid; false for an
    // unknown item.
    bool CanAfford(System::String* itemId);
    // Takes the price and gives the item (a pack adds its amount to its
    // currency); refused with a log line when short or unknown.
    bool Buy(System::String* itemId);
    void Give(System::String* currencyId, std::int32_t amount);
    // Saves a pack's changed amount and price (goods keep no changes).
    void StoreItem(System::String* itemId);
    // The empty text for an unknown pack.
    System::String* GetPackPriceText(System::String* itemId);

private:
    InventoryCount* Count(RecordList<InventoryCount*>* list, System::String* id, bool create);
    void ChangeBalance(System::String* currencyId, std::int32_t amount);
};
} // namespace Kelvandor
