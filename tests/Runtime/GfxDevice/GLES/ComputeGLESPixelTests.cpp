// Compute on a headless Mesa OpenGL ES 3.1 context, directly and through the
// threaded client: a dispatch fills a buffer that is read back, an image a
// dispatch wrote is what the next draw samples, an indirect draw takes its
// vertex count from a dispatch, and a null-geometry draw writes the
// random-write buffer bound for it.
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Side of the square target in pixels, used for the device surface, the drawn frame and the
// capture. A capture therefore takes 16 * 16 * 4 = 1024 bytes.
constexpr int kSize = 16;
// The single texture ImageIsColor8888 answers for. It sits at file scope because the format query
// is installed as a plain function pointer and has no fixture to look into.
TextureID s_ImageTexture = 0;

bool ImageIsColor8888(TextureID texture, RenderTextureFormat& format)
{
    // For any other id the answer is false and the caller's format is left as it was.
    if (texture != s_ImageTexture)
        return false;
    format = kRTFormatColor8888;
    return true;
}

// Vertices from gl_VertexID: triangle 0 lies in the lower-left quarter's
// half of the target, triangle 1 in the lower-right one.
const char* const kTwoTrianglesVertex =
    "#version 310 es\n"
    "const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(0, -1), vec2(-1, 1),\n"
    "                                vec2(0, -1), vec2(1, -1), vec2(1, 1));\n"
    "void main() { gl_Position = vec4(corners[gl_VertexID], 0, 1); }\n";
// One triangle over the whole target.
const char* const kCoveringVertex =
    "#version 310 es\n"
    "void main() {\n"
    "  vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(c, 0, 1);\n"
    "}\n";

// Start-up's choice of OpenGL ES 3.1 (rendering API 4).
int SelectES31()
{
    return 4;
}

