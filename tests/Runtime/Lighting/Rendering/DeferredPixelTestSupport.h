// The deferred paths' pixel tests' world on headless Mesa: a cube mesh,
// the graphics settings and shader services, a camera-event hook, and one
// frame's centre pixel.
#pragma once

#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <string>
#include <vector>


// A cube of side 2 centred at centre, one normal per face, wound clockwise
// seen from outside.
inline Mesh& MakeCube(const Vector3f& centre)
{
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Vector3f> positions, vertexNormals;
    std::vector<std::int32_t> triangles;
    for (const Vector3f& n : normals)
    {
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(n, u);
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            positions.push_back(centre + n + u * corner[0] + v * corner[1]);
            vertexNormals.push_back(n);
        }
        for (std::int32_t index : {0, 1, 2, 0, 2, 3})
            triangles.push_back(first + index);
    }
    mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
    mesh.SetNormals(vertexNormals.data(), static_cast<std::uint32_t>(vertexNormals.size()));
    mesh.SetTriangles(triangles.data(), static_cast<std::uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

class DeferredPixelTest : public CameraRenderMesaTest
{
protected:
    DeferredPixelTest(int pixelSize, void (*onEvent)(Camera&, CameraEvent))
        : CameraRenderMesaTest(pixelSize), m_PixelSize(pixelSize), m_OnEvent(onEvent)
    {
    }
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa == nullptr)
            return;
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.executeCommandBuffers = m_OnEvent;
        SetCameraRenderHooks(hooks);
        m_Mapper = CreateShaderServicesForTest();
        if (GetLightManagerPtr() == nullptr)
            CreateLightManager();
        if (GetGraphicsSettings() == nullptr)
        {
            m_Settings = static_cast<GraphicsSettings*>(Object::CreateByClassID(
                GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
            SetGlobalManager(kManagerGraphicsSettings, m_Settings);
        }
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
        {
            if (m_Settings != nullptr)
                SetGlobalManager(kManagerGraphicsSettings, nullptr);
            SetCameraRenderHooks(m_SavedHooks);
            DestroyShaderServicesForTest(m_Mapper);
        }
        CameraRenderMesaTest::ReleaseWorld();
    }

    // The centre pixel of one frame of the camera into the target.
    std::vector<std::uint8_t> RenderCentre(Camera& camera, RenderTexture& target)
    {
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        EXPECT_TRUE(output.isCulled);
        m_Mesa->BeginFrame();
        camera.Render(output, GetGlobalShaderState(), nullptr, kRenderFlagSetupTarget);
        EXPECT_TRUE(SetRenderTextureActive(&target, 0, -1, 0));
        Image image(m_PixelSize, m_PixelSize, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, m_PixelSize, m_PixelSize, 0, 0));
        m_Mesa->EndFrame();
        output.WaitForJobs();
        output.Release();
        camera.CleanupAfterRender(nullptr);
        const std::uint8_t* pixel = image.GetRowPtr(m_PixelSize / 2) + 4 * (m_PixelSize / 2);
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    const int m_PixelSize;
    void (*m_OnEvent)(Camera&, CameraEvent);
    CameraRenderHooks m_SavedHooks;
    ScriptMapper* m_Mapper = nullptr;
    GraphicsSettings* m_Settings = nullptr;
};


inline void ExpectNearPixel(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                     int tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "channel " << c;
}
