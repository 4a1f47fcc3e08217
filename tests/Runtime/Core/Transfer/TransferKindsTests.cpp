/*
 * Runs sample objects through the binary writer, the native and swapped readers, the type tree
 * generator, the reference remapper and the converting reader. A sample type has a single
 * templated Transfer routine, so the same field order drives each of these and the output of one
 * can be fed to another. Tests with literal byte lists pin the stream format, while round trips
 * show that writer and reader agree. Malformed input is checked through the captured messages as
 * well as through the resulting values.
 */
#include "TransferTestTypes.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The member aligned is not transferred itself; it switches the Align() call between the two
// fields, so one type yields both the 5-byte and the 8-byte layout.
struct BoolThenInt
{
    bool flag = true;
    std::int32_t value = 0x01020304;
    bool aligned = false;
    static const char* GetTypeString() { return "BoolThenInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        if (aligned)
            transfer.Align();
        transfer.Transfer(value, "value");
    }
};

// Records each reference visit; answers id + 1000 when asked to.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // The added 1000 makes a written-back ID easy to tell from the original: 77 becomes 1077.
    // Visits are appended and not cleared, so a functor used for two passes holds the visits of
    // both.
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        visits.push_back({instanceID, metaFlags});
        return instanceID + 1000;
    }
    std::vector<std::pair<std::int32_t, TransferMetaFlags>> visits;
};

TEST(BinaryTransfer, EveryFieldKindRoundTripsThroughWriterAndReader)
{
    EveryField source = EveryField::Sample();
    const std::vector<std::uint8_t> bytes = WriteValue(source);
    EveryField read;
    // ReadValue's result is compared with the stream length, which catches a reader that stops
    // early even if the fields happen to match.
    EXPECT_EQ(bytes.size(), ReadValue<BinaryReader>(bytes, read));
    EXPECT_TRUE(source == read);
    // The interned name of the reader is its own heap copy.
    EXPECT_TRUE(read.name.IsHeapText());
}

TEST(BinaryTransfer, SwappedReaderReadsByteSwappedDataToTheSameObject)
{
    EveryField source = EveryField::Sample();
    const TypeTree tree = GenerateTree(source);
    // Swapping needs the tree because the raw bytes do not tell where a number starts or how wide
    // it is.
    const std::vector<std::uint8_t> swapped = SwappedCopy(tree, WriteValue(source));
    EveryField read;
    EXPECT_EQ(swapped.size(), ReadValue<SwappedBinaryReader>(swapped, read));
    EXPECT_TRUE(source == read);
}

// A stored bool byte other than 0 or 1 used to be copied into the bool as
// it was: an invalid value (undefined behaviour) rather than true.
TEST(BinaryTransfer, StoredBoolBytesOtherThanZeroOrOneReadAsTrue)
{
    // Copies the raw byte out of the bool. Comparing the bool itself would not do, since the
    // compiler may assume that it holds 0 or 1 and hide a stored 2.
    auto representation = [](const bool& value)
    {
        std::uint8_t byte;
        std::memcpy(&byte, &value, 1);
        return byte;
    };
    for (std::uint8_t stored : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2),
                                std::uint8_t(0x80), std::uint8_t(0xFF)})
    {
        const std::uint8_t expected = stored != 0 ? 1 : 0;
        Holder<bool> native, swapped;
        ReadValue<BinaryReader>({stored}, native);
        ReadValue<SwappedBinaryReader>({stored}, swapped);
        EXPECT_EQ(expected, representation(native.value)) << int(stored);
        EXPECT_EQ(expected, representation(swapped.value)) << int(stored);

        Holder<dynamic_array<bool>> array;
        // The stream is a little-endian count of 2 followed by two bool bytes. Arrays get their
        // own check because their elements could be copied as a block, past the conversion used
        // for a single bool.
        ReadValue<BinaryReader>({2, 0, 0, 0, stored, 1}, array);
        ASSERT_EQ(2u, array.value.size());
        EXPECT_EQ(expected, representation(array.value[0])) << int(stored);
        EXPECT_EQ(1, representation(array.value[1]));
    }
}

TEST(BinaryTransfer, FieldsAreAlignedOnlyWhereTheRoutineAligns)
{
    BoolThenInt packed;
    // Without Align() the int starts at offset 1, directly after the bool: 1 + 4 = 5 bytes. With
    // it, three zero bytes move the int to offset 4, which gives 8.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 4, 3, 2, 1}), WriteValue(packed));
    BoolThenInt aligned;
    aligned.aligned = true;
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}), WriteValue(aligned));
}

TEST(BinaryTransfer, StringIsLengthBytesAndZeroPadding)
{
    Holder<std::string> holder{"ab"};
    EXPECT_EQ((std::vector<std::uint8_t>{2, 0, 0, 0, 'a', 'b', 0, 0}), WriteValue(holder));
}

