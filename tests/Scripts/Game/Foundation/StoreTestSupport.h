// Shared by the store tests: player preferences held in memory, the fixture
// texts, and a test base that gives each test empty preferences, a boot
// loader holding the three-level fixture catalogue and the fixture reward
// configuration, a fresh race context and an empty event table.
#pragma once

#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <map>
#include <optional>
#include <string>

namespace KelvandorTests
{
// Strings only, as the stores use them; a refused write answers false.
class MemoryPreferences : public PreferenceStore
{
public:
    bool SetInt(const char*, int) override { return false; }
    bool SetFloat(const char*, float) override { return false; }
    bool SetString(const char* key, const char* value) override
    {
        if (refuseWrites)
            return false;
        values[key] = value;
        return true;
    }
    int GetInt(const char*, int defaultValue) override { return defaultValue; }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        const auto found = values.find(key);
        return found == values.end() ? defaultValue : found->second;
    }
    bool HasKey(const char* key) override { return values.count(key) != 0; }
    void DeleteKey(const char* key) override { values.erase(key); }
    void DeleteAll() override { values.clear(); }
    bool Save() override { return true; }

    std::map<std::string, std::string> values;
    bool refuseWrites = false;
};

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
