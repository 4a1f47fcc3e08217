// On a headless Mesa context: one two-bone mesh skinned on the CPU through
// the device's jobs and on the device through transform feedback fills both
// output buffers alike, and the device's output draws where the bones moved
// the mesh.
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Skinning/SkinningTestSupport.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kSkinMesaSize = 32;

class SkinningMesaTest : public SkinningTest
{
protected:
    void InstallDevice() override
    {
        m_Gles = m_Mesa.Create(kSkinMesaSize);
        m_Settings = NewObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault);
        m_Settings->AllocateInstanceID();
        m_Settings->gpuSkinning = true;
        SetGlobalManager(kManagerPlayerSettings, m_Settings);
    }
    void RemoveDevice() override
    {
        if (m_Gles != nullptr)
        {
            for (GPUSkinPoseBuffer* pose : m_Poses)
                m_Gles->DeleteGPUSkinPoseBuffer(pose);
            // The meshes' device buffers go with the device.
        }
        m_Mesa.Destroy();
        SetGlobalManager(kManagerPlayerSettings, nullptr);
        DestroyObjectNow(m_Settings);
    }
    static std::vector<float> ReadBack(VertexBuffer* buffer)
    {
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer();
        const int size = static_cast<int>(buffer->GetSizeBytes());
        std::vector<float> floats(static_cast<std::size_t>(size) / 4);
        const void* mapped = data->Map(0, size, GL_MAP_READ_BIT);
        if (mapped == nullptr)
            return {};
        std::memcpy(floats.data(), mapped, floats.size() * 4);
        data->Unmap();
        return floats;
    }

    MesaDrawingDevice m_Mesa;
    GfxDeviceGLES* m_Gles = nullptr;
    PlayerSettings* m_Settings = nullptr;
    std::vector<GPUSkinPoseBuffer*> m_Poses;
};

TEST_F(SkinningMesaTest, CpuJobsAndTransformFeedbackSkinTheSameAndTheOutputDraws)
{
    ASSERT_NE(m_Gles, nullptr);
    if (!GetDeviceCaps().hasTransformFeedback)
        GTEST_SKIP() << "no transform feedback";
    // A triangle in the left half with up-pointing normals; every vertex
    // 0.25 on a bone that moves it right by 0.8, 0.75 on one that moves it
    // right by 1.2: 1.1 in all.
    const std::vector<Vector3f> positions = {Vector3f(-0.9f, -0.6f, 0.0f), Vector3f(-0.1f, -0.6f, 0.0f),
                                             Vector3f(-0.5f, 0.6f, 0.0f)};
    const std::vector<BoneInfluence> influences(3, BoneInfluence{{0.25f, 0.75f, 0.0f, 0.0f}, {0, 1, 0, 0}});
    std::vector<SkinnedMeshRenderer*> renderers;
    for (const bool onDevice : {false, true})
    {
        Mesh& mesh = SkinnedMesh(positions, kVertex | kNormal, influences, 2);
        const std::vector<Vector3f> normals(3, Vector3f(0.0f, 1.0f, 0.0f));
        mesh.SetNormals(normals.data(), 3);
        const std::uint16_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
        mesh.UploadMeshData();
        SkinnedMeshRenderer& renderer = Renderer(mesh, {Vector3f(0.8f, 0.0f, 0.0f), Vector3f(1.2f, 0.0f, 0.0f)});
        renderer.SetQuality(2);
        if (onDevice)
        {
            GPUSkinPoseBuffer* pose = m_Gles->CreateGPUSkinPoseBuffer();
            ASSERT_NE(nullptr, pose);
            m_Poses.push_back(pose);
            renderer.SetGPUPoseBuffer(pose);
            EXPECT_TRUE(renderer.CanSkinOnGPU());
        }
        AddToSkinnedRendererList(renderer);
        renderers.push_back(&renderer);
    }
    m_Gles->BeginFrame();
    UpdateSkinnedRenderers(false, nullptr);
    ASSERT_NE(0u, renderers[0]->GetDeviceSkinFence());
    EXPECT_EQ(0u, renderers[1]->GetDeviceSkinFence()) << "skinned on the device, no job";
    m_Gles->CompleteSkinningJob(renderers[0]->GetDeviceSkinFence());
    const std::vector<float> cpu = ReadBack(renderers[0]->GetOutputBuffer());
    const std::vector<float> gpu = ReadBack(renderers[1]->GetOutputBuffer());
    ASSERT_EQ(18u, cpu.size());
    ASSERT_EQ(cpu.size(), gpu.size());
    for (std::size_t i = 0; i < cpu.size(); ++i)
        EXPECT_NEAR(cpu[i], gpu[i], 1e-5f) << "float " << i;
    EXPECT_NEAR(0.2f, cpu[0], 1e-5f);
    EXPECT_NEAR(1.0f, cpu[4], 1e-5f);
    m_Gles->EndFrame();

    // The device's output drawn with its normals as colours lights the
    // right half green.
    const std::vector<std::uint8_t> pixels =
        DrawPositionColourTriangle(m_Mesa, renderers[1]->GetOutputBuffer(), kSkinMesaSize);
    auto pixel = [&](int x, int y) { return PixelOf(pixels, kSkinMesaSize, x, y); };
    // Mid-height the triangle spanned x -0.7 to -0.3; it now spans 0.4 to 0.8.
    EXPECT_EQ(pixel(25, 16), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(8, 16), (std::vector<int>{0, 0, 255}));

    for (SkinnedMeshRenderer* renderer : renderers)
        RemoveFromSkinnedRendererList(*renderer);
}
} // namespace
