// Fixture of the light tests: the camera tests' engine set-up (classes,
// registry, a matrix-keeping device) plus the light list and the halo
// manager, lights on fresh GameObjects and the project's colour space.
#pragma once

#include "Runtime/Camera/Halo/HaloManager.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"

class LightTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateLightManager();
        CreateHaloManager();
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        DestroyHaloManager();
        DestroyLightManager();
    }

    // An enabled light of the type on its own GameObject (with a Transform),
    // active or not.
    Light& MakeLight(int type, bool active = true)
    {
        Orvix::GameObject& gameObject = MakeGameObject("light", false);
        auto& light = *static_cast<Light*>(Object::CreateByClassID(
            Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        light.Reset();
        light.SetType(type);
        AttachComponent(gameObject, light);
        light.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        if (active)
            gameObject.Activate();
        return light;
    }

    // The on-screen visible entry of a new light of the type and render mode
    // at the position.
    VisibleLight MakeVisibleLight(int type, int renderMode, const Vector3f& position)
    {
        Light& light = MakeLight(type);
        light.GetTransformPtr()->SetPosition(position);
        light.SetRenderMode(renderMode);
        light.Precalc();
        VisibleLight visible;
        visible.light = &light;
        visible.type = type;
        visible.renderMode = renderMode;
        visible.cullingMask = 0xFFFFFFFFu;
        visible.position = position;
        visible.range = light.GetRange();
        visible.onScreen = 1;
        return visible;
    }

    // 0 gamma, 1 linear.
    void SetColorSpace(int space)
    {
        if (m_PlayerSettings == nullptr)
        {
            m_PlayerSettings = static_cast<PlayerSettings*>(Object::CreateByClassID(
                PlayerSettings::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            SetGlobalManager(kManagerPlayerSettings, m_PlayerSettings);
        }
        m_PlayerSettings->m_ActiveColorSpace = space;
    }

    PlayerSettings* m_PlayerSettings = nullptr;
};
