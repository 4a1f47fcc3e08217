// Native buffers of script arrays, element type by element type, and the
// engine values that managed objects wrap.
#include "Runtime/Mono/ScriptSerialization/Values/ScriptArrayBuffer.h"

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/TempString.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Platform/ScriptRuntime/CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace SerializationTests;

namespace
{
// Adds nothing to EngineValueTest; the name of its own groups these tests as one suite, and
// whatever set-up the engine-value classes need comes from the base.
class ScriptArrayBufferTest : public EngineValueTest
{
};

// A null array gets length -1, so it stays distinct from an empty array, whose length is 0.
// ScriptArrayAccessor reports a null array field the same way.
ScriptArraySlot SlotOf(ScriptingArrayPtr array)
{
    return {array, array != nullptr ? ScriptingArrayGetLength(array) : -1};
}

// Plain elements: the bytes go to the buffer and back unchanged; a slot of
// equal length keeps its array, another length gets a new one.
template <class Managed, class Native> void ExpectPlainRoundTrip(const char* name)
{
    // The elements are filled as raw bytes, so one helper serves every element type without
    // knowing its fields. Byte i holds i * 7 + 1 modulo 256: 1, 8, 15 and so on. Because 7 is odd,
    // no value repeats within 256 bytes, and a shifted or swapped element shows up in the
    // comparison.
    ScriptArray<Managed>* source = ScriptArrayNew<Managed>(3);
    auto* bytes = reinterpret_cast<unsigned char*>(source->Data());
    for (std::size_t i = 0; i < sizeof(Managed) * 3; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    ScriptArrayBuffer<Native> buffer;
    buffer.FromManagedArray(SlotOf(source));
    // The fatal check keeps memcmp from reading past a buffer that came out too short. It returns
    // from this helper only, so the caller still goes on to the next type.
    ASSERT_EQ(3u, buffer.size()) << name;
    // sizeof(Managed) measures both sides, so a pair of types passed here must agree in size and
    // layout. Comparing bytes also means that no type needs an operator==.
    EXPECT_EQ(0, std::memcmp(buffer.data(), source->Data(), sizeof(Managed) * 3)) << name;

    ScriptArraySlot same = SlotOf(ScriptArrayNew<Managed>(3));
    // The slot is passed by reference and its array may be replaced, so the address is noted
    // before the call.
    ScriptingArrayPtr kept = same.array;
    buffer.ToManagedArray(same, ScriptClassOf<Managed>());
    EXPECT_EQ(kept, same.array) << name;
    EXPECT_EQ(0, std::memcmp(static_cast<ScriptArray<Managed>*>(same.array)->Data(), source->Data(),
                             sizeof(Managed) * 3))
        << name;

    // One element against the buffer's three forces the replacement. Both members of the slot have
    // to follow: the length goes from 1 to 3 and the array becomes one that really holds three
    // elements.
    ScriptArraySlot shorter = SlotOf(ScriptArrayNew<Managed>(1));
    buffer.ToManagedArray(shorter, ScriptClassOf<Managed>());
    EXPECT_EQ(3, shorter.length) << name;
    EXPECT_EQ(3, ScriptingArrayGetLength(shorter.array)) << name;
}

TEST_F(ScriptArrayBufferTest, PlainElementsKeepTheirBytesBothWays)
{
    // Signed managed integers are paired with unsigned native ones of the same width; only the
    // bits matter here, not how they are read.
    ExpectPlainRoundTrip<std::uint8_t, std::uint8_t>("8-bit");
    ExpectPlainRoundTrip<std::int16_t, std::uint16_t>("16-bit");
    ExpectPlainRoundTrip<std::int32_t, std::uint32_t>("32-bit");
    ExpectPlainRoundTrip<std::int64_t, std::uint64_t>("64-bit");
    ExpectPlainRoundTrip<float, float>("float");
    ExpectPlainRoundTrip<double, double>("double");
    ExpectPlainRoundTrip<OrvixEngine::Vector2, Vector2f>("Vector2");
    ExpectPlainRoundTrip<OrvixEngine::Vector3, Vector3f>("Vector3");
    ExpectPlainRoundTrip<OrvixEngine::Vector4, Vector4f>("Vector4");
    ExpectPlainRoundTrip<OrvixEngine::Rect, Rectf>("Rect");
    ExpectPlainRoundTrip<OrvixEngine::Quaternion, Quaternionf>("Quaternion");
    ExpectPlainRoundTrip<OrvixEngine::Matrix4x4, Matrix4x4f>("Matrix4x4");
    ExpectPlainRoundTrip<OrvixEngine::Bounds, AABB>("Bounds");
    ExpectPlainRoundTrip<OrvixEngine::Color, ColorRGBAf>("Color");
    ExpectPlainRoundTrip<OrvixEngine::Color32, ColorRGBA32>("Color32");
    // A layer mask has no native struct in this test: its bytes go through the same 32-bit integer
    // buffer that plain integers use.
    ExpectPlainRoundTrip<OrvixEngine::LayerMask, std::uint32_t>("LayerMask");
}

TEST_F(ScriptArrayBufferTest, NewElementsTakeEachTypesDefault)
{
    // Resize decides what a new element holds, and the answer differs by type. Several of the
    // checks below would fail if the storage were merely filled with zeros.
    ScriptArrayBuffer<Quaternionf> quaternions;
    quaternions.Resize(2);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), quaternions[1]) << "zeros, not the identity";

