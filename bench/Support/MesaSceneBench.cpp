/*
 * Brings up what drawing scene objects needs, in dependency order: engine base, object registry
 * and classes, then the GLES device, then files, resources and shader state. A failed device ends
 * the sequence early.
 */
#include "bench/Support/MesaSceneBench.h"

#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"

GfxDeviceGLES* StartMesaSceneForBench(int width, int height)
{
    StartEngineBaseForTests();
    CreateObjectRegistry();
    ClearGlobalManagerPointers();
    InitializeEngineClassesForTests();
    // Set before the device is created, so that its default surface gets this size.
    SetGLESDefaultSurfaceSize(width, height);
    auto* device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x));
    if (device == nullptr)
        return nullptr;
    // The same device serves as current and real device, so draw calls reach GLES without a layer
    // between.
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    CreateFileSystem();
    AsyncReadManagerCreate();
    CreatePersistentManager();
    CreateBuiltinResources();
    InitializeBuiltinResources();
    ShaderTagRegistry::Create();
    GlobalShaderState::Create();
    return device;
}
