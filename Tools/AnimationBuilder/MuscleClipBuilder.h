// Builds a clip's muscle constant from readable curve descriptions: keyed
// float curves become the streamed key stream (one Hermite cubic per
// segment, frames in time order, a closing frame later than any sampled
// time), dense curves keep their sampled frames, constant curves their value;
// the value slots name the curves that drive them, and each curve's start and
// stop value is sampled at the clip's start and stop time. For tests,
// benchmarks and the data builder; runs on one thread.
#pragma once

#include "Runtime/Base/Math/Curves/Keyframe.h"

#include <cstdint>
#include <vector>

struct ClipMuscleConstant;
namespace kinevra::memory
{
class ChainedAllocator;
}

struct MuscleClipDescription
{
    // Curves 0 to n-1: keys sorted by time. A curve holds its last key's
    // value after it and samples 0 before its first key.
    std::vector<std::vector<Keyframe>> streamedCurves;
    // The next curves: denseFrameCount frames of denseCurveCount values,
    // frame after frame.
    std::uint32_t denseCurveCount = 0;
    std::int32_t denseFrameCount = 0;
    float denseSampleRate = 0.0f;
    float denseBeginTime = 0.0f;
    std::vector<float> denseSamples;
    // The last curves: one value each.
    std::vector<float> constants;
    // (value slot, clip curve index) pairs; every other slot stays -1.
    std::vector<std::pair<int, std::int32_t>> slotCurves;
    float startTime = 0.0f;
    float stopTime = 1.0f;
};

// The streamed key stream alone, as words: what the clip's StreamedClip
// stores for these curves.
std::vector<std::uint32_t> BuildStreamedKeyStream(const std::vector<std::vector<Keyframe>>& curves);

// The constant and every record it points to, in allocator; null (reported)
// when a description is inconsistent or memory runs out. The caller sets the
// looping and root-motion settings on the result.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipDescription& description,
                                    kinevra::memory::ChainedAllocator& allocator);
