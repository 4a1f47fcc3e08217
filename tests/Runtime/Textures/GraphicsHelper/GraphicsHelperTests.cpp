/*
 * Checks which device calls the graphics helper makes, without a real GPU. ClearRecordingDevice
 * answers questions about viewport and target from plain fields and logs clears and bindings, so a
 * test sets those fields, calls the helper and reads the logs. ImmediateQuadDevice instead copies
 * vertices out of the buffer at draw time, which exposes the corners of the full-screen quad. The
 * current device and the device caps are global state, so the fixture sets them before each test
 * and puts them back afterwards.
 */
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A device with a viewport and one bound colour surface, recording clears
// and target bindings.
class ClearRecordingDevice : public RecordingGfxDevice
{
public:
    struct ClearCall
    {
        int flags;
        ColorRGBAf color;
        float depth;
        int stencil;
    };
    // Stays empty when the helper clears by drawing, which is how the tests tell the two ways
    // apart.
    std::vector<ClearCall> clears;
    std::vector<RenderTargetSetup> bindings;
    GfxRectInt viewport;
    RenderSurfaceBase target;

    void Clear(int flags, const ColorRGBAf& color, float depth, int stencil) override
    {
        clears.push_back({flags, color, depth, stencil});
    }
    GfxRectInt GetViewport() const override { return viewport; }
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override
    {
        // Only slot 0 is bound; its size is what the viewport has to cover.
        return index == 0 ? &target : nullptr;
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override { bindings.push_back(setup); }
};

class GraphicsHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device.target.width = 640;
        m_Device.target.height = 480;
        // Clear takes no device argument, so the device has to be registered globally before the
        // tests call it.
        SetGfxDevice(&m_Device);
        // The devices here leave device clears of partial targets to the quad.
        GetDeviceCaps().clearsPartialTargets = false;
    }
    void TearDown() override
    {
        // m_Device is a member of the fixture and dies with it, so the global pointer must be
        // dropped first. The caps are reset because tests change them.
        SetGfxDevice(nullptr);
        ResetDeviceCaps();
    }
    ClearRecordingDevice m_Device;
};
} // namespace

TEST_F(GraphicsHelperTest, ClearUsesTheDeviceOnlyWhenTheViewportCoversTheTarget)
{
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    // Exactly the 640 x 480 target, so the device may clear it whole.
    m_Device.viewport = {0, 0, 640, 480};
    GraphicsHelper::Clear(7, color, 1.0f, 3, nullptr);
    ASSERT_EQ(m_Device.clears.size(), 1u);
    EXPECT_EQ(m_Device.clears[0].flags, 7);
    EXPECT_EQ(m_Device.clears[0].color, color);
    EXPECT_EQ(m_Device.clears[0].depth, 1.0f);
    EXPECT_EQ(m_Device.clears[0].stencil, 3);

    // One pixel narrower, offset, or shorter: the clearing quad, never the
    // device clear (which would clear the whole target).
    const GfxRectInt partial[] = {{0, 0, 639, 480}, {1, 0, 640, 480}, {0, 0, 640, 479}};
    for (const GfxRectInt& rect : partial)
    {
        m_Device.viewport = rect;
        GraphicsHelper::Clear(1, color, 1.0f, 0, nullptr);
    }
    // Still the one clear from the full viewport; three partial ones added none.
    EXPECT_EQ(m_Device.clears.size(), 1u);

    // A device that clears partial targets itself gets every clear.
    GetDeviceCaps().clearsPartialTargets = true;
    // The viewport is still the last partial one, 640 x 479, so only the changed cap can explain
    // the device clear.
    GraphicsHelper::Clear(2, color, 0.5f, 0, nullptr);
    ASSERT_EQ(m_Device.clears.size(), 2u);
    EXPECT_EQ(m_Device.clears[1].flags, 2);
}

TEST_F(GraphicsHelperTest, ClearingQuadWithoutItsShaderDrawsNothing)
{
    LogTypeCapture log;
    GraphicsHelper::DrawClearQuad(1, ColorRGBAf(0, 0, 0, 1), nullptr);
    // Without a shader there is no fallback to a device clear either.
    EXPECT_TRUE(m_Device.clears.empty());
    EXPECT_TRUE(m_Device.bindings.empty());
}

