// A clip playable's per-frame reading of its clip: the playable's time turned
// into the clip's own time (looping, cycle offset, reverse play, clamping),
// the sampled curve values copied into the evaluation's values and mask
// through the clip's binding map, the start and stop values that loop-pose
// correction and start-relative evaluation need, and a human pose read out
// of the sampled values or the clip's start values.
//
// Pure functions of their arguments on caller-owned arrays; no allocation.
// Clip playables run them on job workers; the clip constant is shared and
// only read.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>

struct ClipMuscleConstant;
struct HumanPose;
struct ValueArray;
struct ValueArrayMask;
struct ValueDelta;

// What the clip playable hands to one evaluation of its clip.
struct ClipInput
{
    // The playable's time over the clip's length (0 for a clip of length 0).
    float normalizedTime = 0.0f;
    float previousNormalizedTime = 0.0f;
    // Read only by the humanoid evaluation.
    std::int32_t targetIndex = 0;
    float targetTime = 0.0f;
    // Only the sign bit is read: a negative speed, -0 included, plays back.
    float speed = 1.0f;
    // Read only by the humanoid evaluation.
    std::uint8_t mirror = 0;
    // Added to the clip's m_CycleOffset.
    float cycleOffset = 0.0f;
};

// Which clip output drives each value of a target ValueArray: per slot
// (position, quaternion, scale, float, int) one entry per value of that slot,
// the clip-output position of the curve's first component (three for a
// position or scale, four for a quaternion) or -1. Integer curves index the
// discrete value table: m_DiscreteValueCount entries of 32 bits, the stride
// between them given with each copy. Built by the binding code, the five
// index arrays owned by the clip binding entry that holds the map.
struct ClipBindingMap
{
    OffsetPtr<std::int16_t> m_PositionIndices;
    OffsetPtr<std::int16_t> m_QuaternionIndices;
    OffsetPtr<std::int16_t> m_ScaleIndices;
    OffsetPtr<std::int16_t> m_FloatIndices;
    OffsetPtr<std::int16_t> m_IntIndices;
    // Not owned; null when the clip drives no integer value.
    OffsetPtr<const std::uint8_t> m_DiscreteValues;
    std::uint32_t m_DiscreteValueCount = 0;

    ClipBindingMap() = default;
    ClipBindingMap(const ClipBindingMap&) = delete;
    ClipBindingMap& operator=(const ClipBindingMap&) = delete;
};

// The clip time of normalizedTime: the whole part of normalizedTime +
// cycleOffsetSum (truncated toward zero) goes to wholeCyclesOut; a looping
// clip plays the fraction (plus 1 when negative, which callers take from the
// current time), another clamps normalizedTime to [0, 1] and ignores the
// offset; a set sign bit of speed plays it backwards. The normalized clip
// time goes to normalizedClipTimeOut.
float ComputeClipTime(bool loop, float& normalizedClipTimeOut, float& wholeCyclesOut, bool negative,
                      float normalizedTime, float startTime, float stopTime, float cycleOffsetSum,
                      float speed);

// Streamed, dense and constant curves of the constant's clip; 0 without one.
std::uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);

// Every value of the five slots of values from clipOutput through the map, a
// value without a curve from defaultValues (same shape). Each mask flag
// becomes 1 for a value with a curve, missingFlag otherwise. An integer value
// reads the table entry at (sampled value truncated, negatives 0) x
// discreteStride bytes; an entry past the table, or any entry when there is
// no table, gives the default.
void CopyClipOutputToValues(const ValueArray& defaultValues, const float* clipOutput,
                            const ClipBindingMap& map, std::uint32_t discreteStride,
                            ValueArray& values, ValueArrayMask& mask, std::uint8_t missingFlag);
// The start and stop value of every masked position, quaternion, scale and
// float value with a curve, from the constant's m_ValueArrayDelta. Values
// without a curve, or whose curve has no delta entry, keep what startValues
// and stopValues hold (their defaults).
void FillClipStartStopValues(const ClipMuscleConstant& constant, const ClipBindingMap& map,
                             const ValueArrayMask& mask, ValueArray& startValues,
                             ValueArray& stopValues);

// Root, goal transforms and DoFs of pose from the humanoid slots of the
// sampled values; a slot without a curve reads 0 (a rotation's w 1). Other
// members keep their values.
void HumanPoseFromClipOutput(const ClipMuscleConstant& constant, const float* clipOutput,
                             HumanPose& pose);
// The same from the curves' start values (valueDeltas: the constant's
// m_ValueArrayDelta, m_ValueArrayDeltaCount of them).
void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* valueDeltas,
                                  HumanPose& pose);
