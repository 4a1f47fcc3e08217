// On a headless Mesa context with back faces culled: two cubes combined by
// InternalCombineVertices and InternalCombineIndices, one of them mirrored,
// drawn through their mesh renderers' static batch run show the same pixels
// as the two cubes drawn one by one with their matrices.
#include "Runtime/Camera/StaticBatching/StaticBatchingUtility.h"

#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "tests/Support/BatchingRenderers.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kPixelSize = 32;

// A cube of side 2 around the origin: the z = -1 face red, the z = +1 face
// green, every face wound counter-clockwise seen from outside.
MeshPtr ColouredCube()
{
    const std::vector<Vector3f> corners = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                           {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const ColorRGBA32 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const std::vector<ColorRGBA32> colours = {red, red, red, red, green, green, green, green};
    const std::vector<std::uint16_t> faces = {
        0, 2, 1, 1, 2, 3,  // z = -1
        4, 5, 6, 5, 7, 6,  // z = +1
        0, 1, 4, 1, 5, 4,  // y = -1
        2, 6, 3, 3, 6, 7,  // y = +1
        0, 4, 2, 2, 4, 6,  // x = -1
        1, 3, 5, 3, 7, 5,  // x = +1
    };
    return MakeMesh(corners, {faces}, kPrimitiveTriangles, colours);
}

Matrix4x4f CubePlacement(float x, float y, float scaleX)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = scaleX;
    m.Get(1, 1) = 0.25f;
    m.Get(2, 2) = 0.25f;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    return m;
}

class StaticBatchingPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        m_Device = m_Mesa.Create(kPixelSize);
        ASSERT_NE(m_Device, nullptr);
        GfxRasterState cullBack;
        cullBack.cullMode = kCullBack;
        m_Device->SetRasterState(m_Device->CreateRasterState(cullBack));
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
    }
    void TearDown() override
    {
        StopEngineObjectsForTest();
        m_Mesa.Destroy();
    }

    std::vector<std::uint8_t> Capture()
    {
        std::vector<std::uint8_t> pixels(kPixelSize * kPixelSize * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kPixelSize, kPixelSize, pixels.data()));
        m_Device->EndFrame();
        return pixels;
    }
    std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        const auto at = pixels.begin() + (y * kPixelSize + x) * 4;
        return std::vector<std::uint8_t>(at, at + 4);
    }

    GfxDeviceGLES* m_Device = nullptr;
    MesaDrawingDevice m_Mesa;
    ChannelAssigns m_Channels;
};
} // namespace

TEST_F(StaticBatchingPixelTest, TwoCombinedCubesDrawLikeTheCubesDrawnOneByOne)
{
    MeshPtr cube = ColouredCube();
    const Matrix4x4f placements[2] = {CubePlacement(-0.5f, -0.5f, 0.25f), CubePlacement(0.5f, 0.25f, -0.25f)};

    MeshInstance vertexRecords[2] = {};
    SubMeshInstance indexRecords[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        vertexRecords[i].meshInstanceID = cube->GetInstanceID();
        vertexRecords[i].transform = placements[i];
        vertexRecords[i].lightmapScaleOffset = Vector4f(1, 1, 0, 0);
        vertexRecords[i].realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
        indexRecords[i].meshInstanceID = cube->GetInstanceID();
        indexRecords[i].vertexOffset = 8 * i;
        indexRecords[i].transform = placements[i];
    }
    MeshPtr combined(InternalCombineVertices(vertexRecords, 2, "Combined Mesh"));
    ASSERT_NE(combined, nullptr);
    InternalCombineIndices(indexRecords, 2, *combined);
    ASSERT_EQ(combined->GetSubMeshCount(), 2u);

    // Each renderer draws its own sub-mesh of the combined mesh, which is
    // already in world space.
    MeshRenderer* parts[2];
    RenderNode batchedNodes[2];
    for (int i = 0; i < 2; ++i)
    {
        parts[i] = &MakeMeshRenderer(combined.get());
        parts[i]->SetSubsetIndex(0, i);
        batchedNodes[i].worldMatrix.SetIdentity();
        batchedNodes[i].renderer = parts[i];
        batchedNodes[i].subMeshIndex = std::uint32_t(i);
    }
    ASSERT_EQ(parts[0]->GetStaticBatchMeshID(), combined->GetInstanceID());

    BeginBlueFrame(*m_Device, kPixelSize);
    m_Device->GetFrameStats().Reset();
    DrawRenderNodesBatched(batchedNodes, 2, true, m_Channels);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().staticBatching.batches, 1);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().staticBatching.objects, 2);
    const std::vector<std::uint8_t> batched = Capture();

    MeshRecord first(cube.get()), second(cube.get());
    RenderNode separateNodes[2];
    separateNodes[0].worldMatrix = placements[0];
    separateNodes[0].renderer = &first;
    separateNodes[1].worldMatrix = placements[1];
    separateNodes[1].renderer = &second;
    // The mirrored cube is drawn with its front faces turned around.
    separateNodes[1].flags = kRenderNodeNoDynamicBatching;
    BeginBlueFrame(*m_Device, kPixelSize);
    DrawRenderNodesBatched(separateNodes, 2, false, m_Channels);
    const std::vector<std::uint8_t> separate = Capture();

    EXPECT_EQ(batched, separate);
    // Pixel (8, 8) lies in the first cube, (24, 20) in the mirrored one,
    // (16, 28) in neither; both cubes show the same face.
    const std::vector<std::uint8_t> blue = {0, 0, 255, 255};
    EXPECT_NE(Pixel(separate, 8, 8), blue);
    EXPECT_EQ(Pixel(separate, 8, 8), Pixel(separate, 24, 20));
    EXPECT_EQ(Pixel(separate, 16, 28), blue);
}
