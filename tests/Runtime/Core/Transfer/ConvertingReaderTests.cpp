/*
 * Checks how ConvertingReader reads data through the type tree it was stored with when the reading
 * type differs. Typically GenerateTree describes a stored value, WriteValue turns it into bytes,
 * SwappedCopy may reverse their byte order, and another type with the same type string is filled
 * from them. Fields are matched by name, so they may move, be renamed, change type or be absent.
 * Other cases feed hand-made or damaged bytes to pin down how bools, element counts and root names
 * are treated.
 */
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "TransferTestTypes.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Writes From under "value", reads it back as To through the converting
// reader (byte-swapped when asked). To starts as initial.
template <class From, class To> To Convert(From stored, To initial, bool swapped)
{
    // Both sides use Holder, so the root type and the field name match and only the type of the
    // value differs. The tree must come from the stored side, since it describes the layout of the
    // bytes.
    Holder<From> source{stored};
    const TypeTree tree = GenerateTree(source);
    std::vector<std::uint8_t> bytes = WriteValue(source);
    if (swapped)
        bytes = SwappedCopy(tree, bytes);
    Holder<To> read{initial};
    ReadConverting(bytes, tree, read, swapped ? kTransferSwapEndianness : kTransferNoFlags);
    return read.value;
}

TEST(ConvertingReader, StoredValuesChangeWidthAndKindThroughTheConverters)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "byte-swapped" : "native");
        // The signedness of the stored type decides how a value widens: int16 -2 is sign-extended
        // to 64 bits, while uint16 0xFFFE on the next line is zero-extended to 65534.
        EXPECT_EQ(0xFFFFFFFFFFFFFFFEull, (Convert<std::int16_t, std::uint64_t>(-2, 0, swapped)));
        EXPECT_EQ(65534, (Convert<std::uint16_t, std::int32_t>(0xFFFE, 0, swapped)));
        EXPECT_EQ(0xFFFFFFFFu, (Convert<std::int8_t, std::uint32_t>(-1, 0, swapped)));
        // Narrowing keeps the low bits: 200 is 0xC8, which as a signed byte is 200 - 256 = -56. On
        // the next line, 0x100000001 loses its upper 32 bits and leaves 1.
        EXPECT_EQ(-56, (Convert<std::uint8_t, std::int8_t>(200, 0, swapped)));
        EXPECT_EQ(1, (Convert<std::uint64_t, std::int32_t>(0x100000001ull, 0, swapped)));
        EXPECT_EQ(1, (Convert<bool, std::int32_t>(true, 0, swapped)));
        // The low byte of 256 is zero, so the converter has to compare the whole integer with
        // zero; narrowing to one byte first would give false.
        EXPECT_EQ(true, (Convert<std::int32_t, bool>(256, false, swapped)));
        // The field starts as true, so reading false proves that the converter wrote it.
        EXPECT_EQ(false, (Convert<std::int32_t, bool>(0, true, swapped)));
        EXPECT_EQ(7.0f, (Convert<std::int32_t, float>(7, 0.0f, swapped)));
        EXPECT_EQ(2.5, (Convert<float, double>(2.5f, 0.0, swapped)));
        EXPECT_EQ(0.5f, (Convert<double, float>(0.5, 0.0f, swapped)));
        // 1e300 is far above the largest float, about 3.4e38, so the narrowed value becomes
        // infinity instead of being clamped.
        EXPECT_TRUE(std::isinf(Convert<double, float>(1e300, 0.0f, swapped)));
        // No converter from "float" to "int": the field keeps its value.
        EXPECT_EQ(99, (Convert<float, std::int32_t>(2.5f, 99, swapped)));
    }
    // This is the exact number of converters, so adding or removing one means changing the figure
    // here too.
    EXPECT_EQ(75, GetConverterCount());
}

