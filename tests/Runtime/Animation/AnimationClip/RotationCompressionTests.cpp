/*
 * Checks the lossy packed form of rotation curves, from single bits up to whole clips. A curve
 * goes through CompressQuaternionCurve into packed times, values and slopes, and
 * DecompressQuaternionCurve builds a new set of keys from those three. Some tests call
 * PackedBitVector directly to fix the exact bits; others alter the counts of a compressed curve
 * before unpacking it, to show that the arrays limit what is read. The clip-level tests run the
 * same path over a clip's list of curves and read the fixture's log lines, which have to be
 * cleared between compressions.
 */
#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"

#include "tests/Runtime/Animation/AnimationClip/ClipTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Copies into a standard vector so that an expectation can compare it with a literal list and
// print both.
std::vector<std::uint8_t> Bytes(const dynamic_array<std::uint8_t>& data)
{
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::vector<float> KeyTimes(const AnimationClip::QuaternionCurve& curve)
{
    std::vector<float> times;
    for (const auto& key : curve.curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// The result starts as a new curve, so whatever it holds came out of the compressed form.
AnimationClip::QuaternionCurve RoundTrip(const AnimationClip::QuaternionCurve& curve)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(curve);
    AnimationClip::QuaternionCurve result;
    compressed.DecompressQuaternionCurve(result);
    return result;
}

using RotationCompressionTest = AnimationClipTest;
} // namespace

TEST_F(RotationCompressionTest, QuaternionsPackTheirLargestComponentAsACodeAndTheRestTruncated)
{
    // The identity: code 3, x = 255 in 9 bits, y = z = 511 in 10 bits.
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    PackedQuatVector packed;
    PackedBitVector::PackQuaternions(packed, identity, 1);
    // Read as a little-endian word this is 0x7FDFF7FB: the low 3 bits are 3, the next 9 are 255,
    // then come 511 and 511 in 10 bits each, 32 bits in all.
    EXPECT_EQ((std::vector<std::uint8_t>{0xFB, 0xF7, 0xDF, 0x7F}), Bytes(packed.m_Data));
    float out[4] = {};
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(packed, out));
    // Zero has no exact code: halfway through 511 steps is 255.5, truncated to 255, and 255 / 511
    // * 2 - 1 is -0.0019569. The 10-bit fields give 511 / 1023 * 2 - 1 = -0.00097752 in the same
    // way. The fourth component is not stored but follows from unit length, hence slightly under
    // 1.
    EXPECT_NEAR(-0.0019569f, out[0], 1e-7f);
    EXPECT_NEAR(-0.00097752f, out[1], 1e-8f);
    EXPECT_NEAR(-0.00097752f, out[2], 1e-8f);
    EXPECT_NEAR(0.9999971f, out[3], 1e-7f);

    // Ties keep the earlier component: |x| = |w| drops x (negative: code 4).
    const float tie[4] = {-0.70710677f, 0.0f, 0.0f, 0.70710677f};
    PackedBitVector::PackQuaternions(packed, tie, 1);
    // The low three bits are the code: index 0 for x, plus 4 because the dropped component is
    // negative.
    EXPECT_EQ(4, packed.m_Data[0] & 7);
    ASSERT_TRUE(PackedBitVector::UnpackQuaternions(packed, out));
    EXPECT_NEAR(-0.70710677f, out[0], 0.003f);
    EXPECT_NEAR(0.70710677f, out[3], 0.003f);
}

