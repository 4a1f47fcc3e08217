/*
 * Checks keyframe curves: scalar ones in depth, vector and quaternion ones through their clamped
 * evaluation. The scalar tests build curves from keys, sample them and compare the results with
 * worked values or with EvaluateWithoutCache as the reference. Evaluate changes state: it stores a
 * segment's polynomial and the time window it covers, so the order of samples within a test
 * decides which calls hit and which miss. CurveProbe opens that state to the tests, and edits of
 * keys or wrap modes must reset it.
 */
#include "Runtime/Base/Math/Curves/AnimationCurve.h"

#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Plays two parts below: as a slope it marks a stepped segment, and as a cache start time it marks
// a cache that holds nothing.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Exposes the caches so tests can see hits, misses and validity windows.
class CurveProbe : public AnimationCurve
{
public:
    using KeyframeCurve<float>::m_Cache;
    using KeyframeCurve<float>::m_ClampCache;
};

// Sets both slopes by hand, so the expected polynomial depends on nothing but the arguments.
Keyframe Key(float time, float value, float inSlope, float outSlope)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

// With slope 1 throughout, the value equals the time inside [0, lastTime]. The result of a sample
// therefore shows directly which time the wrap mode mapped it to.
CurveProbe LinearCurve(float lastTime, int pre, int post)
{
    CurveProbe curve;
    curve.AddKey(Key(0.0f, 0.0f, 1.0f, 1.0f));
    curve.AddKey(Key(lastTime, lastTime, 1.0f, 1.0f));
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}
} // namespace

TEST(AnimationCurve, ClampedEndsAndCacheWindows)
{
    CurveProbe curve = LinearCurve(1.0f, kCurveWrapClamp, kCurveWrapClamp);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
        EXPECT_FLOAT_EQ(curve.Evaluate(t), t);
    // The four samples fall into one segment, so the window left behind spans exactly its two
    // keys.
    EXPECT_EQ(curve.m_Cache.time, 0.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, 1.0f);

    // Past the last key a clamped curve is constant, so a single window that never ends covers the
    // rest.
    EXPECT_EQ(curve.Evaluate(5.0f), 1.0f);
    EXPECT_EQ(curve.m_Cache.time, 1.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, kInfinity);

    // A hit uses the cached polynomial as is; a miss recomputes it.
    curve.m_Cache.d = 42.0f;
    // 7 lies in the window [1, infinity) left by the sample at 5, so the planted 42 comes back.
    // The sample at 0.5 then leaves that window and replaces the cache, which is why the second
    // sample at 7 gives the true value 1.
    EXPECT_EQ(curve.Evaluate(7.0f), 42.0f);
    EXPECT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(curve.Evaluate(7.0f), 1.0f);

    // Below the first key the window is 1000 time units deep.
    EXPECT_EQ(curve.Evaluate(-5.0f), 0.0f);
    // The window starts 1000 before the sampled time, -5 - 1000 = -1005, and ends at the first
    // key.
    EXPECT_EQ(curve.m_Cache.time, -1005.0f);
    EXPECT_EQ(curve.m_Cache.timeEnd, 0.0f);

    // The clamp evaluation has its own cache.
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 0.5f);
    EXPECT_EQ(curve.m_ClampCache.time, 0.0f);
    EXPECT_EQ(curve.m_Cache.time, -1005.0f);
    // Both samples lie outside the keys and take the value of the nearest end key.
    EXPECT_EQ(curve.EvaluateClamp(-2.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(3.0f), 1.0f);

    // Any change of keys or modes invalidates both caches.
    curve.SetPostInfinity(kCurveWrapRepeat);
    // A window that starts at infinity holds no finite time, so the next sample must recompute.
    // The search hint goes back to 0 as well.
    EXPECT_EQ(curve.m_Cache.time, kInfinity);
    EXPECT_EQ(curve.m_ClampCache.time, kInfinity);
    EXPECT_EQ(curve.m_Cache.index, 0);
}

