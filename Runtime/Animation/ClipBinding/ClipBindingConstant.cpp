/*
 * Merges the curve bindings of many clips into one set and gives each distinct binding a slot that
 * all clips share. Each clip's bindings are walked in order, adding up float counts to find curve
 * offsets, and entries are marked constant or animated. The merged entries are then listed with
 * the animated ones first, numbered per value kind and copied into arrays of exact size. From
 * those arrays come the per-clip index maps, the value records, the parameter indices and, for a
 * controller, the layer masks. The later steps read what the earlier ones stored, so their order
 * matters. Failed allocations destroy the partial result and return null.
 */
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Kinevra/Clip.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace
{
using kinevra::memory::Allocator;

constexpr std::uint16_t kTransformClassID = 4;
constexpr std::uint16_t kAnimatorClassID = 95;
constexpr std::uint8_t kMuscleCustomType = 8;
// Written to the 16-bit signed maps, this reads back as -1.
constexpr std::uint16_t kNoCurve = 0xFFFF;
constexpr int kMotionSlotCount = 7;
// What the evaluation is told about the set's discrete values.
constexpr std::int32_t kDiscreteStride = 4;
// Per-clip pointer arrays up to this size stay on the stack.
constexpr std::size_t kStackBytes = 1999;
// (1999 - 15) / 8 gives 248 clips before the heap is used.
constexpr std::size_t kStackClipCount = (kStackBytes - 15) / 8;

// A state only moves forward, from new to constant to animated. No entry is still new once
// MergeClip has handled it.
enum BindingState : std::uint8_t
{
    kStateNew = 0,
    kStateConstant = 2,
    kStateAnimated = 3,
};

struct MergedBinding
{
    // While merging, only state and values are used. Kind and slot are filled in later, when the
    // set is listed and numbered.
    BindingState state = kStateNew;
    // Wide enough for a rotation, the largest component. Holds the first constant values met, and
    // they matter only while the state is constant.
    float values[4] = {};
    std::uint32_t kind = kValueKindNone;
    std::int32_t slot = -1;
};

// The map treats two bindings as one when neither is less than the other. For transforms only
// attribute and path decide that, so differences in their other fields do not split an entry.
struct BindingOrder
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        return GenericBindingLess(a, b);
    }
};
using MergedSet = std::map<GenericBinding, MergedBinding, BindingOrder>;

bool IsTransformComponent(const GenericBinding& binding)
{
    // The range test relies on position, rotation and scale having consecutive codes, 1 to 3.
    return binding.classID == kTransformClassID && binding.attribute >= kBindLocalPosition &&
           binding.attribute <= kBindLocalScale;
}

// The number of curves a binding takes up in its clip. Every walk over a clip's bindings adds
// these up to find offsets, so a wrong count here shifts all bindings that follow.
std::uint32_t FloatCount(const GenericBinding& binding)
{
    if (binding.classID != kTransformClassID)
        return 1;
    if (binding.attribute == kBindLocalRotation)
        return 4;
    return binding.attribute == kBindLocalPosition || binding.attribute == kBindLocalScale ? 3 : 1;
}

std::uint32_t SlotKind(const GenericBinding& binding)
{
    if (binding.classID == kTransformClassID)
    {
        switch (binding.attribute)
        {
        case kBindLocalScale:
            return kValueKindScale;
        case kBindLocalRotation:
            return kValueKindRotation;
        case kBindLocalPosition:
            return kValueKindPosition;
        default:
            // Other transform attributes get no slot, though they still take one curve in the
            // offsets.
            return kValueKindNone;
        }
    }
    if (binding.isPPtrCurve != 0)
        return kValueKindObjectReference;
    // These Animator bindings get no slot, so they never reach floatBindings, where MapParameters
    // looks for Animator attributes.
    if (binding.classID == kAnimatorClassID && binding.customType == kMuscleCustomType)
        return kValueKindNone;
    return kValueKindFloat;
}

