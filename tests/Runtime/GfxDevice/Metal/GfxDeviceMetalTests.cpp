// The device on the framework layer over lavapipe: the tests play the shell's
// frame step and read the layer's command log and real pixels.
#include "MetalPrograms/Colour.frag.h"
#include "MetalPrograms/Offset.vert.h"
#include "MetalPrograms/Triangle.frag.h"
#include "MetalPrograms/Triangle.vert.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/TextureFormats/RenderTextureFormat.h"
#include "Runtime/GfxDevice/image/HalfFloat.h"
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/MetalReadBack.h"

#include <gtest/gtest.h>

#include <array>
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

    RenderTargetSetup TargetSetup(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, int face = -1)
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

    // A frame drawing into a new 4 x 4 colour target cleared to the colour.
    RenderSurfaceBase* StartFrameOnClearedTarget(const ColorRGBAf& clear)
    {
        RenderSurfaceBase* target =
            device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatDefault, 0);
        StartFrame();
        RenderSurfaceBase* colors[1] = {target};
        device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
        device->Clear(1, clear, 1.0f, 0);
        return target;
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
    RenderTargetSetup setup = TargetSetup(&target, nullptr);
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
        RenderTargetSetup setup = TargetSetup(&color, &depth, c.face);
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
    device->SetRenderTargets(TargetSetup(&texture, nullptr));
    device->SetViewport({0, 0, 100, 50});
    layer->clearCommandLog();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    viewports = RecordsOf<mtl::SetViewportRecord>(layer->commandLog());
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].viewport, (mtl::Viewport{0.0, 0.0, 100.0, 50.0, 0.0, 1.0}));
    EXPECT_EQ(device->GetViewport(), (GfxRectInt{0, 0, 100, 50}));
    // New targets cover the whole target at the binding's level.
    RenderSurfaceMetal mipped = MakeSurface(true, 128, 128, 1, false, 2);
    RenderTargetSetup level1 = TargetSetup(&mipped, nullptr);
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
        device->SetRenderTargets(TargetSetup(&color, nullptr));
        device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        layer->clearCommandLog();
        device->SetRenderTargets(TargetSetup(&backColor, &backDepth));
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
    device->SetRenderTargets(TargetSetup(&backColor, &backDepth));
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
    SetRenderTargetsNow(TargetSetup(&backColor, &backDepth));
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
    device->SetRenderTargets(TargetSetup(&multisampled, nullptr));
    device->Clear(1, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EndFrame()->waitUntilCompleted();
    for (std::uint32_t texel : ReadBack(backColor.texture))
        ASSERT_EQ(texel, 0xFFFF0000u);
    for (std::uint32_t texel : ReadBack(multisampled.secondTexture))
        ASSERT_EQ(texel, 0xFF00FFFFu);
}

