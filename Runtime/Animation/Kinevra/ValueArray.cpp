/*
 * Creates, copies and combines value arrays and the masks and weights that run parallel to them. A
 * ValueArrayConstant lists typed records; counting them by type gives the slot sizes, and a
 * record's m_Index is its element within the slot of its type. Plain, masked and mask-to-mask
 * operations pair elements by position, so their structures should come from the same constant,
 * while the remap copies go through the records of two constants. Slot walks are shared templates:
 * ForEachValueSlot reaches the count and pointer themselves for creating and destroying,
 * ForEachSlotView passes matching slots of several structures together.
 */
#include "Runtime/Animation/Kinevra/ValueArray.h"

#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
using kinevra::memory::Allocator;

// Elements needed per slot, handed from CountValueSlots to CreateValueSlots.
struct ValueSlotCounts
{
    std::uint32_t bools = 0;
    std::uint32_t ints = 0;
    std::uint32_t floats = 0;
    std::uint32_t positions = 0;
    std::uint32_t quaternions = 0;
    std::uint32_t scales = 0;
};

// Per slot, the records whose type takes it; masks and weights leave bools
// and triggers out.
ValueSlotCounts CountValueSlots(const ValueArrayConstant& constant, bool withBoolSlot)
{
    ValueSlotCounts counts;
    const ValueConstant* records = constant.m_ValueArray.Get();
    for (std::uint32_t i = 0; i < constant.m_Count; ++i)
    {
        switch (records[i].m_Type)
        {
        case kValueKindBool:
        // Triggers are stored as bools, so both types draw on one slot.
        case kValueKindTrigger:
            counts.bools += withBoolSlot ? 1 : 0;
            break;
        case kValueKindInt:
            ++counts.ints;
            break;
        case kValueKindFloat:
            ++counts.floats;
            break;
        case kValueKindPosition:
            ++counts.positions;
            break;
        case kValueKindQuaternion:
            ++counts.quaternions;
            break;
        case kValueKindScale:
            ++counts.scales;
            break;
        // A record of another type takes no element; CopyValueOfType likewise passes over it.
        default:
            break;
        }
    }
    return counts;
}

// Calls visit(count, elements) for each of the six slots, in slot order.
template <class Slots, class Visit> void ForEachValueSlot(Slots& slots, Visit&& visit)
{
    // This order must match the wanted array in CreateValueSlots, which is read by position.
    visit(slots.m_BoolCount, slots.m_BoolValues);
    visit(slots.m_IntCount, slots.m_IntValues);
    visit(slots.m_FloatCount, slots.m_FloatValues);
    visit(slots.m_PositionCount, slots.m_PositionValues);
    visit(slots.m_QuaternionCount, slots.m_QuaternionValues);
    visit(slots.m_ScaleCount, slots.m_ScaleValues);
}

// One slot of a structure: its count and its elements (float4 elements are
// 16-byte aligned).
template <class Element> struct SlotView
{
    std::uint32_t count;
    Element* elements;
};

// Returns a writable pointer even from a const structure, since the constness covers the OffsetPtr
// and not its elements. Visitors must keep to reading their source themselves.
template <class Element>
SlotView<Element> ViewSlot(std::uint32_t count, const OffsetPtr<Element>& elements)
{
    return {count, elements.Get()};
}

// Calls visit with the same slot of every structure given, slot by slot:
// the five slots masks and weights have, after the bool slot when asked.
template <bool kWithBoolSlot, class Visit, class... Slots>
void ForEachSlotView(Visit&& visit, Slots&... slots)
{
    // Resolved at compile time, so with false the bool members are not touched at all. Visitors
    // then need to accept just the element types of the other five slots.
    if constexpr (kWithBoolSlot)
        visit(ViewSlot(slots.m_BoolCount, slots.m_BoolValues)...);
    visit(ViewSlot(slots.m_IntCount, slots.m_IntValues)...);
    visit(ViewSlot(slots.m_FloatCount, slots.m_FloatValues)...);
    visit(ViewSlot(slots.m_PositionCount, slots.m_PositionValues)...);
    visit(ViewSlot(slots.m_QuaternionCount, slots.m_QuaternionValues)...);
    visit(ViewSlot(slots.m_ScaleCount, slots.m_ScaleValues)...);
}

template <class Slots> void DestroyValueSlots(Slots* slots, Allocator& allocator)
{
    if (slots == nullptr)
        return;
    // Elements go before the header because their pointers are stored in it. A slot that was
    // empty, or never reached by a failed creation, has a null pointer and is passed over.
    ForEachValueSlot(*slots,
                     [&](std::uint32_t&, auto& elements)
                     {
                         if (!elements.IsNull())
                             allocator.Deallocate(elements.Get());
                     });
    slots->~Slots();
    allocator.Deallocate(slots);
}