// Index of a kind among the five per-clip maps; -1 for no slot.
int MapIndex(std::uint32_t kind)
{
    // The numbering must match the order of the maps array in FillClipEntry. The three transform
    // kinds have to stay at 0 to 2, because the set builder recognises transforms by that range.
    switch (kind)
    {
    case kValueKindPosition:
        return 0;
    case kValueKindRotation:
        return 1;
    case kValueKindScale:
        return 2;
    case kValueKindFloat:
        return 3;
    case kValueKindObjectReference:
        return 4;
    default:
        return -1;
    }
}

// One pointer per clip: on the stack for up to kStackClipCount clips.
template <class T> class ClipPointerArray
{
public:
    explicit ClipPointerArray(std::uint32_t count)
    {
        if (count > kStackClipCount)
            m_Heap.resize(count, nullptr);
        m_Data = count > kStackClipCount ? m_Heap.data() : m_Stack.data();
        // The stack array starts uninitialised, so it has to be cleared. A null entry later marks
        // a clip that is left out.
        std::fill(m_Data, m_Data + count, nullptr);
    }
    T*& operator[](std::uint32_t i) { return m_Data[i]; }

private:
    // m_Data may point into this member, so the object should not be copied: the copy would still
    // point at the source's storage.
    std::array<T*, kStackClipCount> m_Stack;
    std::vector<T*> m_Heap;
    T** m_Data = nullptr;
};

