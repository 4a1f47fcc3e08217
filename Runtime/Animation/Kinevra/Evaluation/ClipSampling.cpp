/*
 * Works out a clip's local time and spreads its flat curve values over the structures that
 * evaluation uses. Generic values go through the binding map, whose index arrays name the first
 * curve of each slot, with a negative index for a slot the clip does not drive. Humanoid values go
 * through the muscle constant's slot lookup, with a default for slots without a curve. Both routes
 * can read either a sampled clip output or the clip's stored start and stop values, since one
 * curve index addresses both. The clip output must already have been sampled for the wanted time
 * before it is passed in.
 */
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Calls visit(valueCount, values, defaults, mask, indices, components, w) for
// the position, quaternion and scale slots: the four-float slots a clip
// drives, with the count of curves each value takes and the lane-3 value of
// a three-component one.
template <class Visit>
void ForEachVectorSlot(const ClipBindingMap& map, ValueArray& values, const ValueArray& defaults,
                       ValueArrayMask& mask, Visit&& visit)
{
    // The counts of values, defaults and mask are passed separately because they may differ; the
    // visitor checks each one. The unused fourth lane is 0 for a position and 1 for a scale.
    visit(values.m_PositionCount, values.m_PositionValues.Get(), defaults.m_PositionValues.Get(),
          defaults.m_PositionCount, mask.m_PositionValues.Get(), mask.m_PositionCount,
          map.m_PositionIndices.Get(), 3, 0.0f);
    visit(values.m_QuaternionCount, values.m_QuaternionValues.Get(),
          defaults.m_QuaternionValues.Get(), defaults.m_QuaternionCount,
          mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, map.m_QuaternionIndices.Get(), 4,
          0.0f);
    visit(values.m_ScaleCount, values.m_ScaleValues.Get(), defaults.m_ScaleValues.Get(),
          defaults.m_ScaleCount, mask.m_ScaleValues.Get(), mask.m_ScaleCount,
          map.m_ScaleIndices.Get(), 3, 1.0f);
}

float4 ReadVector(const float* source, int components, float w)
{
    // With three components, source[3] is the next curve's value or lies past the end of the
    // output, so it is not read.
    return float4(source[0], source[1], source[2], components == 4 ? source[3] : w);
}

// A curve index the delta table can answer for all components, or -1.
std::int32_t DeltaIndex(std::int16_t index, int components, std::uint32_t deltaCount)
{
    // The sign is tested first: as an unsigned number, -1 plus 4 components would wrap to 3 and
    // pass. With 10 deltas and 4 components, index 6 is the last that fits (6 + 4 = 10); 7 gives
    // -1.
    return index >= 0 && std::uint32_t(index) + std::uint32_t(components) <= deltaCount ? index
                                                                                        : -1;
}

// The value of a humanoid slot: read(index) for a slot with a curve below
// valueCount, else the slot's default.
template <class Read>
float SlotValue(const ClipMuscleConstant& constant, std::size_t valueCount, int slot, Read&& read)
{
    // read runs only for an index the lookup accepted, so passing a value count of 0 is how
    // callers without an array get defaults throughout.
    const std::int32_t index = GetMuscleSlotIndex(constant, valueCount, slot);
    return index < 0 ? GetMuscleSlotDefault(slot) : read(index);
}

template <class Read>
void ReadHumanTransform(const ClipMuscleConstant& constant, std::size_t valueCount, int firstSlot,
                        Read&& read, xform& x)
{
    // Seven slots in a row: three for the translation, then x, y, z and w of the rotation. The
    // scale is not written, so the caller deals with it where it matters.
    auto v = [&](int offset) { return SlotValue(constant, valueCount, firstSlot + offset, read); };
    x.t = float4(v(0), v(1), v(2), 0.0f);
    // The four components come from separate curves, and interpolating each on its own does not
    // keep the quaternion at unit length.
    x.q = QuaternionNormalize(float4(v(3), v(4), v(5), v(6)));
}