TEST_F(GfxDeviceMetalTest, ConstantRingTakesBuffersAtConstructionAndFrameStartAndBindsInThePass)
{
    const ConstantBufferRing& ring = device->GetConstantRing();
    const int first = ring.GetCurrent();
    ASSERT_NE(ring.GetBuffer(first), nullptr);
    EXPECT_EQ(ring.GetBuffer(first)->length(), 524288u);
    StartFrame();
    EXPECT_EQ(ring.GetCurrent(), (first + 1) % 4);
    EXPECT_EQ(ring.GetBuffer(ring.GetCurrent())->label(),
              "ConstBuffer_" + std::to_string(GetMetalFrameCounter()));
    device->BeforeDrawCall();
    EXPECT_EQ(device->GetPassState(), 1);
    EndFrame()->waitUntilCompleted();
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

// Textures and render surfaces

TEST(MetalTextureTablesTest, LevelsFormatsAndReadbackFormats)
{
    struct LevelCase
    {
        TextureFormat format;
        int dimension, mips, levels;
    };
    for (const LevelCase& c : {LevelCase{kTexFormatPVRTC_RGB_4BPP, 2, 9, 6},
                               LevelCase{kTexFormatPVRTC_RGB_4BPP, 4, 9, 5},
                               LevelCase{kTexFormatPVRTC_RGBA_2BPP, 2, 9, 5},
                               LevelCase{kTexFormatETC2_RGB8, 2, 9, 7},
                               LevelCase{kTexFormatPVRTC_RGB_4BPP, 2, 3, 1},
                               LevelCase{kTexFormatRGBA32, 2, 9, 9},
                               LevelCase{kTexFormatRGB24, 4, 9, 9}})
        EXPECT_EQ(MetalUploadLevelCount(c.format, c.dimension, c.mips), c.levels) << c.format;

    using P = mtl::PixelFormat;
    EXPECT_EQ(TextureFormatToMetalPixelFormat(kTexFormatRGB24, 0), P::RGBA8Unorm);
    EXPECT_EQ(TextureFormatToMetalPixelFormat(kTexFormatRGB24, 1), P::RGBA8Unorm_sRGB);
    EXPECT_EQ(MetalUploadFormat(kTexFormatRGB24), kTexFormatRGBA32);
    EXPECT_EQ(MetalUploadFormat(kTexFormatARGB4444), kTexFormatRGBA4444);
    EXPECT_EQ(TextureFormatToMetalPixelFormat(kTexFormatARGBFloat, 0), P::RGBA32Float);
    EXPECT_EQ(MetalUploadFormat(kTexFormatARGBFloat), kTexFormatARGBFloat);
    EXPECT_EQ(TextureFormatToMetalPixelFormat(kTexFormatETC2_RGBA8, 1), P::EAC_RGBA8_sRGB);
    EXPECT_EQ(TextureFormatToMetalPixelFormat(kTexFormatDXT5, 0), P::Invalid);
    EXPECT_EQ(RenderTextureFormatToMetalPixelFormat(kRTFormatColor8888, true), P::BGRA8Unorm_sRGB);
    EXPECT_EQ(RenderTextureFormatToMetalPixelFormat(kRTFormatColorHalf4, true), P::RGBA16Float);
    EXPECT_EQ(RenderTextureFormatToMetalPixelFormat(kRTFormatDepth, false), P::Invalid);
    EXPECT_EQ(DepthFormatToMetalPixelFormat(kDepthFormatNone), P::Invalid);
    EXPECT_EQ(DepthFormatToMetalPixelFormat(kDepthFormat16), P::Depth32Float);

    // Every readable format has its own texture format; the others are refused.
    EXPECT_EQ(MetalReadbackFormat(P::RGBA8Unorm_sRGB), kTexFormatRGBA32);
    EXPECT_EQ(MetalReadbackFormat(P::BGRA8Unorm), kTexFormatBGRA32);
    EXPECT_EQ(MetalReadbackFormat(P::RGBA16Float), kTexFormatRGBAHalf);
    EXPECT_EQ(MetalReadbackFormat(P::RG32Float), kTexFormatRGFloat);
    EXPECT_EQ(MetalReadbackFormat(P::RGBA32Float), kTexFormatRGBAFloat);
    EXPECT_EQ(MetalReadbackFormat(P::RGBA32Uint), kTexFormatNone);
    EXPECT_EQ(MetalReadbackFormat(P::RG11B10Float), kTexFormatNone);
}

TEST(MetalTextureTablesTest, PoolPagesHold255RecordsAndReuseReleasedOnes)
{
    MetalTextureRecordPool::Destroy();
    std::vector<MetalTextureRecord*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(MetalTextureRecordPool::Allocate());
    EXPECT_EQ(MetalTextureRecordPool::PageCount(), 1);
    MetalTextureRecord* extra = MetalTextureRecordPool::Allocate();
    EXPECT_EQ(MetalTextureRecordPool::PageCount(), 2);
    // The page remembered for allocation (the second) serves until it is
    // full; then the first page's released record comes back.
    MetalTextureRecord* released = records[17];
    MetalTextureRecordPool::Release(released);
    for (int i = 0; i < 254; ++i)
        records.push_back(MetalTextureRecordPool::Allocate());
    EXPECT_EQ(MetalTextureRecordPool::PageCount(), 2);
    MetalTextureRecord* again = MetalTextureRecordPool::Allocate();
    EXPECT_EQ(again, released);
    EXPECT_EQ(again->Texture(), nullptr);
    EXPECT_EQ(again->filter + again->wrap + again->anisotropy + again->flags, 0);
    records[17] = again;
    records.push_back(extra);
    for (MetalTextureRecord* record : records)
        MetalTextureRecordPool::Release(record);
    MetalTextureRecordPool::Destroy();
}

TEST_F(GfxDeviceMetalTest, UploadsConvertEveryLevelAndReuseTheFirstTexture)
{
    // A 4 x 4 RGB24 texture with three levels: each level converted to RGBA.
    std::vector<std::uint8_t> rgb(3 * (16 + 4 + 1));
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const TextureID id = device->CreateTextureID();
    device->UploadTexture2D(id, 2, rgb.data(), rgb.size(), 4, 4, kTexFormatRGB24, 3, 0, 0, 0);
    const MetalTextureRecord* record = FindMetalTextureRecord(id);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->Texture(), nullptr);
    const std::shared_ptr<mtl::Texture> texture = record->Shared();
    EXPECT_EQ(texture->pixelFormat(), mtl::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(texture->mipmapLevelCount(), 3u);
    const auto uploads = RecordsOf<mtl::ReplaceRegionRecord>(layer->commandLog());
    ASSERT_EQ(uploads.size(), 3u);
    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < 3; ++level)
    {
        const std::uint32_t side = 4u >> level;
        EXPECT_EQ(uploads[level].level, level);
        EXPECT_EQ(uploads[level].bytesPerRow, side * 4);
        const auto texels = ReadBackRGBA8(*layer, *GetMetalShell().queue, texture, level);
        for (std::uint32_t i = 0; i < side * side; ++i, offset += 3)
            ASSERT_EQ(texels[i], rgb[offset] | rgb[offset + 1] << 8 | rgb[offset + 2] << 16 |
                                     0xFF000000u)
                << "level " << level << " texel " << i;
    }

    // A smaller second upload lands in the first texture.
    device->UploadTexture2D(id, 2, rgb.data(), rgb.size(), 2, 2, kTexFormatRGB24, 1, 0, 0, 0);
    EXPECT_EQ(FindMetalTextureRecord(id)->Texture(), texture.get());
    EXPECT_EQ(ReadBackRGBA8(*layer, *GetMetalShell().queue, texture)[1], 0xFF241D16u);
    EXPECT_EQ(device->GetNativeTexturePointer(id), reinterpret_cast<std::intptr_t>(texture.get()));

    // Width 0 makes nothing.
    const TextureID empty = device->CreateTextureID();
    device->UploadTexture2D(empty, 2, rgb.data(), rgb.size(), 0, 4, kTexFormatRGB24, 1, 0, 0, 0);
    EXPECT_EQ(FindMetalTextureRecord(empty), nullptr);

    // ARGBFloat goes into RGBA32Float as it is.
    const float argb[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const TextureID floats = device->CreateTextureID();
    device->UploadTexture2D(floats, 2, reinterpret_cast<const std::uint8_t*>(argb), sizeof(argb), 1,
                            1, kTexFormatARGBFloat, 1, 0, 0, 0);
    const std::shared_ptr<mtl::Texture> floatTexture = FindMetalTextureRecord(floats)->Shared();
    EXPECT_EQ(floatTexture->pixelFormat(), mtl::PixelFormat::RGBA32Float);
    float back[4] = {};
    floatTexture->getBytes(back, sizeof(back), {0, 0, 0, 1, 1, 1}, 0);
    EXPECT_EQ(std::memcmp(back, argb, sizeof(argb)), 0);

    // Sub-region upload writes the level it is given, unconverted.
    const std::uint32_t white = 0xFFFFFFFFu;
    device->UploadTextureSubData2D(id, reinterpret_cast<const std::uint8_t*>(&white), 4, 1, 1, 0, 1,
                                   1, kTexFormatRGBA32, 0);
    EXPECT_EQ(ReadBackRGBA8(*layer, *GetMetalShell().queue, texture, 1)[1], white);

    device->DeleteTexture(id);
    device->DeleteTexture(floats);
    EXPECT_EQ(FindMetalTextureRecord(id), nullptr);
    EXPECT_EQ(device->GetNativeTexturePointer(id), 0);
}

TEST_F(GfxDeviceMetalTest, CubeAndVolumeUploadsWriteEveryFaceAndSlice)
{
    std::vector<std::uint32_t> cube(6 * (4 + 1));
    for (std::size_t i = 0; i < cube.size(); ++i)
        cube[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    const TextureID cubeID = device->CreateTextureID();
    device->UploadTextureCube(cubeID, reinterpret_cast<const std::uint8_t*>(cube.data()),
                              cube.size() * 4, 5 * 4, 2, kTexFormatRGBA32, 2, 0, 0);
    std::vector<std::uint32_t> volume(2 * 2 * 2 + 1, 0xFF00FF00u);
    const TextureID volumeID = device->CreateTextureID();
    device->UploadTexture3D(volumeID, reinterpret_cast<const std::uint8_t*>(volume.data()),
                            volume.size() * 4, 2, 2, 2, kTexFormatRGBA32, 2, 0);
    const auto uploads = RecordsOf<mtl::ReplaceRegionRecord>(layer->commandLog());
    // Six faces of two levels, then the volume's two slices and one.
    ASSERT_EQ(uploads.size(), 12u + 3u);
    EXPECT_EQ(uploads[11].slice, 5u);
    EXPECT_EQ(uploads[11].level, 1u);
    EXPECT_EQ(uploads[13].region.z, 1u);
    EXPECT_EQ(FindMetalTextureRecord(cubeID)->Texture()->textureType(), mtl::TextureType::TypeCube);
    EXPECT_EQ(FindMetalTextureRecord(volumeID)->Texture()->depth(), 2u);
    device->DeleteTexture(cubeID);
    device->DeleteTexture(volumeID);
}

TEST_F(GfxDeviceMetalTest, TextureBindingsAreCachedPerUnitWithSharedSamplers)
{
    const std::uint32_t texel = 0xFFFFFFFFu;
    const TextureID id = device->CreateTextureID();
    device->UploadTexture2D(id, 2, reinterpret_cast<const std::uint8_t*>(&texel), 4, 1, 1,
                            kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureParams(id, 2, 2, 1, 40, 0.0f, true, 0);
    const MetalTextureRecord* record = FindMetalTextureRecord(id);
    EXPECT_EQ(record->flags, 1);
    const auto& sampler = device->GetSamplerState(*record);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->label(), "Sampler_flt2_wrap1");
    EXPECT_EQ(sampler->descriptor().maxAnisotropy, 16u);
    EXPECT_EQ(sampler->descriptor().mipFilter, 2u);

    StartFrame();
    device->EnsureRenderPass();
    layer->clearCommandLog();
    const GfxTextureBinding bindings[2] = {{3, 4, id}, {5, 5, 999999}};
    device->SetTextures(kShaderFragment, 2, bindings);
    device->SetTextures(kShaderFragment, 1, bindings);
    const auto textures = RecordsOf<mtl::SetTextureRecord>(layer->commandLog());
    const auto samplers = RecordsOf<mtl::SetSamplerStateRecord>(layer->commandLog());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].stage, 2u);
    EXPECT_EQ(textures[0].index, 3u);
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0].index, 4u);
    EXPECT_EQ(samplers[0].sampler, sampler->objectID());
    EXPECT_EQ(device->GetBoundTexture(kShaderFragment, 3), id);
    EXPECT_EQ(device->GetBoundTexture(kShaderFragment, 5), 0);
    device->SetTextureName(id, "Grass");
    EXPECT_EQ(record->Texture()->label(), "Grass");
    EndFrame()->waitUntilCompleted();
    device->DeleteTexture(id);
}

