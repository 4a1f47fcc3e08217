/*
 * Exercises reading and writing of a muscle clip constant through the plain, byte-swapping and
 * type-tree-converting readers. A test typically loads a hex fixture, reads it into a holder
 * together with a ChainedAllocator that provides the storage, compares the result with shared
 * expectations and then writes it back to compare the bytes. Because the records live in the
 * allocator's blocks, each holder is used while its allocator is still alive. Further tests cover
 * curve indexing, old versions, the type tree, and counts or lengths that do not match the stream.
 */
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"

#include "Runtime/Animation/Kinevra/BlobTransfer.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "tests/Runtime/Animation/Kinevra/BlobTransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using kinevra::memory::ChainedAllocator;

// Where the fields of the curves fixture sit (after m_MuscleClipSize, the
// delta pose, three transforms and the average speed).
constexpr std::size_t kClipStart = 4 + 1012 + 144 + 16;
// Comes to 1276: the clip starts at 1176, then 4 bytes of count, the 19 streamed words (76 bytes),
// 4 more bytes and 16 bytes of dense clip fields. It holds for the curves fixture alone, since the
// 19 is that fixture's own data size.
constexpr std::size_t kSampleArrayCountAt = kClipStart + 4 + 19 * 4 + 4 + 16;

struct MuscleClipHolder
{
    // Starts null so that the first transfer has to create the constant. A second transfer into
    // the same holder finds it set and reuses it.
    ClipMuscleConstant* constant = nullptr;
    std::uint32_t size = 0;

    // The same operator serves reading, writing and tree generation, so the stored order of size
    // and constant is decided in one place, TransferMuscleClip.
    template <class TransferFunction> void operator()(TransferFunction& transfer)
    {
        TransferMuscleClip(transfer, constant, size);
    }
};

// A fixed array of capacity 4 followed by another field.
struct FixedArrayHolder
{
    // The nines mark elements that a read did not touch: after a stored count of 2 the last two
    // must still be 9.
    float values[4] = {9, 9, 9, 9};
    // Reads back correctly only if the array before it consumed exactly its stored bytes, which
    // makes it the check on the stream position.
    std::int32_t after = 0;
    template <class TransferFunction> void operator()(TransferFunction& transfer)
    {
        TransferFixedArray(transfer, values, "values");
        transfer.Transfer(after, "after");
    }
};

// Copies the bytes instead of casting the pointer, so any offset works whatever its alignment. The
// word comes out in the host's byte order, and the caller must keep at + 4 within the vector.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    return word;
}

void SetWordAt(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t word)
{
    std::memcpy(&bytes[at], &word, 4);
}

// Sums what the blocks reserve, not what is used in them, so a limit on the result also catches a
// reader that reserves too much and then fails.
std::size_t TotalCapacity(const ChainedAllocator& allocator)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < allocator.GetBlockCount(); ++i)
        total += allocator.GetBlockCapacity(i);
    return total;
}

// Compares against the values of a constant nobody filled in: identity rotations, unit scale, stop
// time 1. It says nothing about m_Clip, because one caller expects a Clip and another expects
// none.
void ExpectDefaultConstant(const ClipMuscleConstant& constant)
{
    EXPECT_EQ(0.0f, constant.m_StartTime);
    EXPECT_EQ(1.0f, constant.m_StopTime);
    EXPECT_EQ(1.0f, constant.m_DeltaPose.m_RootX.q.w);
    EXPECT_EQ(1.0f, constant.m_DeltaPose.m_GoalArray[3].m_X.s.w);
    EXPECT_EQ(1.0f, constant.m_RightFootStartX.s.x);
    // Here -1 means that a slot has no curve. The ASSERT leaves this helper at the first wrong
    // entry instead of reporting every slot; the calling test goes on.
    for (std::int32_t index : constant.m_IndexArray)
        ASSERT_EQ(-1, index);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_LoopTime || constant.m_LoopBlend || constant.m_Mirror || constant.m_HeightFromFeet);
    EXPECT_EQ(0u, constant.m_ValueArrayDeltaCount);
    EXPECT_TRUE(constant.m_ValueArrayDelta.IsNull());
}

