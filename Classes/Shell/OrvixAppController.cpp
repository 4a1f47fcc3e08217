#include "Classes/Shell/OrvixAppController.h"

#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Classes/HardwareReport/HardwareStatsReport.h"
#include "Classes/SocialProfile/SocialProfileSettings.h"
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/Player/Screenshot.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Classes/Input/TouchInput.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/Sensors.h"
#include "Classes/UI/ShellListeners.h"
#include "Classes/UI/ShellFeatures.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/EAGL/GLContext.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/GameControllers.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/DisplaySurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Services/CommandLine/CommandLine.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// Shell state: plain values touched only by the main thread (the signal
// handler only sets its flag).
struct ShellState
{
    ShellOptions options;
    GLContextHandle mainContext = 0;
    int selectedAPI = 0;
    bool appReady = false;
    bool skipPresent = false;
    bool didResignActive = false;
    bool startScheduled = false;
    bool startPending = false;
    bool terminated = false;
    int presentedFrames = 0;
    int steppedFrames = 0;
    std::unique_ptr<DisplayLink> displayLink;
    // The views: window, main view, root controller, launch screen.
    std::unique_ptr<OrvixAppController> views;
};

ShellState s_Shell;
volatile std::sig_atomic_t s_TerminateSignal = 0;

// The window a phone-shaped portrait screen; headless keeps the software
// rasterizer's work small.
constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 800;
constexpr int kHeadlessWidth = 160;
constexpr int kHeadlessHeight = 240;

void OnTerminateSignal(int)
{
    s_TerminateSignal = 1;
}

void PrintLine(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The frame's presentation: the display manager copies the engine's
// off-screen target onto each display's shown buffer (the back-buffer
// blitter, scaled), puts that on the window surface and swaps it (headless:
// the pbuffer). Before the main display has buffers the window is swapped
// as it is.
void PresentMainDisplay()
{
    if (s_Shell.mainContext == 0)
        return;
    DisplayManager* displays = DisplayManager::Instance();
    DisplayConnection* mainDisplay = displays != nullptr ? displays->GetMainDisplay() : nullptr;
    if (mainDisplay != nullptr && mainDisplay->GetSurface() != nullptr)
        displays->Present();
    else
        PresentGLContext(s_Shell.mainContext);
    ++s_Shell.presentedFrames;
}

// The main display's buffers at the rendering size the player settings ask
// for ("targetResolution"); the engine's screen takes that size. The view
// layer's surface rebuild takes this over once views exist.
void RecreateMainDisplaySurface()
{
    DisplayManager* displays = DisplayManager::Instance();
    DisplayConnection* mainDisplay = displays != nullptr ? displays->GetMainDisplay() : nullptr;
    if (mainDisplay == nullptr)
        return;
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    int screenWidth = 0;
    int screenHeight = 0;
    mainDisplay->GetScreenSize(screenWidth, screenHeight);
    int width = 0;
    int height = 0;
    ComputeRequestedRenderingSize(static_cast<float>(screenWidth), static_cast<float>(screenHeight),
                                  settings != nullptr ? settings->targetResolution : 0,
                                  GetDeviceGeneration(), width, height);
    RenderingSurfaceParams params;
    params.width = width > 0 ? width : -1;
    params.height = height > 0 ? height : -1;
    params.noDepthAndStencil = settings != nullptr && settings->disableDepthAndStencilBuffers ? 1 : 0;
    mainDisplay->RecreateSurface(params);
    OrvixDisplaySurfaceBase* surface = mainDisplay->GetSurface();
    surface->screenshotSource = 1;
    SetScreenSize(static_cast<int>(surface->renderWidth), static_cast<int>(surface->renderHeight));
}

// Graphics are up: the display buffers' capabilities, then the main
// display's surface.
void GfxInited()
{
    if (InitRenderingGLES(s_Shell.selectedAPI))
        RecreateMainDisplaySurface();
}

// The main display's engine buffers become the device's back buffer.
void StartMainDisplayFrame()
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (!IsGfxDevicePresent() || !GetDisplayRenderBuffers(s_Shell.mainContext, &color, &depth))
        return;
    PlayerStartFrameRenderingGLES(color, depth);
    StartFrameRendering();
}