TEST_F(GfxDeviceMetalTest, SurfacesGetTheirTexturesAndBackBuffersAreNotDestroyed)
{
    struct ColorCase
    {
        int samples;
        mtl::TextureType type;
        std::uint32_t textureSamples;
        bool resolve;
    };
    for (const ColorCase& c : {ColorCase{1, mtl::TextureType::Type2D, 1, false},
                               ColorCase{4, mtl::TextureType::Type2DMultisample, 4, true},
                               ColorCase{8, mtl::TextureType::Type2DMultisample, 4, true}})
    {
        const TextureID id = device->CreateTextureID();
        RenderSurfaceBase* surface =
            device->CreateRenderColorSurface(id, 8, 8, c.samples, 1, 2, kRTFormatDefault, 0);
        auto* metal = static_cast<RenderSurfaceMetal*>(surface);
        ASSERT_NE(metal->texture, nullptr);
        EXPECT_EQ(metal->samples, std::min(c.samples, 4));
        EXPECT_EQ(metal->texture->textureType(), c.type);
        EXPECT_EQ(metal->texture->sampleCount(), c.textureSamples);
        EXPECT_EQ(metal->secondTexture != nullptr, c.resolve);
        if (c.resolve)
        {
            EXPECT_EQ(metal->secondTexture->sampleCount(), 1u);
        }
        EXPECT_EQ(FindMetalTextureRecord(id)->Texture(), metal->texture.get());
        device->DestroyRenderSurface(surface);
        EXPECT_EQ(surface, nullptr);
        EXPECT_EQ(FindMetalTextureRecord(id), nullptr);
    }
    struct DepthCase
    {
        int format;
        bool stencil;
    };
    for (const DepthCase& c : {DepthCase{kDepthFormat24, true}, DepthCase{kDepthFormat16, false}})
    {
        RenderSurfaceBase* surface = device->CreateRenderDepthSurface(0, 8, 8, 1, 2, c.format, 0);
        auto* metal = static_cast<RenderSurfaceMetal*>(surface);
        ASSERT_NE(metal->texture, nullptr);
        EXPECT_EQ(metal->texture->pixelFormat(), mtl::PixelFormat::Depth32Float);
        ASSERT_EQ(metal->secondTexture != nullptr, c.stencil);
        if (c.stencil)
        {
            EXPECT_EQ(metal->secondTexture->pixelFormat(), mtl::PixelFormat::Stencil8);
        }
        device->DestroyRenderSurface(surface);
    }
    RenderSurfaceBase* mipmapped =
        device->CreateRenderColorSurface(0, 8, 4, 1, 1, 2, kRTFormatDefault, kSurfaceCreateMipmap);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(mipmapped)->texture->mipmapLevelCount(), 4u);
    device->DestroyRenderSurface(mipmapped);

    RenderSurfaceBase* back = &backColor;
    device->DestroyRenderSurface(back);
    EXPECT_EQ(back, &backColor);
    EXPECT_NE(backColor.texture, nullptr);
}

TEST_F(GfxDeviceMetalTest, ShellSurfacesAndTheirTextureIDs)
{
    RenderSurfaceMetal* placeholder = InitRenderSurfaceMetal(
        nullptr, true, 5, kSurfaceCreateNeverUsed | kSurfaceCreateSRGB, {32, 16, 4, true});
    EXPECT_EQ(placeholder->flags, kSurfaceCreateNeverUsed);
    EXPECT_EQ(placeholder->samples, 1);
    EXPECT_EQ(placeholder->textureID, 0);
    EXPECT_EQ(placeholder->isDefault, 1);
    RenderSurfaceMetal* surface =
        InitRenderSurfaceMetal(placeholder, true, 7, kSurfaceCreateSRGB, {32, 16, 9, true});
    EXPECT_EQ(surface, placeholder);
    EXPECT_EQ(surface->samples, 4);
    EXPECT_EQ(surface->textureID, 7);
    surface->textureID = 0;
    const TextureID id = RegisterSurfaceTexture(surface, backColor.texture);
    EXPECT_NE(id, 0);
    EXPECT_EQ(FindMetalTextureRecord(id)->Texture(), backColor.texture.get());
    EXPECT_EQ(RegisterSurfaceTexture(nullptr, nullptr), 0);
    device->UnregisterNativeTexture(id);
    device->DeallocRenderSurface(surface);
}

TEST_F(GfxDeviceMetalTest, ReadSurfacePixelsMeasuresTheRegionFromTheBottom)
{
    RenderSurfaceBase* surface =
        device->CreateRenderColorSurface(0, 50, 100, 1, 1, 2, kRTFormatColorFloat1, 0);
    auto* metal = static_cast<RenderSurfaceMetal*>(surface);
    std::vector<float> rows(50 * 100);
    for (int row = 0; row < 100; ++row)
        std::fill_n(rows.begin() + row * 50, 50, static_cast<float>(row));
    metal->texture->replaceRegion({0, 0, 0, 50, 100, 1}, 0, rows.data(), 50 * 4);
    MetalPixels pixels;
    ASSERT_TRUE(device->ReadSurfacePixels(*metal, 10, 20, 30, 40, pixels));
    EXPECT_EQ(pixels.format, kTexFormatRFloat);
    EXPECT_EQ(pixels.rowBytes, 30 * 4);
    float first = 0.0f, last = 0.0f;
    std::memcpy(&first, pixels.bytes.data(), 4);
    std::memcpy(&last, pixels.bytes.data() + 39 * pixels.rowBytes, 4);
    EXPECT_EQ(first, 40.0f);
    EXPECT_EQ(last, 79.0f);
    device->DestroyRenderSurface(surface);

    // A format without its own read-back format is refused.
    RenderSurfaceBase* integer =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatColorInt4, 0);
    EXPECT_FALSE(device->ReadSurfacePixels(*static_cast<RenderSurfaceMetal*>(integer), 0, 0, 4, 4,
                                           pixels));
    device->DestroyRenderSurface(integer);
}

TEST_F(GfxDeviceMetalTest, GrabOfAnUploadedTextureReadsBackByteForByteAsRGBA)
{
    // The source surface's texture ID takes an RGB24 upload.
    const TextureID sourceID = device->CreateTextureID();
    RenderSurfaceBase* source =
        device->CreateRenderColorSurface(sourceID, 4, 4, 1, 1, 2, kRTFormatDefault, 0);
    std::vector<std::uint8_t> rgb(4 * 4 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 5 + 3);
    device->UploadTexture2D(sourceID, 2, rgb.data(), rgb.size(), 4, 4, kTexFormatRGB24, 1, 0, 0, 0);
    RenderSurfaceBase* grabbed =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatDefault, 0);

    StartFrame();
    RenderSurfaceBase* colors[1] = {source};
    device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
    device->EnsureRenderPass();
    device->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 4, 4);
    EXPECT_EQ(device->GetPassState(), 0);
    ASSERT_EQ(RecordsOf<mtl::CopyTextureToTextureRecord>(layer->commandLog()).size(), 1u);

    colors[0] = grabbed;
    device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // Read-back gives the bottom row first: the uploaded rows come in
    // reverse order, each pixel its RGB bytes and an opaque alpha.
    for (int i = 0; i < 16; ++i)
    {
        const std::uint8_t* pixel = image.GetImageData() + i * 4;
        const int uploaded = (3 - i / 4) * 4 + i % 4;
        ASSERT_EQ(pixel[0], rgb[uploaded * 3]) << i;
        ASSERT_EQ(pixel[1], rgb[uploaded * 3 + 1]) << i;
        ASSERT_EQ(pixel[2], rgb[uploaded * 3 + 2]) << i;
        ASSERT_EQ(pixel[3], 255) << i;
    }

    // The rectangle is measured from the bottom: (1, 0, 2, 1) of a 4-high
    // surface is its last framework row.
    colors[0] = source;
    device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
    device->EnsureRenderPass();
    layer->clearCommandLog();
    device->GrabIntoRenderTexture(grabbed, nullptr, 1, 0, 2, 1);
    const auto copies = RecordsOf<mtl::CopyTextureToTextureRecord>(layer->commandLog());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].x, 1u);
    EXPECT_EQ(copies[0].y, 3u);
    EndFrame()->waitUntilCompleted();
    device->DestroyRenderSurface(source);
    device->DestroyRenderSurface(grabbed);
}

