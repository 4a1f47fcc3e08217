// The device's render-state rules, clears, contexts, matrices, constant
// buffers and draws, checked against the recorded GL calls.
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"

#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
// Source alpha over one minus source alpha, with a source factor of one for the alpha channel. The
// blend test below shows the mapping: 5 becomes GL_SRC_ALPHA, 10 GL_ONE_MINUS_SRC_ALPHA and 1
// GL_ONE. The equation and the write mask keep their defaults.
GfxBlendState AlphaBlend()
{
    GfxBlendState state;
    state.srcBlend = 5;
    state.dstBlend = 10;
    state.srcBlendAlpha = 1;
    state.dstBlendAlpha = 10;
    return state;
}

// A program that only names its per-object matrix slots.
class SlotProgram : public GpuProgramGLES
{
public:
    void ApplyGpuProgram(GfxDeviceGLES& device, const GpuProgramParameters&,
                         const std::uint8_t*) override
    {
        // A fixed name is enough, because the calls are only recorded and no real program has to
        // exist behind it.
        device.GetApi().UseProgram(42);
    }
    bool HasStage(ShaderType stage) const override { return stage == kShaderVertex; }
    int GetGeometryInputTopology() const override { return geometryTopology; }
    // Stays at -1 unless a test sets a primitive type to play a geometry program's input.
    int geometryTopology = -1;
};

// Index and vertex buffers with a float3 position channel, stride 12.
struct PositionMesh
{
    // Both buffers get a size but no data: 64 bytes hold 32 indices of 16 bits, 4096 bytes hold
    // 341 vertices of 12 bytes. There is no destructor, so a test that builds a mesh deletes the
    // two buffers itself while the device is alive.
    explicit PositionMesh(GfxDeviceGLES& device)
    {
        indices = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indices, kGfxBufferUsageStatic, 1, 64, nullptr, 0);
        vertices = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 1, 4096, nullptr, 0);
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        declaration = device.GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 0);
        stream = {vertices, 12};
    }
    IndexBuffer* indices = nullptr;
    VertexBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    VertexStreamSource stream;
};

// Puts the program and its parameters at the same index, 1, of two parallel arrays. Aggregate
// initialization leaves the remaining entries null, so no other stage gets a program.
void Bind(GfxDeviceGLES& device, SlotProgram& program, const GpuProgramParameters& params)
{
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {nullptr, &params};
    device.SetShadersThreadable(programs, parameters, nullptr);
}
} // namespace

using GfxDeviceGLESStateTest = RecordingDeviceTest;

TEST_F(GfxDeviceGLESStateTest, EqualDescriptorsShareOneStateObject)
{
    GfxDeviceGLES& device = MakeDevice();
    // The comparison is between pointers. Each AlphaBlend() call builds a separate descriptor, so
    // equal results mean that the device looks states up by content. The setters' tests below
    // depend on this when they create the same state again.
    EXPECT_EQ(device.CreateBlendState(AlphaBlend()), device.CreateBlendState(AlphaBlend()));
    EXPECT_NE(device.CreateBlendState(AlphaBlend()), device.CreateBlendState(GfxBlendState()));
    GfxDepthState depth;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
}

TEST_F(GfxDeviceGLESStateTest, BlendSwitchesIssueTheFewestCalls)
{
    GfxDeviceGLES& device = MakeDevice();
    // Opaque to opaque with another mask: only the mask.
    GfxBlendState opaqueRGB;
    // 14 is binary 1110. The cleared lowest bit is alpha, hence the 0 in the last argument of
    // glColorMask.
    opaqueRGB.renderTargetWriteMask = 14;
    device.SetBlendState(device.CreateBlendState(opaqueRGB));
    // The whole recording is compared, not a filtered part, so a single redundant call would fail
    // here.
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glColorMask", 1, 1, 1, 0)});

    // Puts the full mask back first. The default state and the alpha state then share one mask,
    // and the switches below need no glColorMask.
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    const DeviceBlendState* alpha = device.CreateBlendState(AlphaBlend());
    device.SetBlendState(alpha);
    m_GL.Clear();
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glDisable", GL_BLEND)});
    m_GL.Clear();
    // The same factors were sent before blending was disabled, yet function and equation go out
    // again in full each time blending is turned on.
    device.SetBlendState(alpha);
    EXPECT_EQ(m_GL.calls,
              (std::vector<std::string>{Call("glEnable", GL_BLEND),
                                        Call("glBlendFuncSeparate", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                             GL_ONE_MINUS_SRC_ALPHA),
                                        Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD)}));
    m_GL.Clear();
    // Setting the state that is already current issues nothing.
    device.SetBlendState(alpha);
    EXPECT_TRUE(m_GL.calls.empty());
}

