// Kind E: data of an older layout (written by the core's writer under a
// hand-made tree, in both byte orders) read into the current class, and the
// bytes kind A wrote read with their kind-D tree, which must give what kind
// B reads.
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"

#include "Runtime/Core/Transfer/ByteSwap.h"
#include "Runtime/Core/Transfer/Kinds/Converters.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Runtime/Mono/MonoTestReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
// The old layout --------------------------------------------------------------------------

struct OldMatrix
{
    // The only matrix element in the old data. The reader has to place it by name, and the
    // elements missing here must not pick up its value; the test checks e10 for that.
    float e01 = 5.0f;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(e01, "e01"); }
};

// A style that knew only its name.
struct OldStyle
{
    // Richer fields such as m_RichText are missing on purpose, so the test can see which value a
    // style gets for a field its data lacks.
    std::string m_Name = "old";
    static const char* GetTypeString() { return "GUIStyle"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Name, "m_Name"); }
};

// A "vector" without its "Array".
struct VectorWithoutArray
{
    static const char* GetTypeString() { return "vector"; }
    // Transfers nothing, so the node has no children and adds no bytes to the stream.
    template <class T> void Transfer(T&) {}
};

// Element type of the two class arrays. It carries the type name "Inner" and the field name m_A,
// so its elements match the current Inner and only the array lengths are under test.
struct OldInner
{
    std::int32_t m_A = 0;
    static const char* GetTypeString() { return "Inner"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_A, "m_A"); }
};

// ConvertTarget as an older version of the script stored it: other types,
// a former name, fields missing.
struct OldLayout
{
    float m_Double = 1.5f;
    std::int32_t m_Float = 7;
    // Wider than the target's int and without a converter, so the target must keep its own 3
    // rather than take this 9 or half of its bytes.
    std::int64_t m_Int = 9;
    bool m_Flag = true;
    // A byte that is neither 0 nor 1. Copied as it is, it would leave a bool in the target with an
    // invalid representation; the test expects 1.
    std::uint8_t m_Flag2 = 2;
    std::int32_t m_Flag3 = 5;
    std::int32_t m_OldName = 11;
    std::int8_t m_Signed = -3;
    std::uint16_t m_UShort = 0x1234;
    // All eight bytes differ, so a swap done in two halves of four bytes would be noticed.
    std::int64_t m_Long = 0x0102030405060708;
    OldMatrix m_Matrix;
    OldStyle m_Style;
    std::vector<std::int32_t> m_Ints{1, -2, 3};
    // The same values as m_Ints in 16 bits. The -2 has to be sign extended: widened without its
    // sign it would arrive as 65534.
    std::vector<std::int16_t> m_Shorts{1, -2, 3};
    std::vector<std::int32_t> m_List{4, 5};
    std::vector<std::int32_t> m_Empty;
    VectorWithoutArray m_NoArray;
    std::vector<std::uint8_t> m_Flags{0, 2, 1};
    // Two elements, the length the target's array already has, so that array can be kept.
    std::vector<OldInner> m_Same{OldInner{21}, OldInner{22}};
    // Three elements against two in the target, so that array has to be replaced.
    std::vector<OldInner> m_Longer{OldInner{31}, OldInner{32}, OldInner{33}};

    // One template serves both the tree generator and the binary writer, so names, types and order
    // in the tree match the bytes. A field added here reaches both at once.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Flag2, "m_Flag2");
        transfer.Transfer(m_Flag3, "m_Flag3");
        transfer.Transfer(m_OldName, "m_OldName");
        transfer.Transfer(m_Signed, "m_Signed");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_Matrix, "m_Matrix");
        transfer.Transfer(m_Style, "m_Style");
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Shorts, "m_Shorts");
        transfer.Transfer(m_List, "m_List");
        transfer.Transfer(m_Empty, "m_Empty");
        transfer.Transfer(m_NoArray, "m_NoArray");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_Same, "m_Same");
        transfer.Transfer(m_Longer, "m_Longer");
    }
};

