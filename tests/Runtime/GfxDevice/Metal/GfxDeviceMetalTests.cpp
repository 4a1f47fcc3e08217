// The device on the framework layer over lavapipe: the tests play the shell's
// frame step and read the layer's command log and real pixels.
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "tests/Support/MetalReadBack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>

namespace
{
std::shared_ptr<mtl::Device> LayerDevice()
{
    static std::shared_ptr<mtl::Device> device = mtl::Device::CreateSystemDefaultDevice();
    return device;
}

int s_ClearQuads = 0;
void CountClearQuad(int, const ColorRGBAf&, float, int)
{
    ++s_ClearQuads;
}

template <typename Record> std::vector<Record> RecordsOf(const std::vector<mtl::CommandRecord>& log)
{
    std::vector<Record> records;
    for (const auto& record : log)
        if (const auto* typed = std::get_if<Record>(&record))
            records.push_back(*typed);
    return records;
}

class GfxDeviceMetalTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        layer = LayerDevice();
        ASSERT_NE(layer, nullptr);
        layer->holdCompletionHandlers(false);
        MetalShell shell;
        shell.device = layer;
        shell.queue = layer->newCommandQueue();
        shell.screenWidth = 64;
        shell.screenHeight = 480;
        SetMetalShell(shell);
        ResetDeviceCaps();
        device.reset(CreateGfxDeviceMetal());
        ASSERT_NE(device, nullptr);
        backColor = MakeSurface(true, 64, 480);
        backColor.isDefault = 1;
        backDepth = MakeSurface(false, 64, 480);
        backDepth.isDefault = 1;
        RegisterClearQuadFunction(CountClearQuad);
        s_ClearQuads = 0;
        layer->clearCommandLog();
        layer->clearValidationLog();
    }

    void TearDown() override
    {
        // Whatever the frame left is finished before the device goes.
        if (auto buffer = MetalTakeFrameCommandBuffer())
        {
            buffer->commit();
            buffer->waitUntilCompleted();
        }
        layer->holdCompletionHandlers(false);
        layer->releaseHeldCompletionHandlers();
        RegisterClearQuadFunction(nullptr);
        EXPECT_EQ(layer->validationLog(), std::vector<std::string>{});
        device.reset();
        SetMetalShell(MetalShell());
        ResetDeviceCaps();
    }

    // A surface with its textures: colour (RGBA8, a resolve texture when
    // multisampled) or depth (one depth-stencil texture for both).
    RenderSurfaceMetal MakeSurface(bool color, int width, int height, int samples = 1,
                                   bool cube = false, int levels = 1)
    {
        RenderSurfaceMetal surface;
        surface.width = width;
        surface.height = height;
        surface.samples = samples;
        surface.isColor = color ? 1 : 0;
        mtl::TextureDescriptor descriptor;
        descriptor.pixelFormat =
            color ? mtl::PixelFormat::RGBA8Unorm : mtl::PixelFormat::Depth32Float_Stencil8;
        descriptor.width = static_cast<std::uint32_t>(width);
        descriptor.height = static_cast<std::uint32_t>(height);
        descriptor.sampleCount = static_cast<std::uint32_t>(samples);
        descriptor.mipmapLevelCount = static_cast<std::uint32_t>(levels);
        descriptor.textureType = samples > 1 ? mtl::TextureType::Type2DMultisample
                                 : cube      ? mtl::TextureType::TypeCube
                                             : mtl::TextureType::Type2D;
        surface.texture = layer->newTextureWithDescriptor(descriptor);
        if (color && samples > 1)
        {
            descriptor.sampleCount = 1;
            descriptor.textureType = mtl::TextureType::Type2D;
            surface.secondTexture = layer->newTextureWithDescriptor(descriptor);
        }
        if (!color)
            surface.secondTexture = surface.texture;
        return surface;
    }

    RenderTargetSetup Setup(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, int face = -1)
    {
        RenderTargetSetup setup;
        setup.colorCount = 1;
        setup.color[0] = color;
        setup.depth = depth;
        setup.cubemapFace = face;
        return setup;
    }

    void StartFrame()
    {
        MetalStartFrame(&backColor, &backDepth);
        device->BeginFrame();
    }

    // Ends the frame's encoding and commits it as the shell does.
    std::shared_ptr<mtl::CommandBuffer> EndFrame()
    {
        device->EndFrame();
        device->PresentFrame(nullptr);
        auto buffer = MetalTakeFrameCommandBuffer();
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr)
            buffer->commit();
        return buffer;
    }

    std::vector<mtl::BeginRenderPassRecord> Passes() const
    {
        return RecordsOf<mtl::BeginRenderPassRecord>(layer->commandLog());
    }

    std::vector<std::uint32_t> ReadBack(const std::shared_ptr<mtl::Texture>& texture)
    {
        return ReadBackRGBA8(*layer, *GetMetalShell().queue, texture);
    }

    std::shared_ptr<mtl::Device> layer;
    std::unique_ptr<GfxDeviceMetal> device;
    RenderSurfaceMetal backColor, backDepth;
};