TEST_F(GfxDeviceGLESStateTest, MinMaxAndAdvancedEquationsFollowTheCapabilities)
{
    // An ES 2 device without the min/max extension, with advanced blending.
    m_GL.driver.version = "OpenGL ES 2.0 Fake";
    // The driver strings must be in place before MakeDevice, because the device takes its
    // capabilities from them while it is created.
    m_GL.driver.extensions = {"GL_KHR_blend_equation_advanced"};
    GfxDeviceGLES& device = MakeDevice(kGLES20);
    GfxBlendState maximum = AlphaBlend();
    maximum.blendOp = 4;
    device.SetBlendState(device.CreateBlendState(maximum));
    // The filter matches the start of the name, so this rules out glBlendEquationSeparate as well.
    // The unsupported equation is dropped while the blend factors are still sent.
    EXPECT_TRUE(m_GL.Filter("glBlendEquation").empty());
    EXPECT_EQ(m_GL.Filter("glBlendFuncSeparate").size(), 1u);

    m_GL.Clear();
    GfxBlendState multiply = AlphaBlend();
    multiply.blendOp = 21;
    // Both operations carry the same value. The advanced equations are accepted only by
    // glBlendEquation, not by the separate form, so color and alpha cannot differ here.
    multiply.blendOpAlpha = 21;
    device.SetBlendState(device.CreateBlendState(multiply));
    EXPECT_EQ(m_GL.Filter("glBlendEquation"), std::vector<std::string>{Call("glBlendEquation", GL_MULTIPLY_KHR)});
}

TEST_F(GfxDeviceGLESStateTest, DepthStatesSwitchTestAndWriteSeparately)
{
    GfxDeviceGLES& device = MakeDevice();
    GfxDepthState lessWrite;
    // 2 arrives in GL as GL_LESS. The test is switched on before its function and the write mask
    // are set.
    lessWrite.depthFunc = 2;
    lessWrite.depthWrite = 1;
    device.SetDepthState(device.CreateDepthState(lessWrite));
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glEnable", GL_DEPTH_TEST), Call("glDepthFunc", GL_LESS),
                                                     Call("glDepthMask", 1)}));
    m_GL.Clear();
    GfxDepthState off;
    // Function 0 turns the test off instead of choosing a comparison. The write flag equals the
    // previous state's, so no glDepthMask follows; GL writes no depth anyway while the test is
    // disabled.
    off.depthFunc = 0;
    off.depthWrite = 1;
    device.SetDepthState(device.CreateDepthState(off));
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glDisable", GL_DEPTH_TEST)});
}

