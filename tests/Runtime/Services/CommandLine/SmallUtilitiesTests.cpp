/*
 * Checks small helpers: CRC-32, text forms of hashes and GUIDs, string hashing, random seeding,
 * yes/no preferences, file moves, and box bounds and overlap. Many tests run a table of inputs and
 * expected results through one loop. Two of them handle state with care: the preference test
 * installs a local store and removes it before it goes out of scope, and the move test builds a
 * new folder tree for each row.
 */
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Prefs/PlayerPrefs.h"
#include "tests/Runtime/Base/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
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
        // For the empty text no byte is fed, so finishing the starting state must give 0.
        EXPECT_EQ(c.crc, CRC32Finish(CRC32Update(CRC32Begin(), text.data(), text.size())))
            << c.text;
    }
    // Fed in pieces, the same.
    std::uint32_t state = CRC32Begin();
    // The running state is handed from call to call and finished once, after the last piece.
    state = CRC32Update(state, "1234", 4);
    state = CRC32Update(state, "56789", 5);
    EXPECT_EQ(0xCBF43926u, CRC32Finish(state));
}

TEST(SmallUtilities, HashTextFormsReadAndWriteBytesInOrder)
{
    // Two digits make one byte, high digit first; bytes without digits stay zero.
    const Hash128 shortHash = StringToHash128("0a");
    EXPECT_EQ(0x0A, shortHash.bytes[0]);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(0, shortHash.bytes[i]);
    // A lone digit does not fill a byte, so "f" reads as the zero hash.
    EXPECT_EQ(std::string(32, '0'), Hash128ToString(StringToHash128("f")));

    const std::string forty = "00112233445566778899aabbccddeeff01234567";
    // Digits past the 32nd are ignored: byte 15 comes from digits 31 and 32, "ff".
    const Hash128 longHash = StringToHash128(forty);
    EXPECT_EQ(forty.substr(0, 32), Hash128ToString(longHash));
    EXPECT_EQ(0xFF, longHash.bytes[15]);

    // Each word is written lowest byte first, with the high digit of a byte in front: 0x12345678
    // gives 78 56 34 12.
    EXPECT_EQ("78563412000000000000000001000000", Hash128FromWordsToString(0x12345678u, 0, 0, 1));
}

TEST(SmallUtilities, GUIDWordsAreWrittenLowestNibbleFirst)
{
    // Unlike the hash form, the digits themselves are reversed within a word: 0x12345678 gives
    // 87654321, and 1 gives 10000000.
    EXPECT_EQ("87654321000000000000000010000000", GUIDToString({{0x12345678u, 0, 0, 1}}));
    const EngineGUID a = GenerateGUID();
    const EngineGUID b = GenerateGUID();
    EXPECT_NE(GUIDToString(a), GUIDToString(b));
}

TEST(SmallUtilities, StringHash32MixesFNV1a)
{
    // Plain FNV-1a gives its offset basis 0x811C9DC5 for no bytes, so the two hashes are not
    // interchangeable.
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
    // Each word is the one before times 1812433253 plus 1, modulo 2^32. Mersenne Twister seeding
    // shares the multiplier but also mixes in the high bits of the previous word and adds the
    // index.
    EXPECT_EQ(1812433254u, state.words[1]);
    EXPECT_EQ(1812433253u * 1812433254u + 1u, state.words[2]);
}

// Keeps strings only. Number setters refuse and number getters return the default, so a bool
// stored as a number would not read back.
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
        // When the key is absent the default is turned into a std::string, so it must not be null.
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
    // Different letter case is neither "yes" nor "no", so the caller's default comes back,
    // whichever it is.
    store.strings["StatsDone"] = "Yes";
    EXPECT_TRUE(GetBoolPreference("StatsDone", true));
    EXPECT_FALSE(GetBoolPreference("StatsDone", false));
    EXPECT_TRUE(GetBoolPreference("Missing", true));
    // The store is a local object and must be uninstalled before it is destroyed. The checks above
    // are EXPECTs, which do not return early, so this line is reached after a failed one too.
    SetPreferenceStore(nullptr);
}
} // namespace