// Parameter: drawing through the threaded client, whose worker owns the
// GLES device.
class ComputeGLESPixelTest : public ::testing::TestWithParam<bool>
{
protected:
    // Builds the device for the parameter's mode and ends with the same drawing state in both. The
    // API choice goes into the platform before either branch makes a device. Both skips leave
    // SetUp early, and googletest then still runs TearDown, so TearDown must cope with a
    // half-built fixture.
    void SetUp() override
    {
        // Only the API selector is replaced in the copy. The untouched original is saved before
        // any skip can happen, so TearDown can put it back in every case.
        m_SavedPlatform = GetGfxDevicePlatform();
        GfxDevicePlatform platform = m_SavedPlatform;
        platform.getSelectedRenderingAPI = &SelectES31;
        SetGfxDevicePlatform(platform);
        if (GetParam())
        {
            StartEngineBaseForTests();
            SetGLESDefaultSurfaceSize(kSize, kSize);
            // A null client leaves m_Device null, which becomes the skip below instead of a
            // failure.
            if (GfxDevice* client =
                    CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded))
            {
                SetGfxDevice(client);
                m_Client = static_cast<GfxDeviceClient*>(client);
                // Tests draw through the client, while checks and calls the client does not
                // forward need the GLES device behind it, so both pointers are kept.
                m_Device = static_cast<GfxDeviceGLES*>(m_Client->GetRealDevice());
                m_Drawing = client;
            }
        }
        else
        {
            m_Device = CreateMesaDeviceForTests(kSize);
            m_Drawing = m_Device;
        }
        if (m_Device == nullptr)
            GTEST_SKIP() << "no headless GL context";
        if (!m_Device->GetApi().Caps().hasComputeShaders)
            GTEST_SKIP() << "the context has no compute shaders";
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Drawing->SetProjectionMatrix(identity);
        m_Drawing->SetViewMatrix(identity);
        // With culling off, the winding of the triangles the shaders build from gl_VertexID cannot
        // decide whether they show.
        GfxRasterState noCull;
        noCull.cullMode = kCullOff;
        m_Drawing->SetRasterState(m_Drawing->CreateRasterState(noCull));
        SetRenderTextureFormatQuery(&ImageIsColor8888);
    }
    // Undoes SetUp from any point where it stopped: the platform and the format query are reset
    // unconditionally, and the GL objects are touched only if a device was made.
    void TearDown() override
    {
        SetGfxDevicePlatform(m_SavedPlatform);
        SetRenderTextureFormatQuery(nullptr);
        if (m_Device != nullptr)
        {
            // m_Compute is still null here in tests that never called MakeCompute.
            m_Drawing->DestroyComputeProgram(m_Compute);
            // The draw program was built with the GLES device's API, so it is released inside
            // OnRealDevice and before the device goes away.
            OnRealDevice([&](GfxDeviceGLES&) { m_Draw.reset(); });
            DestroyMesaDeviceForTests();
        }
        m_Client = nullptr;
    }

    // A call on the GLES device from the test's thread: directly, or inside
    // an ownership pair while the worker owns it.
    template <typename Call> void OnRealDevice(Call&& call)
    {
        if (m_Client == nullptr)
        {
            call(*m_Device);
            return;
        }
        // A fatal assertion inside the call returns from the lambda alone, so the release below
        // still runs and ownership goes back to the worker.
        m_Client->AcquireThreadOwnership();
        call(*m_Device);
        m_Client->ReleaseThreadOwnership();
    }
    // The GLES program behind a handle the drawing device gave out (through
    // the client a cell the worker fills); ask inside OnRealDevice.
    ComputeProgramHandle& RealProgram(ComputeProgramHandle& handle)
    {
        // Directly, the handle already is the GLES program. Through the client it points to a
        // cell, and the reference returned is to the cell's own field, so a callee that changes
        // the handle changes the cell.
        return m_Client == nullptr ? handle
                                   : reinterpret_cast<ThreadedComputeProgramCell*>(handle)->real;
    }

    // Compiles a compute shader and checks that it really linked. The handle is kept in m_Compute
    // for TearDown to destroy, so a test makes at most one program this way: a second call would
    // overwrite the first handle.
    ComputeProgramHandle MakeCompute(const char* source)
    {
        // The length counts the terminating zero.
        m_Compute = m_Drawing->CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(source),
                                                    std::strlen(source) + 1);
        EXPECT_NE(m_Compute, nullptr);
        // A non-null handle does not prove a link, because the GLES device also returns an object
        // when linking fails and marks it with kGLDeletedName. The check therefore looks at the
        // real program behind the handle.
        OnRealDevice(
            [&](GfxDeviceGLES&)
            {
                ComputeProgramHandle real = RealProgram(m_Compute);
                ASSERT_NE(real, nullptr);
                EXPECT_NE(static_cast<ComputeProgramGLES*>(real)->program, kGLDeletedName);
            });
        return m_Compute;
    }

    // Builds and binds the graphics program straight on the GLES device, so a later draw issued
    // through m_Drawing uses it.
    void UseDrawProgram(const char* vertex, const char* fragment)
    {
        // Carries the result out of the lambda, where a fatal assertion would end the lambda and
        // not this function.
        bool ready = false;
        OnRealDevice(
            [&](GfxDeviceGLES& real)
            {
                m_Draw = std::make_unique<SimpleProgramGLES>(real.GetApi(), vertex, fragment);
                ready = m_Draw->IsReady();
                if (ready)
                    m_Draw->Bind(real);
            });
        ASSERT_TRUE(ready);
    }

    // The dispatch writes the buffer at storage binding 0.
    void WriteBufferAtBindingZero(ComputeBufferID buffer)
    {
        // The three arrays are parallel, one entry per write target. Index word 0 has no image
        // bit, so the entry names a buffer for binding 0 and its texture slot stays 0. The list
        // holds pointers to these locals, which must live through the call below.
        const ComputeBufferID buffers[] = {buffer};
        const TextureID textures[] = {0};
        const std::uint32_t indices[] = {0};
        ComputeWriteTargetList writes;
        writes.count = 1;
        writes.buffers = buffers;
        writes.textures = textures;
        writes.indexWords = indices;
        m_Drawing->UpdateComputeResources(ComputeTextureList(), ComputeReadBufferList(), writes);
    }

    // Reads the whole target back, four bytes per pixel. The tests call it between the draw and
    // EndFrame.
    std::vector<std::uint8_t> Capture()
    {
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(m_Drawing->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }
    static std::vector<std::uint8_t> PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y)
    {
        // Rows follow each other without padding: pixel (8, 8) starts at byte (8 * 16 + 8) * 4 =
        // 544. Both coordinates must lie in 0 to kSize - 1.
        const auto first = pixels.begin() + (y * kSize + x) * 4;
        return std::vector<std::uint8_t>(first, first + 4);
    }

    GfxDevicePlatform m_SavedPlatform;
    // The GLES device itself in both modes; null means no context was available and the test is
    // skipped.
    GfxDeviceGLES* m_Device = nullptr;
    // What the tests issue their calls on: the client when threaded, otherwise the same object as
    // m_Device.
    GfxDevice* m_Drawing = nullptr;
    // Null in direct mode, which is how OnRealDevice and RealProgram tell the modes apart.
    GfxDeviceClient* m_Client = nullptr;
    ComputeProgramHandle m_Compute = nullptr;
    std::unique_ptr<SimpleProgramGLES> m_Draw;
};
} // namespace