TEST_F(GfxDeviceMetalTest, CreationNeedsAFrameworkDeviceAndFillsTheFixedCaps)
{
    const DeviceCaps& caps = GetDeviceCaps();
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(caps.rendererString, layer->name());
    EXPECT_EQ(caps.vendorString, "Apple");
    EXPECT_EQ(caps.versionString, "Metal");
    EXPECT_EQ(caps.shaderCapsLevel, 30);
    EXPECT_FALSE(caps.clearsPartialTargets);
    EXPECT_FALSE(caps.usesGLClipSpace);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxColorAttachments, 4);
    EXPECT_TRUE(caps.textureFormatSupported[kTexFormatBGRA32]);
    EXPECT_TRUE(caps.textureFormatSupported[45]);
    EXPECT_FALSE(caps.textureFormatSupported[kTexFormatAlpha16]);
    EXPECT_TRUE(caps.renderTextureFormatSupported[19]);
    EXPECT_EQ(device->GetNativeGfxDevice(), layer.get());

    MetalShell none;
    SetMetalShell(none);
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
    MetalShell shell;
    shell.device = layer;
    shell.queue = layer->newCommandQueue();
    SetMetalShell(shell);
}

TEST_F(GfxDeviceMetalTest, ClearRightAfterNewTargetsIsLoadActionsAndASecondClearDrawsTheQuad)
{
    StartFrame();
    device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.5f, 3);
    EXPECT_EQ(device->GetPassState(), 1);
    EXPECT_EQ(s_ClearQuads, 0);
    device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(s_ClearQuads, 1);

    const auto passes = Passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].color[0].texture, backColor.texture->objectID());
    EXPECT_EQ(passes[0].color[0].loadAction, mtl::LoadAction::Clear);
    EXPECT_EQ(passes[0].clearColor[0].red, 1.0);
    ASSERT_TRUE(passes[0].hasDepth && passes[0].hasStencil);
    EXPECT_EQ(passes[0].depth.loadAction, mtl::LoadAction::Clear);
    EXPECT_EQ(passes[0].clearDepth, 0.5);
    EXPECT_EQ(passes[0].stencil.loadAction, mtl::LoadAction::Clear);
    EXPECT_EQ(passes[0].clearStencil, 3u);
    EndFrame()->waitUntilCompleted();
    // The first Clear is what the pixels show: the quad is the clear shader's.
    for (std::uint32_t texel : ReadBack(backColor.texture))
        ASSERT_EQ(texel, 0xFF0000FFu);
}

TEST_F(GfxDeviceMetalTest, EqualTargetsWithOtherActionsChangeNothing)
{
    StartFrame();
    RenderSurfaceMetal target = MakeSurface(true, 8, 8);
    RenderTargetSetup setup = Setup(&target, nullptr);
    setup.colorStoreActions[0] = kSurfaceStoreDontCare;
    device->SetRenderTargets(setup);
    const int changes = device->GetFrameStats().GetCounters().renderTargetChanges;
    RenderTargetSetup other = setup;
    other.colorLoadActions[0] = kSurfaceLoadDontCare;
    other.colorStoreActions[0] = kSurfaceStoreKeep;
    device->SetRenderTargets(other);
    EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes);
    device->Clear(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    const auto passes = Passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].color[0].loadAction, mtl::LoadAction::Load);
    EXPECT_EQ(passes[0].color[0].storeAction, mtl::StoreAction::DontCare);
    EndFrame();
}