// A stored bool byte other than 0 or 1 used to be copied into the bool as it
// was, here as in the bool-to-bool converter: an invalid value (undefined
// behaviour) rather than true.
TEST(ConvertingReader, StoredBoolBytesOtherThanZeroOrOneReadAsTrue)
{
    // Copies out the raw byte of the bool. Comparing the bool itself could hide a stored 6 or
    // 0x80, because such a value may still test as true.
    auto representation = [](const bool& value)
    {
        std::uint8_t byte;
        std::memcpy(&byte, &value, 1);
        return byte;
    };
    Holder<bool> single{true};
    const TypeTree singleTree = GenerateTree(single);
    Holder<dynamic_array<bool>> array;
    array.value.push_back(true);
    array.value.push_back(true);
    const TypeTree arrayTree = GenerateTree(array);
    const ConversionFunction boolToBool = FindConverter("bool", "bool");
    ASSERT_NE(nullptr, boolToBool);
    for (std::uint8_t stored : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(6),
                                std::uint8_t(0x80), std::uint8_t(0xFF)})
    {
        const std::uint8_t expected = stored != 0 ? 1 : 0;
        Holder<bool> read;
        ReadConverting({stored}, singleTree, read);
        EXPECT_EQ(expected, representation(read.value)) << int(stored);

        // A run of bools is read in one piece.
        Holder<dynamic_array<bool>> readArray;
        // The first four bytes are the little-endian element count, 2, followed by the two bool
        // bytes. The second is 1 throughout, which shows that fixing the first one leaves its
        // neighbour alone.
        ReadConverting({2, 0, 0, 0, stored, 1}, arrayTree, readArray);
        ASSERT_EQ(2u, readArray.value.size());
        EXPECT_EQ(expected, representation(readArray.value[0])) << int(stored);
        EXPECT_EQ(1, representation(readArray.value[1]));

        // Calls the bool converter directly, which the typed reads above need not do for matching
        // types. The converter reads from the reader's current position, so the root and then the
        // field must be entered first.
        const dynamic_array<std::uint8_t> bytes = ToByteArray({stored});
        MemoryCacheReader cache(bytes);
        ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
        reader.BeginReading(cache, singleTree.Root(), 0, bytes.size());
        ASSERT_EQ(kFieldReadByField, reader.ConvertingReadField("Base", "Holder", nullptr, 0));
        ASSERT_EQ(kFieldReadInOnePiece, reader.ConvertingReadField("value", "bool", nullptr, 0));
        bool converted = false;
        EXPECT_TRUE(boolToBool(&converted, reader));
        EXPECT_EQ(expected, representation(converted)) << int(stored);
        // Each successful ConvertingReadField needs its own ConvertingReadEndField, innermost
        // first: this one leaves "value", the next leaves the root.
        reader.ConvertingReadEndField();
        reader.ConvertingReadEndField();
        reader.EndReading();
    }
}

// Has the same type string as CurrentLayout, so the two count as one type whose fields have
// changed. The string b has no fixed size, so c and removed can only be located by reading its
// stored length.
struct StoredLayout
{
    std::int32_t a = 11;
    std::string b = "bee";
    float c = 3.0f;
    std::int32_t removed = 123;
    static const char* GetTypeString() { return "Layout"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(removed, "removed");
    }
};

struct CurrentLayout
{
    float c = 0.0f;
    std::int32_t a = 0;
    // This field has no stored counterpart. Its default of 5 differs from zero, so the test can
    // tell an untouched field from one that was cleared.
    std::int32_t added = 5;
    std::string b;
    static const char* GetTypeString() { return "Layout"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(a, "a");
        transfer.Transfer(added, "added");
        transfer.Transfer(b, "b");
    }
};

TEST(ConvertingReader, ReorderedFieldsAreFoundAndMissingOnesKeepTheirValues)
{
    for (bool swapped : {false, true})
    {
        StoredLayout stored;
        const TypeTree tree = GenerateTree(stored);
        std::vector<std::uint8_t> bytes = WriteValue(stored);
        if (swapped)
            bytes = SwappedCopy(tree, bytes);
        // The fields are requested in the order c, a, added, b but stored as a, b, c, removed. The
        // reader therefore has to go back as well as forward, and to pass over removed, which
        // nobody asks for.
        CurrentLayout current;
        ReadConverting(bytes, tree, current, swapped ? kTransferSwapEndianness : kTransferNoFlags);
        EXPECT_EQ(3.0f, current.c);
        EXPECT_EQ(11, current.a);
        EXPECT_EQ(5, current.added);
        EXPECT_EQ("bee", current.b);
    }
}

struct OldMeshFilter
{
    std::int32_t lodMesh = 31;
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};

struct NewMeshFilter
{
    std::int32_t mesh = 0;
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mesh, "m_Mesh");
    }
};

TEST(ConvertingReader, RenamedFieldIsFoundUnderItsRegisteredOldName)
{
    OldMeshFilter stored;
    const TypeTree tree = GenerateTree(stored);
    const std::vector<std::uint8_t> bytes = WriteValue(stored);
    // This read has to come before the registration below. The registration is not tied to a
    // reader, so it would also apply to this one, and the field would no longer stay 0.
    NewMeshFilter unregistered;
    ReadConverting(bytes, tree, unregistered);
    EXPECT_EQ(0, unregistered.mesh);

    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    NewMeshFilter read;
    ReadConverting(bytes, tree, read);
    EXPECT_EQ(31, read.mesh);
}

