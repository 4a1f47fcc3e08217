// The graphics device over the GPU framework layer (Platform/Metal): the
// frame's command buffer, render passes opened lazily as targets change,
// viewport, scissor and transforms, and vertex and index data in framework
// buffers. Renderer 16.
#pragma once

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/Metal/ConstantBufferRing.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/StateMap.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class GfxDeviceMetal;
class GpuProgramMetal;
class ImageReference;
struct MetalTextureRecord;

// Stages and texture units of the binding cache.
constexpr int kMetalStageCount = 6;
constexpr int kMetalTextureUnits = 32;

// A colour or depth surface as this device keeps it: the engine's record and
// its textures (for a multisampled colour surface the second texture is its
// single-sample resolve texture, for a depth surface the stencil texture).
struct RenderSurfaceMetal : RenderSurfaceBase
{
    std::shared_ptr<mtl::Texture> texture;
    std::shared_ptr<mtl::Texture> secondTexture;
};

inline RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
inline const RenderSurfaceMetal* AsMetalSurface(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceMetal*>(surface);
}

// What a surface is made from (depth is always 1).
struct MetalSurfaceDescriptor
{
    int width = 0;
    int height = 0;
    int samples = 1;
    bool backBuffer = false;
};

// Pixels read from a surface, top row first.
struct MetalPixels
{
    TextureFormat format = kTexFormatNone;
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<std::uint8_t> bytes;
};

// What the shell gives the device. The shell's own services install it; until
// they exist, tests play the shell.
struct MetalShell
{
    // The framework device the shell created (none: no device is made).
    std::shared_ptr<mtl::Device> device;
    // The main display's command queue.
    std::shared_ptr<mtl::CommandQueue> queue;
    int screenWidth = 0;
    int screenHeight = 0;
    // Settles the rendering resolution before the size is read.
    void (*settleResolution)() = nullptr;
    // Acquires the next drawable of each display and returns the main
    // display's engine colour and depth surfaces.
    void (*startFrameRendering)(RenderSurfaceMetal*& color, RenderSurfaceMetal*& depth) = nullptr;
    // The frame's statistics at the end of encoding.
    void (*frameStats)(const GfxDeviceStats& stats) = nullptr;
};
void SetMetalShell(const MetalShell& shell);

MetalShell& GetMetalShell();

// What a pipeline state is made from, compared as bytes: zero-filled by its
// constructor, no padding of its own.
struct PipelineStateKey
{
    PipelineStateKey();
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* declaration;
    const DeviceBlendState* blend;
    ChannelAssigns channels;
    std::uint8_t strides[4];
    std::uint64_t colorFormats[8];
    std::uint64_t depthFormat;
    std::uint64_t stencilFormat;
    std::int32_t sampleCount;
    std::uint8_t depthWrite;
    std::uint8_t hasStencil;
    std::uint8_t needsDefaultAttribute;
    std::uint8_t unused;
};
static_assert(sizeof(PipelineStateKey) == 160, "the key has no padding");

// Engine state values as the framework's (render-state tables).
std::uint32_t MetalCompareFunction(int function);
std::uint32_t MetalStencilOperation(int operation);
std::uint32_t MetalBlendFactor(int factor);
// Logical and advanced operations become add.
std::uint32_t MetalBlendOperation(int operation);
std::uint32_t MetalCullMode(int cullMode);
// Quads are drawn as triangles.
mtl::PrimitiveType MetalPrimitiveType(int topology);
// Blending is off for format 0, and for one/zero/add with all four channels
// written; a partial write mask blends with neutral factors.
bool MetalBlendingEnabled(const GfxBlendState& blend, mtl::PixelFormat format);
// A pipeline's colour attachment: blend factors, operations and write mask
// only where blending is on.
std::shared_ptr<mtl::RenderPipelineColorAttachmentDescriptor>
MakeMetalColorAttachment(const GfxBlendState* blend, mtl::PixelFormat format);
// Some vertex input the channels bind has no channel of the declaration: it
// reads the default attribute.
bool MetalNeedsDefaultAttribute(const VertexDeclaration& declaration, const ChannelAssigns& channels);

