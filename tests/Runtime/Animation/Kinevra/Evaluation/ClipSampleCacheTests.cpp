#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"

#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <latch>
#include <limits>
#include <thread>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Curve 0 rises from 0 at slope 2 until 0.5, then holds 1; curves 1 and 2
// start at 0.5 holding 2 and 3.
std::vector<std::vector<Keyframe>> ThreeCurves()
{
    return {{Key(0.0f, 0.0f, 2.0f), Key(0.5f, 1.0f, 2.0f)}, {Key(0.5f, 2.0f)}, {Key(0.5f, 3.0f)}};
}

// The same curves' key stream written by hand: a frame of one key (28
// bytes), a frame of three (68 bytes) and the closing frame.
std::vector<std::uint32_t> HandWrittenStream()
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/StreamedKeyStream.hex");
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Three curves with real cubic segments, keyed at different times.
MuscleClipDescription CubicCurves()
{
    MuscleClipDescription description;
    description.streamedCurves = {
        {Key(0.0f, 0.0f, 1.0f), Key(1.0f, 2.0f, -1.0f), Key(2.5f, 0.5f, 0.0f)},
        {Key(0.25f, 1.0f, 3.0f), Key(1.75f, -1.0f, 0.5f), Key(3.0f, 2.0f, 0.0f)},
        {Key(1.25f, 4.0f, 0.0f), Key(2.0f, 5.0f, 2.0f)}};
    description.stopTime = 3.0f;
    return description;
}

struct SampleCacheOwner
{
    SampleCacheOwner(const Clip& clip, std::uint32_t curveCount)
        : cache(CreateClipSampleCache(clip, curveCount, allocator)),
          output(CreateClipOutput(clip, allocator))
    {
    }
    ~SampleCacheOwner()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipSampleCache(cache, allocator);
    }
    CountingAnimationAllocator allocator;
    ClipSampleCache* cache;
    float* output;
};
} // namespace

TEST(ClipSampleCache, HandWrittenStreamIsWhatTheBuilderWrites)
{
    const std::vector<std::uint32_t> handWritten = HandWrittenStream();
    ASSERT_EQ(26u, handWritten.size());
    EXPECT_EQ(handWritten, BuildStreamedKeyStream(ThreeCurves()));
    EXPECT_EQ(28u, GetStreamedClipFrameByteSize(1));
    EXPECT_EQ(68u, GetStreamedClipFrameByteSize(3));

    StreamedOnlyClip hand(handWritten, 3);
    SampleCacheOwner owner(hand.clip, 3);
    const struct
    {
        float time;
        float values[3];
    } rows[] = {{-0.5f, {0, 0, 0}}, {0.25f, {0.5f, 0, 0}}, {0.5f, {1, 2, 3}}, {9.0f, {1, 2, 3}}};
    for (const auto& row : rows)
    {
        SampleClip(hand.clip, row.time, *owner.cache, owner.output);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row.values[i], owner.output[i]) << row.time << " curve " << i;
    }
}

