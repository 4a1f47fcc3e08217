// The player's shop progress and the coin economy. The progress side keeps
// the owned and selected tracks, racers, upgrades, packs and specials as one
// JSON text under its own key (`ProgressData`); `selectedRacer` is an index
// into the catalogue's racer list that the racer hand-over reads. The economy
// side grants the two currencies through the virtual inventory, keeps the
// player store's copies of both balances in step with the inventory's
// notifications, and buys goods and packs. One component of the start scene,
// reached through `Instance`. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct ProgressManager;
struct ScreenBase;
struct VirtualInventory;

// The saved text's root object.
struct ProgressData : System::Object
{
    System::String* version;
    ItemRecord* specialA;
    // The exchange item: its id is the second-currency pack offered in
    // exchange, its price the main-currency price of one unit.
    ItemRecord* specialB;
    ItemRecord* specialC;
    RecordList<ItemRecord*>* tracks;
    RecordList<RacerRecord*>* racers;
    RecordList<ItemRecord*>* packsA;
    RecordList<ItemRecord*>* packsB;

    void Ctor() {}
};

// Grants one currency: end of frame, one more frame for an amount of 0 or
// less, then the inventory gives it and analytics hears of it.
struct CurrencyGrantRoutine : ScriptIterator
{
    System::String* currencyId;
    std::int32_t amount;
    System::String* itemType;
    System::String* itemId;

    bool MoveNext_Impl();
};

struct FixedGrantRoutine : ScriptIterator
{
    ProgressManager* manager;
    CurrencyGrantRoutine* grant;

    bool MoveNext_Impl();
};

// Adds to the main-currency copy within the call that starts it.
struct MainCurrencyAddRoutine : ScriptIterator
{
    ProgressManager* manager;
    std::int32_t amount;

    bool MoveNext_Impl();
};

struct ProgressManager : OrvixEngine::MonoBehaviour
{
    // The manager that woke last.
    static inline ProgressManager* Instance;

    ProgressData* data;
    // Not saved; 0 at start.
    std::int32_t selectedRacer;
    std::int32_t selectedTrack;
    // The economy: the last pack bought with the main currency, the
    // continue offer's base price (race tuning), and the store of record.
    std::int32_t lastPackAmount;
    float continuePriceBase;
    VirtualInventory* inventory;

    static System::String* ProgressStoreKey() { return ORVIX_STR("ShopProgress"); }
    // Every grant of the reward flow and the fixed grant.
    static System::String* GrantItemType() { return ORVIX_STR("grant"); }
    static System::String* FixedGrantItemId() { return ORVIX_STR("starter_grant"); }
    static constexpr std::int32_t kFixedGrantAmount = 20000;

    void Ctor();
    // Also reads the inventory's saved text, before any store loads.
    void Awake();
    // Loads, synchronises, fills the inventory's catalogue, takes the
    // continue price base from the race tuning, and saves.
    void OnContentReady();
    // A new empty list for each list, then the saved text when there is one.
    void Load();
    void Save();
    static void WriteText(System::String* text);
    // The empty text when nothing is saved.
    static System::String* ReadText();
    // Brings the records in line with the shop catalogue: prices follow,
    // new free items start owned and selected, items gone are dropped, every
    // racer holds the whole upgrade list; the specials start anew.
    void SyncWithCatalogue();
    // By catalogue racer index; an unowned racer leaves none selected.
    void SelectRacer(std::int32_t index);
    // By place in data.tracks, owned or not.
    void SelectTrack(std::int32_t index);
    // By place in the selected racer's upgrades; only an owned one selects.
    void SelectUpgrade(std::int32_t index);
    void ReselectRacer();
    void ReselectTrack();
    // The inventory's item-bought notification.
    void OnItemObtained(System::String* itemId);
    // The selected racer gains the experience of its next level.
    static void BuyNextLevel();

    // The economy.
    CurrencyGrantRoutine* GiveMainCurrencyRoutine(std::int32_t amount, System::String* itemType,
                                                  System::String* itemId);
    CurrencyGrantRoutine* GiveSecondCurrencyRoutine(std::int32_t amount, System::String* itemType,
                                                    System::String* itemId);
    FixedGrantRoutine* GiveFixedMainCurrencyRoutine();
    void OnCurrencyBalanceChanged(System::String* currencyId, std::int32_t balance,
                                  std::int32_t added);
    MainCurrencyAddRoutine* AddMainCurrencyRoutine(std::int32_t added);
    void BuyItem(System::String* itemId);
    void BuyIfAffordable(System::String* itemId);
    bool BuyGoodWithMainCurrency(System::String* itemId, std::int32_t price);
    void BuyCurrencyPackWithMainCurrency(System::String* packId, std::int32_t amount, float price);
    ScreenBase* BuyGoodWithSecondCurrency(System::String* itemId, float price);
    ScreenBase* BuyWithSecondCurrency(System::String* itemId);
    ItemRecord* FindSecondCurrencyPrice(System::String* itemId);
};
} // namespace Kelvandor