    ScriptArrayBuffer<AnimationCurve> curves;
    curves.Resize(1);
    EXPECT_EQ(0, curves[0].GetKeyCount());
    EXPECT_EQ(kCurveWrapClamp, curves[0].GetPreInfinity());
    EXPECT_EQ(kCurveWrapClamp, curves[0].GetPostInfinity());

    ScriptArrayBuffer<Gradient> gradients;
    gradients.Resize(1);
    // The second key has all 32 bits set and its alpha time is 65535, the top of the 16-bit range,
    // so a gradient of zeros would not pass.
    EXPECT_EQ(0xFFFFFFFFu, gradients[0].m_Keys[1].GetWord());
    EXPECT_EQ(65535, gradients[0].m_AlphaTimes[1]);

    ScriptArrayBuffer<GUIStyle> styles;
    styles.Resize(1);
    EXPECT_TRUE(styles[0].m_Name.empty());
    // The alpha of 1 and the two flags that start out true set a default style apart from a zeroed
    // one; the flags expected to be false show that they are not simply all switched on.
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), styles[0].m_OnFocused.m_TextColor);
    EXPECT_TRUE(styles[0].m_RichText);
    EXPECT_TRUE(styles[0].m_StretchWidth);
    EXPECT_FALSE(styles[0].m_StretchHeight);
    EXPECT_FALSE(styles[0].m_WordWrap);

    ScriptArrayBuffer<TempString> strings;
    strings.Resize(3);
    // Marks the last element, then shrinks past it and grows again. If Resize kept the dropped
    // element's content, "kept" would reappear at index 2.
    strings[2].Init("kept", 4);
    strings.Resize(1);
    EXPECT_EQ(1u, strings.size());
    strings.Resize(3);
    EXPECT_TRUE(strings[2].empty()) << "a regrown element is new";
}

TEST_F(ScriptArrayBufferTest, StringsAreCutAtU0000AndComeBackAsNewStrings)
{
    ScriptArray<String*>* source = ScriptArrayNew<String*>(3);
    // The explicit length of 5 carries the zero character and the "cd" after it into the managed
    // string. Measured as a C string the literal would end after "ab", and the cut made by the
    // buffer would go untested. Index 1 stays null.
    source->At(0) = ScriptingStringNewLength("ab\0cd", 5);
    source->At(2) = ScriptingStringNew("");
    ScriptArrayBuffer<TempString> buffer;
    buffer.FromManagedArray(SlotOf(source));
    ASSERT_EQ(3u, buffer.size());
    EXPECT_EQ("ab", std::string(buffer[0].c_str(), buffer[0].size()));
    EXPECT_TRUE(buffer[1].empty()) << "null";
    EXPECT_TRUE(buffer[2].empty());

    // The target starts with a string at index 0 and nulls elsewhere, so both replacing an
    // existing element and filling an empty one are covered.
    ScriptArray<String*>* target = ScriptArrayNew<String*>(3);
    String* old = ScriptStringNew("old");
    target->At(0) = old;
    ScriptArraySlot slot = SlotOf(target);
    buffer.ToManagedArray(slot, ScriptClassOf<String>());
    EXPECT_EQ(target, slot.array) << "equal length: the array is reused";
    // Only the array is reused; its strings are not written in place, so another holder of the old
    // string sees no change.
    EXPECT_NE(old, target->At(0));
    EXPECT_EQ("ab", ScriptingStringToUTF8(target->At(0)));
    // This element was null in the source. The buffer holds null and empty strings alike, so null
    // does not survive the round trip and comes back as an empty string.
    EXPECT_EQ("", ScriptingStringToUTF8(target->At(1)));

    ScriptArrayBuffer<TempString> empty;
    ScriptArraySlot none;
    empty.ToManagedArray(none, ScriptClassOf<String>());
    ASSERT_NE(nullptr, none.array) << "no elements into a null slot: an empty array, not null";
    EXPECT_EQ(0, none.length);
}

