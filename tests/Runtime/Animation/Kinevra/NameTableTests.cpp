/*
 * Checks the tables that link names, indices and 32-bit IDs for muscle curves, predefined
 * attributes, bones and fingers, with zlib's CRC as an independent source of the expected IDs. The
 * muscle curve tables are built by the fixture before each test, and the composed human names are
 * registered and released inside their own test, since both are global state. The remaining
 * lookups are called without any setup here, and one test races two threads for the first use of
 * the predefined IDs.
 */
#include "Runtime/Animation/Kinevra/HumanNameTables.h"
#include "Runtime/Animation/Kinevra/MuscleCurveTables.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <zlib.h>

namespace
{
// Hashes the characters without the terminating null. An empty text gives 0, so looking up the
// empty name below amounts to looking up ID 0.
std::uint32_t ZlibCRC(const std::string& text)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

class MuscleCurveTableTest : public ::testing::Test
{
protected:
    // The lookups need built tables. This runs before every test of the fixture, so building
    // repeatedly has to be harmless.
    void SetUp() override { InitializeMuscleCurveTables(); }
};
} // namespace

TEST_F(MuscleCurveTableTest, EveryIDIsTheZlibCRCOfItsNameAndFindsItsIndex)
{
    // Collecting the IDs in a set reveals collisions: two names with equal CRCs would leave fewer
    // than 155 entries, and one of them could not be found by ID.
    std::set<std::uint32_t> ids;
    for (int i = 0; i < kMuscleCurveCount; ++i)
    {
        const std::string name = GetMuscleCurveName(i);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(i, FindMuscleCurveIndex(ZlibCRC(name))) << name;
        ids.insert(ZlibCRC(name));
    }
    EXPECT_EQ(155u, ids.size()) << "all different";

    // Sorted as unsigned numbers: IDs with the top bit set come last.
    const MuscleCurveIDEntry* table = GetMuscleCurveIDTable();
    // Strictly ascending order also rules out duplicate IDs next to each other.
    for (int i = 1; i < kMuscleCurveCount; ++i)
        EXPECT_LT(table[i - 1].id, table[i].id);
    // A signed comparison would put IDs with the top bit set first, as negative numbers, and the
    // last entry would then be below 0x80000000.
    EXPECT_GE(table[kMuscleCurveCount - 1].id, 0x80000000u);
    EXPECT_EQ(table[kMuscleCurveCount - 1].index, FindMuscleCurveIndex(table[kMuscleCurveCount - 1].id));
}

TEST_F(MuscleCurveTableTest, NamesSitAtTheirBindingIndices)
{
    // The rows mark the borders of the groups. Up to 41 there are six groups of seven floats,
    // three for translation and four for rotation, so RootT.x is 7 and RootQ.w is 7 + 6 = 13. Then
    // come 52 muscles from 42, 40 finger values from 94 (two hands, five fingers, four each) and
    // 21 translation values from 134, ending at 154.
    const std::pair<const char*, int> rows[] = {
        {"MotionT.x", 0},
        {"RootT.x", 7},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 93},
        {"LeftHand.Thumb.1 Stretched", 94},
        {"LeftHand.Thumb.Spread", 95},
        {"RightHand.Little.3 Stretched", 133},
        {"SpineTDOF.x", 134},
        {"RightShoulderTDOF.z", 154},
        // Near misses: case, a dot, a blank, nothing.
        {"roott.x", -1},
        {"RootT x", -1},
        {"Spine  Front-Back", -1},
        {"", -1},
    };
    for (const auto& [name, index] : rows)
        EXPECT_EQ(index, HumanoidAttributeIndex(ZlibCRC(name))) << name;

    InitializeMuscleCurveTables();
    EXPECT_EQ(13, FindMuscleCurveIndex(ZlibCRC("RootQ.w"))) << "building again gives the same tables";
}