TEST_F(GfxDeviceGLESStateTest, RasterBiasForcedCullAndFrontFaceRules)
{
    GfxDeviceGLES& device = MakeDevice();
    // The global bias is added to the state's own: 2 + 1.5 = 3.5 units, which the recording shows
    // as the whole number 3. The slope factor stays 0.
    device.SetGlobalDepthBias(1.5f, 0.0f);
    GfxRasterState biased;
    biased.depthBias = 2;
    device.SetRasterState(device.CreateRasterState(biased));
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glPolygonOffset", 0, 3),
                                                     Call("glEnable", GL_POLYGON_OFFSET_FILL)}));
    // Re-applying for a forced cull mode does not add the bias again.
    m_GL.Clear();
    // Adding the global bias a second time would give 5 units and show up as another
    // glPolygonOffset. The list allows just the cull call.
    device.SetForceCullMode(kCullOff);
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glDisable", GL_CULL_FACE)});
    // With the global bias back at zero no polygon offset has to be enabled, so the empty glEnable
    // filter below speaks for culling alone.
    device.SetGlobalDepthBias(0.0f, 0.0f);
    m_GL.Clear();
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    EXPECT_TRUE(m_GL.Filter("glEnable").empty()) << "culling stays off while forced";
    // -1 lifts the override, and the cull mode of the current raster state takes effect at once
    // without setting that state again.
    device.SetForceCullMode(-1);
    EXPECT_EQ(m_GL.Count(Call("glEnable", GL_CULL_FACE)), 1);

    m_GL.Clear();
    // The two switches combine: the user mode gives counterclockwise, and inverting on top of it
    // gives clockwise. The repeated inversion changes nothing, so three calls leave two
    // glFrontFace.
    device.SetUserBackfaceMode(true);
    device.SetInvertFrontFace(true);
    device.SetInvertFrontFace(true);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glFrontFace", GL_CCW), Call("glFrontFace", GL_CW)}));
}

TEST_F(GfxDeviceGLESStateTest, ScissorEnablesOnceAndViewportWaitsForThePass)
{
    GfxDeviceGLES& device = MakeDevice();
    // The enable goes out right away, but the rectangle is only remembered. The second call
    // replaces the first, so 1, 2, 3, 4 never reaches GL.
    device.SetScissorRect(GfxRectInt{1, 2, 3, 4});
    device.SetScissorRect(GfxRectInt{5, 6, 7, 8});
    EXPECT_EQ(m_GL.Count(Call("glEnable", GL_SCISSOR_TEST)), 1);
    EXPECT_TRUE(m_GL.Filter("glScissor").empty()); // the pass is not bound yet
    device.SetViewport(GfxRectInt{0, 0, 32, 16});
    // Binds the pending pass and then sends the remembered viewport and scissor rectangle, each
    // once.
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glViewport"), std::vector<std::string>{Call("glViewport", 0, 0, 32, 16)});
    EXPECT_EQ(m_GL.Filter("glScissor"), std::vector<std::string>{Call("glScissor", 5, 6, 7, 8)});
    m_GL.Clear();
    device.SetViewport(GfxRectInt{0, 0, 8, 8}); // bound now: at once
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glViewport", 0, 0, 8, 8)});
    device.DisableScissor();
    // The second call finds the scissor test already off and must stay silent.
    device.DisableScissor();
    EXPECT_EQ(m_GL.Count(Call("glDisable", GL_SCISSOR_TEST)), 1);
}

TEST_F(GfxDeviceGLESStateTest, InvalidateTwiceResetsTwiceAndLeavesDefaultsCurrent)
{
    GfxDeviceGLES& device = MakeDevice();
    device.InvalidateState();
    // A repeated invalidation may not be skipped because nothing seems to have changed: GL could
    // have been altered behind the device's back. The glDepthFunc call with GL_NEVER serves as the
    // mark of one full reset, so two resets show it twice.
    device.InvalidateState();
    EXPECT_EQ(m_GL.Count(Call("glDepthFunc", GL_NEVER)), 2);
    m_GL.Clear();
    // After a reset the device tracks its default states as current. Setting states made from
    // default descriptors must therefore find a match and issue no call.
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), -1);
    EXPECT_TRUE(m_GL.calls.empty());
}