TEST_F(ScriptArrayBufferTest, RectOffsetsWithANullMiddleBufferTheFirstZerosAndTheThird)
{
    // Index 1 is left null on purpose. It has to keep its place in the buffer: were it skipped,
    // the size would be 2 and the third element's values would land at index 1.
    auto* offsets = ScriptArrayNew<OrvixEngine::RectOffset*>(3);
    offsets->At(0) = ScriptNew<OrvixEngine::RectOffset>();
    offsets->At(2) = ScriptNew<OrvixEngine::RectOffset>();
    *static_cast<RectOffset*>(GetWrappedEngineValue(offsets->At(0))) = RectOffset{1, 2, 3, 4};
    *static_cast<RectOffset*>(GetWrappedEngineValue(offsets->At(2))) = RectOffset{5, 6, 7, 8};

    ScriptArrayBuffer<RectOffset> buffer;
    buffer.FromManagedArray(SlotOf(offsets));
    ASSERT_EQ(3u, buffer.size());
    // The initialisers run left, right, top, bottom, so {1, 2, 3, 4} gives a right side of 2 and
    // {5, 6, 7, 8} a bottom of 8.
    EXPECT_EQ(2, buffer[0].m_Right);
    EXPECT_EQ(0, buffer[1].m_Left + buffer[1].m_Right + buffer[1].m_Top + buffer[1].m_Bottom);
    EXPECT_EQ(8, buffer[2].m_Bottom);
    EXPECT_EQ(nullptr, offsets->At(1)) << "reading the array leaves it as it was";
}

TEST_F(ScriptArrayBufferTest, StylesIntoAnArrayOfNullsBecomeNewStylesWithTheValues)
{
    ScriptArrayBuffer<GUIStyle> buffer;
    // Both styles start from the defaults; only the names and one padding side are changed, so
    // each can be recognised after the transfer.
    buffer.Resize(2);
    buffer[0].m_Name = "first";
    buffer[1].m_Name = "second";
    buffer[1].m_Padding.m_Top = 12;
    auto* styles = ScriptArrayNew<OrvixEngine::GUIStyle*>(2);
    ScriptArraySlot slot = SlotOf(styles);
    buffer.ToManagedArray(slot, ScriptClassOf<OrvixEngine::GUIStyle>());
    // The lengths match, so the array itself must stay and only its null elements are filled. The
    // checks below read through the original pointer and depend on that.
    ASSERT_EQ(styles, slot.array);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE(nullptr, styles->At(i));
        ASSERT_NE(nullptr, styles->At(i)->m_Ptr) << "constructed: it wraps a style";
    }
    EXPECT_EQ("first", static_cast<GUIStyle*>(styles->At(0)->m_Ptr)->m_Name);
    EXPECT_EQ("second", static_cast<GUIStyle*>(styles->At(1)->m_Ptr)->m_Name);
    EXPECT_EQ(12, static_cast<GUIStyle*>(styles->At(1)->m_Ptr)->m_Padding.m_Top);
}

TEST_F(ScriptArrayBufferTest, ReferencesGoByInstanceIDAndAnIDWithoutAnObjectBecomesNull)
{
    // Index 1 stays null, and the object at index 0 gets nothing but an ID number, with no engine
    // object behind it.
    auto* props = ScriptArrayNew<Prop*>(2);
    props->At(0) = ScriptNew<Prop>();
    props->At(0)->m_InstanceID = 4321;
    ScriptArrayBuffer<ScriptReferenceElement> buffer(ScriptClassOf<Prop>(), 0);
    buffer.FromManagedArray(SlotOf(props));
    ASSERT_EQ(2u, buffer.size());
    // Only the ID is buffered, not the address of the managed object; a null reference is buffered
    // as ID 0.
    EXPECT_EQ(4321, buffer[0].instanceID);
    EXPECT_EQ(0, buffer[1].instanceID);

    // The source array doubles as the target. Its first element is not null beforehand, so finding
    // null there afterwards proves that the element was written; a fresh array would hold null
    // either way.
    ScriptArraySlot slot = SlotOf(props);
    buffer.ToManagedArray(slot, ScriptClassOf<Prop>());
    EXPECT_EQ(nullptr, props->At(0)) << "no object has ID 4321";
    EXPECT_EQ(nullptr, props->At(1));
}

