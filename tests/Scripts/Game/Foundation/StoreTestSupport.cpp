#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/GameObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace KelvandorTests
{
std::string StoreFixture(const char* name)
{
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
    using Kelvandor::RaceContext;
    RaceContext::mode = 0;
    RaceContext::shieldActive = false;
    RaceContext::songId = 1;
    RaceContext::previousSongId = 1;
    RaceContext::allSongsDone = false;
    m_Scene = Keep(Make("StartScene"));
    m_Boot = m_Scene->AddComponent<Kelvandor::BootLoader>();
    ASSERT_NE(nullptr, m_Boot);
    m_Boot->dataTable1 = ReadTable<Kelvandor::LevelSet>(StoreFixture("levels_three.json"));
    m_Boot->dataTable3 = ReadTable<Kelvandor::ShopCatalogue>(StoreFixture("shop_three.json"));
    m_Boot->dataTable5 = ReadTable<Kelvandor::RewardConfig>(StoreFixture("rewards.json"));
}

void StoreTest::TearDown()
{
    Kelvandor::EventMessengerTable::listeners->Clear();
    Kelvandor::BootLoader::instance = nullptr;
    SetPreferenceStore(nullptr);
    GameScriptTest::TearDown();
}

std::optional<std::string> StoreTest::Stored(System::String* key) const
{
    const auto found = m_Prefs.values.find(ScriptStringToUTF8(key));
    if (found == m_Prefs.values.end())
        return std::nullopt;
    return found->second;
}

void StoreTest::Store(System::String* key, const std::string& text)
{
    m_Prefs.values[ScriptStringToUTF8(key)] = text;
}

void StoreTest::BroadcastBootFinished()
{
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BootFinished(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
}
} // namespace KelvandorTests
