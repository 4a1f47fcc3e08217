// Blend tree weights: a tree walk that hands every weighted clip leaf its
// share of the state's weight, its time scale, mirror flag and cycle offset,
// and the tree's weighted duration; and the five weight functions of the
// blend nodes (1D, simple directional, freeform directional, freeform
// cartesian, direct). The records are sized once per state machine workspace
// and reused; the tree constants are read-only and may be shared. One
// evaluation at a time per set of records.
#pragma once

#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Base/Math/Vector2f.h"

#include <cstdint>

struct ClipBindingEntry;
struct ValueArray;
struct ValueArrayConstant;
namespace kinevra::memory
{
class Allocator;
}

constexpr std::uint32_t kBlendTypeOneD = 0;
constexpr std::uint32_t kBlendTypeSimpleDirectional = 1;
constexpr std::uint32_t kBlendTypeFreeformDirectional = 2;
constexpr std::uint32_t kBlendTypeFreeformCartesian = 3;
constexpr std::uint32_t kBlendTypeDirect = 4;

struct BlendTreeInput
{
    const ValueArrayConstant* parameterConstant = nullptr;
    const ValueArray* parameterValues = nullptr;
};

struct BlendTreeOutputEntry
{
    float weight = 0.0f;
    // -1 ends the list.
    std::int32_t clipID = 0;
    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    // The leaf's position among the tree's clip leaves: its state mixer input.
    std::int32_t inputIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeOutputEntry* entries = nullptr;
    std::uint32_t capacity = 0;
    float duration = 0.0f;
};

struct BlendTreeMemory
{
    float* nodeWeights = nullptr;
    float* childWeights = nullptr;
    // Scratch the weight functions accept; the walk does not use it.
    std::int32_t* childScratch = nullptr;
    // Two floats per child: angle and magnitude difference, or the offset
    // from the input.
    Vector2f* childPolar = nullptr;
    // The element count of each array: trees with more nodes or children
    // than this are not evaluated.
    std::uint32_t capacity = 0;
};

// Null when the allocator has no memory; destroying null does nothing.
BlendTreeInput* CreateBlendTreeInput(kinevra::memory::Allocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, kinevra::memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(std::uint32_t count, kinevra::memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, kinevra::memory::Allocator& allocator);
BlendTreeMemory* CreateBlendTreeMemory(std::uint32_t count, kinevra::memory::Allocator& allocator);
void DestroyBlendTreeMemory(BlendTreeMemory* memory, kinevra::memory::Allocator& allocator);

// The clip list is indexed by the leaves' clip IDs (clipCount entries; a
// leaf past it counts as a clip of length 0). False, with the output's list
// empty and duration 1, when the memory is smaller than the tree's node or
// child count. Leaves past the output's capacity are not written.
bool EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input,
                       BlendTreeOutput& output, BlendTreeMemory& memory,
                       const ClipBindingEntry* clips, std::uint32_t clipCount);

// Blend types 0 to 3; the others leave the weights untouched.
void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeMemory& memory,
                         float* childWeights, float x, float y);

void Blend1D(const Blend1dDataConstant& data, float* weights, float x);
void Blend2DSimpleDirectional(const Blend2dDataConstant& data, float* weights, float x, float y);
// childPolar: one element per child, written.
void Blend2DFreeformDirectional(const Blend2dDataConstant& data, float* weights,
                                Vector2f* childPolar, float x, float y);
void Blend2DFreeformCartesian(const Blend2dDataConstant& data, float* weights, Vector2f* childPolar,
                              float x, float y);
