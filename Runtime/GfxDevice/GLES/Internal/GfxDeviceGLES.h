// The OpenGL ES device: its state record with the engine-state caches above
// the GL layer's raw cache, per-context bookkeeping, constant-buffer shadows,
// buffers, vertex declarations and the device class. Shared by the device's
// .cpp files (core, states, programs, drawing, framebuffers) and its tests.
// Used by the thread that owns the device; no locks.
#pragma once

#include "Runtime/GfxDevice/Core/ComputeResources.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/StateMap.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/VertexDeclarationGLES.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class GfxDeviceGLES;
struct LinkedGlslProgramGLES;

// State objects with their GL translation.
struct DeviceBlendStateGLES : DeviceBlendState
{
    GLenum srcColor = GL_ONE, dstColor = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
    GLenum colorEquation = GL_FUNC_ADD, alphaEquation = GL_FUNC_ADD;
    // Bit 0: minimum or maximum; bit 1: an advanced equation.
    std::uint32_t equationKind = 0;

    bool IsOpaque() const
    {
        return srcColor == GL_ONE && dstColor == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO;
    }
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum depthFunc = GL_ALWAYS;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Uniform-buffer shadows: one CPU copy and one GL buffer per (name, size).
class ConstantBufferSetGLES
{
public:
    struct Buffer
    {
        std::vector<std::uint8_t> shadow;
        GLuint buffer = 0;
        std::int16_t bindPoint = -1;
        bool dirty = true;
    };

    static std::uint32_t MakeKey(int name, int sizeBytes)
    {
        return static_cast<std::uint32_t>(name) | (static_cast<std::uint32_t>(sizeBytes) << 16);
    }

    void AddConstantBuffer(GLApiLayer& api, int name, int sizeBytes);
    int FindConstantBuffer(int name, int bindPoint, int sizeBytes);
    void UpdateConstantBuffer(int index, int byteOffset, const void* data, int length);
    void FlushConstantBuffers(GLApiLayer& api);
    void ClearConstantBuffers(GLApiLayer& api);

    int GetCount() const { return static_cast<int>(m_Keys.size()); }
    const Buffer& GetBuffer(int index) const { return m_Buffers[index]; }

private:
    std::vector<std::uint32_t> m_Keys;
    std::vector<Buffer> m_Buffers;
};

// A GLSL program as the device binds it. Programs bring their own upload of
// parameter values; the device asks for the stage flags and the program's
// geometry input topology.
class GpuProgramGLES : public GpuProgram
{
public:
    GpuProgramGLES() : GpuProgram(kShaderImplGLSL) {}

    // Makes the program current (through GLApiLayer::UseProgram) and uploads
    // its prepared values; the device marks its matrices dirty after.
    virtual void ApplyGpuProgram(GfxDeviceGLES& device, const GpuProgramParameters& params,
                                 const std::uint8_t* values) = 0;
    virtual bool HasStage(ShaderType stage) const = 0;
    // The linked GL program; 0 when there is none.
    virtual GLuint GetGLProgram() const { return 0; }
    // The topology the geometry stage expects; -1 without a geometry stage.
    virtual int GetGeometryInputTopology() const { return -1; }
    // Applies a property block on top of the values already uploaded.
    virtual void ApplyPropertyBlock(GfxDeviceGLES& device, const GpuProgramParameters& params,
                                    const ShaderPropertyBlock& block);
};

// The device's linked GLSL programs by program text, so that every program
// built from one text shares one GL program: a pass carries the same GLSL
// text in its vertex and fragment slots, and it is compiled and linked once.
// An entry leaves when its last owner goes; Forget drops every entry after
// the context's objects died with it (the owners keep theirs).
class LinkedGlslProgramsGLES
{
public:
    LinkedGlslProgramsGLES() = default;
    LinkedGlslProgramsGLES(const LinkedGlslProgramsGLES&) = delete;
    LinkedGlslProgramsGLES& operator=(const LinkedGlslProgramsGLES&) = delete;
    ~LinkedGlslProgramsGLES() { Forget(); }

