// Kinds B and F against hand-written byte fixtures: every typed case reads
// the native-order fixture with BinaryReader and its big-endian twin
// (".be.hex") with SwappedBinaryReader, once through the script's cache and
// once through a list built for the transfer. Then kind-A-to-kind-B round
// trips, and malformed streams.
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Core/Transfer/ResourceImage.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Runtime/Mono/MonoTestReports.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>

using namespace SerializationTests;

namespace
{
// Gives managed text as UTF-8 so it can be compared with a literal. Tests for which null and empty
// differ check the pointer first, as is done for m_Empty.
std::string ManagedText(String* string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string));
}

// Runs each typed test body once per reader. The reader type selects both the code under test and
// the byte order of the input, while the expected values stay the same, so a missing or surplus
// byte swap shows up as a wrong value in one of the two runs.
template <class Reader> class BinaryReadTest : public EngineValueTest
{
protected:
    // A compile-time constant, so Reader::IsSwapped() has to remain usable in a constant
    // expression.
    static constexpr bool kSwapped = Reader::IsSwapped();

    // "EveryNumber" becomes "Fixtures/EveryNumber.hex" for the native reader and
    // "Fixtures/EveryNumber.be.hex" for the swapped one, so a new fixture needs both files.
    static std::vector<std::uint8_t> Fixture(const char* name)
    {
        return ReadHexFixture(std::string("Fixtures/") + name + (kSwapped ? ".be.hex" : ".hex"));
    }
    // Inline fixtures: the native-order bytes and their big-endian twin.
    static std::vector<std::uint8_t> Bytes(const char* native, const char* bigEndian)
    {
        // The big-endian text is not derived from the native one. Whoever edits one must edit the
        // other to the same values, for example "07000000" and "00000007" for the number 7.
        return ParseHexFixture(kSwapped ? bigEndian : native);
    }

    // Reads the bytes into the instance make() returns, once through the cache
    // and once through a list built for the transfer: every byte is consumed,
    // nothing is reported, then check runs on the instance.
    template <class T>
    void ExpectRead(const std::vector<std::uint8_t>& bytes, const std::function<T*()>& make,
                    const std::function<void(T*)>& check, TransferFlags flags = kTransferNoFlags,
                    PersistentIDMapper* mapper = nullptr)
    {
        ScriptingClassPtr klass = ScriptClassOf<T>();
        TestScriptCache record(klass);
        // The null entry makes the second pass build its own command list, so both ways of getting
        // the list must give the same result.
        for (ScriptCache* cache : {record.Get(), static_cast<ScriptCache*>(nullptr)})
        {
            SCOPED_TRACE(cache != nullptr ? "through the cache" : "through a list built for it");
            // Created anew for each pass, which empties the record, and before make(), so a report
            // made while the instance is being built also fails the pass.
            ReportRecorder reports;
            // make() runs once per pass. A pointer it stores through a captured reference
            // therefore belongs to the instance that check is about to see.
            T* instance = make();
            // The returned end position is compared with the input size, which catches a reader
            // that stops early or runs over even when the fields look right.
            EXPECT_EQ(bytes.size(),
                      ReadFieldsFromBytes<Reader>(bytes, instance, klass, cache, flags, mapper));
            EXPECT_EQ("", reports.Messages());
            // A fatal assertion inside check returns from check alone, so the remaining pass still
            // runs.
            check(instance);
        }
    }
    template <class T>
    void ExpectRead(const std::vector<std::uint8_t>& bytes, const std::function<void(T*)>& check)
    {
        // For tests that need no prepared state: the instance is newly constructed and no flags or
        // mapper are passed.
        ExpectRead<T>(bytes, [] { return ScriptNew<T>(); }, check);
    }
};

typedef ::testing::Types<BinaryReader, SwappedBinaryReader> ScriptFieldReaders;
// Replaces the numeric suffixes GoogleTest would give the typed suites, so results are listed
// under KindB and KindF.
class ReaderNames
{
public:
    // GoogleTest passes the type's index, which is not needed because the reader type alone
    // decides the name.
    template <class T> static std::string GetName(int)
    {
        return T::IsSwapped() ? "KindF" : "KindB";
    }
};
TYPED_TEST_SUITE(BinaryReadTest, ScriptFieldReaders, ReaderNames);

TYPED_TEST(BinaryReadTest, EveryNumberTypeAndStringFromItsFixture)
{
    // The base class depends on the type parameter, so its members have to be reached through
    // this->, and the template keyword is needed before a member template with explicit arguments.
    this->template ExpectRead<EveryNumber>(
        this->Fixture("EveryNumber"),
        [](EveryNumber* script)
        {
            // The flag is examined as a raw byte, since a bool comparison could hide a stored 2.
            // Starting at 0xFF ensures that the 1 comes from the copy.
            std::uint8_t flagByte = 0xFF;
            std::memcpy(&flagByte, &script->m_Flag, 1);
            EXPECT_EQ(1, flagByte) << "a stored 2 is held as true, not as 2";
            EXPECT_EQ(u'A', script->m_Letter);
            EXPECT_EQ(-2, script->m_Signed);
            EXPECT_EQ(200, script->m_Byte);
            EXPECT_EQ(-2, script->m_Short);
            // 0x0102 and 258 are the same number; read in the wrong byte order it would be 0x0201,
            // or 513.
            EXPECT_EQ(0x0102, script->m_Short2);
            EXPECT_EQ(258, script->m_UShort);
            EXPECT_EQ(258, script->m_Int);
            // All bits set looks the same in either byte order, so this one checks width and
            // signedness rather than swapping.
            EXPECT_EQ(0xFFFFFFFFu, script->m_UInt);
            // All eight bytes differ, so any wrong order within the 64-bit value is visible,
            // including two swapped halves.
            EXPECT_EQ(0x0102030405060708, script->m_Long);
            EXPECT_EQ(0xFFFFFFFFFFFFFFFEull, script->m_ULong);
            EXPECT_EQ(1.5f, script->m_Float);
            EXPECT_EQ(1.0, script->m_Double);
            EXPECT_EQ(ByteMode::High, script->m_Mode);
            EXPECT_EQ("abc", ManagedText(script->m_Text));
            ASSERT_NE(nullptr, script->m_Empty) << "length 0 is an empty string, not null";
            EXPECT_EQ("", ManagedText(script->m_Empty));
            EXPECT_EQ("a", ManagedText(script->m_Cut)) << "cut at the zero byte";
        });
}