// The humanoid slots in their fixed order: root 7-13, four goals of seven
// from 14, 52 muscles from 42, twenty fingers per hand from 94 and 114, seven
// translation DoFs of three from 134.
template <class Read>
void FillHumanPose(const ClipMuscleConstant& constant, std::size_t valueCount, Read&& read,
                   HumanPose& pose)
{
    constexpr int kRootSlot = 7;
    constexpr int kGoalSlot = 14;
    constexpr int kMuscleSlot = 42;
    constexpr int kLeftFingerSlot = 94;
    constexpr int kRightFingerSlot = 114;
    constexpr int kTDoFSlot = 134;
    auto v = [&](int slot) { return SlotValue(constant, valueCount, slot, read); };

    ReadHumanTransform(constant, valueCount, kRootSlot, read, pose.m_RootX);
    // No slot carries a root scale, so it is set to one here.
    pose.m_RootX.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    // Each goal takes seven slots, so goal 2 starts at 14 + 7 * 2 = 28, and the fourth ends at 41,
    // just before the muscles.
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        ReadHumanTransform(constant, valueCount, kGoalSlot + 7 * goal, read,
                           pose.m_GoalArray[goal].m_X);
    for (int m = 0; m < HumanPose::kDoFCount; ++m)
        pose.m_DoFArray[m] = v(kMuscleSlot + m);
    // The two hands use adjacent ranges: finger value 19 is slot 113 on the left and 133 on the
    // right.
    for (int d = 0; d < HandPose::kDoFCount; ++d)
    {
        pose.m_LeftHandPose.m_DoFArray[d] = v(kLeftFingerSlot + d);
        pose.m_RightHandPose.m_DoFArray[d] = v(kRightFingerSlot + d);
    }
    // Three slots per translation: k = 2 reads 140, 141 and 142.
    for (int k = 0; k < HumanPose::kTDoFCount; ++k)
        pose.m_TDoFArray[k] =
            float4(v(kTDoFSlot + 3 * k), v(kTDoFSlot + 3 * k + 1), v(kTDoFSlot + 3 * k + 2), 0.0f);
}
} // namespace

float ComputeClipTime(bool loop, float& normalizedClipTimeOut, float& wholeCyclesOut, bool negative,
                      float normalizedTime, float startTime, float stopTime, float cycleOffsetSum,
                      float speed)
{
    float whole = 0.0f;
    // Both parts keep the sign of the sum. A time of 2.25 with offset 0.5 gives 2 whole cycles and
    // fraction 0.75; with start 1 and stop 3 that is clip time 2.5.
    const float fraction = modff(normalizedTime + cycleOffsetSum, &whole);
    wholeCyclesOut = whole;
    float u;
    // A looping clip before time zero has a negative fraction, which adding 1 turns into a
    // position from the start: -0.25 becomes 0.75. The negative argument must therefore agree with
    // the sign of the sum. A clip that does not loop clamps the normalized time and leaves the
    // offset out, though the offset still counts in wholeCyclesOut.
    if (loop)
        u = negative ? fraction + 1.0f : fraction;
    else
        u = normalizedTime < 0.0f ? 0.0f : (normalizedTime > 1.0f ? 1.0f : normalizedTime);
    // Reverse playback mirrors the position, so 0.75 becomes 0.25. signbit also treats a speed of
    // -0.0 as reverse, which a test against zero would not.
    if (std::signbit(speed))
        u = 1.0f - u;
    normalizedClipTimeOut = u;
    return startTime + (stopTime - startTime) * u;
}

std::uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip == nullptr ? 0 : GetClipCurveCount(*clip);
}

