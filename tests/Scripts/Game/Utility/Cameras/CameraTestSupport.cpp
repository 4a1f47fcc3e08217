/*
 * Engine answers that camera scripts ask for are routed to one shared state object, and camera
 * rigs and tagged targets are built for the tests. Internal calls are replaced once per run by a
 * global test environment; the replacements read and write the state that CameraBindings returns.
 * The fixture makes sure a tag manager exists before the base set-up, and puts the state and the
 * time scale back after each test.
 */
#include "tests/Scripts/Game/Utility/Cameras/CameraTestSupport.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Time.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
// The state is built on first use, so it is ready whichever replacement or test asks first.
CameraBindingState& CameraBindings()
{
    static CameraBindingState state;
    return state;
}

namespace
{
std::int32_t SteeredIsPlaying()
{
    return CameraBindings().playing ? 1 : 0;
}
void RecordCursorLockState(std::int32_t mode)
{
    CameraBindings().lockState = mode;
}
void RecordCursorVisible(std::int32_t visible)
{
    CameraBindings().visible = visible;
}
// Only button 0 ever reports a release. It does so on every call while primaryReleased is set,
// because reading does not clear the flag.
std::int32_t SteeredMouseButtonUp(std::int32_t button)
{
    return button == 0 && CameraBindings().primaryReleased ? 1 : 0;
}

// Runs after the engine's environment has registered the engine's bodies and
// before any test, so the script side resolves these ones.
class CameraBindingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterInternalCall("OrvixEngine.Application::get_isPlaying",
                             reinterpret_cast<const void*>(&SteeredIsPlaying));
        RegisterInternalCall("OrvixEngine.Cursor::set_lockState",
                             reinterpret_cast<const void*>(&RecordCursorLockState));
        RegisterInternalCall("OrvixEngine.Cursor::set_visible",
                             reinterpret_cast<const void*>(&RecordCursorVisible));
        RegisterInternalCall("OrvixEngine.Input::GetMouseButtonUp",
                             reinterpret_cast<const void*>(&SteeredMouseButtonUp));
    }
};
::testing::Environment* const g_CameraBindingEnvironment =
    ::testing::AddGlobalTestEnvironment(new CameraBindingEnvironment);
} // namespace

void CameraRigTest::SetUp()
{
    // The tag search needs the tag names; the engine's shut-down destroys
    // the manager with the others.
    if (GetTagManager() == nullptr)
    {
        auto* tags = static_cast<TagManager*>(Object::CreateByClassID(
            TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, tags);
        tags->Reset();
        // Registering it as the global manager makes the check above skip creation while this one
        // lives.
        SetGlobalManager(kManagerTagManager, tags);
    }
    GameScriptTest::SetUp();
}

void CameraRigTest::TearDown()
{
    // The state is static and outlives the fixture, so a lock mode recorded by one test would
    // otherwise be read by the next. Back at -1, it again means that no call was recorded.
    CameraBindings() = CameraBindingState{};
    OrvixEngine::Time::set_timeScale(1.0f);
    GameScriptTest::TearDown();
}

RigParts CameraRigTest::MakeRig(OrvixEngine::Vector3 cameraLocal, bool withCamera)
{
    RigParts parts;
    // The root alone goes through Keep; the pivot and the camera hang below it.
    parts.rig = Keep(Make("Rig", nullptr, false));
    parts.pivot = Make("Pivot", parts.rig->get_transform());
    parts.camera = Make("Camera", parts.pivot->get_transform());
    parts.camera->get_transform()->set_localPosition(cameraLocal);
    if (withCamera)
        parts.camera->AddComponent<OrvixEngine::Camera>();
    return parts;
}

OrvixEngine::GameObject* CameraRigTest::MakePlayer(const char* name, OrvixEngine::Vector3 position)
{
    OrvixEngine::GameObject* player = Keep(Make(name));
    player->set_tag(Kelvandor::UtilityNames::PlayerTag());
    player->get_transform()->set_position(position);
    return player;
}
} // namespace KelvandorTests