TYPED_TEST(BinaryReadTest, ValueStructsKeepAPackedColoursByteOrder)
{
    this->template ExpectRead<ValueStructs>(
        this->Fixture("ValueStructsRead"),
        [](ValueStructs* script)
        {
            EXPECT_EQ(3.0f, script->m_Position.z);
            EXPECT_EQ(5.0f, script->m_Uv.y);
            EXPECT_EQ(9.0f, script->m_Tangent.w);
            EXPECT_EQ(12.0f, script->m_Area.width);
            EXPECT_EQ(1.0f, script->m_Rotation.w);
            // The expected value numbers the cells row by row: row 1, column 2 gives 4 * 1 + 2 + 1
            // = 7. A transposed matrix would give 10 there.
            for (std::int32_t row = 0; row < 4; ++row)
            {
                for (std::int32_t column = 0; column < 4; ++column)
                    EXPECT_EQ(float(4 * row + column + 1), script->m_Matrix.get_Item(row, column))
                        << row << ", " << column;
            }
            EXPECT_EQ(2.0f, script->m_Bounds.m_Center.y);
            EXPECT_EQ(0.5f, script->m_Bounds.m_Extent.z);
            EXPECT_EQ(0.25f, script->m_Tint.b);
            // The four channels differ and are expected in the same places for both readers. If
            // the colour were reversed as one 32-bit word, r would come out as 0x40 and a as 0x10.
            EXPECT_EQ(0x10, script->m_Packed.r);
            EXPECT_EQ(0x20, script->m_Packed.g);
            EXPECT_EQ(0x30, script->m_Packed.b);
            EXPECT_EQ(0x40, script->m_Packed.a);
            EXPECT_EQ(1, script->m_Mask.m_Mask);
        });
}

TYPED_TEST(BinaryReadTest, GUIStyleFromItsOwnBytesAndItsAfterDeserializeRuns)
{
    // Shared by the two reads below, so a style created by the reader and one that was already in
    // the field are held to the same values.
    const auto expectStyle = [](StyleHolder* script)
    {
        ASSERT_NE(nullptr, script->m_Style) << "a null field gets a new style";
        // The managed style wraps a native GUIStyle, and the values read from the stream are
        // checked there rather than on the wrapper.
        const auto* style = static_cast<const GUIStyle*>(GetWrappedEngineValue(script->m_Style));
        ASSERT_NE(nullptr, style);
        EXPECT_EQ("ab", style->m_Name);
        // No mapper and no file-reference flag are passed, so the stored number is kept as the
        // instance ID; no object with ID 17 has to exist.
        EXPECT_EQ(17, style->m_Normal.m_Background.instanceID);
        EXPECT_EQ(0.75f, style->m_Normal.m_TextColor.a);
        EXPECT_EQ(1.0f, style->m_OnFocused.m_TextColor.a);
        EXPECT_EQ(4, style->m_Border.m_Bottom);
        EXPECT_EQ(5, style->m_Margin.m_Left);
        EXPECT_EQ(-1, style->m_Overflow.m_Left);
        EXPECT_EQ(33, style->m_Font.instanceID);
        EXPECT_EQ(14, style->m_FontSize);
        EXPECT_EQ(1, style->m_FontStyle);
        EXPECT_EQ(4, style->m_Alignment);
        EXPECT_TRUE(style->m_WordWrap);
        EXPECT_TRUE(style->m_RichText);
        EXPECT_EQ(1, style->m_TextClipping);
        EXPECT_EQ(2, style->m_ImagePosition);
        EXPECT_EQ(-2.0f, style->m_ContentOffset.y);
        EXPECT_EQ(100.0f, style->m_FixedWidth);
        EXPECT_TRUE(style->m_StretchWidth);
        EXPECT_FALSE(style->m_StretchHeight);
    };
    const std::vector<std::uint8_t> bytes = this->Fixture("GUIStyle");
    this->template ExpectRead<StyleHolder>(bytes, expectStyle);

    // An existing style is kept and filled, then its after-deserialize runs.
    CountingStyle::s_Calls = 0;
    // Assigned by the make callback in each pass, so it names the style of the pass being checked.
    CountingStyle* kept = nullptr;
    this->template ExpectRead<StyleHolder>(
        bytes,
        [&kept]
        {
            auto* script = ScriptNew<StyleHolder>();
            // The counting subclass stands in for a plain GUIStyle so that the calls made on this
            // very object can be counted.
            kept = ScriptNew<CountingStyle>();
            script->m_Style = kept;
            return script;
        },
        [&](StyleHolder* script)
        {
            EXPECT_EQ(kept, script->m_Style);
            expectStyle(script);
        });
    EXPECT_EQ(2, CountingStyle::s_Calls) << "once per read, two reads";
}

TYPED_TEST(BinaryReadTest, CurveAndGradientFromTheirFixtures)
{
    this->template ExpectRead<CurveHolder>(
        this->Fixture("AnimationCurve"),
        [](CurveHolder* script)
        {
            ASSERT_NE(nullptr, script->m_Curve);
            const auto* curve =
                static_cast<const AnimationCurve*>(GetWrappedEngineValue(script->m_Curve));
            ASSERT_NE(nullptr, curve);
            // Fatal, because the lines below index the second key.
            ASSERT_EQ(2, curve->GetKeyCount());
            EXPECT_EQ(1.0f, curve->GetKeys()[1].time);
            EXPECT_EQ(2.0f, curve->GetKeys()[1].value);
            EXPECT_EQ(0.5f, curve->GetKeys()[1].outSlope);
            // The two wrap modes differ on purpose: exchanging the fields before and after the
            // range would fail both checks.
            EXPECT_EQ(kCurveWrapClamp, curve->GetPreInfinity());
            EXPECT_EQ(kCurveWrapRepeat, curve->GetPostInfinity());
        });
    this->template ExpectRead<GradientHolder>(
        this->Fixture("Gradient"),
        [](GradientHolder* script)
        {
            ASSERT_NE(nullptr, script->m_Gradient);
            const auto* gradient =
                static_cast<const Gradient*>(GetWrappedEngineValue(script->m_Gradient));
            ASSERT_NE(nullptr, gradient);
            // Colours are compared as packed words, so one comparison covers all four channels.
            EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetWord(), gradient->m_Keys[0].GetWord());
            EXPECT_EQ(ColorRGBA32(0, 0, 255, 128).GetWord(), gradient->m_Keys[1].GetWord());
            // In the wrong byte order 0x8000 would be 0x0080, whereas the 0xFFFF below reads the
            // same either way.
            EXPECT_EQ(0x8000, gradient->m_ColorTimes[1]);
            EXPECT_EQ(0xFFFF, gradient->m_AlphaTimes[1]);
            EXPECT_EQ(2, gradient->m_NumColorKeys);
        });
}

