// The per-Animator clip records: the clip binding set (one entry per bound
// clip with its binding map, the value constant and per-layer masks of the
// bound values) and the clip memory set (one sample cache per clip and one
// output buffer they share). The binding code creates and fills the binding
// set; the Animator creates the memory set for it. Created and destroyed on
// the main thread; read by one evaluation at a time.
#pragma once

#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"

#include <cstdint>

struct ClipMuscleConstant;
struct ClipSampleCache;
struct ValueArrayConstant;
struct ValueArrayMask;
namespace kinevra::memory
{
class Allocator;
}

struct ClipBindingEntry
{
    // The clip's muscle constant as the binding code resolved it from the
    // clip asset (which lives above this library); null for no clip or a
    // clip without one. Not owned.
    const ClipMuscleConstant* clip = nullptr;
    std::int32_t curveCount = 0;
    // Its five index arrays are owned by the entry.
    ClipBindingMap bindingMap;
    // Given its meaning by the binding code.
    std::int32_t trailing = 0;
};

struct ClipBindingSet
{
    std::uint32_t maskCount = 0;
    std::uint32_t clipCount = 0;
    ClipBindingEntry* clips = nullptr;
    std::uint32_t indexCount = 0;
    // All -1 at creation.
    std::int32_t* indices = nullptr;
    // Owned; null until the binding code builds it.
    ValueArrayConstant* valueConstant = nullptr;
    // maskCount masks, one per controller layer; owned, null at creation.
    ValueArrayMask** masks = nullptr;
    std::int32_t gravityWeightIndex = -1;
    // Byte stride of the discrete value table's 32-bit entries.
    std::int32_t discreteStride = -1;
    bool hasRootCurves = false;
};

struct ClipMemorySet
{
    std::uint32_t count = 0;
    // One per clip entry; null for an entry without a muscle constant.
    ClipSampleCache** caches = nullptr;
    // Room for the largest curve count of the set; null when that is 0.
    float* output = nullptr;
};

// Null when the allocator has no memory.
ClipBindingSet* CreateClipBindingSet(std::uint32_t clipCount, std::uint32_t maskCount,
                                     std::uint32_t indexCount,
                                     kinevra::memory::Allocator& allocator);
// Destroys the masks, the entries' index arrays and the value constant with
// the set. Null is ignored.
void DestroyClipBindingSet(ClipBindingSet* set, kinevra::memory::Allocator& allocator);

// A cache per entry with a muscle constant, made for the entry's curve count
// (useBindingCurveCounts) or the clip's, and the shared output buffer. Null
// when the allocator has no memory.
ClipMemorySet* CreateClipMemorySet(const ClipBindingSet& bindingSet, bool useBindingCurveCounts,
                                   kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyClipMemorySet(ClipMemorySet* set, kinevra::memory::Allocator& allocator);