// Buffer upload counters of the device.
struct MetalBufferStats
{
    int vertexUploads = 0;
    std::int64_t vertexUploadBytes = 0;
    int indexUploads = 0;
    std::int64_t indexUploadBytes = 0;
};

// A vertex or index buffer: one framework buffer, or three rotated by frame
// when its data changes every frame.
template <typename Base> class BufferMetalImpl : public Base
{
public:
    ~BufferMetalImpl() override = default;
    // A fresh buffer of the same size in place of the current one.
    virtual void Orphan();

    std::shared_ptr<mtl::Device> owner;
    std::int32_t usage = -1;
    std::uint32_t mode = 0;
    std::shared_ptr<mtl::Buffer> buffers[3];
    bool dynamic = false;
    std::int32_t current = 0;
    std::int32_t lastWrittenFrame = -1;

    const std::shared_ptr<mtl::Buffer>& CurrentBuffer() const { return buffers[current]; }
    void SetSize(std::size_t size) { this->m_SizeBytes = size; }
};

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    using VertexDeclaration::VertexDeclaration;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The framework vertex format of a channel format and dimension.
mtl::VertexFormat MetalVertexFormat(int format, int dimension);
// Inputs 0..15 of the bindings from the declaration's channels (unbound ones
// from the default attribute buffer at index 5), streams at 1..4.
std::shared_ptr<mtl::VertexDescriptor>
BuildMetalVertexDescriptor(const VertexDeclaration& declaration, const ChannelAssigns& channels,
                           const std::uint32_t strides[4]);

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(std::shared_ptr<mtl::Device> device);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_BlendState = state; }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetInvertFrontFace(bool invert) override;

    void SetViewport(const GfxRectInt& rect) override;
    GfxRectInt GetViewport() const override { return m_ViewportAsPassed; }
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    GfxRectInt GetScissorRect() const override { return m_ScissorAsPassed; }

    // Programs and their constants (GpuProgramMetal.cpp).
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override;
    bool IsShaderStageActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const std::uint8_t* const data[kShaderTypeCount]) override;
    // Before each draw: world-view brought up to date, the pass opened, the
    // built-in matrices written into each stage's block, the blocks bound and
    // the ring's block committed.
    void BindShaderBuffers();
    const ConstantBufferRing& GetConstantRing() const { return m_Ring; }

    // Draws (DrawMetal.cpp): a draw whose pipeline state could not be made
    // is skipped (nothing encoded, nothing counted).
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    PipelineStateKey MakePipelineKey(const VertexStreamSource* streams, int streamCount,
                                     const VertexDeclaration* declaration,
                                     const ChannelAssigns& channels) const;
    // Made once per key; a failure is printed once and cached as none.
    const std::shared_ptr<mtl::RenderPipelineState>& GetPipelineState(const PipelineStateKey& key);
    const std::shared_ptr<mtl::DepthStencilState>&
    GetDepthStencilState(const DeviceDepthState* depth, const DeviceStencilState* stencil, bool flip);
    std::size_t GetPipelineCacheSize() const { return m_Pipelines.size(); }

    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, std::size_t sizeBytes,
                           const void* data, std::uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size) override;
    void EndIndexBufferWrite(IndexBuffer*, std::size_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, std::size_t sizeBytes,
                            const void* data, std::uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset,
                                 std::size_t size) override;
    void EndVertexBufferWrite(VertexBuffer*, std::size_t) override {}
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_Binding.depth; }
    int GetActiveRenderTargetCount() override { return m_Binding.colorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurface(RenderSurfaceBase* destination,
                           const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void SetBackBufferColorSurface(RenderSurfaceBase* source) override;
    void SetBackBufferDepthSurface(RenderSurfaceBase* source) override;

    bool IsPresentImmediate() const override { return false; }
    void BeginFrame() override;
    void EndFrame() override { m_InsideFrame = false; }
    void PresentToScreen() override {}
    // The frame's encoding ends here (the shell then presents and commits).
    void PresentFrame(const void* presentRegion) override { FinishFrameEncoding(); }
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                               int width, int height) override;

    // Textures (TexturesMetal.cpp).
    void RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int further) override;
    void UnregisterNativeTexture(TextureID texture) override;
    std::intptr_t GetNativeTexturePointer(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                         std::size_t dataSize, int width, int height, int format, int mipCount,
                         std::uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int depth, int format, int mipCount,
                         std::uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureName(TextureID texture, const char* name) override;
    // Dimension 2, 3 or 4 (cube: six faces faceStride bytes apart); per face
    // its levels, per level its depth slices.
    void UploadTextureMetal(TextureID texture, int dimension, TextureFormat format,
                            const std::uint8_t* data, std::size_t faceStride, int width,
                            int height, int depth, int mipCount, int colorSpace);
    // Replaces the texture of the ID's record, making the record when absent.
    void RegisterTexture(TextureID texture, std::shared_ptr<mtl::Texture> native);
    // The sampler of a record's settings, made once per settings.
    const std::shared_ptr<mtl::SamplerState>& GetSamplerState(const MetalTextureRecord& record);
    // Binds every cached texture again (after InvalidateState).
    void RebindTextures();
    TextureID GetBoundTexture(int stage, int unit) const { return m_BoundTextures[stage][unit]; }

    // Render surfaces (RenderSurfacesMetal.cpp).
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height,
                                                int samples, int depthSlices, int dimension,
                                                int format, std::uint32_t createFlags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                int samples, int dimension, int depthFormat,
                                                std::uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    // Commits the frame's command buffer, waits for it and reads the region
    // (y from the bottom) of the surface's resolve texture or texture.
    bool ReadSurfacePixels(const RenderSurfaceMetal& surface, int x, int y, int width, int height,
                           MetalPixels& pixels);
    // The shader-buffer binding before a draw (BindShaderBuffers).
    void BeforeDrawCall() override { BindShaderBuffers(); }
    void ReleaseDeviceResources() override {}
    void* GetNativeGfxDevice() override { return m_Device.get(); }
    DynamicVBO* CreateDynamicVBO() override;

    bool Init(int) override { return false; }

    // Shell entry points (through the free functions below).
    void StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    std::shared_ptr<mtl::CommandBuffer> TakeFrameCommandBuffer();
    void SetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Installs the setup without comparing or invalidating.
    void SetRenderTargetsNow(const RenderTargetSetup& setup);
    void FinishFrameEncoding();

    // What tests and the pieces built on this device look at.
    int GetPassState() const { return m_PassState; }
    const RenderTargetSetup& GetBinding() const { return m_Binding; }
    const std::shared_ptr<mtl::RenderCommandEncoder>& GetEncoder() const { return m_Encoder; }
    const std::shared_ptr<mtl::Device>& GetMetalDevice() const { return m_Device; }
    const MetalBufferStats& GetBufferStats() const { return m_BufferStats; }
    const std::shared_ptr<mtl::Buffer>& GetDefaultAttributeBuffer() const
    {
        return m_DefaultAttributes;
    }
    // Begins the pass when none is open (draws).
    void EnsureRenderPass();
    // Ends and forgets the open encoder; the pass state stays (the final
    // blit encodes a pass of its own).
    void EndCurrentEncoder();

private:
    MetalTextureRecord* AddTextureRecord(TextureID texture);
    void RemoveTextureRecord(TextureID texture);
    void ReleaseTextureRecords();
    bool BindTextureAndSampler(int stage, int unit, int samplerUnit, TextureID texture);
    void CreateSurfaceTexture(RenderSurfaceMetal& surface, int dimension, mtl::PixelFormat format);
    // The next pass loads what the binding's surfaces hold.
    void KeepBindingContents();
    // Ends the encoder, commits and waits for the frame's command buffer,
    // then gives the frame a new one.
    void FinishCommandBuffer();
    void ReplaceCommandBuffer();
    void BeginRenderPass(int clearFlags, const ColorRGBAf& color, int stencil, float depth);
    void EndRenderPass();
    void SendViewport();
    void SendScissor();
    template <typename Base>
    void UpdateBuffer(BufferMetalImpl<Base>& buffer, int usage, int mode, std::size_t size,
                      const void* data);
    template <typename Base> void* BeginWrite(BufferMetalImpl<Base>& buffer, std::size_t offset);

    std::shared_ptr<mtl::Device> m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldView;
    std::uint32_t m_TransformDirty = 0;

    RenderTargetSetup m_Binding;
    int m_PassState = 0;
    std::shared_ptr<mtl::RenderCommandEncoder> m_Encoder;
    GfxRectInt m_Viewport;
    GfxRectInt m_Scissor;
    GfxRectInt m_ViewportAsPassed;
    GfxRectInt m_ScissorAsPassed;
    RenderSurfaceMetal m_BackBufferColorRecord;
    RenderSurfaceMetal m_BackBufferDepthRecord;

    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    int m_StencilRef = -1;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    bool m_TexturesDirty = true;
    std::int64_t m_VertexBufferOffsets[4] = {-1, -1, -1, -1};
    StateMap<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateMap<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateMap<GfxStencilState, DeviceStencilState> m_StencilStates;
    StateMap<GfxRasterState, DeviceRasterState> m_RasterStates;

    VertexDeclarationCacheMetal m_VertexDeclarations;
    std::shared_ptr<mtl::Buffer> m_DefaultAttributes;
    std::int32_t m_LastFrameSeen = -1;
    bool m_InvertFrontFace = false;
    bool m_Wireframe = false;
    MetalBufferStats m_BufferStats;

    std::map<TextureID, MetalTextureRecord*> m_TextureRecords;
    std::unordered_map<std::uint64_t, std::shared_ptr<mtl::SamplerState>> m_SamplerStates;
    TextureID m_BoundTextures[kMetalStageCount][kMetalTextureUnits] = {};

    struct DepthStencilKey
    {
        const DeviceDepthState* depth;
        const DeviceStencilState* stencil;
        std::uint8_t flip;
        std::uint8_t unused[7];
    };
    std::map<PipelineStateKey, std::shared_ptr<mtl::RenderPipelineState>,
             DescriptorLess<PipelineStateKey>>
        m_Pipelines;
    std::map<DepthStencilKey, std::shared_ptr<mtl::DepthStencilState>,
             DescriptorLess<DepthStencilKey>>
        m_DepthStencilStates;
    const mtl::RenderPipelineState* m_CurrentPipeline = nullptr;
    const mtl::Buffer* m_BoundStreamBuffers[4] = {};

    ConstantBufferRing m_Ring;
    GpuProgramMetal* m_Programs[kMetalStageCount] = {};
    const GpuProgramParameters* m_ProgramParams[kMetalStageCount] = {};
};