TYPED_TEST(BinaryReadTest, NestedStructsAreFilledInPlaceAndNestedObjectsKeepTheirIdentity)
{
    // The expected numbers rise from 1 to 5 through head, outer struct, inner pair and tail, so a
    // field filled from the wrong position shows its neighbour's number.
    this->template ExpectRead<NestedStructs>(this->Fixture("NestedStructs"),
                                             [](NestedStructs* script)
                                             {
                                                 EXPECT_EQ(1, script->m_Head);
                                                 EXPECT_EQ(2, script->m_Outer.m_A);
                                                 EXPECT_EQ(3, script->m_Outer.m_Pair.m_X);
                                                 EXPECT_EQ(4, script->m_Outer.m_Pair.m_Y);
                                                 EXPECT_EQ(5, script->m_Tail);
                                             });

    // Two words for two numbers: 7 goes to the nested object's m_A and 9 to m_Tail. The nested
    // object is stored inline, with nothing in the stream saying whether it was null.
    const std::vector<std::uint8_t> bytes =
        this->Bytes("07000000 09000000", "00000007 00000009");
    // A null nested object is constructed (its constructor sets 5), then read.
    this->template ExpectRead<NullNested>(bytes,
                                          [](NullNested* script)
                                          {
                                              ASSERT_NE(nullptr, script->m_Inner);
                                              EXPECT_EQ(7, script->m_Inner->m_A);
                                              EXPECT_EQ(9, script->m_Tail);
                                          });
    // Captured by reference because the make callback sets it anew for each of the two passes.
    Inner* existing = nullptr;
    this->template ExpectRead<NullNested>(
        bytes,
        [&existing]
        {
            auto* script = ScriptNew<NullNested>();
            existing = ScriptNew<Inner>();
            script->m_Inner = existing;
            return script;
        },
        [&existing](NullNested* script)
        {
            // Compares identity and not just content: other script code may hold the nested
            // object, and replacing it would leave that reference pointing at stale data.
            EXPECT_EQ(existing, script->m_Inner) << "filled in place";
            EXPECT_EQ(7, existing->m_A);
        });
}

TYPED_TEST(BinaryReadTest, OnlyOnAfterDeserializeRunsAndANestedStructsRunsFirst)
{
    // The counters are static and this body runs once per reader, so without the reset the second
    // run would start from the first one's totals.
    Receiver::s_BeforeCalls = 0;
    Receiver::s_AfterCalls = 0;
    // Starts at 0, a value the nested callback does not leave behind, so the -1 expected at the
    // end must have been seen by the outer callback.
    Receiver::s_StructValueAtAfter = 0;
    this->template ExpectRead<Receiver>(this->Fixture("Callbacks"),
                                        [](Receiver* script)
                                        {
                                            EXPECT_EQ(42, script->m_Value);
                                            // The struct's callback overwrites the value it has
                                            // just received. Finding -1 in the field shows that it
                                            // ran on the struct inside the script and not on a
                                            // copy.
                                            EXPECT_EQ(-1, script->m_Struct.m_Value)
                                                << "the struct's own callback ran in place";
                                        });
    EXPECT_EQ(0, Receiver::s_BeforeCalls);
    EXPECT_EQ(2, Receiver::s_AfterCalls) << "once per read, two reads";
    EXPECT_EQ(-1, Receiver::s_StructValueAtAfter) << "the nested callback ran before";
}

TYPED_TEST(BinaryReadTest, ArraysOfNumbersStringsAndValueStructs)
{
    this->template ExpectRead<ByteArrays>(
        this->Fixture("ByteArrays"),
        [](ByteArrays* script)
        {
            // Lengths are asserted fatally before elements are indexed, so a wrong length does not
            // lead to an access past the end.
            ASSERT_EQ(5, script->m_Bytes->Length());
            EXPECT_EQ(5, script->m_Bytes->At(4));
            ASSERT_EQ(3, script->m_Flags->Length());
            std::uint8_t flagBytes[3];
            // Looks at the raw bytes of the bool array, for the same reason as the single flag in
            // the EveryNumber test.
            std::memcpy(flagBytes, script->m_Flags->Data(), 3);
            EXPECT_EQ(1, flagBytes[0]);
            EXPECT_EQ(0, flagBytes[1]);
            EXPECT_EQ(1, flagBytes[2]) << "a stored 2 is held as true";
            ASSERT_EQ(3, script->m_Floats->Length());
            EXPECT_EQ(3.0f, script->m_Floats->At(2));
            ASSERT_EQ(1, script->m_Doubles->Length());
            EXPECT_EQ(1.0, script->m_Doubles->At(0));
        });
    this->template ExpectRead<ShortArray>(this->Fixture("ShortArray"),
                                          [](ShortArray* script)
                                          {
                                              ASSERT_EQ(3, script->m_Values->Length());
                                              EXPECT_EQ(1, script->m_Values->At(0));
                                              EXPECT_EQ(3, script->m_Values->At(2));
                                          });
    this->template ExpectRead<StringArray>(this->Fixture("StringArray"),
                                           [](StringArray* script)
                                           {
                                               ASSERT_EQ(2, script->m_Names->Length());
                                               EXPECT_EQ("hi", ManagedText(script->m_Names->At(0)));
                                               // As for single fields, a string element of length 0
                                               // has to be an empty string object and not null.
                                               ASSERT_NE(nullptr, script->m_Names->At(1));
                                               EXPECT_EQ("", ManagedText(script->m_Names->At(1)));
                                           });
    this->template ExpectRead<ValueStructArrays>(
        this->Fixture("ValueStructArrays"),
        [](ValueStructArrays* script)
        {
            ASSERT_EQ(2, script->m_Points->Length());
            EXPECT_EQ(6.0f, script->m_Points->At(1).z);
            ASSERT_EQ(1, script->m_Matrices->Length());
            // Cells (0, 1) and (1, 0) hold 2 and 5 with row-by-row numbering; a transposed matrix
            // would exchange them.
            EXPECT_EQ(2.0f, script->m_Matrices->At(0).get_Item(0, 1));
            EXPECT_EQ(5.0f, script->m_Matrices->At(0).get_Item(1, 0));
            ASSERT_EQ(3, script->m_Colors->Length());
            EXPECT_EQ(1, script->m_Colors->At(0).r);
            EXPECT_EQ(4, script->m_Colors->At(0).a);
            EXPECT_EQ(255, script->m_Colors->At(2).a);
            ASSERT_EQ(2, script->m_Masks->Length());
            EXPECT_EQ(-1, script->m_Masks->At(1).m_Mask);
        });
}