TEST(ClipSampleCache, StreamedCurvesFollowTheirKeysForwardAndAfterJumpingBack)
{
    const MuscleClipDescription description = CubicCurves();
    BuiltMuscleClip built(description);
    SampleCacheOwner owner(built.GetClip(), 3);

    // Against the keyed curves themselves, walking forward.
    for (float t = 0.0f; t <= 3.0f; t += 0.125f)
    {
        SampleClip(built.GetClip(), t, *owner.cache, owner.output);
        for (std::size_t c = 0; c < description.streamedCurves.size(); ++c)
        {
            AnimationCurve curve;
            const auto& keys = description.streamedCurves[c];
            curve.AssignKeys(keys.data(), keys.size());
            // Before its first key a curve has no segment yet and samples 0.
            const float expected = t < keys.front().time ? 0.0f : curve.Evaluate(t);
            EXPECT_NEAR(expected, owner.output[c], 1e-5f) << "t " << t << " curve " << c;
        }
    }

    // 1, 2 then 1.5 equals a fresh cache at 1.5.
    SampleCacheOwner fresh(built.GetClip(), 3);
    SampleClip(built.GetClip(), 1.5f, *fresh.cache, fresh.output);
    for (float t : {1.0f, 2.0f, 1.5f})
        SampleClip(built.GetClip(), t, *owner.cache, owner.output);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(fresh.output[c], owner.output[c]) << c;
    EXPECT_EQ(fresh.cache->m_Cursor, owner.cache->m_Cursor);

    // The same time twice leaves the cursor; single curves agree with the
    // whole-clip sample.
    const std::int32_t cursor = owner.cache->m_Cursor;
    EXPECT_EQ(owner.output[1], SampleClipCurve(built.GetClip(), 1.5f, *owner.cache, 1));
    EXPECT_EQ(cursor, owner.cache->m_Cursor);
    EXPECT_EQ(0.0f, SampleClipCurve(built.GetClip(), 1.5f, *owner.cache, 99)) << "past every curve";
}

TEST(ClipSampleCache, DenseFramesInterpolateAndHoldTheirEnds)
{
    // Ten frames at 30 Hz of two curves: frame f holds (f, 10 f).
    MuscleClipDescription description;
    description.denseCurveCount = 2;
    description.denseFrameCount = 10;
    description.denseSampleRate = 30.0f;
    for (int f = 0; f < 10; ++f)
        description.denseSamples.insert(description.denseSamples.end(), {float(f), 10.0f * f});
    BuiltMuscleClip built(description);
    const DenseClip& dense = built.GetClip().m_DenseClip;

    const struct
    {
        float time;
        float frame;
    } rows[] = {{0.05f, 1.5f}, {-1.0f, 0.0f}, {-1.0f / 60.0f, -0.5f}, {5.0f, 9.0f}, {0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        float out[2] = {};
        SampleDenseClip(dense, out, row.time);
        EXPECT_NEAR(row.frame, out[0], 1e-5f) << row.time;
        EXPECT_NEAR(10.0f * row.frame, out[1], 1e-4f) << row.time;
        EXPECT_EQ(out[1], SampleDenseCurve(dense, 1, row.time)) << row.time;
    }
}

TEST(ClipSampleCache, CurveNumberingAndConstantCountFollowTheCache)
{
    MuscleClipDescription description;
    description.streamedCurves = {{Key(0.0f, 7.0f)}};
    description.denseCurveCount = 1;
    description.denseFrameCount = 2;
    description.denseSampleRate = 1.0f;
    description.denseSamples = {8.0f, 8.0f};
    description.constants = {1.0f, 2.0f, 3.0f};
    BuiltMuscleClip built(description);
    const Clip& clip = built.GetClip();
    ASSERT_EQ(5u, GetClipCurveCount(clip));

    // A cache made for three curves copies one constant of three.
    SampleCacheOwner owner(clip, 3);
    EXPECT_EQ(1, owner.cache->m_ConstantCount);
    std::fill(owner.output, owner.output + 5, -1.0f);
    SampleClip(clip, 0.5f, *owner.cache, owner.output);
    const float expected[] = {7.0f, 8.0f, 1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], owner.output[i]) << i;

    const float byCurve[] = {7.0f, 8.0f, 1.0f, 2.0f, 3.0f, 0.0f};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(byCurve[i], SampleClipCurve(clip, 0.5f, *owner.cache, i)) << i;
}

