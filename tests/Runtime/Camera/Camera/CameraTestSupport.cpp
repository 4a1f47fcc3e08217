/*
 * Builds and takes down the small engine world that each camera test runs in, and makes the
 * objects in it. SetUp starts the object system, then installs the device, the screen and the
 * camera registry, and hooks the log last. TearDown unhooks the log first, destroys the objects
 * while the registries, screen and device are still there, and lets go of the device at the end.
 * Logged errors reach the tests through one static list, which SetUp empties.
 */
#include "CameraTestSupport.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "tests/Support/EngineClasses.h"

#include <cstdarg>
#include <memory>

namespace
{
void CaptureLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                std::int32_t)
{
    // The mode is a set of bits, so an error is kept whatever other bits come with it; messages
    // without the error bit are dropped.
    if ((mode & kLogModeError) != 0)
        CameraTest::Errors().push_back(message);
}

bool SilenceConsole(int, const char*, va_list)
{
    return false;
}
} // namespace

std::vector<std::string>& CameraTest::Errors()
{
    // The log hook is a plain function with no fixture to write to, so the list is static and
    // outlives the single test.
    static std::vector<std::string> errors;
    return errors;
}

void CameraTest::SetUp()
{
    StartEngineObjectsForTest();

    m_BackBufferColor.isDefault = 1;
    m_BackBufferColor.isColor = 1;
    m_BackBufferDepth.isDefault = 1;
    m_Device.SetBackBufferSurfacesForTest(&m_BackBufferColor, &m_BackBufferDepth);
    SetGfxDevice(&m_Device);
    auto screen = std::make_unique<TestScreen>();
    // Taken before the move below, which hands the screen to the manager and leaves the local
    // pointer empty.
    m_Screen = screen.get();
    InitScreenManager(std::move(screen));
    // Must be read before the next call, after which it could no longer tell whether class
    // initialisation had made the registry.
    m_RegistryMadeByClasses = GetCameraRegistryPtr() != nullptr;
    CreateCameraRegistry();
    Errors().clear();
    SetStackTraceLogType(kStackTraceNone);
    SetLogMessageHook(&CaptureLog);
    SetConsolePrintHook(&SilenceConsole);
}

void CameraTest::TearDown()
{
    SetLogMessageHook(nullptr);
    SetConsolePrintHook(nullptr);
    DestroyAllObjectsForTest();
    DestroyCameraRegistry();
    CleanupAllClasses();
    ClearGlobalManagerPointers();
    DestroyObjectRegistry();
    ReleaseScreenManager();
    // The device is a member of the fixture, so the global pointer is cleared before the fixture
    // dies.
    SetGfxDevice(nullptr);
}

Orvix::GameObject& CameraTest::MakeGameObject(const char* name, bool active)
{
    auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
        Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    gameObject.Reset();
    gameObject.SetName(name);
    gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    Object* transform = Object::CreateByClassID(Transform::kClassID, kInstanceIDNone,
                                                kMemBaseObject, kCreateObjectDefault);
    auto& component = *static_cast<Orvix::Component*>(transform);
    component.Reset();
    AttachComponent(gameObject, component);
    component.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    if (active)
        gameObject.Activate();
    return gameObject;
}

Camera& CameraTest::MakeCamera(const char* name, float depth, bool active)
{
    // The object starts inactive whatever the caller asked for, so that the camera is attached and
    // has its depth before activation.
    Orvix::GameObject& gameObject = MakeGameObject(name, false);
    auto& camera = *static_cast<Camera*>(Object::CreateByClassID(
        Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    camera.Reset();
    AttachComponent(gameObject, camera);
    camera.SetDepth(depth);
    camera.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    if (active)
        gameObject.Activate();
    return camera;
}