// The tree gives the only description of the bytes, so the two have to be copied and passed on
// together.
struct StoredObject
{
    TypeTree tree;
    std::vector<std::uint8_t> bytes;
};

// Runs the same Transfer twice, first to describe the layout and then to write the values.
StoredObject WriteOldLayout()
{
    OldLayout old;
    StoredObject stored;
    TypeTreeGenerator generator(stored.tree, kTransferNoFlags);
    // OldLayout::Transfer adds only the fields, so the enclosing object node is opened and closed
    // by hand. The writer needs no counterpart, since that node has no bytes of its own.
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    old.Transfer(generator);
    generator.TypeTreeEndNode();

    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(kTransferNoFlags);
    EXPECT_TRUE(writer.BeginWriting(cacheWriter));
    old.Transfer(writer);
    // The bytes are copied out only after EndWriting, when the writer has finished with the cache.
    EXPECT_TRUE(writer.EndWriting());
    stored.bytes.assign(bytes.begin(), bytes.end());
    return stored;
}

// The same data in the other byte order: every number of 2, 4 or 8 bytes
// the tree describes reversed, array sizes included.
std::size_t SwapStoredNode(TypeTreeCursor node, std::vector<std::uint8_t>& bytes,
                           std::size_t position)
{
    const TypeTreeNode& stored = node.GetNode();
    if (stored.m_IsArray != 0)
    {
        std::uint32_t count = 0;
        // The count is read before its bytes are reversed; afterwards it would be useless as a
        // loop bound. A stored 3 would read as 0x03000000.
        std::memcpy(&count, &bytes[position], 4);
        std::reverse(bytes.begin() + position, bytes.begin() + position + 4);
        position += 4;
        // The first child of an array node describes the size, which is handled above; the next
        // one describes an element and is walked again for each of them. With a count of 0 the
        // loop does nothing and only the four size bytes are passed.
        const TypeTreeCursor element = node.Children().Next();
        for (std::uint32_t i = 0; i < count; ++i)
            position = SwapStoredNode(element, bytes, position);
    }
    else if (!node.Children())
    {
        const std::size_t size = static_cast<std::size_t>(stored.m_ByteSize);
        // Single bytes, such as bools and characters, have no byte order and are only stepped
        // over.
        if (size > 1)
            std::reverse(bytes.begin() + position, bytes.begin() + position + size);
        position += size;
    }
    else
    {
        for (TypeTreeCursor child = node.Children(); child; child = child.Next())
            position = SwapStoredNode(child, bytes, position);
    }
    // Padding follows the node that asks for it, counted from the start of the object: position 10
    // moves to 12, while 12 stays. The skipped bytes are not reversed. Leaving this step out would
    // shift every later number.
    if ((stored.m_MetaFlag & kMetaFlagAlignBytes) != 0)
        position = (position + 3) & ~std::size_t(3);
    return position;
}

// Expects data in native order, since the walk reads each array count as a native integer.
StoredObject SwapStoredObject(const StoredObject& native)
{
    StoredObject swapped;
    swapped.tree = native.tree;
    swapped.bytes = native.bytes;
    // The walk must end exactly at the end of the data; any other result means that tree and bytes
    // disagree. The tree is copied unchanged because swapping alters values, not the layout.
    EXPECT_EQ(swapped.bytes.size(), SwapStoredNode(swapped.tree.Root(), swapped.bytes, 0));
    return swapped;
}

// Reads the stored object's script fields into the instance through kind E,
// inside the object's "Base" node as the script component's transfer does.
void ReadConverting(const StoredObject& stored, ScriptingObjectPtr instance,
                    ScriptingClassPtr klass, ScriptCache* cache, TransferFlags flags,
                    const NameConversionTable* formerNames = nullptr)
{
    dynamic_array<std::uint8_t> stream(kMemTempAlloc);
    stream.assign(stored.bytes.data(), stored.bytes.data() + stored.bytes.size());
    MemoryCacheReader cacheReader(stream);
    ConvertingReader reader(flags, kMemTempAlloc);
    // Set before any field is looked up. Null, the default, means that no former names apply.
    reader.SetNameConversions(formerNames);
    reader.BeginReading(cacheReader, stored.tree.Root(), 0, stream.size());
    // Enters the object node so that the script fields are looked up among its children. It has to
    // be paired with ConvertingReadEndField before EndReading.
    reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(reader, instance, klass, cache);
    reader.ConvertingReadEndField();
    reader.EndReading();
}