TEST(ConvertingReader, ReaderOwnRenamesApplyToThatReaderOnly)
{
    Holder<std::int32_t> stored{64};
    const TypeTree tree = GenerateTree(stored);
    const dynamic_array<std::uint8_t> bytes = ToByteArray(WriteValue(stored));
    NameConversionTable renames;
    // The arguments are the type, the stored field name and the name the reading code asks for.
    // The table is passed by pointer and has to stay alive while the reader uses it.
    renames.Add("Holder", "value", "renamedValue");
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.SetNameConversions(&renames);
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    std::int32_t renamedValue = 0;
    // The fields are read by hand between entering and leaving the root, because the variable is
    // requested as "renamedValue" while Holder would ask for "value".
    reader.ConvertingReadField("Base", "Holder", nullptr, 0);
    reader.Transfer(renamedValue, "renamedValue");
    reader.ConvertingReadEndField();
    reader.EndReading();
    EXPECT_EQ(64, renamedValue);
}

TEST(ConvertingReader, VariableSizedElementsAreLocatedFromTheStoredLengths)
{
    Holder<std::vector<std::string>> stored;
    // The lengths are 1, 2, 5, 0, 8, 3, 1 and 13, so no element can be found by multiplying an
    // index by a fixed size. The empty string in the middle checks that a length of zero still
    // advances past its own count.
    for (const char* text : {"a", "bb", "ccccc", "", "dddddddd", "eee", "f", "ggggggggggggg"})
        stored.value.push_back(text);
    const TypeTree tree = GenerateTree(stored);
    for (bool swapped : {false, true})
    {
        std::vector<std::uint8_t> bytes = WriteValue(stored);
        if (swapped)
            bytes = SwappedCopy(tree, bytes);
        Holder<std::vector<std::string>> read;
        ReadConverting(bytes, tree, read, swapped ? kTransferSwapEndianness : kTransferNoFlags);
        EXPECT_EQ(stored.value, read.value);
    }
}

// Shares the type string "Element" with the stored elements but lists its fields differently and
// adds bonus, whose -1 should survive because nothing is stored for it.
struct ElementV2
{
    std::int32_t weight = 0;
    std::int32_t bonus = -1;
    std::string label;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(bonus, "bonus");
        transfer.Transfer(label, "label");
    }
};

TEST(ConvertingReader, ArraysOfChangedStructsConvertElementByElement)
{
    Holder<std::vector<Element>> stored;
    // The labels differ in length and each element also carries a nested list that ElementV2 does
    // not ask for. The reader has to skip that list to find where the next element begins.
    stored.value.push_back({"one", 1, {5}});
    stored.value.push_back({"two two", 2, {6}});
    stored.value.push_back({"three", 3, {7}});
    const TypeTree tree = GenerateTree(stored);
    Holder<std::vector<ElementV2>> read;
    ReadConverting(WriteValue(stored), tree, read);
    ASSERT_EQ(3u, read.value.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(stored.value[i].weight, read.value[i].weight);
        EXPECT_EQ(stored.value[i].label, read.value[i].label);
        EXPECT_EQ(-1, read.value[i].bonus);
    }
}

