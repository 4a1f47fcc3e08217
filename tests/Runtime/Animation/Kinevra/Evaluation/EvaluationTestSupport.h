// Clips for the evaluation tests: muscle constants built by the muscle-clip
// builder in their own chained allocator, and clips assembled by hand over
// caller-owned words, for the malformed streams a builder never writes.
#pragma once

#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/Clip.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

struct BuiltMuscleClip
{
    explicit BuiltMuscleClip(const MuscleClipDescription& description)
        : constant(BuildMuscleClip(description, allocator))
    {
        EXPECT_NE(nullptr, constant);
    }
    BuiltMuscleClip(const BuiltMuscleClip&) = delete;
    BuiltMuscleClip& operator=(const BuiltMuscleClip&) = delete;

    Clip& GetClip() const { return *constant->m_Clip; }

    kinevra::memory::ChainedAllocator allocator;
    ClipMuscleConstant* constant;
};

// A key with both slopes given.
inline Keyframe Key(float time, float value, float slope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

// value0 to value1 in a straight line over duration seconds.
inline std::vector<Keyframe> Line(float value0, float value1, float duration = 2.0f)
{
    const float slope = (value1 - value0) / duration;
    return {Key(0.0f, value0, slope), Key(duration, value1, slope)};
}

// A 2-second clip whose (slot, keys) pairs each drive their slot by a
// streamed curve of their own.
inline MuscleClipDescription
DescribeSlotCurves(const std::vector<std::pair<int, std::vector<Keyframe>>>& curves)
{
    MuscleClipDescription description;
    description.stopTime = 2.0f;
    for (const auto& [slot, keys] : curves)
    {
        description.slotCurves.push_back({slot, std::int32_t(description.streamedCurves.size())});
        description.streamedCurves.push_back(keys);
    }
    return description;
}

inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A clip of streamed curves only over words it does not own.
struct StreamedOnlyClip
{
    StreamedOnlyClip(const std::vector<std::uint32_t>& words, std::uint32_t curveCount)
    {
        clip.m_StreamedClip.dataSize = std::uint32_t(words.size());
        clip.m_StreamedClip.data.Set(const_cast<std::uint32_t*>(words.data()));
        clip.m_StreamedClip.curveCount = curveCount;
    }
    Clip clip;
};