// Streams that a downloaded clip may hold: each is sampled forward, back and
// forward again and must end inside its words (AddressSanitizer checks the
// reads, the test's own end the walk).
TEST(ClipSampleCache, MalformedStreamsStayInsideTheirWordsAndEnd)
{
    const struct
    {
        const char* name;
        std::vector<std::uint32_t> words;
        float curve0At1;
    } rows[] = {
        {"no closing frame", {Bits(0.0f), 1, 0, 0, 0, 0, Bits(4.0f)}, 4.0f},
        {"keys run past the data",
         {Bits(0.0f), 1, 0, 0, 0, 0, Bits(4.0f), Bits(0.5f), 3, 0, 0, 0, 0, Bits(5.0f), 1},
         5.0f},
        {"curve index past the cache",
         {Bits(0.0f), 2, 7, 0, 0, 0, Bits(9.0f), 0, 0, 0, 0, Bits(4.0f), Bits(kInfinity), 0},
         4.0f},
        {"key count -1",
         {Bits(0.0f), 1, 0, 0, 0, 0, Bits(4.0f), Bits(0.5f), 0xffffffffu, 0, 0, 0, 0, Bits(6.0f)},
         4.0f},
        {"key count 0", {Bits(0.0f), 0, Bits(0.5f), 1, 0, 0, 0, 0, Bits(4.0f)}, 4.0f},
        {"half a header", {Bits(0.0f)}, 0.0f},
    };
    for (const auto& row : rows)
    {
        // Exact-size copies, so that a read past the words is a heap overflow.
        std::vector<std::uint32_t> words(row.words);
        words.shrink_to_fit();
        StreamedOnlyClip hand(words, 1);
        SampleCacheOwner owner(hand.clip, 1);
        for (float t : {1.0f, 0.25f, 1.0f, 1000.0f})
        {
            SampleClip(hand.clip, t, *owner.cache, owner.output);
            EXPECT_LE(std::size_t(owner.cache->m_Cursor), words.size() * 4) << row.name;
        }
        EXPECT_EQ(row.curve0At1, SampleClipCurve(hand.clip, 1.0f, *owner.cache, 0)) << row.name;
    }
}

TEST(ClipSampleCache, DenseStoreThatCannotBeReadSamplesZeros)
{
    std::vector<float> samples = {1.0f, 2.0f, 3.0f};
    samples.shrink_to_fit();
    DenseClip dense;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = 30.0f;
    dense.m_SampleArray.Set(samples.data());
    dense.m_SampleArraySize = 3;
    for (std::int32_t frames : {2, 0, -3})
    {
        dense.m_FrameCount = frames;
        float out[2] = {9.0f, 9.0f};
        SampleDenseClip(dense, out, 0.04f);
        EXPECT_EQ(0.0f, out[0]) << frames;
        EXPECT_EQ(0.0f, out[1]) << frames;
        EXPECT_EQ(0.0f, SampleDenseCurve(dense, 1, 0.04f)) << frames;
    }
}

// Several animators sample one clip on job workers, each with its own cache.
// Resolving the clip's offsets must only read the shared blob: a write of
// the cached address on every resolution is a race ThreadSanitizer reports.
TEST(ClipSampleCache, TwoThreadsSampleOneClipWithoutWritingIt)
{
    MuscleClipDescription description = CubicCurves();
    description.denseCurveCount = 1;
    description.denseFrameCount = 4;
    description.denseSampleRate = 2.0f;
    description.denseSamples = {0.0f, 1.0f, 2.0f, 3.0f};
    description.constants = {5.0f};
    BuiltMuscleClip built(description);
    const Clip& clip = built.GetClip();
    const std::uint32_t count = GetClipCurveCount(clip);

    float sums[2] = {};
    // Both caches are made before either thread samples: the allocator's
    // lock would otherwise order one thread's whole run before the other's.
    std::latch made(2);
    auto sample = [&](float* sum)
    {
        SampleCacheOwner owner(clip, count);
        made.arrive_and_wait();
        for (int frame = 0; frame < 2000; ++frame)
        {
            SampleClip(clip, float(frame % 100) * 0.03f, *owner.cache, owner.output);
            *sum += owner.output[0] + owner.output[3] + owner.output[4];
        }
    };
    std::thread first(sample, &sums[0]);
    std::thread second(sample, &sums[1]);
    first.join();
    second.join();
    EXPECT_EQ(sums[0], sums[1]);
}