void CopyClipOutputToValues(const ValueArray& defaultValues, const float* clipOutput,
                            const ClipBindingMap& map, std::uint32_t discreteStride,
                            ValueArray& values, ValueArrayMask& mask, std::uint8_t missingFlag)
{
    // Decides the flag of slots without a curve: zero leaves the mask showing just what the clip
    // drives, and any other value marks the undriven slots as well.
    const bool missing = missingFlag != 0;
    ForEachVectorSlot(map, values, defaultValues, mask,
                      [&](std::uint32_t count, float4* out, const float4* defaults,
                          std::uint32_t defaultCount, bool* flags, std::uint32_t flagCount,
                          const std::int16_t* indices, int components, float w)
                      {
                          for (std::uint32_t j = 0; j < count; ++j)
                          {
                              // A missing index array means that no slot of this kind is bound.
                              const std::int16_t k = indices != nullptr ? indices[j] : -1;
                              const bool bound = k >= 0;
                              // All curves of a bound slot must lie inside clipOutput: k to k + 2,
                              // or k to k + 3 for a quaternion.
                              if (bound)
                                  out[j] = ReadVector(clipOutput + k, components, w);
                              else if (j < defaultCount)
                                  out[j] = defaults[j];
                              if (j < flagCount)
                                  flags[j] = bound ? true : missing;
                          }
                      });

    const float* floatDefaults = defaultValues.m_FloatValues.Get();
    const std::int16_t* floatIndices = map.m_FloatIndices.Get();
    float* floats = values.m_FloatValues.Get();
    bool* floatFlags = mask.m_FloatValues.Get();
    for (std::uint32_t j = 0; j < values.m_FloatCount; ++j)
    {
        const std::int16_t k = floatIndices != nullptr ? floatIndices[j] : -1;
        if (k >= 0)
            floats[j] = clipOutput[k];
        else if (j < defaultValues.m_FloatCount)
            floats[j] = floatDefaults[j];
        if (j < mask.m_FloatCount)
            floatFlags[j] = k >= 0 ? true : missing;
    }

    const std::int32_t* intDefaults = defaultValues.m_IntValues.Get();
    const std::int16_t* intIndices = map.m_IntIndices.Get();
    const std::uint8_t* table = map.m_DiscreteValues.Get();
    std::int32_t* ints = values.m_IntValues.Get();
    bool* intFlags = mask.m_IntValues.Get();
    for (std::uint32_t j = 0; j < values.m_IntCount; ++j)
    {
        const std::int16_t k = intIndices != nullptr ? intIndices[j] : -1;
        // Written before the table lookup, so a sampled index outside the table leaves the default
        // in place.
        const std::int32_t fallback = j < defaultValues.m_IntCount ? intDefaults[j] : ints[j];
        ints[j] = fallback;
        if (k >= 0 && table != nullptr)
        {
            // Truncated toward zero; negatives (and NaN) read the first entry.
            const float sampled = clipOutput[k];
            // With three entries, 1.9 selects entry 1, while 3.2 gives 3, which fails the test
            // below. Converting a float beyond the range of the integer is undefined, so values
            // from 4294967040 (the largest float below 2^32) upwards are replaced by the entry
            // count, which fails in the same way.
            const std::uint32_t entry =
                sampled > 0.0f
                    ? (sampled < 4294967040.0f ? std::uint32_t(sampled) : map.m_DiscreteValueCount)
                    : 0u;
            // The offset is computed in 64 bits to avoid wrapping, and the copy works for a stride
            // that does not keep the entries aligned.
            if (entry < map.m_DiscreteValueCount)
                std::memcpy(&ints[j], table + std::uint64_t(entry) * discreteStride,
                            sizeof(std::int32_t));
        }
        if (j < mask.m_IntCount)
            intFlags[j] = k >= 0 ? true : missing;
    }
}

