// A material pass recorded once into a display list and replayed over
// several frames while a global colour changes: every frame draws that
// frame's colour, because each replay recomputes the values that come from
// the global sheet and the built-ins. Through the threaded client and
// through the client in direct mode.
#include "MaterialTestSupport.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

using Orvix::Material;

namespace
{
// Parameter: the client runs its worker thread.
class MaterialListPixels : public MaterialTestBase<ShaderPixelTest>,
                           public ::testing::WithParamInterface<bool>
{
protected:
    GfxDevice* CreateDrawingDevice() override
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(kPixelTestSize, kPixelTestSize);
        GfxDevice* client =
            CreateClientGfxDevice(kGfxRendererOpenGLES3x, GetParam() ? kGfxCreateThreaded : 0u);
        if (client != nullptr)
            SetGfxDevice(client);
        return client;
    }
};

// The colour shader without a Properties block: no material holds _Color,
// so the pass reads it from the global sheet.
std::string GlobalColoredShaderText()
{
    const std::string program =
        std::string("SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3\n") + kColoredGLES3 +
        "\" }";
    return "Shader \"Tests/GlobalColored\" { SubShader { Pass { Program \"vp\" { " + program +
           " } Program \"fp\" { " + program + " } } } }";
}

std::vector<std::uint8_t> CentrePixel(GfxDevice& device)
{
    std::vector<std::uint8_t> pixels(kPixelTestSize * kPixelTestSize * 4);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, kPixelTestSize, kPixelTestSize, pixels.data()));
    const std::size_t centre = (kPixelTestSize / 2 * kPixelTestSize + kPixelTestSize / 2) * 4;
    return std::vector<std::uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4);
}
} // namespace

TEST_P(MaterialListPixels, APassRecordedOnceDrawsEachFramesGlobalColour)
{
    ASSERT_NE(nullptr, m_Mesa);
    auto& client = static_cast<GfxDeviceClient&>(*m_Drawing);
    Material* material = MakeMaterial(MakeShader(GlobalColoredShaderText()));
    ASSERT_TRUE(material->GetShader()->IsSupported()) << Console();
    GlobalShaderState& global = GetGlobalShaderState();
    const Glintform::FastPropertyName colour{GetPropertyNameID("_Color")};
    global.GetProperties()->SetVector(colour, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));

    // The geometry is made outside the list; the list sets the pass and draws.
    Matrix4x4f identity;
    identity.SetIdentity();
    client.SetProjectionMatrix(identity);
    client.SetViewMatrix(identity);
    const float vertices[3][3] = {{-1.0f, -1.0f, 0.0f}, {3.0f, -1.0f, 0.0f}, {-1.0f, 3.0f, 0.0f}};
    const std::uint16_t indices[3] = {0, 2, 1};
    VertexBuffer* vertexBuffer = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices,
                              0);
    IndexBuffer* indexBuffer = client.CreateIndexBuffer();
    client.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = client.GetVertexDeclaration(layout);
    const VertexStreamSource stream{vertexBuffer, sizeof(vertices[0])};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;

    // Recorded inside the first frame, where EndRecording plays it once.
    BeginBlueFrame(client, kPixelTestSize);
    ASSERT_TRUE(client.BeginRecording());
    const ChannelAssigns* channels = material->SetPass(0, global, 0);
    ASSERT_NE(channels, nullptr);
    client.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, *channels);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(list, global));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CentrePixel(client), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    client.EndFrame();

    const struct
    {
        Vector4f colour;
        std::vector<std::uint8_t> pixel;
    } frames[] = {
        {Vector4f(0.0f, 1.0f, 0.0f, 1.0f), {0, 255, 0, 255}},
        {Vector4f(1.0f, 1.0f, 0.0f, 1.0f), {255, 255, 0, 255}},
        {Vector4f(1.0f, 0.0f, 1.0f, 1.0f), {255, 0, 255, 255}},
    };
    for (const auto& frame : frames)
    {
        BeginBlueFrame(client, kPixelTestSize);
        global.GetProperties()->SetVector(colour, frame.colour);
        list->Call(global);
        EXPECT_EQ(CentrePixel(client), frame.pixel);
        client.EndFrame();
    }
    static_cast<ThreadedDisplayList*>(list)->Release();
    client.DeleteVertexBuffer(vertexBuffer);
    client.DeleteIndexBuffer(indexBuffer);
}

INSTANTIATE_TEST_SUITE_P(Client, MaterialListPixels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