template <class T> T* AllocateArray(Allocator& allocator, std::uint32_t count)
{
    // Null stands for an empty array as well as for a failed allocation. Callers have to check the
    // count to tell them apart.
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * std::uint64_t(count), 4);
    if (block == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (std::uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template <class T> void FreeArray(T* elements, Allocator& allocator)
{
    // Only the block is released and no element destructors run, so this suits only element types
    // that need none.
    if (elements != nullptr)
        allocator.Deallocate(elements);
}

// The clip's constant values of a binding at offset, or null when the curve
// is not a constant one (or the clip's constant block is too short for it).
const float* ConstantValues(const ClipMuscleConstant& muscleClip, std::uint32_t offset,
                            std::uint32_t count)
{
    const Clip* clip = muscleClip.m_Clip.Get();
    if (clip == nullptr)
        return nullptr;
    // Curves are numbered streamed first, then dense, then constant. With 10 streamed and 5 dense
    // curves, offset 18 is constant value 3.
    const std::uint32_t start = clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount;
    if (offset < start)
        return nullptr;
    // Kept in 64 bits so that adding count cannot wrap around and pass the size check.
    const std::uint64_t first = offset - start;
    if (first + count > clip->m_ConstantClip.dataSize || clip->m_ConstantClip.data.IsNull())
        return nullptr;
    return clip->m_ConstantClip.data.Get() + first;
}

void MergeClip(const ClipBindingSource& source, MergedSet& merged)
{
    std::uint32_t offset = 0;
    for (std::uint32_t i = 0; i < source.bindingCount; ++i)
    {
        const GenericBinding& binding = source.bindings[i];
        const std::uint32_t count = FloatCount(binding);
        // Inserts a new entry at the first sight of a binding and otherwise returns the one
        // earlier clips have shaped.
        MergedBinding& entry = merged[binding];
        // Only position, rotation and scale can stay constant; every other binding is treated as
        // animated, even if its curve lies in the constant block.
        const float* values = IsTransformComponent(binding)
                                  ? ConstantValues(*source.muscleClip, offset, count)
                                  : nullptr;
        // One clip with a real curve settles the matter for the whole set, since nothing turns an
        // animated entry back.
        if (values == nullptr)
            entry.state = kStateAnimated;
        else if (entry.state == kStateNew)
        {
            entry.state = kStateConstant;
            std::memcpy(entry.values, values, sizeof(float) * count);
        }
        else if (entry.state == kStateConstant &&
                 std::memcmp(entry.values, values, sizeof(float) * count) != 0)
            entry.state = kStateAnimated;
        // Advances for every binding, with or without a slot, because the offset follows the
        // clip's own curve layout.
        offset += count;
    }
}

bool DrivesMotion(const ClipMuscleConstant& muscleClip)
{
    // Only the first seven index entries are looked at; -1 means that an entry has no curve.
    for (int i = 0; i < kMotionSlotCount; ++i)
        if (muscleClip.m_IndexArray[i] != -1)
            return true;
    return false;
}

// Slots handed out so far, indexed as in MapIndex. After numbering, these are also the lengths of
// every clip's maps.
struct SlotCounts
{
    std::uint32_t perMap[5] = {};
};

// Index maps and curve count of one clip.
bool FillClipEntry(const ClipBindingSource& source, const MergedSet& merged,
                   const SlotCounts& counts, ClipBindingEntry& entry, Allocator& allocator)
{
    OffsetPtr<std::int16_t>* maps[5] = {
        &entry.bindingMap.m_PositionIndices, &entry.bindingMap.m_QuaternionIndices,
        &entry.bindingMap.m_ScaleIndices, &entry.bindingMap.m_FloatIndices,
        &entry.bindingMap.m_IntIndices};
    for (int m = 0; m < 5; ++m)
    {
        // Kinds that the whole set lacks keep an unset map, and no slot of that kind exists to
        // index it.
        if (counts.perMap[m] == 0)
            continue;
        std::int16_t* map = AllocateArray<std::int16_t>(allocator, counts.perMap[m]);
        if (map == nullptr)
            return false;
        // The maps cover the slots of the whole set, so those this clip does not bind must read as
        // having no curve.
        std::fill(map, map + counts.perMap[m], static_cast<std::int16_t>(kNoCurve));
        maps[m]->Set(map);
    }
    // Repeats the walk of MergeClip, so both see the same offset for the same binding.
    std::uint32_t offset = 0;
    std::int64_t curveCount = 0;
    for (std::uint32_t i = 0; i < source.bindingCount; ++i)
    {
        const GenericBinding& binding = source.bindings[i];
        const std::uint32_t count = FloatCount(binding);
        // The lookup cannot miss, because MergeClip has entered every binding of each clip that
        // gets here.
        const MergedBinding& found = merged.find(binding)->second;
        const int m = MapIndex(found.kind);
        if (m >= 0 && found.slot >= 0)
            maps[m]->Get()[found.slot] = static_cast<std::int16_t>(offset);
        // The state is that of the whole set: a curve constant in this clip still counts when
        // another clip animates it. An animated rotation at offset 6 raises the count to 10, while
        // set-wide constants do not raise it.
        if (found.state == kStateAnimated)
            curveCount = std::max<std::int64_t>(curveCount, offset + count);
        offset += count;
    }
    // Muscle curves have no merged slot and are counted through their indices. Index 12 requires
    // 13 curves, and -1 gives 0, which changes nothing.
    for (int slot = 0; slot < kMuscleSlotCount; ++slot)
        curveCount = std::max<std::int64_t>(
            curveCount, std::int64_t(source.muscleClip->m_IndexArray[slot]) + 1);
    entry.curveCount = static_cast<std::int32_t>(curveCount);
    return true;
}

std::uint32_t TransformKind(std::uint32_t attribute)
{
    // Position is the fallback, so callers may pass only the three component attributes.
    return attribute == kBindLocalScale      ? kValueKindScale
           : attribute == kBindLocalRotation ? kValueKindRotation
                                             : kValueKindPosition;
}

bool BuildValueConstant(ClipBindingConstant& result, Allocator& allocator)
{
    const std::uint32_t count = result.floatBindingCount + result.objectReferenceBindingCount +
                                result.transformBindingCount;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueKindNone, count, allocator);
    if (constant == nullptr)
        return false;
    // Attached before it is filled, so the result already holds it.
    result.animationSet->valueConstant = constant;
    ValueConstant* records = constant->m_ValueArray.Get();
    // One running position covers all three groups: floats, then object references, then
    // transforms. Each record's last field is an index within its own kind, not this position.
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < result.floatBindingCount; ++i, ++at)
        records[at] = {result.floatBindings[i].attribute, 0, kValueKindFloat, i};
    for (std::uint32_t i = 0; i < result.objectReferenceBindingCount; ++i, ++at)
        records[at] = {result.objectReferenceBindings[i].attribute, 0, kValueKindObjectReference,
                       i};
    // Counts per attribute in the order of transformBindings, which gives the same numbers as the
    // slots in the clip maps. Animated positions A and B followed by a constant position C get 0,
    // 1 and 2.
    std::uint32_t perKind[3] = {};
    for (std::uint32_t i = 0; i < result.transformBindingCount; ++i, ++at)
    {
        const ClipTransformBinding& binding = result.transformBindings[i];
        const std::uint32_t k = binding.attribute - kBindLocalPosition;
        // Transform records carry the path hash as their ID, which BuildLayerMasks compares with
        // the skeleton mask. Float records carry the attribute, which parameters are matched by.
        records[at] = {binding.path, 0, TransformKind(binding.attribute), perKind[k]++};
    }
    return true;
}

