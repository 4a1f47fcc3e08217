// The frame. Steps that name subsystems this build does not have yet (the
// renderer scene, cameras) and Game Center's queue are reached
// through the hook table or left out until their subsystem lands; the order
// of what runs is the frame's order.
#include "Classes/Player/PlayerLoop.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Callbacks/IAudio.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <cmath>

namespace
{
bool s_InPlayerLoop = false;
bool s_GfxFrameBegun = false;
bool s_PresentedWhileNotReady = false;
int s_TargetFrameRate = -1;
FrameRateChangeCallback s_FrameRateChange = nullptr;
DeliverShellEventsFunction s_DeliverNotes = nullptr;
DeliverShellEventsFunction s_DeliverPluginMessages = nullptr;
PlayerLoopFrameTimings s_Timings = {};

// Adds the scope's duration to one timing member.
class ScopedTiming
{
public:
    explicit ScopedTiming(std::uint64_t& total) : m_Total(total), m_Start(GetMonotonicNanoseconds())
    {
    }
    ~ScopedTiming() { m_Total += GetMonotonicNanoseconds() - m_Start; }
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    std::uint64_t& m_Total;
    std::uint64_t m_Start;
};

void CallHook(PlayerLoopHookSlot slot)
{
    CallPlayerLoopHook(slot);
}

void RunDelayedCalls(int mode)
{
    ScopedTiming timing(s_Timings.delayedCalls);
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mode);
}

void UpdateBehaviours(BaseBehaviourManager* manager)
{
    if (manager != nullptr)
        manager->Update();
}

// The scripts' pointer messages, when some script uses them; cameras that
// render into a texture take no part (the 1). A script exception is logged
// by the invocation.
void SendMouseEventsToScripts()
{
    BuildSettings* settings = GetBuildSettingsIfExists();
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (settings == nullptr || !settings->usesOnMouseEvents || scripting == nullptr)
        return;
    const ScriptingMethodHandle method = scripting->GetCommonClasses().m_DoSendMouseEvents;
    if (method.IsNull())
        return;
    ScopedTiming timing(s_Timings.behaviourUpdates);
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddInt(1);
    invocation.Invoke();
}

// The player is always running (no editor pause here).
bool IsPlayerRunning()
{
    return true;
}

// Clears the guard on every exit of the frame.
class RecursionGuard
{
public:
    RecursionGuard() { s_InPlayerLoop = true; }
    ~RecursionGuard() { s_InPlayerLoop = false; }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};
} // namespace

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int framesPerSecond)
{
    s_TargetFrameRate = framesPerSecond;
    if (s_FrameRateChange != nullptr)
        s_FrameRateChange(framesPerSecond);
}

void SetFrameRateChangeCallback(FrameRateChangeCallback callback)
{
    s_FrameRateChange = callback;
}

float GetTargetFrameRateForVSync(int vSyncCount)
{
    float rate = static_cast<float>(s_TargetFrameRate);
    if (vSyncCount >= 1)
    {
        float refresh = 0.0f;
        if (ScreenManager* screen = GetScreenManager())
            refresh = static_cast<float>(screen->CurrentDisplayMode().refreshRate);
        if (refresh <= 0.0f)
            refresh = 60.0f;
        rate = refresh / static_cast<float>(vSyncCount);
    }
    if (rate <= 0.0f || rate > 1000.0f)
        rate = 1000.0f;
    return rate;
}

void SetPlayerLoopShellEvents(DeliverShellEventsFunction deliverNotes,
                              DeliverShellEventsFunction deliverPluginMessages)
{
    s_DeliverNotes = deliverNotes;
    s_DeliverPluginMessages = deliverPluginMessages;
}

const PlayerLoopFrameTimings& GetPlayerLoopFrameTimings()
{
    return s_Timings;
}

void ResetPlayerLoopState()
{
    s_InPlayerLoop = false;
    s_GfxFrameBegun = false;
    s_PresentedWhileNotReady = false;
    s_Timings = {};
}