    LinkedGlslProgramGLES* Find(std::string_view text) const;
    void Add(LinkedGlslProgramGLES& program);
    void Remove(const LinkedGlslProgramGLES& program);
    void Forget();
    int GetCount() const { return static_cast<int>(m_Programs.size()); }

private:
    // Keys view the programs' own texts.
    std::unordered_map<std::string_view, LinkedGlslProgramGLES*> m_Programs;
};

struct ContextStateGLES
{
    FramebufferCacheGLES framebuffers;
    GLuint vertexArray = 0;
};

// Native context handle (1 = master) to its bookkeeping. The first record
// ever created becomes the master.
class GLContextRegistry
{
public:
    ContextStateGLES& SelectContext(GLApiLayer& api, std::uintptr_t handle, bool isES31);
    ContextStateGLES& Current() { return *m_Current; }
    bool HasCurrent() const { return m_Current != nullptr; }
    int GetCount() const { return static_cast<int>(m_Contexts.size()); }
    // Releases every context's GL objects and leaves none current.
    void ReleaseAll(GLApiLayer& api, bool isES31);
    // After a lost context: every record forgets the GL objects that died
    // with it (a new vertex array is made when it is next selected) and none
    // is current. The records stay, with the back buffer's surface records
    // that cameras and render targets point at.
    void ForgetGLObjects();

private:
    std::map<std::uintptr_t, std::unique_ptr<ContextStateGLES>> m_Contexts;
    std::uintptr_t m_CurrentKey = 0;
    ContextStateGLES* m_Current = nullptr;
    std::uintptr_t m_MasterKey = 0;
    ContextStateGLES* m_Master = nullptr;
};

struct TextureUnitState
{
    GLint name = -1;
    std::int32_t samplerKind = 4;
    std::int32_t dimension = 0;
};

// The device's engine-level state.
struct DeviceStateGLES
{
    GLApiLayer* api = nullptr;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    // 1 world, 2 view, 4 projection changed.
    std::uint32_t dirtyMatrices = 7;
    ConstantBufferSetGLES constantBuffers;
    LinkedGlslProgramsGLES linkedPrograms;
    TextureUnitState textureUnits[32];
    int textureUnitCount = 0;
    int activeTextureUnit = -1;
    GLuint builtinSamplers[4] = {0, 0, 0, 0};
    GpuProgramGLES* activeProgram = nullptr;
    const GpuProgramParameters* activeProgramParams = nullptr;
    const void* activeProgramConstants = nullptr;
    const std::vector<ConstantBufferDesc>* activeProgramBuffers = nullptr;
    const DeviceDepthStateGLES* depthState = nullptr;
    const DeviceStencilStateGLES* stencilState = nullptr;
    const DeviceBlendStateGLES* blendState = nullptr;
    const DeviceRasterStateGLES* rasterState = nullptr;
    StateMap<GfxDepthState, DeviceDepthStateGLES> depthStates;
    StateMap<GfxStencilState, DeviceStencilStateGLES> stencilStates;
    StateMap<GfxBlendState, DeviceBlendStateGLES> blendStates;
    StateMap<GfxRasterState, DeviceRasterStateGLES> rasterStates;
    const DeviceDepthStateGLES* defaultDepthState = nullptr;
    const DeviceBlendStateGLES* noColorWriteBlendState = nullptr;
    GfxRectInt viewport;
    GfxRectInt scissorRect;
    int stencilRef = -1;
    bool invertFrontFace = false;
    bool scissorEnabled = false;
    bool sRGBWrite = false;
    int maxRandomWriteIndex = -1;
    std::int32_t randomWriteTextures[8] = {};
    std::int32_t randomWriteBuffers[8] = {};
    std::uint64_t lastBarrierSerial[13] = {};
    std::uint64_t serial = 1;
    GLbitfield pendingBarriers = 0;
    GLbitfield barrierFilter = kBarrierFilterDraw;
};

// A compute buffer of the device: its pool storage, the atomic counter it
// was last bound with, its shape and the serial of the last shader write.
struct ComputeBufferGLES
{
    PooledDataBufferGLES buffer;
    // -1: never bound with a counter.
    std::int32_t counterBinding = -1;
    std::int32_t counterOffset = 0;
    std::uint64_t count = 0;
    std::uint64_t stride = 0;
    // Bit 8: holds indirect draw arguments.
    std::uint32_t flags = 0;
    std::uint64_t lastWrite = 0;
};

constexpr std::uint32_t kComputeBufferIndirectArguments = 0x100;
// Atomic counter bindings with a counter buffer; higher ones are ignored.
constexpr int kComputeCounterBufferCount = 8;
// Bytes of one counter buffer.
constexpr int kComputeCounterBufferSize = 1024;

// A compute program handle of this device.
struct ComputeProgramGLES final : ComputeProgram
{
    // -1 after a failed link.
    GLuint program = kGLDeletedName;
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Runs initialisation with the given entry-point resolver (tests pass a
    // recording one; null is the platform's).
    bool InitWithResolver(int level, GLEntryPointResolver resolver, void* resolverUser);

    // Core.
    bool Init(int level) override { return InitWithResolver(level, nullptr, nullptr); }
    void InvalidateState() override;
    void BeginExternalRendering() override;
    void EndExternalRendering() override { InvalidateState(); }
    int GetDeviceLevel() const override;
    void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    bool IsPresentImmediate() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentToScreen() override;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void RestoreBackendState(void* contextHandle) override;
    void ReleaseDeviceResources() override;
    bool CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32) override;
    std::intptr_t GetNativeTexturePointer(TextureID texture) override;