TEST_F(RotationCompressionTest, KeyTimesAreTruncatedHundredthsFromTheEarlierOfZeroAndTheFirstKey)
{
    struct Row
    {
        std::vector<float> times;
        std::vector<float> expected;
    };
    // 0.53f lies just below 0.53, so it makes 52.99999 hundredths and is cut to 52. In the second
    // row the origin is -0.5 and is not restored, so every key comes back half a second later. In
    // the third the origin is zero, so the first key keeps its 0.25.
    const Row rows[] = {
        {{0.53f}, {0.52f}},
        {{-0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.5f}},
        {{0.25f, 1.0f}, {0.25f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        AnimationClip::QuaternionCurve curve;
        std::vector<KeyframeTpl<Quaternionf>> keys;
        for (float time : row.times)
            keys.emplace_back(time, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        curve.curve.AssignKeys(keys.data(), keys.size());
        const std::vector<float> times = KeyTimes(RoundTrip(curve));
        // Stops here on a wrong count, as the loop indexes both lists by the same number.
        ASSERT_EQ(row.expected.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_FLOAT_EQ(row.expected[i], times[i]) << row.times[i];
    }
}

TEST_F(RotationCompressionTest, NegativeKeyTimesAreReportedOncePerCompression)
{
    AnimationClip& clip = NewClip("Early");
    // Two curves start before zero, yet one line is expected: the report belongs to the clip, not
    // to the curve.
    clip.GetRotationCurves().push_back(MakeRotationCurve({-0.5f, 0.0f, 1.0f}));
    clip.GetRotationCurves().push_back(MakeRotationCurve({-0.25f, 1.0f}));
    AnimationClip::CompressedCurves compressed;
    clip.CompressRotationCurves(compressed);
    ASSERT_EQ(2u, compressed.size());
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(std::string("Animation Clip Early contains negative time keys. This may cause your animation to look "
                          "wrong, as negative time keys are not supported in compressed animation clips!"),
              Messages()[0].text);
    EXPECT_EQ(kLogModeLog, Messages()[0].mode);
    EXPECT_EQ(clip.GetInstanceID(), Messages()[0].instanceID);

    // Lines pile up in the shared list, so it is emptied before each count.
    Messages().clear();
    clip.CompressRotationCurves(compressed);
    EXPECT_EQ(1u, Messages().size()) << "each compression reports again";

    Messages().clear();
    AnimationClip& barely = NewClip("Barely");
    barely.GetRotationCurves().push_back(MakeRotationCurve({-0.000005f, 1.0f}));
    // A curve without keys has no first time to look at; it must pass through without a report.
    barely.GetRotationCurves().push_back(MakeRotationCurve({}));
    barely.CompressRotationCurves(compressed);
    EXPECT_TRUE(Messages().empty()) << "the limit is -0.00001";
}

TEST_F(RotationCompressionTest, SlopesStoreInSlopesOnlyUnlessSomeOutSlopeDiffers)
{
    AnimationClip::QuaternionCurve curve = MakeRotationCurve({0.0f, 1.0f, 2.0f});
    std::vector<KeyframeTpl<Quaternionf>> keys(curve.curve.GetKeys().begin(), curve.curve.GetKeys().end());
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        keys[i].inSlope = Quaternionf(0.1f * i, -0.2f, 0.3f, 0.0f);
        keys[i].outSlope = keys[i].inSlope;
    }
    curve.curve.AssignKeys(keys.data(), keys.size());
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(curve);
    // Three keys of four components each; the out slopes equal the in slopes and take no room.
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems) << "4n";
    EXPECT_EQ(6, compressed.m_Slopes.m_BitSize);
    AnimationClip::QuaternionCurve back;
    compressed.DecompressQuaternionCurve(back);
    // Exact equality is right here, since both slopes are filled from the same stored number.
    EXPECT_EQ(back.curve.GetKey(2).inSlope.x, back.curve.GetKey(2).outSlope.x);

    // Only w of one key differs, so the comparison has to cover all four components of every key
    // to notice it.
    keys[1].outSlope.w = 0.5f;
    curve.curve.AssignKeys(keys.data(), keys.size());
    compressed.CompressQuaternionCurve(curve);
    EXPECT_EQ(24u, compressed.m_Slopes.m_NumItems) << "8n: one component differs";
    compressed.DecompressQuaternionCurve(back);
    // The slopes now span -0.2 to 0.5, so one of the 63 steps is about 0.011 and rounding stays
    // well within 0.02.
    EXPECT_NEAR(0.5f, back.curve.GetKey(1).outSlope.w, 0.02f);
    EXPECT_NEAR(0.0f, back.curve.GetKey(1).inSlope.w, 0.02f);
}

TEST_F(RotationCompressionTest, SlopeQuantisationEdgeCases)
{
    // All equal: no bits, no data, the value as the start and range 0.
    const float equal[] = {0.75f, 0.75f, 0.75f, 0.75f};
    PackedFloatVector slopes;
    PackedBitVector::PackFloats(slopes, equal, 1, sizeof(float), 4, 6, false);
    EXPECT_EQ(0, slopes.m_BitSize);
    EXPECT_TRUE(slopes.m_Data.empty());
    EXPECT_EQ(0.75f, slopes.m_Start);
    EXPECT_EQ(0.0f, slopes.m_Range);
    float out[4] = {};
    // Passing 0 and -1 unpacks the whole vector, as the check of the fourth element shows.
    ASSERT_TRUE(PackedBitVector::UnpackFloats(slopes, out, 1, sizeof(float), 0, -1));
    EXPECT_EQ(0.75f, out[3]);

    // start + r/2 becomes 32 (31.5 + 0.5 truncated) and comes back as 32/63.
    const float start = -1.0f;
    const float range = 4.0f;
    const float spread[] = {start, start + range, start + range / 2};
    PackedBitVector::PackFloats(slopes, spread, 1, sizeof(float), 3, 6, false);
    ASSERT_EQ(6, slopes.m_BitSize);
    // The third 6-bit item begins at bit 12, so its low four bits are the top of byte 1 and its
    // high two the bottom of byte 2.
    EXPECT_EQ(32, (slopes.m_Data[1] >> 4) | ((slopes.m_Data[2] & 3) << 4)) << "bits 12 to 17";
    ASSERT_TRUE(PackedBitVector::UnpackFloats(slopes, out, 1, sizeof(float), 0, -1));
    // The middle value 1 comes back as -1 + 32 * 4 / 63, about 1.032.
    EXPECT_FLOAT_EQ(start + 32.0f * range / 63.0f, out[2]);

    // An empty curve: nothing stored, range -infinity, start +infinity, 6 bits.
    CompressedAnimationCurve empty;
    empty.CompressQuaternionCurve(MakeRotationCurve({}));
    EXPECT_EQ(0u, empty.m_Times.m_NumItems);
    EXPECT_EQ(0u, empty.m_Values.m_NumItems);
    EXPECT_EQ(0u, empty.m_Slopes.m_NumItems);
    // A minimum that begins at +infinity and a maximum at -infinity stay as they are when there is
    // nothing to scan, and their difference is -infinity.
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), empty.m_Slopes.m_Range);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), empty.m_Slopes.m_Start);
    EXPECT_EQ(6, empty.m_Slopes.m_BitSize);
    // Starts with one key, so the zero count shows that decompression replaces what the curve
    // held.
    AnimationClip::QuaternionCurve back = MakeRotationCurve({1.0f});
    empty.DecompressQuaternionCurve(back);
    EXPECT_EQ(0, back.curve.GetKeyCount());
}

