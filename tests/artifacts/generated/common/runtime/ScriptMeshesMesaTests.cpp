// On a headless Mesa context: a mesh built by script code on a new
// GameObject lights exactly the pixels it covers, and two cubes combined by
// StaticBatchingUtility.Combine draw the same pixels in one draw call where
// they took two.
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/ScriptMeshesSupport.h"

#include <vector>

namespace
{
using namespace ScriptMeshTesting;

constexpr int kMesaSize = 16;

// One device for the suite: vertex formats keep the declarations they made
// on the device for the whole run.
class ScriptMeshesMesa : public ScriptWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        s_Mesa = new MesaDrawingDevice();
        s_Device = s_Mesa->Create(kMesaSize);
    }
    static void TearDownTestSuite()
    {
        s_Mesa->Destroy();
        delete s_Mesa;
        s_Mesa = nullptr;
        s_Device = nullptr;
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_Device);
        m_Device = s_Device;
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
    }

    // A GameObject made by script code with a filter and a renderer on mesh.
    OrvixEngine::MeshRenderer* MakeDrawn(const char* name, OrvixEngine::Mesh* mesh, Vector3 position, float scale)
    {
        auto* go = Keep(ScriptNew<GameObject>(Str(name)));
        go->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
        auto* renderer = go->AddComponent<OrvixEngine::MeshRenderer>();
        go->get_transform()->set_position(position);
        go->get_transform()->set_localScale(Vector3{scale, scale, scale});
        return renderer;
    }

    // Each renderer's first slot as the engine's queue would draw it.
    static RenderNode NodeOf(OrvixEngine::MeshRenderer* renderer)
    {
        ::MeshRenderer* native = NativeOf<::MeshRenderer>(renderer);
        AABB bounds;
        native->GetWorldAABB(bounds);
        RenderNode node;
        node.worldMatrix = native->GetTransformInfo().worldMatrix;
        node.renderer = native;
        node.subMeshIndex = static_cast<std::uint32_t>(native->GetSubMeshIndex(0));
        return node;
    }

    // The device's draw calls during draw (its counters run on across frames).
    template <class F> int DrawCallsOf(F&& draw)
    {
        const int before = m_Device->GetFrameStats().GetCounters().draw.calls;
        draw();
        return m_Device->GetFrameStats().GetCounters().draw.calls - before;
    }

    std::vector<std::uint8_t> Capture()
    {
        std::vector<std::uint8_t> pixels(kMesaSize * kMesaSize * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kMesaSize, kMesaSize, pixels.data()));
        return pixels;
    }

    // Pixels of that colour, and how many of them lie outside the rectangle
    // [x0, x1] x [y0, y1].
    static int CountColor(const std::vector<std::uint8_t>& pixels, Color32 color, int x0, int x1, int y0, int y1,
                          int& outside)
    {
        int inside = 0;
        outside = 0;
        for (int y = 0; y < kMesaSize; ++y)
            for (int x = 0; x < kMesaSize; ++x)
            {
                const std::uint8_t* p = &pixels[std::size_t((y * kMesaSize + x) * 4)];
                if (p[0] != color.r || p[1] != color.g || p[2] != color.b)
                    continue;
                (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside) += 1;
            }
        return inside;
    }

    static inline MesaDrawingDevice* s_Mesa = nullptr;
    static inline GfxDeviceGLES* s_Device = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    ChannelAssigns m_Channels;
};