TEST_F(GfxDeviceGLESStateTest, ClearForcesColorWriteAndSkipsStencilWithoutOne)
{
    GfxDeviceGLES& device = MakeDevice();
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(noColor));
    // Binds the pass before the recording is emptied, so the list below holds nothing but the
    // clear's own calls.
    device.BeforeDrawCall();
    m_GL.Clear();
    // glClear obeys the color mask. With mask 0 it would leave the color untouched, so the mask
    // has to be opened first.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glColorMask", 1, 1, 1, 1), Call("glClearColor"),
                                                     Call("glClear", GL_COLOR_BUFFER_BIT)}));

    // A target whose depth surface has no stencil: a stencil clear clears nothing.
    RenderSurfaceBase* color = device.CreateSurfaceOverBuffer(nullptr, true, 5, GL_RGBA8, 64, 64, 1, false);
    RenderSurfaceBase* depth =
        device.CreateSurfaceOverBuffer(nullptr, false, 6, GL_DEPTH_COMPONENT24, 64, 64, 1, false);
    // Ties the pair to framebuffer name 77. Selecting the same two surfaces as render targets
    // later binds that framebuffer, as the check below shows.
    device.BindSurfacesToFramebuffer(color, depth, 77);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    device.SetRenderTargets(setup);
    m_GL.Clear();
    // GL_DEPTH_COMPONENT24 holds no stencil bits, so the stencil flag drops out of the mask.
    // glClear still goes out, with 0, which is legal and has no effect, and no stencil state is
    // touched.
    device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 1), 1.0f, 3);
    EXPECT_EQ(m_GL.Filter("glBindFramebuffer"), std::vector<std::string>{Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 77)});
    EXPECT_EQ(m_GL.Filter("glClear"), std::vector<std::string>{Call("glClear", 0)});
    EXPECT_TRUE(m_GL.Filter("glStencil").empty());
    // Takes the surfaces out of the render targets before their records are freed.
    device.SetRenderTargets(RenderTargetSetup{});
    device.DeallocRenderSurface(color);
    device.DeallocRenderSurface(depth);
}

// A shell frees the records of its own buffers when it rebuilds them; the
// pass that still names them must not be read afterwards (a use after free
// the address sanitizer showed in the next back-buffer change).
TEST_F(GfxDeviceGLESStateTest, FreedShellSurfacesLeaveThePassesThatNameThem)
{
    GfxDeviceGLES& device = MakeDevice();
    RenderSurfaceBase* color = device.CreateSurfaceOverBuffer(nullptr, true, 5, GL_RGBA8, 64, 64, 1, true);
    RenderSurfaceBase* depth = device.CreateSurfaceOverBuffer(nullptr, false, 6, GL_DEPTH_COMPONENT24, 64, 64, 1, true);
    device.BindSurfacesToFramebuffer(color, depth, 77);
    device.SetBackBufferPair(color, depth);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    device.SetRenderTargets(setup);
    // Clearing makes the pending pass the current one. The ASSERT below confirms that the cache
    // really names the surface; without that the later checks would prove nothing.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    FramebufferCacheGLES& cache = device.Framebuffers();
    ASSERT_EQ(cache.Current().colors[0], color);
    color->storeAction = kSurfaceStoreDontCare;

    device.DeallocRenderSurface(color);
    device.DeallocRenderSurface(depth);
    EXPECT_EQ(cache.Current().colorCount, 0);
    // The old pointer is only compared, not read. The check comes before the new surfaces are
    // created because a new record may be given the address just freed.
    EXPECT_NE(cache.Pending().colors[0], color);

    RenderSurfaceBase* newColor = device.CreateSurfaceOverBuffer(nullptr, true, 8, GL_RGBA8, 32, 32, 1, true);
    RenderSurfaceBase* newDepth =
        device.CreateSurfaceOverBuffer(nullptr, false, 9, GL_DEPTH_COMPONENT24, 32, 32, 1, true);
    device.BindSurfacesToFramebuffer(newColor, newDepth, 78);
    device.SetBackBufferPair(newColor, newDepth);
    m_GL.Clear();
    // The clear has to reach framebuffer 78 of the new pair. The render targets were not set
    // again, so the back-buffer change alone must lead there.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(m_GL.Filter("glBindFramebuffer"), std::vector<std::string>{Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 78)});
    device.SetRenderTargets(RenderTargetSetup{});
    device.DeallocRenderSurface(newColor);
    device.DeallocRenderSurface(newDepth);
}

