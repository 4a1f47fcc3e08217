/*
 * Carries the player from process start to exit through stages meant to run in the order they are
 * defined: pre-init, engine and scripting without graphics, graphics, first scene, then frames
 * until a quit request. The shell never calls scripts directly for its events. It sets flags in
 * s_Notes, and the player loop calls back into DeliverPendingShellNotes to turn them into script
 * calls. File-level statics record what start-up created, so that PlayerShutdown can take it down
 * in a safe order. Stage failures and quits both leave through ExitProcess, which tests can
 * redirect.
 */
#include "Classes/Shell/PlayerEntryPoints.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Classes/Shell/PluginMessageQueue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/Sensors.h"
#include "Platform/EAGL/GLContext.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Base/Files/AssetCatalog/AssetCatalogFileSystemHandler.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/Trees/TreeWind.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Lighting/Occlusion/UmbraModule.h"
#include "Runtime/Lighting/RealtimeGI/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"
#include "Runtime/Particles/System/ParticlesModule.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Services/CommandLine/CommandLine.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Text/TextRenderingModule.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// The optional modules this player links, in their fixed order.
void RegisterPlayerModules()
{
    // PlayerPreInit hands this function to the runtime as a callback, so a module added to the
    // player is registered here and nowhere else in this file.
    RegisterAudioModule();
    RegisterUmbraModule();
    RegisterParticlesModule();
    RegisterLegacyParticlesModule();
    RegisterPhysicsModule();
    RegisterPhysics2DModule();
    RegisterAnimationModule();
    RegisterTreeWindModule();
    RegisterTextRenderingModule();
    RegisterIMGUIModule();
    RegisterEnlightenModule();
}

// Owned here, while the file system is given only the raw pointer. It must therefore be
// unregistered before it is reset.
std::unique_ptr<AssetCatalogFileSystemHandler> s_AssetCatalog;
// The pending shell notes, in delivery order; flags, not counters.
enum PendingShellNote
{
    // The values index s_Notes, and DeliverPendingShellNotes walks them upwards, so moving an
    // entry changes the delivery order. A new entry goes before kPendingShellNoteCount and needs a
    // case in DeliverNote, or it falls into the default branch and is dropped silently.
    kNoteDisplayListChanged,
    kNoteBannerClicked,
    kNoteBannerLoaded,
    kNoteBannerFailed,
    kNoteInterstitialLoaded,
    kNoteWillResignActive,
    kNoteDidBecomeActive,
    kPendingShellNoteCount
};
// Setting a note twice between two frames gives one delivery, not two.
bool s_Notes[kPendingShellNoteCount] = {};
bool s_DeferredKeyboard = false;
// Set only after the scripting runtime came up, so that PlayerShutdown does not clean up a runtime
// that never started.
bool s_ScriptingStarted = false;
PlayerExitFunction s_Exit = nullptr;
ReleaseDisplaySurfacesFunction s_ReleaseDisplaySurfaces = nullptr;
ReleaseDisplaysFunction s_ReleaseDisplays = nullptr;

// Returns to the caller when an installed exit function returns, as one in a test may. Callers
// must not rely on the process being gone after this call.
void ExitProcess(int status)
{
    // A driver still loading on the display's helper thread is finished and
    // closed first, while what its clean-up frees to is alive.
    ClosePreparedHeadlessGLDisplay();
    if (s_Exit != nullptr)
        s_Exit(status);
    else
        std::exit(status);
}

// Since ExitProcess can return, each stage that calls this returns right afterwards instead of
// going on with a half-started engine.
void FailStage(const char* message)
{
    ConsolePrint("   %s\n", message);
    ExitProcess(1);
}

// Reaches active game objects only; the flag is true on the way into the background and false on
// the way back.
void SendPause(bool paused)
{
    MessageData data = MessageData::FromBool(paused);
    SendMessageToAllActiveGameObjects(kMessageOnApplicationPause, data);
}

