#include "Runtime/Animation/Kinevra/MuscleCurveTables.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <zlib.h>

namespace
{
std::uint32_t ZlibCRC(const std::string& text)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

class MuscleCurveTableTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeMuscleCurveTables(); }
};
} // namespace

TEST_F(MuscleCurveTableTest, EveryIDIsTheZlibCRCOfItsNameAndFindsItsIndex)
{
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
    for (int i = 1; i < kMuscleCurveCount; ++i)
        EXPECT_LT(table[i - 1].id, table[i].id);
    EXPECT_GE(table[kMuscleCurveCount - 1].id, 0x80000000u);
    EXPECT_EQ(table[kMuscleCurveCount - 1].index, FindMuscleCurveIndex(table[kMuscleCurveCount - 1].id));
}

TEST_F(MuscleCurveTableTest, NamesSitAtTheirBindingIndices)
{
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
    std::set<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < kPredefinedNameCount; ++i)
        ids.insert(AnimatorAttributeHash(i));
    EXPECT_EQ(std::size_t(kPredefinedNameCount), ids.size());
    EXPECT_STREQ("DynamicCurve", GetPredefinedName(102));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleName(51));
    EXPECT_STREQ("Jaw", GetBoneName(23));
    EXPECT_STREQ("Spread", GetFingerDoFName(1));
}