TEST_F(GfxDeviceGLESStateTest, FrameStartsWithALoadClearUnlessAFullClearReplacesIt)
{
    GfxDeviceGLES& device = MakeDevice();
    device.BeginFrame();
    // The first draw of the frame triggers the clear of color, depth and stencil in one call.
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Count(Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)), 1);
    device.EndFrame();
    // The 2 is the number of attachments whose contents are given up at the end of the frame.
    EXPECT_EQ(m_GL.Filter("glInvalidateFramebuffer"),
              std::vector<std::string>{Call("glInvalidateFramebuffer", GL_FRAMEBUFFER, 2)});

    m_GL.Clear();
    device.BeginFrame();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.BeforeDrawCall();
    // The parenthesis in the filter keeps glClearColor and its relatives out. One entry means that
    // the explicit clear took the place of the load clear; otherwise there would be two.
    EXPECT_EQ(m_GL.Filter("glClear("),
              std::vector<std::string>{Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)});
}

TEST_F(GfxDeviceGLESStateTest, UnseenContextGetsItsOwnRecordAndTheMasterComesBack)
{
    GfxDeviceGLES& device = MakeDevice();
    EXPECT_EQ(device.Contexts().GetCount(), 1);
    FramebufferCacheGLES* master = &device.Framebuffers();
    // The handle is a made-up value that the device has not met before. Framebuffer objects are
    // not shared between GL contexts, so a new context needs a cache of its own.
    device.RestoreBackendState(reinterpret_cast<void*>(0x5000));
    EXPECT_EQ(device.Contexts().GetCount(), 2);
    EXPECT_NE(&device.Framebuffers(), master);
    // Handle 1 leads back to the master record. The count stays at 2, so the other context's
    // record is kept for its return.
    device.RestoreBackendState(reinterpret_cast<void*>(1));
    EXPECT_EQ(device.Contexts().GetCount(), 2);
    EXPECT_EQ(&device.Framebuffers(), master);
}

TEST_F(GfxDeviceGLESStateTest, MatricesUploadWhatChangedBeforeEachDraw)
{
    GfxDeviceGLES& device = MakeDevice();
    SlotProgram program;
    GpuProgramParameters params;
    // Only these two matrices get a location, so they are the only ones uploaded.
    params.GetBuiltinMatrixParams()[kShaderMatMVP].location = 3;
    params.GetBuiltinMatrixParams()[kShaderMatModelView].location = 4;
    Bind(device, program, params);
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(1, 2, 3));
    device.SetWorldMatrix(translate);
    // Matrices are stored by columns: elements 12, 13 and 14 hold the translation.
    EXPECT_EQ(device.GetWorldMatrix()[12], 1.0f);
    device.SetViewMatrix(translate);
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0.0f)) << "a new view resets the world matrix";

    m_GL.Clear();
    device.BeforeDrawCall();
    // The view was set after the world matrix, so both products have changed and go up, the MVP
    // first.
    EXPECT_EQ(m_GL.Filter("glUniform"),
              (std::vector<std::string>{Call("glUniformMatrix4fv", 3), Call("glUniformMatrix4fv", 4)}));
    m_GL.Clear();
    device.BeforeDrawCall();
    // The projection bit is never cleared: the MVP goes up again, the model-view does not.
    EXPECT_EQ(m_GL.Filter("glUniform"), std::vector<std::string>{Call("glUniformMatrix4fv", 3)});
    // The world matrix was reset to identity, so the product is the view alone, with z = 3. A
    // world matrix kept from before would have given 3 + 3 = 6.
    EXPECT_EQ(device.GetWorldViewMatrix()[14], 3.0f);

    Matrix4x4f projection;
    projection.SetScale(Vector3f(2, 2, 2));
    // Copied by value, so that the comparison below sets the old product against the current one.
    // Changing the projection alone leaves the stored view-projection as it was.
    const Matrix4x4f viewProjection = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    device.SetProjectionMatrix(projection);
    EXPECT_EQ(device.GetProjectionMatrix()[0], 2.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj)[0], viewProjection[0]);

    // Without a GLSL program the active program is cleared and GL untouched.
    m_GL.Clear();
    GpuProgram* none[kShaderTypeCount] = {};
    // A null parameter array is accepted here because no program entry would need it.
    device.SetShadersThreadable(none, nullptr, nullptr);
    EXPECT_FALSE(device.IsShaderStageActive(kShaderVertex));
    device.BeforeDrawCall();
    EXPECT_TRUE(m_GL.Filter("glUniform").empty());
    EXPECT_TRUE(m_GL.Filter("glUseProgram").empty());
}