TEST_F(RotationCompressionTest, ValuesModesAndPathSurviveAndCountsThatDisagreeStayInsideTheirArrays)
{
    AnimationClip::QuaternionCurve curve = MakeRotationCurve({0.0f, 0.5f, 1.0f}, "Body/Head");
    std::vector<KeyframeTpl<Quaternionf>> keys(curve.curve.GetKeys().begin(), curve.curve.GetKeys().end());
    keys[1].value = Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    // The largest component is negative here, so the sign has to survive along with the index.
    keys[2].value = Quaternionf(0.0f, 0.0f, -1.0f, 0.0f);
    keys[2].inSlope = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    curve.curve.AssignKeys(keys.data(), keys.size());
    curve.curve.SetPreInfinity(kCurveWrapRepeat);
    curve.curve.SetPostInfinity(kCurveWrapPingPong);

    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(curve);
    AnimationClip::QuaternionCurve back;
    compressed.DecompressQuaternionCurve(back);
    EXPECT_EQ("Body/Head", back.path);
    EXPECT_EQ(kCurveWrapRepeat, back.curve.GetPreInfinity());
    EXPECT_EQ(kCurveWrapPingPong, back.curve.GetPostInfinity());
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_NEAR(0.70710677f, back.curve.GetKey(1).value.y, 0.003f);
    EXPECT_NEAR(-1.0f, back.curve.GetKey(2).value.z, 0.003f);
    EXPECT_NEAR(1.0f, back.curve.GetKey(2).inSlope.x, 0.02f);

    // Fewer values than times: the keys stop with the values.
    CompressedAnimationCurve shortValues = compressed;
    // Three times but two values give two keys, and the second keeps its own time. Each variant
    // works on a copy, which leaves the good form intact for the next.
    shortValues.m_Values.m_NumItems = 2;
    shortValues.DecompressQuaternionCurve(back);
    EXPECT_EQ(2, back.curve.GetKeyCount());
    EXPECT_EQ(0.5f, back.curve.GetKey(1).time);

    // Fewer slopes than 4n: keys past them get zero slopes.
    CompressedAnimationCurve shortSlopes = compressed;
    // Four numbers are the in slope of the first key alone. The third key had an in slope x of 1,
    // so reading 0 shows that the shorter count was obeyed.
    shortSlopes.m_Slopes.m_NumItems = 4;
    shortSlopes.DecompressQuaternionCurve(back);
    ASSERT_EQ(3, back.curve.GetKeyCount());
    EXPECT_EQ(0.0f, back.curve.GetKey(2).inSlope.x);
    EXPECT_EQ(0.0f, back.curve.GetKey(2).outSlope.x);

    // Counts the bytes cannot hold: no keys rather than reads past the data.
    CompressedAnimationCurve lying = compressed;
    // A million values at 32 bits need 4,000,000 bytes while the data holds three of them. The
    // result is no keys at all, not the three that would fit.
    lying.m_Times.m_NumItems = 1000000;
    lying.m_Values.m_NumItems = 1000000;
    lying.DecompressQuaternionCurve(back);
    EXPECT_EQ(0, back.curve.GetKeyCount());
    // Zero-bit times hold any count; the values bound the keys.
    CompressedAnimationCurve zeroBits;
    const std::uint32_t zeros[3] = {};
    // All zeros pack to a width of zero bits, so no count can outrun the data. The key count is
    // then the smaller of 4294967295 and the three values.
    PackedBitVector::PackInts(zeroBits.m_Times, zeros, 3);
    zeroBits.m_Times.m_NumItems = 0xFFFFFFFFu;
    zeroBits.m_Values = compressed.m_Values;
    zeroBits.m_Slopes = compressed.m_Slopes;
    // Zero-bit slopes likewise need no data, so their huge count must not stop the keys from being
    // built.
    zeroBits.m_Slopes.m_BitSize = 0;
    zeroBits.m_Slopes.m_NumItems = 0xFFFFFFFFu;
    zeroBits.DecompressQuaternionCurve(back);
    EXPECT_EQ(3, back.curve.GetKeyCount());
}

TEST_F(RotationCompressionTest, AClipRebuildsItsRotationCurvesFromTheCompressedForm)
{
    AnimationClip& clip = NewClip();
    clip.GetRotationCurves().push_back(MakeRotationCurve({0.0f, 0.25f}, "a"));
    clip.GetRotationCurves().push_back(MakeRotationCurve({1.0f}, "b"));
    AnimationClip::CompressedCurves compressed;
    clip.CompressRotationCurves(compressed);
    // Emptied first, so that the two curves found afterwards can only come from the compressed
    // form.
    clip.GetRotationCurves().clear();
    clip.DecompressRotationCurves(compressed);
    ASSERT_EQ(2u, clip.GetRotationCurves().size());
    EXPECT_EQ("b", clip.GetRotationCurves()[1].path);
    // 0.25 is a whole 25 hundredths, so truncation takes nothing off and the times can be compared
    // exactly.
    EXPECT_EQ((std::vector<float>{0.0f, 0.25f}), KeyTimes(clip.GetRotationCurves()[0]));
}