TEST_F(GfxDeviceMetalTest, GrabBetweenFormatsConvertsIntoTheDestinationOrRefuses)
{
    RenderSurfaceBase* source =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatDefault, 0);
    RenderSurfaceBase* floats =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatColorFloat4, 0);
    RenderSurfaceBase* packed =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatDefaultHDR, 0);
    StartFrame();
    RenderSurfaceBase* colors[1] = {source};
    device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
    device->Clear(1, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    device->GrabIntoRenderTexture(floats, nullptr, 0, 0, 4, 4);
    float texel[4] = {};
    static_cast<RenderSurfaceMetal*>(floats)->texture->getBytes(texel, sizeof(texel),
                                                              {3, 3, 0, 1, 1, 1}, 0);
    EXPECT_EQ(texel[0], 1.0f);
    EXPECT_EQ(texel[1], 0.0f);
    EXPECT_EQ(texel[2], 1.0f);
    EXPECT_EQ(texel[3], 1.0f);

    // Without an open encoder a grab does nothing.
    layer->clearCommandLog();
    device->GrabIntoRenderTexture(floats, nullptr, 0, 0, 4, 4);
    EXPECT_TRUE(layer->commandLog().empty());
    // No image format for the destination: refused, the pass stays open.
    device->EnsureRenderPass();
    layer->clearCommandLog();
    device->GrabIntoRenderTexture(packed, nullptr, 0, 0, 4, 4);
    EXPECT_TRUE(layer->commandLog().empty());
    EXPECT_EQ(device->GetPassState(), 1);
    EndFrame()->waitUntilCompleted();
    for (RenderSurfaceBase* surface : {source, floats, packed})
        device->DestroyRenderSurface(surface);
}

TEST_F(GfxDeviceMetalTest, ScreenshotOfAClearedBackBufferAndAResolvedSurface)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<std::uint8_t> shot(4 * 2 * 4);
    ASSERT_TRUE(device->CaptureScreenshot(10, 10, 4, 2, shot.data()));
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(shot[i * 4] | shot[i * 4 + 1] << 8 | shot[i * 4 + 2] << 16 | shot[i * 4 + 3] << 24,
                  0xFF00FF00);

    const TextureID resolvedID = device->CreateTextureID();
    RenderSurfaceBase* multisampled =
        device->CreateRenderColorSurface(0, 8, 8, 4, 1, 2, kRTFormatDefault, 0);
    RenderSurfaceBase* resolved = device->AllocRenderSurface(true);
    resolved->textureID = resolvedID;
    RenderSurfaceBase* colors[1] = {multisampled};
    device->SetRenderTargets(MakeRenderTargetSetup(1, colors, nullptr, 0, -1, 0));
    device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EndFrame()->waitUntilCompleted();
    device->ResolveColorSurface(multisampled, resolved);
    const auto* metal = static_cast<RenderSurfaceMetal*>(multisampled);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(resolved)->texture, metal->secondTexture);
    EXPECT_EQ(FindMetalTextureRecord(resolvedID)->Texture(), metal->secondTexture.get());
    for (std::uint32_t texel : ReadBack(metal->secondTexture))
        ASSERT_EQ(texel, 0xFF0000FFu);
    device->UnregisterNativeTexture(resolvedID);
    device->DeallocRenderSurface(resolved);
    device->DestroyRenderSurface(multisampled);
}

// Programs and the constant ring

std::string s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return false;
}

struct ConsoleCapture
{
    ConsoleCapture()
    {
        s_Console.clear();
        SetConsolePrintHook(CaptureConsole);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }
};

TEST_F(GfxDeviceMetalTest, ProgramsFromTextsWarningsMissingEntriesAndShortTexts)
{
    {
        ConsoleCapture capture;
        std::unique_ptr<GpuProgramMetal> vertex(
            GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_vert).c_str()));
        EXPECT_EQ(vertex->GetStage(), 1);
        EXPECT_EQ(vertex->GetImplType(), static_cast<GpuProgramType>(1));
        EXPECT_TRUE(vertex->IsSupported());
        ASSERT_NE(vertex->GetFunction(), nullptr);
        EXPECT_EQ(vertex->GetFunction()->functionType(), mtl::FunctionType::Vertex);
        EXPECT_EQ(s_Console, "");
    }
    const std::string fragmentText(kMetalProgram_Triangle_frag);
    {
        // Warnings only: printed with the source, and the program works.
        ConsoleCapture capture;
        const std::string text = "metal_fs\n#warning value unused\n" + fragmentText.substr(9);
        std::unique_ptr<GpuProgramMetal> fragment(GpuProgramMetal::Create(text.c_str()));
        EXPECT_EQ(fragment->GetStage(), 2);
        EXPECT_TRUE(fragment->IsSupported());
        EXPECT_NE(fragment->GetFunction(), nullptr);
        EXPECT_EQ(s_Console.rfind("Compilation succeeded with warnings\n"
                                  "program_source:1: warning: value unused\n\nmetal_fs\n"
                                  "#warning value unused\n",
                                  0),
                  0u)
            << s_Console;
    }
    {
        // The section's entry point renamed: no "xlatMtlMain" in the library.
        ConsoleCapture capture;
        std::string text = fragmentText;
        const std::size_t section = text.find(mtl::kSpirvSectionBegin);
        const std::size_t word = text.find("74616c78", section);
        ASSERT_NE(word, std::string::npos);
        text.replace(word, 8, "74616c79");
        std::unique_ptr<GpuProgramMetal> fragment(GpuProgramMetal::Create(text.c_str()));
        EXPECT_FALSE(fragment->IsSupported());
        EXPECT_EQ(s_Console, "Metal: Failed to get shader entry point 'xlatMtlMain'\n");
    }
    struct Broken
    {
        const char* text;
        int stage;
    };
    for (const Broken& c : {Broken{"metal_vs", 1}, Broken{"metal_vs\n", 1}, Broken{"", 2},
                            Broken{"metal_fs\nno section here", 2}})
    {
        ConsoleCapture capture;
        std::unique_ptr<GpuProgramMetal> program(GpuProgramMetal::Create(c.text));
        EXPECT_EQ(program->GetStage(), c.stage) << c.text;
        EXPECT_FALSE(program->IsSupported()) << c.text;
        EXPECT_FALSE(s_Console.empty()) << c.text;
    }

    // The program-text dispatch reaches the creator the device registers.
    RunStartupCallbacks();
    SetGfxDevice(device.get());
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> dispatched(
        CreateGpuProgram(std::string(kMetalProgram_Triangle_vert), output));
    SetGfxDevice(nullptr);
    ASSERT_NE(dispatched, nullptr);
    EXPECT_EQ(static_cast<GpuProgramMetal*>(dispatched.get())->GetStage(), 1);
    device->SetGpuProgramName(dispatched.get(), "Triangle");
    EXPECT_EQ(static_cast<GpuProgramMetal*>(dispatched.get())->GetLabel(), "Triangle");
}