// Uses the type string of an object reference but declares m_PathID as 32 bits wide, which gives
// the test a tree with the narrower field.
struct OldReference
{
    std::int32_t fileID = 1;
    std::int32_t pathID = 90;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

TEST(ConvertingReader, ReferenceStoredWith32BitPathIDIsWidenedAndMapped)
{
    Holder<OldReference> stored;
    const TypeTree tree = GenerateTree(stored);
    TestIDMapper mapper;
    Holder<TestReference> read;
    // The flag and the mapper work together: the stored pair of file 1 and path 90 is not kept as
    // it is but turned into an instance ID by TestIDMapper, which yields the 9 expected below.
    ReadConverting(WriteValue(stored), tree, read, kTransferFileReferences, &mapper);
    EXPECT_EQ(9, read.value.instanceID);
}

struct VersionedV1
{
    std::int32_t value = 40;
    static const char* GetTypeString() { return "Versioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

struct VersionedV2
{
    std::int32_t doubled = 0;
    bool sawOldVersion = false;
    static const char* GetTypeString() { return "Versioned"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The expected version is set before IsOldVersion asks about the stored one, and before
        // any field is transferred.
        transfer.SetVersion(2);
        if (transfer.IsOldVersion(1))
        {
            sawOldVersion = true;
            std::int32_t old = 0;
            transfer.Transfer(old, "value");
            doubled = old * 2;
            // Leaves here because "value" has already been read in its old meaning; going on would
            // read the same stored field again and overwrite the doubled result.
            return;
        }
        transfer.Transfer(doubled, "value");
    }
};

TEST(ConvertingReader, StoredNodeVersionsAreComparedWithTheExpectedOne)
{
    // VersionedV1 never calls SetVersion, and its data is still recognised as version 1. The
    // stored 40 then takes the old branch and becomes 80.
    VersionedV1 stored;
    const TypeTree tree = GenerateTree(stored);
    VersionedV2 read;
    ReadConverting(WriteValue(stored), tree, read);
    EXPECT_TRUE(read.sawOldVersion);
    EXPECT_EQ(80, read.doubled);

    VersionedV2 current;
    current.doubled = 12;
    const TypeTree currentTree = GenerateTree(current);
    EXPECT_EQ(2, currentTree.Root().GetNode().m_Version);
    // Data written by the current type carries version 2 in its tree, so the old branch is skipped
    // and 12 arrives without being doubled.
    VersionedV2 again;
    ReadConverting(WriteValue(current), currentTree, again);
    EXPECT_FALSE(again.sawOldVersion);
    EXPECT_EQ(12, again.doubled);
}

TEST(ConvertingReader, RootNameMismatchIsReportedAndReadingContinues)
{
    MessageCapture capture;
    Holder<std::int32_t> stored{5};
    const TypeTree tree = GenerateTree(stored);
    const dynamic_array<std::uint8_t> bytes = ToByteArray(WriteValue(stored));
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    Holder<std::int32_t> read;
    // The root is requested as "NotBase" although it is stored as "Base". The mismatch is reported
    // once, and the matching type still lets the value 5 be read.
    reader.Transfer(read, "NotBase");
    reader.EndReading();
    EXPECT_EQ(5, read.value);
    EXPECT_EQ(1, capture.CountContaining("name != m_OldBaseType.Name ()"));
}

TEST(ConvertingReader, CorruptStoredCountsAreReportedAndReadAsEmpty)
{
    MessageCapture capture;
    Holder<std::vector<std::string>> stored;
    stored.value = {"x", "y"};
    const TypeTree tree = GenerateTree(stored);
    std::vector<std::uint8_t> bytes = WriteValue(stored);
    // Overwrites the little-endian element count. The original 2 becomes 0x0FFFFFFF, over 268
    // million strings, from a buffer that holds only two short ones.
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    bytes[2] = 0xFF;
    bytes[3] = 0x0F;
    Holder<std::vector<std::string>> read;
    ReadConverting(bytes, tree, read);
    EXPECT_TRUE(read.value.empty());
    EXPECT_EQ(1, capture.CountContaining("[Position out of bounds!]"));

    // A stored length that runs past the object while skipping to a later
    // field is caught the same way.
    capture.Clear();
    // The bytes still carry the damaged count, but now a vector of bytes is requested where the
    // tree describes strings.
    Holder<std::vector<std::uint8_t>> readBytes;
    ReadConverting(bytes, tree, readBytes);
    EXPECT_EQ(1, capture.CountContaining("[Position out of bounds!]"));
}

// Transfers no fields, so an element takes no bytes in the stream. An array of these can claim any
// count without the data running out.
struct Empty
{
    static const char* GetTypeString() { return "Empty"; }
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

// Stored elements that take no bytes let every nested array claim the same
// bytes again; one budget per object keeps the total bounded.
TEST(ConvertingReader, NestedArraysShareOneElementBudget)
{
    MessageCapture capture;
    Holder<std::vector<std::vector<Empty>>> shape;
    shape.value.resize(1);
    shape.value[0].resize(1);
    const TypeTree tree = GenerateTree(shape);
    std::vector<std::uint8_t> bytes;
    // Appends the value as four bytes, lowest first: 150 becomes 0x96, 0, 0, 0.
    auto put = [&bytes](std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Writes 51 counts, or 204 bytes, which together claim 50 * 150 = 7500 inner elements. Each
    // count alone is below 204, so a limit applied to one array at a time would let them all
    // through.
    put(50);
    for (int i = 0; i < 50; ++i)
        put(150);
    for (bool binary : {false, true})
    {
        capture.Clear();
        Holder<std::vector<std::vector<Empty>>> read;
        if (binary)
            ReadValue<BinaryReader>(bytes, read);
        else
            ReadConverting(bytes, tree, read);
        std::size_t total = 0;
        for (const std::vector<Empty>& inner : read.value)
            total += inner.size();
        // Outer and inner elements draw on the same budget, so together they may not exceed the
        // 204 bytes of input. Reading stops with a single message, not one for each inner array.
        EXPECT_LE(total + read.value.size(), bytes.size()) << (binary ? "binary" : "converting");
        EXPECT_EQ(1, capture.CountContaining("[Position out of bounds!]"));
    }
}

TEST(ConvertingReader, TypelessDataIsReadAfterItsStoredSize)
{
    EveryField stored = EveryField::Sample();
    const TypeTree tree = GenerateTree(stored);
    EveryField read;
    ReadConverting(WriteValue(stored), tree, read);
    // Checks the size and the last byte of the blob: a read that started at the stored size
    // instead of after it would shift the contents.
    EXPECT_EQ(3u, read.blob.size());
    EXPECT_EQ(7, read.blob[2]);
}
} // namespace