// A static script method of the scripting API without arguments; a script
// API without the method (or no script runtime) calls nothing. A script
// exception is logged and goes no further.
void InvokeStaticScriptMethod(ScriptingMethodHandle CommonClassTable::*method)
{
    // The argument is a pointer to a member of the class table, so one function serves every
    // parameterless callback. The handle is looked up at each call, not cached, and therefore
    // follows the current MonoManager.
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    const ScriptingMethodHandle handle = manager->GetCommonClasses().*method;
    if (handle.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(handle);
    invocation.Invoke();
}

// Display, banner and interstitial notes become static script calls, while the two activity notes
// become a pause message to game objects.
void DeliverNote(int note)
{
    switch (note)
    {
    case kNoteDisplayListChanged:
        InvokeStaticScriptMethod(&CommonClassTable::m_FireDisplaysUpdated);
        break;
    case kNoteBannerClicked:
        InvokeStaticScriptMethod(&CommonClassTable::m_BannerWasClicked);
        break;
    case kNoteBannerLoaded:
        InvokeStaticScriptMethod(&CommonClassTable::m_BannerWasLoaded);
        break;
    case kNoteBannerFailed:
        InvokeStaticScriptMethod(&CommonClassTable::m_BannerFailedToLoad);
        break;
    case kNoteInterstitialLoaded:
        InvokeStaticScriptMethod(&CommonClassTable::m_InterstitialWasLoaded);
        break;
    case kNoteWillResignActive:
        SendPause(true);
        break;
    case kNoteDidBecomeActive:
        SendPause(false);
        break;
    default:
        break;
    }
}
} // namespace

// Passing null brings back std::exit.
void SetPlayerExitFunction(PlayerExitFunction exitFunction)
{
    s_Exit = exitFunction;
}

void SetReleaseDisplaySurfacesFunction(ReleaseDisplaySurfacesFunction release)
{
    s_ReleaseDisplaySurfaces = release;
}

void SetReleaseDisplaysFunction(ReleaseDisplaysFunction release)
{
    s_ReleaseDisplays = release;
}

// The module callback is set before RuntimeStaticInitialize, so it is already in place when the
// runtime starts.
void PlayerPreInit(int argumentCount, const char* const* arguments)
{
    SetStaticModuleRegistration(&RegisterPlayerModules);
    RuntimeStaticInitialize(argumentCount, arguments);
    ParseCommandLine(argumentCount, arguments);
}

// Order matters here: the bundle path comes first, then the script runtime, then the hooks and
// callbacks, and only then the engine itself, which can use any of them while it starts.
void PlayerInitNoGraphics(const char* bundlePath)
{
    // The bundle played is the application's: its data and streaming assets
    // paths are the bundle's, not those of the folder the program lives in.
    SetBundlePath(bundlePath);
    const std::string dataFolder = JoinPath(bundlePath, "Data");
    const std::string managedFolder = JoinPath(dataFolder, "Managed");
    const char* const scriptArguments[] = {""};
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 1,
                                    scriptArguments))
    {
        FailStage("ZOLVAC intialization failed");
        return;
    }
    s_ScriptingStarted = true;
    // These hooks lead into the script runtime and the keyboard. PlayerShutdown sets them back to
    // null before the runtime is cleaned up.
    GetSceneManagerHooks().collectScriptGarbage = &ScriptingGCCollect;
    GetSceneManagerHooks().hideKeyboard = &HideKeyboardOnSceneLoad;
    // "res:" data assets live in the bundle's asset catalog folder.
    s_AssetCatalog =
        std::make_unique<AssetCatalogFileSystemHandler>(JoinPath(bundlePath, "Assets.car").c_str());
    RegisterFileSystemHandler(s_AssetCatalog.get());

    // Gives the engine a way to save preferences and lets each frame deliver shell notes and
    // plug-in messages. Without SetSendMessageToScriptsFunction, queued plug-in messages would
    // find their objects but no receiver.
    SetPlayerShellServices({&SavePlayerPreferences, nullptr});
    SetPlayerLoopShellEvents(&DeliverPendingShellNotes, &DeliverPluginMessages);
    SetSendMessageToScriptsFunction(&SendMessageImpl);
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundlePath))
    {
        FailStage("engine intialization failed");
        return;
    }
    PlayerSettings* settings = GetPlayerSettings();
    ScreenManager* screen = GetScreenManager();
    // With either object missing, no orientation is requested. Otherwise a settings value of 4 is
    // requested as 5, while any other value, such as 1, goes through
    // RequestOrientationFromSettings unchanged.
    if (settings != nullptr && screen != nullptr)
    {
        screen->ApplyPlayerRotationSettings(*settings);
        // 4 is auto-rotation in the settings' numbering, 5 in the screen's.
        if (settings->defaultScreenOrientation == 4)
            screen->RequestOrientation(5);
        else
            screen->RequestOrientationFromSettings(settings->defaultScreenOrientation);
    }
}