TEST(BinaryTransfer, ReferenceWithoutFileFlagCarriesTheInstanceID)
{
    Holder<TestReference> holder{{-12}};
    const std::vector<std::uint8_t> bytes = WriteValue(holder);
    // -12 is 0xFFFFFFF4 in 32 bits, so F4 comes first. The remaining eight bytes are the 64-bit
    // path ID, which stays zero here.
    EXPECT_EQ((std::vector<std::uint8_t>{0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}), bytes);
    Holder<TestReference> read;
    ReadValue<BinaryReader>(bytes, read);
    EXPECT_EQ(-12, read.value.instanceID);
}

TEST(BinaryTransfer, ReferenceWithFileFlagGoesThroughTheMapper)
{
    // TestIDMapper turns 7 into file 1 and path ID 70, and 70 / 10 gives 7 again on reading. Both
    // calls need the flag and the mapper, or the first word would be taken for an instance ID.
    TestIDMapper mapper;
    Holder<TestReference> holder{{7}};
    const std::vector<std::uint8_t> bytes = WriteValue(holder, kTransferFileReferences, &mapper);
    // File 1, path ID 70.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 0, 0, 70, 0, 0, 0, 0, 0, 0, 0}), bytes);
    Holder<TestReference> read;
    ReadValue<BinaryReader>(bytes, read, kTransferFileReferences, &mapper);
    EXPECT_EQ(7, read.value.instanceID);
    // A null reference is written as (0, 0) without asking the mapper.
    Holder<TestReference> null;
    // Had the mapper been asked about ID 0 it would have answered file 1, path ID 0, and the first
    // byte would be 1.
    EXPECT_EQ(std::vector<std::uint8_t>(12, 0), WriteValue(null, kTransferFileReferences, &mapper));
}

TEST(BinaryTransfer, EmptyTypelessDataWritesOnlyItsSize)
{
    EveryField value;
    // Measured while the blob is still empty, as the baseline for the size comparison below.
    const std::vector<std::uint8_t> full = WriteValue(value);
    value.blob.push_back(1);
    // One byte of data plus three of alignment.
    EXPECT_EQ(full.size() + 4, WriteValue(value).size());
}

TEST(BinaryTransfer, CorruptCountsAreRejectedWithoutAllocatingForThem)
{
    MessageCapture capture;
    // Counts of 0x7FFFFFFF in a stream of 12 bytes.
    const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
    Holder<dynamic_array<std::int32_t>> numbers;
    ReadValue<BinaryReader>(bytes, numbers);
    EXPECT_TRUE(numbers.value.empty());
    Holder<std::vector<Element>> elements;
    // Elements have no fixed size in the stream because of their string, so this takes a different
    // path from the block of ints above.
    ReadValue<BinaryReader>(bytes, elements);
    EXPECT_TRUE(elements.value.empty());
    Holder<std::string> text;
    // Read in swapped order the same four bytes give 0xFFFFFF7F, which is also far more than the
    // eight bytes that follow.
    ReadValue<SwappedBinaryReader>(bytes, text);
    EXPECT_TRUE(text.value.empty());
    EXPECT_EQ(3, capture.CountContaining("[Position out of bounds!]"));
}

