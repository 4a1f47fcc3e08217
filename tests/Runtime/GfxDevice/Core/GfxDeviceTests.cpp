#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts what the base bodies call; everything else is inert.
class CountingDevice : public GfxDevice
{
public:
    int invalidateCount = 0;
    int presentCount = 0;
    int worldMatrixCount = 0;
    bool invertFrontFace = false;
    std::vector<std::vector<std::uint32_t>> vertexUploads;

    void InvalidateState() override
    {
        GfxDevice::InvalidateState();
        ++invalidateCount;
    }
    void Clear(int, const ColorRGBAf&, float, int) override {}
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(GfxDepthState) override { return nullptr; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const Matrix4x4f&) override { ++worldMatrixCount; }
    void SetViewMatrix(const Matrix4x4f&) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    const Matrix4x4f& GetWorldViewMatrix() override { return m_Matrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Matrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Matrix; }
    void SetInvertFrontFace(bool invert) override { invertFrontFace = invert; }
    void SetViewport(const GfxRectInt&) override {}
    GfxRectInt GetViewport() const override { return {}; }
    void SetScissorRect(const GfxRectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    GfxRectInt GetScissorRect() const override { return {}; }
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock&) override {}
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const Glintform::PropertySheet* const*) override
    {
    }
    bool IsShaderStageActive(ShaderType) const override { return false; }
    VertexBuffer* CreateVertexBuffer() override
    {
        auto* buffer = new TestVertexBuffer();
        LinkVertexBuffer(*buffer);
        return buffer;
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, int, int, std::size_t size, const void* data,
                            std::uint32_t) override
    {
        static_cast<TestVertexBuffer*>(buffer)->SetSize(size);
        const auto* words = static_cast<const std::uint32_t*>(data);
        vertexUploads.emplace_back(words, words + size / 4);
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override
    {
        UnlinkVertexBuffer(*buffer);
        delete buffer;
    }
    void SetRenderTargets(const RenderTargetSetup&) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int) override { return &m_Color; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return nullptr; }
    int GetActiveRenderTargetCount() override { return 1; }
    RenderSurfaceBase* AllocRenderSurface(bool) override { return nullptr; }
    void CopyRenderSurface(RenderSurfaceBase* d, const RenderSurfaceBase* s) override { *d = *s; }
    void DeallocRenderSurface(RenderSurfaceBase*) override {}
    bool IsPresentImmediate() const override { return true; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentToScreen() override { ++presentCount; }
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int, int, int, int, std::uint8_t*) override { return false; }
    void BeforeDrawCall() override {}
    void ReleaseDeviceResources() override {}

    ~CountingDevice() override { ReleaseDefaultVertexBuffers(); }

    RenderSurfaceBase m_Color;

private:
    class TestVertexBuffer : public VertexBuffer
    {
    public:
        void SetSize(std::size_t size) { m_SizeBytes = size; }
    };
    Matrix4x4f m_Matrix;
};

int s_CreatedRenderer = 0;
GfxDevice* CreateCountingDevice(int renderer)
{
    s_CreatedRenderer = renderer;
    return new CountingDevice();
}

int s_SelectedAPI = 3;
int s_Processors = 4;
const char* s_Option = nullptr;

void InstallTestPlatform()
{
    GfxDevicePlatform platform;
    platform.getSelectedRenderingAPI = [] { return s_SelectedAPI; };
    platform.getProcessorCount = [] { return s_Processors; };
    platform.hasCommandLineOption = [](const char* name) {
        return s_Option != nullptr && std::string(name) == s_Option;
    };
    SetGfxDevicePlatform(platform);
}

int s_BeforeDeviceCalls = 0;
int s_EventsSeen = 0;
} // namespace

TEST(GfxDevice, TextureAndComputeBufferIDsCountUpAndAreNeverReused)
{
    CountingDevice device;
    const TextureID first = device.CreateTextureID();
    const TextureID second = device.CreateTextureID();
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    device.FreeTextureID(second);
    EXPECT_EQ(device.CreateTextureID(), second + 1);
    const ComputeBufferID buffer = device.CreateComputeBufferID();
    EXPECT_EQ(device.CreateComputeBufferID(), buffer + 1);
}