    // Render states, viewport and scissor.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_State.sRGBWrite = enable; }
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetInvertFrontFace(bool invert) override;
    void BlendBarrier() override;
    void SetViewport(const GfxRectInt& rect) override;
    GfxRectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    GfxRectInt GetScissorRect() const override { return m_State.scissorRect; }
    // A framebuffer cache gave its new pending pass the whole surface as
    // viewport and scissor: when it is the current context's, the recorded
    // rectangles follow, so that GetViewport and GetScissorRect report what
    // the next draw uses.
    void OnPassRectanglesReset(const FramebufferCacheGLES& cache, const GfxRectInt& whole);

    // Matrices, programs, constant buffers.
    void SetInvertProjectionMatrix(bool) override {}
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_State.worldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_State.projectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_State.projectionMatrix; }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const std::uint8_t* const values[kShaderTypeCount]) override;
    bool IsShaderStageActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override;
    void RegisterConstantBuffer(int name, int sizeBytes) override;
    void BeforeDrawCall() override;

    // Buffers and drawing.
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int countWord, std::size_t sizeBytes,
                           const void* data, std::uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int streamCount, std::size_t sizeBytes,
                            const void* data, std::uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;

    // GPU skinning through transform feedback (GPUSkinningGLES.cpp); no pose
    // buffer without transform feedback.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, std::uint32_t channelMask,
                   bool executeNow) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // A buffer per chunk, respecified to the chunk's size (usage 1).
    DynamicVBO* CreateDynamicVBO() override;

    // Compute buffers, random-write targets and compute programs
    // (GfxDeviceGLESCompute.cpp).
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, std::size_t sizeBytes) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, std::size_t sizeBytes) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                std::uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() override { return m_State.maxRandomWriteIndex != -1; }
    ComputeProgramHandle CreateComputeProgram(const std::uint8_t* code, std::size_t sizeBytes) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                        std::vector<ComputeConstantBuffer>& constantBuffers,
                                        std::vector<ComputeParameter>& parameters, bool merge) override;
    void CreateComputeConstantBuffers(int count, const int* sizes, ComputeConstantBufferHandle* handles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override;
    void CreateComputeBuffer(ComputeBufferID buffer, std::size_t count, std::size_t stride,
                             std::uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeUniform(ComputeProgramHandle& program, const ComputeParameter& parameter,
                           std::size_t dataSizeBytes, const void* data) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles, std::uint32_t dirtyMask,
                                      std::size_t dataSizeBytes, const std::uint8_t* data, const int* sizes,
                                      const int* offsets, const int* bindPoints) override;
    void UpdateComputeResources(const ComputeTextureList& textures, const ComputeReadBufferList& readBuffers,
                                const ComputeWriteTargetList& writeTargets) override;
    void DispatchComputeProgram(ComputeProgramHandle& program, std::uint32_t groupsX, std::uint32_t groupsY,
                                std::uint32_t groupsZ) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                  std::uint32_t byteOffset) override;
    // A render texture's texture as image unit `unit`, read and written.
    void BindImageForRandomWrite(TextureID texture, int unit);
    // A compute buffer at a storage binding, with its atomic counter at
    // counterBinding/counterOffset (negative: none). resetCounter zeroes the
    // counter, markUsed keeps the storage from reuse while the GPU may read
    // it, markWritten records a shader write.
    void BindComputeBuffer(ComputeBufferID buffer, int storageBinding, int counterBinding, int counterOffset,
                           bool resetCounter, bool markUsed, bool markWritten);
    // The record of an ID; null when none.
    ComputeBufferGLES* FindComputeBuffer(ComputeBufferID buffer);
    // The counter buffer of a binding; null when not made yet.
    DataBufferGLES* GetCounterBuffer(int binding) const
    {
        return binding >= 0 && binding < kComputeCounterBufferCount ? m_CounterBuffers[binding].get() : nullptr;
    }

    // Textures, samplers and debug labels (TexturesGLES.cpp).
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override;
    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int format, int mipCount, std::uint32_t uploadFlags,
                         int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize, int width,
                         int height, int depth, int format, int mipCount, std::uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // The record of an ID, made when absent; Find answers null instead.
    GLTextureRecord& GetTextureRecord(TextureID texture);
    GLTextureRecord* FindTextureRecord(TextureID texture) const;

    // Render surfaces and render targets (GfxDeviceGLESRenderTargets.cpp).
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                int depthSlices, int dimension, int format,
                                                std::uint32_t createFlags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                int dimension, int depthFormat, std::uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width,
                               int height) override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(int eye) override;

    // The shell's buffers as engine surfaces: a record over a renderbuffer
    // (or, with isTexture, a texture) name of the given storage format, and
    // the framebuffer that renders into a surface pair.
    RenderSurfaceBase* CreateSurfaceOverBuffer(RenderSurfaceBase* existing, bool color, GLuint buffer,
                                               GLenum format, int width, int height, int samples,
                                               bool backBuffer, bool isTexture = false);
    void BindSurfacesToFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer);
    // Makes a surface pair the back buffer: later frames render into the
    // framebuffer tied to it.
    void SetBackBufferPair(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The shell's copy onto the shown buffer (variant 0: alpha forced to
    // one), built on first use and released with the device; null when its
    // program cannot be built.
    BlitterGLES* GetBackBufferBlitter();
    // Binds a framebuffer through the raw cache (0 draw, 1 read).
    void BindFramebuffer(int which, GLuint framebuffer) { m_Api.BindFramebuffer(which, framebuffer); }

    GLApiLayer& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    FramebufferCacheGLES& Framebuffers() { return m_Contexts->Current().framebuffers; }
    GLContextRegistry& Contexts() { return *m_Contexts; }

    // The device-independent clear of the current target.
    void ClearCurrentTarget(bool colorOn, bool depthOn, bool stencilOn, const ColorRGBAf& color,
                            int stencil, float depth);

private:
    void InitDefaultDeviceStates();
    void ResetDeviceState(bool resetGLLayer);
    void SetDefaultDeviceStates(bool resetGLLayer);
    void ApplyBlendState(const DeviceBlendStateGLES* state);
    void ApplyFrontFace();
    template <class State, class Descriptor>
    const State* FindOrCreate(StateMap<Descriptor, State>& map, const Descriptor& descriptor);
    void UploadBuiltinMatrix(const BuiltinMatrixParamSlot& slot, const Matrix4x4f& matrix);
    // After a lost context: live index and vertex buffers drop their dead
    // GL names, so they never delete a name the new context handed out.
    void ForgetLiveBufferNames();
    // The same for textures: the reload after a lost context uploads them
    // again under new names.
    void ForgetTextureNames();

    // The random-write targets as the last step before a draw's barriers.
    void BindRandomWriteTargets();
    // Compute buffers and counter buffers back to the pool (the destructor,
    // before the pool goes), or their dead GL names forgotten (a lost
    // context).
    void ReleaseComputeBuffers();
    void ForgetComputeBufferNames();

    GLuint PrepareUploadTarget(TextureID texture, int dimension);
    // Takes this device's records out of the process-wide native texture map.
    void ReleaseTextureRecords();

    std::unique_ptr<GLContextRegistry> m_Contexts;
    BlitterGLES m_BackBufferBlitter;
    // Owns the records the native texture map points at.
    std::map<TextureID, std::unique_ptr<GLTextureRecord>> m_TextureRecords;
    GLApiLayer m_Api;
    DeviceStateGLES m_State;
    VertexDeclarationCacheGLES m_VertexDeclCache;
    std::map<ComputeBufferID, std::unique_ptr<ComputeBufferGLES>> m_ComputeBuffers;
    PooledDataBufferGLES m_CounterBuffers[kComputeCounterBufferCount];
    int m_Level = 0;
    // The raster state last asked for, before global bias and forced culling.
    const DeviceRasterStateGLES* m_RequestedRasterState = nullptr;
};

// Reached by code that holds no device pointer; set by Init.
extern GLApiLayer* g_CurrentApi;
extern DeviceStateGLES* g_CurrentDeviceState;

// The framebuffer cache of the device's current context (the shell binds
// the pending pass through it before presenting).
FramebufferCacheGLES* GetCurrentFramebufferCache(GfxDeviceGLES& device);