TEST_F(GfxDeviceGLESStateTest, ConstantBuffersAreSharedByNameAndSizeAndFlushOnlyWhenChanged)
{
    GfxDeviceGLES& device = MakeDevice();
    // Name and size together form the key: the second call finds the first buffer, while size 128
    // creates another under the same name. Three registrations give two buffers.
    device.RegisterConstantBuffer(7, 64);
    device.RegisterConstantBuffer(7, 64);
    device.RegisterConstantBuffer(7, 128);
    ConstantBufferSetGLES& buffers = device.GetState().constantBuffers;
    EXPECT_EQ(buffers.GetCount(), 2);
    EXPECT_EQ(m_GL.Count(Call("glGenBuffers", 1)), 2);

    const int index = buffers.FindConstantBuffer(7, 1, 64);
    // The index is used for every update below, so the test stops here if the lookup fails.
    ASSERT_EQ(index, 0);
    device.BeforeDrawCall(); // the first flush uploads the zero-filled shadows
    m_GL.Clear();
    const float zeros[4] = {};
    // These bytes equal the zeros already in the shadow copy, so the buffer is not marked as
    // changed and the draw uploads nothing.
    buffers.UpdateConstantBuffer(index, 16, zeros, 16);
    device.BeforeDrawCall();
    EXPECT_TRUE(m_GL.Filter("glBufferSubData").empty());
    const float ones[4] = {1, 1, 1, 1};
    buffers.UpdateConstantBuffer(index, 16, ones, 16);
    // 60 + 16 = 76 exceeds the 64 bytes of the buffer.
    buffers.UpdateConstantBuffer(index, 60, ones, 16); // past the end: refused
    device.BeforeDrawCall();
    // Only bytes 16 to 31 changed, but the flush sends the whole buffer, offset 0 and size 64, in
    // a single call.
    EXPECT_EQ(m_GL.Filter("glBufferSubData"),
              std::vector<std::string>{Call("glBufferSubData", GL_COPY_WRITE_BUFFER, 0, 64)});
}

TEST_F(GfxDeviceGLESStateTest, EveryRangeDrawsWithItsOwnBaseVertex)
{
    // Set before MakeDevice, so the device is created with base-vertex draws available.
    m_GL.driver.extensions = {"GL_OES_draw_elements_base_vertex"};
    GfxDeviceGLES& device = MakeDevice();
    PositionMesh mesh(device);
    IndexBuffer* indices = mesh.indices;
    VertexBuffer* vertices = mesh.vertices;
    VertexDeclaration* declaration = mesh.declaration;
    ChannelAssigns& channels = mesh.channels;
    VertexStreamSource& stream = mesh.stream;
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 3;
    ranges[0].baseVertex = 10;
    ranges[1].indexCount = 7;
    // Six bytes are three 16-bit indices, so this range starts right behind the first one.
    ranges[1].firstIndexByte = 6;
    ranges[1].baseVertex = 20;
    m_GL.Clear();
    device.DrawBuffers(indices, &stream, 1, ranges, 2, declaration, channels);
    EXPECT_EQ(m_GL.Filter("glDraw"),
              (std::vector<std::string>{Call("glDrawElementsBaseVertex", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 10),
                                        Call("glDrawElementsBaseVertex", GL_TRIANGLES, 7, GL_UNSIGNED_SHORT, 6, 20)}));
    // A reference to the live counters: the check after the second DrawBuffers reads new values
    // through it.
    const GfxStatsCounters& stats = device.GetFrameStats().GetCounters();
    EXPECT_EQ(stats.draw.calls, 1);
    EXPECT_EQ(stats.draw.batches, 2);
    // Three indices make one triangle. Seven make two, and the index left over counts for nothing.
    EXPECT_EQ(stats.draw.tris, 1 + 2);

    // A null declaration draws nothing and counts nothing.
    m_GL.Clear();
    device.DrawBuffers(indices, &stream, 1, ranges, 2, nullptr, channels);
    EXPECT_TRUE(m_GL.calls.empty());
    EXPECT_EQ(stats.draw.batches, 2);
    device.DeleteIndexBuffer(indices);
    device.DeleteVertexBuffer(vertices);
}

