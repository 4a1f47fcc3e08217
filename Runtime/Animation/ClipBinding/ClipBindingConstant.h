// The clips an Animator plays, merged: every generic binding of every clip
// once, sorted, with the value slot it takes in the Animator's value array,
// the transform bindings that hold one value in every clip (after the
// animated ones, their values kept as defaults), and per clip the index maps
// from value slots to the clip's curves, in the clip binding set the
// evaluation reads. Built once per controller (or clip) on the main thread
// from the Animator's allocator and not changed afterwards.
#pragma once

#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class AnimationClip;
struct ClipBindingSet;
struct ClipMuscleConstant;
struct ControllerConstant;
struct ValueArrayConstant;
namespace kinevra::memory
{
class Allocator;
}

// Attribute codes of a transform binding (class 4).
enum : std::uint32_t
{
    kBindLocalPosition = 1,
    kBindLocalRotation = 2,
    kBindLocalScale = 3,
};

struct ClipTransformBinding
{
    std::uint32_t path = 0;
    std::uint32_t attribute = 0;
};

struct ClipBindingConstant
{
    // The leading transform bindings whose values vary.
    std::uint32_t animatedTransformCount = 0;
    std::uint32_t transformBindingCount = 0;
    ClipTransformBinding* transformBindings = nullptr;
    std::uint32_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    std::uint32_t objectReferenceBindingCount = 0;
    GenericBinding* objectReferenceBindings = nullptr;
    // The constant transform bindings' values in their order: 3 floats for a
    // position or a scale, 4 for a rotation.
    std::uint32_t defaultValueCount = 0;
    float* defaultValues = nullptr;
    // Owned.
    ClipBindingSet* animationSet = nullptr;
};

// What the merge reads of one clip: its muscle clip (null for a missing clip
// or one without) and its bindings in curve order.
struct ClipBindingSource
{
    const ClipMuscleConstant* muscleClip = nullptr;
    const GenericBinding* bindings = nullptr;
    std::uint32_t bindingCount = 0;
};

// The merge itself, over sources rather than clip assets. parameters may be
// null. Null when the allocator has no memory.
ClipBindingConstant* BuildClipBindingSetFromSources(const ClipBindingSource* sources,
                                                    std::uint32_t clipCount,
                                                    std::uint32_t layerCount,
                                                    const ValueArrayConstant* parameters,
                                                    kinevra::memory::Allocator& allocator);
// The same with the controller's layers and parameters, then one value mask
// per layer.
ClipBindingConstant* BuildClipBindingSetFromSourcesForController(
    const ControllerConstant& controller, const ClipBindingSource* sources, std::uint32_t clipCount,
    kinevra::memory::Allocator& allocator);
// Null clips stay empty slots.
ClipBindingConstant* BuildClipBindingSet(AnimationClip* const* clips, std::uint32_t clipCount,
                                         std::uint32_t layerCount,
                                         const ValueArrayConstant* parameters,
                                         kinevra::memory::Allocator& allocator);
// With the controller's layers and parameters, then one value mask per layer.
ClipBindingConstant* BuildClipBindingSetForController(const ControllerConstant& controller,
                                                      AnimationClip* const* clips,
                                                      std::uint32_t clipCount,
                                                      kinevra::memory::Allocator& allocator);
// Resolves each reference (an unresolved one stays an empty slot).
ClipBindingConstant*
BuildClipBindingSetFromClipReferences(const ControllerConstant& controller,
                                      const dynamic_array<PPtr<AnimationClip>>& clips,
                                      kinevra::memory::Allocator& allocator);
// One layer, no parameters.
ClipBindingConstant* BuildClipBindingSetForClips(AnimationClip* const* clips,
                                                 std::uint32_t clipCount,
                                                 kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyClipBindingConstant(ClipBindingConstant* constant,
                                kinevra::memory::Allocator& allocator);

// The order of the merged set: transforms first (by attribute, then path),
// then by class, object-reference flag, custom type, path, script and
// attribute.
bool GenericBindingLess(const GenericBinding& a, const GenericBinding& b);
