// On a headless Mesa context: two meshes merged into one dynamic batch show
// the same pixels as the same meshes drawn one at a time with their matrices
// (straight through DrawBuffers, and through the batch drawer's single path),
// on the GLES device and through the threaded client.
#include "Runtime/Camera/Batching/BatchRenderNodes.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "tests/Support/BatchingRenderers.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kSize = 32;

// Parameter: drawing through the threaded client.
class BatchRenderNodesMesa : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_Device = m_Mesa.Create(kSize, GetParam());
        ASSERT_NE(m_Device, nullptr);
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
    }
    void TearDown() override { m_Mesa.Destroy(); }

    std::vector<std::uint8_t> Capture()
    {
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }
    std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const auto at = pixels.begin() + (y * kSize + x) * 4;
        return std::vector<std::uint8_t>(at, at + 4);
    }

    // The render thread's counters, as the client hands them over.
    const GfxStatsCounters& Counters()
    {
        m_Device->SynchronizeStats();
        m_Device->WaitOnCPUFence(m_Device->InsertCPUFence());
        m_Device->SynchronizeStats();
        return m_Device->GetFrameStats().GetCounters();
    }

    GfxDevice* m_Device = nullptr;
    MesaClientDevice m_Mesa;
    ChannelAssigns m_Channels;
};

// A square of side 0.5 with its corner at the origin, in one colour. Edges on
// pixel boundaries keep CPU and GPU transforms from disagreeing about a pixel.
MeshPtr Square(ColorRGBA32 colour)
{
    return MakeMesh({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}}, {{0, 1, 2, 2, 1, 3}},
                    kPrimitiveTriangles, {colour, colour, colour, colour});
}
} // namespace

TEST_P(BatchRenderNodesMesa, DynamicBatchMatchesTheMeshesDrawnSeparately)
{
    MeshPtr red = Square({255, 0, 0});
    MeshPtr green = Square({0, 255, 0});
    MeshRecord a(red.get()), b(green.get());
    RenderNode nodes[2];
    nodes[0].worldMatrix = Translation(-0.75f, -0.75f, 0);
    nodes[0].renderer = &a;
    nodes[1].worldMatrix = Translation(0.25f, 0.125f, 0);
    nodes[1].renderer = &b;

    BeginBlueFrame(*m_Device, kSize);
    DrawRenderNodesBatched(nodes, 2, true, m_Channels);
    const GfxStatsCounters& counters = Counters();
    EXPECT_EQ(counters.dynamicBatching.batches, 1);
    EXPECT_EQ(counters.dynamicBatching.objects, 2);
    const std::vector<std::uint8_t> batched = Capture();

    BeginBlueFrame(*m_Device, kSize);
    for (int i = 0; i < 2; ++i)
    {
        Mesh& mesh = *static_cast<MeshRecord*>(nodes[i].renderer)->GetMesh();
        MeshBuffers buffers;
        ASSERT_TRUE(mesh.GetMeshBuffers(buffers, m_Channels.GetSourceMap(), nullptr, false));
        const SubMeshDrawRange sub = mesh.GetSubMeshDrawRange(0, false);
        DrawBuffersRange range;
        range.indexCount = sub.indexCount;
        range.vertexCount = sub.vertexCount;
        m_Device->SetWorldMatrix(nodes[i].worldMatrix);
        m_Device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount,
                              &range, 1, buffers.vertexDecl, m_Channels);
    }
    const std::vector<std::uint8_t> separate = Capture();

    // The batch drawer's own one-by-one path draws the same.
    BeginBlueFrame(*m_Device, kSize);
    DrawRenderNodesBatched(nodes, 2, false, m_Channels);
    const std::vector<std::uint8_t> oneByOne = Capture();

    EXPECT_EQ(batched, separate);
    EXPECT_EQ(oneByOne, separate);
    // Pixel (4, 4) lies in the red square, (22, 20) in the green one, (16, 4) in neither.
    EXPECT_EQ(Pixel(batched, 4, 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(batched, 22, 20), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(batched, 16, 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Client, BatchRenderNodesMesa, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