// The header, then each non-empty slot with zeroed elements; null (and
// nothing kept) when an allocation is refused.
template <class Slots> Slots* CreateValueSlots(const ValueSlotCounts& counts, Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(Slots), alignof(Slots));
    if (header == nullptr)
        return nullptr;
    Slots* slots = new (header) Slots();
    const std::uint32_t wanted[] = {counts.bools,     counts.ints,        counts.floats,
                                    counts.positions, counts.quaternions, counts.scales};
    int slot = 0;
    bool complete = true;
    ForEachValueSlot(*slots,
                     [&](std::uint32_t& count, auto& elements)
                     {
                         using Element = std::remove_reference_t<decltype(*elements)>;
                         // The index advances before any early return, so an empty slot does not
                         // shift the counts of those after it.
                         const std::uint32_t want = wanted[slot++];
                         if (want == 0 || !complete)
                             return;
                         // The size is multiplied in 64 bits: 300,000,000 elements of 16 bytes
                         // make 4,800,000,000, which would wrap in 32.
                         void* block = allocator.Allocate(std::uint64_t(sizeof(Element)) * want,
                                                          alignof(Element));
                         if (block == nullptr)
                         {
                             // The walk cannot be broken off from inside the visitor, so this flag
                             // turns the remaining visits into no-ops and the cleanup follows
                             // after it.
                             complete = false;
                             return;
                         }
                         Element* first = static_cast<Element*>(block);
                         for (std::uint32_t i = 0; i < want; ++i)
                             new (first + i) Element();
                         elements.Set(first);
                         // Set last, so a slot without elements keeps count 0 and later fills and
                         // copies do nothing there.
                         count = want;
                     });
    if (!complete)
    {
        DestroyValueSlots(slots, allocator);
        return nullptr;
    }
    return slots;
}

template <class Element> void FillSlot(SlotView<Element> slot, Element value)
{
    std::fill_n(slot.elements, slot.count, value);
}

// The first min(source count, destination count) elements.
template <class Element> void CopySlot(SlotView<Element> source, SlotView<Element> destination)
{
    // Elements of the destination past the shorter count keep their values.
    std::copy_n(source.elements, std::min(source.count, destination.count), destination.elements);
}

// One value of the given type from sourceIndex of its slot in source to
// destinationIndex in destination; types without a slot copy nothing.
void CopyValueOfType(std::uint32_t type, const ValueArray& source, std::uint32_t sourceIndex,
                     ValueArray& destination, std::uint32_t destinationIndex)
{
    // Both indices are positions within the slot, not record numbers, and are not checked here;
    // they must lie inside the slots the two structures were created with.
    switch (type)
    {
    case kValueKindFloat:
        destination.m_FloatValues[destinationIndex] = source.m_FloatValues[sourceIndex];
        break;
    case kValueKindInt:
        destination.m_IntValues[destinationIndex] = source.m_IntValues[sourceIndex];
        break;
    case kValueKindBool:
    case kValueKindTrigger:
        destination.m_BoolValues[destinationIndex] = source.m_BoolValues[sourceIndex];
        break;
    case kValueKindPosition:
        destination.m_PositionValues[destinationIndex] = source.m_PositionValues[sourceIndex];
        break;
    case kValueKindQuaternion:
        destination.m_QuaternionValues[destinationIndex] = source.m_QuaternionValues[sourceIndex];
        break;
    case kValueKindScale:
        destination.m_ScaleValues[destinationIndex] = source.m_ScaleValues[sourceIndex];
        break;
    default:
        break;
    }
}

// Copies record from of the source constant to record to of the destination
// constant when to names a record (not -1) and both have one type.
void RemapCopyRecord(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                     std::uint32_t from, const ValueArrayConstant& destinationConstant,
                     ValueArray& destinationValues, std::uint32_t to)
{
    // Either number may come from a map, so both are tested. A -1 turned unsigned is 4294967295
    // and fails the comparison.
    if (from >= sourceConstant.m_Count || to >= destinationConstant.m_Count)
        return;
    const ValueConstant& source = sourceConstant.m_ValueArray[from];
    const ValueConstant& destination = destinationConstant.m_ValueArray[to];
    // Types must be equal, not merely share a slot: a bool record is not copied to a trigger
    // record.
    if (source.m_Type != destination.m_Type)
        return;
    // Records are translated to slot elements here. If float record 5 has m_Index 2 and its
    // counterpart, record 1, has m_Index 0, then m_FloatValues[2] goes to m_FloatValues[0].
    CopyValueOfType(source.m_Type, sourceValues, source.m_Index, destinationValues,
                    destination.m_Index);
}
} // namespace

