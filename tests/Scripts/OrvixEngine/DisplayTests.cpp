// Display: the static list and its rebuild by the engine, and the arguments
// the members hand their bodies (recording bodies stand in for the shell).
#include "Scripts/OrvixEngine/Display.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
using OrvixEngine::Display;

// Holds the arguments of the latest recorded call. The three recording bodies overwrite the same
// global, so a check has to follow the call it is about before another member runs.
struct DisplayCall
{
    void* handle = nullptr;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};
DisplayCall g_LastDisplayCall;

// Gives distinct values through three routes: 4 and 5 through the output pointers and 1 as the
// return value. The caller's Vector3 must show them as x, y and z in that order.
std::int32_t RecordRelativeMouseAt(std::int32_t x, std::int32_t y, std::int32_t* outX,
                                   std::int32_t* outY)
{
    // The call has no display object behind it, so the handle is recorded as null.
    g_LastDisplayCall = {nullptr, x, y, 0};
    *outX = 4;
    *outY = 5;
    return 1;
}

void RecordActivate(void* handle, std::int32_t width, std::int32_t height, std::int32_t rate)
{
    g_LastDisplayCall = {handle, width, height, rate};
}

void RecordRenderingExt(void* handle, std::int32_t* width, std::int32_t* height)
{
    // The incoming values are copied before the outputs are written; the other order would record
    // 640 and 480 and hide what the caller passed in.
    g_LastDisplayCall = {handle, *width, *height, 0};
    *width = 640;
    *height = 480;
}

class DisplayList : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first test of the suite. The cast to const void* drops the
        // signature, so the compiler cannot catch a recording body whose parameters differ from
        // what the member passes.
        RegisterInternalCall("OrvixEngine.Display::RelativeMouseAtImpl",
                             reinterpret_cast<const void*>(&RecordRelativeMouseAt));
        RegisterInternalCall("OrvixEngine.Display::ActivateDisplayImpl",
                             reinterpret_cast<const void*>(&RecordActivate));
        RegisterInternalCall("OrvixEngine.Display::GetRenderingExtImpl",
                             reinterpret_cast<const void*>(&RecordRenderingExt));
    }
};

// Turns a raised script exception into its text. An empty result means nothing was raised, which
// makes a search for the exception name fail. The parameter is a plain function pointer, so the
// lambdas handed in cannot capture.
std::string RaisedByDisplay(void (*call)())
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

TEST_F(DisplayList, MainStartsAsTheDefaultDisplayAndFollowsTheEnginesList)
{
    ASSERT_NE(nullptr, Display::get_main());
    // The default display carries a null handle, and it is the single entry of the starting list.
    EXPECT_EQ(nullptr, Display::get_main()->nativeDisplay);
    EXPECT_EQ(1, static_cast<ScriptArray<Display*>*>(Display::displays)->Length());

    auto* handles = ScriptArrayNew<void*>(2);
    // The addresses are made up and merely compared, so two different values are enough to tell
    // the entries apart.
    handles->At(0) = reinterpret_cast<void*>(std::uintptr_t{0x10});
    handles->At(1) = reinterpret_cast<void*>(std::uintptr_t{0x20});
    Display::RecreateDisplayList(handles);
    // The static is read again after the rebuild, because the rebuild puts a new array there.
    ScriptArray<Display*>* list = Display::displays;
    ASSERT_EQ(2, list->Length());
    EXPECT_EQ(handles->At(1), list->At(1)->nativeDisplay);
    EXPECT_EQ(list->At(0), Display::get_main());

    // An empty list has no main display; the list is replaced all the same.
    EXPECT_NE(std::string::npos,
              RaisedByDisplay([] { Display::RecreateDisplayList(ScriptArrayNew<void*>(0)); })
                  .find("IndexOutOfRangeException"));
    // Length 0 after the raise shows that the new list was stored before its first element was
    // asked for.
    EXPECT_EQ(0, static_cast<ScriptArray<Display*>*>(Display::displays)->Length());
    EXPECT_NE(std::string::npos,
              RaisedByDisplay([] { Display::RecreateDisplayList(nullptr); })
                  .find("NullReferenceException"));
    // The list is static and outlives the test, so one display with a null handle is put back in
    // place of the empty list.
    Display::RecreateDisplayList(ScriptArrayNew<void*>(1));
}

TEST_F(DisplayList, MembersPassTheirHandleAndDefaults)
{
    // The fractions are cut toward zero: 10.7 becomes 10 and -3.9 becomes -3, where rounding down
    // would give -4.
    const OrvixEngine::Vector3 at = Display::RelativeMouseAt({10.7f, -3.9f, 0.0f});
    EXPECT_EQ(10, g_LastDisplayCall.a);
    EXPECT_EQ(-3, g_LastDisplayCall.b);
    EXPECT_EQ(4.0f, at.x);
    EXPECT_EQ(5.0f, at.y);
    EXPECT_EQ(1.0f, at.z);

    auto* display = ScriptNew<Display>(reinterpret_cast<void*>(std::uintptr_t{0x30}));
    // Without arguments the body receives width 0, height 0 and rate 60.
    display->Activate();
    EXPECT_EQ(display->nativeDisplay, g_LastDisplayCall.handle);
    EXPECT_EQ(0, g_LastDisplayCall.a);
    EXPECT_EQ(60, g_LastDisplayCall.c);

    // Both outputs start at 0; width is the first, height the second.
    EXPECT_EQ(640, display->get_renderingWidth());
    EXPECT_EQ(0, g_LastDisplayCall.a);
    EXPECT_EQ(0, g_LastDisplayCall.b);
    EXPECT_EQ(480, display->get_renderingHeight());
}

int g_DisplaysUpdatedCalls = 0;

TEST_F(DisplayList, FireDisplaysUpdatedRunsTheHandlersWhenThereAreAny)
{
    // No handler is attached yet; a raise here would fail the test.
    Display::FireDisplaysUpdated();
    // The delegate is kept in a variable because the same object is needed again to remove it.
    auto* handler =
        ScriptLambda<Display::DisplaysUpdatedDelegate>([] { ++g_DisplaysUpdatedCalls; });
    Display::add_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(1, g_DisplaysUpdatedCalls);
    Display::remove_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(1, g_DisplaysUpdatedCalls);
}
} // namespace