TEST_F(GfxDeviceMetalTest, PassAttachmentsFollowFaceSamplesAndActions)
{
    struct Case
    {
        const char* what;
        int face;
        int colorSamples;
        int depthSamples;
        std::uint8_t colorStore;
        std::uint32_t slice;
        mtl::StoreAction expectedColorStore;
        bool resolves;
        mtl::StoreAction expectedDepthStore;
    };
    const Case cases[] = {
        {"face -1 is slice 0", -1, 1, 1, 0, 0, mtl::StoreAction::Store, false,
         mtl::StoreAction::Store},
        {"face 3", 3, 1, 1, 0, 3, mtl::StoreAction::Store, false, mtl::StoreAction::Store},
        {"face 7 is slice 5", 7, 1, 1, 0, 5, mtl::StoreAction::Store, false,
         mtl::StoreAction::Store},
        {"store action 1 discards", -1, 1, 1, 1, 0, mtl::StoreAction::DontCare, false,
         mtl::StoreAction::Store},
        {"multisampled resolves even with store action 1", -1, 4, 4, 1, 0,
         mtl::StoreAction::MultisampleResolve, true, mtl::StoreAction::DontCare},
    };
    StartFrame();
    // Bindings compare surfaces by address: each case keeps its own.
    std::deque<RenderSurfaceMetal> surfaces;
    for (const Case& c : cases)
    {
        const bool cube = c.colorSamples == 1;
        RenderSurfaceMetal& color =
            surfaces.emplace_back(MakeSurface(true, 8, 8, c.colorSamples, cube));
        RenderSurfaceMetal& depth =
            surfaces.emplace_back(MakeSurface(false, 8, 8, c.depthSamples, cube));
        RenderTargetSetup setup = Setup(&color, &depth, c.face);
        setup.colorStoreActions[0] = c.colorStore;
        layer->clearCommandLog();
        device->SetRenderTargets(setup);
        device->Clear(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        const auto passes = Passes();
        ASSERT_EQ(passes.size(), 1u) << c.what;
        EXPECT_EQ(passes[0].color[0].slice, c.slice) << c.what;
        EXPECT_EQ(passes[0].depth.slice, c.slice) << c.what;
        EXPECT_EQ(passes[0].color[0].storeAction, c.expectedColorStore) << c.what;
        EXPECT_EQ(passes[0].color[0].resolveTexture,
                  c.resolves ? color.secondTexture->objectID() : 0u)
            << c.what;
        EXPECT_EQ(passes[0].depth.storeAction, c.expectedDepthStore) << c.what;
        EXPECT_EQ(passes[0].stencil.storeAction, c.expectedDepthStore) << c.what;
    }
    EndFrame()->waitUntilCompleted();
}

TEST_F(GfxDeviceMetalTest, ViewportAndScissorFlipOnTheBackBufferOnly)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    layer->clearCommandLog();
    device->SetViewport({0, 0, 100, 50});
    device->SetScissorRect({0, 0, 32, 50});
    EXPECT_EQ(device->GetViewport(), (GfxRectInt{0, 0, 100, 50}));
    auto viewports = RecordsOf<mtl::SetViewportRecord>(layer->commandLog());
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].viewport, (mtl::Viewport{0.0, 430.0, 100.0, 50.0, 0.0, 1.0}));
    auto scissors = RecordsOf<mtl::SetScissorRecord>(layer->commandLog());
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0].rect, (mtl::ScissorRect{0, 430, 32, 50}));

    RenderSurfaceMetal texture = MakeSurface(true, 128, 128);
    device->SetRenderTargets(Setup(&texture, nullptr));
    device->SetViewport({0, 0, 100, 50});
    layer->clearCommandLog();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    viewports = RecordsOf<mtl::SetViewportRecord>(layer->commandLog());
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].viewport, (mtl::Viewport{0.0, 0.0, 100.0, 50.0, 0.0, 1.0}));
    EXPECT_EQ(device->GetViewport(), (GfxRectInt{0, 0, 100, 50}));
    // New targets cover the whole target at the binding's level.
    RenderSurfaceMetal mipped = MakeSurface(true, 128, 128, 1, false, 2);
    RenderTargetSetup level1 = Setup(&mipped, nullptr);
    level1.mipLevel = 1;
    device->SetRenderTargets(level1);
    layer->clearCommandLog();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    viewports = RecordsOf<mtl::SetViewportRecord>(layer->commandLog());
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].viewport, (mtl::Viewport{0.0, 0.0, 64.0, 64.0, 0.0, 1.0}));
    EXPECT_EQ(RecordsOf<mtl::SetScissorRecord>(layer->commandLog())[0].rect,
              (mtl::ScissorRect{0, 0, 64, 64}));
    EndFrame();
}