namespace
{
// Gives these tests a suite of their own, as googletest does not let TEST and TEST_F share a suite
// name.
class MoveFileOrDirectoryTest : public FileSystemTest
{
};

TEST_F(MoveFileOrDirectoryTest, RefusesMissingFoldersAndFolderDestinations)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool moved;
    };
    const Case cases[] = {
        {"a.txt", "b.txt", true},          // plain rename
        {"a.txt", "missing/a.txt", false}, // destination's folder is missing
        {"a.txt", "folder", false},        // destination is an existing folder
        {"folder", "FOLDER", true},        // a move that only changes letter case
        {"folder", "other/folder", true},  // into an existing folder
        {"absent.txt", "c.txt", false},    // no source
    };
    for (const Case& c : cases)
    {
        // Made anew for each row, since a successful move changes the tree.
        TempFolder temp;
        ASSERT_EQ(mkdir((temp / "folder").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((temp / "other").c_str(), 0755), 0);
        WriteTextFile(temp / "a.txt", "x");
        const std::string from = temp / c.from;
        const std::string to = temp / c.to;
        EXPECT_EQ(c.moved, MoveFileOrDirectory(from.c_str(), to.c_str()))
            << c.from << " -> " << c.to;
        struct stat info;
        // A move counts only when the new name exists and the old one is gone. For "a.txt" to
        // "folder" the destination exists anyway, and the source still being there shows the
        // refusal. The row that changes letter case needs a case-sensitive file system.
        EXPECT_EQ(c.moved, stat(to.c_str(), &info) == 0 && stat(from.c_str(), &info) != 0)
            << c.from << " -> " << c.to;
    }
}

TEST(SmallUtilities, BoundsOfBoxRecordsCoverEveryCorner)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The leading number of a record has no part in the bounds. All three boxes shape the last
    // result: the second gives min x -2 and max y 3, the third min y -1, min z -4 and max x 5, the
    // first max z 1.
    const BoxRecord records[] = {
        {7.0f, {0, 0, 0}, {1, 1, 1}},
        {2.0f, {-2, 0.5f, 0}, {0, 3, 0.5f}},
        {9.0f, {0, -1, -4}, {5, 0, 0}},
    };
    struct Case
    {
        std::size_t count;
        float min[3], max[3];
    };
    const Case cases[] = {
        {0, {inf, inf, inf}, {-inf, -inf, -inf}}, // nothing: the inverted box
        {1, {0, 0, 0}, {1, 1, 1}},
        {3, {-2, -1, -4}, {5, 3, 1}},
    };
    for (const Case& c : cases)
    {
        float min[3], max[3];
        BoundsOfBoxRecords(records, c.count, min, max);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(c.min[axis], min[axis]) << c.count << " axis " << axis;
            EXPECT_EQ(c.max[axis], max[axis]) << c.count << " axis " << axis;
        }
    }
}

TEST(SmallUtilities, AnyBoxOverlapsUsesTheInclusiveTest)
{
    const BoxRecord record = {0.0f, {0, 0, 0}, {2, 2, 2}}; // centre 1, extents 1
    struct Case
    {
        const char* name;
        AABB box;
        bool overlaps;
    };
    // AABB takes a centre and half sizes. The touching box starts at 3 - 1 = 2, exactly where the
    // record ends; the next starts at 2.5. The last ends at -1.5 + 0.25 = -1.25 on z, below the
    // record's 0, though x and y overlap.
    const Case cases[] = {
        {"inside", AABB(Vector3f(1, 1, 1), Vector3f(0.1f, 0.1f, 0.1f)), true},
        {"touching face", AABB(Vector3f(3, 1, 1), Vector3f(1, 1, 1)), true},
        {"apart on x", AABB(Vector3f(3.5f, 1, 1), Vector3f(1, 1, 1)), false},
        {"apart on z only", AABB(Vector3f(1, 1, -1.5f), Vector3f(1, 1, 0.25f)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.overlaps, AnyBoxOverlaps(record, &c.box, 1)) << c.name;

    // The answer is true when any box of the array overlaps, not only the first.
    const AABB boxes[] = {cases[2].box, cases[3].box, cases[1].box};
    EXPECT_TRUE(AnyBoxOverlaps(record, boxes, 3));
    // The overlapping box is the third, so a count of 2 stops short of it, and an empty array
    // overlaps nothing.
    EXPECT_FALSE(AnyBoxOverlaps(record, boxes, 2));
    EXPECT_FALSE(AnyBoxOverlaps(record, boxes, 0));
}

TEST(SmallUtilities, ActiveColorSpaceIsMinusOneWithoutPlayerSettings)
{
    EXPECT_EQ(-1, GetActiveColorSpace());
}
} // namespace