TEST(AnimationCurve, RepeatAndPingPongWrap)
{
    CurveProbe repeat = LinearCurve(2.0f, kCurveWrapRepeat, kCurveWrapRepeat);
    // The period is 2, so 3 maps to 3 - 2 = 1. Below, -1 maps to -1 + 2 = 1, -6.5 to -6.5 + 8 =
    // 1.5 and 7.25 to 7.25 - 6 = 1.25.
    EXPECT_FLOAT_EQ(repeat.Evaluate(3.0f), 1.0f);
    // The cache covers the repetition that holds t.
    EXPECT_EQ(repeat.m_Cache.time, 2.0f);
    // The window is in unwrapped time: the second repetition runs from 2 to 4, so the sample at
    // 3.5 can reuse it.
    EXPECT_EQ(repeat.m_Cache.timeEnd, 4.0f);
    EXPECT_FLOAT_EQ(repeat.Evaluate(3.5f), 1.5f);
    EXPECT_FLOAT_EQ(repeat.Evaluate(-1.0f), 1.0f);
    EXPECT_FLOAT_EQ(repeat.Evaluate(-6.5f), 1.5f);
    EXPECT_FLOAT_EQ(repeat.EvaluateWithoutCache(7.25f), 1.25f);

    CurveProbe pingPong = LinearCurve(2.0f, kCurveWrapPingPong, kCurveWrapPingPong);
    // There and back takes 4 units. 3 is on the way back, 4 - 3 = 1; 4.5 has started the next
    // round, 4.5 - 4 = 0.5; and -0.5 mirrors to 0.5.
    EXPECT_FLOAT_EQ(pingPong.EvaluateWithoutCache(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(pingPong.EvaluateWithoutCache(4.5f), 0.5f);
    EXPECT_FLOAT_EQ(pingPong.Evaluate(4.5f), 0.5f);
    EXPECT_FLOAT_EQ(pingPong.Evaluate(-0.5f), 0.5f);

    // The pre mode governs times before the first key and the post mode those after the last. For
    // example, ping-pong takes 6.5 to 6.5 - 4 = 2.5, which lies on the way back and gives 4 - 2.5
    // = 1.5. A time between the keys, such as 1.5, stays as it is.
    struct WrapCase
    {
        int pre, post;
        float t, wrapped;
    } cases[] = {
        {kCurveWrapClamp, kCurveWrapClamp, -3.0f, 0.0f},
        {kCurveWrapClamp, kCurveWrapClamp, 9.0f, 2.0f},
        {kCurveWrapClamp, kCurveWrapRepeat, 5.0f, 1.0f},
        {kCurveWrapPingPong, kCurveWrapClamp, -3.0f, 1.0f},
        {kCurveWrapRepeat, kCurveWrapRepeat, 1.5f, 1.5f},
        {kCurveWrapPingPong, kCurveWrapPingPong, 6.5f, 1.5f},
    };
    for (const WrapCase& c : cases)
    {
        const CurveProbe curve = LinearCurve(2.0f, c.pre, c.post);
        EXPECT_FLOAT_EQ(curve.WrapTime(c.t), c.wrapped) << c.pre << " " << c.post << " " << c.t;
    }
}

TEST(AnimationCurve, DegenerateSegmentsAndSteps)
{
    // Two keys at one time: the cached span is raised to 1e-4, direct
    // evaluation takes the left value.
    CurveProbe same;
    const Keyframe keys[2] = {Key(1.0f, 0.0f, 0.0f, 0.0f), Key(1.0f, 5.0f, 0.0f, 0.0f)};
    same.AssignKeys(keys, 2);
    EXPECT_EQ(same.EvaluateWithoutCache(1.0f), 0.0f);
    CurveSegmentCache cache;
    // Dividing by the real span of zero would give infinities or NaN; the raised span keeps the
    // coefficients finite, and d is still the left value.
    same.CalculateCacheData(cache, 0, 1, 0.0f);
    EXPECT_TRUE(std::isfinite(cache.a) && std::isfinite(cache.b));
    EXPECT_EQ(cache.d, 0.0f);
    EXPECT_EQ(same.Evaluate(1.0f), 5.0f); // at the last key: clamped post
    same.SetPreInfinity(kCurveWrapRepeat);
    EXPECT_EQ(same.Evaluate(0.5f), 0.0f); // no period to repeat: the first key time

    // An infinite out slope holds the value until the next key.
    CurveProbe stepped;
    stepped.AddKey(Key(0.0f, 1.0f, 0.0f, kInfinity));
    stepped.AddKey(Key(1.0f, 3.0f, 0.0f, 0.0f));
    // 0.999 shows that the value does not start to move just before the next key; the jump to 3
    // comes exactly at time 1.
    for (float t : {0.0f, 0.5f, 0.999f})
    {
        EXPECT_EQ(stepped.Evaluate(t), 1.0f) << t;
        EXPECT_EQ(stepped.EvaluateWithoutCache(t), 1.0f) << t;
    }
    EXPECT_EQ(stepped.Evaluate(1.0f), 3.0f);
    EXPECT_EQ(stepped.m_Cache.a, 0.0f);

    // Bad segment indices are reported, the cache left alone.
    ConsoleCapture console;
    // A marker value: if the rejected call below wrote to the cache, 123 would be gone.
    cache.time = 123.0f;
    stepped.CalculateCacheData(cache, 0, 7, 0.0f);
    EXPECT_EQ(cache.time, 123.0f);
    EXPECT_TRUE(console.Contains("out of range"));
}

// The segment cubic a u^3 + b u^2 + c u + d that caches and polynomial forms share.
TEST(AnimationCurve, CubicCoefficientsOfASegment)
{
    struct Case
    {
        Keyframe left, right;
        CurveCubicCoefficients expected;
    };
    const Case cases[] = {
        // Flat: only d.
        {Key(0.0f, 2.0f, 0.0f, 0.0f), Key(1.0f, 2.0f, 0.0f, 0.0f), {0.0f, 0.0f, 0.0f, 2.0f}},
        // 0 -> 1 over 2 with zero slopes: a = -2 / 8, b = 3 / 4.
        {Key(1.0f, 0.0f, 0.0f, 0.0f), Key(3.0f, 1.0f, 0.0f, 0.0f), {-0.25f, 0.75f, 0.0f, 0.0f}},
        // Slopes 1 and -1 over 1 from 0 to 0: a = (1 - 1) / 1 = 0, b = -2 + 1 = -1.
        {Key(0.0f, 0.0f, 0.0f, 1.0f), Key(1.0f, 0.0f, -1.0f, 0.0f), {0.0f, -1.0f, 1.0f, 0.0f}},
        // Keys at one time: the span counts as 1e-4, a rise of 1 gives a = -2e12.
        {Key(0.5f, 0.0f, 0.0f, 0.0f), Key(0.5f, 1.0f, 0.0f, 0.0f), {-2e12f, 3e8f, 0.0f, 0.0f}},
        // Either infinite slope, of either sign, holds the left value.
        {Key(0.0f, 4.0f, 0.0f, kInfinity), Key(1.0f, 9.0f, 0.0f, 0.0f), {0.0f, 0.0f, 0.0f, 4.0f}},
        {Key(0.0f, 4.0f, 0.0f, 0.0f), Key(1.0f, 9.0f, -kInfinity, 0.0f), {0.0f, 0.0f, 0.0f, 4.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.left.time << " " << c.right.time);
        AnimationCurve curve;
        const Keyframe keys[2] = {c.left, c.right};
        curve.AssignKeys(keys, 2);
        // In a = (sum of slopes) / span^2 - 2 * rise / span^3, a slope of infinity would leave no
        // finite cubic, which is why stepped segments need a case of their own.
        const CurveCubicCoefficients cubic = curve.CalculateCubicCoefficients(0, 1);
        EXPECT_FLOAT_EQ(cubic.a, c.expected.a);
        EXPECT_FLOAT_EQ(cubic.b, c.expected.b);
        EXPECT_FLOAT_EQ(cubic.c, c.expected.c);
        EXPECT_FLOAT_EQ(cubic.d, c.expected.d);
    }

    // A step by a negative infinite slope holds like a positive one, in the
    // cache and in direct evaluation.
    CurveProbe stepped;
    stepped.AddKey(Key(0.0f, 1.0f, 0.0f, -kInfinity));
    stepped.AddKey(Key(1.0f, 3.0f, 0.0f, 0.0f));
    EXPECT_EQ(stepped.Evaluate(0.5f), 1.0f);
    EXPECT_EQ(stepped.EvaluateWithoutCache(0.5f), 1.0f);

    ConsoleCapture console;
    // Index 2 is one past the last of the two keys. The call reports it and returns coefficients
    // whose d is zero.
    const CurveCubicCoefficients missing = stepped.CalculateCubicCoefficients(1, 2);
    EXPECT_EQ(missing.d, 0.0f);
    EXPECT_TRUE(console.Contains("out of range"));
}

TEST(AnimationCurve, KeyEditing)
{
    CurveProbe curve;
    // The range of an empty curve is inverted, with the start above the end, so it cannot be
    // mistaken for a real interval. Sampling an empty curve gives 0.
    EXPECT_EQ(curve.GetRange(), std::make_pair(kInfinity, -kInfinity));
    EXPECT_EQ(curve.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamp(3.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateWithoutCache(3.0f), 0.0f);
    EXPECT_EQ(curve.GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetPostInfinity(), kCurveWrapClamp);

    // AddKey returns the index at which the key ends up. Keys stay sorted by time, so 3 goes
    // between 2 and 4 at index 1, and 0 goes to the front.
    EXPECT_EQ(curve.AddKey(Keyframe(2.0f, 20.0f)), 0);
    EXPECT_EQ(curve.Evaluate(-4.0f), 20.0f); // one key: its value everywhere
    EXPECT_EQ(curve.AddKey(Keyframe(4.0f, 40.0f)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(3.0f, 30.0f)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(0.0f, 0.0f)), 0);
    // Fills the cache first; otherwise the check for an invalidated cache below would pass without
    // AddKey doing anything.
    curve.Evaluate(3.5f);
    // A second key at an existing time is refused with -1 and the old key keeps its value, so
    // index 2 still holds 30 and not 99.
    EXPECT_EQ(curve.AddKey(Keyframe(3.0f, 99.0f)), -1);
    EXPECT_EQ(curve.m_Cache.time, kInfinity); // invalidated even without an insert
    ASSERT_EQ(curve.GetKeyCount(), 4);
    EXPECT_EQ(curve.GetKey(2).value, 30.0f);
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 4.0f));

    // The range is half open: indices 1 and 2 go, the keys at 2 and 3, which leaves those at 0 and
    // 4.
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 4.0f);

    ConsoleCapture console;
    // One range ends past the two keys and the other starts after its end. Each must log one line
    // and remove nothing.
    curve.RemoveKeys(1, 5);
    curve.RemoveKeys(2, 1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(ConsoleCapture::Lines().size(), 2u);
    EXPECT_TRUE(console.Contains("RemoveKeys range [1, 5)"));
}

TEST(AnimationCurve, ScaleTimeKeepsTheShape)
{
    CurveProbe curve, scaled;
    for (CurveProbe* c : {&curve, &scaled})
    {
        c->AddKey(Key(0.0f, 1.0f, 0.0f, 3.0f));
        c->AddKey(Key(1.0f, -2.0f, -1.0f, 0.5f));
        c->AddKey(Key(3.0f, 4.0f, 2.0f, 0.0f));
    }
    // Loads the cache with the unscaled shape, which ScaleTime has to discard.
    scaled.Evaluate(2.0f);
    scaled.ScaleTime(2.0f);
    EXPECT_EQ(scaled.m_Cache.time, kInfinity);
    // Stretching time by 2 keeps the values only if the slopes are halved along with it. The step
    // 0.125 is exact in binary, so the loop also reaches the last key at 3.
    for (float t = 0.0f; t <= 3.0f; t += 0.125f)
        EXPECT_NEAR(scaled.Evaluate(2.0f * t), curve.Evaluate(t), 1e-5f) << t;
}

TEST(AnimationCurve, SegmentSearchUsesTheHint)
{
    CurveProbe curve;
    for (int i = 0; i < 10; ++i)
        curve.AddKey(Keyframe(float(i), float(i * i)));
    // A hint may be right, one or more segments off, or no valid index at all (100, -7); the
    // answer must not depend on it. A time on a key belongs to the segment starting there, and
    // outside the keys both indices name the same end key.
    struct Case
    {
        int hint;
        float t;
        int lhs, rhs;
    } cases[] = {
        {2, 4.5f, 4, 5},  {2, 2.0f, 2, 3},  {5, 3.5f, 3, 4},  {2, 8.5f, 8, 9}, {100, 4.5f, 4, 5},
        {-7, 4.5f, 4, 5}, {0, -1.0f, 0, 0}, {0, 20.0f, 9, 9}, {9, 9.0f, 9, 9},
    };
    for (const Case& c : cases)
    {
        CurveSegmentCache cache;
        cache.index = c.hint;
        int lhs = -1, rhs = -1;
        curve.FindIndexForSampling(cache, c.t, lhs, rhs);
        EXPECT_EQ(lhs, c.lhs) << c.hint << " " << c.t;
        EXPECT_EQ(rhs, c.rhs) << c.hint << " " << c.t;
    }
}

TEST(AnimationCurve, CachedEvaluationMatchesDirectHermite)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    CurveProbe curve;
    float time = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        // The gap of at least 0.25 keeps the times strictly increasing, so no key is refused and
        // no segment is degenerate.
        time += 0.25f + std::fabs(value(random));
        curve.AddKey(Key(time, value(random), value(random), value(random)));
    }
    // Runs from before the first key to beyond the last. EvaluateClamp can be compared there too
    // because a new curve clamps at both ends.
    for (float t = -1.0f; t < time + 1.0f; t += 0.01f)
    {
        const float direct = curve.EvaluateWithoutCache(t);
        EXPECT_NEAR(curve.Evaluate(t), direct, 1e-4f) << t;
        EXPECT_NEAR(curve.EvaluateClamp(t), direct, 1e-4f) << t;
    }
    // Walking backwards exercises the hint's other direction.
    for (float t = time; t > 0.0f; t -= 0.37f)
        EXPECT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 1e-4f) << t;
}

