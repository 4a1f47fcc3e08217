// The game's shipped data tables read through the JSON library into their
// records, and both stores started over them: what they write reads back
// into an equal text.
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::GameJson;

// Reads the whole file in binary mode, so the text keeps the bytes on disk. A missing file records
// a failure with its name but does not stop the test: the function then returns an empty text.
std::string ShippedTable(const char* name)
{
    std::ifstream file(std::string(ORVIX_GAME_TABLES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Written, read back as T and written again: the same text.
template <class T> void ExpectRoundTrip(System::Object* value, const char* what)
{
    // Compares texts and not records, so T needs no equality of its own. A field that is written
    // but not read back shows up as a difference between the two texts, reported under `what`.
    System::String* text = GameJson::SerializeObject(value);
    EXPECT_EQ(Text(text), Text(GameJson::SerializeObject(GameJson::DeserializeObject<T>(text))))
        << what;
}

// Puts the shipped tables in place of the small fixture tables that StoreTest loads, and keeps
// everything else the base prepares: empty preferences, the scene and the boot loader.
class ShippedTablesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it creates m_Boot and fills these same three fields from the
        // fixtures, so run later it would overwrite the shipped tables.
        StoreTest::SetUp();
        m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(ShippedTable("LevelSet.json"));
        m_Boot->dataTable3 =
            ReadTable<Kelvandor::ShopCatalogue>(ShippedTable("ShopCatalogue.json"));
        m_Boot->dataTable5 = ReadTable<Kelvandor::RewardConfig>(ShippedTable("RewardConfig.json"));
    }
};

TEST_F(ShippedTablesTest, TheTablesReadIntoTheirRecordsWithWhatTheGameNeeds)
{
    Kelvandor::LevelSet* levels = m_Boot->dataTable1;
    Kelvandor::ShopCatalogue* shop = m_Boot->dataTable3;
    Kelvandor::RewardConfig* rewards = m_Boot->dataTable5;
    // The counts are asserted, not just expected, because the loop below indexes both lists from 0
    // to 7.
    ASSERT_EQ(8, levels->levels->get_Count());
    ASSERT_EQ(8, shop->tracks->get_Count());
    std::set<std::string> trackIds;
    for (std::int32_t i = 0; i < 8; ++i)
    {
        Kelvandor::LevelConfig* level = levels->levels->get_Item(i);
        // Names count from one while the index counts from zero: i = 0 must be "Level1" and i = 7
        // "Level8".
        EXPECT_EQ("Level" + std::to_string(i + 1), Text(level->name));
        // Comparing with i == 0 checks both directions at once: the first level must start
        // unlocked and the seven others must not.
        EXPECT_EQ(i == 0, level->mode0->startsUnlocked) << i;
        Kelvandor::TrackItem* track = shop->tracks->get_Item(i);
        trackIds.insert(Text(track->id));
        EXPECT_FALSE(Text(track->title).empty());
        EXPECT_FALSE(Text(track->artist).empty());
        EXPECT_EQ("currency_second", Text(track->currencyId));
        EXPECT_EQ(i == 0, track->price == 0.0f) << "track 1 is free";
    }
    // The set drops duplicates, so eight entries after eight inserts prove that no two tracks
    // share an id.
    EXPECT_EQ(8u, trackIds.size());
    ASSERT_GE(shop->racers->get_Count(), 4);
    for (Kelvandor::RacerItem* racer : *shop->racers)
        EXPECT_GE(Text(racer->name).size(), 3u);
    EXPECT_EQ(6, shop->upgrades->get_Count());
    ASSERT_EQ(6, shop->palette->get_Count());
    for (System::String* colour : *shop->palette)
    {
        // Colours are six hexadecimal digits with no prefix such as "#". The cast to unsigned char
        // below is needed because std::isxdigit is undefined for negative values, which a plain
        // char can hold.
        const std::string hex = Text(colour);
        EXPECT_EQ(6u, hex.size());
        for (const char c : hex)
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << hex;
    }
    EXPECT_GT(shop->packsA->get_Count(), 0);
    EXPECT_GT(shop->packsB->get_Item(0)->amount, 0);
    EXPECT_NE(nullptr, shop->specialA);
    EXPECT_NE(nullptr, shop->specialB);
    // The second currency's packs and the exchange item give that currency
    // for coins: the inventory knows them by the currency's id in theirs.
    {
        auto* inventory = ScriptNew<Kelvandor::VirtualInventory>();
        inventory->FillCatalogue(shop);
        // The exchange item is put in the same list as the packs, so one loop holds all of them to
        // the same rule: paid in currency_main, giving currency_second.
        std::vector<System::String*> secondPacks = {shop->specialB->id};
        for (Kelvandor::PackItem* item : *shop->packsB)
            secondPacks.push_back(item->id);
        for (System::String* id : secondPacks)
        {
            Kelvandor::CurrencyPack* pack = inventory->FindPack(id);
            // Stops the test when the inventory doesn't know the id, since the next lines read
            // through the pointer.
            ASSERT_NE(nullptr, pack) << Text(id);
            EXPECT_EQ("currency_second", Text(pack->givenCurrencyId)) << Text(id);
            EXPECT_EQ("currency_main", Text(pack->currencyId)) << Text(id);
        }
        EXPECT_GE(shop->specialB->price, 1.0f) << "coins for one unit";
    }
    EXPECT_NE(nullptr, shop->specialC);
    EXPECT_FALSE(Text(shop->placeholderTexture).empty());
    EXPECT_FALSE(Text(shop->version).empty());
    EXPECT_FALSE(Text(shop->contentVersion).empty()) << "the settings popup's version line";
    EXPECT_EQ(3, rewards->dailyRewards->get_Count());
    EXPECT_EQ(3, rewards->milestoneRewards->get_Count());
    EXPECT_EQ(2, rewards->conditionalRewards->get_Count());
    EXPECT_NE(nullptr, rewards->welcomeReward);
    EXPECT_EQ(1, rewards->versionNotices->get_Count());
    EXPECT_EQ(1, rewards->oneTimeNotices->get_Count());
    ExpectRoundTrip<Kelvandor::LevelSet>(levels, "level set");
    ExpectRoundTrip<Kelvandor::ShopCatalogue>(shop, "shop catalogue");
    ExpectRoundTrip<Kelvandor::RewardConfig>(rewards, "reward configuration");
}

TEST_F(ShippedTablesTest, StoresStartedOverTheTablesWriteTextsThatReadBackEqual)
{
    // Both stores are added before the broadcast, so that they are already listening when it comes
    // and start over the tables m_Boot holds.
    auto* saves = m_Scene->AddComponent<Kelvandor::SaveStore>();
    auto* player = m_Scene->AddComponent<Kelvandor::PlayerStore>();
    BroadcastBootFinished();
    EXPECT_EQ(8, saves->GetTrackCount());
    EXPECT_TRUE(saves->GetRecord(0, 1)->unlocked);
    EXPECT_FALSE(saves->GetRecord(1, 1)->unlocked);
    EXPECT_EQ(6, player->data->claims->get_Count());
    // A store that wrote nothing gives an empty text here instead of an access to an empty
    // optional.
    const std::string saveText = Stored(Kelvandor::SaveStore::SaveStoreKey()).value_or("");
    const std::string playerText = Stored(Kelvandor::PlayerStore::PlayerStoreKey()).value_or("");
    // The stored text is first read into a record, because the helper starts from an object and
    // does its own writing.
    ExpectRoundTrip<Kelvandor::TrackSaveData>(
        GameJson::DeserializeObject<Kelvandor::TrackSaveData>(ScriptStringNew(saveText.c_str())),
        "save store");
    ExpectRoundTrip<Kelvandor::PlayerRecord>(
        GameJson::DeserializeObject<Kelvandor::PlayerRecord>(ScriptStringNew(playerText.c_str())),
        "player store");
    // A second start finds the texts the first one wrote. Both must come out unchanged, so
    // starting again over existing data neither adds entries nor resets them.
    BroadcastBootFinished();
    EXPECT_EQ(saveText, Stored(Kelvandor::SaveStore::SaveStoreKey()).value_or(""));
    EXPECT_EQ(playerText, Stored(Kelvandor::PlayerStore::PlayerStoreKey()).value_or(""));
}
} // namespace