void MapParameters(ClipBindingConstant& result, const ValueArrayConstant& parameters)
{
    ClipBindingSet& set = *result.animationSet;
    const ValueConstant* records = parameters.m_ValueArray.Get();
    for (std::uint32_t p = 0; p < parameters.m_Count && p < set.indexCount; ++p)
        for (std::uint32_t i = 0; i < result.floatBindingCount; ++i)
        {
            // The search does not stop at a match, so the last matching binding wins. A parameter
            // without one keeps the index the set was created with.
            const GenericBinding& binding = result.floatBindings[i];
            if (binding.classID == kAnimatorClassID && binding.attribute == records[p].m_ID)
                set.indices[p] = std::int32_t(i);
        }
}

void SetGravityWeightIndex(ClipBindingSet& set)
{
    // The search returns a position among all records, while the set needs the index stored in
    // that record, hence the second lookup. It can run only after BuildValueConstant.
    const std::int32_t found =
        FindValueIndex(set.valueConstant, AnimatorAttributeHash(kPredefinedGravityWeight));
    set.gravityWeightIndex =
        found < 0 ? -1 : std::int32_t(set.valueConstant->m_ValueArray.Get()[found].m_Index);
}

// The per-layer value masks of a controller's set.
bool BuildLayerMasks(const ControllerConstant& controller, ClipBindingSet& set,
                     Allocator& allocator)
{
    const ValueArrayConstant& constant = *set.valueConstant;
    for (std::uint32_t layer = 0; layer < set.maskCount && layer < controller.m_LayerCount; ++layer)
    {
        ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
        if (mask == nullptr)
            return false;
        set.masks[layer] = mask;
        const LayerConstant* layerConstant = controller.m_LayerArray.Get()[layer].Get();
        const SkeletonMask* skeletonMask =
            layerConstant != nullptr ? layerConstant->m_SkeletonMask.Get() : nullptr;
        // A layer with no skeleton mask, or with an empty one, lets every value through.
        const bool masked = skeletonMask != nullptr && skeletonMask->m_Count != 0;
        for (std::uint32_t i = 0; i < constant.m_Count; ++i)
        {
            const ValueConstant& value = constant.m_ValueArray.Get()[i];
            bool enabled = true;
            // Floats pass whatever the mask says, since their ID is an attribute and not a path.
            if (value.m_Type != kValueKindFloat && masked)
            {
                enabled = false;
                for (std::uint32_t e = 0; e < skeletonMask->m_Count && !enabled; ++e)
                {
                    const SkeletonMaskElement& element = skeletonMask->m_Data.Get()[e];
                    // One element with a positive weight is enough. ID 0 is the path hash of the
                    // Animator's own transform, which any such element enables. With elements
                    // (path 5, weight 0) and (path 9, weight 1), paths 9 and 0 are enabled and
                    // path 5 is not.
                    enabled = element.m_Weight > 0.0f &&
                              (element.m_PathHash == value.m_ID || value.m_ID == 0);
                }
            }
            bool* flags = nullptr;
            std::uint32_t flagCount = 0;
            switch (value.m_Type)
            {
            case kValueKindFloat:
                flags = mask->m_FloatValues.Get(), flagCount = mask->m_FloatCount;
                break;
            case kValueKindInt:
                flags = mask->m_IntValues.Get(), flagCount = mask->m_IntCount;
                break;
            case kValueKindPosition:
                flags = mask->m_PositionValues.Get(), flagCount = mask->m_PositionCount;
                break;
            case kValueKindRotation:
                flags = mask->m_QuaternionValues.Get(), flagCount = mask->m_QuaternionCount;
                break;
            case kValueKindScale:
                flags = mask->m_ScaleValues.Get(), flagCount = mask->m_ScaleCount;
                break;
            default:
                break;
            }
            // A record's index is relative to its kind, so it addresses the flag array chosen
            // above and is checked against that array's length.
            if (flags != nullptr && value.m_Index < flagCount)
                flags[value.m_Index] = enabled;
        }
    }
    return true;
}