TEST(MetalConstantTest, ValuesArePackedPerDataType)
{
    struct Case
    {
        std::int32_t type;
        bool matrix;
        int count;
        std::vector<std::uint8_t> bytes;
    };
    const float values[16] = {1.0f, 0.0f, -3.0f, 2.7f, -3.0f};
    const std::vector<Case> cases = {
        {kMetalConstantBool, false, 3, {1, 0, 1, 0xAB}},
        {kMetalConstantShort, false, 3, {1, 0, 0, 0, 0xFD, 0xFF, 0xAB}},
        {kMetalConstantShort, true, 16, {1, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
        {kMetalConstantInt, false, 4, {1, 0, 0, 0, 0, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}},
        {kMetalConstantHalf, false, 1, {0x00, 0x3C, 0xAB}},
        {kMetalConstantBool, true, 16, {1, 0, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        std::uint8_t out[80];
        std::memset(out, 0xAB, sizeof(out));
        WriteMetalConstant(out, values, c.count, c.matrix, c.type);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.bytes.size()), c.bytes)
            << c.type << (c.matrix ? " matrix" : " vector");
    }
}

TEST_F(GfxDeviceMetalTest, RingBlocksAlignAndMoveToTheNextBufferWhenFull)
{
    ConstantBufferRing ring;
    ring.SetDevice(layer);
    ring.NextBuffer(true);
    const int first = ring.GetCurrent();
    ring.BeginBlock();
    ring.ReserveStage(1, 40);
    ring.ReserveStage(2, 32);
    ring.AlignBlock();
    EXPECT_EQ(ring.GetStageOffset(2), 40);
    EXPECT_EQ(ring.GetBlockSize(), 128);
    std::memset(ring.StageData(1), 0x5A, 72);
    ring.Commit();
    // The block is copied forward for the next draw.
    EXPECT_EQ(ring.GetUsed(), 128);
    EXPECT_EQ(ring.StageData(1)[71], 0x5A);
    // Blocks fill the buffer; the one that would pass its end starts the next.
    while (ring.GetCurrent() == first)
    {
        ASSERT_LE(ring.GetUsed() + ring.GetBlockSize(), 524288);
        ring.Commit();
    }
    EXPECT_EQ(ring.GetUsed(), 0);
    EXPECT_EQ(ring.StageData(1)[0], 0x5A);
    ring.BeginBlock();
    ring.AlignBlock();
    EXPECT_EQ(ring.GetBlockSize(), 0);
    ring.Reset();
    EXPECT_EQ(ring.GetBuffer(first), nullptr);
}

TEST_F(GfxDeviceMetalTest, RingMakesNewBuffersWhileTheGpuIsBehindAndReusesCompletedOnes)
{
    const ConstantBufferRing& ring = device->GetConstantRing();
    layer->holdCompletionHandlers(true);
    std::vector<std::shared_ptr<mtl::Buffer>> taken;
    std::vector<std::shared_ptr<mtl::CommandBuffer>> frames;
    for (int frame = 0; frame < 5; ++frame)
    {
        StartFrame();
        taken.push_back(ring.GetBuffer(ring.GetCurrent()));
        frames.push_back(EndFrame());
    }
    // The fifth frame is back at the first frame's index, whose frame the
    // GPU has not reported complete.
    EXPECT_NE(taken[4], taken[0]);
    for (const auto& frame : frames)
        frame->waitUntilCompleted();
    layer->holdCompletionHandlers(false);
    layer->releaseHeldCompletionHandlers();
    EXPECT_EQ(GetMetalLastCompletedFrame(), static_cast<std::int32_t>(GetMetalFrameCounter()));
    StartFrame();
    EXPECT_EQ(ring.GetBuffer(ring.GetCurrent()), taken[1]);
    EndFrame()->waitUntilCompleted();
}

TEST_F(GfxDeviceMetalTest, StagesWriteTheirConstantsPropertyBlocksAndBuiltInMatrices)
{
    std::unique_ptr<GpuProgramMetal> vertex(
        GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_vert).c_str()));
    GpuProgramParameters params(kGfxRendererMetal);
    const std::int32_t buffer = params.AddConstantBuffer(900, 160);
    params.AddVectorParam("_Flags", 901, 0, kMetalConstantBool, 3, buffer, nullptr);
    params.AddVectorParam("_Tint", 902, 16, kMetalConstantFloat, 4, buffer, nullptr);
    params.AddMatrixParam("_Shorts", 903, 32, kMetalConstantShort, 4, 4, buffer, nullptr);
    params.MakeReady();
    params.GetBuiltinMatrixParams()[kShaderMatMVP].location = 96;
    // Prepared data: the bool vector, the tint, the matrix (count and floats).
    std::vector<std::uint8_t> data(16 + 16 + 4 + 64);
    const float flags[4] = {2.0f, 0.0f, -1.0f, 9.0f};
    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    float shorts[16] = {};
    shorts[0] = -3.0f;
    shorts[1] = 7.9f;
    const std::int32_t sixteen = 16;
    std::memcpy(data.data(), flags, 16);
    std::memcpy(data.data() + 16, tint, 16);
    std::memcpy(data.data() + 32, &sixteen, 4);
    std::memcpy(data.data() + 36, shorts, 64);

    StartFrame();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {};
    const std::uint8_t* stageData[kShaderTypeCount] = {};
    programs[kShaderVertex] = vertex.get();
    stageParams[kShaderVertex] = &params;
    stageData[kShaderVertex] = data.data();
    const ConstantBufferRing& ring = device->GetConstantRing();
    std::uint8_t* block = ring.StageData(kShaderVertex);
    std::memset(block, 0xAB, 160);
    device->SetShadersThreadable(programs, stageParams, stageData);
    EXPECT_TRUE(device->IsShaderStageActive(kShaderVertex));
    EXPECT_FALSE(device->IsShaderStageActive(kShaderFragment));
    EXPECT_EQ(ring.GetBlockSize(), 192);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 4), (std::vector<std::uint8_t>{1, 0, 1, 0xAB}));
    float written[4] = {};
    std::memcpy(written, block + 16, 16);
    EXPECT_EQ(std::memcmp(written, tint, 16), 0);
    std::uint16_t matrix[2] = {};
    std::memcpy(matrix, block + 32, 4);
    EXPECT_EQ(matrix[0], 0);
    EXPECT_EQ(matrix[1], 7);

    // A property block rewrites the bool vector from (x, 0, 0, 0).
    ShaderPropertyBlock properties;
    properties.AddFloat(901, 0.0f);
    properties.AddVector(902, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    properties.AddFloat(777, 5.0f);
    device->ApplyShaderPropertyBlock(properties);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 4), (std::vector<std::uint8_t>{0, 0, 0, 0xAB}));
    std::memcpy(written, block + 16, 16);
    EXPECT_EQ(written[3], 4.0f);

    // The draw's binding: the MVP written, the block bound, then copied on.
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 2.0f;
    device->SetWorldMatrix(world);
    layer->clearCommandLog();
    const std::int32_t used = ring.GetUsed();
    device->BeforeDrawCall();
    const auto binds = RecordsOf<mtl::SetVertexBufferRecord>(layer->commandLog());
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].index, 0u);
    EXPECT_EQ(binds[0].offset, static_cast<std::size_t>(used));
    float mvp[16] = {};
    std::memcpy(mvp, block + 96, 64);
    EXPECT_EQ(mvp[12], device->GetDeviceProjectionMatrix().m_Data[0] * 2.0f);
    EXPECT_EQ(ring.GetUsed(), used + 192);
    EXPECT_EQ(std::memcmp(ring.StageData(kShaderVertex), block, 192), 0);

    device->DestroyGpuProgram(vertex.release());
    EXPECT_FALSE(device->IsShaderStageActive(kShaderVertex));
    EndFrame()->waitUntilCompleted();
}

// Render state and draws