void UpdateTimeManagerForFrame()
{
    QualitySettings* quality = GetQualitySettings();
    const int vSyncCount = quality != nullptr ? quality->GetCurrentLevel().vSyncCount : 0;
    const float rate = GetTargetFrameRateForVSync(vSyncCount);
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    time->SetVSyncFrameRate(vSyncCount >= 1 ? static_cast<int>(rate) : 0);
    time->Update();
}

void UpdatePointerInsideScreen()
{
    ScreenManager* screen = GetScreenManager();
    InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f& position = input->GetMousePosition();
    const bool inside = position.x >= 0.0f && position.y >= 0.0f &&
                        position.x <= static_cast<float>(screen->GetWidth()) &&
                        position.y <= static_cast<float>(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

void RenderScreenOverlay()
{
    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    CallHook(kRenderOverlayHook);
    device.SetSRGBWrite(sRGBWrite);
}

namespace
{
// A frame that finds the device lost: the render textures give up their
// surfaces (made again on next use), then the device tries to recover; on a
// recreated context it has the rest of the engine reload what it kept there.
// False when the device is still lost.
bool RecoverLostDevice(GfxDevice& device)
{
    device.ReloadDeviceResources(kDeviceReleaseRenderTextures);
    return device.HandleInvalidState();
}

// The skinned meshes' frame step, before any camera draws them. The device
// maps the skinning jobs' output only inside a frame, so the frame the
// cameras would begin is begun here when a skinning step is installed.
void UpdateSkinnedMeshesForFrame(GfxDevice& device)
{
    if (GetPlayerLoopHooks().updateSkinnedRenderers == nullptr)
        return;
    if (!device.IsInsideFrame())
        device.BeginFrame();
    ScopedTiming timing(s_Timings.skinnedMeshUpdate);
    CallPlayerLoopHook(GetPlayerLoopHooks().updateSkinnedRenderers);
}
} // namespace

// The registry's two passes: the off-screen cameras, then the on-screen ones.
void RenderCameras()
{
    if (CameraRegistry* cameras = GetCameraRegistryPtr())
    {
        cameras->RenderOffscreenCameras();
        cameras->RenderOnscreenCameras();
    }
}

void RenderCamerasInBatchMode()
{
    // Nothing is presented; a device frame begun here is ended here so that
    // the device's per-frame resources still turn over, and the skinning the
    // frame scheduled is done before that.
    GfxDevice& device = GetGfxDevice();
    const bool wasInsideFrame = device.IsInsideFrame();
    if (device.IsValidState())
        UpdateSkinnedMeshesForFrame(device);
    RenderCameras();
    device.CompleteAllSkinningJobs();
    if (!wasInsideFrame && device.IsInsideFrame())
        device.EndFrame();
}

void RenderFrameContents()
{
    GfxDevice& device = GetGfxDevice();
    // Each camera clears what its clear flags ask for; the first one to
    // render begins the device frame, a frame without cameras begins it here.
    RenderCameras();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    CallHook(kCanvasBeforeCamerasHook);
    RenderScreenOverlay();
    if (ScreenManager* screen = GetScreenManager(); screen != nullptr && screen->IsStereoscopic())
        RenderScreenOverlay();
    // Skinning the cameras scheduled must be done before the frame ends.
    device.CompleteAllSkinningJobs();
}

void RenderAndPresentFrame(bool present)
{
    GfxDevice& device = GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!RecoverLostDevice(device))
        {
            ReportLogMessage(
                "Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0,
                "", __LINE__, kLogModeLog, 0);
            return;
        }
    }
    UpdateSkinnedMeshesForFrame(device);
    RenderFrameContents();
    s_GfxFrameBegun = true;
    if (present)
    {
        device.EndFrame();
        device.SetInvertProjectionMatrix(false);
        device.PresentFrame(nullptr);
        s_GfxFrameBegun = false;
    }
}

void EndGfxFrameAndPresent()
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame(nullptr);
    s_GfxFrameBegun = false;
    s_Timings = {};
}

void PresentFrameIfNeeded(bool readyFlag)
{
    if (readyFlag || !s_PresentedWhileNotReady)
        EndGfxFrameAndPresent();
    s_PresentedWhileNotReady = true;
}