// One row per edge case of arrays, lists and class arrays: the instance as
// it is before the read, the bytes (native and big-endian), what must hold.
TYPED_TEST(BinaryReadTest, ArrayAndListEdgeCases)
{
    // A null array read with count 0 becomes an empty array.
    this->template ExpectRead<NullArray>(this->Bytes("00000000 00000000", "00000000 00000000"),
                                         [](NullArray* script)
                                         {
                                             // Count 0 still has to produce an object, so script
                                             // code can ask for the length or count without a null
                                             // check.
                                             ASSERT_NE(nullptr, script->m_Values);
                                             EXPECT_EQ(0, script->m_Values->Length());
                                             ASSERT_NE(nullptr, script->m_List);
                                             EXPECT_EQ(0, script->m_List->get_Count());
                                         });

    // Equal length keeps the array; another length gets a new one and the old
    // keeps its contents.
    ScriptArray<std::int32_t>* same = nullptr;
    // The list's item array before the read, kept so the test can show that it was replaced and
    // not written to.
    ScriptArray<std::int32_t>* old = nullptr;
    // The words are an array of count 2 holding 7 and 8, then a list of count 1 holding 9. The
    // array matches the length prepared below, while the list does not match its prepared count of
    // 3.
    this->template ExpectRead<NullArray>(
        this->Bytes("02000000 07000000 08000000 01000000 09000000",
                    "00000002 00000007 00000008 00000001 00000009"),
        [&]
        {
            auto* script = ScriptNew<NullArray>();
            same = ScriptArrayNew<std::int32_t>(2);
            script->m_Values = same;
            // A list of count 3 whose read count is 1.
            script->m_List = ScriptNew<List<std::int32_t>>();
            for (std::int32_t value : {4, 5, 6})
                script->m_List->Add(value);
            // Taken after the last Add, because a growing list can replace its item array.
            old = script->m_List->m_Items;
            return script;
        },
        [&](NullArray* script)
        {
            // The stored count 2 equals the existing length, so the same array object is filled in
            // place.
            EXPECT_EQ(same, script->m_Values);
            EXPECT_EQ(8, same->At(1));
            EXPECT_NE(old, script->m_List->m_Items);
            EXPECT_EQ(1, script->m_List->get_Count());
            // The new item array is exactly as long as the stored count, with no spare capacity.
            EXPECT_EQ(1, script->m_List->m_Items->Length());
            EXPECT_EQ(9, script->m_List->m_Items->At(0));
            EXPECT_EQ(4, old->At(0)) << "the old array keeps its contents";
        });

    // A null list gets the stored count; a list whose count equals it keeps
    // its longer item array and the slots past the count.
    this->template ExpectRead<IntList>(this->Fixture("IntList"),
                                       [](IntList* script)
                                       {
                                           // The fixture holds three numbers, of which the second
                                           // is 2 and the third 3. The same bytes are used again
                                           // below against a list that already has items.
                                           ASSERT_NE(nullptr, script->m_List);
                                           EXPECT_EQ(3, script->m_List->get_Count());
                                           EXPECT_EQ(3, script->m_List->m_Items->Length());
                                           EXPECT_EQ(2, script->m_List->m_Items->At(1));
                                       });
    ScriptArray<std::int32_t>* items = nullptr;
    this->template ExpectRead<IntList>(
        this->Fixture("IntList"),
        [&items]
        {
            auto* script = ScriptNew<IntList>();
            // Capacity 8 is larger than the stored count, so a reader that trims or reallocates
            // the item array would be noticed.
            script->m_List = ScriptNew<List<std::int32_t>>(8);
            for (std::int32_t value : {7, 7, 7, 7})
                script->m_List->Add(value);
            // Lowering the size directly, after four Adds, leaves a 7 in slot 3 just past the
            // count. The list then has the stored count of 3 and a marker that must survive the
            // read.
            script->m_List->m_Size = 3;
            items = script->m_List->m_Items;
            return script;
        },
        [&items](IntList* script)
        {
            EXPECT_EQ(items, script->m_List->m_Items);
            EXPECT_EQ(3, script->m_List->get_Count());
            EXPECT_EQ(3, items->At(2));
            EXPECT_EQ(7, items->At(3)) << "past the count: untouched";
        });

    // Class arrays: with an equal count a kept element keeps its identity
    // and a null one becomes a new constructed instance; struct elements are
    // read in place.
    Inner* first = nullptr;
    // The stream holds count 2 and the elements 1 and 2. The prepared array has the same length,
    // with an object in slot 0 and null in slot 1.
    this->template ExpectRead<InnerArray>(
        this->Bytes("02000000 01000000 02000000", "00000002 00000001 00000002"),
        [&first]
        {
            auto* script = ScriptNew<InnerArray>();
            script->m_Items = ScriptArrayNew<Inner*>(2);
            first = ScriptNew<Inner>();
            // Slot 1 is left null on purpose, so one read covers both a kept element and a created
            // one.
            script->m_Items->At(0) = first;
            return script;
        },
        [&first](InnerArray* script)
        {
            EXPECT_EQ(first, script->m_Items->At(0));
            EXPECT_EQ(1, first->m_A);
            ASSERT_NE(nullptr, script->m_Items->At(1));
            EXPECT_EQ(2, script->m_Items->At(1)->m_A);
        });
    // A count that differs: every element is new.
    this->template ExpectRead<InnerArray>(
        this->Bytes("01000000 03000000", "00000001 00000003"),
        [&first]
        {
            auto* script = ScriptNew<InnerArray>();
            script->m_Items = ScriptArrayNew<Inner*>(2);
            first = ScriptNew<Inner>();
            script->m_Items->At(0) = first;
            return script;
        },
        [&first](InnerArray* script)
        {
            ASSERT_EQ(1, script->m_Items->Length());
            // Slot 0 did hold an object, yet it is not reused: once the counts differ, the old
            // elements are not carried over to the new array.
            EXPECT_NE(first, script->m_Items->At(0));
            EXPECT_EQ(3, script->m_Items->At(0)->m_A);
        });
    // Count 2, then the pairs (1, 2) and (3, 4). Checking m_Y of the first and m_X of the second
    // tests the border between two elements.
    this->template ExpectRead<PairArray>(
        this->Bytes("02000000 01000000 02000000 03000000 04000000",
                    "00000002 00000001 00000002 00000003 00000004"),
        [](PairArray* script)
        {
            ASSERT_EQ(2, script->m_Pairs->Length());
            EXPECT_EQ(2, script->m_Pairs->At(0).m_Y);
            EXPECT_EQ(3, script->m_Pairs->At(1).m_X);
        });
}

