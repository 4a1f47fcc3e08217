// The occlusion tests' world: the scene-loading fixture with the occlusion
// module registered, scene settings made through the class factory, and our
// tome fixtures.
#pragma once

#include "Platform/Umbra/OcclusionTome.h"
#include "Runtime/Camera/Occlusion/SceneSettings.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Lighting/Occlusion/UmbraModule.h"
#include "tests/Runtime/Services/SceneManager/SceneLoadTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <vector>

constexpr const char* kDeprecatedOcclusionWarning =
    "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

class OcclusionTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        UmbraModule::Create();
    }
    void TearDown() override
    {
        SetGlobalManager(kManagerSceneSettings, nullptr);
        // The objects give their tomes back to the module first.
        SceneLoadTest::TearDown();
        UmbraModule::Destroy();
    }

    SceneSettings& MakeSettings(bool install = false)
    {
        auto* settings = static_cast<SceneSettings*>(Object::CreateByClassID(
            SceneSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        if (install)
            SetGlobalManager(kManagerSceneSettings, settings);
        return *settings;
    }

    static std::vector<std::uint8_t> Tome5() { return ReadHexFixture("Fixtures/Tome5.hex"); }
    static IUmbra& Umbra() { return *GetIUmbra(); }
};