// The device asks for presentation during PlayerLoop.
void NotifyPresent(const GfxDeviceStats&)
{
    if (s_Shell.skipPresent || s_Shell.didResignActive)
        return;
    PresentMainDisplay();
}

void NotifyFramerateChange(int framesPerSecond)
{
    if (s_Shell.displayLink != nullptr)
        s_Shell.displayLink->SetFrameInterval(DisplayLinkIntervalForRateChange(framesPerSecond));
}

int SelectedRenderingAPI()
{
    return s_Shell.selectedAPI;
}

int ProcessorCount()
{
    return QueryProcessorCount();
}

int PhysicalMemoryMB()
{
    return static_cast<int>(QueryPhysicalMemoryMB());
}

bool HasOption(const char* name)
{
    return HasCommandLineArgument(name);
}

// Tries the build's API candidates in order; the first context made wins.
void SelectRenderingAPI()
{
    int candidates[3] = {};
    const int count = PlayerSelectRenderingAPI(3, candidates);
    const bool window = !s_Shell.options.headless;
    for (int i = 0; i < count && s_Shell.selectedAPI == 0; ++i)
    {
        if (candidates[i] != 2 && candidates[i] != 3)
            continue; // Metal: not on this system.
        GLContextDesc desc;
        desc.api = candidates[i];
        desc.surface = window ? kGLSurfaceWindow : kGLSurfaceHeadless;
        desc.width = window ? kWindowWidth : kHeadlessWidth;
        desc.height = window ? kWindowHeight : kHeadlessHeight;
        desc.windowTitle = "Orvix Player";
        if (s_Shell.mainContext != 0)
            DestroyGLContext(s_Shell.mainContext);
        s_Shell.mainContext = CreateGLContext(desc);
        if (s_Shell.mainContext != 0)
            s_Shell.selectedAPI = candidates[i];
    }
}

void Repaint();

// Before the device goes, which destroys the surfaces' engine buffers.
void ReleaseDisplaySurfaces()
{
    s_Shell.views.reset();
    DisplayManager::Shutdown();
}

// After the device, before the engine's last step (which empties the GL
// context table).
void ReleaseDisplays()
{
    if (s_Shell.mainContext != 0)
        DestroyGLContext(s_Shell.mainContext);
    s_Shell.mainContext = 0;
}

// The render plug-in hears of every resolved frame it asked for.
void NotifyFrameResolved()
{
    RenderPluginDelegate* delegate = s_Shell.views != nullptr ? s_Shell.views->renderDelegate() : nullptr;
    if (delegate != nullptr && delegate->Answers(kSelOnFrameResolved))
        delegate->onFrameResolved();
}

void StartOrvix()
{
    if (s_Shell.appReady)
        ConsolePrint("[OrvixAppController startOrvix:] called after Orvix has been initialized\n");
    SetCurrentGLContext(s_Shell.mainContext);
    PlayerInitGraphics();
    GfxInited();
    PresentFrameHooks present;
    present.isScreenshotPending = &IsScreenshotRequested;
    present.captureScreenshot = &CapturePendingScreenshot;
    present.frameResolved = &NotifyFrameResolved;
    SetPresentFrameHooks(present);
    // The engine's display list: this system has one screen, the main one.
    const std::uintptr_t screens[1] = {s_Shell.mainContext};
    PlayerUpdateDisplayList(screens, 1);
    PlayerLoadFirstScene();
    // The first frame renders without being shown.
    s_Shell.views->showGameUI();
    s_Shell.displayLink =
        std::make_unique<DisplayLink>(DisplayLinkIntervalForRate(PlayerGetTargetFrameRate()));
    PlayerSetFocus(true);
}

// The system's notification of a life-cycle event, after the delegate ran.
void PostSystemNotification(const char* name)
{
    PostShellNotification(name, nullptr);
}

