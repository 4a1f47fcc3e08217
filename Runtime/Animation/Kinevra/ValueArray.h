// The values a ValueArrayConstant describes, in six typed slots (bool, int,
// float, position, quaternion, scale), with the per-value masks and blend
// weights that travel beside them. Every quantity the animation runtime
// reads, blends and writes is held in a ValueArray: parameters of a
// controller, animated transform components and properties.
//
// Each slot is a count and an OffsetPtr to that many elements; four-float
// elements start on 16-byte boundaries so the blending code takes each as one
// vector. The same layout serves an array inside a serialized constant and
// one created here. A structure is one header allocation plus one per
// non-empty slot, all from the allocator the caller passes, returned to it by
// the matching destroy; it never owns the constant it was sized from.
//
// Masks and weight arrays sized from a constant have no bool slot: bool and
// trigger values are never masked or weighted.
//
// No lock: the operations touch only what they are given.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>

struct ValueArrayConstant;
namespace kinevra::memory
{
class Allocator;
}

// The six slots, in order; the element types differ between the values, the
// mask and the weights.
template <class BoolElement, class IntElement, class FloatElement, class VectorElement>
struct ValueSlots
{
    std::uint32_t m_BoolCount = 0;
    OffsetPtr<BoolElement> m_BoolValues;
    std::uint32_t m_IntCount = 0;
    OffsetPtr<IntElement> m_IntValues;
    std::uint32_t m_FloatCount = 0;
    OffsetPtr<FloatElement> m_FloatValues;
    std::uint32_t m_PositionCount = 0;
    OffsetPtr<VectorElement> m_PositionValues;
    std::uint32_t m_QuaternionCount = 0;
    OffsetPtr<VectorElement> m_QuaternionValues;
    std::uint32_t m_ScaleCount = 0;
    OffsetPtr<VectorElement> m_ScaleValues;

    ValueSlots() = default;
    ValueSlots(const ValueSlots&) = delete;
    ValueSlots& operator=(const ValueSlots&) = delete;
};

// Positions are (x, y, z, 0), quaternions (x, y, z, w), scales (x, y, z, 1);
// every lane is combined like the others.
struct ValueArray : ValueSlots<bool, std::int32_t, float, float4>
{
};
// One flag per value: present, or (in the layer mixer) not yet written.
struct ValueArrayMask : ValueSlots<bool, bool, bool, bool>
{
};
// One weight sum per value while several inputs are mixed.
struct ValueArrayWeight : ValueSlots<float, float, float, float>
{
};

// Every bool false, int and float 0, position (0, 0, 0, 0), quaternion the
// identity (0, 0, 0, 1), scale (1, 1, 1, 1).
ValueArray* CreateValueArray(const ValueArrayConstant& constant,
                             kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyValueArray(ValueArray* values, kinevra::memory::Allocator& allocator);
// Per slot, the first min(source count, destination count) elements.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// Per slot, element i of the destination when the mask's flag i is set. A
// value the mask has no flag for (every bool: masks have no bool slot) keeps
// its destination value.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination,
                          const ValueArrayMask& mask);
// For each destination record i with s = map[i] not -1 and of the same type
// as source record s, the source value of s into the destination value of i.
// map has one entry per destination record.
void ValueArrayRemapCopy(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                         const ValueArrayConstant& destinationConstant,
                         ValueArray& destinationValues, const std::int32_t* map);
// The same walk driven by the source: map has one entry per source record,
// the matching destination record or -1.
void ValueArrayRemapCopyBySource(const ValueArrayConstant& sourceConstant,
                                 const ValueArray& sourceValues,
                                 const ValueArrayConstant& destinationConstant,
                                 ValueArray& destinationValues, const std::int32_t* map);

// Every flag false.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant,
                                     kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyValueArrayMask(ValueArrayMask* mask, kinevra::memory::Allocator& allocator);
// Every flag of the int, float, position, quaternion and scale slots; the
// operations below work on those five slots too.
void SetValueArrayMask(ValueArrayMask& mask, bool flag);
void ClearValueArrayMask(ValueArrayMask& mask);
// The first destination-count flags of each slot (as far as the source has
// them).
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
// Each destination flag stays set only where the source's is set too.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);

// Every weight 0.
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant,
                                         kinevra::memory::Allocator& allocator);
void SetValueArrayWeight(ValueArrayWeight& weights, float value);
// Null is ignored.
void DestroyValueArrayWeight(ValueArrayWeight* weights, kinevra::memory::Allocator& allocator);