// The object of the ID given lives in file 3 at path 0x0102030405060708; file
// 4 path 9 names an object that is not loaded.
constexpr InstanceID kNotLoadedInstanceID = 987654;
// Keeps the reference tests independent of real files: two fixed file and path pairs are known,
// and the one for the loaded object gets its instance ID at run time.
class OneObjectIDMapper : public PersistentIDMapper
{
public:
    explicit OneObjectIDMapper(InstanceID instanceID) : m_InstanceID(instanceID) {}
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t fileID, std::int64_t pathID) override
    {
        if (fileID == 3 && pathID == 0x0102030405060708)
            return m_InstanceID;
        // Any other pair, such as the all-zero one of a null reference, becomes kInstanceIDNone.
        return fileID == 4 && pathID == 9 ? kNotLoadedInstanceID : kInstanceIDNone;
    }
    // The opposite direction, for writing. These tests map only towards instance IDs, so it
    // returns an empty identifier.
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t) override
    {
        return LocalObjectIdentifier();
    }

private:
    InstanceID m_InstanceID;
};

// A loaded object with a Prop wrapper.
Object* NewWrappedObject(Prop*& wrapper)
{
    // Created with kInstanceIDNone, so callers take the object's actual ID from GetInstanceID()
    // instead of assuming one.
    Object* native = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                             kMemBaseObject, kCreateObjectDefault);
    wrapper = ScriptNew<Prop>();
    // The link is made from both sides: the wrapper gets the native object and its ID, and the
    // object then gets its wrapper. A reference is read from ID to object to wrapper, so the tests
    // can expect this exact pointer back.
    SetScriptingWrapperNativeObject(wrapper, native->GetInstanceID(), native);
    native->SetManagedWrapper(wrapper);
    // The caller owns the object and has to end its life with DestroyObjectNow.
    return native;
}

TYPED_TEST(BinaryReadTest, ReferencesBecomeTheObjectsWrapperOrNull)
{
    Prop* wrapper = nullptr;
    Object* native = NewWrappedObject(wrapper);
    // The mapper copies the ID, so it has to be built after the object exists.
    OneObjectIDMapper mapper(native->GetInstanceID());
    this->template ExpectRead<ReferenceHolder>(
        this->Fixture("PersistentReferences"), [] { return ScriptNew<ReferenceHolder>(); },
        [wrapper](ReferenceHolder* script)
        {
            EXPECT_EQ(wrapper, script->m_Target);
            EXPECT_EQ(nullptr, script->m_None);
            ASSERT_EQ(2, script->m_Targets->Length());
            EXPECT_EQ(wrapper, script->m_Targets->At(0));
            EXPECT_EQ(nullptr, script->m_Targets->At(1));
        },
        kTransferFileReferences, &mapper);

    // Without file references the first word is the instance ID itself; an
    // ID that names no object stores null, over whatever the field held.
    const InstanceID id = native->GetInstanceID();
    // Two references of 12 bytes each, a 4-byte word and 8 more bytes, followed by a 4-byte array
    // count: 28 bytes. Whatever is not overwritten below stays zero, so the array count is 0.
    std::vector<std::uint8_t> bytes(12 * 2 + 4, 0);
    std::uint32_t idWord = static_cast<std::uint32_t>(id);
    // The ID is known only at run time, so there is no ready big-endian twin. Reversing the word
    // here lets the swapped reader turn it back into the same ID.
    if (TypeParam::IsSwapped())
        idWord = __builtin_bswap32(idWord);
    std::memcpy(bytes.data(), &idWord, 4);
    // 0x78563412 is 0x12345678 with its bytes reversed, so both readers arrive at the same unknown
    // ID.
    const std::uint32_t unknown = TypeParam::IsSwapped() ? 0x78563412u : 0x12345678u;
    // Offset 12 is the start of the second reference, which belongs to m_None.
    std::memcpy(bytes.data() + 12, &unknown, 4);
    this->template ExpectRead<ReferenceHolder>(
        bytes,
        [wrapper]
        {
            auto* script = ScriptNew<ReferenceHolder>();
            // Filled beforehand, so the null expected afterwards proves that the field was
            // overwritten and not skipped.
            script->m_None = wrapper;
            return script;
        },
        [wrapper](ReferenceHolder* script)
        {
            EXPECT_EQ(wrapper, script->m_Target);
            EXPECT_EQ(nullptr, script->m_None);
            ASSERT_NE(nullptr, script->m_Targets);
            EXPECT_EQ(0, script->m_Targets->Length());
        });
    // Reached even if a fatal assertion fails in a check, since such a failure leaves just the
    // callback. The object therefore does not stay registered for later tests.
    DestroyObjectNow(native);
}