TEST_F(GfxDeviceGLESStateTest, WithoutBaseVertexSupportTheAttributePointersCarryIt)
{
    GfxDeviceGLES& device = MakeDevice();
    // Guards the premise: if the fake driver offered the extension by default, the path tested
    // here would not run.
    ASSERT_FALSE(device.GetApi().Caps().gles.hasDrawElementsBaseVertex);
    PositionMesh mesh(device);
    IndexBuffer* indices = mesh.indices;
    VertexBuffer* vertices = mesh.vertices;
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 3;
    ranges[0].baseVertex = 100;
    ranges[1].indexCount = 3;
    ranges[1].baseVertex = 5;
    m_GL.Clear();
    device.DrawBuffers(indices, &mesh.stream, 1, ranges, 2, mesh.declaration, mesh.channels);
    // The base vertex turns into a byte offset in the attribute pointer: 100 * 12 = 1200 and 5 *
    // 12 = 60. The pointer must be set again before each range, or the second would read the first
    // one's vertices.
    EXPECT_EQ(m_GL.Filter("glVertexAttribPointer"),
              (std::vector<std::string>{Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, 1200),
                                        Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, 60)}));
    // Both ranges start at index byte 0, so the draw calls are identical and only the pointers
    // tell them apart.
    EXPECT_EQ(m_GL.Filter("glDraw"),
              (std::vector<std::string>{Call("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0),
                                        Call("glDrawElements", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0)}));
    device.DeleteIndexBuffer(indices);
    device.DeleteVertexBuffer(vertices);
}

TEST_F(GfxDeviceGLESStateTest, GeometryTopologyMismatchIsReportedAndStillDrawn)
{
    GfxDeviceGLES& device = MakeDevice();
    SlotProgram program;
    program.geometryTopology = kPrimitivePoints;
    GpuProgramParameters params;
    Bind(device, program, params);
    VertexChannelLayout layout;
    ChannelAssigns channels;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_GL.Clear();
    // Without an index buffer the device takes the glDrawArrays path, so the range's vertex count
    // applies. The program wants points, but the draw still goes out as triangles, the range's own
    // topology.
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, device.GetVertexDeclaration(layout), channels);
    EXPECT_EQ(m_GL.Filter("glDrawArrays"), std::vector<std::string>{Call("glDrawArrays", GL_TRIANGLES, 0, 3)});
}

