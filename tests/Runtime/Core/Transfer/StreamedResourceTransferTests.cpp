/*
 * Checks that a StreamedResource has one fixed 24-byte stream form and comes back intact from
 * either byte order and through a type tree. The hand-written byte arrays are the reference, so
 * writer and readers are judged against known bytes and not just against each other. Expected()
 * builds the object those bytes stand for. The last test compares objects directly, without a
 * stream.
 */
#include "Runtime/Core/Transfer/StreamedResource.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

namespace
{
// "ab" as length, bytes and padding to 4, then offset and size as UInt64.
const std::vector<std::uint8_t> kLittleEndian = {
    0x02, 0x00, 0x00, 0x00, 'a',  'b',  0x00, 0x00, 0x08, 0x07, 0x06, 0x05,
    0x04, 0x03, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// The numbers are reversed but 'a' and 'b' keep their order, because a swap works within one
// number and text is stored byte by byte.
const std::vector<std::uint8_t> kBigEndian = {
    0x00, 0x00, 0x00, 0x02, 'a',  'b',  0x00, 0x00, 0x01, 0x02, 0x03, 0x04,
    0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

StreamedResource Expected()
{
    StreamedResource resource;
    resource.m_Source = "ab";
    // Eight different byte values, so a wrong byte order or a lost upper half changes the result.
    resource.m_Offset = 0x0102030405060708ull;
    resource.m_Size = 16;
    return resource;
}
} // namespace

TEST(StreamedResourceTransfer, WritesLengthBytesPaddingAndTwo64BitValues)
{
    StreamedResource resource = Expected();
    EXPECT_EQ(kLittleEndian, WriteValue(resource));
}

TEST(StreamedResourceTransfer, ReadsTheSameValuesInEitherByteOrder)
{
    StreamedResource native;
    EXPECT_EQ(kLittleEndian.size(), ReadValue<BinaryReader>(kLittleEndian, native));
    EXPECT_EQ(Expected(), native);

    StreamedResource swapped;
    EXPECT_EQ(kBigEndian.size(), ReadValue<SwappedBinaryReader>(kBigEndian, swapped));
    EXPECT_EQ(Expected(), swapped);
}

TEST(StreamedResourceTransfer, TreeNamesTheFieldsAndTheConvertingReaderMatchesThem)
{
    StreamedResource resource = Expected();
    const TypeTree tree = GenerateTree(resource);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("string", root.FindChildByPath("m_Source").Type());
    EXPECT_STREQ("UInt64", root.FindChildByPath("m_Offset").Type());
    EXPECT_EQ(8, root.FindChildByPath("m_Size").GetNode().m_ByteSize);
    // The mask drops the other flag bits, so they may change without failing this line.
    EXPECT_EQ(kMetaFlagNotEditable, root.FindChildByPath("m_Offset").GetNode().m_MetaFlag & 0x1);

    StreamedResource converted;
    ReadConverting(kLittleEndian, tree, converted);
    EXPECT_EQ(Expected(), converted);
}

TEST(StreamedResource, EqualWhenAllThreeFieldsAre)
{
    const StreamedResource a{"sharedassets0.resource", 16, 4096};
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(a, (StreamedResource{"sharedassets0.resource", 16, 4096}));
    EXPECT_NE(a, (StreamedResource{"sharedassets0.resource", 16, 4095}));
    EXPECT_NE(a, (StreamedResource{"other.resource", 16, 4096}));
}