// Counts the reader cannot back with bytes, a string longer than its
// stream, and a stream cut short: reported once, read as empty or zero, and
// nothing is allocated for the claimed size (AddressSanitizer watches).
TYPED_TEST(BinaryReadTest, TruncatedStreamsAndHugeCountsAreReportedOnceAndReadEmpty)
{
    struct Case
    {
        const char* name;
        const char* native;
        const char* bigEndian;
    };
    // The first row claims 0x7FFFFFFF bytes with four present. The second has two empty arrays and
    // then a float count of -1. The third claims three floats, 12 bytes, but only the 8 bytes of
    // two floats follow.
    const Case kCases[] = {
        {"huge byte count", "FFFFFF7F 01020304", "7FFFFFFF 01020304"},
        {"negative float count", "00000000 00000000 FFFFFFFF", "00000000 00000000 FFFFFFFF"},
        {"count one past the bytes", "00000000 00000000 03000000 0000803F 00000040",
         "00000000 00000000 00000003 3F800000 40000000"},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        // Declared inside the loop, so every row starts with an empty record and its single report
        // is its own.
        ReportRecorder reports;
        auto* script = ScriptNew<ByteArrays>();
        ReadFieldsFromBytes<TypeParam>(this->Bytes(test.native, test.bigEndian), script,
                                       ScriptClassOf<ByteArrays>(), nullptr);
        // Later arrays are also read past the end of the data, yet the count must stay at one: the
        // reader reports the first failure and is quiet after it.
        ASSERT_EQ(1u, reports.Reports().size()) << reports.Messages();
        EXPECT_NE(std::string::npos, reports.Messages().find("[Position out of bounds!]"));
        // All four arrays are checked, including those after the faulty count, which must also be
        // empty and not null. The casts to the common handle let arrays of different element types
        // share one loop.
        for (ScriptingArrayPtr array :
             {reinterpret_cast<ScriptingArrayPtr>(script->m_Bytes),
              reinterpret_cast<ScriptingArrayPtr>(script->m_Flags),
              reinterpret_cast<ScriptingArrayPtr>(script->m_Floats),
              reinterpret_cast<ScriptingArrayPtr>(script->m_Doubles)})
        {
            ASSERT_NE(nullptr, array);
            EXPECT_EQ(0, ScriptingArrayGetLength(array));
        }
    }

    // The same two kinds of bad count for an array of objects, where trusting the count would also
    // mean constructing that many elements.
    const Case kClassCases[] = {
        {"class array count past the bytes", "FFFFFF7F 01000000", "7FFFFFFF 00000001"},
        {"negative class array count", "FFFFFFFF", "FFFFFFFF"},
    };
    for (const Case& test : kClassCases)
    {
        SCOPED_TRACE(test.name);
        ReportRecorder reports;
        auto* script = ScriptNew<InnerArray>();
        ReadFieldsFromBytes<TypeParam>(this->Bytes(test.native, test.bigEndian), script,
                                       ScriptClassOf<InnerArray>(), nullptr);
        EXPECT_EQ(1u, reports.Reports().size()) << reports.Messages();
        ASSERT_NE(nullptr, script->m_Items);
        EXPECT_EQ(0, script->m_Items->Length());
    }

    // A string claiming 2 GiB, then a stream that ends in the middle of the
    // numbers: one report each, the rest reads as zeros and empty strings.
    {
        ReportRecorder reports;
        auto* script = ScriptNew<StringArray>();
        // One element is announced, its string claims 0x7FFFFFFF bytes, and two bytes follow.
        ReadFieldsFromBytes<TypeParam>(
            this->Bytes("01000000 FFFFFF7F 6869", "00000001 7FFFFFFF 6869"), script,
            ScriptClassOf<StringArray>(), nullptr);
        EXPECT_EQ(1u, reports.Reports().size()) << reports.Messages();
        // The array's own count of 1 is valid and is kept; the bad length empties just the string
        // inside it.
        ASSERT_EQ(1, script->m_Names->Length());
        EXPECT_EQ("", ManagedText(script->m_Names->At(0)));
    }
    {
        ReportRecorder reports;
        std::vector<std::uint8_t> bytes = this->Fixture("EveryNumber");
        // The cut falls after m_Int and before the end of m_Double, so one instance shows both
        // fields read normally and fields read past the end.
        bytes.resize(36);
        auto* script = ScriptNew<EveryNumber>();
        // Set to a non-zero number first, so the 0.0 below shows that the reader stored a zero and
        // did not simply leave the field alone.
        script->m_Double = 5.0;
        ReadFieldsFromBytes<TypeParam>(bytes, script, ScriptClassOf<EveryNumber>(), nullptr);
        EXPECT_EQ(1u, reports.Reports().size()) << reports.Messages();
        EXPECT_EQ(258, script->m_Int) << "read before the end";
        EXPECT_EQ(0.0, script->m_Double) << "past the end: zeros";
        ASSERT_NE(nullptr, script->m_Cut);
        EXPECT_EQ("", ManagedText(script->m_Cut));
    }
}

// A string, an array and a class array pending in a resource image: the
// size (or count) and offset are read, the range is requested, the slot is
// cleared; the string and array read empty, a class array is left alone.
TEST(BinaryReadKinds, ResourceImageFormIsReadAndLeavesTheValueEmpty)
{
    ResourceImageSet images;
    // Image 0 has 16 bytes in memory, enough for both ranges requested from it below: 2 bytes at
    // offset 8 and 4 bytes at offset 4.
    images.images[0].Allocate(16, "file.resG");
    // Image 2 is given just a file name, so a request against it cannot be met from memory; the
    // last part of the test relies on that.
    images.images[2].AssignStreamed("file.resS");
    // Does the reader's set-up by hand, because the pending image has to be set between
    // BeginReading and the transfer. Returns the end position so each caller can check how many
    // bytes were used.
    const auto read = [&images](ScriptingObjectPtr instance, ScriptingClassPtr klass,
                                const char* hex, int image)
    {
        const std::vector<std::uint8_t> bytes = ParseHexFixture(hex);
        dynamic_array<std::uint8_t> stream(kMemTempAlloc);
        stream.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacheReader(stream);
        BinaryReader reader(kTransferNoFlags, kMemTempAlloc);
        reader.SetResourceImages(&images);
        reader.BeginReading(cacheReader, 0, stream.size());
        // Marks the next value as stored in this image. It is set once reading has begun, so the
        // first field of the class picks it up.
        reader.SetPendingResourceImage(image);
        TransferScriptFields(reader, instance, klass, nullptr);
        // Non-fatal by necessity: GoogleTest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_EQ(nullptr, reader.GetWindow().GetPendingResourceImage()) << "the slot was cleared";
        return reader.EndReading();
    };
    ReportRecorder reports;
    auto* text = ScriptNew<TextFirst>();
    // The 12 bytes are size 2, offset 8 and then the plain number 5. That m_After receives 5 shows
    // that the image form applied to the first field alone.
    EXPECT_EQ(12u, read(text, ScriptClassOf<TextFirst>(), "02000000 08000000 05000000", 0));
    ASSERT_NE(nullptr, text->m_Text);
    EXPECT_EQ("", ManagedText(text->m_Text));
    EXPECT_EQ(5, text->m_After);

    auto* bytes = ScriptNew<ByteArrays>();
    // Count 4 and offset 4 for the first array, then three ordinary zero counts for the others: 20
    // bytes.
    EXPECT_EQ(20u, read(bytes, ScriptClassOf<ByteArrays>(),
                        "04000000 04000000 00000000 00000000 00000000", 0));
    ASSERT_NE(nullptr, bytes->m_Bytes);
    EXPECT_EQ(0, bytes->m_Bytes->Length());
    // Checked before the next read, because that one is expected to leave a report.
    EXPECT_EQ("", reports.Messages());

    auto* items = ScriptNew<InnerArray>();
    // Count 2 and offset 0 use up 8 bytes. No element data follows in the stream, and none is
    // looked for there.
    EXPECT_EQ(8u, read(items, ScriptClassOf<InnerArray>(), "02000000 00000000", 2));
    EXPECT_EQ(nullptr, items->m_Items) << "the class array's slot is left untouched";
    EXPECT_EQ("Resource image for 'MemoryStream' couldn't be loaded!\n", reports.Messages());
}

