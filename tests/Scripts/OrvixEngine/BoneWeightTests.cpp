// OrvixEngine.BoneWeight: approximate ==, exact Equals through Vector4, and
// the hash with its arithmetic shifts.
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Mesh.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using OrvixEngine::BoneWeight;

BoneWeight Weights(float w0, float w1, float w2, float w3)
{
    return BoneWeight{w0, w1, w2, w3, 1, 2, 3, 4};
}

TEST(BoneWeight, CloseWeightsAreEqualButNotEquals)
{
    const BoneWeight a = Weights(0.5f, 0.25f, 0.125f, 0.125f);
    BoneWeight b = a;
    b.set_weight2(0.125f + 1e-6f);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(BoneWeight(a).Equals_Impl(ScriptBoxValue(b)));
    EXPECT_TRUE(BoneWeight(a).Equals_Impl(ScriptBoxValue(a)));

    // Indices compare exactly in both.
    b = a;
    b.set_boneIndex3(5);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(BoneWeight(a).Equals_Impl(ScriptBoxValue(b)));

    // The squared distance must stay below 9.99999944e-11: 1e-5 in one weight is too far.
    b = a;
    b.set_weight0(0.5f + 1e-5f);
    EXPECT_FALSE(a == b);

    // NaN weights are Equals (Vector4's component rule) but never ==.
    const BoneWeight nan = Weights(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
    EXPECT_TRUE(BoneWeight(nan).Equals_Impl(ScriptBoxValue(nan)));
    EXPECT_FALSE(nan == nan);
}

TEST(BoneWeight, EqualsRefusesOtherTypesAndNull)
{
    BoneWeight a = Weights(1, 0, 0, 0);
    EXPECT_FALSE(a.Equals_Impl(nullptr));
    EXPECT_FALSE(a.Equals_Impl(ScriptBoxValue(OrvixEngine::Vector4{1, 0, 0, 0})));
}

TEST(BoneWeight, HashMixesIndicesAndWeightsWithArithmeticShifts)
{
    BoneWeight w = BoneWeight{1.0f, 0.0f, -2.0f, 0.5f, -8, 3, -16, 7};
    const std::int32_t h1 = 0x3f800000; // 1.0f
    const std::int32_t h2 = static_cast<std::int32_t>(0xc0000000u); // -2.0f
    const std::int32_t h3 = 0x3f000000; // 0.5f
    // h1 << 5 wraps, as the script's int shift does.
    const std::int32_t h1Shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(h1) << 5);
    const std::int32_t expected = -8 ^ (3 << 2) ^ (-16 >> 2) ^ (7 >> 1) ^ h1Shifted ^ (0 << 4) ^ (h2 >> 4) ^ (h3 >> 3);
    EXPECT_EQ(expected, w.GetHashCode_Impl());
    EXPECT_EQ(-4, -16 >> 2) << "the shifts propagate the sign";
    EXPECT_EQ(static_cast<std::int32_t>(0xfc000000u), h2 >> 4);
    EXPECT_EQ(32u, sizeof(BoneWeight));
}
} // namespace