class ConvertingReadTest : public EngineValueTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one in the base class, so the base setup must be called
        // explicitly.
        EngineValueTest::SetUpTestSuite();
        // The converters are kept outside the fixture and outlive a suite. The derived suite runs
        // this setup too, so the count check stops them from being registered a second time.
        if (GetConverterCount() == 0)
            RegisterDefaultConverters();
    }

    // A target whose fields hold values the data must replace or keep.
    static ConvertTarget* MakeTarget()
    {
        auto* target = ScriptNew<ConvertTarget>();
        // Nothing converts the stored m_Int, so this value has to survive the read.
        target->m_Int = 3;
        target->m_Missing = 42;
        target->m_Style = ScriptNew<OrvixEngine::GUIStyle>();
        auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(target->m_Style));
        // Both flags are set opposite to a new style's defaults. After a read, true means the
        // style was replaced from a fresh one, and false means it was not touched.
        style->m_RichText = false;
        style->m_StretchWidth = false;
        // Element 1 stays null in both arrays, so a kept array also has a slot that needs a new
        // object.
        target->m_Same = ScriptArrayNew<Inner*>(2);
        target->m_Same->At(0) = ScriptNew<Inner>();
        target->m_Longer = ScriptArrayNew<Inner*>(2);
        target->m_Longer->At(0) = ScriptNew<Inner>();
        return target;
    }

    // A null array gives the same empty result as one of length 0, so callers that care about the
    // difference check the pointer themselves.
    static std::vector<std::int32_t> Values(ScriptArray<std::int32_t>* array)
    {
        std::vector<std::int32_t> values;
        for (std::int32_t i = 0; array != nullptr && i < array->Length(); ++i)
            values.push_back(array->At(i));
        return values;
    }
};