TEST_F(GfxDeviceMetalTest, MipsAreGeneratedAtPassEndOnlyWithBothFlags)
{
    struct Case
    {
        std::uint32_t flags;
        bool generates;
    };
    const Case cases[] = {
        {kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips, true},
        {kSurfaceCreateMipmap, false},
        {kSurfaceCreateAutoGenMips, false},
    };
    StartFrame();
    std::deque<RenderSurfaceMetal> surfaces;
    for (const Case& c : cases)
    {
        RenderSurfaceMetal& color = surfaces.emplace_back(MakeSurface(true, 8, 8, 1, false, 4));
        color.flags = c.flags;
        device->SetRenderTargets(Setup(&color, nullptr));
        device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        layer->clearCommandLog();
        device->SetRenderTargets(Setup(&backColor, &backDepth));
        EXPECT_EQ(RecordsOf<mtl::GenerateMipmapsRecord>(layer->commandLog()).size(),
                  c.generates ? 1u : 0u)
            << c.flags;
    }
    EndFrame()->waitUntilCompleted();
}

TEST_F(GfxDeviceMetalTest, EndedPassClearsTheBindingSoTheSameTargetsInstallAgain)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device->FinishFrameEncoding();
    EXPECT_EQ(device->GetPassState(), 2);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), nullptr);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), nullptr);
    device->SetRenderTargets(Setup(&backColor, &backDepth));
    EXPECT_EQ(device->GetPassState(), 0);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), &backColor);
    EndFrame();
}

TEST_F(GfxDeviceMetalTest, ShellEntryPointsInstallBackBuffersAndTargetsDirectly)
{
    StartFrame();
    EXPECT_NE(GetCurrentCommandBuffer(), nullptr);
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The shell's own install skips the compare and the statistics.
    const int changes = device->GetFrameStats().GetCounters().renderTargetChanges;
    SetRenderTargetsNow(Setup(&backColor, &backDepth));
    EXPECT_EQ(device->GetPassState(), 0);
    EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes);

    RenderSurfaceMetal bigger = MakeSurface(true, 32, 480);
    bigger.isDefault = 1;
    MetalSetBackBuffers(&bigger, nullptr);
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, 32);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(device->GetBackBufferColorSurface())->texture,
              bigger.texture);
    EndFrame();
    EXPECT_EQ(GetCurrentCommandBuffer(), nullptr);
}

TEST_F(GfxDeviceMetalTest, LastCompletedFrameAdvancesOnlyWhenTheHeldCompletionIsReleased)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EndFrame()->waitUntilCompleted();
    layer->releaseHeldCompletionHandlers();
    const std::int32_t first = static_cast<std::int32_t>(GetMetalFrameCounter());
    EXPECT_EQ(GetMetalLastCompletedFrame(), first);

    layer->holdCompletionHandlers(true);
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EndFrame()->waitUntilCompleted();
    EXPECT_EQ(GetMetalFrameCounter(), static_cast<std::uint32_t>(first + 1));
    EXPECT_EQ(GetMetalLastCompletedFrame(), first);
    layer->releaseHeldCompletionHandlers();
    EXPECT_EQ(GetMetalLastCompletedFrame(), first + 1);
}

TEST_F(GfxDeviceMetalTest, ClearLoadActionsReadBackFromBackBufferAndResolveTexture)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    RenderSurfaceMetal multisampled = MakeSurface(true, 16, 16, 4);
    device->SetRenderTargets(Setup(&multisampled, nullptr));
    device->Clear(1, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EndFrame()->waitUntilCompleted();
    for (std::uint32_t texel : ReadBack(backColor.texture))
        ASSERT_EQ(texel, 0xFFFF0000u);
    for (std::uint32_t texel : ReadBack(multisampled.secondTexture))
        ASSERT_EQ(texel, 0xFF00FFFFu);
}

std::string s_RingCalls;
TEST_F(GfxDeviceMetalTest, ConstantRingHooksRunAtConstructionFrameStartDrawsAndDestruction)
{
    MetalConstantRingHooks hooks;
    hooks.takeFirst = [](GfxDeviceMetal&) { s_RingCalls += "first "; };
    hooks.takeNext = [](GfxDeviceMetal&) { s_RingCalls += "next "; };
    hooks.bindStages = [](GfxDeviceMetal& d)
    { s_RingCalls += d.GetPassState() == 1 ? "bind-in-pass " : "bind-outside-pass "; };
    hooks.reset = [](GfxDeviceMetal&) { s_RingCalls += "reset"; };
    SetMetalConstantRingHooks(hooks);
    s_RingCalls.clear();
    {
        std::unique_ptr<GfxDeviceMetal> other(CreateGfxDeviceMetal());
        other->StartFrame(&backColor, &backDepth);
        other->BeforeDrawCall();
        other->FinishFrameEncoding();
    }
    SetMetalConstantRingHooks(MetalConstantRingHooks());
    EXPECT_EQ(s_RingCalls, "first next bind-in-pass reset");
    // The fixture's device was the current one; it is again.
    device.reset(CreateGfxDeviceMetal());
}