TEST(AnimationCurve, ExtremeTimesStayInsideTheKeys)
{
    for (int mode : {kCurveWrapRepeat, kCurveWrapPingPong, kCurveWrapClamp})
    {
        CurveProbe curve = LinearCurve(2.0f, mode, mode);
        // 3e38 is close to the largest float, so adding to it or scaling it during the wrap could
        // overflow.
        for (float t : {1e30f, -1e30f, 3e38f, -3e38f})
        {
            EXPECT_TRUE(std::isfinite(curve.Evaluate(t))) << mode << " " << t;
            EXPECT_TRUE(std::isfinite(curve.EvaluateWithoutCache(t))) << mode << " " << t;
        }
        // Not finite in, not finite out, but no crash and no wild index.
        curve.Evaluate(std::numeric_limits<float>::quiet_NaN());
        curve.Evaluate(kInfinity);
        curve.EvaluateWithoutCache(-kInfinity);
        // An ordinary sample after the non-finite ones must still be right, so they may not leave
        // a cache that wrongly claims to cover 0.5.
        EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    }
}

TEST(ClampedCurves, VectorStepsPerComponentQuaternionAsAWhole)
{
    Vector3Curve vectors;
    KeyframeTpl<Vector3f> v[2] = {KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)),
                                  KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2))};
    // x steps through the left key's out slope and z through the right key's in slope, so both
    // hold 0. y has slope 2 at both ends and rises by 2 over 1, a straight line that gives 1 at
    // the middle.
    v[0].outSlope = Vector3f(kInfinity, 2, 2);
    v[1].inSlope = Vector3f(2, 2, kInfinity);
    vectors.AssignKeys(v, 2);
    EXPECT_VEC3_NEAR(vectors.EvaluateClamp(0.5f), Vector3f(0, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(vectors.EvaluateClamp(5.0f), Vector3f(2, 2, 2), 0.0f);
    EXPECT_VEC3_NEAR(vectors.EvaluateClamp(-5.0f), Vector3f(0, 0, 0), 0.0f);
    EXPECT_EQ(vectors.GetRange(), std::make_pair(0.0f, 1.0f));

    QuaternionCurve rotations;
    const Quaternionf q0(0, 0, 0, 1), q1(0, 0.6f, 0, 0.8f);
    KeyframeTpl<Quaternionf> q[2] = {KeyframeTpl<Quaternionf>(0.0f, q0),
                                     KeyframeTpl<Quaternionf>(1.0f, q1)};
    EXPECT_EQ(q[0].outSlope, Quaternionf(0, 0, 0, 0)); // not the identity
    rotations.AssignKeys(q, 2);
    // With zero slopes the midpoint is the plain average, (0, 0.3, 0, 0.9), which is shorter than
    // unit length.
    const Quaternionf smooth = rotations.EvaluateClamp(0.5f);
    EXPECT_NEAR(smooth.y, 0.3f, 1e-6f); // not normalised
    // One infinite component is enough to hold the whole quaternion; stepping w alone would mix
    // parts of two rotations.
    q[1].inSlope.w = kInfinity;
    rotations.AssignKeys(q, 2);
    EXPECT_EQ(rotations.EvaluateClamp(0.5f), q0);
    EXPECT_EQ(rotations.EvaluateClamp(2.0f), q1);
    EXPECT_EQ(QuaternionCurve().EvaluateClamp(1.0f), Quaternionf());
}