TEST_F(GraphicsHelperTest, SetRenderTargetsBuildsTheBindingAndMovesOneShotActionsIntoIt)
{
    RenderSurfaceBase colors[3];
    RenderSurfaceBase depth;
    // One colour and the depth surface get an action other than Keep; the remaining actions show
    // what an untouched surface passes on.
    colors[1].loadAction = kSurfaceLoadDontCare;
    depth.storeAction = kSurfaceStoreDontCare;
    RenderSurfaceBase* surfaces[3] = {&colors[0], &colors[1], &colors[2]};
    // Three surfaces are offered but the count is 2, so the third must not reach the binding. Mip
    // 1, face 3 and flags 0x2 differ from one another, so swapped arguments would show.
    GraphicsHelper::SetRenderTargets(m_Device, 2, surfaces, &depth, 1, 3, 0x2);
    ASSERT_EQ(m_Device.bindings.size(), 1u);
    const RenderTargetSetup& setup = m_Device.bindings[0];
    EXPECT_EQ(setup.colorCount, 2);
    EXPECT_EQ(setup.color[0], &colors[0]);
    EXPECT_EQ(setup.color[1], &colors[1]);
    EXPECT_EQ(setup.color[2], nullptr);
    EXPECT_EQ(setup.depth, &depth);
    EXPECT_EQ(setup.mipLevel, 1);
    EXPECT_EQ(setup.cubemapFace, 3);
    EXPECT_EQ(setup.flags, 0x2u);
    EXPECT_EQ(setup.reserved, 0u);
    EXPECT_EQ(setup.colorLoadActions[0], kSurfaceLoadKeep);
    EXPECT_EQ(setup.colorLoadActions[1], kSurfaceLoadDontCare);
    EXPECT_EQ(setup.depthStoreAction, kSurfaceStoreDontCare);
    // The action is now in the binding and the surface is back to Keep, so it applies to one
    // binding and not to the next.
    EXPECT_EQ(colors[1].loadAction, kSurfaceLoadKeep);
    EXPECT_EQ(depth.storeAction, kSurfaceStoreKeep);
}

namespace
{
// Keeps the position and first texture coordinates of each vertex drawn from
// the device's immediate vertices (88 bytes: position at 0, texture
// coordinates 0 at 40).
class ImmediateQuadDevice : public MemoryBufferGfxDevice
{
public:
    struct Corner
    {
        float position[3];
        float uv[2];
    };
    std::vector<Corner> corners;
    std::vector<DrawBuffersRange> ranges;

    // The immediate buffers go while this class's buffer deletion still runs.
    ~ImmediateQuadDevice() override { ReleaseDefaultVertexBuffers(); }

    // Reads the vertices while the draw is running, from stream 0 only and starting at the
    // buffer's first vertex. Indices, declaration and channel assignments are ignored.
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* range, int,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        ranges.push_back(*range);
        const std::vector<std::uint8_t>& bytes = Bytes(streams[0].buffer);
        for (std::uint32_t v = 0; v < range->vertexCount; ++v)
        {
            Corner corner;
            // Vertices are found by stride: at 88 bytes, vertex 2 starts at 176 and its texture
            // coordinates at 216.
            std::memcpy(corner.position, bytes.data() + v * streams[0].stride, sizeof(corner.position));
            std::memcpy(corner.uv, bytes.data() + v * streams[0].stride + 40, sizeof(corner.uv));
            corners.push_back(corner);
        }
    }
    // Null is enough here, because DrawBuffers never looks at the declaration.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout&) override { return nullptr; }
};

TEST(GraphicsHelperFullScreenQuad, CornersRunAroundTheUnitSquareWithVFlippedOnRequest)
{
    struct Case
    {
        bool flip;
        float v[4];
    };
    // Flipping swaps the v of the lower and upper corners and leaves u alone: corner 2 at (1, 1)
    // has uv (0.75, 0.5) unflipped and (0.75, 0) flipped.
    const Case cases[] = {{false, {0.0f, 0.5f, 0.5f, 0.0f}}, {true, {0.5f, 0.0f, 0.0f, 0.5f}}};
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float u[4] = {0.0f, 0.0f, 0.75f, 0.75f};
    for (const Case& c : cases)
    {
        // A new device for each case starts with empty lists, so the counts below belong to one
        // draw.
        ImmediateQuadDevice device;
        GraphicsHelper::DrawFullScreenQuad(device, nullptr, c.flip, 0.75f, 0.5f);
        ASSERT_EQ(device.ranges.size(), 1u) << c.flip;
        // Four corners serve six indices because the two triangles share a diagonal.
        EXPECT_EQ(device.ranges[0].indexCount, 6u) << "one quad as two triangles";
        ASSERT_EQ(device.corners.size(), 4u) << c.flip;
        for (int i = 0; i < 4; ++i)
        {
            const ImmediateQuadDevice::Corner& corner = device.corners[i];
            EXPECT_EQ(corner.position[0], xy[i][0]) << c.flip << " " << i;
            EXPECT_EQ(corner.position[1], xy[i][1]) << c.flip << " " << i;
            EXPECT_EQ(corner.position[2], 0.1f) << c.flip << " " << i;
            EXPECT_EQ(corner.uv[0], u[i]) << c.flip << " " << i;
            EXPECT_EQ(corner.uv[1], c.v[i]) << c.flip << " " << i;
        }
    }
}
} // namespace