TEST_P(ComputeGLESPixelTest, ADispatchFillsABufferThatIsReadBack)
{
    ComputeProgramHandle program =
        MakeCompute("#version 310 es\n"
                    "layout(local_size_x = 64) in;\n"
                    "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                    "uniform uint _Scale;\n"
                    "void main() {\n"
                    "  uint i = gl_GlobalInvocationID.x;\n"
                    "  values[i] = i * _Scale + 1u;\n"
                    "}\n");
    ComputeKernelResources kernel;
    std::vector<ComputeConstantBuffer> constantBuffers;
    std::vector<ComputeParameter> parameters;
    m_Drawing->ResolveComputeProgramResources(program, kernel, constantBuffers, parameters, false);
    // Fatal because parameters[0] is read here and again when the uniform is set.
    ASSERT_EQ(parameters.size(), 1u);
    ASSERT_EQ(parameters[0].nameID, GetPropertyNameID("_Scale"));
    ASSERT_EQ(kernel.buffers.size(), 1u);
    EXPECT_EQ(kernel.buffers[0].binding, 0);

    const ComputeBufferID buffer = m_Drawing->CreateComputeBufferID();
    // 256 elements of 4 bytes, one for each invocation of the dispatch below.
    m_Drawing->CreateComputeBuffer(buffer, 256, 4, 0);
    const std::uint32_t scale = 3;
    // The client forwards no uniform (the operation keeps its base body):
    // set it on the GLES device.
    OnRealDevice(
        [&](GfxDeviceGLES& real)
        { real.SetComputeUniform(RealProgram(program), parameters[0], sizeof(scale), &scale); });
    WriteBufferAtBindingZero(buffer);
    // 4 groups of 64 invocations make 256, so gl_GlobalInvocationID.x runs from 0 to 255 and
    // covers the buffer exactly.
    m_Drawing->DispatchComputeProgram(program, 4, 1, 1);

    // Zeros cannot pass for a result: the smallest expected value is 0 * 3 + 1 = 1 and the largest
    // 255 * 3 + 1 = 766.
    std::vector<std::uint32_t> values(256, 0);
    m_Drawing->GetComputeBufferData(buffer, values.data(), values.size() * 4);
    for (std::uint32_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * 3 + 1) << i;
    m_Drawing->DestroyComputeBuffer(buffer);
}