void DidBecomeActive()
{
    PrintLine("-> applicationDidBecomeActive()");
    if (s_Shell.appReady)
    {
        if (PlayerIsPaused())
        {
            PlayerSetPaused(false);
            PlayerNoteDidBecomeActive();
        }
        PlayerSetFocus(true);
    }
    else if (!s_Shell.startScheduled)
    {
        s_Shell.startScheduled = true;
        s_Shell.startPending = true;
    }
    s_Shell.didResignActive = false;
    PostSystemNotification(kApplicationDidBecomeActiveNotification);
}

void WillResignActive()
{
    PrintLine("-> applicationWillResignActive()");
    if (s_Shell.appReady)
    {
        PlayerSetFocus(false);
        PlayerNoteWillResignActive();
        Repaint();
        PlayerSetPaused(true);
    }
    s_Shell.didResignActive = true;
    PostSystemNotification(kApplicationWillResignActiveNotification);
}

void DidEnterBackground()
{
    PrintLine("-> applicationDidEnterBackground()");
    PostSystemNotification(kApplicationDidEnterBackgroundNotification);
}

void WillEnterForeground()
{
    PrintLine("-> applicationWillEnterForeground()");
    if (s_Shell.appReady && s_Shell.views != nullptr && s_Shell.views->orvixView() != nullptr)
        s_Shell.views->orvixView()->recreateGLESSurfaceIfNeeded();
    PostSystemNotification(kApplicationWillEnterForegroundNotification);
}

void WillTerminate()
{
    if (s_Shell.terminated)
        return;
    s_Shell.terminated = true;
    PrintLine("-> applicationWillTerminate()");
    PostSystemNotification(kApplicationWillTerminateNotification);
    const int presented = s_Shell.presentedFrames;
    const std::string surface =
        s_Shell.mainContext != 0 ? GetGLContextSurfaceName(s_Shell.mainContext) : "none";
    PlayerShutdown();
    StopMotionSensors();
    StopGameControllers();
    std::printf("Presented %d frames (%s)\n", presented, surface.c_str());
    std::fflush(stdout);
}

// One frame: input, the engine's frame, the end of the display's frame.
void FrameStep()
{
    ScopedGLContext scope(s_Shell.mainContext);
    PlayerFrameStep();
    StartMainDisplayFrame();
    PlayerRunFrame();
    if (DisplayManager* displays = DisplayManager::Instance())
        displays->EndFrameRendering();
    ++s_Shell.steppedFrames;
}

void Repaint()
{
    if (s_Shell.views != nullptr)
    {
        s_Shell.views->checkOrientationRequest();
        if (OrvixView* view = s_Shell.views->orvixView())
            view->recreateGLESSurfaceIfNeeded();
    }
    PlayerShowDeferredKeyboard();
    if (!PlayerIsPaused())
        FrameStep();
}

void FinishRendering()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().FinishRendering();
}

void DidChangeSize(int width, int height)
{
    if (s_Shell.views != nullptr)
        s_Shell.views->windowDidChangeSize(width, height);
}

void PointerChanged(const PointerEvent& event)
{
    if (s_Shell.views != nullptr && s_Shell.appReady)
        s_Shell.views->handlePointerEvent(event);
}

void KeyChanged(int keyCode, bool down, int modifiers)
{
    RouteShellKey(s_Shell.views.get(), s_Shell.appReady, keyCode, down, modifiers);
}

void ScrollWheel(float x, float y)
{
    if (s_Shell.views != nullptr && s_Shell.appReady)
        s_Shell.views->handleScrollWheel(x, y);
}

void TextInput(const char* utf8)
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->typeText(utf8);
}

// Text input follows the keyboard's first responder.
void UpdateTextInput()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    SetApplicationTextInput(keyboard != nullptr && keyboard->wantsTextInput());
}