TEST(BinaryTransfer, ArrayFromThePendingResourceImagePointsIntoTheImage)
{
    MessageCapture capture;
    ResourceImageSet images;
    // The image has to outlive fromImage, which will point into this memory without owning it.
    std::uint8_t* data = images.images[0].Allocate(16, "file.resG");
    for (int i = 0; i < 16; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    // Count 2, offset 8: the words at bytes 8 and 12 of the image.
    const dynamic_array<std::uint8_t> stream =
        ToByteArray({2, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});
    MemoryCacheReader cache(stream);
    BinaryReader reader(kTransferNoFlags, kMemTempAlloc);
    // The images must be known to the reader before an array is transferred with a pending image
    // index.
    reader.SetResourceImages(&images);
    reader.BeginReading(cache, 0, stream.size());
    dynamic_array<std::uint32_t> fromImage(kMemTempAlloc);
    // Applies to the next array alone. That array takes two words from the stream, count and
    // offset, while its elements stay in the image.
    reader.SetPendingResourceImage(0);
    reader.TransferArray(fromImage, kMetaFlagNone);
    ASSERT_EQ(2u, fromImage.size());
    EXPECT_FALSE(fromImage.owns_data());
    // Comparing addresses proves that nothing was copied; equal contents would not show it.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(data + 8), fromImage.data());
    // The slot was cleared: the next array is inline.
    dynamic_array<std::uint32_t> inlineArray(kMemTempAlloc);
    // Reads the count 1 and the element 5 from the stream itself. If the pending index were still
    // set, the 5 would be taken as an offset into the image.
    reader.TransferArray(inlineArray, kMetaFlagNone);
    ASSERT_EQ(1u, inlineArray.size());
    EXPECT_EQ(5u, inlineArray[0]);
    // A streamed image has no data: reported, no array.
    images.images[2].AssignStreamed("file.resS");
    // Just the word 6 is left in the stream here. The array must stay empty and the failure must
    // be reported once.
    reader.SetPendingResourceImage(2);
    dynamic_array<std::uint32_t> streamed(kMemTempAlloc);
    reader.TransferArray(streamed, kMetaFlagNone);
    EXPECT_TRUE(streamed.empty());
    EXPECT_EQ(1, capture.CountContaining("Resource image for 'MemoryStream' couldn't be loaded!"));
    reader.EndReading();
}

TEST(TypeTreeGeneration, EveryFieldKindDescribesItsStreamLayout)
{
    EveryField value = EveryField::Sample();
    const TypeTree tree = GenerateTree(value);
    const TypeTreeCursor root = tree.Root();
    // -1 marks a variable size, which the strings and arrays inside pass up to the root.
    EXPECT_EQ(-1, root.GetNode().m_ByteSize);
    const TypeTreeCursor reference = root.FindChildByPath("reference");
    EXPECT_STREQ("PPtr<Object>", reference.Type());
    // Four bytes of file ID plus eight of path ID.
    EXPECT_EQ(12, reference.GetNode().m_ByteSize);
    const TypeTreeCursor fileID = reference.Children();
    EXPECT_STREQ("m_FileID", fileID.Name());
    EXPECT_STREQ("int", fileID.Type());
    EXPECT_EQ(kMetaFlagNotEditable, fileID.GetNode().m_MetaFlag);
    EXPECT_STREQ("SInt64", fileID.Next().Type());
    EXPECT_EQ(8, fileID.Next().GetNode().m_ByteSize);
    const TypeTreeCursor blob = root.FindChildByPath("blob");
    EXPECT_STREQ("TypelessData", blob.Type());
    EXPECT_EQ(1, blob.GetNode().m_IsArray);
    EXPECT_EQ(kMetaFlagAlignBytes, blob.GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    // The first child of an array node is its size and the second describes one element, hence
    // Next().
    EXPECT_STREQ("UInt8", blob.Children().Next().Type());
    EXPECT_STREQ("vector", root.FindChildByPath("numbers").Type());
    EXPECT_STREQ("Element", root.FindChildByPath("elements.Array.data").Type());
    // Align() has no node of its own; it marks the field transferred just before it, which in
    // EveryField is byte.
    EXPECT_EQ(kMetaFlagAlignBytes,
              root.FindChildByPath("byte").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_STREQ("Vector3f", root.FindChildByPath("position").Type());
    EXPECT_EQ(12, root.FindChildByPath("position").GetNode().m_ByteSize);
    // The stream walked by the tree ends where the writer ended.
    const std::vector<std::uint8_t> bytes = WriteValue(value);
    std::vector<std::uint8_t> copy = bytes;
    // SwapStoredBytes changes the buffer, so it gets a copy. Its result is the position where the
    // walk ended; a wrong size or a missing align flag in the tree would move it away from the
    // writer's end.
    EXPECT_EQ(bytes.size(), SwapStoredBytes(root, copy, 0));
}

TEST(PPtrRemapping, EveryReferenceIsVisitedWithItsMetaFlagsAndWrittenBackOnRequest)
{
    EveryField value = EveryField::Sample();
    RecordingFunctor functor;
    PPtrRemapper reporter(kTransferNoFlags, functor, false);
    reporter.Transfer(value, "Base");
    // Visits follow the order of the Transfer routines: the targets of the two elements (42 and 0)
    // come before the reference field (77). The null target is reported too.
    ASSERT_EQ(3u, functor.visits.size());
    EXPECT_EQ(42, functor.visits[0].first);
    EXPECT_EQ(kMetaFlagStrongReference, functor.visits[0].second);
    EXPECT_EQ(0, functor.visits[1].first);
    EXPECT_EQ(77, functor.visits[2].first);
    EXPECT_EQ(kMetaFlagNone, functor.visits[2].second);
    EXPECT_EQ(77, value.reference.instanceID) << "reporting only";

    // The last argument turns on writing back the functor's answer. The first pass had it off and
    // left value unchanged, so this pass starts from the original IDs.
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    remapper.Transfer(value, "Base");
    EXPECT_EQ(1077, value.reference.instanceID);
    EXPECT_EQ(1042, value.elements[0].target.instanceID);
    // The strong flag set for an element's target must not remain after that field, or it would
    // leak into later references.
    EXPECT_EQ(kMetaFlagNone, remapper.GetMetaFlags());
}

TEST(ConvertingTransfer, SameLayoutReadsLikeTheBinaryReaderInBothByteOrders)
{
    EveryField source = EveryField::Sample();
    const TypeTree tree = GenerateTree(source);
    const std::vector<std::uint8_t> bytes = WriteValue(source);
    EveryField native;
    ReadConverting(bytes, tree, native);
    EXPECT_TRUE(source == native);
    EveryField swapped;
    // The data is swapped but the tree is not: the tree is an object in memory, and the flag tells
    // the reader how to treat the stream.
    ReadConverting(SwappedCopy(tree, bytes), tree, swapped, kTransferSwapEndianness);
    EXPECT_TRUE(source == swapped);
}
} // namespace
