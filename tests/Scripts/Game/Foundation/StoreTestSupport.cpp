/*
 * Prepares and clears the process-wide state that the store tests share: the preference store, the
 * event listeners, the popup rows, the race context and the boot loader instance. SetUp first
 * installs the in-memory preferences and empties the shared tables, then builds a scene whose boot
 * loader holds the fixture tables. A test may then add stores, plant or read preference texts, and
 * broadcast the end of the boot. RecordRewardMessages routes reward popups into a vector owned by
 * the test, through two file-level pointers that TearDown resets. TearDown must always follow,
 * because the installed preferences belong to the test object and die with it.
 */
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"
#include "Scripts/OrvixEngine/GameObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace KelvandorTests
{
namespace
{
// At file level because the callbacks in RecordRewardMessages capture nothing and reach the popup
// and the list through these two pointers. Both are null outside a test that records messages.
Kelvandor::ScreenBase* s_MessagePopup = nullptr;
// Borrowed from the test: the vector must live as long as rewards can still be shown.
std::vector<std::string>* s_RewardMessages = nullptr;
} // namespace

std::string StoreFixture(const char* name)
{
    // A missing fixture records a failure and gives an empty text; the caller goes on with that.
    std::ifstream file(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/Stores/" + name,
                       std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void StoreTest::SetUp()
{
    GameScriptTest::SetUp();
    SetPreferenceStore(&m_Prefs);
    // Listeners of earlier tests' stores would answer this test's events.
    Kelvandor::EventMessengerTable::listeners->Clear();
    // The stores' scenes carry none of the game's popups: the rows the popup
    // classes register at start-up go, and a test registers the rows it needs.
    for (std::int32_t type = 0; type < Kelvandor::PopupDispatcher::kTypeCount; ++type)
        Kelvandor::PopupDispatcher::UnregisterRow(static_cast<Kelvandor::PopupType>(type));
    using Kelvandor::RaceContext;
    // These are statics that outlive a test, so values left by an earlier race would otherwise
    // carry over.
    RaceContext::mode = 0;
    RaceContext::shieldActive = false;
    RaceContext::songId = 1;
    RaceContext::previousSongId = 1;
    RaceContext::allSongsDone = false;
    m_Scene = Keep(Make("StartScene"));
    m_Boot = m_Scene->AddComponent<Kelvandor::BootLoader>();
    // A fatal failure leaves SetUp here, before the lines below write through the pointer.
    ASSERT_NE(nullptr, m_Boot);
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(StoreFixture("levels_three.json"));
    m_Boot->dataTable3 = ReadTable<Kelvandor::ShopCatalogue>(StoreFixture("shop_three.json"));
    m_Boot->dataTable5 = ReadTable<Kelvandor::RewardConfig>(StoreFixture("rewards.json"));
}

void StoreTest::TearDown()
{
    // Only a test that recorded messages has a row to remove. The row goes before the pointers are
    // cleared, as its callbacks read them.
    if (s_MessagePopup != nullptr)
        Kelvandor::PopupDispatcher::UnregisterRow(Kelvandor::PopupType::RewardMessage);
    s_MessagePopup = nullptr;
    s_RewardMessages = nullptr;
    // Back as start-up registered it, for the program's other tests.
    Kelvandor::RewardReceivedPopup::RegisterPopupRow();
    Kelvandor::EventMessengerTable::listeners->Clear();
    Kelvandor::BootLoader::instance = nullptr;
    // Detaches m_Prefs before the test object that contains it is destroyed.
    SetPreferenceStore(nullptr);
    GameScriptTest::TearDown();
}

std::optional<std::string> StoreTest::Stored(System::String* key) const
{
    // Uses the same UTF-8 form of the key as Store, so a text planted there is found here.
    const auto found = m_Prefs.values.find(ScriptStringToUTF8(key));
    if (found == m_Prefs.values.end())
        return std::nullopt;
    return found->second;
}

void StoreTest::Store(System::String* key, const std::string& text)
{
    // Writes straight into the map, replacing an earlier text, so a test can plant content that a
    // store would not write itself.
    m_Prefs.values[ScriptStringToUTF8(key)] = text;
}

Kelvandor::ScreenBase* StoreTest::RecordRewardMessages(std::vector<std::string>* messages)
{
    s_RewardMessages = messages;
    s_MessagePopup = Keep(Make("Message", nullptr, false))->AddComponent<Kelvandor::ScreenBase>();
    Kelvandor::PopupRow row;
    row.type = Kelvandor::PopupType::RewardMessage;
    row.instance = [] { return s_MessagePopup; };
    row.showMessage = [](Kelvandor::ScreenBase*, Kelvandor::RewardItem* item)
    { s_RewardMessages->push_back(ScriptStringToUTF8(item->id)); };
    EXPECT_TRUE(Kelvandor::PopupDispatcher::RegisterRow(row));
    return s_MessagePopup;
}

void StoreTest::BroadcastBootFinished()
{
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BootFinished(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
}
} // namespace KelvandorTests