TEST(MetalStateTablesTest, BlendingRuleAndEnumerations)
{
    GfxBlendState opaque;
    EXPECT_FALSE(MetalBlendingEnabled(opaque, mtl::PixelFormat::RGBA8Unorm));
    GfxBlendState partial;
    partial.renderTargetWriteMask = 7;
    EXPECT_TRUE(MetalBlendingEnabled(partial, mtl::PixelFormat::RGBA8Unorm));
    GfxBlendState alpha;
    alpha.srcBlend = 5;
    alpha.dstBlend = 10;
    EXPECT_TRUE(MetalBlendingEnabled(alpha, mtl::PixelFormat::BGRA8Unorm));
    EXPECT_FALSE(MetalBlendingEnabled(alpha, mtl::PixelFormat::Invalid));

    // Metal one 1, zero 0, add 0; the write mask only with blending on.
    struct AttachmentCase
    {
        const GfxBlendState* blend;
        mtl::PixelFormat format;
        bool blending;
        std::uint32_t writeMask;
    };
    for (const AttachmentCase& c :
         {AttachmentCase{&opaque, mtl::PixelFormat::RGBA8Unorm, false, 15},
          AttachmentCase{&partial, mtl::PixelFormat::RGBA8Unorm, true, 7},
          AttachmentCase{&partial, mtl::PixelFormat::Invalid, false, 15},
          AttachmentCase{nullptr, mtl::PixelFormat::RGBA8Unorm, false, 15}})
    {
        const auto attachment = MakeMetalColorAttachment(c.blend, c.format);
        EXPECT_EQ(attachment->pixelFormat, c.format);
        EXPECT_EQ(attachment->blendingEnabled, c.blending);
        EXPECT_EQ(attachment->writeMask, c.writeMask);
        EXPECT_EQ(attachment->sourceRGBBlendFactor, 1u);
        EXPECT_EQ(attachment->sourceAlphaBlendFactor, 1u);
        EXPECT_EQ(attachment->destinationRGBBlendFactor, 0u);
        EXPECT_EQ(attachment->destinationAlphaBlendFactor, 0u);
        EXPECT_EQ(attachment->rgbBlendOperation, 0u);
        EXPECT_EQ(attachment->alphaBlendOperation, 0u);
    }
    const auto blended = MakeMetalColorAttachment(&alpha, mtl::PixelFormat::BGRA8Unorm);
    EXPECT_TRUE(blended->blendingEnabled);
    EXPECT_EQ(blended->sourceRGBBlendFactor, 4u);
    EXPECT_EQ(blended->destinationRGBBlendFactor, 5u);
    EXPECT_EQ(blended->sourceAlphaBlendFactor, 1u);
    EXPECT_EQ(blended->destinationAlphaBlendFactor, 0u);

    EXPECT_EQ(MetalBlendOperation(12), 0u);
    EXPECT_EQ(MetalBlendOperation(30), 0u);
    EXPECT_EQ(MetalBlendOperation(2), 2u);
    // src alpha 4, one-minus-src alpha 5, dst colour 6, one-minus-src colour 3.
    EXPECT_EQ(MetalBlendFactor(5), 4u);
    EXPECT_EQ(MetalBlendFactor(10), 5u);
    EXPECT_EQ(MetalBlendFactor(2), 6u);
    EXPECT_EQ(MetalBlendFactor(6), 3u);
    EXPECT_EQ(MetalCompareFunction(0), 7u);
    EXPECT_EQ(MetalCompareFunction(1), 0u);
    EXPECT_EQ(MetalCompareFunction(4), 3u);
    EXPECT_EQ(MetalCompareFunction(8), 7u);
    EXPECT_EQ(MetalPrimitiveType(kPrimitiveQuads), mtl::PrimitiveType::Triangle);
    EXPECT_EQ(MetalPrimitiveType(kPrimitiveLineStrip), mtl::PrimitiveType::LineStrip);
}

class GfxDeviceMetalDrawTest : public GfxDeviceMetalTest
{
public:
    void SetUp() override
    {
        GfxDeviceMetalTest::SetUp();
        vertexProgram.reset(GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_vert).c_str()));
        fragmentProgram.reset(
            GpuProgramMetal::Create(std::string(kMetalProgram_Triangle_frag).c_str()));
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        declaration = device->GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 12);
        vertices = device->CreateVertexBuffer();
        // The upper-left half of the target (clockwise on it), twice.
        const float corners[] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f,
                                 -1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
        device->UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof corners, corners, 0);
        indices = device->CreateIndexBuffer();
        std::uint16_t triangle[24] = {};
        for (int i = 0; i < 24; ++i)
            triangle[i] = static_cast<std::uint16_t>(i % 3);
        device->UpdateIndexBuffer(indices, kGfxBufferUsageStatic, 0, sizeof triangle, triangle, 0);
        stream.buffer = vertices;
        stream.stride = 8;
    }
    void TearDown() override
    {
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);
        GfxDeviceMetalTest::TearDown();
    }

    void UsePrograms(bool withVertex = true)
    {
        BindStages(withVertex ? vertexProgram.get() : nullptr, emptyParams, nullptr,
                   fragmentProgram.get(), emptyParams, nullptr);
    }

    // Both stages with their parameters and constant values.
    void BindStages(GpuProgram* vertex, const GpuProgramParameters& vertexParams,
                    const float* vertexValues, GpuProgram* fragment,
                    const GpuProgramParameters& fragmentParams, const float* fragmentValues)
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const std::uint8_t* data[kShaderTypeCount] = {};
        programs[kShaderVertex] = vertex;
        programs[kShaderFragment] = fragment;
        params[kShaderVertex] = &vertexParams;
        params[kShaderFragment] = &fragmentParams;
        data[kShaderVertex] = reinterpret_cast<const std::uint8_t*>(vertexValues);
        data[kShaderFragment] = reinterpret_cast<const std::uint8_t*>(fragmentValues);
        device->SetShadersThreadable(programs, params, data);
    }

    void Draw(const std::vector<DrawBuffersRange>& ranges, bool indexed = true)
    {
        device->DrawBuffers(indexed ? indices : nullptr, &stream, 1, ranges.data(),
                            static_cast<int>(ranges.size()), declaration, channels);
    }

    static DrawBuffersRange Range(int topology, std::uint32_t count, std::int32_t baseVertex = 0)
    {
        DrawBuffersRange range;
        range.topology = topology;
        range.indexCount = count;
        range.vertexCount = count;
        range.baseVertex = baseVertex;
        return range;
    }

    std::unique_ptr<GpuProgramMetal> vertexProgram, fragmentProgram;
    GpuProgramParameters emptyParams{kGfxRendererMetal};
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    VertexStreamSource stream;
};

TEST_F(GfxDeviceMetalDrawTest, DepthStencilStatesKeepTheirFacesAndSwapBeforeTheNewerSystem)
{
    GfxStencilState stencil;
    stencil.stencilFuncFront = 0;
    stencil.stencilFuncBack = 3;
    stencil.stencilPassOpBack = 2;
    const DeviceStencilState* state = device->CreateStencilState(stencil);
    const DeviceDepthState* depth = device->CreateDepthState(GfxDepthState{1, 2});
    const auto& plain = device->GetDepthStencilState(depth, state, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->frontFaceStencil(), nullptr);
    ASSERT_NE(plain->backFaceStencil(), nullptr);
    EXPECT_EQ(plain->backFaceStencil()->stencilCompareFunction, 2u);
    EXPECT_EQ(plain->backFaceStencil()->depthStencilPassOperation, 2u);
    EXPECT_EQ(plain->depthCompareFunction(), 1u);
    EXPECT_TRUE(plain->depthWriteEnabled());
    EXPECT_EQ(plain->label(), "DepthState_#0");
    EXPECT_EQ(&device->GetDepthStencilState(depth, state, false), &plain);
    // Inverted projection on the newer system: faces kept.
    EXPECT_EQ(device->GetDepthStencilState(depth, state, true)->frontFaceStencil(), nullptr);
    const GfxDevicePlatform saved = GetGfxDevicePlatform();
    GfxDevicePlatform older = saved;
    older.systemVersion81OrNewer = false;
    SetGfxDevicePlatform(older);
    const GfxStencilState other = [&] { GfxStencilState s = stencil; s.readMask = 1; return s; }();
    const auto& swapped = device->GetDepthStencilState(depth, device->CreateStencilState(other), true);
    SetGfxDevicePlatform(saved);
    ASSERT_NE(swapped->frontFaceStencil(), nullptr);
    EXPECT_EQ(swapped->frontFaceStencil()->stencilCompareFunction, 2u);
    EXPECT_EQ(swapped->backFaceStencil(), nullptr);
    EXPECT_EQ(swapped->label(), "DepthState_#2");
}