std::vector<ClipBindingSource> SourcesOf(AnimationClip* const* clips, std::uint32_t clipCount)
{
    std::vector<ClipBindingSource> sources(clipCount);
    for (std::uint32_t i = 0; i < clipCount; ++i)
    {
        // A null clip leaves an empty source in its place, so source indices still equal clip
        // indices. The build later passes over it because it has no muscle clip.
        AnimationClip* clip = clips != nullptr ? clips[i] : nullptr;
        if (clip == nullptr)
            continue;
        const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
        sources[i].muscleClip = clip->GetBuiltMuscleClip();
        // Points into the clip's own array, so the clip's bindings must not change while the set
        // is being built.
        sources[i].bindings = bindings.data();
        sources[i].bindingCount = std::uint32_t(bindings.size());
    }
    return sources;
}
} // namespace

bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b)
{
    if (a.classID == kTransformClassID && b.classID == kTransformClassID)
    {
        // Attribute comes before path, which groups all positions, then rotations, then scales.
        // Slot numbers follow this order.
        if (a.attribute != b.attribute)
            return a.attribute < b.attribute;
        return a.path < b.path;
    }
    // Class IDs are unsigned, so -1 places transforms ahead of every other class.
    const int classA = a.classID == kTransformClassID ? -1 : int(a.classID);
    const int classB = b.classID == kTransformClassID ? -1 : int(b.classID);
    if (classA != classB)
        return classA < classB;
    // From here both bindings belong to the same class other than Transform. All remaining fields
    // take part, so bindings differing in any one of them stay separate entries.
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return a.attribute < b.attribute;
}