ValueArray* CreateValueArray(const ValueArrayConstant& constant, Allocator& allocator)
{
    ValueArray* values = CreateValueSlots<ValueArray>(CountValueSlots(constant, true), allocator);
    // Tested before the fills below, which read the slots through the pointer.
    if (values == nullptr)
        return nullptr;
    // Zeroed already: bools, ints, floats and positions are at their defaults.
    FillSlot(ViewSlot(values->m_QuaternionCount, values->m_QuaternionValues),
             float4(0.0f, 0.0f, 0.0f, 1.0f));
    FillSlot(ViewSlot(values->m_ScaleCount, values->m_ScaleValues), float4(1.0f, 1.0f, 1.0f, 1.0f));
    return values;
}

void DestroyValueArray(ValueArray* values, Allocator& allocator)
{
    DestroyValueSlots(values, allocator);
}

void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    // Elements are paired by slot position with no look at record types, so arrays laid out from
    // different constants need a remap copy instead.
    ForEachSlotView<true>([](auto from, auto to) { CopySlot(from, to); }, source, destination);
}

void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination,
                          const ValueArrayMask& mask)
{
    // Masks have no bool slot: past the mask's flags (every bool) a value is
    // kept, never read against a flag that does not exist.
    ForEachSlotView<true>(
        [](auto from, auto to, SlotView<bool> copy)
        {
            // The mask's bool count is 0, which makes this 0 for the bool slot: a masked copy
            // leaves bools and triggers of the destination alone.
            const std::uint32_t count = std::min({from.count, to.count, copy.count});
            for (std::uint32_t i = 0; i < count; ++i)
            {
                if (copy.elements[i])
                    to.elements[i] = from.elements[i];
            }
        },
        source, destination, mask);
}

// The map has one entry per destination record, naming its source. One source record may therefore
// feed several destinations, and a destination without a source keeps its value.
void ValueArrayRemapCopy(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                         const ValueArrayConstant& destinationConstant,
                         ValueArray& destinationValues, const std::int32_t* map)
{
    // -1 reads as an unsigned number past every record and is skipped there.
    for (std::uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        RemapCopyRecord(sourceConstant, sourceValues, static_cast<std::uint32_t>(map[i]),
                        destinationConstant, destinationValues, i);
}

void ValueArrayRemapCopyBySource(const ValueArrayConstant& sourceConstant,
                                 const ValueArray& sourceValues,
                                 const ValueArrayConstant& destinationConstant,
                                 ValueArray& destinationValues, const std::int32_t* map)
{
    // Here the map has one entry per source record, naming its destination. When two entries name
    // the same destination, the later source record wins.
    for (std::uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        RemapCopyRecord(sourceConstant, sourceValues, i, destinationConstant, destinationValues,
                        static_cast<std::uint32_t>(map[i]));
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, Allocator& allocator)
{
    // New flags are false, so a fresh mask lets nothing through ValueArrayMaskedCopy until flags
    // are set.
    return CreateValueSlots<ValueArrayMask>(CountValueSlots(constant, false), allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, Allocator& allocator)
{
    DestroyValueSlots(mask, allocator);
}

void SetValueArrayMask(ValueArrayMask& mask, bool flag)
{
    ForEachSlotView<false>([&](SlotView<bool> flags) { FillSlot(flags, flag); }, mask);
}

void ClearValueArrayMask(ValueArrayMask& mask)
{
    SetValueArrayMask(mask, false);
}

void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    // Views arrive in the order of the arguments, destination first, while CopySlot takes the
    // source first; hence the swap. Flags beyond a shorter source stay as they are, unlike in
    // AndValueArrayMask, which clears them.
    ForEachSlotView<false>([](SlotView<bool> to, SlotView<bool> from) { CopySlot(from, to); },
                           destination, source);
}

void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    // A flag the source does not have counts as clear.
    ForEachSlotView<false>(
        [](SlotView<bool> to, SlotView<bool> from)
        {
            // The bounds test stands before the read so that a shorter source is not read past its
            // end. Flags {1, 1, 1} combined with {1, 0} become {1, 0, 0}.
            for (std::uint32_t i = 0; i < to.count; ++i)
                to.elements[i] = to.elements[i] && i < from.count && from.elements[i];
        },
        destination, source);
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachSlotView<false>(
        [](SlotView<bool> flags)
        {
            // Works in place, so a second call restores the mask.
            for (std::uint32_t i = 0; i < flags.count; ++i)
                flags.elements[i] = !flags.elements[i];
        },
        mask);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, Allocator& allocator)
{
    // Weights start at 0 and, like masks, are sized without bools; SetValueArrayWeight gives them
    // another common value.
    return CreateValueSlots<ValueArrayWeight>(CountValueSlots(constant, false), allocator);
}

void SetValueArrayWeight(ValueArrayWeight& weights, float value)
{
    // The fill covers ints, floats, positions, quaternions and scales; value is stored as given,
    // with no clamping.
    ForEachSlotView<false>([&](SlotView<float> elements) { FillSlot(elements, value); }, weights);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, Allocator& allocator)
{
    DestroyValueSlots(weights, allocator);
}