// Writes a slot only when its mask flag is set and the delta table covers all its components;
// other slots keep their contents in both arrays. Integer slots are not touched.
void FillClipStartStopValues(const ClipMuscleConstant& constant, const ClipBindingMap& map,
                             const ValueArrayMask& mask, ValueArray& startValues,
                             ValueArray& stopValues)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    // A null table counts as empty, so DeltaIndex rejects every index and nothing below reads
    // through the pointer.
    const std::uint32_t deltaCount = deltas == nullptr ? 0 : constant.m_ValueArrayDeltaCount;

    auto vectorSlot = [&](std::uint32_t count, float4* start, float4* stop, std::uint32_t stopCount,
                          const bool* flags, std::uint32_t flagCount, const std::int16_t* indices,
                          int components, float w)
    {
        // The arrays may differ in length, and the walk ends with the shortest of them.
        for (std::uint32_t j = 0; j < count && j < stopCount && j < flagCount; ++j)
        {
            const std::int32_t k =
                indices != nullptr ? DeltaIndex(indices[j], components, deltaCount) : -1;
            if (!flags[j] || k < 0)
                continue;
            // Deltas are stored per curve, so a vector's components are consecutive entries, in
            // the same order as in the clip output.
            const ValueDelta* d = deltas + k;
            start[j] = float4(d[0].m_Start, d[1].m_Start, d[2].m_Start,
                              components == 4 ? d[3].m_Start : w);
            stop[j] =
                float4(d[0].m_Stop, d[1].m_Stop, d[2].m_Stop, components == 4 ? d[3].m_Stop : w);
        }
    };
    vectorSlot(startValues.m_PositionCount, startValues.m_PositionValues.Get(),
               stopValues.m_PositionValues.Get(), stopValues.m_PositionCount,
               mask.m_PositionValues.Get(), mask.m_PositionCount, map.m_PositionIndices.Get(), 3,
               0.0f);
    vectorSlot(startValues.m_QuaternionCount, startValues.m_QuaternionValues.Get(),
               stopValues.m_QuaternionValues.Get(), stopValues.m_QuaternionCount,
               mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, map.m_QuaternionIndices.Get(),
               4, 0.0f);
    vectorSlot(startValues.m_ScaleCount, startValues.m_ScaleValues.Get(),
               stopValues.m_ScaleValues.Get(), stopValues.m_ScaleCount, mask.m_ScaleValues.Get(),
               mask.m_ScaleCount, map.m_ScaleIndices.Get(), 3, 1.0f);

    const std::int16_t* floatIndices = map.m_FloatIndices.Get();
    const bool* floatFlags = mask.m_FloatValues.Get();
    float* start = startValues.m_FloatValues.Get();
    float* stop = stopValues.m_FloatValues.Get();
    const std::uint32_t floatCount =
        std::min({startValues.m_FloatCount, stopValues.m_FloatCount, mask.m_FloatCount});
    for (std::uint32_t j = 0; j < floatCount; ++j)
    {
        // A float needs a single delta: with 10 deltas, index 9 is still accepted.
        const std::int32_t k =
            floatIndices != nullptr ? DeltaIndex(floatIndices[j], 1, deltaCount) : -1;
        if (!floatFlags[j] || k < 0)
            continue;
        start[j] = deltas[k].m_Start;
        stop[j] = deltas[k].m_Stop;
    }
}

void HumanPoseFromClipOutput(const ClipMuscleConstant& constant, const float* clipOutput,
                             HumanPose& pose)
{
    // Without an output the count is 0, so the whole pose is built from the slot defaults and the
    // null pointer is never read.
    const std::size_t count = clipOutput == nullptr ? 0 : GetClipCurveCount(constant);
    FillHumanPose(
        constant, count, [&](std::int32_t index) { return clipOutput[index]; }, pose);
}

void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* valueDeltas,
                                  HumanPose& pose)
{
    // The same fill as from a clip output, but reading each curve's stored start value, so the
    // clip need not be sampled. Without deltas the pose again consists of defaults.
    const std::size_t count = valueDeltas == nullptr ? 0 : constant.m_ValueArrayDeltaCount;
    FillHumanPose(
        constant, count, [&](std::int32_t index) { return valueDeltas[index].m_Start; }, pose);
}