ClipBindingConstant* BuildClipBindingSetFromSources(const ClipBindingSource* sources,
                                                    std::uint32_t clipCount,
                                                    std::uint32_t layerCount,
                                                    const ValueArrayConstant* parameters,
                                                    Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ClipBindingConstant), alignof(ClipBindingConstant));
    if (block == nullptr)
        return nullptr;
    ClipBindingConstant* result = new (block) ClipBindingConstant();
    result->animationSet = CreateClipBindingSet(
        clipCount, layerCount, parameters != nullptr ? parameters->m_Count : 0, allocator);
    // From here on, failures go through DestroyClipBindingConstant, which frees whatever the
    // result holds so far.
    if (result->animationSet == nullptr)
    {
        DestroyClipBindingConstant(result, allocator);
        return nullptr;
    }
    ClipBindingSet& set = *result->animationSet;
    set.discreteStride = kDiscreteStride;

    // The clips that count: those with a muscle clip.
    ClipPointerArray<const ClipMuscleConstant> counted(clipCount);
    ClipPointerArray<const ClipBindingSource> countedSources(clipCount);
    MergedSet merged;
    for (std::uint32_t i = 0; i < clipCount; ++i)
    {
        const ClipMuscleConstant* muscleClip = sources[i].muscleClip;
        // A source without a muscle clip, or with a binding count but no bindings, adds nothing to
        // the set. Its clip entry stays in place, so the numbering of the others is unchanged.
        if (muscleClip == nullptr ||
            (sources[i].bindingCount != 0 && sources[i].bindings == nullptr))
            continue;
        counted[i] = muscleClip;
        countedSources[i] = &sources[i];
        // The set keeps this pointer, so the muscle clip has to stay alive as long as the set uses
        // it.
        set.clips[i].clip = muscleClip;
        set.hasRootCurves = set.hasRootCurves || DrivesMotion(*muscleClip);
        MergeClip(sources[i], merged);
    }

    // Animated entries first, then the constant ones, each in set order.
    std::vector<std::pair<const GenericBinding*, MergedBinding*>> listed;
    // The list points into the map's nodes, which stay put because nothing is inserted or erased
    // after the merge.
    listed.reserve(merged.size());
    // This order makes the animated transforms a prefix of transformBindings, so a single count
    // separates them from the constants.
    for (BindingState wanted : {kStateAnimated, kStateConstant})
        for (auto& [binding, entry] : merged)
            if (entry.state == wanted)
                listed.push_back({&binding, &entry});

    SlotCounts counts;
    std::uint32_t transformCount = 0, floatCount = 0, referenceCount = 0, defaultCount = 0;
    for (auto& [binding, entry] : listed)
    {
        entry->kind = SlotKind(*binding);
        const int m = MapIndex(entry->kind);
        // Slots count up per kind across both states, so within a kind the animated entries have
        // the lower numbers.
        entry->slot = m < 0 ? -1 : std::int32_t(counts.perMap[m]++);
        if (m >= 0 && m <= 2)
        {
            ++transformCount;
            // Only constant transforms store default values. One constant position and one
            // constant rotation take 3 + 4 = 7 floats.
            if (entry->state == kStateConstant)
                defaultCount += FloatCount(*binding);
        }
        floatCount += entry->kind == kValueKindFloat;
        referenceCount += entry->kind == kValueKindObjectReference;
    }

    result->transformBindings = AllocateArray<ClipTransformBinding>(allocator, transformCount);
    result->floatBindings = AllocateArray<GenericBinding>(allocator, floatCount);
    result->objectReferenceBindings = AllocateArray<GenericBinding>(allocator, referenceCount);
    result->defaultValues = AllocateArray<float>(allocator, defaultCount);
    // A null array is a failure only if its count is not zero.
    if ((transformCount != 0 && result->transformBindings == nullptr) ||
        (floatCount != 0 && result->floatBindings == nullptr) ||
        (referenceCount != 0 && result->objectReferenceBindings == nullptr) ||
        (defaultCount != 0 && result->defaultValues == nullptr))
    {
        DestroyClipBindingConstant(result, allocator);
        return nullptr;
    }
    // Fills the arrays in the order in which slots were handed out, so a float or object-reference
    // binding's index equals its slot.
    for (auto& [binding, entry] : listed)
    {
        if (entry->kind == kValueKindFloat)
            result->floatBindings[result->floatBindingCount++] = *binding;
        else if (entry->kind == kValueKindObjectReference)
            result->objectReferenceBindings[result->objectReferenceBindingCount++] = *binding;
        else if (entry->kind != kValueKindNone)
        {
            result->transformBindings[result->transformBindingCount++] = {binding->path,
                                                                          binding->attribute};
            if (entry->state == kStateAnimated)
                result->animatedTransformCount = result->transformBindingCount;
            else
            {
                const std::uint32_t n = FloatCount(*binding);
                // Values are packed without gaps: three floats for a position or scale, four for a
                // rotation. A reader has to walk the constant bindings in order to find where each
                // one starts.
                std::memcpy(result->defaultValues + result->defaultValueCount, entry->values,
                            sizeof(float) * n);
                result->defaultValueCount += n;
            }
        }
    }

    // Has to wait until every kind and slot is set, as the clip maps are filled from them.
    for (std::uint32_t i = 0; i < clipCount; ++i)
        if (counted[i] != nullptr &&
            !FillClipEntry(*countedSources[i], merged, counts, set.clips[i], allocator))
        {
            DestroyClipBindingConstant(result, allocator);
            return nullptr;
        }
    // Reads the three binding arrays and their counts, so it follows the copy loop.
    if (!BuildValueConstant(*result, allocator))
    {
        DestroyClipBindingConstant(result, allocator);
        return nullptr;
    }
    if (parameters != nullptr)
        MapParameters(*result, *parameters);
    SetGravityWeightIndex(set);
    return result;
}