// The device must exist before the engine's graphics stage runs, and input and sensors start only
// once both steps have succeeded.
void PlayerInitGraphics()
{
    if (!InitializeGfxDevice())
    {
        FailStage("gfx device intialization failed");
        return;
    }
    if (!PlayerInitEngineGraphics())
    {
        FailStage("gfx intialization failed");
        return;
    }
    ResetInputState();
    StartMotionSensors();
}

void PlayerLoadFirstScene()
{
    LoadFirstSceneStage();
    // GetGfxDevice is called only when a device is present; without one, the stage ends with the
    // scene load.
    if (IsGfxDevicePresent())
        GetGfxDevice().EndFrameStats();
}

// Takes things down in dependency order: engine objects before the script runtime, display
// surfaces before the graphics device, GL contexts after it, and the runtime's static clean-up
// last. Steps for parts that were never created are skipped.
void PlayerShutdown()
{
    if (s_AssetCatalog != nullptr)
    {
        UnregisterFileSystemHandler(s_AssetCatalog.get());
        s_AssetCatalog.reset();
    }
    PlayerCleanup(true);
    ShutdownTouchInput();
    if (s_ScriptingStarted)
    {
        // Clears every route into scripts before the runtime goes away, so nothing can call
        // through a hook into a runtime that is already cleaned up.
        GetSceneManagerHooks().collectScriptGarbage = nullptr;
        GetSceneManagerHooks().hideKeyboard = nullptr;
        SetSendMessageToScriptsFunction(nullptr);
        CleanupScriptingRuntime();
        s_ScriptingStarted = false;
    }
    if (s_ReleaseDisplaySurfaces != nullptr)
        s_ReleaseDisplaySurfaces();
    if (IsGfxDevicePresent())
        DestroyGfxDevice();
    if (s_ReleaseDisplays != nullptr)
        s_ReleaseDisplays();
    RemovePlayerPreferences();
    RuntimeStaticCleanup();
}

// Motion is updated before touches. The test is for the running state, so any kind of pause stops
// input, not just the background pause that PlayerIsPaused reports.
void PlayerFrameStep()
{
    // A paused player takes no input.
    if (GetPlayerPause() != kPlayerRunning)
        return;
    UpdateDeviceMotion();
    // Ends with mouse emulation and the game-controller poll.
    ProcessTouchesForFrame();
}

void PlayerRunFrame()
{
    PlayerLoopStep(false);
}

// The quit request is checked after the frame, so the frame in which a script asks to quit still
// completes. Shut-down runs before the exit call because ExitProcess itself does not take the
// engine down.
void PlayerLoopStep(bool batchMode)
{
    PlayerLoop(batchMode, !batchMode, nullptr);
    InputManager* input = GetInputManager();
    if (input != nullptr && input->ShouldQuit())
    {
        PlayerShutdown();
        ExitProcess(0);
    }
}

// A rate of -1 gives 30, 45 stays 45 and 120 gives 60.
int PlayerGetTargetFrameRate()
{
    const int rate = GetTargetFrameRate();
    if (rate <= 0)
        return 30;
    return rate > 60 ? 60 : rate;
}

void PlayerSetFocus(bool focused)
{
    SetPlayerFocus(focused);
}

// Preferences are saved on resume as well as on pause. The pause state is changed first.
void PlayerSetPaused(bool paused)
{
    SetPlayerPause(paused ? kPlayerPausedInBackground : kPlayerRunning, true);
    SavePlayerPreferences();
}

// True only for the background pause; a player paused in another way answers false here.
bool PlayerIsPaused()
{
    return GetPlayerPause() == kPlayerPausedInBackground;
}

