// The Init and Cleanup bodies of the managed AnimationCurve, Gradient,
// RectOffset and GUIStyle: construction makes the wrapped native value with
// its defaults; a curve's keys come in sorted by time. The offset's edge
// bodies, their sums and the rectangle it grows and shrinks.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/artifacts/generated/common/runtime/NullReferenceMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTests
{
// The managed key layout: time, value, in slope, out slope.
struct TestKey
{
    // Four floats, 16 bytes. Init takes the array as raw elements of this layout, so the order and
    // the size must stay as they are.
    float time;
    float value;
    float inSlope;
    float outSlope;
};
} // namespace BindingTests

namespace
{
using BindingTests::TestKey;

ORVIX_SCRIPT_CLASS(TestKey, "BindingTests.dll", "BindingTests")
{
    ORVIX_FIELDS(time, value, inSlope, outSlope);
}

// The keys are typed as a plain System::Array so that the tests can pass arrays of the right and
// of the wrong element type through the same slot.
ScriptBinding<void(OrvixEngine::AnimationCurve*, System::Array*)>
    s_TestCurveInit("OrvixEngine.AnimationCurve::Init(OrvixEngine.Keyframe[])");
ScriptBinding<void(OrvixEngine::AnimationCurve*)>
    s_TestCurveCleanup("OrvixEngine.AnimationCurve::Cleanup()");

class EngineValueBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

TEST_F(EngineValueBindings, ConstructorsMakeTheWrappedValuesWithTheirDefaults)
{
    // ScriptNew runs the managed constructor, which makes the native value. The wrapped pointer
    // comes back untyped, so each cast has to name the native type that belongs to the managed
    // class.
    auto* curve = static_cast<AnimationCurve*>(
        GetWrappedEngineValue(ScriptNew<OrvixEngine::AnimationCurve>()));
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_EQ(kCurveWrapClamp, curve->GetPostInfinity());

    auto* gradient =
        static_cast<Gradient*>(GetWrappedEngineValue(ScriptNew<OrvixEngine::Gradient>()));
    ASSERT_NE(nullptr, gradient);
    EXPECT_EQ(2, gradient->m_NumColorKeys);
    // The second of the two default keys sits at the largest 16-bit value.
    EXPECT_EQ(65535, gradient->m_ColorTimes[1]);

    auto* offset =
        static_cast<RectOffset*>(GetWrappedEngineValue(ScriptNew<OrvixEngine::RectOffset>()));
    ASSERT_NE(nullptr, offset);
    EXPECT_EQ(0, offset->GetHorizontal() + offset->GetVertical());

    auto* style = static_cast<GUIStyle*>(GetWrappedEngineValue(ScriptNew<OrvixEngine::GUIStyle>()));
    ASSERT_NE(nullptr, style);
    EXPECT_TRUE(style->m_RichText);
    EXPECT_TRUE(style->m_StretchWidth);
}

TEST_F(EngineValueBindings, CurveKeysAreCopiedInSortedByTime)
{
    // The times go in as 2, 0, 1. Each key has its own value, so the order after sorting can be
    // read from the values alone: 1, 10, 20.
    ScriptArray<TestKey>* keys = ScriptArrayNew<TestKey>(3);
    keys->At(0) = TestKey{2.0f, 20.0f, 0.0f, 0.0f};
    keys->At(1) = TestKey{0.0f, 1.0f, 0.5f, 0.5f};
    keys->At(2) = TestKey{1.0f, 10.0f, 0.0f, 0.0f};
    // Allocated without running the constructor, so the native curve found below is the one this
    // Init call makes.
    auto* handle = ScriptAllocate<OrvixEngine::AnimationCurve>();
    s_TestCurveInit(handle, keys);
    auto* curve = static_cast<AnimationCurve*>(GetWrappedEngineValue(handle));
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(3, curve->GetKeyCount());
    EXPECT_EQ(1.0f, curve->GetKey(0).value);
    // The slope must move together with its key: 0.5 belongs to the key that was second in the
    // array and is now first.
    EXPECT_EQ(0.5f, curve->GetKey(0).outSlope);
    EXPECT_EQ(10.0f, curve->GetKey(1).value);
    EXPECT_EQ(20.0f, curve->GetKey(2).value);
    // At the time of the first key the curve gives that key's value, which also shows that
    // evaluation works on the sorted keys.
    EXPECT_EQ(1.0f, curve->Evaluate(0.0f));

    // Freed now; the finaliser then finds nothing to free.
    s_TestCurveCleanup(handle);
    // Cleared by hand so that the second Cleanup meets a null pointer, and not the address of the
    // curve that was just freed.
    handle->m_Ptr = nullptr;
    s_TestCurveCleanup(handle);
}

TEST_F(EngineValueBindings, KeysOfAnotherElementSizeRaiseAnArgumentException)
{
    // Four floats take 16 bytes, as much as one whole key. The total would pass, so only the
    // element size, 4 against 16, gives the array away.
    ScriptArray<float>* floats = ScriptArrayNew<float>(4);
    auto* handle = ScriptAllocate<OrvixEngine::AnimationCurve>();
    // A flag and no early return, because the state of the handle after the exception is checked
    // as well.
    bool raised = false;
    try
    {
        s_TestCurveInit(handle, floats);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // An exception of another class leaves the flag false and fails the check below.
        raised = ScriptCatch<System::ArgumentException>(wrapper) != nullptr;
    }
    EXPECT_TRUE(raised);
    // Init creates the curve first and looks at the keys second, so a refused array leaves the
    // handle with a valid, empty curve that it still owns.
    auto* curve = static_cast<AnimationCurve*>(GetWrappedEngineValue(handle));
    ASSERT_NE(nullptr, curve) << "the curve was made before the keys were refused";
    EXPECT_EQ(0, curve->GetKeyCount());
}
TEST_F(EngineValueBindings, RectOffsetEdgesReachTheNativeRecordThroughTheirBodies)
{
    auto* offset = ScriptNew<OrvixEngine::RectOffset>(2, 3, 10, 20);
    // The same record pointer is kept through the setter below; reading 7 from it shows that the
    // setter writes in place and does not replace the record.
    const auto* record = static_cast<RectOffset*>(GetWrappedEngineValue(offset));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ((std::vector<int>{2, 3, 10, 20}),
              (std::vector<int>{record->m_Left, record->m_Right, record->m_Top, record->m_Bottom}));
    // Left 2 plus right 3; the vertical sum is top 10 plus bottom 20. It is read before the bottom
    // edge becomes 7.
    EXPECT_EQ(5, offset->get_horizontal());
    EXPECT_EQ(30, offset->get_vertical());
    offset->set_bottom(7);
    EXPECT_EQ(7, record->m_Bottom);
    EXPECT_EQ(nullptr, offset->m_SourceStyle) << "a standalone offset";
    EXPECT_EQ("RectOffset (l:2 r:3 t:10 b:7)", ScriptStringToUTF8(offset->ToString()));

    // Four different edges, so a mix-up of any two changes at least one of the expected numbers.
    auto* edges = ScriptNew<OrvixEngine::RectOffset>(1, 2, 3, 4);
    const OrvixEngine::Rect rect{10.0f, 10.0f, 100.0f, 50.0f};
    const OrvixEngine::Rect grown = edges->Add(rect);
    const OrvixEngine::Rect shrunk = edges->Remove(rect);
    // Growing moves the corner out by left and top, 10-1 and 10-3, and adds both edges to each
    // size, 100+1+2 and 50+3+4.
    EXPECT_EQ((std::vector<float>{9, 7, 103, 57}),
              (std::vector<float>{grown.x, grown.y, grown.width, grown.height}));
    // The reverse: 10+1 and 10+3 for the corner, 100-1-2 and 50-3-4 for the size.
    EXPECT_EQ((std::vector<float>{11, 13, 97, 43}),
              (std::vector<float>{shrunk.x, shrunk.y, shrunk.width, shrunk.height}));
}

TEST_F(EngineValueBindings, RectOffsetWithoutItsRecordRaisesGetRef)
{
    auto* offset = ScriptNew<OrvixEngine::RectOffset>();
    // What the finaliser does: the record is freed and the field cleared.
    offset->Finalize_Impl();
    ASSERT_EQ(nullptr, offset->m_Ptr);
    OrvixEngine::Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    // Readers, writers, sums and rectangle bodies each have to check the record themselves before
    // they touch it.
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->get_left(); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->set_right(1); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->get_horizontal(); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->get_vertical(); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->Add(rect); }));
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { offset->Remove(rect); }));
    // The static body takes the handle as an ordinary argument, so a null handle can be passed
    // without a call through a null object. It raises the same message as a handle whose record is
    // gone.
    EXPECT_EQ("GetRef", NullReferenceMessageOf(
                            [&] { OrvixEngine::RectOffset::INTERNAL_CALL_Add(nullptr, rect); }))
        << "a null handle";
}
} // namespace
