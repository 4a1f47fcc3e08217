// The Display bodies over the shell's display manager on a headless Mesa
// context: sizes, buffers and the rendering-size request, for the main
// display by handle 0 and by its own handle.
#include "Classes/Orvix/DisplayManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Scripts/OrvixEngine/RenderBuffer.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>

namespace
{
using OrvixEngine::RenderBuffer;

// The slots mirror the managed signatures by hand: System.IntPtr is a void*, Int32& a
// std::int32_t*, and the parameter list in the string has to agree with the C++ one. They are
// called only in tests, after SetUpTestSuite has registered the bodies.
ScriptBinding<void(void*, std::int32_t*, std::int32_t*)> s_SystemExt(
    "OrvixEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
ScriptBinding<void(void*, std::int32_t*, std::int32_t*)> s_RenderingExt(
    "OrvixEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
ScriptBinding<void(void*, RenderBuffer*, RenderBuffer*)> s_RenderingBuffers(
    "OrvixEngine.Display::GetRenderingBuffersImpl(System.IntPtr,OrvixEngine.RenderBuffer&,"
    "OrvixEngine.RenderBuffer&)");
ScriptBinding<void(void*, std::int32_t, std::int32_t)> s_SetRenderingResolution(
    "OrvixEngine.Display::SetRenderingResolutionImpl(System.IntPtr,System.Int32,System.Int32)");
ScriptBinding<std::int32_t(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*)>
    s_RelativeMouseAt("OrvixEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System."
                      "Int32&,System.Int32&)");

// Stays installed from before the device is created until after it is destroyed, so whatever those
// steps print goes through it too.
bool QuietDisplayConsole(int, const char*, va_list)
{
    return false;
}

class DisplayBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        // The hook goes in first, since creating the device may already print.
        SetConsolePrintHook(&QuietDisplayConsole);
        // 64 is the size the first test expects from both queries. A fatal failure here ends
        // SetUp, and GoogleTest then skips the test body.
        ASSERT_NE(CreateMesaDeviceForTests(64), nullptr);
        ASSERT_TRUE(InitRenderingGLES(3));
        // The context exists only once rendering is initialised. Its value is the key for the
        // display manager, for ScreenHandle and for the engine's own buffer query.
        m_Screen = GetCurrentGLContext();
        DisplayManager::Initialize(m_Screen);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the display manager goes while its context is
        // still there, and the hook last.
        DisplayManager::Shutdown();
        DestroyMesaDeviceForTests();
        SetConsolePrintHook(nullptr);
    }
    // The integer is widened to pointer size before the cast; the pointer is only a number for the
    // binding and is not dereferenced here.
    void* ScreenHandle() const { return reinterpret_cast<void*>(std::uintptr_t{m_Screen}); }

    DisplayScreen m_Screen = 0;
};

TEST_F(DisplayBindings, SystemAndRenderingSizesAgreeForEveryHandleOfTheMainDisplay)
{
    for (void* handle : {static_cast<void*>(nullptr), ScreenHandle()})
    {
        // Fresh zeros on each pass, so the second handle cannot pass on the numbers left by the
        // first.
        std::int32_t systemSize[2] = {};
        std::int32_t renderingSize[2] = {};
        s_SystemExt(handle, &systemSize[0], &systemSize[1]);
        s_RenderingExt(handle, &renderingSize[0], &renderingSize[1]);
        EXPECT_EQ(64, systemSize[0]);
        EXPECT_EQ(64, systemSize[1]);
        EXPECT_EQ(systemSize[0], renderingSize[0]);
        EXPECT_EQ(systemSize[1], renderingSize[1]);
    }

    // A requested size applies after the next present; both queries follow it.
    s_SetRenderingResolution(nullptr, 32, 16);
    DisplayManager::Instance()->Present();
    std::int32_t systemSize[2] = {};
    std::int32_t renderingSize[2] = {};
    s_SystemExt(nullptr, &systemSize[0], &systemSize[1]);
    s_RenderingExt(nullptr, &renderingSize[0], &renderingSize[1]);
    // 32 and 16 differ from each other and from the earlier 64, so swapped outputs or a request
    // that was not applied would fail.
    EXPECT_EQ(32, renderingSize[0]);
    EXPECT_EQ(16, renderingSize[1]);
    EXPECT_EQ(renderingSize[0], systemSize[0]);
    EXPECT_EQ(renderingSize[1], systemSize[1]);
}

TEST_F(DisplayBindings, BuffersGoIntoTheHandleWordsOnly)
{
    // 77 and 88 are markers in the instance ID fields. The body may write the buffer pointers
    // only, and the markers show whether it touched its neighbours.
    RenderBuffer color{77, nullptr};
    RenderBuffer depth{88, nullptr};
    s_RenderingBuffers(nullptr, &color, &depth);
    RenderSurfaceBase* engineColor = nullptr;
    RenderSurfaceBase* engineDepth = nullptr;
    // The engine's own query gives the pointers to compare with; if it failed, both would stay
    // null and the comparison would prove little.
    ASSERT_TRUE(GetDisplayRenderBuffers(m_Screen, &engineColor, &engineDepth));
    EXPECT_EQ(engineColor, color.m_BufferPtr);
    EXPECT_EQ(engineDepth, depth.m_BufferPtr);
    EXPECT_EQ(77, color.m_RenderTextureInstanceID);
    EXPECT_EQ(88, depth.m_RenderTextureInstanceID);

    // A display that is gone leaves the outputs as they were.
    std::int32_t size[2] = {5, 6};
    // The handle is a made-up number unlike the screen's own; 5 and 6 would turn into other values
    // if the body wrote a default size.
    s_RenderingExt(reinterpret_cast<void*>(std::uintptr_t{0x7777}), &size[0], &size[1]);
    EXPECT_EQ(5, size[0]);
    EXPECT_EQ(6, size[1]);
}

TEST_F(DisplayBindings, EveryPointerIsOnTheMainDisplayAtTheOrigin)
{
    // Starts at 9 so that the zeros expected below must have been written by the body.
    std::int32_t x = 9;
    std::int32_t y = 9;
    // The position 10, -3 does not come back in the outputs, and a negative coordinate gets the
    // same answer, 0, as one on the screen would.
    EXPECT_EQ(0, s_RelativeMouseAt(10, -3, &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
}
} // namespace