// Every edge of an old layout, read from both byte orders.
TEST_F(ConvertingReadTest, OldLayoutArrivesConvertedInBothByteOrders)
{
    const StoredObject native = WriteOldLayout();
    const StoredObject swapped = SwapStoredObject(native);
    // If swapping changed nothing, the swapped case would only repeat the native one.
    ASSERT_NE(native.bytes, swapped.bytes);
    NameConversionTable formerNames;
    // Data stored as m_OldName is to be found when the current field m_Renamed is looked up.
    formerNames.Add("MonoBehaviour", "m_OldName", "m_Renamed");

    struct Case
    {
        const char* label;
        const StoredObject* stored;
        TransferFlags flags;
        bool cached;
    };
    const Case cases[] = {
        {"native, cached list", &native, kTransferNoFlags, true},
        {"native, built list", &native, kTransferNoFlags, false},
        {"swapped", &swapped, kTransferSwapEndianness, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ScriptingClassPtr klass = ScriptClassOf<ConvertTarget>();
        TestScriptCache record(klass);
        // A new target for each case, because the read changes it and leftovers from the previous
        // case could hide a field that was not read.
        ConvertTarget* target = MakeTarget();
        // The pointers are taken before the read so that identity can be compared afterwards;
        // equal contents alone would not show whether an object was reused.
        Inner* keptElement = target->m_Same->At(0);
        Inner* replacedElement = target->m_Longer->At(0);
        ScriptArray<Inner*>* keptArray = target->m_Same;
        ReportRecorder reports;
        ReadConverting(*c.stored, target, klass, c.cached ? record.Get() : nullptr, c.flags,
                       &formerNames);
        // Quiet even though m_Int could not be converted: in this layout, a mismatch of types is
        // not reported.
        EXPECT_EQ("", reports.Messages());

        EXPECT_EQ(1.5, target->m_Double) << "float into double";
        EXPECT_EQ(7.0f, target->m_Float) << "int into float";
        EXPECT_EQ(3, target->m_Int) << "nothing converts from SInt64";
        EXPECT_TRUE(target->m_Flag) << "bool into UInt8";
        // The bools are examined as raw bytes. Comparing them as bool could hide a stored 2, since
        // the compiler may assume that a bool holds only 0 or 1.
        std::uint8_t flagBytes[2];
        std::memcpy(&flagBytes[0], &target->m_Flag2, 1);
        std::memcpy(&flagBytes[1], &target->m_Flag3, 1);
        EXPECT_EQ(1, flagBytes[0]) << "a stored 2 is a true bool";
        EXPECT_EQ(1, flagBytes[1]) << "an int 5 converted is a true bool";
        EXPECT_EQ(11, target->m_Renamed) << "found under its former name";
        EXPECT_EQ(42, target->m_Missing) << "missing: left alone";
        EXPECT_EQ(-3, target->m_Signed);
        EXPECT_EQ(0x1234, target->m_UShort);
        EXPECT_EQ(0x0102030405060708, target->m_Long);
        // Together with the next check this fixes the orientation: a transposed read would put the
        // 5 into e10.
        EXPECT_EQ(5.0f, target->m_Matrix.e01) << "row 0, column 1";
        EXPECT_EQ(0.0f, target->m_Matrix.e10);

        // The native pointer is fetched again after the read instead of being kept from before it.
        const auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(target->m_Style));
        EXPECT_EQ("old", std::string(style->m_Name.c_str()));
        EXPECT_TRUE(style->m_RichText) << "absent: the scratch style's default";
        EXPECT_TRUE(style->m_StretchWidth);

        // Unlike a null array, a null nested object does not stay null when its data is missing;
        // it gets a new Inner with the constructor's 5.
        ASSERT_NE(nullptr, target->m_Inner) << "a null nested class absent is constructed";
        EXPECT_EQ(5, target->m_Inner->m_A);

        EXPECT_EQ((std::vector<std::int32_t>{1, -2, 3}), Values(target->m_Ints));
        EXPECT_EQ(Values(target->m_Ints), Values(target->m_Shorts)) << "SInt16 elements";
        ASSERT_NE(nullptr, target->m_List) << "a null list present gets the stored list";
        EXPECT_EQ(2, target->m_List->get_Count());
        EXPECT_EQ(5, target->m_List->get_Item(1));
        EXPECT_EQ(nullptr, target->m_Null) << "a null array absent stays null";
        ASSERT_NE(nullptr, target->m_Empty);
        EXPECT_EQ(0, target->m_Empty->Length()) << "size 0";
        ASSERT_NE(nullptr, target->m_NoArray);
        EXPECT_EQ(0, target->m_NoArray->Length()) << "a vector without Array";
        ASSERT_NE(nullptr, target->m_Flags);
        ASSERT_EQ(3, target->m_Flags->Length());
        std::uint8_t elementBytes[3];
        // Copies the three elements as raw bytes, for the same reason as the single flags above;
        // they lie next to each other, one byte each.
        std::memcpy(elementBytes, &target->m_Flags->At(0), 3);
        EXPECT_EQ(0, elementBytes[0]);
        EXPECT_EQ(1, elementBytes[1]) << "a stored element 2 is a true bool";
        EXPECT_EQ(1, elementBytes[2]);

        EXPECT_EQ(keptArray, target->m_Same) << "equal length: the array is kept";
        EXPECT_EQ(keptElement, target->m_Same->At(0)) << "and its elements";
        EXPECT_EQ(21, target->m_Same->At(0)->m_A);
        // This slot was null in the target, so the 22 also shows that a missing element was
        // created inside the kept array.
        EXPECT_EQ(22, target->m_Same->At(1)->m_A);
        ASSERT_EQ(3, target->m_Longer->Length());
        EXPECT_NE(replacedElement, target->m_Longer->At(0)) << "another length: new elements";
        EXPECT_EQ(31, target->m_Longer->At(0)->m_A);
        EXPECT_EQ(33, target->m_Longer->At(2)->m_A);
    }
}

