/*
 * Turns a blend tree and the current parameter values into a flat list of weighted clips plus one
 * duration. The walk goes once through the node array: a blend node turns its parameters into
 * child weights, and these times the node's own weight are stored for the children to pick up when
 * the walk reaches them. Parents therefore have to stand before their children in the array. The
 * node and child weight buffers are shared scratch that the caller creates beforehand and that is
 * overwritten on each evaluation. An output or memory record whose arrays could not be allocated
 * reports capacity 0, which the walk checks before it writes.
 */
#include "Runtime/Animation/Playables/BlendTree.h"

#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace
{
// Value-initialises the record, so its default member values hold from the start. Returns null
// when the allocator does.
template <class T> T* NewRecord(kinevra::memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block == nullptr ? nullptr : new (block) T();
}

// count copies of value (trivially destructible); null for 0.
template <class T>
T* NewArray(kinevra::memory::Allocator& allocator, std::uint32_t count, const T& value)
{
    if (count == 0)
        return nullptr;
    // The count is widened to 64 bits first, so the byte size cannot wrap in 32-bit arithmetic.
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * std::uint64_t(count), alignof(T)));
    if (elements != nullptr)
        std::uninitialized_fill_n(elements, count, value);
    return elements;
}

// The records here are trivially destructible.
void Free(void* block, kinevra::memory::Allocator& allocator)
{
    // The null test lets the destroy functions pass on arrays that were never allocated, such as
    // those of a record created with count 0.
    if (block != nullptr)
        allocator.Deallocate(block);
}

constexpr float kPi = 3.14159265358979323846f;