TEST_F(ScriptArrayBufferTest, EngineValuesMoveBetweenObjectAndNativeCopy)
{
    ScriptingClassPtr styleClass = ScriptClassOf<OrvixEngine::GUIStyle>();
    // Passed by address in both directions, since a call that finds null here has to store the
    // object it creates.
    ScriptingObjectPtr reference = nullptr;
    GUIStyle native;
    // A name that differs from the default, so the empty name seen after the call can only come
    // from the copy.
    native.m_Name = "changed";
    ManagedToEngineValue(styleClass, &reference, native);
    ASSERT_NE(nullptr, reference) << "a null reference receives a new constructed object";
    EXPECT_EQ("", native.m_Name) << "and its default value is copied out";

    // Forty characters are more than string types commonly keep inside the object, so the name has
    // heap storage and comparing the data pointers below is meaningful.
    native.m_Name = std::string(40, 'n');
    native.m_Font.instanceID = 9;
    // The reference now holds the object created above, so this call covers the case where the
    // target already exists.
    EngineValueToManaged(styleClass, native, &reference);
    const GUIStyle* wrapped = static_cast<const GUIStyle*>(GetWrappedEngineValue(reference));
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(std::string(40, 'n'), wrapped->m_Name);
    EXPECT_EQ(9, wrapped->m_Font.instanceID);
    EXPECT_NE(static_cast<const void*>(wrapped->m_Name.data()),
              static_cast<const void*>(native.m_Name.data()))
        << "the name is copied, not shared";
}

// Makes engine-value objects on a thread of its own, which then ends, and
// hands back weak handles only: no stack the collector scans keeps a stale
// copy of their addresses.
void MakeUnreachableEngineValues(std::uint32_t (&handles)[4])
{
    std::thread maker(
        [&handles]
        {
            // The thread attaches before its first managed allocation and detaches after the last
            // handle is made, because the runtime has to know a thread that works with managed
            // objects.
            ScriptingThreadPtr self = ScriptingThreadAttach(ScriptingDomainGet());
            handles[0] =
                ScriptGCHandleNew(ScriptNew<OrvixEngine::AnimationCurve>(), kScriptGCHandleWeak);
            handles[1] = ScriptGCHandleNew(ScriptNew<OrvixEngine::Gradient>(), kScriptGCHandleWeak);
            handles[2] =
                ScriptGCHandleNew(ScriptNew<OrvixEngine::RectOffset>(), kScriptGCHandleWeak);
            // The long name makes the wrapped style own heap memory of its own, so freeing the
            // style without running its destructor would also leave something for the leak check
            // to find.
            auto* style = ScriptNew<OrvixEngine::GUIStyle>();
            static_cast<GUIStyle*>(style->m_Ptr)->m_Name = std::string(64, 's');
            handles[3] = ScriptGCHandleNew(style, kScriptGCHandleWeak);
            ScriptingThreadDetach(self);
        });
    // The lambda writes to the caller's array by reference, so the thread must end before this
    // function returns. After the join all four handles are set and the maker's stack is gone.
    maker.join();
}

// Reads the targets in a frame of its own, which the collection scrubs: the
// test's frame never holds their addresses.
__attribute__((noinline)) int CountLiveTargets(const std::uint32_t (&handles)[4])
{
    // Only the count leaves this function. A weak handle does not keep its object alive and gives
    // null once the object has been collected.
    int live = 0;
    for (std::uint32_t handle : handles)
        live += ScriptGCHandleGetTarget(handle) != nullptr ? 1 : 0;
    return live;
}

// The leak check of the sanitizer build finds a value whose finaliser did
// not free it.
TEST_F(ScriptArrayBufferTest, AfterACollectionTheWrappedValuesAreFreedByTheFinaliser)
{
    if (!kTestsMayCollect)
        GTEST_SKIP() << "the collector cannot run under ThreadSanitizer";
    // Starts at zero so that a handle that was never made fails the check below instead of passing
    // as a collected object.
    std::uint32_t handles[4] = {};
    MakeUnreachableEngineValues(handles);
    for (std::uint32_t handle : handles)
        ASSERT_NE(0u, handle) << "made while the objects lived";
    // Not read before the collection: a read leaves an address in a register.
    CollectAndFinalize();
    // A non-fatal check, so the loop after it still runs: a handle outlives its target and has to
    // be freed separately.
    EXPECT_EQ(0, CountLiveTargets(handles));
    for (std::uint32_t handle : handles)
        ScriptGCHandleFree(handle);
}
} // namespace
