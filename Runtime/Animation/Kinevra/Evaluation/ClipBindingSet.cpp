/*
 * Builds and frees the two records an Animator samples its clips with. The memory set is sized
 * from the binding set's entries, so their clips and curve counts must be filled in before
 * CreateClipMemorySet runs. Both create functions work in steps and stop at the first failed
 * allocation; the half-built record then goes to its own destroy function, which relies on each
 * count staying 0 until its array exists. The memory set keeps no pointer back to the binding set.
 */
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Internal/RecordAllocation.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include <algorithm>

namespace
{
using kinevra::memory::Allocator;

void FreeIndexArray(OffsetPtr<std::int16_t>& indices, Allocator& allocator)
{
    DeleteArray(indices.Get(), allocator);
    indices.Reset();
}

// The floats SampleClip writes for this clip and curve count, or the curve
// count when that is more: what a shared output must hold for the entry.
std::uint32_t OutputRoomFor(const Clip& clip, std::uint32_t curveCount)
{
    // SampleClip writes the streamed and dense curves whatever the curve count is, and constants
    // only up to it. For a clip of 19 curves, 15 of them streamed or dense, a curve count of 12
    // needs 15 floats, 17 needs 17, and 30 samples 19 but still gets room for 30.
    const std::uint32_t sampled =
        std::min(GetClipCurveCount(clip), std::max(curveCount, clip.m_StreamedClip.curveCount +
                                                                   clip.m_DenseClip.m_CurveCount));
    return std::max(sampled, curveCount);
}
} // namespace

ClipBindingSet* CreateClipBindingSet(std::uint32_t clipCount, std::uint32_t maskCount,
                                     std::uint32_t indexCount, Allocator& allocator)
{
    ClipBindingSet* set = NewRecord<ClipBindingSet>(allocator);
    if (set == nullptr)
        return nullptr;
    bool built = true;
    if (clipCount != 0)
    {
        // The product is taken in 64 bits so that a large clip count cannot wrap to a small block.
        // The block is raw storage, hence the placement new for each entry.
        void* block = allocator.Allocate(sizeof(ClipBindingEntry) * std::uint64_t(clipCount),
                                         alignof(ClipBindingEntry));
        if (block != nullptr)
        {
            set->clips = static_cast<ClipBindingEntry*>(block);
            for (std::uint32_t i = 0; i < clipCount; ++i)
                new (set->clips + i) ClipBindingEntry();
            // Set only once every entry is constructed, because the destroy function walks this
            // many entries and runs their destructors.
            set->clipCount = clipCount;
        }
        built = block != nullptr;
    }
    if (built && indexCount != 0)
    {
        set->indices = NewArray<std::int32_t>(allocator, indexCount, -1);
        set->indexCount = set->indices != nullptr ? indexCount : 0;
        built = set->indices != nullptr;
    }
    if (built && maskCount != 0)
    {
        set->masks = NewArray<ValueArrayMask*>(allocator, maskCount, nullptr);
        set->maskCount = set->masks != nullptr ? maskCount : 0;
        built = set->masks != nullptr;
    }
    if (!built)
    {
        DestroyClipBindingSet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyClipBindingSet(ClipBindingSet* set, Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (std::uint32_t i = 0; i < set->maskCount; ++i)
        DestroyValueArrayMask(set->masks[i], allocator);
    for (std::uint32_t i = 0; i < set->clipCount; ++i)
    {
        // Only the five index arrays belong to the entry; its clip and the map's discrete value
        // table are left alone. They must go before the block that holds the entries.
        ClipBindingMap& map = set->clips[i].bindingMap;
        FreeIndexArray(map.m_PositionIndices, allocator);
        FreeIndexArray(map.m_QuaternionIndices, allocator);
        FreeIndexArray(map.m_ScaleIndices, allocator);
        FreeIndexArray(map.m_FloatIndices, allocator);
        FreeIndexArray(map.m_IntIndices, allocator);
        set->clips[i].~ClipBindingEntry();
    }
    DeleteArray(set->clips, allocator);
    DeleteArray(set->indices, allocator);
    DeleteArray(set->masks, allocator);
    DestroyValueArrayConstant(set->valueConstant, allocator);
    DeleteRecord(set, allocator);
}

ClipMemorySet* CreateClipMemorySet(const ClipBindingSet& bindingSet, bool useBindingCurveCounts,
                                   Allocator& allocator)
{
    ClipMemorySet* set = NewRecord<ClipMemorySet>(allocator);
    if (set == nullptr)
        return nullptr;
    bool built = true;
    if (bindingSet.clipCount != 0)
    {
        set->caches = NewArray<ClipSampleCache*>(allocator, bindingSet.clipCount, nullptr);
        set->count = set->caches != nullptr ? bindingSet.clipCount : 0;
        built = set->caches != nullptr;
    }
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; built && i < set->count; ++i)
    {
        const ClipBindingEntry& entry = bindingSet.clips[i];
        const Clip* clip = entry.clip != nullptr ? entry.clip->m_Clip.Get() : nullptr;
        if (clip == nullptr)
            continue;
        // A negative curve count is taken as 0; converted directly, -1 would become 4294967295.
        const std::uint32_t curveCount = useBindingCurveCounts
                                             ? std::uint32_t(std::max(entry.curveCount, 0))
                                             : GetClipCurveCount(*clip);
        set->caches[i] = CreateClipSampleCache(*clip, curveCount, allocator);
        built = set->caches[i] != nullptr;
        // The buffer is shared, so it takes the largest need and not the sum: clips needing 15 and
        // 40 floats get 40. Sampling one clip therefore overwrites the values of the one before.
        largest = std::max(largest, OutputRoomFor(*clip, curveCount));
    }
    // CreateClipOutput also returns null for a count of 0, so without this test a set with no
    // curves would be taken for a failed allocation.
    if (built && largest != 0)
    {
        set->output = CreateClipOutput(largest, allocator);
        built = set->output != nullptr;
    }
    if (!built)
    {
        DestroyClipMemorySet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyClipMemorySet(ClipMemorySet* set, Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (std::uint32_t i = 0; i < set->count; ++i)
        DestroyClipSampleCache(set->caches[i], allocator);
    DeleteArray(set->caches, allocator);
    DestroyClipOutput(set->output, allocator);
    DeleteRecord(set, allocator);
}
