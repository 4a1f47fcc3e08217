// The start-up and shut-down lines the mesh fixtures share: a fresh object
// model with the engine's classes (and any the test adds), a stand-in
// graphics device, a physics module and a hook for the log.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

// registerClasses runs after the engine's classes are registered (null: none).
inline void StartMeshTestWorld(GfxDevice& device, IPhysics* physics, LogMessageHook logHook,
                               void (*registerClasses)() = nullptr)
{
    RunStartupCallbacks();
    DestroyObjectRegistry();
    CreateObjectRegistry();
    RegisterEngineClasses();
    if (registerClasses != nullptr)
        registerClasses();
    InitializeAllClasses();
    CreateMessageDispatchTable();
    PostInitializeAllClasses();
    BuildMessageDispatchTable();
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ResetDeviceCaps();
    SetIPhysics(physics);
    SetLogMessageHook(logHook);
}

// After the test destroyed its objects.
inline void StopMeshTestWorld()
{
    SetLogMessageHook(nullptr);
    SetIPhysics(nullptr);
    DestroyMessageDispatchTable();
    CleanupAllClasses();
    DestroyObjectRegistry();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    ResetDeviceCaps();
}
