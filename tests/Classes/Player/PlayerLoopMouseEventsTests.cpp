// PlayerLoop hands the pointer to the scripts once per playing frame, after
// the fixed steps and just before Update, asking them to skip cameras that
// render into a texture, and only when some script uses the pointer
// messages. Recording bodies stand in for the input and camera bindings
// that SendMouseEvents calls; one camera renders into a texture, so looking
// at its rectangle would show a pass that did not skip it.
#include "Classes/Player/PlayerLoop.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/CountingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using OrvixEngine::Rect;
using OrvixEngine::Vector3;

// Shared by the script bodies, the two hooks and the test. They are plain functions without a
// context argument, so the record has to be a global.
std::vector<std::string> s_Steps;
// Static storage: the collector sees both wrappers.
OrvixEngine::Camera* g_Camera = nullptr;
OrvixEngine::RenderTexture* g_Target = nullptr;

// Stands for the whole mouse pass in the record. The expected lists hold "mouse events" at most
// once, so a second count query in one frame would fail the comparison.
std::int32_t CameraCountBody()
{
    s_Steps.push_back("mouse events");
    return 1;
}
// Fills exactly the one element that the count of 1 promises; the array must already have room for
// it.
std::int32_t AllCamerasBody(ScriptArray<OrvixEngine::Camera*>* cameras)
{
    cameras->At(0) = g_Camera;
    return 1;
}
// A non-null answer for whichever camera is asked about makes it one that renders into a texture.
OrvixEngine::RenderTexture* TargetTextureBody(OrvixEngine::Camera*)
{
    return g_Target;
}
// No expected list contains this step, so a single call fails the case. The rectangle is still
// written, so the caller reads a defined value.
void PixelRectBody(OrvixEngine::Camera*, Rect* rect)
{
    s_Steps.push_back("texture camera looked at");
    *rect = Rect{};
}
void MousePositionBody(Vector3* position)
{
    *position = Vector3{};
}
// Registered for both button queries: zero means no button is down or newly pressed.
std::int32_t MouseButtonBody(std::int32_t)
{
    return 0;
}

// The pointer is merely non-zero; there is no native object behind it. That suffices because the
// bodies above ignore the camera they are given, and nothing may dereference it.
template <class T> T* LiveWrapper()
{
    T* wrapper = ScriptAllocate<T>();
    wrapper->m_InstanceID = 7;
    wrapper->m_CachedPtr = reinterpret_cast<void*>(0x1000);
    return wrapper;
}

class LosableDevice : public CountingDevice
{
public:
    bool valid = true;
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override { return false; }
};

class PlayerLoopMouseEvents : public ::testing::Test
{
protected:
    // Registering once is enough: the bodies read g_Camera and g_Target when called, so they pick
    // up the wrappers SetUp makes for each test.
    static void SetUpTestSuite()
    {
        RegisterInternalCall("OrvixEngine.Camera::get_allCamerasCount", (const void*)&CameraCountBody);
        RegisterInternalCall("OrvixEngine.Camera::GetAllCameras", (const void*)&AllCamerasBody);
        RegisterInternalCall("OrvixEngine.Camera::get_targetTexture", (const void*)&TargetTextureBody);
        RegisterInternalCall("OrvixEngine.Camera::INTERNAL_get_pixelRect", (const void*)&PixelRectBody);
        RegisterInternalCall("OrvixEngine.Input::INTERNAL_get_mousePosition",
                             (const void*)&MousePositionBody);
        RegisterInternalCall("OrvixEngine.Input::GetMouseButtonDown", (const void*)&MouseButtonBody);
        RegisterInternalCall("OrvixEngine.Input::GetMouseButton", (const void*)&MouseButtonBody);
    }
    void SetUp() override
    {
        g_Camera = LiveWrapper<OrvixEngine::Camera>();
        g_Target = LiveWrapper<OrvixEngine::RenderTexture>();
        m_Settings = static_cast<BuildSettings*>(Object::CreateByClassID(
            BuildSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // PlayerLoop is not handed the settings, so the flag the test flips on m_Settings reaches
        // it through this manager slot.
        SetGlobalManager(kManagerBuildSettings, m_Settings);
        ResetPlayerLoopState();
        SetGfxDevice(&m_Device);
        // These two hooks bracket the mouse pass: a call that came too early or too late would
        // land outside the pair.
        GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook] = [] { s_Steps.push_back("fixed steps done"); };
        GetPlayerLoopHooks().slots[kAfterMouseEventsHook] = [] { s_Steps.push_back("before Update"); };
        s_Steps.clear();
    }
    void TearDown() override
    {
        GetPlayerLoopHooks() = PlayerLoopHooks{};
        SetGfxDevice(nullptr);
        ResetPlayerLoopState();
        // The slot is emptied before the object is destroyed, so the manager table does not keep a
        // dangling pointer.
        SetGlobalManager(kManagerBuildSettings, nullptr);
        DestroyObjectNow(m_Settings);
        g_Camera = nullptr;
        g_Target = nullptr;
    }

    BuildSettings* m_Settings = nullptr;
    LosableDevice m_Device;
};

TEST_F(PlayerLoopMouseEvents, CalledBetweenTheFixedStepsAndUpdateOnlyWhenScriptsUseIt)
{
    using Steps = std::vector<std::string>;
    struct Case
    {
        bool usesOnMouseEvents;
        bool deviceValid;
        Steps expected;
        const char* what;
    };
    // The second case differs from the first only in the flag, the third only in the device, so a
    // failure points to one condition.
    const Case cases[] = {
        {true, true, {"fixed steps done", "mouse events", "before Update"}, "used"},
        {false, true, {"fixed steps done", "before Update"}, "no script uses them"},
        {true, false, {}, "a lost device skips the playing steps"},
    };
    for (const Case& c : cases)
    {
        ReportCapture quiet;
        s_Steps.clear();
        m_Settings->usesOnMouseEvents = c.usesOnMouseEvents;
        m_Device.valid = c.deviceValid;
        // Batch mode with rendering off: the pointer messages do not depend on the frame being
        // drawn.
        PlayerLoop(true, false, nullptr);
        EXPECT_EQ(c.expected, s_Steps) << c.what;
    }
}
} // namespace