TEST_P(ComputeGLESPixelTest, AnImageADispatchWroteIsWhatTheNextDrawSamples)
{
    // The id is stored before the surface is made and the image bound, since the format query
    // recognises no other texture.
    s_ImageTexture = m_Drawing->CreateTextureID();
    RenderSurfaceBase* surface =
        m_Drawing->CreateRenderColorSurface(s_ImageTexture, 8, 8, 1, 1, 2, kRTFormatColor8888, 0);
    ASSERT_NE(surface, nullptr);
    m_Drawing->SetTextureParams(s_ImageTexture, 2, 0, 1, 0, 0.0f, false, 0);
    ComputeProgramHandle program =
        MakeCompute("#version 310 es\n"
                    "layout(local_size_x = 8, local_size_y = 8) in;\n"
                    "layout(rgba8, binding = 0) writeonly uniform highp image2D _Result;\n"
                    "void main() { imageStore(_Result, ivec2(gl_GlobalInvocationID.xy), vec4(0, 1, "
                    "0, 1)); }\n");
    const ComputeBufferID noBuffers[] = {0};
    const TextureID textures[] = {s_ImageTexture};
    // The image bit makes this entry take its texture instead of its buffer, and the remaining 0
    // is the image unit, matching binding = 0 in the shader.
    const std::uint32_t indices[] = {kComputeWriteTargetImageBit | 0};
    ComputeWriteTargetList writes;
    writes.count = 1;
    writes.buffers = noBuffers;
    writes.textures = textures;
    writes.indexWords = indices;
    m_Drawing->UpdateComputeResources(ComputeTextureList(), ComputeReadBufferList(), writes);
    // One group of 8 by 8 invocations writes each texel of the 8 by 8 surface once.
    m_Drawing->DispatchComputeProgram(program, 1, 1, 1);

    UseDrawProgram(kCoveringVertex, "#version 310 es\n"
                                    "precision mediump float;\n"
                                    "uniform sampler2D _Image;\n"
                                    "out vec4 o_color;\n"
                                    "void main() { o_color = texture(_Image, vec2(0.5)); }\n");
    BeginBlueFrame(*m_Drawing, kSize);
    GfxTextureBinding binding;
    binding.texture = s_ImageTexture;
    m_Drawing->SetTextures(kShaderFragment, 1, &binding);
    // Vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), a triangle that contains the whole
    // target.
    m_Drawing->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const std::vector<std::uint8_t> pixels = Capture();
    m_Drawing->EndFrame();
    // Green can come only from the dispatch's image, as the frame starts out blue.
    EXPECT_EQ(PixelAt(pixels, kSize / 2, kSize / 2), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    m_Drawing->DestroyRenderSurface(surface);
    m_Drawing->DeleteTexture(s_ImageTexture);
}

TEST_P(ComputeGLESPixelTest, AnIndirectDrawTakesItsVertexCountFromADispatch)
{
    const ComputeBufferID arguments = m_Drawing->CreateComputeBufferID();
    // Four 4-byte words, the layout GL reads for an indirect array draw: vertex count, instance
    // count, first vertex and a reserved word. The flag marks the buffer as a source of draw
    // arguments.
    m_Drawing->CreateComputeBuffer(arguments, 4, 4, kComputeBufferIndirectArguments);
    ComputeProgramHandle program =
        MakeCompute("#version 310 es\n"
                    "layout(local_size_x = 1) in;\n"
                    "layout(std430, binding = 0) buffer Arguments { uint words[4]; };\n"
                    "void main() { words[0] = 3u; words[1] = 1u; words[2] = 0u;"
                    " words[3] = 0u; }\n");
    WriteBufferAtBindingZero(arguments);
    m_Drawing->DispatchComputeProgram(program, 1, 1, 1);

    UseDrawProgram(kTwoTrianglesVertex, "#version 310 es\n"
                                        "precision mediump float;\n"
                                        "out vec4 o_color;\n"
                                        "void main() { o_color = vec4(1, 0, 0, 1); }\n");
    BeginBlueFrame(*m_Drawing, kSize);
    m_Drawing->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
    const std::vector<std::uint8_t> pixels = Capture();
    m_Drawing->EndFrame();
    // Three vertices: only the first triangle is drawn.
    EXPECT_EQ(PixelAt(pixels, kSize / 4, kSize / 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // The centre of pixel (12, 4) is at (0.5625, -0.4375) in clip space, inside triangle 1. It
    // would turn red if six vertices were drawn, so blue shows that the count came from the
    // buffer.
    EXPECT_EQ(PixelAt(pixels, kSize * 3 / 4, kSize / 4),
              (std::vector<std::uint8_t>{0, 0, 255, 255}));
    m_Drawing->DestroyComputeBuffer(arguments);
}

TEST_P(ComputeGLESPixelTest, ANullGeometryDrawWritesItsRandomWriteBuffer)
{
    const ComputeBufferID hits = m_Drawing->CreateComputeBufferID();
    m_Drawing->CreateComputeBuffer(hits, 1, 4, 0);
    UseDrawProgram(kCoveringVertex, "#version 310 es\n"
                                    "precision mediump float;\n"
                                    "layout(std430, binding = 0) buffer Hits { uint count; };\n"
                                    "out vec4 o_color;\n"
                                    "void main() { atomicAdd(count, 1u); o_color = vec4(1); }\n");
    // Index 0 matches binding = 0 of the Hits block in the fragment shader.
    m_Drawing->SetRandomWriteTargetBuffer(0, hits);
    BeginBlueFrame(*m_Drawing, kSize);
    m_Drawing->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Drawing->EndFrame();
    m_Drawing->ClearRandomWriteTargets();

    std::uint32_t count = 0;
    m_Drawing->GetComputeBufferData(hits, &count, sizeof(count));
    // The triangle shades each of the 16 * 16 pixels once, so the counter ends at 256. This relies
    // on the new buffer starting at zero, as nothing else writes it.
    EXPECT_EQ(count, static_cast<std::uint32_t>(kSize * kSize));
    m_Drawing->DestroyComputeBuffer(hits);
}

TEST_P(ComputeGLESPixelTest, AComputeBufferFilledWithSetDataReadsBackItsBytes)
{
    ComputeBuffer buffer;
    buffer.Create(4, 8, 0);
    ASSERT_NE(buffer.GetBufferID(), 0u);
    // 40 bytes are prepared for a buffer of 4 * 8 = 32, so the last 8 must be dropped. The pattern
    // tops out at 3 * 39 + 1 = 118, so no value wraps and each byte is distinct.
    std::vector<std::uint8_t> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(3 * i + 1);
    buffer.SetData(bytes.data(), bytes.size()); // 32 bytes: the buffer's size
    std::vector<std::uint8_t> back(32);
    m_Drawing->GetComputeBufferData(static_cast<ComputeBufferID>(buffer.GetBufferID()), back.data(),
                                    back.size());
    EXPECT_EQ(back, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32));
    buffer.Release();
    EXPECT_EQ(buffer.GetBufferID(), 0u);
}

// Every test runs twice, with false for the device itself and true for the client, and each run
// skips on its own if its context is lacking.
INSTANTIATE_TEST_SUITE_P(Client, ComputeGLESPixelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