void CreateViews()
{
    AppControllerHooks hooks;
    hooks.isAppReady = [] { return s_Shell.appReady; };
    hooks.setAppReady = [] { s_Shell.appReady = true; };
    hooks.setSkipPresent = [](bool skip) { s_Shell.skipPresent = skip; };
    hooks.isPaused = &PlayerIsPaused;
    hooks.frameStep = &FrameStep;
    hooks.repaint = &Repaint;
    hooks.finishRendering = &FinishRendering;
    hooks.isGraphicsReady = &IsGraphicsInitialised;
    s_Shell.views = std::make_unique<OrvixAppController>(hooks);
    s_Shell.views->createWindow(s_Shell.mainContext);
    s_Shell.views->createMainView();
    s_Shell.views->createUI();
    KeyboardDelegate::Initialize();
    SetAttemptRotationFunction(&AttemptRotationToDeviceOrientation);
}

// The statistics service is reached only when the bundle names it.
void ApplyHardwareStatsEndpoint()
{
    HardwareStatsSettings settings = GetHardwareStatsSettings();
    const std::string* endpoint = GetInfoPropertyList().Get(kHardwareStatsEndpointInfoKey).AsString();
    settings.endpoint = endpoint != nullptr ? *endpoint : "";
    SetHardwareStatsSettings(settings);
}

// The engine's early exits: a driver still loading is finished and closed
// first, while what its clean-up frees to is alive.
[[noreturn]] void ExitShell(int status)
{
    ClosePreparedHeadlessGLDisplay();
    std::exit(status);
}

void DidFinishLaunching()
{
    PrintLine("-> applicationDidFinishLaunching()");
    InstallPlayerPreferences(GetPlayerPreferencesPath());
    LoadInfoPropertyList(s_Shell.options.bundlePath.c_str());
    ApplyHardwareStatsEndpoint();
    // The social service is reached only when the bundle names it, too.
    ApplySocialProfileSettings();
    GetPlayerLoopHooks().drainGameCenterCallbacks = &DrainGameCenterCallbacks;
    SetLaunchResourceFolder(s_Shell.options.bundlePath.c_str());
    PlayerInitNoGraphics(s_Shell.options.bundlePath.c_str());
    // The built bundle carries the identifier of the player settings.
    if (const PlayerSettings* settings = GetPlayerSettingsIfExists())
        SetMainBundleIdentifier(settings->bundleIdentifier.c_str());
    SelectRenderingAPI();
    if (s_Shell.selectedAPI == 0)
    {
        ConsolePrint("[OrvixAppController renderingAPI] called before [OrvixAppController "
                     "selectRenderingApi]\n");
        ConsolePrint("   %s\n", "gfx device intialization failed");
        ExitShell(1);
    }
    int width = 0;
    int height = 0;
    GetGLContextSurfaceSize(s_Shell.mainContext, width, height);
    OnUpdateSurfaceSize(static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
    DisplayManager::Initialize(s_Shell.mainContext);

    GfxDevicePlatform platform;
    platform.getSelectedRenderingAPI = &SelectedRenderingAPI;
    platform.getProcessorCount = &ProcessorCount;
    platform.getPhysicalMemoryMB = &PhysicalMemoryMB;
    platform.hasCommandLineOption = &HasOption;
    platform.systemVersion81OrNewer = ios81OrNewer;
    SetGfxDevicePlatform(platform);
    GLESPlatformHooks hooks;
    hooks.present = &NotifyPresent;
    SetGLESPlatformHooks(hooks);
    SetFrameRateChangeCallback(&NotifyFramerateChange);
    SetScreenDPIFunction(&GetDeviceDPI);
    SetReleaseDisplaySurfacesFunction(&ReleaseDisplaySurfaces);
    SetReleaseDisplaysFunction(&ReleaseDisplays);
    InstallIPhoneWWWFactory();
    CreateViews();
    PostSystemNotification(kApplicationDidFinishLaunchingNotification);
}
} // namespace

int GetPresentedFrameCount()
{
    return s_Shell.presentedFrames;
}