TEST(BinaryReadKinds, KindFBuildsItsListOnEveryReadSoTheEnumErrorRecurs)
{
    TestScriptCache record(ScriptClassOf<EnumScript>());
    // An enum stored as one byte, three bytes of padding, then a 32-bit number whose bytes are in
    // big-endian order for the swapped reads below.
    const std::vector<std::uint8_t> bytes = ParseHexFixture("07 000000 01020304");
    ReportRecorder reports;
    // Lets the native reader build the list held by the record. Its messages are dropped
    // afterwards, so the counts below belong to the swapped reads alone.
    ReadFieldsFromBytes<BinaryReader>(bytes, ScriptNew<EnumScript>(), ScriptClassOf<EnumScript>(),
                                      record.Get());
    reports.Clear();
    for (int read = 0; read < 2; ++read)
    {
        auto* script = ScriptNew<EnumScript>();
        // The record is passed here as well, but the swapped reader does not take its list from
        // it, so the message returns with each read.
        EXPECT_EQ(bytes.size(), ReadFieldsFromBytes<SwappedBinaryReader>(
                                    bytes, script, ScriptClassOf<EnumScript>(), record.Get()));
        // The message does not stop the read: the enum byte is still stored and the field after it
        // is still found at the right place.
        EXPECT_EQ(ByteMode::High, script->m_Byte);
        EXPECT_EQ(0x01020304, script->m_After);
    }
    ASSERT_EQ(2u, reports.Reports().size()) << reports.Messages();
    // Looks at the second report, the one made by the second read.
    EXPECT_NE(std::string::npos, reports.Reports()[1].message.find("Unsupported enum type"));

    // Kind B reads through the record's cache: no build, no message.
    reports.Clear();
    ReadFieldsFromBytes<BinaryReader>(bytes, ScriptNew<EnumScript>(), ScriptClassOf<EnumScript>(),
                                      record.Get());
    EXPECT_EQ("", reports.Messages());
}

// Kind A writes an object, kind B reads the bytes into a new one: writing
// both again gives the same bytes, so every written field came back equal.
class BinaryRoundTrip : public EngineValueTest
{
protected:
    // Needs no comparison code per class, because the writer's output serves as the measure of
    // equality. What the reader does not restore shows up as a difference between the first and
    // the second set of bytes.
    template <class T> void ExpectRoundTrip(T* original)
    {
        ScriptingClassPtr klass = ScriptClassOf<T>();
        TestScriptCache record(klass);
        const std::vector<std::uint8_t> bytes = WriteFieldsToBytes(original, klass, record.Get());
        T* copy = ScriptNew<T>();
        // Starts after the first write and the copy's construction, and is checked before the
        // second write, so it covers the read alone.
        ReportRecorder reports;
        EXPECT_EQ(bytes.size(), ReadFieldsFromBytes<BinaryReader>(bytes, copy, klass, record.Get()));
        EXPECT_EQ("", reports.Messages());
        EXPECT_EQ(bytes, WriteFieldsToBytes(copy, klass, record.Get()));
    }
};

TEST_F(BinaryRoundTrip, SampleClassesComeBackFieldEqual)
{
    // Fields that are not set keep their initial values and take part in the comparison too.
    auto* numbers = ScriptNew<EveryNumber>();
    numbers->m_Flag = true;
    numbers->m_Letter = u'z';
    numbers->m_Signed = -100;
    numbers->m_Short = -300;
    // Above 32767, so treating the field as signed anywhere on the way would change it to -536.
    numbers->m_UShort = 65000;
    numbers->m_Long = -5;
    numbers->m_Double = 0.125;
    numbers->m_Mode = ByteMode::High;
    numbers->m_Text = ScriptStringNew("Kelvandor");
    ExpectRoundTrip(numbers);

    auto* nested = ScriptNew<NestedStructs>();
    nested->m_Outer.m_Pair.m_Y = 11;
    nested->m_Tail = -1;
    ExpectRoundTrip(nested);

    auto* items = ScriptNew<InnerArray>();
    items->m_Items = ScriptArrayNew<Inner*>(3);
    // Slots 0 and 1 stay null in the original but become new objects in the copy. Equal bytes
    // therefore also require a null element to be written just like the instance that reading it
    // produces.
    items->m_Items->At(2) = ScriptNew<Inner>();
    items->m_Items->At(2)->m_A = 77;
    ExpectRoundTrip(items);

    auto* arrays = ScriptNew<ByteArrays>();
    // Seven bytes do not end on a 4-byte boundary, so the arrays after this one come back right
    // only if writer and reader agree on the alignment.
    arrays->m_Bytes = ScriptArrayNew<std::uint8_t>(7);
    arrays->m_Bytes->At(6) = 9;
    arrays->m_Floats = ScriptArrayNew<float>(2);
    arrays->m_Floats->At(1) = -0.5f;
    ExpectRoundTrip(arrays);

    auto* names = ScriptNew<StringArray>();
    names->m_Names = ScriptArrayNew<String*>(2);
    // Name 0 stays null and is read back as an empty string, so the two must give the same bytes.
    names->m_Names->At(1) = ScriptStringNew("lane three");
    ExpectRoundTrip(names);

    auto* list = ScriptNew<IntList>();
    list->m_List = ScriptNew<List<std::int32_t>>();
    list->m_List->Add(3);
    ExpectRoundTrip(list);

    auto* styles = ScriptNew<StyleArray>();
    styles->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    styles->m_Styles->At(0) = ScriptNew<OrvixEngine::GUIStyle>();
    // The value is set on the native style behind the wrapper. The second element stays null,
    // which puts a filled and a missing style side by side.
    static_cast<GUIStyle*>(GetWrappedEngineValue(styles->m_Styles->At(0)))->m_FontSize = 20;
    ExpectRoundTrip(styles);

    auto* curve = ScriptNew<CurveHolder>();
    curve->m_Curve = ScriptNew<OrvixEngine::AnimationCurve>();
    static_cast<AnimationCurve*>(GetWrappedEngineValue(curve->m_Curve))
        ->AddKey(Keyframe(0.5f, 2.0f));
    ExpectRoundTrip(curve);

    auto* gradient = ScriptNew<GradientHolder>();
    gradient->m_Gradient = ScriptNew<OrvixEngine::Gradient>();
    // Changes one key and leaves the rest of the gradient at its defaults; the four channels
    // differ, so a reordering would be seen.
    static_cast<Gradient*>(GetWrappedEngineValue(gradient->m_Gradient))->m_Keys[1] =
        ColorRGBA32(1, 2, 3, 4);
    ExpectRoundTrip(gradient);
}