// The fixture's curves as the plain and the swapped readers must leave them.
void ExpectCurvesFixture(const ClipMuscleConstant& constant)
{
    EXPECT_EQ(0.5f, constant.m_StartTime);
    EXPECT_EQ(2.5f, constant.m_StopTime);
    EXPECT_EQ(4.0f, constant.m_AverageSpeed.z);
    EXPECT_EQ(2.0f, constant.m_AverageAngularSpeed);
    EXPECT_TRUE(constant.m_LoopTime);
    // The fatal checks guard the dereferences and indexing below them. They return from this
    // helper only, so a caller continues with its own checks.
    ASSERT_FALSE(constant.m_Clip.IsNull());
    const Clip& clip = *constant.m_Clip;

    // A frame of three keys takes 68 bytes; the next frame starts right after.
    ASSERT_EQ(19u, clip.m_StreamedClip.dataSize);
    // The 19 words are one frame of 17 and a closing header of 2. A header takes two words (time
    // and key count) and a key five (curve index and four coefficients), so three keys give 8 + 3
    // * 20 = 68 bytes.
    const std::uint32_t* words = clip.m_StreamedClip.data.Get();
    StreamedClipFrameHeader first;
    std::memcpy(&first, words, sizeof(first));
    EXPECT_EQ(3u, first.keyCount);
    EXPECT_EQ(68u, GetStreamedClipFrameByteSize(first.keyCount));
    StreamedClipKey third;
    // Skips the two header words and two keys of five words each to land on the third key.
    std::memcpy(&third, words + 2 + 10, sizeof(third));
    EXPECT_EQ(2u, third.curveIndex);
    EXPECT_EQ(1.0f, third.coefficients[0]);
    StreamedClipFrameHeader end;
    std::memcpy(&end, reinterpret_cast<const std::uint8_t*>(words) + 68, sizeof(end));
    // The closing frame has no keys and a time far beyond any real one, so it marks the end of the
    // stream.
    EXPECT_EQ(3.0e38f, end.time);
    EXPECT_EQ(0u, end.keyCount);

    // The second dense curve's third frame stands at index 5.
    const DenseClip& dense = clip.m_DenseClip;
    // Samples are stored frame by frame: frame 2 of two curves, curve 1, is 2 * 2 + 1 = 5, the
    // last of the six samples.
    EXPECT_EQ(5u, GetDenseClipSampleIndex(dense, 2, 1));
    ASSERT_EQ(6u, dense.m_SampleArraySize);
    EXPECT_EQ(6.0f, dense.m_SampleArray[GetDenseClipSampleIndex(dense, 2, 1)]);
    EXPECT_EQ(30.0f, dense.m_SampleRate);
    ASSERT_EQ(1u, clip.m_ConstantClip.dataSize);
    EXPECT_EQ(0.5f, clip.m_ConstantClip.data[0]);
    // Three streamed, two dense and one constant curve make six.
    EXPECT_EQ(6u, GetClipCurveCount(clip));

    ASSERT_FALSE(clip.m_Binding.IsNull());
    ASSERT_EQ(4u, clip.m_Binding->m_Count);
    EXPECT_EQ(9u, clip.m_Binding->m_ValueArray[3].m_ID);
    EXPECT_EQ(1u, clip.m_Binding->m_ValueArray[3].m_Type);
    // There are as many deltas as curves, six, while the binding has just four entries, so the two
    // counts must not be taken for each other.
    ASSERT_EQ(6u, constant.m_ValueArrayDeltaCount);
    EXPECT_EQ(5.0f, constant.m_ValueArrayDelta[3].m_Stop);
    // Slot 8 is driven by curve 3, the first dense one after the three streamed curves.
    EXPECT_EQ(3, constant.m_IndexArray[8]);
}

