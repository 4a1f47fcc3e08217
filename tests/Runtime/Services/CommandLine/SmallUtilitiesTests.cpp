#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
TEST(SmallUtilities, CRC32OfKnownTexts)
{
    struct Case
    {
        const char* text;
        std::uint32_t crc;
    };
    const Case cases[] = {{"abc", 0x352441C2u}, {"", 0x00000000u}, {"123456789", 0xCBF43926u}};
    for (const Case& c : cases)
    {
        const std::string text = c.text;
        EXPECT_EQ(c.crc, CRC32Finish(CRC32Update(CRC32Begin(), text.data(), text.size())))
            << c.text;
    }
    // Fed in pieces, the same.
    std::uint32_t state = CRC32Begin();
    state = CRC32Update(state, "1234", 4);
    state = CRC32Update(state, "56789", 5);
    EXPECT_EQ(0xCBF43926u, CRC32Finish(state));
}

TEST(SmallUtilities, HashTextFormsReadAndWriteBytesInOrder)
{
    const Hash128 shortHash = StringToHash128("0a");
    EXPECT_EQ(0x0A, shortHash.bytes[0]);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(0, shortHash.bytes[i]);
    EXPECT_EQ(std::string(32, '0'), Hash128ToString(StringToHash128("f")));

    const std::string forty = "00112233445566778899aabbccddeeff01234567";
    const Hash128 longHash = StringToHash128(forty);
    EXPECT_EQ(forty.substr(0, 32), Hash128ToString(longHash));
    EXPECT_EQ(0xFF, longHash.bytes[15]);

    EXPECT_EQ("78563412000000000000000001000000", Hash128FromWordsToString(0x12345678u, 0, 0, 1));
}

TEST(SmallUtilities, GUIDWordsAreWrittenLowestNibbleFirst)
{
    EXPECT_EQ("87654321000000000000000010000000", GUIDToString({{0x12345678u, 0, 0, 1}}));
    const EngineGUID a = GenerateGUID();
    const EngineGUID b = GenerateGUID();
    EXPECT_NE(GUIDToString(a), GUIDToString(b));
}

TEST(SmallUtilities, StringHash32MixesFNV1a)
{
    EXPECT_EQ(0x5902879Eu, StringHash32(""));
    EXPECT_NE(StringHash32("Horizontal"), StringHash32("Vertical"));
    // Bytes above 0x7F are sign-extended: not the same as their unsigned value.
    EXPECT_NE(StringHash32("\xC3"), StringHash32("\x43"));
}

TEST(SmallUtilities, RandomStateSeedsEachWordFromThePrevious)
{
    RandomState state;
    SeedRandomState(state, 1);
    EXPECT_EQ(1u, state.words[0]);
    EXPECT_EQ(1812433254u, state.words[1]);
    EXPECT_EQ(1812433253u * 1812433254u + 1u, state.words[2]);
}

class MapPreferenceStore final : public PreferenceStore
{
public:
    std::map<std::string, std::string> strings;
    bool SetInt(const char*, int) override { return false; }
    bool SetFloat(const char*, float) override { return false; }
    bool SetString(const char* key, const char* value) override
    {
        strings[key] = value;
        return true;
    }
    int GetInt(const char*, int defaultValue) override { return defaultValue; }
    float GetFloat(const char*, float defaultValue) override { return defaultValue; }
    std::string GetString(const char* key, const char* defaultValue) override
    {
        const auto found = strings.find(key);
        return found != strings.end() ? found->second : defaultValue;
    }
    bool HasKey(const char* key) override { return strings.count(key) != 0; }
    void DeleteKey(const char* key) override { strings.erase(key); }
    void DeleteAll() override { strings.clear(); }
    bool Save() override { return true; }
};

TEST(SmallUtilities, BoolPreferencesAreExactlyYesOrNo)
{
    MapPreferenceStore store;
    SetPreferenceStore(&store);
    SetBoolPreference("StatsDone", true);
    EXPECT_EQ("yes", store.strings["StatsDone"]);
    EXPECT_TRUE(GetBoolPreference("StatsDone", false));
    SetBoolPreference("StatsDone", false);
    EXPECT_FALSE(GetBoolPreference("StatsDone", true));
    store.strings["StatsDone"] = "Yes";
    EXPECT_TRUE(GetBoolPreference("StatsDone", true));
    EXPECT_FALSE(GetBoolPreference("StatsDone", false));
    EXPECT_TRUE(GetBoolPreference("Missing", true));
    SetPreferenceStore(nullptr);
}
} // namespace