// A field absent from the data and a stored list absent: nothing read, a
// null list replaced by a new one.
TEST_F(ConvertingReadTest, EmptyStoredObjectLeavesEveryFieldAlone)
{
    // The bytes stay empty and the tree gets nothing but its object node, so every lookup of a
    // field has to fail.
    StoredObject stored;
    TypeTreeGenerator generator(stored.tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    generator.TypeTreeEndNode();
    ConvertTarget* target = MakeTarget();
    // Differs from both a zero and the 1.5 of the old layout, so an accidental write would show.
    target->m_Double = 2.5;
    ScriptingClassPtr klass = ScriptClassOf<ConvertTarget>();
    ReadConverting(stored, target, klass, nullptr, kTransferNoFlags);
    EXPECT_EQ(2.5, target->m_Double);
    EXPECT_EQ(42, target->m_Missing);
    EXPECT_EQ(nullptr, target->m_Ints);
    EXPECT_EQ(2, target->m_Same->Length());
    const auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(target->m_Style));
    // MakeTarget set this to false. Compare the old layout, where a style that is present but
    // lacks the field ends up with true.
    EXPECT_FALSE(style->m_RichText) << "an absent style is left untouched";
}

// Corrupt stored sizes are refused by the reader (reported, read as 0): no
// read past the object, no huge allocation.
TEST_F(ConvertingReadTest, CorruptSizesAreRefused)
{
    const StoredObject good = WriteOldLayout();
    // The m_Ints size (3, then 1, -2, 3) and the m_Longer size (3, then 31).
    const auto find = [&good](std::vector<std::int32_t> words)
    {
        std::vector<std::uint8_t> pattern(words.size() * 4);
        std::memcpy(pattern.data(), words.data(), pattern.size());
        const auto at = std::search(good.bytes.begin(), good.bytes.end(), pattern.begin(),
                                    pattern.end());
        EXPECT_NE(good.bytes.end(), at);
        return static_cast<std::size_t>(at - good.bytes.begin());
    };
    const std::size_t intsSize = find({3, 1, -2, 3});
    const std::size_t longerSize = find({3, 31, 32});
    for (const std::size_t at : {intsSize, longerSize})
    {
        // One negative size, the largest positive one, and one that looks plausible but does not
        // fit: 5000 elements of four bytes would take 20000 bytes, far more than this object
        // holds.
        for (const std::int32_t corrupt : {-1, 0x7FFFFFFF, 5000})
        {
            SCOPED_TRACE(FormatString("size at %zu = %d", at, corrupt));
            // Starts from the intact data each time, so exactly one size is wrong in each run.
            StoredObject bad = good;
            std::memcpy(&bad.bytes[at], &corrupt, 4);
            ConvertTarget* target = MakeTarget();
            ReportRecorder reports;
            ReadConverting(bad, target, ScriptClassOf<ConvertTarget>(), nullptr,
                           kTransferNoFlags);
            EXPECT_FALSE(reports.Reports().empty());
            if (at == intsSize)
            {
                // The field was null before the read, so a refused size still yields an array,
                // only an empty one.
                ASSERT_NE(nullptr, target->m_Ints);
                EXPECT_EQ(0, target->m_Ints->Length());
            }
            else
            {
                // The target had two elements here, and a refused size does not keep them: it
                // counts as a stored length of 0.
                EXPECT_EQ(0, target->m_Longer->Length());
            }
        }
    }
}