TEST_F(GfxDeviceMetalDrawTest, PipelineKeysBlendAsTheRuleSays)
{
    StartFrame();
    UsePrograms();
    struct Case
    {
        std::uint32_t mask;
        std::uint8_t op;
        bool blending;
    };
    for (const Case& c : {Case{15, 0, false}, Case{7, 0, true}, Case{15, 12, true}})
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask = c.mask;
        blend.blendOp = c.op;
        device->SetBlendState(device->CreateBlendState(blend));
        const PipelineStateKey key = device->MakePipelineKey(&stream, 1, declaration, channels);
        ASSERT_NE(device->GetPipelineState(key), nullptr);
        EXPECT_EQ(key.colorFormats[0], static_cast<std::uint64_t>(mtl::PixelFormat::RGBA8Unorm));
        EXPECT_EQ(key.strides[0], 8);
        EXPECT_EQ(key.needsDefaultAttribute, 0);
    }
    EXPECT_EQ(device->GetPipelineCacheSize(), 3u);
    EndFrame()->waitUntilCompleted();
}

TEST_F(GfxDeviceMetalDrawTest, RangesBindBuffersPerBaseVertexAndCountPrimitives)
{
    StartFrame();
    UsePrograms();
    device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0, 0.0f}));
    layer->clearCommandLog();
    device->ResetFrameStats();
    Draw({Range(kPrimitiveTriangles, 3, 0), Range(kPrimitiveTriangles, 3, 0),
          Range(kPrimitiveTriangles, 3, 3)});
    const auto binds = RecordsOf<mtl::SetVertexBufferRecord>(layer->commandLog());
    // The constants' buffer 0, then the stream once per base vertex.
    std::vector<std::size_t> streamOffsets;
    for (const auto& bind : binds)
        if (bind.index == 1)
            streamOffsets.push_back(bind.offset);
    EXPECT_EQ(streamOffsets, (std::vector<std::size_t>{0, 24}));
    EXPECT_EQ(RecordsOf<mtl::DrawIndexedPrimitivesRecord>(layer->commandLog()).size(), 3u);
    EXPECT_EQ(RecordsOf<mtl::SetRenderPipelineStateRecord>(layer->commandLog()).size(), 1u);
    const GfxDrawCounters& counted = device->GetFrameStats().GetCounters().draw;
    EXPECT_EQ(counted.calls, 3);
    EXPECT_EQ(counted.batches, 1);
    EXPECT_EQ(counted.tris, 3);
    EndFrame()->waitUntilCompleted();

    struct CountCase
    {
        int topology;
        std::uint32_t elements;
        int primitives;
    };
    for (const CountCase& c : {CountCase{kPrimitiveQuads, 24, 12},
                               CountCase{kPrimitiveTriangleStrip, 10, 8}})
    {
        StartFrame();
        UsePrograms();
        device->ResetFrameStats();
        Draw({Range(c.topology, c.elements)});
        EXPECT_EQ(device->GetFrameStats().GetCounters().draw.tris, c.primitives) << c.topology;
        EndFrame()->waitUntilCompleted();
    }
}

TEST_F(GfxDeviceMetalDrawTest, AFailingPipelinePrintsOnceAndEncodesNothing)
{
    StartFrame();
    UsePrograms(false);
    layer->clearCommandLog();
    ConsoleCapture capture;
    for (int i = 0; i < 5; ++i)
        Draw({Range(kPrimitiveTriangles, 3)});
    EXPECT_EQ(s_Console, "Metal: Error creating pipeline state: Invalid render pipeline "
                         "descriptor\na vertex function is required\n");
    EXPECT_TRUE(RecordsOf<mtl::DrawIndexedPrimitivesRecord>(layer->commandLog()).empty());
    EXPECT_EQ(device->GetFrameStats().GetCounters().draw.calls, 0);
    EndFrame()->waitUntilCompleted();
}

TEST_F(GfxDeviceMetalDrawTest, TrianglesDrawnThroughDrawBuffersReadBack)
{
    constexpr std::uint32_t kTriangle = 0xFFFF00FFu, kClear = 0xFF00FF00u;
    struct Case
    {
        int cull;
        bool blend;
        bool indexed;
        std::uint32_t inside;
    };
    // The triangle runs clockwise on the target: culling the back keeps it,
    // culling the front removes it; adding onto green gives white.
    for (const Case& c : {Case{0, false, true, kTriangle}, Case{2, false, false, kTriangle},
                          Case{1, false, true, kClear}, Case{0, true, true, 0xFFFFFFFFu}})
    {
        RenderSurfaceBase* target = StartFrameOnClearedTarget(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        UsePrograms();
        GfxBlendState blend;
        if (c.blend)
            blend.dstBlend = blend.dstBlendAlpha = 1;
        device->SetBlendState(device->CreateBlendState(blend));
        device->SetRasterState(device->CreateRasterState(GfxRasterState{c.cull, 0, 0.0f}));
        Draw({Range(kPrimitiveTriangles, 3)}, c.indexed);
        EndFrame()->waitUntilCompleted();
        const auto texels = ReadBack(AsMetalSurface(target)->texture);
        EXPECT_EQ(texels[0], c.inside) << c.cull << c.blend;
        EXPECT_EQ(texels[15], kClear);
        device->DestroyRenderSurface(target);
    }
}

TEST_F(GfxDeviceMetalDrawTest, AHalfTransparentTriangleBlendsOntoTheClearedColour)
{
    std::unique_ptr<GpuProgramMetal> colourProgram(
        GpuProgramMetal::Create(std::string(kMetalProgram_Colour_frag).c_str()));
    GpuProgramParameters fragmentParams(kGfxRendererMetal);
    fragmentParams.AddVectorParam("_Colour", 912, 0, kMetalConstantFloat, 4,
                                  fragmentParams.AddConstantBuffer(913, 16), nullptr);
    fragmentParams.MakeReady();
    const float source[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const float cleared[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    GfxBlendState alphaBlend;
    alphaBlend.srcBlend = alphaBlend.srcBlendAlpha = 5;
    alphaBlend.dstBlend = alphaBlend.dstBlendAlpha = 10;
    GfxBlendState greenBlueAlpha;
    greenBlueAlpha.renderTargetWriteMask = 7;
    // Source alpha over one minus it, each channel; the partial mask keeps red
    // as cleared and writes the rest unblended.
    std::array<float, 4> mixed{}, masked{};
    for (int i = 0; i < 4; ++i)
    {
        mixed[i] = source[i] * source[3] + cleared[i] * (1.0f - source[3]);
        masked[i] = i == 0 ? cleared[i] : source[i];
    }
    struct Case
    {
        const GfxBlendState* blend;
        std::array<float, 4> expected;
    };
    for (const Case& c : {Case{&alphaBlend, mixed}, Case{&greenBlueAlpha, masked}})
    {
        RenderSurfaceBase* target =
            StartFrameOnClearedTarget(ColorRGBAf(cleared[0], cleared[1], cleared[2], cleared[3]));
        BindStages(vertexProgram.get(), emptyParams, nullptr, colourProgram.get(), fragmentParams,
                   source);
        device->SetBlendState(device->CreateBlendState(*c.blend));
        device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0, 0.0f}));
        Draw({Range(kPrimitiveTriangles, 3)});
        EndFrame()->waitUntilCompleted();
        const auto texels = ReadBack(AsMetalSurface(target)->texture);
        // Eight-bit channels, red in the low byte; rounding may differ by one.
        for (int i = 0; i < 4; ++i)
        {
            const int channel = static_cast<int>((texels[0] >> (8 * i)) & 0xFFu);
            EXPECT_NEAR(channel, c.expected[i] * 255.0f, 1.0f)
                << "mask " << c.blend->renderTargetWriteMask << " channel " << i;
        }
        EXPECT_EQ(texels[15], 0xFF00FF00u);
        device->DestroyRenderSurface(target);
    }
    device->DestroyGpuProgram(colourProgram.release());
}

