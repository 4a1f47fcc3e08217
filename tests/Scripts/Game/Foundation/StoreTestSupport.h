// Shared by the store tests: player preferences held in memory, the fixture
// texts, and a test base that gives each test empty preferences, a boot
// loader holding the three-level fixture catalogue and the fixture reward
// configuration, a fresh race context and an empty event table.
#pragma once

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <optional>
#include <string>

namespace KelvandorTests
{
// A file of Fixtures/Stores, whole.
std::string StoreFixture(const char* name);

template <class T> T* ReadTable(const std::string& text)
{
    return Kelvandor::GameJson::DeserializeObject<T>(ScriptStringNew(text.c_str()));
}

class StoreTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The text under the key, or none.
    std::optional<std::string> Stored(System::String* key) const;
    void Store(System::String* key, const std::string& text);
    static void BroadcastBootFinished();

    MemoryPreferences m_Prefs;
    Kelvandor::BootLoader* m_Boot = nullptr;
    OrvixEngine::GameObject* m_Scene = nullptr;
};
} // namespace KelvandorTests
