// BlobWriter: writes data into one contiguous, relocatable byte block whose
// internal references are offsets relative to the referencing field, with the
// target platform's reference width (8 bytes for targets -2, 19, 24 and 25,
// else 4), byte-swapped when kTransferSwapEndianness is set. A stack of open
// blocks tracks where each value goes: a struct opens a block when the
// reference written before it asked for one (the first struct always does).
// Values are packed as transferred; a routine transfers explicit padding
// where its layout has some. One thread.
#pragma once

#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Kinds/CurrentLayoutVersions.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class BlobWriter : public CurrentLayoutVersions
{
public:
    // What TransferReference wrote: the slot of the offset, the target it
    // points at and the output size before the target's data. All three are
    // kNullReference for a null reference.
    struct ReferenceInfo
    {
        std::uint64_t slot;
        std::uint64_t target;
        std::uint64_t outputSize;
    };
    static constexpr std::uint64_t kNullReference = 0xFFFFF;

    // The output is owned by the caller; target -2 means the running system.
    BlobWriter(dynamic_array<std::uint8_t>& output, TransferFlags flags,
               std::int32_t targetPlatform);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    TransferFlags GetFlags() const { return m_Flags; }
    bool IsNativeTarget() const { return m_TargetPlatform == -2; }
    bool HasWideReferences() const { return m_WideReferences; }
    void SetShareDuplicates(bool share) { m_ShareDuplicates = share; }

    // Pads the output to the alignment, opens a block of size zero bytes
    // there and clears the new-block flag.
    void PushBlock(std::size_t size, const void* source, std::size_t alignment);
    void PopBlock();
    // An offset of the reference width at position, swapped when asked.
    void WriteOffset(std::size_t position, std::int64_t value);
    // Writes the reference slot of the current block (relative offset to the
    // aligned end of the output, or 0 for null) and advances past it.
    void TransferReference(bool nonNull, ReferenceInfo* info, std::size_t alignment);
    // After the referenced data was written: with sharing on, an earlier equal
    // copy (at a multiple of alignment) takes the reference and the new bytes
    // are dropped.
    void ShareDuplicate(const ReferenceInfo& info, std::size_t alignment);

    template <class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
        {
            TransferBasicData(data);
        }
        else
        {
            const bool opensBlock = m_NewBlock;
            if (opensBlock)
                PushBlock(sizeof(T), &data, alignof(T));
            SerializeTraits<T>::Transfer(data, *this);
            if (opensBlock)
                PopBlock();
        }
    }
    template <class T> void TransferBasicData(T& data)
    {
        T value = data;
        if (m_Swap)
            SwapEndianBytes(value);
        WriteAtCursor(&value, sizeof(T));
    }
    // A reference to count elements followed by the elements in a block of
    // their own (shared with an equal earlier copy when sharing is on).
    template <class T> void TransferArrayReference(T* elements, std::uint32_t count)
    {
        ReferenceInfo info;
        TransferReference(count != 0, &info, alignof(T));
        if (count == 0)
            return;
        PushBlock(sizeof(T) * count, elements, alignof(T));
        for (std::uint32_t i = 0; i < count; ++i)
            Transfer(elements[i], "data");
        PopBlock();
        ShareDuplicate(info, alignof(T));
    }
    void Align() {}
    // Writes zero bytes until the current block's cursor sits at a multiple
    // of alignment in the output (a block starts aligned for its record), so
    // a routine can place a field where its record's layout has it.
    void AlignCursor(std::size_t alignment);

    std::size_t GetBlockDepth() const { return m_Blocks.size(); }

private:
    struct Block
    {
        std::uint64_t offset;
        std::uint64_t cursor;
        const void* source;
        std::uint64_t size;
    };
    void WriteAtCursor(const void* bytes, std::size_t size);

    TransferFlags m_Flags;
    dynamic_array<std::uint8_t>& m_Output;
    std::int32_t m_TargetPlatform;
    bool m_NewBlock = true;
    bool m_ShareDuplicates = false;
    bool m_WideReferences;
    bool m_Swap;
    dynamic_array<Block> m_Blocks;
};
