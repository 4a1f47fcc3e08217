// Kind A against hand-written byte fixtures: each case is written once
// through the script's cache and once through a list built for the transfer.
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Runtime/Mono/MonoTestReports.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace SerializationTests;

namespace
{
// Fills script instances with chosen values, writes their fields to bytes and compares the bytes
// with stored hex fixtures. Each test hands an instance to ExpectFixture, which writes the same
// object twice: first with the cache made for its class, then with a null cache. The second write
// sees whatever the first one left behind, so a write that changes the instance, such as filling a
// null nested object, must still give the same bytes again. Checks that follow the call describe
// the instance after two writes.
class BinaryWriteTest : public EngineValueTest
{
protected:
    // Writes the instance both ways and compares each with the fixture.
    template <class T>
    void ExpectFixture(T* instance, const char* fixture, TransferFlags flags = kTransferNoFlags,
                       PersistentIDMapper* mapper = nullptr)
    {
        const std::vector<std::uint8_t> expected =
            ReadHexFixture(std::string("Fixtures/") + fixture);
        ScriptingClassPtr klass = ScriptClassOf<T>();
        TestScriptCache record(klass);
        EXPECT_EQ(expected, WriteFieldsToBytes(instance, klass, record.Get(), flags, mapper))
            << fixture << " through the cache";
        EXPECT_EQ(expected, WriteFieldsToBytes(instance, klass, nullptr, flags, mapper))
            << fixture << " through a list built for the transfer";
    }
};

TEST_F(BinaryWriteTest, BooleanThenIntegerAlignsAfterTheByte)
{
    auto* script = ScriptNew<BoolInt>();
    script->m_Flag = true;
    // Four different bytes, so a wrong byte order or a wrong amount of padding after the bool
    // shows in the comparison.
    script->m_Value = 0x12345678;
    ExpectFixture(script, "BoolInt.hex");
}

TEST_F(BinaryWriteTest, ArraysOfShortsAndStringsAndAListUpToItsCount)
{
    auto* shorts = ScriptNew<ShortArray>();
    shorts->m_Values = ScriptArrayNew<std::int16_t>(3);
    // Three elements of two bytes make 6 bytes, which do not end on a multiple of four, so the end
    // of the array matters too.
    for (std::int16_t i = 0; i < 3; ++i)
        shorts->m_Values->At(i) = static_cast<std::int16_t>(i + 1);
    ExpectFixture(shorts, "ShortArray.hex");

    auto* strings = ScriptNew<StringArray>();
    strings->m_Names = ScriptArrayNew<String*>(2);
    // Element 1 stays null, so the fixture also covers a null string inside an array.
    strings->m_Names->At(0) = ScriptStringNew("hi");
    ExpectFixture(strings, "StringArray.hex");

    auto* list = ScriptNew<IntList>();
    // Capacity 8 with three elements added: slots 3 to 7 exist in the backing array but must not
    // reach the data.
    list->m_List = ScriptNew<List<std::int32_t>>(8);
    for (std::int32_t value : {1, 2, 3})
        list->m_List->Add(value);
    // Guards the premise of the case: if the capacity equalled the count, a writer that used the
    // backing array's length would pass unnoticed.
    ASSERT_EQ(8, list->m_List->get_Capacity());
    ExpectFixture(list, "IntList.hex");
}

TEST_F(BinaryWriteTest, NullArrayAndListAreWrittenEmptyAndStayNull)
{
    auto* script = ScriptNew<NullArray>();
    ExpectFixture(script, "NullArrays.hex");
    EXPECT_EQ(nullptr, script->m_Values);
    EXPECT_EQ(nullptr, script->m_List);
}

TEST_F(BinaryWriteTest, NullNestedClassIsWrittenAsANewInstanceNowInTheField)
{
    auto* script = ScriptNew<NullNested>();
    script->m_Tail = 9;
    ExpectFixture(script, "NullNested.hex");
    ASSERT_NE(nullptr, script->m_Inner);
    // The 5 is what a newly constructed Inner holds. The first write stores that object in the
    // field and the second finds it there, so both give the same bytes.
    EXPECT_EQ(5, script->m_Inner->m_A);
}

TEST_F(BinaryWriteTest, NullElementOfAClassArrayIsReplacedInTheArray)
{
    auto* script = ScriptNew<InnerArray>();
    script->m_Items = ScriptArrayNew<Inner*>(2);
    script->m_Items->At(0) = ScriptNew<Inner>();
    // Differs from the 5 of a new Inner, so the fixture tells the existing element from the one
    // created for the null at index 1.
    script->m_Items->At(0)->m_A = 1;
    ExpectFixture(script, "NullClassElement.hex");
    ASSERT_NE(nullptr, script->m_Items->At(1));
    EXPECT_EQ(5, script->m_Items->At(1)->m_A);
}

TEST_F(BinaryWriteTest, EnumOverUInt8IsOneByteAndOneOverInt64IsLeftOut)
{
    // Catches reports raised during the two writes; this case checks the bytes only.
    ReportRecorder quiet;
    auto* script = ScriptNew<EnumScript>();
    script->m_Wide = WideMode::On;
    script->m_Byte = ByteMode::High;
    // Four different bytes, so a one-byte enum written with another width or padding would be
    // noticed here.
    script->m_After = 0x01020304;
    ExpectFixture(script, "UInt8Enum.hex");
}

TEST_F(BinaryWriteTest, OnBeforeSerializeRunsOnceBeforeTheFieldsOnAClassAndOnAStruct)
{
    // The counters are static and shared by every Receiver, so they are reset before the writes
    // are counted.
    Receiver::s_BeforeCalls = 0;
    Receiver::s_AfterCalls = 0;
    auto* script = ScriptNew<Receiver>();
    // Starts at 3 and must be 7 afterwards. Had the callback run on a copy of the struct, the
    // field would still hold 3.
    script->m_Struct.m_Value = 3;
    ExpectFixture(script, "Callbacks.hex");
    EXPECT_EQ(2, Receiver::s_BeforeCalls) << "once per write, two writes";
    EXPECT_EQ(0, Receiver::s_AfterCalls);
    EXPECT_EQ(7, script->m_Struct.m_Value) << "the struct's callback ran on the field in place";
}

// Element (row r, column c) = 4r + c + 1, stored column by column.
OrvixEngine::Matrix4x4 MakeCountingMatrix()
{
    OrvixEngine::Matrix4x4 matrix{};
    // set_Item takes row and column, so the helper does not depend on the memory layout. Row 1,
    // column 2 gets 4 + 2 + 1 = 7: the tenth float in memory, but the seventh when written row by
    // row. A plain memory copy would start 1, 5, 9, 13 instead of 1, 2, 3, 4.
    for (std::int32_t row = 0; row < 4; ++row)
    {
        for (std::int32_t column = 0; column < 4; ++column)
            matrix.set_Item(row, column, float(4 * row + column + 1));
    }
    return matrix;
}

TEST_F(BinaryWriteTest, ValueStructsAreWrittenAsTheirComponentsAndMatricesRowByRow)
{
    auto* script = ScriptNew<ValueStructs>();
    // The components count up from 1 to 13 across the first four fields, so a swapped component or
    // field changes the bytes.
    script->m_Position = {1.0f, 2.0f, 3.0f};
    script->m_Uv = {4.0f, 5.0f};
    script->m_Tangent = {6.0f, 7.0f, 8.0f, 9.0f};
    script->m_Area = {10.0f, 11.0f, 12.0f, 13.0f};
    script->m_Rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    script->m_Matrix = MakeCountingMatrix();
    script->m_Bounds.m_Center = {1.0f, 2.0f, 3.0f};
    script->m_Bounds.m_Extent = {0.5f, 0.5f, 0.5f};
    script->m_Tint = {1.0f, 0.5f, 0.25f, 1.0f};
    script->m_Packed = {1, 2, 3, 4};
    // The only set bit lies in the second byte, so a mask cut down to one byte would be written as
    // 0.
    script->m_Mask.m_Mask = 0x100;
    ExpectFixture(script, "ValueStructs.hex");

    auto* arrays = ScriptNew<ValueStructArrays>();
    arrays->m_Points = ScriptArrayNew<OrvixEngine::Vector3>(2);
    arrays->m_Points->At(0) = {1.0f, 2.0f, 3.0f};
    arrays->m_Points->At(1) = {4.0f, 5.0f, 6.0f};
    arrays->m_Matrices = ScriptArrayNew<OrvixEngine::Matrix4x4>(1);
    // The row by row order must hold for array elements as well, so this array cannot be written
    // as one block of memory.
    arrays->m_Matrices->At(0) = MakeCountingMatrix();
    arrays->m_Colors = ScriptArrayNew<OrvixEngine::Color32>(3);
    arrays->m_Colors->At(0) = {1, 2, 3, 4};
    arrays->m_Colors->At(1) = {5, 6, 7, 8};
    arrays->m_Colors->At(2) = {255, 0, 0, 255};
    arrays->m_Masks = ScriptArrayNew<OrvixEngine::LayerMask>(2);
    arrays->m_Masks->At(0).m_Mask = 1;
    arrays->m_Masks->At(1).m_Mask = -1;
    ExpectFixture(arrays, "ValueStructArrays.hex");
}

TEST_F(BinaryWriteTest, EngineValuesAreWrittenFromTheNativeValueTheyWrap)
{
    auto* curveHolder = ScriptNew<CurveHolder>();
    ExpectFixture(curveHolder, "NullCurve.hex");
    EXPECT_EQ(nullptr, curveHolder->m_Curve) << "the default's new object is not stored";

    curveHolder->m_Curve = ScriptNew<OrvixEngine::AnimationCurve>();
    // The pointer leads to the native curve behind the script object; changes made through it are
    // what the next write sees, with no step to copy them back.
    auto* curve = static_cast<AnimationCurve*>(GetWrappedEngineValue(curveHolder->m_Curve));
    ASSERT_NE(nullptr, curve);
    Keyframe first(0.0f, 1.0f);
    Keyframe second(1.0f, 2.0f);
    second.inSlope = 0.5f;
    second.outSlope = 0.5f;
    curve->AddKey(first);
    curve->AddKey(second);
    curve->SetPostInfinity(kCurveWrapRepeat);
    ExpectFixture(curveHolder, "AnimationCurve.hex");

    auto* gradientHolder = ScriptNew<GradientHolder>();
    gradientHolder->m_Gradient = ScriptNew<OrvixEngine::Gradient>();
    auto* gradient = static_cast<Gradient*>(GetWrappedEngineValue(gradientHolder->m_Gradient));
    ASSERT_NE(nullptr, gradient);
    // Only the first two colours and one time are set; the other entries keep what a new gradient
    // holds and count in the comparison as well.
    gradient->m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient->m_Keys[1] = ColorRGBA32(0, 0, 255, 128);
    gradient->m_ColorTimes[1] = 0x8000;
    ExpectFixture(gradientHolder, "Gradient.hex");

    auto* styleHolder = ScriptNew<StyleHolder>();
    styleHolder->m_Style = ScriptNew<OrvixEngine::GUIStyle>();
    auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(styleHolder->m_Style));
    ASSERT_NE(nullptr, style);
    style->m_Name = "ab";
    style->m_Normal.m_Background.instanceID = 17;
    style->m_Normal.m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    // Border and margin use eight different numbers, so exchanging two sides or the two offsets
    // cannot go unnoticed.
    style->m_Border = RectOffset{1, 2, 3, 4};
    style->m_Margin = RectOffset{5, 6, 7, 8};
    style->m_Overflow.m_Left = -1;
    style->m_Font.instanceID = 33;
    style->m_FontSize = 14;
    style->m_FontStyle = 1;
    style->m_Alignment = 4;
    style->m_WordWrap = true;
    style->m_TextClipping = 1;
    style->m_ImagePosition = 2;
    style->m_ContentOffset = Vector2f(1.5f, -2.0f);
    // Not serialized.
    style->m_ClipOffset = Vector2f(9.0f, 9.0f);
    style->m_FixedWidth = 100.0f;
    ExpectFixture(styleHolder, "GUIStyle.hex");
}

