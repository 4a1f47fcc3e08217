/*
 * Drives a BlobWriter by hand and compares the bytes it lays out. A test pushes a root block,
 * transfers fields and references into it, and pops it before looking at the output. The writer's
 * third argument selects the target: -2 gives native 16-byte references here, 9 gives 4-byte ones.
 * A reference stores the distance from its own slot to its data, which these tests find behind the
 * root block.
 */
#include "Runtime/Core/Transfer/Kinds/BlobWriter.h"

#include "../Support/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Two
{
    std::uint16_t a = 1, b = 2;
    static const char* GetTypeString() { return "Two"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// Copies the bytes out because a slot may be misaligned for T, such as the 64-bit offset at 4. The
// caller must keep offset + sizeof(T) within the output.
template <class T> T At(const dynamic_array<std::uint8_t>& output, std::size_t offset)
{
    T value;
    std::memcpy(&value, output.data() + offset, sizeof(T));
    return value;
}

TEST(BlobWriter, NativeReferencesTake16BytesAndPointRelativeToTheirSlot)
{
    std::uint32_t values[2] = {5, 6};
    std::uint32_t header = 0xA1B2C3D4;
    std::uint32_t* none = nullptr;
    dynamic_array<std::uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, kTransferNoFlags, -2);
    EXPECT_TRUE(writer.IsNativeTarget());
    // The size counts output bytes: the 4-byte header and two 16-byte references, so 36.
    writer.PushBlock(4 + 16 + 16, &header, 8);
    writer.Transfer(header, "header");
    writer.TransferArrayReference(values, 2);
    writer.TransferArrayReference(none, 0);
    writer.PopBlock();
    // Header at 0, first reference slot at 4 pointing at the array (at 36,
    // the root's end aligned to 4), null reference at 20.
    EXPECT_EQ(0xA1B2C3D4u, At<std::uint32_t>(output, 0));
    // The slot is at 4 and the array at 36, so the stored distance is 32.
    EXPECT_EQ(32, At<std::int64_t>(output, 4));
    EXPECT_EQ(0, At<std::int64_t>(output, 20));
    EXPECT_EQ(5u, At<std::uint32_t>(output, 36));
    EXPECT_EQ(6u, At<std::uint32_t>(output, 40));
    // The array adds 2 * 4 bytes to the 36 of the root, and the null reference adds none.
    EXPECT_EQ(44u, output.size());
}

TEST(BlobWriter, NarrowTargetReferencesTakeFourBytesAndNullReportsNoTarget)
{
    dynamic_array<std::uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, kTransferNoFlags, 9);
    EXPECT_FALSE(writer.HasWideReferences());
    std::uint32_t owner = 0;
    // The 8 bytes are split between a 4-byte reference and the 4 bytes of Two.
    writer.PushBlock(8, &owner, 4);
    BlobWriter::ReferenceInfo info;
    writer.TransferReference(false, &info, 4);
    EXPECT_EQ(BlobWriter::kNullReference, info.slot);
    EXPECT_EQ(BlobWriter::kNullReference, info.target);
    EXPECT_EQ(BlobWriter::kNullReference, info.outputSize);
    // A null reference opens no block: the next struct stays in this one.
    Two two;
    writer.Transfer(two, "two");
    EXPECT_EQ(1u, writer.GetBlockDepth());
    writer.PopBlock();
    EXPECT_EQ(0, At<std::int32_t>(output, 0));
    // Two follows the reference slot directly, so a is at 4 and b at 6.
    EXPECT_EQ(1, At<std::uint16_t>(output, 4));
    EXPECT_EQ(8u, output.size());
}

TEST(BlobWriter, EqualReferencedArraysAreStoredOnceWhenSharing)
{
    std::uint32_t first[3] = {7, 8, 9};
    std::uint32_t second[3] = {7, 8, 9};
    for (bool share : {false, true})
    {
        dynamic_array<std::uint8_t> output(kMemTempAlloc);
        BlobWriter writer(output, kTransferNoFlags, 9);
        writer.SetShareDuplicates(share);
        std::uint32_t root[2];
        writer.PushBlock(8, root, 4);
        writer.TransferArrayReference(first, 3);
        writer.TransferArrayReference(second, 3);
        writer.PopBlock();
        if (!share)
        {
            // Without sharing, each array gets its own 12 bytes.
            EXPECT_EQ(8u + 24u, output.size());
            continue;
        }
        EXPECT_EQ(8u + 12u, output.size());
        // Both references reach the one copy at 8.
        EXPECT_EQ(8, 0 + At<std::int32_t>(output, 0));
        // The distances differ although the target is the same: slot 0 stores 8 and slot 4 stores
        // 4.
        EXPECT_EQ(8, 4 + At<std::int32_t>(output, 4));
    }
}

TEST(BlobWriter, SwapFlagWritesOffsetsAndValuesByteSwapped)
{
    std::uint32_t values[1] = {0x01020304};
    dynamic_array<std::uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, kTransferSwapEndianness, 9);
    std::uint32_t root[2] = {0x0A0B0C0D, 0};
    writer.PushBlock(8, root, 4);
    writer.Transfer(root[0], "value");
    writer.TransferArrayReference(values, 1);
    writer.PopBlock();
    // The reference in slot 4 stores distance 4, reaching the array at 8. It is swapped like the
    // values, giving 0, 0, 0, 4.
    EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 4, 1, 2, 3, 4}),
              ToVector(output));
}
} // namespace

namespace
{
TEST(BlobWriter, AlignCursorPadsTheBlockWithZerosUpToTheAlignment)
{
    dynamic_array<std::uint8_t> output(kMemTempAlloc);
    BlobWriter writer(output, kTransferNoFlags, -2);
    std::uint32_t root[4] = {0xFFFFFFFF, 0, 0, 0};
    writer.PushBlock(16, root, 8);
    writer.Transfer(root[0], "first");
    // The cursor moves from 4 to 8, so four zero bytes separate the first two values. The 0xFF
    // filling makes them visible.
    writer.AlignCursor(8);
    writer.Transfer(root[0], "second");
    // Already aligned: nothing is added.
    writer.AlignCursor(4);
    // The cursor was at 12, a multiple of 4, so this value follows at once and ends the block at
    // exactly 16.
    writer.Transfer(root[0], "third");
    writer.PopBlock();
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF}),
              ToVector(output));
}
} // namespace
