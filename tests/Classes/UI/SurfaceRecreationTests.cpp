// The main view's GL surfaces on a real GLES device: a window resize pushed
// through SDL's dummy video driver rebuilds them once at the new size; an
// anti-aliasing change without multisampling support rebuilds nothing.
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/ShellListeners.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "tests/Classes/UI/ConsoleCapture.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Counts how often the main view's surfaces are rebuilt, using a render delegate that stores each
// requested size before a rebuild and counts the calls after it. The fixture brings up screen
// manager, device, display and app controller in that order, and showGameUI makes the first build,
// so each test starts at a count of one. A change of size or settings takes effect at the next
// Repaint, which handles orientation first and then the surfaces. Teardown removes the app before
// the display and device it draws on. The second fixture swaps only the device.
struct CountingDelegate : RenderPluginDelegate
{
    void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams& params) override
    {
        sizes.push_back({params.width, params.height});
    }
    void onAfterMainDisplaySurfaceRecreate() override { ++after; }
    std::vector<std::pair<int, int>> sizes;
    int after = 0;
};

// The resize callback captures nothing and finds the app through this pointer. It is valid from
// SetUp until the start of TearDown.
OrvixAppController* s_SurfaceApp = nullptr;

class SurfaceRecreationTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        ResetScreenRecord();
        InitScreenManager(std::make_unique<ScreenManagerIPhone>());
        GetScreenManager()->RequestOrientation(1);
        // Has to come before the device is created: the first surface takes this size, which the
        // resize test reads back as a width of 64.
        SetGLESDefaultSurfaceSize(64, 96);
        // A failure here ends SetUp and skips the test body, but TearDown still runs, with m_App
        // still null. The call is virtual, so a derived fixture can choose another device.
        ASSERT_TRUE(CreateDevice());
        m_Screen = GetCurrentGLContext();
        DisplayManager::Initialize(m_Screen);

        AppControllerHooks hooks;
        hooks.isGraphicsReady = [] { return true; };
        m_App = std::make_unique<OrvixAppController>(hooks);
        s_SurfaceApp = m_App.get();
        // Set before showGameUI, otherwise the first build would go uncounted and every expected
        // count would be one too high.
        m_App->setRenderDelegate(&m_Delegate);
        m_App->createWindow(m_Screen);
        m_App->createMainView();
        m_App->createUI();
        m_App->showGameUI();
    }
    void TearDown() override
    {
        // Cleared before the app goes, so the pointer never refers to a destroyed controller.
        s_SurfaceApp = nullptr;
        m_App.reset();
        DisplayManager::Shutdown();
        DestroyGfxDevice();
        ResetDeviceCaps();
        ReleaseScreenManager();
        ResetScreenRecord();
        RemoveAllNotificationObservers();
        ManagerTest::TearDown();
    }
    // Returns false both when no device can be created and when the GLES setup fails, so SetUp
    // stops in either case.
    virtual bool CreateDevice()
    {
        GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        return InitRenderingGLES(3);
    }
    // What the shell does each repaint before the frame step.
    void Repaint()
    {
        m_App->checkOrientationRequest();
        m_App->orvixView()->recreateGLESSurfaceIfNeeded();
    }

    ConsoleCapture m_Console;
    GLContextHandle m_Screen = 0;
    // Declared before m_App, so members are destroyed with the app first and the delegate it was
    // given after it.
    CountingDelegate m_Delegate;
    std::unique_ptr<OrvixAppController> m_App;
};

TEST_F(SurfaceRecreationTest, WindowResizeRebuildsTheSurfacesOnceAtTheNewSize)
{
    ASSERT_EQ(1u, m_Delegate.sizes.size()); // showGameUI's build.
    EXPECT_EQ(64u, DisplayManager::Instance()->GetMainDisplay()->GetSurface()->nativeWidth);
    // Nothing has changed since the first build, so this repaint must leave the count at one.
    Repaint();
    EXPECT_EQ(1u, m_Delegate.sizes.size());

    // SDL reads the driver name when the video subsystem starts, so the variable has to be set
    // first. The dummy driver needs no display.
    ASSERT_EQ(0, setenv("SDL_VIDEODRIVER", "dummy", 1));
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.data1 = 80;
    event.window.data2 = 120;
    // SDL_PushEvent returns 1 when the event was queued; 0 would mean a filter dropped it.
    ASSERT_EQ(1, SDL_PushEvent(&event));
    ApplicationDelegate delegate;
    delegate.didChangeSize = [](int width, int height)
    { s_SurfaceApp->windowDidChangeSize(width, height); };
    // The queued event is delivered here: 80 and 120 go through didChangeSize to the app
    // controller. The surfaces are checked only after the repaints below.
    EXPECT_TRUE(PumpApplicationEvents(delegate));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // The first repaint rebuilds and the second must find nothing to do. A change that was not
    // marked as handled would give three sizes instead of two.
    Repaint();
    Repaint();
    ASSERT_EQ(2u, m_Delegate.sizes.size());
    EXPECT_EQ(std::make_pair(80, 120), m_Delegate.sizes[1]);
    // One call for the first build and one for the resize, so each announced rebuild was also
    // finished.
    EXPECT_EQ(2, m_Delegate.after);
    const OrvixDisplaySurfaceBase* surface = DisplayManager::Instance()->GetMainDisplay()->GetSurface();
    EXPECT_EQ(80u, surface->nativeWidth);
    EXPECT_EQ(120u, surface->nativeHeight);
    EXPECT_EQ(80, GetScreenManager()->GetWidth());
    EXPECT_EQ(120, GetScreenManager()->GetHeight());
}

// Runs the same setup on an ES 2 device, where the test expects multisampling to be missing.
class NoMultisampleSurfaceTest : public SurfaceRecreationTest
{
protected:
    bool CreateDevice() override
    {
        GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLES20);
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        return InitRenderingGLES(2);
    }
};

TEST_F(NoMultisampleSurfaceTest, AntiAliasingChangeWithoutMultisamplingRebuildsNothing)
{
    // The test means nothing on a device that can multisample, so it stops here if this one can.
    ASSERT_FALSE(HasMultisampleCapabilityGLES());
    QualitySettings* quality = CreateManager<QualitySettings>(kManagerQualitySettings);
    quality->Reset();
    // Changes the level in use, so the repaint sees a new anti-aliasing value. The count has to
    // stay at the one build made by showGameUI.
    quality->GetLevels()[quality->GetCurrentIndex()].antiAliasing = 4;
    Repaint();
    EXPECT_EQ(1u, m_Delegate.sizes.size());
    // Another change that matters still rebuilds.
    GetScreenManager()->RequestResolution(32, 48, true, 60);
    // The same repaint that ignored the anti-aliasing change picks up the 32 by 48 request, so the
    // count goes from one to two.
    Repaint();
    EXPECT_EQ(2u, m_Delegate.sizes.size());
}
} // namespace
