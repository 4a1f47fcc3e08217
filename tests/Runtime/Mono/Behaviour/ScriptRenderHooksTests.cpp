// What the camera side installs for script components: OnRenderObject
// through the camera registry's listeners and OnRenderImage as an image
// filter of the camera on the script's GameObject.
#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Checks how the camera side reaches script components and lets go of them. Scripts append each
// call to a shared log, so a test clears the log, triggers one thing and compares all the entries.
// OnRenderObject is invoked through the camera registry, which the fixture creates when none
// exists, while OnRenderImage is called through an entry in the final filters of a camera's render
// loop. Disabling or destroying a script must remove it from both paths.
typedef std::vector<std::string> Log;

class ScriptRenderHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetCameraRegistryPtr() == nullptr)
        {
            CreateCameraRegistry();
            m_MadeRegistry = true;
        }
        SetCurrentPhase("setup");
    }
    void TearDown() override
    {
        // Runs before the registry goes away, so what the reset tears down still has one to leave.
        ResetBehaviourTestWorld();
        // A registry that existed before SetUp is not this fixture's to destroy.
        if (m_MadeRegistry)
            DestroyCameraRegistry();
    }

    static MonoBehaviour* AddPainter(const char* name, Orvix::GameObject** made = nullptr)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject(name, true);
        if (made != nullptr)
            *made = gameObject;
        return AddTestScript(*gameObject, TestScriptClass("Painter"));
    }

    bool m_MadeRegistry = false;
};

TEST_F(ScriptRenderHookTest, OnRenderObjectRunsForEnabledScriptsInTheOrderTheyJoined)
{
    MonoBehaviour* first = AddPainter("First");
    MonoBehaviour* second = AddPainter("Second");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ScriptLog().clear();
    GetCameraRegistry().InvokeOnRenderObject();
    EXPECT_EQ((Log{"OnRenderObject First@setup", "OnRenderObject Second@setup"}), ScriptLog());

    // Re-enabling moves a script to the end; a disabled or destroyed one is
    // not called.
    first->SetEnabled(false);
    // Off and on again takes First out and lets it join behind Second, so the expected order
    // flips.
    first->SetEnabled(true);
    ScriptLog().clear();
    GetCameraRegistry().InvokeOnRenderObject();
    EXPECT_EQ((Log{"OnRenderObject Second@setup", "OnRenderObject First@setup"}), ScriptLog());
    second->SetEnabled(false);
    // Second is alive but disabled and First was enabled until destroyed, so the empty log below
    // covers both ways of leaving.
    DestroyObjectChecked(first);
    ScriptLog().clear();
    GetCameraRegistry().InvokeOnRenderObject();
    EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(ScriptRenderHookTest, OnRenderImageIsAFilterOfTheCameraWhileTheScriptIsEnabled)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Eye", true);
    auto* camera = dynamic_cast<Camera*>(AddComponentByName(*gameObject, "Camera", nullptr));
    ASSERT_NE(nullptr, camera);
    ASSERT_NE(nullptr, camera->GetRenderLoop());
    // Held by reference, so the size checks below see the list change as the script is toggled.
    ImageFilters& filters = camera->GetRenderLoop()->imageFilters;
    MonoBehaviour* painter = AddTestScript(*gameObject, TestScriptClass("Painter"));
    ASSERT_NE(nullptr, painter);
    ASSERT_EQ(1u, filters.finalFilters.size());
    EXPECT_TRUE(filters.opaqueFilters.empty());
    ScriptLog().clear();
    // The entry carries its own component, which goes to the callback as the first argument.
    const ImageFilter filter = filters.finalFilters[0];
    filter.callback(filter.component, nullptr, nullptr);
    EXPECT_EQ((Log{"OnRenderImage Eye@setup"}), ScriptLog());

    painter->SetEnabled(false);
    EXPECT_TRUE(filters.finalFilters.empty());
    painter->SetEnabled(true);
    EXPECT_EQ(1u, filters.finalFilters.size());
    DestroyObjectChecked(painter);
    EXPECT_TRUE(filters.finalFilters.empty()) << "no filter may outlive its script";
}
} // namespace