bool ParseShellOptions(int argumentCount, const char* const* arguments, ShellOptions& options,
                       std::string& error)
{
    for (int i = 1; i < argumentCount; ++i)
    {
        const char* argument = arguments[i];
        if (std::strcmp(argument, "--headless") == 0)
            options.headless = true;
        else if (std::strcmp(argument, "--frames") == 0 ||
                 std::strcmp(argument, "--device-model") == 0)
        {
            if (i + 1 >= argumentCount)
            {
                error = std::string(argument) + " needs a value";
                return false;
            }
            const char* value = arguments[++i];
            if (argument[2] == 'f')
            {
                char* end = nullptr;
                const long frames = std::strtol(value, &end, 10);
                if (*value == '\0' || *end != '\0' || frames < 1 || frames > 100000000)
                {
                    error = std::string("--frames wants a count from 1, not '") + value + "'";
                    return false;
                }
                options.frameCount = static_cast<int>(frames);
            }
            else
                options.deviceModel = value;
        }
        else if (argument[0] == '-' && argument[1] == '-')
        {
            error = std::string("unknown option ") + argument;
            return false;
        }
        else if (argument[0] != '-' && options.bundlePath.empty())
            options.bundlePath = argument;
    }
    if (options.bundlePath.empty())
    {
        error = "no bundle folder given (the folder that holds Data/mainData)";
        return false;
    }
    // The engine changes its current folder to the data folder: a relative
    // bundle path would then name another place.
    if (char* absolute = realpath(options.bundlePath.c_str(), nullptr))
    {
        options.bundlePath = absolute;
        std::free(absolute);
    }
    return true;
}

int RunOrvixApplication(int argumentCount, const char* const* arguments)
{
    std::string error;
    if (!ParseShellOptions(argumentCount, arguments, s_Shell.options, error))
    {
        std::fprintf(
            stderr,
            "orvix-player: %s\n"
            "usage: orvix-player [--headless] [--frames N] [--device-model M] <bundle folder>\n",
            error.c_str());
        return 2;
    }
    std::printf("\n");
    LoadGameControllerFramework();
    SetGameControllerPollFunction(&PollGameControllers);
    // The GL driver takes longer to load than the engine takes to start
    // without graphics: load it meanwhile. (After the controllers: their
    // start loads libraries, which would wait for the driver's loading.)
    if (s_Shell.options.headless || !IsGLWindowAvailable())
        PrepareHeadlessGLDisplay();
    PlayerPreInit(argumentCount, arguments);
    RegisterShellFeatures();
    if (!s_Shell.options.deviceModel.empty())
        SetDeviceModel(s_Shell.options.deviceModel.c_str());
    if (!s_Shell.options.headless && !IsGLWindowAvailable())
        s_Shell.options.headless = true;
    SetApplicationHeadless(s_Shell.options.headless);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, &OnTerminateSignal);
    std::signal(SIGTERM, &OnTerminateSignal);

    DidFinishLaunching();
    // The system activates a launched application.
    DidBecomeActive();

    ApplicationDelegate delegate;
    delegate.didBecomeActive = &DidBecomeActive;
    delegate.willResignActive = &WillResignActive;
    delegate.didEnterBackground = &DidEnterBackground;
    delegate.willEnterForeground = &WillEnterForeground;
    delegate.willTerminate = &WillTerminate;
    delegate.didChangeSize = &DidChangeSize;
    delegate.pointerChanged = &PointerChanged;
    delegate.keyChanged = &KeyChanged;
    delegate.scrollWheel = &ScrollWheel;
    delegate.textInput = &TextInput;
    while (!s_Shell.terminated)
    {
        UpdateTextInput();
        if (s_TerminateSignal != 0 || !PumpApplicationEvents(delegate))
        {
            WillTerminate();
            break;
        }
        // The main run loop's URL connections: downloads move on and report
        // here, on the main thread, once per frame.
        RunURLLoadingPass();
        if (s_Shell.startPending)
        {
            s_Shell.startPending = false;
            StartOrvix();
            continue;
        }
        if (s_Shell.displayLink == nullptr)
            continue;
        // Start-up already showed a frame: that one counts too.
        if (s_Shell.options.frameCount > 0 && s_Shell.presentedFrames >= s_Shell.options.frameCount)
        {
            WillTerminate();
            break;
        }
        s_Shell.displayLink->WaitForNextTick();
        if (!s_Shell.didResignActive)
            Repaint();
    }
    return 0;
}