void PlayerNoteWillResignActive()
{
    s_Notes[kNoteWillResignActive] = true;
}

void PlayerNoteDidBecomeActive()
{
    s_Notes[kNoteDidBecomeActive] = true;
}

void PlayerNoteBannerClicked()
{
    s_Notes[kNoteBannerClicked] = true;
}

void PlayerNoteBannerLoaded()
{
    s_Notes[kNoteBannerLoaded] = true;
}

void PlayerNoteBannerFailedToLoad()
{
    s_Notes[kNoteBannerFailed] = true;
}

void PlayerNoteInterstitialLoaded()
{
    s_Notes[kNoteInterstitialLoaded] = true;
}

void PlayerNoteDeferredKeyboard()
{
    s_DeferredKeyboard = true;
}

void PlayerShowDeferredKeyboard()
{
    // The flag is cleared before the keyboard is shown, so a request made during ShowKeyboard is
    // kept for the next repaint.
    if (!s_DeferredKeyboard)
        return;
    s_DeferredKeyboard = false;
    ShowKeyboard();
}

void PlayerUpdateDisplayList(const std::uintptr_t* screens, int screenCount)
{
    // Set ahead of the early returns, so scripts hear of the change even when the list cannot be
    // rebuilt. The event itself goes out at a later note delivery, after the rebuild below.
    s_Notes[kNoteDisplayListChanged] = true;
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    const CommonClassTable& classes = manager->GetCommonClasses();
    if (classes.m_RecreateDisplayList.IsNull() || classes.m_SystemIntPtr == nullptr)
        return;
    // Screens are filtered first because the script array's length is fixed when it is created. Of
    // three screens with the second one gone, two remain in their old order; with none left,
    // scripts get an empty array.
    std::vector<std::uintptr_t> available;
    for (int i = 0; i < screenCount; ++i)
    {
        if (IsDisplayAvailable(static_cast<DisplayScreen>(screens[i])))
            available.push_back(screens[i]);
    }
    ScriptingArrayPtr array =
        ScriptingArrayNew(classes.m_SystemIntPtr, static_cast<std::int32_t>(available.size()));
    if (array == nullptr)
        return;
    // The elements are IntPtr values, not object references, so each pointer is written straight
    // into its slot.
    for (std::size_t i = 0; i < available.size(); ++i)
        *static_cast<std::uintptr_t*>(ScriptingArrayPtrElementAddress(array, static_cast<std::int32_t>(i))) =
            available[i];
    ScriptingInvocation invocation(classes.m_RecreateDisplayList);
    invocation.Arguments().AddArray(array);
    invocation.Invoke();
}

void DeliverPendingShellNotes()
{
    // Each note is cleared after its delivery: one set by script code during
    // an earlier delivery of this call still goes out in this call.
    for (int note = 0; note < kPendingShellNoteCount; ++note)
    {
        if (!s_Notes[note])
            continue;
        DeliverNote(note);
        s_Notes[note] = false;
    }
}

// Codes keep the order of the build list. The list is cut to maxCount entries before unknown ones
// are skipped: {16, 7, 8} with maxCount 3 gives {4, 2} and answers 2, but with maxCount 2 it gives
// only {4}.
int PlayerSelectRenderingAPI(int maxCount, int* codes)
{
    int count = 0;
    if (BuildSettings* build = GetBuildSettings())
    {
        const int considered =
            std::min<int>(maxCount, static_cast<int>(build->m_GraphicsAPIs.size()));
        for (int i = 0; i < considered; ++i)
        {
            const int renderer = build->m_GraphicsAPIs[static_cast<std::size_t>(i)];
            const int code = renderer == 16 ? 4 : renderer == 11 ? 3 : renderer == 8 ? 2 : 0;
            if (code != 0)
                codes[count++] = code;
        }
    }
    // Also covers missing build settings. With maxCount of 0 or less nothing is written and the
    // answer is 0, so codes needs room for maxCount entries and no more.
    if (count == 0 && maxCount > 0)
    {
        codes[0] = 2;
        count = 1;
    }
    return count;
}
