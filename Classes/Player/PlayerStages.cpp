// Start-up and shut-down stages. Subsystems this build does not have yet
// (the shader system, text rendering fonts, the
// network managers, screenshots) leave their
// steps out; each step marks where it joins.
#include "Classes/Player/PlayerStages.h"

#include "Classes/HardwareReport/HardwareStatsReport.h"
#include "Classes/Player/PlayerLoop.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/Player/Screenshot.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IAudio.h"
#include "Runtime/Core/Callbacks/ITextRendering.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "Runtime/Services/SceneManager/SceneLoading.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Time/PlayerRunState.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace
{
constexpr const char* kEngineVersionLine = "7.4.2p3 (383123ade41b)";
// Objects carrying this hide-flag value outlive the first clean-up passes.
constexpr int kHideFlagDontUnloadUnused = 4;

bool s_EngineInitialised = false;
bool s_GraphicsInitialised = false;
int s_PauseState = kPlayerRunning;
void ReleaseMaterialProperties(Object& object)
{
    if (Orvix::Material* material = dynamic_cast<Orvix::Material*>(&object))
        material->ReleaseProperties();
}

ReleaseGpuDataFunction s_ReleaseGpuData = &ReleaseMaterialProperties;
PlayerShellServices s_Shell;

std::string LowerAscii(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void RegisterBuiltinResourceFiles(const char* applicationFolder)
{
    PersistentManager& manager = GetPersistentManager();
    manager.SetPathRemap(LowerAscii("library/orvix default resources").c_str(),
                         JoinPath(applicationFolder, "Data/orvix default resources").c_str());
    manager.SetPathRemap(LowerAscii("Resources/orvix_builtin_extra").c_str(),
                         "Resources/orvix_builtin_extra");
}

// Every live object's ID, sorted (destruction order must not depend on the
// map's hashing).
void CollectLiveObjects(dynamic_array<InstanceID>& ids)
{
    ids.clear();
    ListInstanceIDsOfClass(0, ids, true);
}

// One destroy pass of the clean-up over every live object the pass takes. A
// component goes with its GameObject when the pass takes that too: the
// components of a run-time object have lower instance IDs than their
// GameObject, so they come first, and a Transform destroyed on its own is
// refused with an error.
void DestroyLiveObjects(dynamic_array<InstanceID>& ids, bool (*takes)(const Object&))
{
    CollectLiveObjects(ids);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object == nullptr || !takes(*object))
            continue;
        if (object->IsDerivedFrom(Orvix::Component::kClassID))
        {
            const Orvix::GameObject* owner = static_cast<Orvix::Component*>(object)->GetGameObjectPtr();
            if (owner != nullptr && takes(*owner))
                continue;
        }
        DestroyObjectChecked(object, true);
    }
}

void SendToAllActive(EngineMessageInfo& message, bool value)
{
    MessageData data = MessageData::FromBool(value);
    SendMessageToAllActiveGameObjects(message, data);
}

// The build settings' version is newer than "2.6.1f3": focus messages exist.
void ReleaseAllTemporaryRenderTextures()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAll();
}

void ForgetDeviceRenderState()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().InvalidateState();
}

// The scene loader's reset steps that need the texture pool and the device,
// which live as long as the engine's stages.
void InstallSceneLoadResetHooks(bool install)
{
    SceneManagerHooks& hooks = GetSceneManagerHooks();
    hooks.releaseTemporaryRenderTextures = install ? &ReleaseAllTemporaryRenderTextures : nullptr;
    hooks.forgetDeviceRenderState = install ? &ForgetDeviceRenderState : nullptr;
}

// Linear colour space needs sRGB textures and render targets: every OpenGL ES
// 3 and Metal device has them, an OpenGL ES 2 device through its sRGB
// extension, which its capabilities record.
bool DeviceHasColorSpaceCapability()
{
    if (!IsGfxDevicePresent())
        return false;
    if (GetGfxDevice().GetRenderer() == kGfxRendererMetal)
        return true;
    return GetDeviceCaps().gles.hasSRGB;
}

// The player settings sit below the graphics layer and ask it through these
// answers, which hold from the graphics stage until shut-down.
void InstallGraphicsQueries(bool install)
{
    GraphicsQueries queries;
    if (install)
    {
        queries.isDevicePresent = &IsGfxDevicePresent;
        queries.hasColorSpaceCapability = &DeviceHasColorSpaceCapability;
    }
    SetGraphicsQueries(queries);
}

bool SendsFocusMessages()
{
    static int s_Answer = -1;
    if (s_Answer < 0)
    {
        BuildSettings* build = GetBuildSettings();
        s_Answer = build != nullptr && build->m_Version > std::string("2.6.1f3") ? 1 : 0;
    }
    return s_Answer == 1;
}
} // namespace

