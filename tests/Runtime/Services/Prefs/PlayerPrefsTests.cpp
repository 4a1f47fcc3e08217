/*
 * Checks the PlayerPrefs calls with and without an installed PreferenceStore. The fixture sends
 * log messages to s_Reports, where the tests count them, and sets the store and both hooks back to
 * null afterwards. One test runs with no store at all; the other installs an in-memory map and
 * reads back what it wrote.
 */
#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Reports;

void Collect(const char* message, std::string&, std::string&, int, std::string&, int&, int,
             std::int32_t)
{
    s_Reports.push_back(message);
}
bool Quiet(int, const char*, va_list)
{
    return false;
}

// Integers only; enough to see that calls reach the store.
class IntegerStore : public PreferenceStore
{
public:
    bool SetInt(const char* key, int value) override
    {
        m_Values[key] = value;
        return true;
    }
    bool SetFloat(const char*, float) override { return false; }
    bool SetString(const char*, const char*) override { return false; }
    int GetInt(const char* key, int defaultValue) override
    {
        // A find instead of operator[], which would insert the missing key and make a later HasKey
        // true.
        const auto found = m_Values.find(key);
        return found != m_Values.end() ? found->second : defaultValue;
    }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char*, const char* defaultValue) override { return defaultValue; }
    bool HasKey(const char* key) override { return m_Values.count(key) != 0; }
    void DeleteKey(const char* key) override { m_Values.erase(key); }
    void DeleteAll() override { m_Values.clear(); }
    bool Save() override { return true; }

private:
    std::map<std::string, int> m_Values;
};

class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineBaseForTests();
        ClearLogMessagesOnce();
        s_Reports.clear();
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Quiet);
    }
    void TearDown() override
    {
        // A test's store is a local of its body and is already destroyed here, so the pointer must
        // not stay installed.
        SetPreferenceStore(nullptr);
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
};
} // namespace

TEST_F(PlayerPrefsTest, WithoutAStoreReadsGiveTheDefaultWritesFailAndOneReportIsMade)
{
    EXPECT_FALSE(PlayerPrefs::SetInt("Level", 3));
    EXPECT_EQ(7, PlayerPrefs::GetInt("Level", 7));
    EXPECT_EQ("none", PlayerPrefs::GetString("Name", "none"));
    // A null default has to come back as an empty string, since a std::string cannot be built from
    // null.
    EXPECT_EQ("", PlayerPrefs::GetString("Name", nullptr));
    EXPECT_FALSE(PlayerPrefs::HasKey("Level"));
    EXPECT_FALSE(PlayerPrefs::Save());
    // Six calls ran without a store above, yet exactly one report is expected. The assertion also
    // guards the index on the next line.
    ASSERT_EQ(1u, s_Reports.size());
    EXPECT_NE(std::string::npos, s_Reports[0].find("no preference store is installed"));
}

TEST_F(PlayerPrefsTest, CallsReachTheInstalledStore)
{
    IntegerStore store;
    SetPreferenceStore(&store);
    EXPECT_TRUE(PlayerPrefs::SetInt("Level", 3));
    EXPECT_EQ(3, PlayerPrefs::GetInt("Level", 7));
    EXPECT_TRUE(PlayerPrefs::HasKey("Level"));
    PlayerPrefs::DeleteKey("Level");
    // The default 7 instead of the stored 3 shows that the delete reached the map.
    EXPECT_EQ(7, PlayerPrefs::GetInt("Level", 7));
    EXPECT_TRUE(s_Reports.empty());
}