TEST_F(GfxDeviceMetalTest, ViewMatrixResetsTheWorldMatrix)
{
    Matrix4x4f world;
    world.SetIdentity();
    world[12] = 5.0f;
    device->SetWorldMatrix(world);
    EXPECT_EQ(device->GetWorldMatrix()[12], 5.0f);
    Matrix4x4f view;
    view.SetIdentity();
    view[13] = 2.0f;
    device->SetViewMatrix(view);
    EXPECT_EQ(device->GetWorldMatrix()[12], 0.0f);
    EXPECT_EQ(device->GetWorldViewMatrix()[13], 2.0f);
}

// Buffers

TEST_F(GfxDeviceMetalTest, BufferUpdatesKeepOrReplaceTheirFrameworkBuffers)
{
    const std::uint32_t data[4] = {1, 2, 3, 4};
    auto* buffer = static_cast<BufferMetalImpl<VertexBuffer>*>(device->CreateVertexBuffer());
    auto ids = [&]
    {
        std::vector<std::uint64_t> out;
        for (const auto& b : buffer->buffers)
            out.push_back(b != nullptr ? b->objectID() : 0);
        return out;
    };

    device->UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 0, sizeof(data), data, 0);
    const auto staticFirst = ids();
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 0, sizeof(data), data, 0);
    EXPECT_NE(ids()[0], staticFirst[0]) << "static twice gives two buffers";
    EXPECT_EQ(ids()[1], 0u);

    device->UpdateVertexBuffer(buffer, kGfxBufferUsageDynamic, 0, sizeof(data), data, 0);
    const auto dynamicFirst = ids();
    const std::uint32_t other[4] = {5, 6, 7, 8};
    device->UpdateVertexBuffer(buffer, kGfxBufferUsageDynamic, 0, sizeof(other), other, 0);
    EXPECT_EQ(ids(), dynamicFirst) << "dynamic keeps its three";
    for (const auto& b : buffer->buffers)
        EXPECT_EQ(std::memcmp(b->contents(), other, sizeof(other)), 0)
            << "the data is in all three";

    device->UpdateVertexBuffer(buffer, kGfxBufferUsageStream, 0, sizeof(data), data, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ids()[i], dynamicFirst[i]) << "usage 1 to 2 reallocates";
    EXPECT_EQ(buffer->GetSizeBytes(), sizeof(data));
    EXPECT_EQ(device->GetBufferStats().vertexUploads, 5);
    EXPECT_EQ(device->GetBufferStats().vertexUploadBytes, 5 * 16);

    device->SetVertexBufferName(buffer, "Mesh stream");
    EXPECT_EQ(buffer->CurrentBuffer()->label(), "Mesh stream");
    device->DeleteVertexBuffer(buffer);
}

TEST_F(GfxDeviceMetalTest, WritesStayInOneBufferPerFrameAndMoveOnNextFrame)
{
    auto* buffer = static_cast<BufferMetalImpl<IndexBuffer>*>(device->CreateIndexBuffer());
    device->UpdateIndexBuffer(buffer, kGfxBufferUsageDynamic, 0, 64, nullptr, 0);
    StartFrame();
    auto* first = static_cast<std::uint8_t*>(device->BeginIndexBufferWrite(buffer, 0, 16));
    auto* again = static_cast<std::uint8_t*>(device->BeginIndexBufferWrite(buffer, 8, 16));
    EXPECT_EQ(again, first + 8);
    EXPECT_EQ(first, buffer->CurrentBuffer()->contents());
    const int inFrame = buffer->current;
    EndFrame();
    StartFrame();
    device->BeginIndexBufferWrite(buffer, 0, 16);
    EXPECT_EQ(buffer->current, (inFrame + 1) % 3);
    EXPECT_EQ(device->GetBufferStats().indexUploads, 3);
    EXPECT_EQ(device->GetBufferStats().indexUploadBytes, 3 * 64);
    EndFrame();
    device->DeleteIndexBuffer(buffer);
}

