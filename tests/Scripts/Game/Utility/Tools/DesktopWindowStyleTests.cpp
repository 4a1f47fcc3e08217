// The desktop window style: on this platform the window library is missing
// and every Start fails at its first call, logged; with the recording
// library of that name on the library path (the "WithLibrary" program) the
// three calls arrive with the truncated rectangle.
#include "Scripts/Game/Utility/Tools/DesktopWindowStyle.h"

#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/UI/ConsoleCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace
{
using Kelvandor::DesktopWindowStyle;
using namespace KelvandorTests;

class DesktopWindowStyleTest : public GameScriptTest
{
};

#ifndef ORVIX_WITH_WINDOW_LIBRARY
TEST_F(DesktopWindowStyleTest, WithoutTheLibraryEveryStartFailsAtItsFirstCallAndIsLogged)
{
    ConsoleCapture console;
    auto* style = Keep(Make("Window"))->AddComponent<DesktopWindowStyle>();
    RunSeconds(0.02);
    EXPECT_NE(
        std::string::npos,
        console.Text().find(
            "NotSupportedException: Unable to find method for p/invoke: 'GetForegroundWindow'"))
        << console.Text();
    EXPECT_NE(nullptr, style->get_gameObject()->GetComponent<DesktopWindowStyle>())
        << "the behaviour stays";
    // The failed look-up is not kept: a second call fails the same way.
    EXPECT_EQ(
        "System.NotSupportedException: Unable to find method for p/invoke: 'GetForegroundWindow'",
        RaisedText([&] { style->Start(); }));
    EXPECT_FALSE(DesktopWindowStyle::GetForegroundWindow.IsResolved());
}
#else
TEST_F(DesktopWindowStyleTest, WithTheLibraryTheWindowLosesItsFrameAndMovesToTheTruncatedRectangle)
{
    void* library = dlopen("user32.dll", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << "the recording library on LD_LIBRARY_PATH: " << dlerror();
    auto recorded = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedWindowCalls"));
    ASSERT_NE(nullptr, recorded);

    auto* style = Keep(Make("Window"))->AddComponent<DesktopWindowStyle>();
    style->windowRect = OrvixEngine::Rect{10.7f, 20.2f, 800.9f, 600.5f};
    RunSeconds(0.02);
    EXPECT_STREQ("GetForegroundWindow();SetWindowLong(77,-16,1);GetForegroundWindow();"
                 "SetWindowPos(77,0,10,20,800,600,0x40);",
                 recorded());
    EXPECT_TRUE(DesktopWindowStyle::GetForegroundWindow.IsResolved());
    EXPECT_TRUE(DesktopWindowStyle::SetWindowLong.IsResolved());
    EXPECT_TRUE(DesktopWindowStyle::SetWindowPos.IsResolved());
    dlclose(library);
}
#endif
} // namespace
