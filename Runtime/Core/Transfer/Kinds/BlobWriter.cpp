/*
 * Builds a blob in one growing byte array from a stack of open blocks. PushBlock reserves a block
 * at the end of the output, and values and references are then written at the cursor of the
 * innermost one. A reference is stored as the distance from its own slot to its target.
 * TransferReference records where that slot and target are, so that ShareDuplicate can later
 * redirect the slot to an equal earlier copy and cut the new bytes off.
 */
#include "Runtime/Core/Transfer/Kinds/BlobWriter.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <cstring>

namespace
{
std::uint64_t RoundUp(std::uint64_t value, std::size_t alignment)
{
    // Alignment 0 or 1 means none, which also keeps the division below from dividing by zero.
    // Otherwise 13 with alignment 8 gives 20 / 8 * 8 = 16.
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

BlobWriter::BlobWriter(dynamic_array<std::uint8_t>& output, TransferFlags flags,
                       std::int32_t targetPlatform)
    : m_Flags(flags), m_Output(output), m_TargetPlatform(targetPlatform),
      m_WideReferences(targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 ||
                       targetPlatform == 25),
      m_Swap((flags & kTransferSwapEndianness) != 0), m_Blocks(kMemSerialization)
{
}

void BlobWriter::PushBlock(std::size_t size, const void* source, std::size_t alignment)
{
    // With 13 bytes of output, a 24-byte block aligned to 8 starts at 16 and the output grows to
    // 40. The block keeps an offset, not a pointer, because resizing may move the array.
    const std::uint64_t offset = RoundUp(m_Output.size(), alignment);
    m_Blocks.push_back({offset, 0, source, size});
    m_Output.resize(static_cast<std::size_t>(offset + size));
    m_NewBlock = false;
}

void BlobWriter::PopBlock()
{
    ORVIX_PRECONDITION(!m_Blocks.empty(), , "BlobWriter::PopBlock without an open block");
    // The bytes stay in the output; the enclosing block continues at its own cursor.
    m_Blocks.pop_back();
}

void BlobWriter::WriteAtCursor(const void* bytes, std::size_t size)
{
    ORVIX_PRECONDITION(!m_Blocks.empty(), , "BlobWriter: a value written outside any block");
    Block& block = m_Blocks.back();
    ORVIX_PRECONDITION(block.cursor + size <= block.size, ,
                       "BlobWriter: %zu bytes written past a block of %llu", size,
                       static_cast<unsigned long long>(block.size));
    std::memcpy(m_Output.data() + block.offset + block.cursor, bytes, size);
    block.cursor += size;
}

void BlobWriter::AlignCursor(std::size_t alignment)
{
    ORVIX_PRECONDITION(!m_Blocks.empty(), , "BlobWriter: an alignment outside any block");
    Block& block = m_Blocks.back();
    // Alignment counts from the start of the output, not of the block: offset 16 and cursor 5 give
    // position 21, so alignment 4 adds 3 zero bytes.
    const std::uint64_t position = block.offset + block.cursor;
    const std::uint64_t padding = RoundUp(position, alignment) - position;
    ORVIX_PRECONDITION(block.cursor + padding <= block.size, ,
                       "BlobWriter: padding past a block of %llu",
                       static_cast<unsigned long long>(block.size));
    std::memset(m_Output.data() + position, 0, static_cast<std::size_t>(padding));
    block.cursor += padding;
}

// Leaves the cursor alone, so ShareDuplicate can rewrite a slot long after it was passed. The
// narrow form keeps only 32 bits of the distance.
void BlobWriter::WriteOffset(std::size_t position, std::int64_t value)
{
    const std::size_t width = m_WideReferences ? 8 : 4;
    ORVIX_PRECONDITION(position + width <= m_Output.size(), ,
                       "BlobWriter: an offset written past the output");
    if (m_WideReferences)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        std::memcpy(m_Output.data() + position, &value, 8);
    }
    else
    {
        std::int32_t narrow = static_cast<std::int32_t>(value);
        if (m_Swap)
            SwapEndianBytes(narrow);
        std::memcpy(m_Output.data() + position, &narrow, 4);
    }
}

void BlobWriter::TransferReference(bool nonNull, ReferenceInfo* info, std::size_t alignment)
{
    ORVIX_PRECONDITION(!m_Blocks.empty(), , "BlobWriter: a reference written outside any block");
    m_NewBlock = nonNull;
    // This predicts where the next PushBlock will land, which holds only if it uses the same
    // alignment and nothing else grows the output first.
    const std::uint64_t target = RoundUp(m_Output.size(), alignment);
    Block& block = m_Blocks.back();
    const std::uint64_t slot = block.offset + block.cursor;
    const std::size_t width = m_WideReferences ? 8 : 4;
    const std::size_t advance = width + (IsNativeTarget() ? 8 : 0);
    ORVIX_PRECONDITION(block.cursor + advance <= block.size, ,
                       "BlobWriter: a reference written past its block");
    // A slot at 8 in a 40-byte output, with alignment 16, has its target at 48 and stores 40. A
    // null reference stores 0.
    WriteOffset(static_cast<std::size_t>(slot),
                nonNull ? static_cast<std::int64_t>(target) - static_cast<std::int64_t>(slot) : 0);
    if (info != nullptr)
    {
        // The size is recorded before rounding, so cutting back to it also removes the padding
        // ahead of the target.
        if (nonNull)
            *info = {slot, target, m_Output.size()};
        else
            *info = {kNullReference, kNullReference, kNullReference};
    }
    block.cursor += advance;
}

void BlobWriter::ShareDuplicate(const ReferenceInfo& info, std::size_t alignment)
{
    if (!m_ShareDuplicates || info.target == kNullReference || info.target == 0 ||
        info.target > m_Output.size())
        return;
    const std::size_t step = alignment == 0 ? 1 : alignment;
    // Everything from the target to the end is compared, so the referenced data must be complete
    // by now and nothing unrelated may follow it.
    const std::size_t length = m_Output.size() - static_cast<std::size_t>(info.target);
    const std::uint8_t* copy = m_Output.data() + info.target;
    for (std::size_t position = 0; position < info.target; position += step)
    {
        // The earlier copy must survive the shrink back to the recorded size.
        if (position + length > info.outputSize)
            break;
        if (std::memcmp(m_Output.data() + position, copy, length) != 0)
            continue;
        // For a slot at 8, target 48, recorded size 40 and output 64, the 16 new bytes are
        // compared at 0 and 16. A match at 16 stores 8 in the slot and shrinks the output to 40.
        WriteOffset(static_cast<std::size_t>(info.slot),
                    static_cast<std::int64_t>(position) - static_cast<std::int64_t>(info.slot));
        m_Output.resize(static_cast<std::size_t>(info.outputSize));
        return;
    }
}