// An exact comparison without tolerance. The 2D functions use it to keep a zero-length vector out
// of their divisions by length.
bool IsOrigin(const Vector2f& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// The float parameter of that ID; false when there is none of float type.
bool ReadFloatParameter(const BlendTreeInput& input, std::uint32_t id, float& value)
{
    // On each false return value is left as the caller set it, so a default put there beforehand
    // survives.
    if (input.parameterConstant == nullptr || input.parameterValues == nullptr)
        return false;
    const std::int32_t index = FindValueIndex(input.parameterConstant, id);
    if (index < 0)
        return false;
    const ValueConstant& record = input.parameterConstant->m_ValueArray[index];
    // m_Index is the slot within the float array, not the position of the record found above, so
    // it has its own bounds test.
    if (record.m_Type != kValueKindFloat || record.m_Index >= input.parameterValues->m_FloatCount)
        return false;
    value = input.parameterValues->m_FloatValues[record.m_Index];
    return true;
}

// Normalised weights, or 1/n each when none is positive.
void NormaliseWeights(float* weights, std::uint32_t n)
{
    // Weights 1 and 3 become 0.25 and 0.75. Weights 0 and 0 have no sum to divide by and become
    // 0.5 each.
    float sum = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    for (std::uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / static_cast<float>(n);
}

// The pair and neighbour arrays the freeform functions read, with one entry
// per child (pairs: per child pair).
bool HasFreeformArrays(const Blend2dDataConstant& data, bool magnitudes)
{
    // Held in 64 bits so that n * n does not overflow. The cartesian function passes magnitudes as
    // false because it reads no magnitude array.
    const std::uint64_t n = data.m_ChildCount;
    return (!magnitudes || data.m_ChildMagnitudeCount >= n) &&
           data.m_ChildPairVectorCount >= n * n && data.m_ChildPairAvgMagInvCount >= n * n &&
           data.m_ChildNeighborListCount >= n;
}
} // namespace

BlendTreeInput* CreateBlendTreeInput(kinevra::memory::Allocator& allocator)
{
    return NewRecord<BlendTreeInput>(allocator);
}

void DestroyBlendTreeInput(BlendTreeInput* input, kinevra::memory::Allocator& allocator)
{
    Free(input, allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(std::uint32_t count, kinevra::memory::Allocator& allocator)
{
    BlendTreeOutput* output = NewRecord<BlendTreeOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->entries = NewArray(allocator, count, BlendTreeOutputEntry());
    // Capacity 0 stands for a count of 0 as well as for a failed allocation. The record itself is
    // still returned, and evaluating into it writes no entries.
    output->capacity = output->entries == nullptr ? 0 : count;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, kinevra::memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    Free(output->entries, allocator);
    Free(output, allocator);
}

BlendTreeMemory* CreateBlendTreeMemory(std::uint32_t count, kinevra::memory::Allocator& allocator)
{
    BlendTreeMemory* memory = NewRecord<BlendTreeMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->nodeWeights = NewArray(allocator, count, 0.0f);
    memory->childWeights = NewArray(allocator, count, 0.0f);
    memory->childScratch = NewArray(allocator, count, std::int32_t{0});
    memory->childPolar = NewArray(allocator, count, Vector2f());
    // The four arrays count as usable only together. If one is missing, capacity stays 0 and a
    // tree with nodes is refused, while the arrays that did succeed stay in the record for the
    // destroy function to free.
    const bool complete = memory->nodeWeights != nullptr && memory->childWeights != nullptr &&
                          memory->childScratch != nullptr && memory->childPolar != nullptr;
    memory->capacity = complete ? count : 0;
    return memory;
}

void DestroyBlendTreeMemory(BlendTreeMemory* memory, kinevra::memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The arrays go before the record, because their pointers live in it.
    Free(memory->nodeWeights, allocator);
    Free(memory->childWeights, allocator);
    Free(memory->childScratch, allocator);
    Free(memory->childPolar, allocator);
    Free(memory, allocator);
}

// Gives each child a ramp that peaks at its own threshold and falls to 0 at the neighbouring ones.
// Thresholds have to be in ascending order. With thresholds 0, 1, 3 and x = 1.5 the weights are 0,
// (1.5 - 3) / (1 - 3) = 0.75 and (1.5 - 1) / (3 - 1) = 0.25.
void Blend1D(const Blend1dDataConstant& data, float* weights, float x)
{
    const std::uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const float* t = data.m_ChildThresholdArray.Get();
    // Clamping to the outer thresholds gives the first or last child full weight when x lies
    // outside the range.
    x = std::max(x, t[0]);
    x = std::min(x, t[n - 1]);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (t[i] > x)
        {
            if (i == 0)
                weights[i] = 1.0f;
            else if (t[i - 1] > x)
                weights[i] = 0.0f;
            else
            {
                const float span = t[i] - t[i - 1];
                weights[i] = span != 0.0f ? (x - t[i - 1]) / span : 1.0f;
            }
        }
        else if (i == n - 1)
            weights[i] = 1.0f;
        else if (t[i + 1] < x)
            weights[i] = 0.0f;
        else
        {
            // The span is negative here and so is x - t[i + 1], so their ratio still falls between
            // 0 and 1.
            const float span = t[i] - t[i + 1];
            weights[i] = span != 0.0f ? (x - t[i + 1]) / span : 1.0f;
        }
    }
}

// Finds the child closest in direction on either side of the input and writes the input as a mix
// of those two positions. What the two do not cover goes to the child at the origin, or evenly to
// all children when there is none.
void Blend2DSimpleDirectional(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const std::uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    // At most a few weights are written below, so the rest must already be 0.
    std::fill(weights, weights + n, 0.0f);
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    // A zero input has no direction to compare. The first child at the origin takes everything,
    // and without one all share evenly.
    if (x == 0.0f && y == 0.0f)
    {
        for (std::uint32_t i = 0; i < n; ++i)
        {
            if (IsOrigin(p[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
        return;
    }
    std::int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        if (IsOrigin(p[i]))
        {
            // A second child at the origin ends the function here, with the weights still at 0.
            if (centre != -1)
                return;
            centre = static_cast<std::int32_t>(i);
            continue;
        }
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        const float ux = p[i].x / length, uy = p[i].y / length;
        // d is the input's length times the cosine of the angle to this child. The length is the
        // same for all children, so the largest d means the smallest angle.
        const float d = ux * x + uy * y;
        // The sign of c tells the side: positive when the input lies counter-clockwise of the
        // child. A child exactly in line with the input has c = 0 and counts for side b.
        const float c = ux * y - uy * x;
        if (c > 0.0f)
        {
            if (d > bestA)
            {
                bestA = d;
                a = static_cast<std::int32_t>(i);
            }
        }
        else if (d > bestB)
        {
            bestB = d;
            b = static_cast<std::int32_t>(i);
        }
    }
    float wc = 1.0f;
    if (a != -1 && b != -1)
    {
        const Vector2f& pa = p[a];
        const Vector2f& pb = p[b];
        // Cramer's rule for input = wa * pa + wb * pb. With pa = (1, 0), pb = (0, 1) and input
        // (0.5, 0.25), det is 1, wa 0.5, wb 0.25, and 0.25 is left for wc.
        const float det = pa.x * pb.y - pa.y * pb.x;
        float wa = (pb.y * x - pb.x * y) / det;
        float wb = (pa.x * y - pa.y * x) / det;
        wc = 1.0f - wa - wb;
        // The input lies beyond the line through the two positions. Input (1, 1) in the example
        // above gives wa = wb = 1 and wc = -1, which is scaled back to 0.5, 0.5 and 0.
        if (wc < 0.0f)
        {
            wc = 0.0f;
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
        }
        else if (wc > 1.0f)
        {
            // wa + wb is negative, so the pair points away from the input and gets nothing.
            wc = 1.0f;
            wa = 0.0f;
            wb = 0.0f;
        }
        weights[a] = wa;
        weights[b] = wb;
    }
    // wc is still 1 when a side had no child, so the whole weight lands here. In the even split it
    // is added, not assigned, because a and b already hold their shares.
    if (centre != -1)
        weights[centre] = wc;
    else
    {
        for (std::uint32_t i = 0; i < n; ++i)
            weights[i] += wc / static_cast<float>(n);
    }
}

// Measures the input against each child as a signed angle and a difference in length, then lets
// every listed neighbour limit the child's weight. It returns with the weights untouched when
// there are no children or the arrays are too short.
void Blend2DFreeformDirectional(const Blend2dDataConstant& data, float* weights,
                                Vector2f* childPolar, float x, float y)
{
    const std::uint32_t n = data.m_ChildCount;
    if (n == 0 || !HasFreeformArrays(data, true))
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const Vector2f* pairVectors = data.m_ChildPairVectorArray.Get();
    const float* pairInverse = data.m_ChildPairAvgMagInvArray.Get();
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    const float r = std::sqrt(x * x + y * y);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        if (!inputAtOrigin && !IsOrigin(p[i]))
        {
            const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
            // Rounding can push the quotient slightly past 1, where acos would return NaN.
            const float cosine = std::clamp((p[i].x * x + p[i].y * y) / (r * length), -1.0f, 1.0f);
            angle = std::acos(cosine);
            // acos yields no sign, so the cross product supplies it: negative when the input is
            // clockwise of the child.
            if (p[i].x * y - p[i].y * x < 0.0f)
                angle = -angle;
        }
        childPolar[i] = Vector2f(angle, r - magnitudes[i]);
    }
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // The starting value falls with the angle alone: 1 in the child's direction, 0.5 at a
        // right angle, 0 directly opposite.
        float w = 1.0f - std::fabs(childPolar[i].x) / kPi;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (std::uint32_t m = 0; m < neighbours.m_Count; ++m)
        {
            const std::uint32_t j = neighbours.m_NeighborArray[m];
            if (j >= n)
                continue;
            // Pair data is stored with neighbour j as the row and child i as the column: for n =
            // 3, j = 2, i = 1 the entry is 7.
            const std::uint64_t k = std::uint64_t(n) * j + i;
            float e = pairVectors[k].x;
            const float f = pairVectors[k].y;
            const float g = childPolar[i].y * pairInverse[k];
            float l = childPolar[i].x;
            // A child at the origin has no direction, so the pair's angle is taken from the
            // input's angle to the other child. For two children in the same direction, l = e = 0
            // leaves the comparison to length alone.
            if (IsOrigin(p[i]))
                e = childPolar[j].x;
            else if (IsOrigin(p[j]))
                e = childPolar[i].x;
            else if (e == 0.0f || inputAtOrigin)
                l = e;
            // One minus the projection of the input's offset onto the pair vector: 1 at child i, 0
            // level with the neighbour. With e = 1, f = 0, l = 0.25 and g = 0, h is 0.75.
            const float h = 1.0f - (e * l + f * g) / (e * e + f * f);
            if (h <= 0.0f)
            {
                // The weight is a minimum over the neighbours, so after 0 the remaining ones
                // cannot change it.
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    // The limits are found for each child on its own and need not add up to 1.
    NormaliseWeights(weights, n);
}

// The same neighbour limit as in the directional variant, but on plain x and y offsets, so neither
// angle nor length plays a part.
void Blend2DFreeformCartesian(const Blend2dDataConstant& data, float* weights, Vector2f* childPolar,
                              float x, float y)
{
    const std::uint32_t n = data.m_ChildCount;
    if (n == 0 || !HasFreeformArrays(data, false))
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const Vector2f* pairVectors = data.m_ChildPairVectorArray.Get();
    const float* pairInverse = data.m_ChildPairAvgMagInvArray.Get();
    for (std::uint32_t i = 0; i < n; ++i)
        childPolar[i] = Vector2f(x - p[i].x, y - p[i].y);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (std::uint32_t m = 0; m < neighbours.m_Count; ++m)
        {
            const std::uint32_t j = neighbours.m_NeighborArray[m];
            if (j == i || j >= n)
                continue;
            const std::uint64_t k = std::uint64_t(n) * j + i;
            // With offset (1, 0), pair vector (2, 0) and inverse 0.25, h is 1 - 2 * 0.25 = 0.5:
            // halfway to the neighbour.
            const float h =
                1.0f - (childPolar[i].x * pairVectors[k].x + childPolar[i].y * pairVectors[k].y) *
                           pairInverse[k];
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    NormaliseWeights(weights, n);
}

// Missing data or too many children leaves childWeights as it was. The count tested is the one in
// the blend data, which the weight functions loop over; EvaluateBlendTree tests the node's own
// child count.
void ComputeBlendWeights(const BlendTreeNodeConstant& node, BlendTreeMemory& memory,
                         float* childWeights, float x, float y)
{
    const Blend1dDataConstant* oneD = node.m_Blend1dData.Get();
    const Blend2dDataConstant* twoD = node.m_Blend2dData.Get();
    switch (node.m_BlendType)
    {
    case kBlendTypeOneD:
        if (oneD != nullptr && oneD->m_ChildCount <= memory.capacity)
            Blend1D(*oneD, childWeights, x);
        break;
    case kBlendTypeSimpleDirectional:
        if (twoD != nullptr && twoD->m_ChildCount <= memory.capacity)
            Blend2DSimpleDirectional(*twoD, childWeights, x, y);
        break;
    case kBlendTypeFreeformDirectional:
        if (twoD != nullptr && twoD->m_ChildCount <= memory.capacity)
            Blend2DFreeformDirectional(*twoD, childWeights, memory.childPolar, x, y);
        break;
    case kBlendTypeFreeformCartesian:
        if (twoD != nullptr && twoD->m_ChildCount <= memory.capacity)
            Blend2DFreeformCartesian(*twoD, childWeights, memory.childPolar, x, y);
        break;
    default:
        break;
    }
}

namespace
{
void DirectBlendWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input,
                        float* childWeights)
{
    const BlendDirectDataConstant* direct = node.m_BlendDirectData.Get();
    // The smaller count keeps reads inside the ID array and writes inside the buffer, whose
    // capacity was checked against the node's count.
    const std::uint32_t count =
        direct == nullptr ? 0 : std::min(direct->m_ChildCount, node.m_ChildCount);
    float sum = 0.0f;
    for (std::uint32_t c = 0; c < count; ++c)
    {
        const std::uint32_t id = direct->m_ChildBlendEventIDArray[c];
        float v = 0.0f;
        if (id != kControllerNoIndex && !ReadFloatParameter(input, id, v))
            v = 0.0f;
        childWeights[c] = v < 0.0f ? 0.0f : v;
        sum += v;
    }
    // Scales down only: values 1 and 3 become 0.25 and 0.75, while 0.2 and 0.3 stay as they are.
    if (sum > 1.0f && direct != nullptr && direct->m_NormalizedBlendValues)
    {
        for (std::uint32_t c = 0; c < count; ++c)
            childWeights[c] /= sum;
    }
}
} // namespace

bool EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input,
                       BlendTreeOutput& output, BlendTreeMemory& memory,
                       const ClipBindingEntry* clips, std::uint32_t clipCount)
{
    // The whole list is marked as ended first, so whatever follows the last entry written ends it.
    // A completely filled list has no end mark and is bounded by the capacity.
    for (std::uint32_t e = 0; e < output.capacity; ++e)
        output.entries[e].clipID = -1;
    output.duration = 0.0f;

    // Checked for the whole tree before the walk, because the loops below index both weight
    // buffers without further tests. A null node needs no room.
    bool fits = tree.m_NodeCount <= memory.capacity;
    for (std::uint32_t n = 0; fits && n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
        fits = node == nullptr || node->m_ChildCount <= memory.capacity;
    }
    if (!fits)
    {
        output.duration = 1.0f;
        return false;
    }
    // Node 0 is the root and carries the full weight. The others get theirs from a parent earlier
    // in the array.
    if (tree.m_NodeCount > 0)
        memory.nodeWeights[0] = 1.0f;

    float duration = 0.0f;
    float total = 0.0f;
    std::uint32_t written = 0;
    std::int32_t leafIndex = 0;
    for (std::uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[n].Get();
        if (node == nullptr)
            continue;
        const float w = memory.nodeWeights[n];
        if (node->m_ClipID != kControllerNoIndex)
        {
            // Counted before the weight test, so a leaf keeps its mixer input whatever the weights
            // are. With three leaves and the second at weight 0, the entries written have inputs 0
            // and 2.
            const std::int32_t inputIndex = leafIndex++;
            // Written as a negation so that NaN is skipped too.
            if (!(w > 0.0f))
                continue;
            const ClipMuscleConstant* clip = clips != nullptr && node->m_ClipID < clipCount
                                                 ? clips[node->m_ClipID].clip
                                                 : nullptr;
            const float length = clip == nullptr ? 0.0f : clip->m_StopTime - clip->m_StartTime;
            // When the list is full the leaf is not written, but it still counts towards the
            // duration and total below.
            if (written < output.capacity)
            {
                BlendTreeOutputEntry& entry = output.entries[written++];
                entry.weight = w;
                entry.clipID = static_cast<std::int32_t>(node->m_ClipID);
                // The node's duration factor is inverted into a speed: a factor of 2 plays at 0.5.
                // A factor of 0 falls back to 1.
                entry.timeScale = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                entry.mirror = node->m_Mirror;
                entry.cycleOffset = node->m_CycleOffset;
                entry.inputIndex = inputIndex;
            }
            // A clip of length 2 with factor 0.5 and weight 0.25 adds 0.25. The absolute value
            // keeps a negative factor from shortening the sum.
            duration += std::fabs(length * node->m_Duration) * w;
            total += w;
            continue;
        }
        if (node->m_ChildCount == 0)
            continue;
        float* childWeights = memory.childWeights;
        if (node->m_BlendType == kBlendTypeDirect)
            DirectBlendWeights(*node, input, childWeights);
        else if (node->m_BlendType <= kBlendTypeFreeformCartesian)
        {
            float x = 0.0f, y = 0.0f;
            // A 1D node stops after x; the other types need both parameters.
            const bool found = ReadFloatParameter(input, node->m_BlendEventID, x) &&
                               (node->m_BlendType == kBlendTypeOneD ||
                                ReadFloatParameter(input, node->m_BlendEventYID, y));
            // A missing parameter hands the children the buffer as it was.
            if (found)
                ComputeBlendWeights(*node, memory, childWeights, x, y);
        }
        for (std::uint32_t c = 0; c < node->m_ChildCount; ++c)
        {
            const std::uint32_t child = node->m_ChildIndices[c];
            // Weights multiply down the tree: a child weight of 0.25 under a node of weight 0.5 is
            // stored as 0.125.
            if (child < tree.m_NodeCount)
                memory.nodeWeights[child] = childWeights[c] * w;
        }
    }
    // With no weighted leaf the duration is 1, which avoids 0 / 0. Below a total of 1 the sum is
    // turned back into an average: durations 2 and 4 at weight 0.25 each give 1.5 / 0.5 = 3.
    if (total == 0.0f)
        output.duration = 1.0f;
    else if (total < 1.0f)
        output.duration = duration / total;
    else
        output.duration = duration;
    return true;
}