TEST_F(GfxDeviceMetalTest, DynamicVBOUsesStreamBuffersOfTheMinimumSizes)
{
    DynamicVBO* vbo = device->GetDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    StartFrame();
    ChunkHandle handle;
    ASSERT_TRUE(vbo->BeginChunk(16, 4, 6, kPrimitiveTriangles, handle));
    vbo->UnmapChunk(handle, 4, 6);
    auto* vertices = static_cast<BufferMetalImpl<VertexBuffer>*>(device->GetFirstVertexBuffer());
    auto* indices = static_cast<BufferMetalImpl<IndexBuffer>*>(device->GetFirstIndexBuffer());
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(vertices->usage, kGfxBufferUsageStream);
    EXPECT_EQ(vertices->GetSizeBytes(), 4194304u);
    EXPECT_EQ(indices->usage, kGfxBufferUsageStream);
    EXPECT_EQ(indices->GetSizeBytes(), 65536u);
    EndFrame();
    device->DeleteDynamicVBO();
}

TEST_F(GfxDeviceMetalTest, VertexFormatsOfEveryChannelFormatAndDimension)
{
    using mtl::VertexFormat;
    const VertexFormat expected[5][4] = {
        {VertexFormat::Float, VertexFormat::Float2, VertexFormat::Float3, VertexFormat::Float4},
        {VertexFormat::Invalid, VertexFormat::Half2, VertexFormat::Half3, VertexFormat::Half4},
        {VertexFormat::UChar4Normalized, VertexFormat::UChar4Normalized,
         VertexFormat::UChar4Normalized, VertexFormat::UChar4Normalized},
        {VertexFormat::Invalid, VertexFormat::Char2Normalized, VertexFormat::Char3Normalized,
         VertexFormat::Char4Normalized},
        {VertexFormat::Invalid, VertexFormat::Invalid, VertexFormat::Invalid,
         VertexFormat::Invalid},
    };
    for (int format = 0; format < 5; ++format)
        for (int dimension = 1; dimension <= 4; ++dimension)
            EXPECT_EQ(MetalVertexFormat(format, dimension), expected[format][dimension - 1])
                << format << " x " << dimension;
}

TEST_F(GfxDeviceMetalTest, VertexDescriptorPlansStreamsAndTheDefaultAttribute)
{
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {1, 0, kVertexFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat16, 1};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(device->GetVertexDeclaration(layout), declaration);

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 12);
    channels.Bind(kShaderChannelColor, 13);
    channels.Bind(kShaderChannelNormal, 14); // not in the mesh
    channels.Bind(kShaderChannelTexCoord0, 15);
    const std::uint32_t strides[4] = {16, 4, 0, 0};
    auto descriptor = BuildMetalVertexDescriptor(*declaration, channels, strides);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->attributes[0]->format, mtl::VertexFormat::Float3);
    EXPECT_EQ(descriptor->attributes[0]->bufferIndex, 1u);
    EXPECT_EQ(descriptor->attributes[1]->bufferIndex, 2u);
    EXPECT_EQ(descriptor->attributes[2]->format, mtl::VertexFormat::Float4);
    EXPECT_EQ(descriptor->attributes[2]->bufferIndex, 5u) << "an unbound input reads buffer 5";
    EXPECT_EQ(descriptor->attributes[3]->format, mtl::VertexFormat::Invalid);
    EXPECT_EQ(descriptor->attributes[4], nullptr);
    ASSERT_NE(descriptor->layouts[1], nullptr);
    EXPECT_EQ(descriptor->layouts[1]->stride, 16u);
    EXPECT_EQ(descriptor->layouts[2]->stride, 4u);
    EXPECT_EQ(descriptor->layouts[3], nullptr);
    ASSERT_NE(descriptor->layouts[5], nullptr);
    EXPECT_EQ(descriptor->layouts[5]->stride, 16u);
    EXPECT_EQ(descriptor->layouts[5]->stepFunction, mtl::VertexStepFunction::Constant);
    EXPECT_EQ(descriptor->layouts[5]->stepRate, 0u);
    float ones[4];
    std::memcpy(ones, device->GetDefaultAttributeBuffer()->contents(), sizeof(ones));
    EXPECT_EQ(ones[0], 1.0f);
    EXPECT_EQ(ones[3], 1.0f);
}
} // namespace