TEST(GfxDevice, NativeTextureMapRegistersAndForgets)
{
    CountingDevice device;
    EXPECT_EQ(LookupNativeTexture(991), 0);
    device.RegisterNativeTexture(991, 0x1234, 0);
    EXPECT_EQ(LookupNativeTexture(991), 0x1234);
    device.RegisterNativeTexture(991, 0x5678, 0);
    EXPECT_EQ(LookupNativeTexture(991), 0x5678);
    device.UnregisterNativeTexture(991);
    EXPECT_EQ(LookupNativeTexture(991), 0);
}

TEST(GfxDevice, InvertProjectionFlipsOncePerChange)
{
    CountingDevice device;
    Matrix4x4f& projection = device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatProj);
    projection[5] = 2.0f;
    projection[13] = 3.0f;
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(projection[5], -2.0f);
    EXPECT_EQ(projection[13], -3.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(projection[5], 2.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDevice, LODFadeQuantisesToSixteenthsBelowOne)
{
    CountingDevice device;
    device.SetLODFade(1.0f);
    const Vector4f& fade = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
    EXPECT_EQ(fade.x, 1.0f);
    EXPECT_EQ(fade.y, 0.9375f);
    device.SetLODFade(0.5f);
    EXPECT_EQ(fade.x, 0.5f);
    EXPECT_EQ(fade.y, 0.5f);
    EXPECT_EQ(fade.z, 0.0f);
}

TEST(GfxDevice, DeviceProjectionMapsDepthUnlessGLClipSpace)
{
    CountingDevice device;
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    Matrix4x4f unchanged = m;
    device.CalculateDeviceProjectionMatrix(unchanged, true, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(unchanged[i], m[i]);

    Matrix4x4f mapped = m;
    device.CalculateDeviceProjectionMatrix(mapped, false, true);
    EXPECT_EQ(mapped[1], -2.0f);
    EXPECT_EQ(mapped[13], -14.0f);
    EXPECT_EQ(mapped[2], 0.5f * 3.0f + 0.5f * 4.0f);
    EXPECT_EQ(mapped[14], 0.5f * 15.0f + 0.5f * 16.0f);
    EXPECT_EQ(mapped[0], 1.0f);
}

TEST(GfxDevice, BaseBodiesOfFrameAndExternalRendering)
{
    CountingDevice device;
    device.PresentFrame(nullptr);
    EXPECT_EQ(device.presentCount, 1);

    device.invalidateCount = 0;
    int seen = -1;
    static int* s_Seen = nullptr;
    s_Seen = &seen;
    device.InvokeExternalRenderCallback([](int id) { *s_Seen = id; }, 42);
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(device.invalidateCount, 2);

    device.SetWorldMatrixAndType(Matrix4x4f(), kOddNegativeScaleTransform);
    EXPECT_EQ(device.worldMatrixCount, 1);
    EXPECT_TRUE(device.invertFrontFace);
    device.DestroyGpuProgram(nullptr);

    device.m_Color.width = 320;
    device.m_Color.height = 200;
    EXPECT_EQ(device.GetCurrentTargetWidth(), 320);
    EXPECT_EQ(device.GetCurrentTargetHeight(), 200);
}

TEST(GfxDevice, RenderTextureSizeLimitIsTheRenderbufferMaximum)
{
    CountingDevice device;
    GetDeviceCaps().maxRenderbufferSize = 1024;
    EXPECT_TRUE(device.SupportsRenderTextureSize(1024, 1024));
    EXPECT_FALSE(device.SupportsRenderTextureSize(1025, 16));
    EXPECT_FALSE(device.SupportsRenderTextureSize(16, 1025));
    ResetDeviceCaps();
}

TEST(GfxDevice, DefaultVertexBuffersHoldTheirPatternRoundedToPowersOfTwo)
{
    CountingDevice device;
    VertexBuffer* white = device.GetDefaultVertexBuffer(0, 3);
    ASSERT_NE(white, nullptr);
    ASSERT_EQ(device.vertexUploads.size(), 1u);
    EXPECT_EQ(device.vertexUploads[0], (std::vector<std::uint32_t>{0xFFFFFFFF, 0, 0xFFFFFFFF, 0,
                                                                    0xFFFFFFFF, 0, 0xFFFFFFFF, 0}));
    EXPECT_EQ(device.GetDefaultVertexBuffer(0, 4), white);
    EXPECT_EQ(device.vertexUploads.size(), 1u); // big enough already
    VertexBuffer* pattern = device.GetDefaultVertexBuffer(1, 0);
    ASSERT_EQ(device.vertexUploads.size(), 2u);
    EXPECT_EQ(device.vertexUploads[1], (std::vector<std::uint32_t>{0x00FF0000, 255}));
    EXPECT_EQ(device.GetFirstVertexBuffer(), white);
    EXPECT_EQ(device.GetNextBuffer(*white, false), pattern);
    EXPECT_EQ(device.GetNextBuffer(*pattern, false), nullptr);
}

TEST(GfxDevice, FlipRectYTurnsBottomUpIntoTopDown)
{
    GfxRectInt rect{5, 10, 20, 30};
    GfxDevice::FlipRectY(rect, 100);
    EXPECT_EQ(rect, (GfxRectInt{5, 60, 20, 30}));
    GfxRectInt outside{0, 90, 10, 20};
    GfxDevice::FlipRectY(outside, 100);
    EXPECT_EQ(outside, (GfxRectInt{0, 0, 10, 10}));
}

TEST(InitializeGfxDevice, MapsTheSelectedAPIToARendererAndCreatesTheDeviceDirectly)
{
    InstallTestPlatform();
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateCountingDevice);
    RegisterBeforeGfxDeviceCallback([] { ++s_BeforeDeviceCalls; });

    struct Case
    {
        int api;
        int renderer;
        bool created;
    };
    const Case cases[] = {{2, 8, true}, {3, 11, true}, {4, 16, false}, {0, 4, false}, {7, 4, false}};
    for (const Case& c : cases)
    {
        s_SelectedAPI = c.api;
        s_CreatedRenderer = 0;
        const int callsBefore = s_BeforeDeviceCalls;
        EXPECT_EQ(InitializeGfxDevice(), c.created) << c.api;
        EXPECT_EQ(s_BeforeDeviceCalls, callsBefore + 1);
        EXPECT_EQ(IsGfxDevicePresent(), c.created);
        EXPECT_EQ(RendererFromRenderingAPI(c.api), c.renderer);
        if (c.created)
        {
            EXPECT_EQ(s_CreatedRenderer, c.renderer);
        }
        DestroyGfxDevice();
    }
    s_SelectedAPI = 3;
}

TEST(InitializeGfxDevice, ThreadedFlagNeedsProcessorsAndNoBatchMode)
{
    InstallTestPlatform();
    s_Processors = 4;
    s_Option = nullptr;
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 5);
    s_Processors = 1;
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Processors = 8;
    s_Option = "batchmode";
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Option = "automated";
    EXPECT_EQ(GetGfxDeviceCreationFlags(), 4);
    s_Option = nullptr;
}

TEST(IssuePluginEvent, RunsEachPluginInsideExternalRendering)
{
    InstallTestPlatform();
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateCountingDevice);
    ASSERT_TRUE(InitializeGfxDevice());
    auto& device = static_cast<CountingDevice&>(GetGfxDevice());
    RegisterPluginRenderEventCallback([](int id) { s_EventsSeen += id; });
    RegisterPluginRenderEventCallback([](int id) { s_EventsSeen += 10 * id; });
    device.invalidateCount = 0;
    device.IssuePluginEvent(2);
    EXPECT_EQ(s_EventsSeen, 22);
    EXPECT_EQ(device.invalidateCount, 4);
    ClearPluginRenderEventCallbacks();
    DestroyGfxDevice();
}
