/*
 * Turns a readable clip description into the flat records the runtime samples, placing all of them
 * in the caller's chained allocator. The keyed curves are merged into one time-ordered word
 * stream, the dense samples and constants are copied next, and the value slots are then checked
 * against the clip's curve count. The start and stop values come last because they are sampled
 * from the finished clip, so its arrays must be set before that step. A failed check returns null
 * and frees nothing already taken from that allocator.
 */
#include "Tools/AnimationBuilder/MuscleClipBuilder.h"

#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Math/Curves/KeyframeCurve.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>

namespace
{
// One curve's segment waiting inside its frame. The time is absent here because it is the key of
// the frame map.
struct PendingKey
{
    std::uint32_t curve;
    CurveCubicCoefficients cubic;
};

// Returns raw, uninitialised memory aligned to at least 16 bytes. Null means either a count of
// zero or a failed allocation, so callers must look at the count to tell the two apart.
template <class T> T* AllocateArray(kinevra::memory::ChainedAllocator& allocator, std::size_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    return static_cast<T*>(block);
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    // Copies the bits unchanged instead of converting the number: 1.0f becomes 0x3F800000, not 1.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

std::vector<std::uint32_t> BuildStreamedKeyStream(const std::vector<std::vector<Keyframe>>& curves)
{
    // Frames by time; inside a frame keys by curve index.
    std::map<float, std::vector<PendingKey>> frames;
    // Walking the curves in ascending order is what leaves the keys of a frame sorted by curve
    // index; nothing sorts them later.
    for (std::size_t c = 0; c < curves.size(); ++c)
    {
        const std::vector<Keyframe>& keys = curves[c];
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            PendingKey key{std::uint32_t(c), {}};
            // A key stores the cubic up to the next key of its curve. The last key has no next one
            // and sets only d, the constant term, so the curve stays at that value.
            if (i + 1 < keys.size())
                key.cubic =
                    CalculateHermiteCubic(keys[i + 1].time - keys[i].time, keys[i].value,
                                          keys[i + 1].value, keys[i].outSlope, keys[i + 1].inSlope);
            else
                key.cubic.d = keys[i].value;
            // Only exactly equal times share a frame; times that differ in the last bit make two
            // frames.
            frames[keys[i].time].push_back(key);
        }
    }
    std::vector<std::uint32_t> words;
    for (const auto& [time, keys] : frames)
    {
        // A frame is its time, its key count and five words per key. Two curves with keys at 0 and
        // 1 give two frames of 12 words, and the closing frame brings the stream to 26.
        words.push_back(FloatBits(time));
        words.push_back(std::uint32_t(keys.size()));
        for (const PendingKey& key : keys)
        {
            words.push_back(key.curve);
            words.push_back(FloatBits(key.cubic.a));
            words.push_back(FloatBits(key.cubic.b));
            words.push_back(FloatBits(key.cubic.c));
            words.push_back(FloatBits(key.cubic.d));
        }
    }
    // The closing frame: no sampled time reaches it.
    words.push_back(FloatBits(std::numeric_limits<float>::infinity()));
    // The closing frame has no keys. Because it is written even without curves, the stream has at
    // least two words.
    words.push_back(0);
    return words;
}

ClipMuscleConstant* BuildMuscleClip(const MuscleClipDescription& description,
                                    kinevra::memory::ChainedAllocator& allocator)
{
    // Multiplied in 64 bits so that large counts cannot wrap and pass the check; a negative frame
    // count is taken as 0. Three frames of four curves need 12 samples.
    const std::uint64_t denseValues =
        std::uint64_t(std::max(description.denseFrameCount, 0)) * description.denseCurveCount;
    ORVIX_CHECK(description.denseSamples.size() == denseValues, nullptr,
                "muscle clip: %zu dense samples for %d frames of %u curves",
                description.denseSamples.size(), description.denseFrameCount,
                description.denseCurveCount);

    void* constantBlock = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    void* clipBlock = allocator.Allocate(sizeof(Clip), 16);
    ORVIX_CHECK(constantBlock != nullptr && clipBlock != nullptr, nullptr,
                "muscle clip: no memory");
    ClipMuscleConstant* constant = new (constantBlock) ClipMuscleConstant();
    Clip* clip = new (clipBlock) Clip();
    constant->m_Clip.Set(clip);
    constant->m_StartTime = description.startTime;
    constant->m_StopTime = description.stopTime;

    const std::vector<std::uint32_t> stream = BuildStreamedKeyStream(description.streamedCurves);
    std::uint32_t* words = AllocateArray<std::uint32_t>(allocator, stream.size());
    float* dense = AllocateArray<float>(allocator, description.denseSamples.size());
    float* constants = AllocateArray<float>(allocator, description.constants.size());
    // A null words pointer is a failure in every case, since the stream is never empty. The other
    // two may be null when their source is empty.
    ORVIX_CHECK(words != nullptr && (dense != nullptr || description.denseSamples.empty()) &&
                    (constants != nullptr || description.constants.empty()),
                nullptr, "muscle clip: no memory");
    std::copy(stream.begin(), stream.end(), words);
    clip->m_StreamedClip.dataSize = std::uint32_t(stream.size());
    clip->m_StreamedClip.data.Set(words);
    clip->m_StreamedClip.curveCount = std::uint32_t(description.streamedCurves.size());

    std::copy(description.denseSamples.begin(), description.denseSamples.end(), dense);
    clip->m_DenseClip.m_FrameCount = description.denseFrameCount;
    clip->m_DenseClip.m_CurveCount = description.denseCurveCount;
    clip->m_DenseClip.m_SampleRate = description.denseSampleRate;
    clip->m_DenseClip.m_BeginTime = description.denseBeginTime;
    clip->m_DenseClip.m_SampleArraySize = std::uint32_t(description.denseSamples.size());
    clip->m_DenseClip.m_SampleArray.Set(dense);

    std::copy(description.constants.begin(), description.constants.end(), constants);
    clip->m_ConstantClip.dataSize = std::uint32_t(description.constants.size());
    clip->m_ConstantClip.data.Set(constants);

    // Asked of the clip itself, so it must follow the filling of all three parts.
    const std::uint32_t curveCount = GetClipCurveCount(*clip);
    for (const auto& [slot, curve] : description.slotCurves)
    {
        ORVIX_CHECK(slot >= 0 && slot < kMuscleSlotCount && curve >= -1 &&
                        curve < std::int32_t(curveCount),
                    nullptr, "muscle clip: slot %d names curve %d of %u", slot, curve, curveCount);
        // An index of -1 is accepted and leaves the slot without a curve. If a slot is listed
        // twice, the later pair wins.
        constant->m_IndexArray[slot] = curve;
    }

    // Start and stop values sampled through the runtime's own sampler.
    ValueDelta* deltas = AllocateArray<ValueDelta>(allocator, curveCount);
    ORVIX_CHECK(deltas != nullptr || curveCount == 0, nullptr, "muscle clip: no memory");
    kinevra::memory::KinevraAllocator scratch(kMemAnimation);
    ClipSampleCache* cache = CreateClipSampleCache(*clip, curveCount, scratch);
    float* values = CreateClipOutput(*clip, scratch);
    // Without curves there is nothing to sample, so missing buffers are no failure then.
    const bool sampled = curveCount == 0 || (cache != nullptr && values != nullptr);
    if (sampled && curveCount != 0)
    {
        SampleClip(*clip, description.startTime, *cache, values);
        // The start values must be copied out here, because the second SampleClip call writes into
        // the same buffer.
        for (std::uint32_t i = 0; i < curveCount; ++i)
            new (deltas + i) ValueDelta{values[i], 0.0f};
        SampleClip(*clip, description.stopTime, *cache, values);
        for (std::uint32_t i = 0; i < curveCount; ++i)
            deltas[i].m_Stop = values[i];
    }
    // Released before the check below, so that its early return cannot skip them.
    DestroyClipOutput(values, scratch);
    DestroyClipSampleCache(cache, scratch);
    ORVIX_CHECK(sampled, nullptr, "muscle clip: no memory");
    constant->m_ValueArrayDeltaCount = curveCount;
    constant->m_ValueArrayDelta.Set(deltas);
    return constant;
}
