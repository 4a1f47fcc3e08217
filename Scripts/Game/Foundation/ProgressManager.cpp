/*
 * Keeps the shop progress in memory and moves it to and from one JSON text in the player
 * preferences. Awake subscribes the manager to the selection events and takes the inventory's two
 * notifications; the boot's finished event then drives the rest. The order there matters: the
 * saved text is read, merged with the shop catalogue and written back, so that later selections
 * work on records that match the catalogue. The inventory and `data` exist from Ctor on, and Load
 * either gives `data` empty lists or replaces it with the parsed object.
 */
#include "Scripts/Game/Foundation/ProgressManager.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Leaves the version and the three specials alone: SyncWithCatalogue sets those, while the lists
// are walked and indexed by code that expects them to exist.
void GiveEmptyLists(ProgressData* data)
{
    data->tracks = ScriptNew<RecordList<ItemRecord*>>();
    data->racers = ScriptNew<RecordList<RacerRecord*>>();
    data->packsA = ScriptNew<RecordList<ItemRecord*>>();
    data->packsB = ScriptNew<RecordList<ItemRecord*>>();
}
} // namespace

void ProgressManager::Ctor()
{
    data = ScriptNew<ProgressData>();
    inventory = ScriptNew<VirtualInventory>();
}

void ProgressManager::Awake()
{
    Instance = this;
    EventMessenger<>::AddListener(
        EventNames::BootFinished(),
        ScriptDelegateNew<EventCallback<>, &ProgressManager::OnContentReady>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::CarouselIndexChanged(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ProgressManager::SelectRacer>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::TrackRequested(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ProgressManager::SelectTrack>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ColourChosen(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &ProgressManager::SelectUpgrade>(this));
    // The inventory's saved text is read before the two callbacks are attached, so whatever Load
    // does cannot reach OnItemObtained or OnCurrencyBalanceChanged and be counted as a purchase or
    // a gain.
    ScriptNullCheck(inventory)->Load();
    inventory->itemBought =
        ScriptDelegateNew<EventCallback<String*>, &ProgressManager::OnItemObtained>(this);
    inventory->balanceChanged =
        ScriptDelegateNew<EventCallback<String*, std::int32_t, std::int32_t>,
                          &ProgressManager::OnCurrencyBalanceChanged>(this);
}

void ProgressManager::OnContentReady()
{
    Load();
    // Must follow Load, which may replace `data`, and come before Save, so that the text written
    // holds the merged records.
    SyncWithCatalogue();
    BootLoader* boot = ScriptNullCheck(BootLoader::instance);
    ScriptNullCheck(inventory)->FillCatalogue(boot->dataTable3);
    // Without a race tuning table the base price keeps the value it had.
    if (boot->dataTable2 != nullptr)
        continuePriceBase = boot->dataTable2->continuePriceBase;
    Save();
}

void ProgressManager::Load()
{
    GiveEmptyLists(ScriptNullCheck(data));
    auto* loaded = StoreText::Parse<ProgressData>(ReadText(), ProgressStoreKey(),
                                                  ORVIX_STR("Progress manager"));
    // No usable text, as on a first start: `data` keeps the empty lists made above and the merge
    // then fills them from the catalogue.
    if (loaded == nullptr)
        return;
    data = loaded;
    ProgressData* empty = ScriptNew<ProgressData>();
    GiveEmptyLists(empty);
    // A text may parse and still lack a list, for instance one saved without packsB; each null one
    // takes a fresh empty list, and lists that were read stay.
    if (data->tracks == nullptr)
        data->tracks = empty->tracks;
    if (data->racers == nullptr)
        data->racers = empty->racers;
    if (data->packsA == nullptr)
        data->packsA = empty->packsA;
    if (data->packsB == nullptr)
        data->packsB = empty->packsB;
}

void ProgressManager::Save()
{
    WriteText(GameJson::SerializeObject(data));
}

void ProgressManager::WriteText(String* text)
{
    OrvixEngine::PlayerPrefs::SetString(ProgressStoreKey(), text);
}

String* ProgressManager::ReadText()
{
    return OrvixEngine::PlayerPrefs::GetString(ProgressStoreKey());
}

namespace
{
ORVIX_SCRIPT_CLASS(ProgressData, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(version, specialA, specialB, specialC, tracks, racers, packsA, packsB);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ProgressManager, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(Instance);
    ORVIX_FIELDS(data, selectedRacer, selectedTrack, lastPackAmount, continuePriceBase, inventory);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnContentReady, Load, Save, WriteText, ReadText, SyncWithCatalogue,
                  SelectRacer, SelectTrack, SelectUpgrade, ReselectRacer, ReselectTrack,
                  OnItemObtained, BuyNextLevel, GiveMainCurrencyRoutine, GiveSecondCurrencyRoutine,
                  GiveFixedMainCurrencyRoutine, OnCurrencyBalanceChanged, AddMainCurrencyRoutine,
                  BuyItem, BuyIfAffordable, BuyGoodWithMainCurrency,
                  BuyCurrencyPackWithMainCurrency, BuyGoodWithSecondCurrency, BuyWithSecondCurrency,
                  FindSecondCurrencyPrice);
}
} // namespace
} // namespace Kelvandor