void RunEndOfFrameCallbacks()
{
    RunDelayedCalls(kRunEndOfFrame);
    CallHook(kEndOfFrameHook);
}

void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopWorker* worker)
{
    UpdateTimeManagerForFrame();
    CallHook(kFrameStartHookA);
    CallHook(kFrameStartHookB);

    if (s_InPlayerLoop)
    {
        ReportLogMessage("PlayerLoop called recursively!", 0, "", __LINE__, kLogModeError, 0);
        return;
    }
    RecursionGuard guard;
    CallHook(kAfterRecursionGuardHook);

    if (!IsGfxDevicePresent())
    {
        ReportLogMessage("Skipped frame because GfxDevice is in invalid state (device lost)", 0, "",
                         __LINE__, kLogModeLog, 0);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState() && !RecoverLostDevice(device))
    {
        ReportLogMessage("Skipped frame because GfxDevice is in invalid state (device lost)", 0, "",
                         __LINE__, kLogModeLog, 0);
        return;
    }

    // Whether a frame may begin: the devices here have no frame pacing of
    // their own (no drawable to wait for), so a valid device is always ready.
    const bool readyFlag = true;
    CallHook(kAfterFrameBeginCheckHook);
    if (!batchMode)
        UpdatePointerInsideScreen();
    const bool running = IsPlayerRunning();
    if (!readyFlag)
    {
        if (!batchMode && s_GfxFrameBegun)
            EndGfxFrameAndPresent();
        device.ResetFrameStats();
    }

    CallPlayerLoopHook(GetPlayerLoopHooks().integrateWebStreams);
    PreloadManagerUpdate();
    // What no camera saw last frame hears of it now, before the scripts run.
    if (performRendering)
        CallPlayerLoopHook(GetPlayerLoopHooks().rendererSceneNotifyInvisible);
    if (PlayerLoopHookFunction ageTempRenderTextures = GetPlayerLoopHooks().ageTempRenderTextures)
        ageTempRenderTextures();
    CallPlayerLoopHook(GetPlayerLoopHooks().destroyQueuedComputeBuffers);
    CallHook(kTextRenderingEarlyHook);
    CallHook(kCanvasEarlyHook);
    InputManager* input = GetInputManager();
    if (running && input != nullptr)
        input->ProcessInput();
    RunDelayedCalls(kRunFrameStart);
    TimeManager* time = GetTimeManager();
    if (time != nullptr && std::fabs(time->GetTimeScale()) <= 1e-6f)
        CallHook(kZeroTimeScaleHook);

    if (s_DeliverNotes != nullptr)
        s_DeliverNotes();
    ExecuteMessageLoopJobs();
    CallHook(kPlayablesFramePrepareHook);

    s_Timings.fixedStepCount = 0;
    while (time != nullptr && time->StepFixedTime())
    {
        const bool firstStep = s_Timings.fixedStepCount == 0;
        ++s_Timings.fixedStepCount;
        if (!running)
            continue;
        CallHook(kPlayablesFixedPrepareHook);
        if (firstStep)
            CallHook(kFirstFixedStepHook);
        if (IAudio* audio = GetIAudio())
            audio->FixedUpdate();
        {
            ScopedTiming timing(s_Timings.fixedBehaviourUpdate);
            UpdateBehaviours(GetFixedBehaviourManager());
        }
        CallHook(kPlayablesStage0Hook);
        {
            ScopedTiming timing(s_Timings.animation);
            CallHook(kAnimationFixedAndUpdateHook);
        }
        {
            ScopedTiming timing(s_Timings.fixedPhysics);
            CallHook(kPhysicsFixedUpdateHook);
            CallHook(kPhysics2DFixedUpdateHook);
        }
        CallHook(kPlayablesStage1Hook);
        RunDelayedCalls(kRunFixedStep);
    }
    if (running)
    {
        CallHook(kPhysicsAfterFixedStepsHook);
        CallHook(kPhysics2DAfterFixedStepsHook);
    }

    const bool textFieldInputBefore = input != nullptr && input->GetTextFieldInput();
    CallHook(kAfterFixedStepsGuiHook);
    if (running)
        SendMouseEventsToScripts();
    CallHook(kAfterMouseEventsHook);
    CallHook(kWindUpdateHook);
    {
        ScopedTiming timing(s_Timings.behaviourUpdates);
        UpdateBehaviours(GetBehaviourManager());
        CallHook(kPlayablesStage2Hook);
    }
    RunDelayedCalls(kRunAfterUpdate);
    CallHook(kAfterUpdateHook);
    if (running)
    {
        ScopedTiming timing(s_Timings.animation);
        CallHook(kPlayablesStage3Hook);
        CallHook(kAnimationFixedAndUpdateHook);
        CallHook(kPlayablesStage4Hook);
    }
    // The network managers drain their peers here, between animation and
    // the late update.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        if (GameManager* manager = GetGlobalManagerFromTable(slot))
            manager->NetworkUpdate();
    CallHook(kParticlesBeginUpdateHook);
    {
        ScopedTiming timing(s_Timings.behaviourUpdates);
        UpdateBehaviours(GetLateBehaviourManager());
        CallHook(kCanvasEarlyHook);
        CallHook(kCanvasLateHook);
        CallHook(kCanvasWillRenderHook);
        CallHook(kAfterLateUpdateHookA);
        CallHook(kAfterLateUpdateHookB);
        CallHook(kPlayablesStage5Hook);
    }
    RunDelayedCalls(kRunAfterUpdate);
    IAudio* audio = GetIAudio();
    if (audio != nullptr)
        audio->Update();
    CallPlayerLoopHook(GetPlayerLoopHooks().pumpProceduralMaterials);
    CallHook(kParticlesDeltaTimeHook);

    const bool renderingWithValidDevice = performRendering && device.IsValidState();
    if (renderingWithValidDevice)
        CallHook(kPhysicsBeforeRenderingHook);
    CallHook(kParticlesEndUpdateHook);
    CallPlayerLoopHook(GetPlayerLoopHooks().refreshDirtyRenderers);
    CallHook(kGlobalIlluminationHook);
    if (worker != nullptr)
        worker->Run();
    if (s_DeliverPluginMessages != nullptr)
        s_DeliverPluginMessages();
    UpdateBehaviours(GetUpdateManager());
    if (worker != nullptr)
        worker->Run();
    if (renderingWithValidDevice)
    {
        if (audio != nullptr)
            audio->ProcessRegistryAfterRender();
        CallHook(kPlayablesStage6Hook);
    }
    CallHook(kCanvasAfterUpdateManagerHook);
    if (JobSchedulerExists())
        ExecuteMainThreadJobs();
    CallHook(kCanvasAfterJobStepHook);

    if (performRendering)
    {
        ScopedTiming timing(s_Timings.renderAndPresent);
        if (batchMode)
            RenderCamerasInBatchMode();
        else
            RenderAndPresentFrame(false);
        RunEndOfFrameCallbacks();
        if (!batchMode)
        {
            device.EndFrame();
            PresentFrameIfNeeded(readyFlag);
        }
    }
    else if (CameraRegistry* cameras = GetCameraRegistryPtr())
    {
        cameras->ClearIntermediateRenderers();
    }
    // Shaders whose programs failed while drawing this frame fall back now.
    Shader::ProcessQueuedFallbacks();

    CallPlayerLoopHook(GetPlayerLoopHooks().rendererSceneEndOfFrame);

    // A screen change applied now rebuilds the surfaces: no frame is open.
    if (ScreenManager* screen = GetScreenManager();
        screen != nullptr && screen->ApplyPendingResolution())
    {
        s_GfxFrameBegun = false;
        s_PresentedWhileNotReady = false;
    }
    if (input != nullptr)
    {
        input->ClearPerFrameState();
        GetInputEventQueue().Clear();
        if (!textFieldInputBefore && input->GetTextFieldInput())
            input->ResetInputState();
    }
    GetMemoryRouter().FrameMaintenance(false);
    CallPlayerLoopHook(GetPlayerLoopHooks().drainGameCenterCallbacks);
    device.ResetDynamicResources();
    if (readyFlag)
        device.ResetFrameStats();
}
