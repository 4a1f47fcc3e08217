// CompressedAnimationCurve: the stored form of one rotation curve of a
// compressed clip. Key times become hundredths of a second (truncated,
// counted from the smaller of 0 and the first time, stored as deltas), values
// 32 bits per quaternion (the largest component dropped, its sign kept), and
// tangents 6 bits per component against their range: in-slopes only when
// every key's in-slope equals its out-slope, in- then out-slopes otherwise.
// The encoding is lossy by design; clips work with the decompressed curves.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"

#include <string>

struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    std::int32_t m_PreInfinity = 0;
    std::int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void CompressQuaternionCurve(const AnimationClip::QuaternionCurve& curve);
    // Stored counts that disagree stay inside the arrays: the key count is
    // that of the times, cut to that of the values when the values hold
    // fewer; keys past the stored slopes get zero slopes.
    void DecompressQuaternionCurve(AnimationClip::QuaternionCurve& curve) const;
};

// Times to m_Times (deltas of truncated hundredths from min(0, first time)).
void CompressKeyTimes(PackedIntVector& times, const float* keyTimes, std::size_t count);
// Up to count times from m_Times into keyTimes (a running sum times 0.01);
// false, writing nothing, for an inconsistent record.
bool DecompressKeyTimes(const PackedIntVector& times, float* keyTimes, std::size_t count);