TEST(PredefinedNames, AttributeHashesAreTheZlibCRCOfTheNames)
{
    EXPECT_EQ(ZlibCRC("PositionX"), AnimatorAttributeHash(kPredefinedPositionX));
    EXPECT_EQ(ZlibCRC("QuaternionX"), AnimatorAttributeHash(kPredefinedQuaternionX));
    EXPECT_EQ(ZlibCRC("ScaleX"), AnimatorAttributeHash(kPredefinedScaleX));
    EXPECT_EQ(ZlibCRC("GravityWeight"), AnimatorAttributeHash(kPredefinedGravityWeight));
    EXPECT_EQ(ZlibCRC("T"), AnimatorAttributeHash(0));
    // As many distinct hashes as names means that an attribute can be identified by its hash
    // alone.
    std::set<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
        ids.insert(AnimatorAttributeHash(i));
    EXPECT_EQ(std::size_t(kPredefinedNameCount), ids.size());
    EXPECT_STREQ("DynamicCurve", GetPredefinedName(102));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleName(51));
    EXPECT_STREQ("Jaw", GetBoneName(23));
    EXPECT_STREQ("Spread", GetFingerDoFName(1));
}

TEST(PredefinedNames, PredefinedNameIDIsTheAttributeHashOfEveryName)
{
    for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
    {
        // Compares the stored ID with the hash computed by index and then with zlib, so a wrong
        // entry shows which of the two disagrees.
        EXPECT_EQ(AnimatorAttributeHash(i), GetPredefinedNameID(i)) << i;
        EXPECT_EQ(ZlibCRC(GetPredefinedName(i)), GetPredefinedNameID(i)) << GetPredefinedName(i);
    }
}

// The first call builds the table under the one-time initialisation of a
// function-local static: two threads racing for it must both read the
// complete table (ThreadSanitizer reports a torn build). A fresh process, so
// that no earlier test has built it.
TEST(PredefinedNames, TwoThreadsMakingTheFirstCallGetTheSameIDs)
{
    // The threadsafe style starts the test binary anew for the child instead of just forking,
    // which is what gives it function-local statics that have not been initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::uint32_t seen[2][kPredefinedNameCount] = {};
            std::atomic<int> ready{0};
            const auto readAll = [&](int thread)
            {
                // Both threads announce themselves and spin until the other has arrived, so their
                // first calls fall as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < 2)
                {
                }
                // Goes from the last index down, so a table still being filled in ascending order
                // would show its gaps at once. Each thread writes its own row of seen, and the
                // rows are compared after both joins.
                for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
                    seen[thread][i] = GetPredefinedNameID(kPredefinedNameCount - 1 - i);
            };
            std::thread first(readAll, 0);
            std::thread second(readAll, 1);
            first.join();
            second.join();
            bool same = true;
            for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
            {
                // Undoes the reversed order: seen[..][0] belongs to the last name.
                const std::uint32_t index = kPredefinedNameCount - 1 - i;
                // The rows must agree with each other and with zlib, since two threads could also
                // read the same wrong value. The result leaves the child as its exit code.
                same = same && seen[0][i] == seen[1][i] &&
                       seen[0][i] == ZlibCRC(GetPredefinedName(index));
            }
            std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BodyNames, GroupsAndTranslationDoFBonesByNumber)
{
    // Numbers outside a group give an empty string, not null, so callers can use the text without
    // a check; EXPECT_STREQ tells the two apart.
    const std::pair<const char*, const char*> names[] = {
        {"Proximal", GetPhalangeName(0)}, {"Intermediate", GetPhalangeName(1)},
        {"Distal", GetPhalangeName(2)},   {"", GetPhalangeName(3)},
        {"", GetPhalangeName(-1)},        {"Thumb", GetFingerName(0)},
        {"Little", GetFingerName(4)},     {"3 Stretched", GetFingerDoFName(3)},
        {"Hips", GetBoneName(0)},         {"Spine Front-Back", GetMuscleName(0)},
        {"", GetMuscleName(52)},
    };
    for (const auto& [expected, actual] : names)
        EXPECT_STREQ(expected, actual);

    // The translation order is not the bone order, for example entry 3 is bone 1. Anything outside
    // 0 to 6 gives -1, including the smallest int, which is written as a sum because its magnitude
    // does not fit an int literal.
    const std::pair<int, int> tdofBones[] = {{0, 7},
                                             {1, 8},
                                             {2, 9},
                                             {3, 1},
                                             {4, 2},
                                             {5, 11},
                                             {6, 12},
                                             {7, -1},
                                             {-1, -1},
                                             {100, -1},
                                             {-2147483647 - 1, -1}};
    for (const auto& [index, bone] : tdofBones)
        EXPECT_EQ(bone, GetTDoFBone(index)) << index;
}

