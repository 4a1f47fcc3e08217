/*
 * Builds, copies, frees and searches the record tables that describe animated values. Both
 * creating functions go through one helper that allocates the header and then the records, so a
 * constant comes back complete or not at all. Header and records are separate blocks, and the
 * allocator that made them must be the one passed to DestroyValueArrayConstant.
 */
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <new>

ValueConstant* AllocateValueConstantArray(kinevra::memory::Allocator& allocator,
                                          std::uint32_t count, std::uint64_t alignment)
{
    // Null means either no records or a failed allocation; callers tell the two apart by the
    // count.
    if (count == 0)
        return nullptr;
    // Widened to 64 bits before multiplying: 268,435,456 records of 16 bytes are 4,294,967,296
    // bytes, one more than 32 bits can hold.
    void* block = allocator.Allocate(std::uint64_t(sizeof(ValueConstant)) * count, alignment);
    if (block == nullptr)
        return nullptr;
    ValueConstant* records = static_cast<ValueConstant*>(block);
    for (std::uint32_t i = 0; i < count; ++i)
        new (records + i) ValueConstant();
    return records;
}

namespace
{
// The header with count default records.
ValueArrayConstant* NewValueArrayConstant(std::uint32_t count,
                                          kinevra::memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (block == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (block) ValueArrayConstant();
    ValueConstant* records = AllocateValueConstantArray(allocator, count, alignof(ValueConstant));
    // The header is given back here, or it would leak when the records cannot be allocated.
    if (count != 0 && records == nullptr)
    {
        allocator.Deallocate(block);
        return nullptr;
    }
    constant->m_Count = count;
    constant->m_ValueArray.Set(records);
    return constant;
}
} // namespace

ValueArrayConstant* CreateValueArrayConstant(std::uint32_t type, std::uint32_t count,
                                             kinevra::memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewValueArrayConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* records = constant->m_ValueArray.Get();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        records[i].m_Type = type;
        // Right only while all records share one type. For float, int, float the caller must
        // rewrite 0, 1, 2 as 0, 0, 1.
        records[i].m_Index = i;
    }
    return constant;
}

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, std::uint32_t count,
                                           kinevra::memory::Allocator& allocator)
{
    ORVIX_PRECONDITION(count <= source.m_Count, nullptr, "copying %u of %u value records", count,
                       source.m_Count);
    ValueArrayConstant* constant = NewValueArrayConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    const ValueConstant* from = source.m_ValueArray.Get();
    ValueConstant* to = constant->m_ValueArray.Get();
    // Indices are copied as they are, not renumbered.
    for (std::uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, kinevra::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The records are reachable only through the header, so they go first.
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

std::int32_t FindValueIndex(const ValueArrayConstant* constant, std::uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* records = constant->m_ValueArray.Get();
    for (std::uint32_t i = 0; i < constant->m_Count; ++i)
    {
        // The result is the position in the table, not the record's m_Index; with duplicate IDs
        // the earliest record wins.
        if (records[i].m_ID == id)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}
