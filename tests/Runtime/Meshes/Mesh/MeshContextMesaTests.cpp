// A mesh drawn on headless Mesa, then its GL context destroyed and a new one
// made current: the device hears that the context was recreated, and the
// mesh draws again from its CPU copy.
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 16;

GLContextHandle s_Context = 0;
std::vector<std::string> s_Messages;

void CollectMessages(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                     std::int32_t)
{
    s_Messages.emplace_back(message);
}

int CountLostDataReports()
{
    int count = 0;
    for (const std::string& message : s_Messages)
        count += message.find("lost its device data") != std::string::npos ? 1 : 0;
    return count;
}

GLContextHandle MakeCurrentContext()
{
    GLContextDesc desc;
    desc.width = kSize;
    desc.height = kSize;
    const GLContextHandle context = CreateGLContext(desc);
    if (context != 0 && !SetCurrentGLContext(context))
    {
        DestroyGLContext(context);
        return 0;
    }
    return context;
}

// The shell's answer at the device's next check after the system took the
// context away: a new context is current and usable.
bool DestroyAndRecreateContext(bool& recreated)
{
    const GLContextHandle fresh = MakeCurrentContext();
    if (fresh == 0)
        return false;
    DestroyGLContext(s_Context);
    s_Context = fresh;
    recreated = true;
    return true;
}

class MeshContextMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Messages.clear();
        StartMeshTestWorld(Device(), nullptr, CollectMessages);
        ClearLogMessagesOnce();
        // The device takes the context current at its start as its master
        // and leaves it to this test.
        s_Context = MakeCurrentContext();
        ASSERT_NE(s_Context, 0u);
        m_Device = CreateMesaDeviceForTests(kSize);
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        if (m_Mesh != nullptr)
            DestroyObjectNow(m_Mesh);
        m_Program.reset();
        if (m_Device != nullptr)
            DestroyMesaDeviceForTests();
        SetGLESPlatformHooks(GLESPlatformHooks());
        if (s_Context != 0)
            DestroyGLContext(s_Context);
        s_Context = 0;
        StopMeshTestWorld();
    }

    // A triangle over the whole target, green, readable.
    Mesh& MakeGreenMesh()
    {
        m_Mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        m_Mesh->AllocateInstanceID();
        const Vector3f positions[3] = {Vector3f(-1, -1, 0), Vector3f(3, -1, 0), Vector3f(-1, 3, 0)};
        const ColorRGBA32 green[3] = {ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                      ColorRGBA32(0, 255, 0, 255)};
        m_Mesh->SetVertices(positions, 3);
        m_Mesh->SetColors32(green, 3);
        const std::uint16_t triangle[3] = {0, 2, 1};
        EXPECT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
        return *m_Mesh;
    }

    // Clears to blue, draws the mesh through the draw path's upload and the
    // test program, and answers the centre pixel.
    std::vector<std::uint8_t> DrawCentre(Mesh& mesh)
    {
        GfxDeviceGLES& device = *m_Device;
        if (m_Program == nullptr)
            m_Program = std::make_unique<SimpleProgramGLES>(device.GetApi());
        EXPECT_TRUE(m_Program->IsReady());
        BeginBlueFrame(device, kSize);
        m_Program->Bind(device);
        SetClipSpaceDrawing(device);

        // Only the streams: the declaration is made here for this device.
        MeshBuffers buffers;
        EXPECT_TRUE(mesh.GetMeshBuffers(buffers, kVertex | kColor, nullptr, true));
        VertexChannelLayout layout;
        std::memcpy(layout.channels, mesh.GetMeshData().vertexData.GetChannels(),
                    sizeof(layout.channels));
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        device.DrawBuffers(mesh.GetIndexBuffer(), buffers.vertexStreams, buffers.vertexStreamCount,
                           &range, 1, device.GetVertexDeclaration(layout), channels);

        std::vector<std::uint8_t> pixel(4);
        EXPECT_TRUE(device.CaptureScreenshot(kSize / 2, kSize / 2, 1, 1, pixel.data()));
        device.EndFrame();
        return pixel;
    }

    GfxDeviceGLES* m_Device = nullptr;
    Mesh* m_Mesh = nullptr;
    std::unique_ptr<SimpleProgramGLES> m_Program;
};
} // namespace

TEST_F(MeshContextMesaTest, AMeshDrawsAgainAfterItsContextWasDestroyedAndRecreated)
{
    const std::vector<std::uint8_t> green = {0, 255, 0, 255};
    Mesh& mesh = MakeGreenMesh();
    ASSERT_EQ(DrawCentre(mesh), green);
    const std::uint64_t uploaded = mesh.GetDeviceBuffersVersion();

    // The program lived in the old context; the test makes it again.
    m_Program.reset();
    GLESPlatformHooks hooks;
    hooks.checkState = &DestroyAndRecreateContext;
    SetGLESPlatformHooks(hooks);
    ASSERT_TRUE(m_Device->HandleInvalidState());
    SetGLESPlatformHooks(GLESPlatformHooks());

    EXPECT_EQ(DrawCentre(mesh), green) << "the mesh's buffers were filled again";
    EXPECT_NE(mesh.GetDeviceBuffersVersion(), uploaded) << "by one more upload";
    EXPECT_EQ(CountLostDataReports(), 0);
}

// A mesh whose CPU copy was dropped after loading cannot come back: that is
// reported, and its buffers are left alone.
TEST_F(MeshContextMesaTest, AMeshWithoutItsCpuCopyIsReportedWhenTheContextIsRecreated)
{
    Mesh& mesh = MakeGreenMesh();
    mesh.UploadMeshData();
    mesh.SetIsReadable(false);
    mesh.OnDeviceBuffersLost();
    EXPECT_EQ(CountLostDataReports(), 1);
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0u);
    EXPECT_NE(mesh.GetIndexBuffer(), nullptr);
}