TEST_F(BinaryRoundTrip, GUIStyleElementsRunTheirAfterDeserializeInIndexOrder)
{
    // Both elements are null. The source only has to supply well-formed bytes for two styles, as
    // their content does not matter here.
    auto* source = ScriptNew<StyleArray>();
    source->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    const std::vector<std::uint8_t> bytes =
        WriteFieldsToBytes(source, ScriptClassOf<StyleArray>(), nullptr);
    auto* target = ScriptNew<StyleArray>();
    // The same length as the source, so the reader keeps the counting styles placed here instead
    // of creating plain ones.
    target->m_Styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    target->m_Styles->At(0) = ScriptNew<CountingStyle>();
    target->m_Styles->At(1) = ScriptNew<CountingStyle>();
    // Cleared right before the read, so calls recorded by earlier tests do not count.
    CountingStyle::s_Order.clear();
    ReadFieldsFromBytes<BinaryReader>(bytes, target, ScriptClassOf<StyleArray>(), nullptr);
    ASSERT_EQ(2u, CountingStyle::s_Order.size());
    // Compares object identity, because two equal styles could not reveal a reversed order.
    EXPECT_EQ(target->m_Styles->At(0), CountingStyle::s_Order[0]);
    EXPECT_EQ(target->m_Styles->At(1), CountingStyle::s_Order[1]);
}
// Reads a ReferenceHolder on the loading thread the way a threaded load
// does, and notes how the thread ran.
class ScriptFieldReadOperation : public PreloadManagerOperation
{
public:
    // The bytes are copied into the operation, but script and mapper are merely referred to, so
    // both have to outlive Perform().
    ScriptFieldReadOperation(std::vector<std::uint8_t> bytes, ReferenceHolder* script,
                             PersistentIDMapper& mapper)
        : m_Bytes(std::move(bytes)), m_Script(script), m_Mapper(mapper)
    {
    }

    // Makes no assertions itself; it stores what it sees in members, and the test checks them on
    // the main thread once the work is done.
    void Perform() override
    {
        // Starts empty, so a failed name query gives an empty name and the comparison in the test
        // fails.
        char name[32] = "";
        pthread_getname_np(pthread_self(), name, sizeof(name));
        m_ThreadName = name;
        // Noted before the read, since script runtime calls made during the read could attach the
        // thread and hide that it had not been attached.
        m_WasAttached = ScriptingThreadCurrent() != nullptr;
        m_EndPosition = ReadFieldsFromBytes<BinaryReader>(
            m_Bytes, m_Script, ScriptClassOf<ReferenceHolder>(), nullptr,
            kTransferFileReferences | kTransferThreadedLoad, &m_Mapper);
    }

    std::vector<std::uint8_t> m_Bytes;
    // Kept alive by the test's own reference on the main thread's stack.
    ReferenceHolder* m_Script;
    PersistentIDMapper& m_Mapper;
    std::string m_ThreadName;
    bool m_WasAttached = false;
    // Stays 0 if Perform() does not run, which the test's comparison with the input size would
    // catch.
    std::size_t m_EndPosition = 0;
};

class LoadingThreadRead : public EngineValueTest
{
};

TEST_F(LoadingThreadRead, KindBOnTheStartedPreloadThreadRunsAttachedAndFindsOnlyLoadedObjects)
{
    Prop* wrapper = nullptr;
    // Created on the main thread before the operation starts, so the loading thread has just to
    // look it up.
    Object* native = NewWrappedObject(wrapper);
    OneObjectIDMapper mapper(native->GetInstanceID());
    // m_Target the loaded object, m_None one that is not loaded, m_Targets
    // {the loaded one}.
    const std::vector<std::uint8_t> bytes = ParseHexFixture("03000000 0807060504030201"
                                                            "04000000 0900000000000000"
                                                            "01000000 03000000 0807060504030201");
    ReferenceHolder* script = ScriptNew<ReferenceHolder>();
    // A stale wrapper in the field, so the null expected later must come from the read.
    script->m_None = wrapper;
    ReportRecorder reports;
    auto* operation = new ScriptFieldReadOperation(bytes, script, mapper);
    // The order matters: the operation is queued, the manager is updated, the test waits for it to
    // finish, and the manager is then destroyed. The results are looked at after that, when the
    // operation is no longer writing to them.
    PreloadManagerAddOperation(*operation);
    PreloadManagerUpdate();
    GetPreloadManager().WaitForAllOperations();
    DestroyPreloadManager();

    EXPECT_EQ("OrvixPreload", operation->m_ThreadName);
    EXPECT_TRUE(operation->m_WasAttached);
    // Two references of 12 bytes, a 4-byte count and one more 12-byte reference: 40 bytes.
    EXPECT_EQ(bytes.size(), operation->m_EndPosition);
    EXPECT_EQ("", reports.Messages()) << "no implicit attachment, nothing else";
    EXPECT_EQ(wrapper, script->m_Target);
    // The mapper does give an instance ID for this reference, but no object has that ID. The
    // threaded read stores null.
    EXPECT_EQ(nullptr, script->m_None);
    ASSERT_EQ(1, script->m_Targets->Length());
    EXPECT_EQ(wrapper, script->m_Targets->At(0));
    // The operation outlives the manager because the test still holds a reference, which is given
    // up after the last look at its members.
    operation->Release();
    DestroyObjectNow(native);
}
} // namespace