TEST_F(ScriptMeshesMesa, AScriptBuiltMeshLightsThePixelsItCovers)
{
    auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
    mesh->set_vertices(ArrayOf<Vector3>({{-0.5f, -0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0}, {-0.5f, 0, 0}}));
    mesh->set_triangles(ArrayOf<std::int32_t>({0, 1, 2, 0, 2, 3}));
    mesh->set_colors32(Filled<Color32>(4, {255, 0, 0, 255}));
    OrvixEngine::MeshRenderer* renderer = MakeDrawn("built", mesh, Vector3{0, 0, 0}, 1.0f);

    BeginBlueFrame(*m_Device, kMesaSize);
    const RenderNode node = NodeOf(renderer);
    m_Device->SetWorldMatrix(node.worldMatrix);
    NativeOf<::MeshRenderer>(renderer)->Render(static_cast<int>(node.subMeshIndex), m_Channels);
    const std::vector<std::uint8_t> pixels = Capture();
    m_Device->EndFrame();

    // Clip space -0.5 .. 0 on both axes: pixel centres 4 to 7.
    int outside = 0;
    EXPECT_EQ(16, CountColor(pixels, {255, 0, 0, 255}, 4, 7, 4, 7, outside));
    EXPECT_EQ(0, outside);
}

TEST_F(ScriptMeshesMesa, CombinedCubesDrawTheSamePixelsInOneDrawCall)
{
    // A unit cube of eight coloured corners.
    auto* cube = Keep(ScriptNew<OrvixEngine::Mesh>());
    cube->set_vertices(ArrayOf<Vector3>({{-0.5f, -0.5f, -0.5f},
                                         {0.5f, -0.5f, -0.5f},
                                         {-0.5f, 0.5f, -0.5f},
                                         {0.5f, 0.5f, -0.5f},
                                         {-0.5f, -0.5f, 0.5f},
                                         {0.5f, -0.5f, 0.5f},
                                         {-0.5f, 0.5f, 0.5f},
                                         {0.5f, 0.5f, 0.5f}}));
    cube->set_triangles(ArrayOf<std::int32_t>({0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5}));
    cube->set_colors32(Filled<Color32>(8, {0, 255, 0, 255}));
    OrvixEngine::MeshRenderer* left = MakeDrawn("left", cube, Vector3{-0.5f, -0.25f, 0}, 0.5f);
    OrvixEngine::MeshRenderer* right = MakeDrawn("right", cube, Vector3{0.5f, 0.25f, 0}, 0.5f);

    BeginBlueFrame(*m_Device, kMesaSize);
    RenderNode separate[2] = {NodeOf(left), NodeOf(right)};
    EXPECT_EQ(2, DrawCallsOf([&] { DrawRenderNodesBatched(separate, 2, false, m_Channels); }));
    const std::vector<std::uint8_t> before = Capture();
    m_Device->EndFrame();

    OrvixEngine::StaticBatchingUtility::Combine(
        ArrayOf<GameObject*>({left->get_gameObject(), right->get_gameObject()}), nullptr);
    ASSERT_NE(0, left->get_staticBatchIndex());
    ASSERT_NE(0, right->get_staticBatchIndex());
    ::Mesh* combined = NativeOf<::MeshRenderer>(left)->GetCachedMesh();
    ASSERT_NE(NativeOf<::Mesh>(cube), combined);
    m_Made.push_back(combined->GetInstanceID());

    BeginBlueFrame(*m_Device, kMesaSize);
    RenderNode batched[2] = {NodeOf(left), NodeOf(right)};
    const int staticBatches = m_Device->GetFrameStats().GetCounters().staticBatching.batches;
    EXPECT_EQ(1, DrawCallsOf([&] { DrawRenderNodesBatched(batched, 2, false, m_Channels); }));
    EXPECT_EQ(staticBatches + 1, m_Device->GetFrameStats().GetCounters().staticBatching.batches);
    const std::vector<std::uint8_t> after = Capture();
    m_Device->EndFrame();

    EXPECT_EQ(before, after);
    // Each half-size cube covers a 4 x 4 block: x 2..5, y 4..7 and x 10..13, y 8..11.
    int outside = 0;
    EXPECT_EQ(16, CountColor(after, {0, 255, 0, 255}, 2, 5, 4, 7, outside));
    EXPECT_EQ(16, outside);
    EXPECT_EQ(16, CountColor(after, {0, 255, 0, 255}, 10, 13, 8, 11, outside));
}
} // namespace