// Instance ID 1234 lives in file 3 at path 0x0102030405060708; nothing else
// is known.
class FixedIDMapper : public PersistentIDMapper
{
public:
    // Writing needs only the other direction, from instance ID to file and path, so this one is a
    // stub.
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t, std::int64_t) override { return 0; }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override
    {
        if (instanceID != 1234)
            return LocalObjectIdentifier();
        // Every byte of the path differs, so a cut or reordered 64-bit value shows in the fixture.
        return {3, 0x0102030405060708};
    }
};

TEST_F(BinaryWriteTest, ReferencesWriteTheWrappersInstanceIDWithAndWithoutFileReferences)
{
    // A wrapper whose object is gone still holds its ID, and that is written.
    auto* target = ScriptNew<Prop>();
    target->m_InstanceID = 1234;
    auto* script = ScriptNew<ReferenceHolder>();
    script->m_Target = target;
    script->m_Targets = ScriptArrayNew<Prop*>(2);
    // Element 1 stays null, so the array holds one set reference and one empty one.
    script->m_Targets->At(0) = target;
    ExpectFixture(script, "References.hex");

    FixedIDMapper mapper;
    // The same instance now goes through the mapper: 1234 becomes file 3 and its path, so the
    // fixture differs from the one above although no field has changed.
    ExpectFixture(script, "PersistentReferences.hex", kTransferFileReferences, &mapper);
}
} // namespace
