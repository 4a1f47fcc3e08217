// Shared by the store tests: player preferences held in memory, the fixture
// texts, and a test base that gives each test empty preferences, a boot
// loader holding the three-level fixture catalogue and the fixture reward
// configuration, a fresh race context and an empty event table.
#pragma once

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kelvandor
{
struct ScreenBase;
}

namespace KelvandorTests
{
// The ticks of 1970-01-01, where the real-time clock counts from.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;

// The stepped clock's monotonic time, with a real time set by the test (the
// game clock reads it).
class SetRealTimeClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return previous->MonotonicNanoseconds(); }
    std::int64_t RealTimeNanoseconds() override { return realNanoseconds; }

    ClockSource* previous = nullptr;
    std::int64_t realNanoseconds = 0;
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
    // Popup 12, the reward message, as a screen of this test's scene that
    // appends each shown reward's id to `messages`; unregistered at the end
    // of the test.
    Kelvandor::ScreenBase* RecordRewardMessages(std::vector<std::string>* messages);

    MemoryPreferences m_Prefs;
    Kelvandor::BootLoader* m_Boot = nullptr;
    OrvixEngine::GameObject* m_Scene = nullptr;
};
} // namespace KelvandorTests