TEST_F(GfxDeviceMetalDrawTest, StageConstantsFromTheRingReachTheShaders)
{
    std::unique_ptr<GpuProgramMetal> offsetProgram(
        GpuProgramMetal::Create(std::string(kMetalProgram_Offset_vert).c_str()));
    std::unique_ptr<GpuProgramMetal> colourProgram(
        GpuProgramMetal::Create(std::string(kMetalProgram_Colour_frag).c_str()));
    GpuProgramParameters vertexParams(kGfxRendererMetal), fragmentParams(kGfxRendererMetal);
    vertexParams.AddVectorParam("_Offset", 910, 0, kMetalConstantFloat, 4,
                                vertexParams.AddConstantBuffer(911, 16), nullptr);
    fragmentParams.AddVectorParam("_Colour", 912, 0, kMetalConstantFloat, 4,
                                  fragmentParams.AddConstantBuffer(913, 16), nullptr);
    vertexParams.MakeReady();
    fragmentParams.MakeReady();
    // Moved right by half the target; blue.
    const float offset[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    RenderSurfaceBase* target = StartFrameOnClearedTarget(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    BindStages(offsetProgram.get(), vertexParams, offset, colourProgram.get(), fragmentParams,
               blue);
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0, 0.0f}));
    Draw({Range(kPrimitiveTriangles, 3)});
    EndFrame()->waitUntilCompleted();
    const auto texels = ReadBack(AsMetalSurface(target)->texture);
    // Row 0: the left half stays green, the moved triangle is blue.
    EXPECT_EQ(texels[0], 0xFF00FF00u);
    EXPECT_EQ(texels[2], 0xFFFF0000u);
    EXPECT_EQ(texels[3], 0xFFFF0000u);
    EXPECT_EQ(texels[15], 0xFF00FF00u);
    device->DestroyGpuProgram(offsetProgram.release());
    device->DestroyGpuProgram(colourProgram.release());
    device->DestroyRenderSurface(target);
}

TEST_F(GfxDeviceMetalDrawTest, AViewportOnTheBackBufferLightsItsBottomRows)
{
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    device->SetViewport(GfxRectInt{0, 0, 100, 50});
    UsePrograms();
    device->SetBlendState(device->CreateBlendState(GfxBlendState()));
    device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0, 0.0f}));
    Draw({Range(kPrimitiveTriangles, 3)});
    EndFrame()->waitUntilCompleted();
    const auto texels = ReadBack(backColor.texture);
    const auto at = [&](int x, int y) { return texels[static_cast<std::size_t>(y) * 64 + x]; };
    // The viewport's top-left corner is at row 430 of 480 (row 0 the top).
    EXPECT_EQ(at(0, 430), 0xFFFF00FFu);
    EXPECT_EQ(at(0, 429), 0xFF00FF00u);
    EXPECT_EQ(at(0, 0), 0xFF00FF00u);
    EXPECT_EQ(at(63, 479), 0xFF00FF00u);
}

// The built-in clear shader's passes on this device, drawn through the
// clearing quad.
class GfxDeviceMetalClearQuadTest : public GfxDeviceMetalTest
{
public:
    void SetUp() override
    {
        GfxDeviceMetalTest::SetUp();
        InitializeEngineClassesOnce();
        SetGfxDevice(device.get());
        SetRealGfxDevice(device.get());
        ClearGlobalManagerPointers();
        mapper = CreateShaderServicesForTest();
    }
    void TearDown() override
    {
        // Programs go before the device that made them.
        DestroyShaderServicesForTest(mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GfxDeviceMetalTest::TearDown();
    }
    ScriptMapper* mapper = nullptr;
};

TEST_F(GfxDeviceMetalClearQuadTest, AViewportOnePixelShortIsClearedThroughTheQuad)
{
    ASSERT_NE(Shader::GetClearShader(), nullptr);
    RenderSurfaceBase* target = StartFrameOnClearedTarget(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    device->SetViewport(GfxRectInt{0, 0, 3, 4});
    layer->clearCommandLog();
    GraphicsHelper::Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, nullptr);
    EXPECT_EQ(RecordsOf<mtl::DrawIndexedPrimitivesRecord>(layer->commandLog()).size(), 1u);
    EndFrame()->waitUntilCompleted();
    const auto texels = ReadBack(AsMetalSurface(target)->texture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(texels[static_cast<std::size_t>(y * 4 + x)],
                      x < 3 ? 0xFF0000FFu : 0xFFFF0000u)
                << x << "," << y;
    device->DestroyRenderSurface(target);
}

// The final blit

TEST_F(GfxDeviceMetalTest, FinalBlitMakesAPipelinePerTargetPixelFormat)
{
    const std::string_view source = MetalFinalBlit::GetSource();
    for (const char* element :
         {"#include <metal_stdlib>", "using namespace metal;", "float4 in_pos [[attribute(0)]]",
          "float4 out_pos [[position]]", "half4 frag_data [[color(0)]]",
          "AppData input [[stage_in]]", "blit_tex_sampler", "texture2d<half> tex [[texture(0)]]"})
        EXPECT_NE(source.find(element), std::string_view::npos) << element;
    MetalFinalBlit blit;
    RenderSurfaceBase* first = device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatDefault, 0);
    RenderSurfaceBase* second = device->CreateRenderColorSurface(0, 8, 8, 1, 1, 2, kRTFormatDefault, 0);
    RenderSurfaceBase* other =
        device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, kRTFormatColor8888, 0);
    ASSERT_TRUE(blit.Prepare(*device, first));
    const auto pipeline = blit.GetPipeline();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->label(), "Final Blit");
    ASSERT_TRUE(blit.Prepare(*device, second));
    EXPECT_EQ(blit.GetPipeline(), pipeline);
    ASSERT_TRUE(blit.Prepare(*device, other));
    EXPECT_NE(blit.GetPipeline(), pipeline);
    for (RenderSurfaceBase* surface : {first, second, other})
        device->DestroyRenderSurface(surface);
}

TEST_F(GfxDeviceMetalTest, FinalBlitPutsTheSourceTopLeftAtTheDrawableTopLeftAndFillsIt)
{
    // 2 x 2 source: red, green on the first row; blue, white on the second.
    const std::uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const TextureID sourceID = device->CreateTextureID();
    device->UploadTexture2D(sourceID, 2, reinterpret_cast<const std::uint8_t*>(texels),
                            sizeof texels, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    RenderSurfaceBase* drawable =
        device->CreateRenderColorSurface(0, 8, 8, 1, 1, 2, kRTFormatDefault, 0);
    StartFrame();
    device->Clear(1, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    MetalFinalBlit blit;
    ASSERT_TRUE(blit.Prepare(*device, drawable));
    layer->clearCommandLog();
    blit.Blit(*device, sourceID);
    const auto passes = Passes();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].color[0].loadAction, mtl::LoadAction::DontCare);
    EXPECT_EQ(passes[0].color[0].storeAction, mtl::StoreAction::Store);
    EXPECT_EQ(RecordsOf<mtl::DrawIndexedPrimitivesRecord>(layer->commandLog()).size(), 1u);
    EndFrame()->waitUntilCompleted();
    const auto pixels = ReadBack(AsMetalSurface(drawable)->texture);
    EXPECT_EQ(pixels[0], texels[0]);
    EXPECT_EQ(pixels[7], texels[1]);
    EXPECT_EQ(pixels[56], texels[2]);
    EXPECT_EQ(pixels[63], texels[3]);
    for (std::uint32_t pixel : pixels)
        ASSERT_EQ(pixel >> 24, 0xFFu);
    // Without a source texture nothing is drawn.
    StartFrame();
    layer->clearCommandLog();
    blit.Blit(*device, 999999);
    EXPECT_TRUE(Passes().empty());
    EndFrame()->waitUntilCompleted();
    device->DestroyRenderSurface(drawable);
    device->DeleteTexture(sourceID);
}
} // namespace