// The device's render-surface records as the shell makes them: a record
// given is reset (no storage) or filled; none given makes one.
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color,
                                           TextureID texture, std::uint32_t flags,
                                           const MetalSurfaceDescriptor& descriptor);
// Registers a shell texture under the surface's texture ID (a new ID when it
// has none); returns the ID (0 without a surface or texture).
TextureID RegisterSurfaceTexture(RenderSurfaceMetal* surface, std::shared_ptr<mtl::Texture> texture);
// The live device, null when none.
GfxDeviceMetal* GetMetalDevice();

// The device when renderer 16 is asked for: null without a framework device.
GfxDeviceMetal* CreateGfxDeviceMetal();
// Fills the shared capability record with the device's fixed table.
void InitMetalCaps(const std::string& deviceName, int physicalMemoryMB);

// The frame counter (advanced by MetalStartFrame) and the last frame whose
// command buffer completed.
std::uint32_t GetMetalFrameCounter();
std::int32_t GetMetalLastCompletedFrame();

// Shell entry points around each frame.
void MetalStartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
std::shared_ptr<mtl::CommandBuffer> MetalTakeFrameCommandBuffer();
std::shared_ptr<mtl::CommandBuffer> GetCurrentCommandBuffer();
void MetalSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void SetRenderTargetsNow(const RenderTargetSetup& setup);