class MuscleClipConstantTest : public ::testing::Test
{
protected:
    std::vector<std::uint8_t> Fixture(const char* name) { return ReadHexFixture(std::string("Fixtures/") + name); }
};
} // namespace

TEST_F(MuscleClipConstantTest, ADefaultConstantTakes1872BytesAndReadsBackInBothByteOrders)
{
    const std::vector<std::uint8_t> little = Fixture("MuscleClipDefault.hex");
    // The four extra bytes are the size word that TransferMuscleClip stores ahead of the constant.
    ASSERT_EQ(4u + 1872u, little.size());

    // The writer creates the missing constant (with an empty Clip and value
    // table) and writes it.
    ChainedAllocator writeAllocator;
    MuscleClipHolder written;
    EXPECT_EQ(little, WriteBlob(writeAllocator, written));
    ASSERT_NE(nullptr, written.constant);
    ExpectDefaultConstant(*written.constant);
    // Writing creates the nested records too, which is why the default blob can be read back with
    // a Clip and a binding in place.
    ASSERT_FALSE(written.constant->m_Clip.IsNull());
    EXPECT_FALSE(written.constant->m_Clip->m_Binding.IsNull());

    ChainedAllocator plainAllocator;
    MuscleClipHolder plain;
    ASSERT_TRUE(ReadBlob<BinaryReader>(little, plainAllocator, plain));
    ExpectDefaultConstant(*plain.constant);
    // Size 0 reserves nothing: the records sit in an ordinary block.
    EXPECT_EQ(ChainedAllocator::kDefaultBlockSize, plainAllocator.GetBlockCapacity(0));
    // An empty offset array is null, and the Clip exists with all of them empty.
    const Clip& clip = *plain.constant->m_Clip;
    EXPECT_TRUE(clip.m_StreamedClip.data.IsNull() && clip.m_DenseClip.m_SampleArray.IsNull() &&
                clip.m_ConstantClip.data.IsNull() && clip.m_Binding->m_ValueArray.IsNull());
    // Writing the read constant again also covers the fields that ExpectDefaultConstant does not
    // look at.
    EXPECT_EQ(little, WriteBlob(plainAllocator, plain));

    ChainedAllocator swappedAllocator;
    MuscleClipHolder swapped;
    // The big-endian fixture carries the same content, so the swapping reader has to arrive at the
    // same defaults.
    ASSERT_TRUE(ReadBlob<SwappedBinaryReader>(Fixture("MuscleClipDefaultBigEndian.hex"), swappedAllocator, swapped));
    ExpectDefaultConstant(*swapped.constant);
}

TEST_F(MuscleClipConstantTest, CurvesFixtureReadsInEveryReadingKindAndWritesBackTheSameBytes)
{
    const std::vector<std::uint8_t> little = Fixture("MuscleClipCurves.hex");
    ChainedAllocator allocator;
    MuscleClipHolder plain;
    ASSERT_TRUE(ReadBlob<BinaryReader>(little, allocator, plain));
    ExpectCurvesFixture(*plain.constant);
    // The stored size was reserved first and every record fits in it.
    EXPECT_EQ(3000u, allocator.GetBlockCapacity(0));
    EXPECT_EQ(1u, allocator.GetBlockCount());
    // Byte equality covers every stored field, including those ExpectCurvesFixture leaves out.
    EXPECT_EQ(little, WriteBlob(allocator, plain));

    ChainedAllocator swappedAllocator;
    MuscleClipHolder swapped;
    ASSERT_TRUE(ReadBlob<SwappedBinaryReader>(Fixture("MuscleClipCurvesBigEndian.hex"), swappedAllocator, swapped));
    ExpectCurvesFixture(*swapped.constant);

    // The converting reader against the class's own tree, in both orders.
    const TypeTree tree = GenerateBlobTree(MuscleClipHolder());
    // The tree describes the layout but not the byte order, so one tree serves both passes and the
    // flag alone tells the reader to swap.
    for (const bool big : {false, true})
    {
        ChainedAllocator convertingAllocator;
        MuscleClipHolder converted;
        ASSERT_TRUE(ReadBlobConverting(tree, big ? Fixture("MuscleClipCurvesBigEndian.hex") : little,
                                       convertingAllocator, converted,
                                       big ? kTransferSwapEndianness : kTransferNoFlags));
        ExpectCurvesFixture(*converted.constant);
        // The writer's output does not depend on the source order: even the big-endian pass must
        // yield the little-endian bytes.
        EXPECT_EQ(little, WriteBlob(convertingAllocator, converted));
    }
}