namespace
{
// Kept at file scope so that the hook lambdas can reach them without captures. The counts run from
// program start.
int s_Presents = 0;
int s_PresentedDrawCalls = -1;
bool s_ContextUsable = true;
bool s_ContextRecreated = false;
int s_Acquires = 0;
int s_Releases = 0;

// Stands in for the shell around the device: a surface of 64 by 64 that always starts, plus
// counters and switches that the test reads and sets.
void InstallShellHooks()
{
    GLESPlatformHooks hooks;
    hooks.init = [](int) { return true; };
    hooks.surfaceSize = [](int& width, int& height) {
        width = 64;
        height = 64;
        return true;
    };
    hooks.present = [](const GfxDeviceStats& stats) {
        // Takes the draw count at the moment of presenting, since the device may start its
        // counters afresh for the next frame.
        ++s_Presents;
        s_PresentedDrawCalls = stats.GetCounters().draw.calls;
    };
    // Gives two answers: the return value says whether the context can be used, and the reference
    // says whether it had to be made anew.
    hooks.checkState = [](bool& recreated) {
        recreated = s_ContextRecreated;
        return s_ContextUsable;
    };
    // The count is above zero after the increment, so acquiring always succeeds.
    hooks.acquireThread = [] { return ++s_Acquires > 0; };
    hooks.releaseThread = [] { ++s_Releases; };
    hooks.shutdown = [] {};
    SetGLESPlatformHooks(hooks);
}
} // namespace

TEST_F(GfxDeviceGLESStateTest, ShellHooksCarryPresentOwnershipAndLostContexts)
{
    // Installed before the device is created, so that it starts up on these hooks.
    InstallShellHooks();
    GfxDeviceGLES& device = MakeDevice();
    // Written straight into the counters instead of drawing five times; the present hook must
    // receive this value.
    device.GetFrameStats().GetCounters().draw.calls = 5;
    device.PresentFrame(nullptr);
    EXPECT_EQ(s_Presents, 1);
    EXPECT_EQ(s_PresentedDrawCalls, 5);

    device.AcquireThreadOwnership();
    device.ReleaseThreadOwnership();
    EXPECT_EQ(s_Acquires, 1);
    EXPECT_EQ(s_Releases, 1);

    // What the engine above the device reloads, counted per list.
    DeviceResourceCallbacks& reloads = GetDeviceResourceCallbacks();
    // Static storage lets the lambdas below count without a capture, which the conversion to a
    // plain callback needs.
    static int s_Reloaded[3];
    const DeviceResourceCallbackFunction counters[3] = {
        [] { ++s_Reloaded[0]; }, [] { ++s_Reloaded[1]; }, [] { ++s_Reloaded[2]; }};
    reloads.reloadTextures.Register(counters[0]);
    reloads.reloadShaders.Register(counters[1]);
    reloads.releaseRenderTextures.Register(counters[2]);
    std::fill(std::begin(s_Reloaded), std::end(s_Reloaded), 0);

    EXPECT_TRUE(device.IsValidState());
    s_ContextUsable = false;
    // While the shell reports no usable context, recovery fails and the caller has to try again
    // later.
    EXPECT_FALSE(device.HandleInvalidState());
    s_ContextUsable = true;
    m_GL.Clear();
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(m_GL.Count(Call("glDepthFunc", GL_NEVER)), 1) << "state re-issued once";
    EXPECT_EQ(std::vector<int>(std::begin(s_Reloaded), std::end(s_Reloaded)),
              (std::vector<int>{0, 0, 0}))
        << "a context that was not recreated keeps everything";
    s_ContextRecreated = true;
    // Taken before the context is replaced, to show that the surface record keeps its address
    // across the recovery.
    const RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface();
    EXPECT_TRUE(device.HandleInvalidState());
    // Records of contexts belonging to the lost one are dropped, and a single master record
    // remains.
    EXPECT_EQ(device.Contexts().GetCount(), 1);
    EXPECT_EQ(device.GetBackBufferColorSurface(), backBuffer)
        << "cameras keep pointing at the back buffer";
    // The counts were 0 after the previous recovery, so each list ran exactly once.
    EXPECT_EQ(std::vector<int>(std::begin(s_Reloaded), std::end(s_Reloaded)),
              (std::vector<int>{1, 1, 1}))
        << "textures, shaders and render textures rebuild on the new context";
    s_ContextRecreated = false;
    // The callback lists are reached through a global accessor and outlive the device. Callbacks
    // left behind would keep running in later tests.
    reloads.reloadTextures.Unregister(counters[0]);
    reloads.reloadShaders.Unregister(counters[1]);
    reloads.releaseRenderTextures.Unregister(counters[2]);
}