TEST(HumanNameTables, HoldTheComposedTextsAndBuildAgainAfterARelease)
{
    RegisterAnimationNameTables();
    // Finger muscles follow the 52 body muscles at 52 + 4 * finger + value, with the right hand 20
    // further on: Left Little 3 Stretched is 52 + 16 + 3 = 71. Index 92 is one past the end.
    const std::pair<int, const char*> muscles[] = {
        {0, "Spine Front-Back"},          {51, "Right Hand In-Out"},
        {52, "Left Thumb 1 Stretched"},   {53, "Left Thumb Spread"},
        {71, "Left Little 3 Stretched"},  {72, "Right Thumb 1 Stretched"},
        {91, "Right Little 3 Stretched"}, {92, ""}};
    // Finger bones follow the 24 body bones, three to a finger: Left Index Proximal is 24 + 3 =
    // 27, and the right hand starts 15 later at 39.
    const std::pair<int, const char*> bones[] = {{0, "Hips"},
                                                 {23, "Jaw"},
                                                 {24, "Left Thumb Proximal"},
                                                 {26, "Left Thumb Distal"},
                                                 {27, "Left Index Proximal"},
                                                 {39, "Right Thumb Proximal"},
                                                 {53, "Right Little Distal"},
                                                 {54, ""},
                                                 {-1, ""}};
    const auto check = [&]
    {
        for (const auto& [index, text] : muscles)
            EXPECT_STREQ(text, GetHumanMuscleName(index)) << index;
        for (const auto& [index, text] : bones)
            EXPECT_STREQ(text, GetHumanBoneName(index)) << index;
        // Muscles and bones share one set, so a bone may not carry the same text as a muscle
        // either.
        std::set<std::string> distinct;
        for (int i = 0; i < kHumanMuscleNameCount; ++i)
            distinct.insert(GetHumanMuscleName(i));
        for (int i = 0; i < kHumanBoneNameCount; ++i)
            distinct.insert(GetHumanBoneName(i));
        EXPECT_EQ(std::size_t(kHumanMuscleNameCount + kHumanBoneNameCount), distinct.size());
    };
    check();
    const char* first = GetHumanBoneName(24);
    RegisterAnimationNameTables();
    // Compares addresses, not texts: registering again must keep the existing strings, so pointers
    // handed out earlier stay usable.
    EXPECT_EQ(first, GetHumanBoneName(24)) << "built once";

    // Measured while the tables exist, so the drop after the release shows that their memory went
    // back to the animation allocator.
    const std::size_t animationBytes =
        GetMemoryRouter().GetAllocator(kMemAnimation)->GetUsedBytes();
    ReleaseAnimationGlobals();
    EXPECT_LT(GetMemoryRouter().GetAllocator(kMemAnimation)->GetUsedBytes(), animationBytes);
    EXPECT_STREQ("", GetHumanMuscleName(52)) << "released";
    EXPECT_STREQ("", GetHumanBoneName(0));
    // A second release with nothing built must be harmless.
    ReleaseAnimationGlobals();

    RegisterAnimationNameTables();
    check();
    // Leaves the global tables released, so a later test does not depend on this one having run.
    ReleaseAnimationGlobals();
}