// Kind A's bytes with kind D's tree through kind E give what kind B reads
// (both copies written again by kind A), in native and (numbers) swapped
// order.
class ConvertingAgainstBinary : public ConvertingReadTest
{
protected:
    // Writes the original, reads the bytes back along both paths and compares the results. The
    // swapped flag affects only the converting path; the binary reader gets the native bytes in
    // either case.
    template <class T> void ExpectSameAsBinary(T* original, bool swapped = false)
    {
        ScriptingClassPtr klass = ScriptClassOf<T>();
        TestScriptCache record(klass);
        StoredObject stored;
        stored.bytes = WriteFieldsToBytes(original, klass, record.Get());
        TypeTreeGenerator generator(stored.tree, kTransferNoFlags);
        generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
        // Uses the same class and cache as the write above, so the tree lists the same fields in
        // the same order as the bytes.
        TransferScriptFields(generator, original, klass, record.Get());
        generator.TypeTreeEndNode();

        T* binary = ScriptNew<T>();
        ReadFieldsFromBytes<BinaryReader>(stored.bytes, binary, klass, record.Get());
        T* converted = ScriptNew<T>();
        // Created after the binary read, so it holds only what the converting read reports.
        ReportRecorder reports;
        if (swapped)
            ReadConverting(SwapStoredObject(stored), converted, klass, record.Get(),
                           kTransferSwapEndianness);
        else
            ReadConverting(stored, converted, klass, record.Get(), kTransferNoFlags);
        EXPECT_EQ("", reports.Messages());
        // Writing both copies again allows a comparison for any T without naming its fields. It
        // cannot tell a null array from an empty one, because both are written the same way.
        EXPECT_EQ(WriteFieldsToBytes(binary, klass, record.Get()),
                  WriteFieldsToBytes(converted, klass, record.Get()));
    }
};

TEST_F(ConvertingAgainstBinary, EverySampleClassReadsAsKindBReadsIt)
{
    auto* numbers = ScriptNew<EveryNumber>();
    numbers->m_Flag = true;
    numbers->m_Letter = u'z';
    numbers->m_Signed = -100;
    numbers->m_Short = -300;
    // Above the signed 16-bit range: taken as signed, it would turn into 65000 - 65536 = -536.
    numbers->m_UShort = 65000;
    numbers->m_Int = -70000;
    numbers->m_UInt = 0x80000001u;
    numbers->m_Long = -5;
    // Highest and lowest bit set. A detour through double would lose the lowest bit, and a signed
    // one could change the sign.
    numbers->m_ULong = 0x8000000000000001ull;
    numbers->m_Float = 0.75f;
    numbers->m_Double = 0.125;
    numbers->m_Mode = ByteMode::High;
    numbers->m_Text = ScriptStringNew("Kelvandor");
    ExpectSameAsBinary(numbers);
    ExpectSameAsBinary(numbers, true);

    auto* nested = ScriptNew<NestedStructs>();
    nested->m_Outer.m_Pair.m_Y = 11;
    nested->m_Tail = -1;
    ExpectSameAsBinary(nested);
    ExpectSameAsBinary(nested, true);

    auto* items = ScriptNew<InnerArray>();
    items->m_Items = ScriptArrayNew<Inner*>(3);
    // Elements 0 and 1 stay null, so the data holds new Inner objects for them, created during the
    // first write.
    items->m_Items->At(2) = ScriptNew<Inner>();
    items->m_Items->At(2)->m_A = 77;
    ExpectSameAsBinary(items);

    auto* arrays = ScriptNew<ByteArrays>();
    arrays->m_Bytes = ScriptArrayNew<std::uint8_t>(7);
    // Setting only the last of seven bytes reveals a copy that stops early, and the odd length
    // leaves the end of the array off a multiple of four.
    arrays->m_Bytes->At(6) = 9;
    arrays->m_Floats = ScriptArrayNew<float>(2);
    arrays->m_Floats->At(1) = -0.5f;
    arrays->m_Doubles = ScriptArrayNew<double>(1);
    arrays->m_Doubles->At(0) = 3.25;
    ExpectSameAsBinary(arrays);
    ExpectSameAsBinary(arrays, true);

    auto* list = ScriptNew<IntList>();
    list->m_List = ScriptNew<List<std::int32_t>>();
    list->m_List->Add(3);
    ExpectSameAsBinary(list);

    // Mixes nearly every kind of field in one class, so that each one is read from a position that
    // depends on those before it.
    auto* walk = ScriptNew<WalkScript>();
    walk->m_Flag = true;
    walk->m_Letter = u'q';
    walk->m_Short = 300;
    // Three characters here and five bytes below: neither length is a multiple of four, so padding
    // has to be handled right for what follows.
    walk->m_Text = ScriptStringNew("odd");
    walk->m_Bytes = ScriptArrayNew<std::uint8_t>(5);
    walk->m_Bytes->At(4) = 8;
    walk->m_Names = ScriptArrayNew<String*>(2);
    walk->m_Names->At(1) = ScriptStringNew("bcdef");
    // Capacity 4 with a single point, so the unused slots must stay out of the data.
    walk->m_Points = ScriptNew<List<OrvixEngine::Vector3>>(4);
    walk->m_Points->Add(OrvixEngine::Vector3{1, 2, 3});
    walk->m_Area = OrvixEngine::Rect{1, 2, 3, 4};
    walk->m_Matrix.e01 = 5;
    walk->m_Matrix.e32 = -1;
    walk->m_Tint = OrvixEngine::Color{0.5f, 0.25f, 1, 1};
    walk->m_Packed = OrvixEngine::Color32{1, 2, 3, 4};
    walk->m_Mask.m_Mask = 0x00F0000F;
    walk->m_Curve = ScriptNew<OrvixEngine::AnimationCurve>();
    static_cast<AnimationCurve*>(GetWrappedEngineValue(walk->m_Curve))
        ->AddKey(Keyframe(0.5f, 2.0f));
    walk->m_Gradient = ScriptNew<OrvixEngine::Gradient>();
    walk->m_Offset = ScriptNew<OrvixEngine::RectOffset>();
    walk->m_Style = ScriptNew<OrvixEngine::GUIStyle>();
    static_cast<GUIStyle*>(GetWrappedEngineValue(walk->m_Style))->m_FontSize = 20;
    walk->m_Inner = ScriptNew<Inner>();
    walk->m_Inner->m_A = 9;
    walk->m_Outer.m_Pair.m_X = 4;
    walk->m_Pairs = ScriptArrayNew<Pair>(2);
    walk->m_Pairs->At(1).m_Y = 6;
    walk->m_Inners = ScriptArrayNew<Inner*>(2);
    // A distinctive last value: a reader that lost its position earlier would hardly find these
    // four bytes.
    walk->m_Tail = 0x0BADF00D;
    ExpectSameAsBinary(walk);
}

