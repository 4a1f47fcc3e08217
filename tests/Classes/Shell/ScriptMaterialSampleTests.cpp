// A material made by script code from the sample cube's forward shader, given
// a colour by name and put on the cube with Renderer.material, on the pixels
// the player draws on headless Mesa: the cube's centre shows the lit value of
// that colour.
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
int ScriptMaterialByte(float value)
{
    return static_cast<int>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void StopScriptMaterialCube(const Orvix::GameObject& cube)
{
    for (int i = 0; i < cube.GetComponentCount(); ++i)
    {
        if (auto* script = dynamic_cast<MonoBehaviour*>(cube.GetComponentPtrAtIndex(i)))
        {
            if (auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance()))
                spinner->speed = 0.0f;
        }
    }
}
} // namespace

TEST(ScriptMaterialSample, AScriptMadeMaterialColoursTheLitCube)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    InProcessPlayer::HideGUIPanel();
    auto* cube = InProcessPlayer::FindComponentOn<MeshRenderer>("Cube");
    auto* light = InProcessPlayer::FindComponentOn<Light>("Directional Light");
    ASSERT_NE(nullptr, cube);
    ASSERT_NE(nullptr, light);
    StopScriptMaterialCube(*cube->GetGameObjectPtr());

    // Script code: new Material(renderer.sharedMaterial.shader), a colour by
    // name, then renderer.material.
    auto* renderer = reinterpret_cast<OrvixEngine::Renderer*>(GetOrCreateManagedWrapper(cube));
    OrvixEngine::Shader* shader = renderer->get_sharedMaterial()->get_shader();
    ASSERT_NE(nullptr, shader);
    auto* made = ScriptNew<OrvixEngine::Material>(shader);
    const OrvixEngine::Color chosen{0.2f, 0.45f, 0.95f, 1.0f};
    made->SetColor(ScriptStringNew("_Color"), chosen);
    renderer->set_material(made);
    auto* native = dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(cube->GetMaterialID(0)));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(made->GetInstanceID(), native->GetInstanceID());
    EXPECT_STREQ("Orvix/Forward Diffuse", native->GetName());
    PlayerRunFrame();

    // The face the centre sees faces the camera (-z): colour x (ambient +
    // N.L x light), the sample's probe holding only its constant term.
    const SphericalHarmonicsL2& probe = GetRenderSettings()->GetAmbientProbe();
    const float diffuse = std::max(0.0f, light->GetWorldDirection().z);
    const ColorRGBAf& lightColor = light->GetFinalColor();
    const int expected[3] = {ScriptMaterialByte(chosen.r * (probe.Get(0, 0) + diffuse * lightColor.r)),
                             ScriptMaterialByte(chosen.g * (probe.Get(1, 0) + diffuse * lightColor.g)),
                             ScriptMaterialByte(chosen.b * (probe.Get(2, 0) + diffuse * lightColor.b))};
    std::uint8_t centre[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(16, 16, 1, 1, centre));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], centre[c], 3) << "channel " << c;

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