TEST_F(MuscleClipConstantTest, ValueSlotsReadTheirCurveOrTheNeutralValue)
{
    ChainedAllocator allocator;
    MuscleClipHolder holder;
    ASSERT_TRUE(ReadBlob<BinaryReader>(Fixture("MuscleClipCurves.hex"), allocator, holder));
    // Each value is 10 plus its curve index, so a result names the curve it came from: 13 for slot
    // 8 means curve 3.
    const float values[] = {10, 11, 12, 13, 14, 15};
    struct Row
    {
        int slot;
        float value;
    };
    // Slots 0, 8 and 42 have curves. The others fall back to a neutral value, which is 1 for slots
    // 6, 13 and 41 and 0 for the rest; 13 and 41 are the w parts of rotations, where 0 would not
    // give an identity.
    const Row rows[] = {{0, 10}, {8, 13}, {42, 15}, {1, 0}, {6, 1}, {13, 1}, {41, 1}, {42 + 52, 0}, {154, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.value, ReadMuscleSlotValue(*holder.constant, values, 6, row.slot)) << row.slot;
    EXPECT_EQ(1.0f, ReadMuscleSlotValue(*holder.constant, values, 0, 6)) << "no values: the neutral ones";
}

TEST_F(MuscleClipConstantTest, CurvesShareOneIndexSpace)
{
    Clip clip;
    clip.m_StreamedClip.curveCount = 4;
    clip.m_DenseClip.m_CurveCount = 2;
    clip.m_ConstantClip.dataSize = 3;
    // Streamed curves come first, then dense, then constant: dense curve 1 is 4 + 1 = 5, constant
    // curve 0 is 4 + 2 = 6, and the total is 4 + 2 + 3 = 9.
    EXPECT_EQ(5u, GetDenseCurveIndex(clip, 1));
    EXPECT_EQ(6u, GetConstantCurveIndex(clip, 0));
    EXPECT_EQ(9u, GetClipCurveCount(clip));
    clip.m_StreamedClip.curveCount = 0;
    EXPECT_EQ(0u, GetDenseCurveIndex(clip, 0)) << "an empty store is skipped";
}

TEST_F(MuscleClipConstantTest, ReadingAgainKeepsTheConstantAndGivesItsArraysNewBlocks)
{
    const std::vector<std::uint8_t> bytes = Fixture("MuscleClipCurves.hex");
    ChainedAllocator allocator;
    MuscleClipHolder holder;
    ASSERT_TRUE(ReadBlob<BinaryReader>(bytes, allocator, holder));
    // These pointers are kept to tell reuse from new allocation after the second read. They stay
    // valid because the allocator is not released between the reads.
    ClipMuscleConstant* constant = holder.constant;
    const float* samples = constant->m_Clip->m_DenseClip.m_SampleArray.Get();
    const ValueDelta* deltas = constant->m_ValueArrayDelta.Get();

    ASSERT_TRUE(ReadBlob<BinaryReader>(bytes, allocator, holder));
    // The constant itself is reused, so pointers to it held elsewhere survive a second read,
    // whereas pointers to its arrays go on showing the earlier data.
    EXPECT_EQ(constant, holder.constant);
    EXPECT_NE(samples, constant->m_Clip->m_DenseClip.m_SampleArray.Get());
    EXPECT_NE(deltas, constant->m_ValueArrayDelta.Get());
    EXPECT_EQ(2.0f, samples[1]) << "the old block stays in the allocator untouched";
    ExpectCurvesFixture(*constant);
}

TEST_F(MuscleClipConstantTest, VersionOneDataTakesLoopTimeFromLoopBlend)
{
    const std::vector<std::uint8_t> bytes = Fixture("MuscleClipLoopBlend.hex");
    for (const int version : {1, 2})
    {
        TypeTree tree = GenerateBlobTree(MuscleClipHolder());
        const TypeTreeCursor node = tree.Root().FindChildByPath("m_MuscleClip");
        ASSERT_FALSE(node.IsNull());
        // Only the version in the tree changes; the bytes are the same in both passes. The
        // converting reader must therefore take its decision from the tree.
        tree.NodeAt(node).m_Version = static_cast<std::int16_t>(version);
        ChainedAllocator allocator;
        MuscleClipHolder holder;
        ASSERT_TRUE(ReadBlobConverting(tree, bytes, allocator, holder));
        EXPECT_TRUE(holder.constant->m_LoopBlend);
        // The fixture has loop blend set and loop time clear. Version 1 copies the blend flag into
        // loop time, while version 2 keeps the stored false.
        EXPECT_EQ(version == 1, holder.constant->m_LoopTime) << "version " << version;
    }

    // Stored data without the constant still leaves a default one, with no Clip.
    TypeTree sizeOnly;
    {
        // Builds by hand a tree whose root has just the size field, so the reader finds no
        // m_MuscleClip node to match. The node opened here has to be closed before the tree is
        // used.
        TypeTreeGenerator generator(sizeOnly, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "Holder", nullptr, kMetaFlagNone);
        std::uint32_t size = 0;
        generator.Transfer(size, "m_MuscleClipSize");
        generator.TypeTreeEndNode();
    }
    const std::vector<std::uint8_t> sizeWord = {0x10, 0, 0, 0};
    ChainedAllocator allocator;
    MuscleClipHolder holder;
    ASSERT_TRUE(ReadBlobConverting(sizeOnly, sizeWord, allocator, holder));
    ASSERT_NE(nullptr, holder.constant);
    // The size word 0x10 is still delivered as 16 although no constant follows it.
    EXPECT_EQ(16u, holder.size);
    ExpectDefaultConstant(*holder.constant);
    EXPECT_TRUE(holder.constant->m_Clip.IsNull());
}

TEST_F(MuscleClipConstantTest, TheTypeTreeDescribesATemporaryConstant)
{
    ChainedAllocator allocator;
    MuscleClipHolder holder;
    const TypeTree tree = GenerateBlobTree(holder);
    // Generating the tree must not leave a pointer in the holder, as there is no allocator behind
    // it to own the record.
    EXPECT_EQ(nullptr, holder.constant) << "nothing is allocated for the tree";
    EXPECT_EQ(0u, allocator.GetBlockCount());

    const TypeTreeCursor root = tree.Root();
    const TypeTreeCursor constant = root.FindChildByPath("m_MuscleClip");
    EXPECT_STREQ("ClipMuscleConstant", constant.Type());
    EXPECT_EQ(2, constant.GetNode().m_Version);
    EXPECT_STREQ("unsigned int", root.FindChildByPath("m_MuscleClipSize").Type());
    struct Row
    {
        const char* path;
        const char* type;
    };
    // The paths show the nesting: an offset pointer adds a data level, and an array adds
    // Array.data, so the values of a binding inside a clip are reached through both kinds.
    const Row rows[] = {
        {"m_MuscleClip.m_DeltaPose.m_GoalArray", "staticvector"},
        {"m_MuscleClip.m_DeltaPose.m_GoalArray.Array.data", "HumanGoal"},
        {"m_MuscleClip.m_DeltaPose.m_TDoFArray.Array.data", "float4"},
        {"m_MuscleClip.m_DeltaPose.m_LeftHandPose.m_DoFArray", "staticvector"},
        {"m_MuscleClip.m_StartX.q.w", "float"},
        {"m_MuscleClip.m_Clip", "OffsetPtr"},
        {"m_MuscleClip.m_Clip.data", "Clip"},
        {"m_MuscleClip.m_Clip.data.m_StreamedClip.data.Array.data", "unsigned int"},
        {"m_MuscleClip.m_Clip.data.m_DenseClip.m_FrameCount", "int"},
        {"m_MuscleClip.m_Clip.data.m_Binding.data.m_ValueArray.Array.data", "ValueConstant"},
        {"m_MuscleClip.m_IndexArray.Array.data", "int"},
        {"m_MuscleClip.m_ValueArrayDelta", "vector"},
        {"m_MuscleClip.m_ValueArrayDelta.Array.data", "ValueDelta"},
        {"m_MuscleClip.m_HeightFromFeet", "bool"},
    };
    for (const Row& row : rows)
    {
        const TypeTreeCursor node = root.FindChildByPath(row.path);
        ASSERT_FALSE(node.IsNull()) << row.path;
        EXPECT_STREQ(row.type, node.Type()) << row.path;
    }
    // The align flag is part of the described layout. It sits on m_HeightFromFeet and not on
    // m_Mirror, so moving it would change where the converting reader expects padding.
    EXPECT_NE(0u, root.FindChildByPath("m_MuscleClip.m_HeightFromFeet").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_EQ(0u, root.FindChildByPath("m_MuscleClip.m_Mirror").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
}

TEST_F(MuscleClipConstantTest, FixedArraysKeepTheirCapacityAndStayInStep)
{
    // Builds a little-endian blob: the count, the floats 1 to count, then the integer 7 for the
    // field after the array. A count of 2 gives 4 + 8 + 4 = 16 bytes.
    auto stored = [](std::int32_t count) {
        std::vector<std::uint8_t> bytes(4);
        std::memcpy(bytes.data(), &count, 4);
        for (std::int32_t i = 1; i <= count; ++i)
        {
            const float value = float(i);
            bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&value),
                         reinterpret_cast<const std::uint8_t*>(&value) + 4);
        }
        for (std::uint8_t b : {7, 0, 0, 0})
            bytes.push_back(b);
        return bytes;
    };
    const TypeTree tree = GenerateBlobTree(FixedArrayHolder());
    struct Row
    {
        std::int32_t count;
        std::vector<float> expected;
    };
    // A short count leaves the tail at 9 and a zero count leaves all four. With 6 stored, elements
    // 5 and 6 are consumed but dropped, so the next field still reads 7.
    const Row rows[] = {{2, {1, 2, 9, 9}}, {4, {1, 2, 3, 4}}, {6, {1, 2, 3, 4}}, {0, {9, 9, 9, 9}}};
    for (const Row& row : rows)
    {
        ChainedAllocator allocator;
        FixedArrayHolder plain;
        ASSERT_TRUE(ReadBlob<BinaryReader>(stored(row.count), allocator, plain)) << row.count;
        EXPECT_EQ(row.expected, std::vector<float>(plain.values, plain.values + 4)) << row.count;
        EXPECT_EQ(7, plain.after) << row.count;
        FixedArrayHolder converted;
        ASSERT_TRUE(ReadBlobConverting(tree, stored(row.count), allocator, converted)) << row.count;
        EXPECT_EQ(row.expected, std::vector<float>(converted.values, converted.values + 4)) << row.count;
        EXPECT_EQ(7, converted.after) << row.count;
    }
    ChainedAllocator allocator;
    FixedArrayHolder written;
    // Byte 0 is the low byte of the little-endian count, which is the capacity 4 because a fixed
    // array has no separate length to write.
    EXPECT_EQ(std::int32_t(4), std::int32_t(WriteBlob(allocator, written)[0])) << "written with the capacity";
}

TEST_F(MuscleClipConstantTest, InflatedAndTruncatedRecordsAllocateNothingBeyondTheStream)
{
    const std::vector<std::uint8_t> curves = Fixture("MuscleClipCurves.hex");

    // A stored size far beyond the stream reserves a bounded block.
    std::vector<std::uint8_t> inflatedSize = Fixture("MuscleClipDefault.hex");
    SetWordAt(inflatedSize, 0, 0x7FFFFFF0u);
    {
        ChainedAllocator allocator;
        MuscleClipHolder holder;
        ASSERT_TRUE(ReadBlob<BinaryReader>(inflatedSize, allocator, holder));
        EXPECT_EQ(0x7FFFFFF0u, holder.size) << "kept as stored";
        // The limit is 2 * 1872 + 4096 = 7840 bytes, whereas trusting the size word would ask for
        // almost 2 GiB.
        EXPECT_LE(allocator.GetBlockCapacity(0), 2u * 1872u + 4096u);
        ExpectDefaultConstant(*holder.constant);
    }

    // An array count whose elements cannot be in the bytes left is a read
    // error; the array stays empty.
    std::vector<std::uint8_t> inflatedCount = curves;
    // Confirms that the offset really hits the sample count. If the layout changes, the test stops
    // here instead of overwriting some other field.
    ASSERT_EQ(6u, WordAt(inflatedCount, kSampleArrayCountAt));
    // This many 4-byte samples would need 1 GiB.
    SetWordAt(inflatedCount, kSampleArrayCountAt, 0x10000000u);
    {
        ChainedAllocator allocator;
        MuscleClipHolder holder;
        EXPECT_FALSE(ReadBlob<BinaryReader>(inflatedCount, allocator, holder));
        // The constant and its Clip were created before the failing array, so they can be
        // inspected although the read returned false. Count and pointer must agree that the array
        // is empty.
        EXPECT_EQ(0u, holder.constant->m_Clip->m_DenseClip.m_SampleArraySize);
        EXPECT_TRUE(holder.constant->m_Clip->m_DenseClip.m_SampleArray.IsNull());
        EXPECT_LE(TotalCapacity(allocator), 3000u + 4096u);
    }
    {
        // Still within the 1-byte-per-element budget, but not 4 bytes each.
        std::vector<std::uint8_t> fourTimes = curves;
        // The count equals the number of bytes left after the count word. One byte per element
        // would fit exactly, but floats need four times that, so the check has to use the real
        // element size.
        SetWordAt(fourTimes, kSampleArrayCountAt, std::uint32_t(curves.size() - kSampleArrayCountAt - 4));
        ChainedAllocator allocator;
        MuscleClipHolder holder;
        EXPECT_FALSE(ReadBlobConverting(GenerateBlobTree(MuscleClipHolder()), fourTimes, allocator, holder));
        EXPECT_EQ(0u, holder.constant->m_Clip->m_DenseClip.m_SampleArraySize);
        EXPECT_LE(TotalCapacity(allocator), 3000u + 4096u);
    }

    // Every prefix reads without leaving the bytes (AddressSanitizer) and
    // without growing the allocator past a small multiple of the data.
    for (std::size_t length = 0; length < curves.size(); length += 5)
    {
        const std::vector<std::uint8_t> prefix(curves.begin(), curves.begin() + std::ptrdiff_t(length));
        ChainedAllocator allocator;
        MuscleClipHolder holder;
        EXPECT_FALSE(ReadBlob<BinaryReader>(prefix, allocator, holder)) << length;
        EXPECT_LE(TotalCapacity(allocator), 3000u + 4096u) << length;
    }
}
