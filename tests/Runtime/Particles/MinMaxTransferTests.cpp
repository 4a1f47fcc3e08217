// The stored forms of the curve and gradient values against hand-written
// records in both byte orders: every reader, the writer, the type tree.
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"

#include "ParticleTransferTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"

#include <gtest/gtest.h>

namespace
{
// Checks are shared by all the readers, so this sees a value that has just been read, with its
// derived forms already in place. The ASSERT lines guard the key indices that follow them; a
// failed one leaves this helper but not the test that called it.
void ExpectTwoCurvesRecord(MinMaxCurve& value)
{
    EXPECT_EQ(value.scalar, 2.0f);
    EXPECT_EQ(value.minMaxState, kMinMaxCurveTwoCurves);
    ASSERT_EQ(value.maxCurve.GetKeyCount(), 3);
    EXPECT_EQ(value.maxCurve.GetKey(2).inSlope, -1.0f);
    ASSERT_EQ(value.minCurve.GetKeyCount(), 2);
    EXPECT_EQ(value.minCurve.GetKey(1).value, 0.5f);
    // Reading rebuilt the forms: three keys split at 0.5.
    EXPECT_TRUE(value.polynomialValid);
    EXPECT_EQ(value.maxPolynomial.splitTime, 0.5f);
    // The random factor picks the curve and the scalar 2 multiplies it: at 0.5 the upper curve is
    // 2 and gives 4, the lower one is 0.25 and gives 0.5.
    EXPECT_FLOAT_EQ(value.Evaluate(0.5f, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(value.Evaluate(0.5f, 0.0f), 0.5f);
}

void ExpectGradientRecord(const MinMaxGradient& value)
{
    EXPECT_EQ(value.minMaxState, kMinMaxGradientTwoGradients);
    EXPECT_EQ(value.maxGradient.m_Keys[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(value.maxGradient.m_Keys[1], ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(value.maxGradient.m_ColorTimes[1], 65535);
    EXPECT_EQ(value.minGradient.m_Keys[1], ColorRGBA32(0, 128, 0, 0));
    EXPECT_EQ(value.minGradient.m_AlphaTimes[0], 32768);
    // The two plain colours are expected as well, though the two-gradient state does not evaluate
    // them: the record holds each member whatever the state is.
    EXPECT_EQ(value.minColor, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(value.maxColor, ColorRGBA32(250, 251, 252, 253));
    // At the start: mix of green and red halfway.
    EXPECT_EQ(value.Evaluate(0, 128), ColorRGBA32(127, 127, 0, 255));
}

// Every reader, then the writer gives the native record back, also from
// what the swapping reader read.
template <class Value, class Check>
void ExpectRecordReadAndWrittenBack(const char* little, const char* big, Check check)
{
    // The little-endian fixture stands for the native record, so the comparisons below presuppose
    // a little-endian host.
    const std::vector<std::uint8_t> native = LoadHexFixture(little);
    const std::vector<std::uint8_t> swapped = LoadHexFixture(big);
    ExpectRecordInEveryReader<Value>(native, swapped, check);
    Value plain, fromSwapped;
    ReadValue<BinaryReader>(native, plain);
    // Comparing whole byte vectors also covers the length and any padding, which the field checks
    // cannot see.
    EXPECT_EQ(WriteValue(plain), native);
    ReadValue<SwappedBinaryReader>(swapped, fromSwapped, kTransferSwapEndianness);
    // The writer emits native order whatever the source was, so a value read from swapped bytes
    // must give the little-endian record and not its own input.
    EXPECT_EQ(WriteValue(fromSwapped), native);
}
} // namespace

TEST(MinMaxTransfer, CurveOfTwoCurvesReadsAndWritesInEveryKind)
{
    ExpectRecordReadAndWrittenBack<MinMaxCurve>("MinMaxCurveTwoCurvesLE.hex",
                                                "MinMaxCurveTwoCurvesBE.hex",
                                                [](MinMaxCurve& v) { ExpectTwoCurvesRecord(v); });

    MinMaxCurve value;
    const TypeTree tree = GenerateTree(value);
    EXPECT_STREQ(tree.Root().Type(), "MinMaxCurve");
    const TypeTreeCursor state = tree.Root().FindChildByPath("minMaxState");
    // Must stay an ASSERT: the lines below read the node behind this cursor.
    ASSERT_FALSE(state.IsNull());
    EXPECT_STREQ(state.Type(), "SInt16");
    EXPECT_EQ(state.GetNode().m_ByteSize, 2);
    // The align flag belongs to the stored layout just as the size does, since two bytes alone do
    // not fill a four-byte unit.
    EXPECT_NE(state.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_STREQ(tree.Root().FindChildByPath("maxCurve").Type(), "AnimationCurve");
}

TEST(MinMaxTransfer, GradientWithBothColourNodesReadsAndWritesInEveryKind)
{
    ExpectRecordReadAndWrittenBack<MinMaxGradient>("MinMaxGradientLE.hex", "MinMaxGradientBE.hex",
                                                   [](MinMaxGradient& v)
                                                   { ExpectGradientRecord(v); });

    MinMaxGradient value;
    const TypeTree tree = GenerateTree(value);
    for (const char* name : {"minColor", "maxColor"})
    {
        const TypeTreeCursor color = tree.Root().FindChildByPath(name);
        ASSERT_FALSE(color.IsNull()) << name;
        EXPECT_STREQ(color.Type(), "ColorRGBA");
        // Version 2 goes with the packed layout checked below: a single word child instead of one
        // child per channel.
        EXPECT_EQ(color.GetNode().m_Version, 2);
        const TypeTreeCursor word = color.Children();
        EXPECT_STREQ(word.Name(), "rgba");
        EXPECT_STREQ(word.Type(), "unsigned int");
        // No sibling after the word, so nothing else is stored for the colour.
        EXPECT_TRUE(word.Next().IsNull());
    }
    // The type string in the tree differs from the C++ class name Gradient; renaming either one
    // must not change the other.
    EXPECT_STREQ(tree.Root().FindChildByPath("maxGradient").Type(), "GradientNEW");
}