ClipBindingConstant* BuildClipBindingSet(AnimationClip* const* clips, std::uint32_t clipCount,
                                         std::uint32_t layerCount,
                                         const ValueArrayConstant* parameters, Allocator& allocator)
{
    // This list is needed only during the build; the set keeps pointers to the muscle clips, not
    // to the sources.
    const std::vector<ClipBindingSource> sources = SourcesOf(clips, clipCount);
    return BuildClipBindingSetFromSources(sources.data(), clipCount, layerCount, parameters,
                                          allocator);
}

ClipBindingConstant*
BuildClipBindingSetFromSourcesForController(const ControllerConstant& controller,
                                            const ClipBindingSource* sources,
                                            std::uint32_t clipCount, Allocator& allocator)
{
    // The controller's value list serves as the parameters; when it is null, no parameters are
    // mapped.
    ClipBindingConstant* result = BuildClipBindingSetFromSources(
        sources, clipCount, controller.m_LayerCount, controller.m_Values.Get(), allocator);
    // The masks are sized and filled from the set's value constant, so they can be built only once
    // the set is complete.
    if (result != nullptr && !BuildLayerMasks(controller, *result->animationSet, allocator))
    {
        DestroyClipBindingConstant(result, allocator);
        return nullptr;
    }
    return result;
}

ClipBindingConstant* BuildClipBindingSetForController(const ControllerConstant& controller,
                                                      AnimationClip* const* clips,
                                                      std::uint32_t clipCount, Allocator& allocator)
{
    const std::vector<ClipBindingSource> sources = SourcesOf(clips, clipCount);
    return BuildClipBindingSetFromSourcesForController(controller, sources.data(), clipCount,
                                                       allocator);
}

ClipBindingConstant*
BuildClipBindingSetFromClipReferences(const ControllerConstant& controller,
                                      const dynamic_array<PPtr<AnimationClip>>& clips,
                                      Allocator& allocator)
{
    std::vector<AnimationClip*> resolved(clips.size());
    // Each reference keeps its position, so clip i of the set belongs to reference i.
    for (std::size_t i = 0; i < clips.size(); ++i)
        resolved[i] = clips[i].Get();
    return BuildClipBindingSetForController(controller, resolved.data(),
                                            std::uint32_t(resolved.size()), allocator);
}

ClipBindingConstant* BuildClipBindingSetForClips(AnimationClip* const* clips,
                                                 std::uint32_t clipCount, Allocator& allocator)
{
    // One layer and no parameters; the layer masks are filled only on the controller path.
    return BuildClipBindingSet(clips, clipCount, 1, nullptr, allocator);
}

void DestroyClipBindingConstant(ClipBindingConstant* constant, Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Also used on half-built results, where arrays not yet allocated are null and FreeArray
    // passes over them.
    FreeArray(constant->transformBindings, allocator);
    FreeArray(constant->floatBindings, allocator);
    FreeArray(constant->objectReferenceBindings, allocator);
    FreeArray(constant->defaultValues, allocator);
    DestroyClipBindingSet(constant->animationSet, allocator);
    // The record was built with placement new, so its destructor is called by hand before the
    // block is returned.
    constant->~ClipBindingConstant();
    allocator.Deallocate(constant);
}