const char* GetEngineVersionLine()
{
    return kEngineVersionLine;
}

bool IsEngineInitialised()
{
    return s_EngineInitialised;
}

bool IsGraphicsInitialised()
{
    return s_GraphicsInitialised;
}

void SetReleaseGpuDataFunction(ReleaseGpuDataFunction function)
{
    s_ReleaseGpuData = function;
}

void SetPlayerShellServices(const PlayerShellServices& services)
{
    s_Shell = services;
}

void RuntimeStaticInitialize(int argumentCount, const char* const* arguments)
{
    if (s_EngineInitialised)
        return;
    SetMainThreadID();
    s_EngineInitialised = true;
    MemoryRouter& router = GetMemoryRouter();
    if (!router.AreDefaultAllocatorsMade())
        router.ThreadInitialize(0);
    CreateFileSystem();
    RunStartupCallbacks();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    const std::string mainData = JoinPath(dataFolder, "mainData");
    if (!IsFileCreated(mainData.c_str()))
    {
        ConsolePrint("No mainData file was found, quitting player!\n");
        return false;
    }
    CreatePersistentManager();
    SetCurrentFolder(dataFolder);
    RegisterBuiltinResourceFiles(applicationFolder);
    if (!InitializeEngineNoGraphics())
    {
        ConsolePrint("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const std::string error = LoadGlobalManagersNoGraphics("mainData");
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetEngineCallbackLists().initializedEngineNoGraphics.Invoke();
    return true;
}

bool InitializeEngineNoGraphics()
{
    SetMainThreadID();
    StartBatchDeleteThread();
    RegisterEngineClasses();
    InitializeAllClasses();
    if (!AsyncReadManagerExists())
        AsyncReadManagerCreate();
    CreateMessageDispatchTable();
    BuildGlobalManagerTable();
    // A manager whose class has no code in this build cannot be stored in a
    // file nor made from code: its slot stays empty.
    ClearUnlinkedGlobalManagerSlots();
    TempRenderTexturePool::Create();
    InstallSceneLoadResetHooks(true);
    InitializeModuleCallbacks();
    InitScreenManager(std::make_unique<ScreenManagerIPhone>());
    PostInitializeAllClasses();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrint("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string unsupported = CheckGpuCapabilities();
    if (!unsupported.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    SendHardwareStatsReport();
    const std::string error = PlayerLoadGlobalManagers("mainData", 0xFFFFFFFFu);
    if (!error.empty())
    {
        ConsolePrint("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // The device's shader time values join here with the shader system.
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialised)
        return true;
    ConsolePrint("Initialize engine version: %s\n", kEngineVersionLine);
    if (!JobSchedulerExists())
        JobSchedulerCreate();
    InitializeAllClassesGraphics();
    BuildMessageDispatchTable();
    InstallGraphicsQueries(true);
    InitializeBuiltinResources();
    // Loads the error shader, whose runtime shader every unusable shader
    // draws with.
    Shader::GetErrorShader();
    if (GraphicsSettings* graphics = GetGraphicsSettingsIfExists())
        graphics->WarmUpPreloadedShaders();
    // The renderer scene's refresh (callback list 20) joins here with its
    // subsystem.
    s_GraphicsInitialised = true;
    GetEngineCallbackLists().initializedEngineGraphics.Invoke();
    return true;
}

void LoadFirstSceneStage()
{
    FillGlobalManagerTableFromLoadedObjects(nullptr);
    RuntimeInitializeOnLoadManager* onLoad =
        GetGlobalManagerAs<RuntimeInitializeOnLoadManager>(kManagerRuntimeInitializeOnLoadManager);
    if (onLoad != nullptr)
        onLoad->RunLoadPass(1);
    LoadFirstScene();
    onLoad =
        GetGlobalManagerAs<RuntimeInitializeOnLoadManager>(kManagerRuntimeInitializeOnLoadManager);
    if (onLoad != nullptr)
        onLoad->RunLoadPass(0);
}

void SetPlayerFocus(bool focused)
{
    if (GetBuildSettings() == nullptr || !SendsFocusMessages())
        return;
    SendToAllActive(kMessageOnApplicationFocus, focused);
}

void SetPlayerPause(int state, bool)
{
    if (state == s_PauseState ||
        (state == kPlayerPaused && s_PauseState == kPlayerPausedInBackground))
        return;
    if (GetBuildSettings() != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->SetPlayerPause(state != kPlayerRunning);
        if (TimeManager* time = GetTimeManager())
            time->ResetFrameTimeAfterPause();
    }
    if (state == kPlayerPausedInBackground)
    {
        if (ScreenManager* screen = GetScreenManager())
        {
            screen->SetCursorInsideWindow(false);
            screen->EnableCursorLock(false);
        }
    }
    s_PauseState = state;
    SetPlayerRunning(state == kPlayerRunning);
}

int GetPlayerPause()
{
    return s_PauseState;
}

bool NotifyApplicationQuit(bool forceQuit)
{
    if (GetPlayerSettings() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->SetShouldQuit(true);
    SendToAllActive(kMessageOnApplicationQuit, true);
    input = GetInputManager();
    if (!forceQuit && (input == nullptr || !input->ShouldQuit()))
        return false;
    if (IAudio* audio = GetIAudio())
        audio->ProcessRegistryOnShutdown();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        if (GameManager* manager = GetGlobalManagerFromTable(slot))
            manager->NetworkQuit();
    if (ScreenManager* screen = GetScreenManager())
    {
        screen->SetCursorVisible(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockMode(0);
        screen->EnableCursorLock(false);
    }
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->Stop();
    return true;
}

bool PlayerCleanup(bool forceQuit)
{
    s_PauseState = kPlayerPausedInBackground;
    SetPlayerRunning(false);
    if (!NotifyApplicationQuit(forceQuit))
    {
        s_PauseState = kPlayerRunning;
        SetPlayerRunning(true);
        return false;
    }
    GetEngineCallbackLists().playerQuit.Invoke();
    DestroyPreloadManager();
    if (s_Shell.savePreferences != nullptr)
        s_Shell.savePreferences();
    ShutdownEngineSystems();
    if (s_Shell.shutdownShell != nullptr)
        s_Shell.shutdownShell();
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    return true;
}

void ShutdownEngineSystems()
{
    if (IsGfxDevicePresent())
        GetGfxDevice().FinishRendering();
    CleanupEngine();
    CleanupAllClasses();
    CleanupModuleCallbacks();
    ReleaseHardwareStatsRequest();
    InstallSceneLoadResetHooks(false);
    TempRenderTexturePool::Destroy();
    if (s_GraphicsInitialised)
    {
        Shader::CleanupShaderSystem();
        InstallGraphicsQueries(false);
        s_GraphicsInitialised = false;
    }
    StopBatchDeleteThread();
    if (JobSchedulerExists())
        JobSchedulerDestroy();
    ReleaseScreenManager();
}

void CleanupEngine()
{
    WaitForScreenshotWriter();
    GetEngineCallbackLists().cleanupEngine.Invoke();
    // The cached text meshes go before the objects under them.
    if (TextRendering::ITextRendering* textRendering = GetITextRendering())
        textRendering->FlushTextMeshGenerators();
    // Modules give back what they keep on the device while their objects live.
    InvokeGfxDeviceReleaseCallbacks();

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Materials free their device data while every object they use is still
    // alive; after the destroy passes below none would be left to visit.
    if (s_ReleaseGpuData != nullptr)
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        ListObjectsOfClass(kMaterialClassID, materials, true);
        for (Object* material : materials)
            s_ReleaseGpuData(*material);
    }

    DestroyLiveObjects(ids, [](const Object& object)
                       { return !object.IsPersistent() && object.GetHideFlags() != kHideFlagDontUnloadUnused; });
    DestroyLiveObjects(ids, [](const Object& object) { return !object.IsPersistent(); });

    // The persistent manager takes its own lock before the creation lock, so
    // the managers leave their files before this thread takes the creation lock.
    if (PersistentManager* persistent = GetPersistentManagerPtr())
    {
        for (int slot = kGlobalManagerCount - 1; slot >= 1; --slot)
        {
            if (GameManager* manager = GetGlobalManagerFromTable(slot))
                persistent->MakeObjectUnpersistent(manager->GetInstanceID(), kUnpersistentDestroyed);
        }
    }

    ObjectCreationAutoLock lock;
    // Fonts are released here with text rendering.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAll();
    CollectLiveObjects(ids);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && !object->IsDerivedFrom(GameManager::kClassID) &&
            object->GetHideFlags() != kHideFlagDontUnloadUnused)
            Object::DeleteObject(object);
    }
    CollectLiveObjects(ids);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && !object->IsDerivedFrom(GameManager::kClassID))
            Object::DeleteObject(object);
    }
    for (int slot = kGlobalManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetGlobalManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        Object::DeleteObject(manager);
        SetGlobalManager(slot, nullptr);
    }
    CollectLiveObjects(ids);
    for (InstanceID id : ids)
    {
        if (Object* object = FindObjectInInstanceIDMap(id))
            Object::DeleteObject(object);
    }
    SetGlobalManager(kManagerPlayerSettings, nullptr);
    // The screenshot writer thread is waited for here once screenshots exist.
}

void RuntimeStaticCleanup()
{
    if (!s_EngineInitialised)
        return;
    s_EngineInitialised = false;
    RunShutdownCallbacks();
    DestroyFileSystem();
    GetMemoryRouter().FrameMaintenance(true);
    GetMemoryRouter().ThreadCleanup();
}