// Every element of a style array gets its after-deserialize call, in index
// order, once the whole array is converted.
TEST_F(ConvertingAgainstBinary, GUIStyleElementsRunTheirAfterDeserializeInIndexOrder)
{
    auto* source = ScriptNew<StyleArray>();
    // Both elements are left null; the write still puts two styles into the data.
    source->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    StoredObject stored;
    stored.bytes = WriteFieldsToBytes(source, ScriptClassOf<StyleArray>(), nullptr);
    TypeTreeGenerator generator(stored.tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, source, ScriptClassOf<StyleArray>(), nullptr);
    generator.TypeTreeEndNode();

    auto* target = ScriptNew<StyleArray>();
    target->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    // Two elements, the stored length, so the array and these objects are kept and it is their own
    // callbacks that fill s_Order.
    target->m_Styles->At(0) = ScriptNew<CountingStyle>();
    target->m_Styles->At(1) = ScriptNew<CountingStyle>();
    // The order list is static, so entries from before the read are dropped to leave only its
    // calls.
    CountingStyle::s_Order.clear();
    ReadConverting(stored, target, ScriptClassOf<StyleArray>(), nullptr, kTransferNoFlags);
    // Has to be an assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(2u, CountingStyle::s_Order.size());
    EXPECT_EQ(target->m_Styles->At(0), CountingStyle::s_Order[0]);
    EXPECT_EQ(target->m_Styles->At(1), CountingStyle::s_Order[1]);
}
} // namespace
