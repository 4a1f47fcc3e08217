// Value arrays in the animation tests: an allocator that counts what passes
// through it (over the real labelled one), and constants built from a list
// of value types, each value at the next index of its slot.
#pragma once

#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>

class CountingAnimationAllocator final : public kinevra::memory::Allocator
{
public:
    ~CountingAnimationAllocator() { EXPECT_EQ(0, m_Live) << "blocks left behind"; }

    void* Allocate(std::uint64_t size, std::uint64_t alignment) override
    {
        ++m_Allocations;
        ++m_Live;
        return m_Memory.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            --m_Live;
        m_Memory.Deallocate(pointer);
    }

    int GetAllocations() const { return m_Allocations; }
    int GetLive() const { return m_Live; }

private:
    kinevra::memory::KinevraAllocator m_Memory{kMemAnimation};
    int m_Allocations = 0;
    int m_Live = 0;
};

// A constant of one record per type, IDs 100, 101, ...; each record's index
// is its position among the records of its slot (bools and triggers share
// one).
inline ValueArrayConstant* MakeValueConstant(kinevra::memory::Allocator& allocator,
                                             std::initializer_list<std::uint32_t> types)
{
    ValueArrayConstant* constant = CreateValueArrayConstant(
        kValueKindNone, static_cast<std::uint32_t>(types.size()), allocator);
    std::map<std::uint32_t, std::uint32_t> nextIndex;
    std::uint32_t i = 0;
    for (std::uint32_t type : types)
    {
        ValueConstant& record = constant->m_ValueArray[i];
        record.m_ID = 100 + i;
        record.m_Type = type;
        const std::uint32_t slot = type == kValueKindTrigger ? std::uint32_t(kValueKindBool) : type;
        record.m_Index = nextIndex[slot]++;
        ++i;
    }
    return constant;
}

// A constant and the array, mask and weights built from it, destroyed
// together.
struct ValueSet
{
    ValueSet(kinevra::memory::Allocator& memory, std::initializer_list<std::uint32_t> types)
        : allocator(memory), constant(MakeValueConstant(memory, types)),
          values(CreateValueArray(*constant, memory)),
          mask(CreateValueArrayMask(*constant, memory)),
          weights(CreateValueArrayWeight(*constant, memory))
    {
    }
    ~ValueSet()
    {
        DestroyValueArrayWeight(weights, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(values, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    ValueSet(const ValueSet&) = delete;
    ValueSet& operator=(const ValueSet&) = delete;

    kinevra::memory::Allocator& allocator;
    ValueArrayConstant* constant;
    ValueArray* values;
    ValueArrayMask* mask;
    ValueArrayWeight* weights;
};
