// The one abstract graphics device through which every drawing subsystem
// reaches the GPU, its threadable variant that the real back ends derive
// from, and the device globals. The order of the virtual operations is fixed:
// the threaded command stream, the back ends and callers number operations by
// their position; the numbers are given beside each group.
//
// Threads: a device is used by the thread that owns it (the main thread, or
// a render thread after AcquireThreadOwnership); only the texture-ID and
// compute-buffer-ID counters are shared between threads.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuProgram;
class CreateGpuProgramOutput;
class ImageReference;
class GpuProgramParameters;
class ShaderPropertyBlock;
class VertexDeclaration;
class ThreadSharedObject;
struct ComputeConstantBuffer;
struct ComputeKernelResources;
struct ComputeParameter;
struct ComputeReadBufferList;
struct ComputeTextureList;
struct ComputeWriteTargetList;
struct BatchVertexSource;
struct ChunkHandle;
struct GfxSkinningJobs;
struct SkinningJobRecord;
struct SkinningJobSlot;
class VersionedIndexAllocator;
struct BatchVertexGroup;
struct SpriteBatchSource;
class DynamicVBO;
class RenderTexture;
struct GfxImmediateState;
struct VertexChannelLayout;
struct VertexStreamSource;
struct RenderSurfaceBase;
struct RenderTargetSetup;
namespace Glintform
{
class PropertySheet;
class SubProgram;
}

typedef std::int32_t TextureID;

// The two 32-bit values of TextureQueryHook.
struct TextureQueryAnswer
{
    std::int32_t first;
    std::int32_t second;
};
typedef std::int32_t ComputeBufferID;
typedef void (*SkinningJobFunction)(void* jobData);

// Bone matrices of one skinned object kept on the device for GPU skinning;
// made and destroyed by the device that skins with it.
class GPUSkinPoseBuffer
{
public:
    virtual int GetBoneCapacity() const = 0;
    virtual ~GPUSkinPoseBuffer() = default;
};

// A back end's compute program; each back end derives its own record and
// destroys it through DestroyComputeProgram. Null: none.
struct ComputeProgram
{
protected:
    ComputeProgram() = default;
    ~ComputeProgram() = default;
};
typedef ComputeProgram* ComputeProgramHandle;
// A back end's constant buffer of a compute program; null: none.
typedef struct ComputeConstantBufferObject* ComputeConstantBufferHandle;

// One texture a program stage samples, as the program's parameters write it.
struct GfxTextureBinding
{
    std::int32_t unit = 0;
    std::int32_t reserved = 0;
    TextureID texture = 0;
};

class GfxDevice
{
public:
    GfxDevice();
    // 0, 1
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // 2-9: invalidation, level, clear
    virtual void InvalidateState();
    virtual void BeginExternalRendering() { InvalidateState(); }
    virtual void EndExternalRendering() { InvalidateState(); }
    virtual int GetDeviceLevel() const { return 0; }
    virtual void SetIntegerHint(int hint) { m_IntegerHint = hint; }
    virtual void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void BlendBarrier() {}

    // 10-24: render states
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(GfxDepthState state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetGlobalStencilBits(int bits) { m_GlobalStencilBits = bits; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // 25-36: matrices
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool glClipSpace,
                                                 bool invertY) const;
    virtual void SetLODFade(float fade);
    virtual void SetInvertFrontFace(bool invert) = 0;

    // 37-42: viewport and scissor
    virtual void SetViewport(const GfxRectInt& rect) = 0;
    virtual GfxRectInt GetViewport() const = 0;
    virtual void SetScissorRect(const GfxRectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual GfxRectInt GetScissorRect() const = 0;

    // 43-51: textures and shader programs
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) {}
    // Filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat, 1 clamp.
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap,
                                  int anisotropy, float mipBias, bool hasMips, int colorSpace) {}
    virtual void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) = 0;
    // A program from a variant's text (the free CreateGpuProgram, which asks
    // the real device); a threaded device makes it on its render thread.
    virtual GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      const Glintform::PropertySheet* const sheets[kShaderTypeCount]) = 0;
    virtual bool IsShaderStageActive(ShaderType stage) const = 0;
    // Deletes a program variant through the deleter the shader runtime
    // registered (a threaded device forwards this to its render thread).
    virtual void DestroySubProgram(Glintform::SubProgram* subProgram);
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void RegisterConstantBuffer(int name, int sizeBytes) {}

    // 52-63: buffers and drawing
    virtual IndexBuffer* CreateIndexBuffer() { return nullptr; }
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int countWord,
                                   std::size_t sizeBytes, const void* data, std::uint32_t flags) {}
    virtual void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size)
    {
        return nullptr;
    }
    virtual void EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytesWritten) {}
    virtual void DeleteIndexBuffer(IndexBuffer* buffer) {}
    virtual VertexBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int streamCount,
                                    std::size_t sizeBytes, const void* data, std::uint32_t flags) {}
    virtual void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t size)
    {
        return nullptr;
    }
    virtual void EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytesWritten) {}
    virtual void DeleteVertexBuffer(VertexBuffer* buffer) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout)
    {
        return nullptr;
    }
    virtual void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams,
                             int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                             VertexDeclaration* declaration, const ChannelAssigns& channels) {}

    // 64-67: skinning jobs (GfxDeviceSkinning.cpp). The jobs run on the job
    // workers and write through the pointers the device put in their output
    // records; completing a job waits for it and ends its buffer writes.
    // Maps each record's buffers and schedules the jobs as one group.
    virtual void ScheduleSkinningJobs(SkinningJobFunction function, SkinningJobRecord* records,
                                      int count);
    // Lays the jobs out in one dynamic chunk (`chunk` receives it) and
    // schedules them as one parallel job under the first record's fence.
    virtual void ScheduleSkinningJobsWithArg(SkinningJobFunction function, SkinningJobRecord* records,
                                             int count, GfxPrimitiveType topology, ChunkHandle& chunk);
    // Nothing for a fence that is no longer pending.
    virtual void CompleteSkinningJob(std::uint32_t fence);
    virtual void CompleteAllSkinningJobs();
    // Completes the job slot of the fence whether or not this device's fence
    // list holds it (a client keeps the fences, its real device the slots).
    void CompleteSkinningSlotOf(std::uint32_t fence);

    // 68: static batching statistics
    virtual void AddBatchStats(int primitives, int vertices, int objects);

    // 69-73: dynamic batching (GfxDeviceBatching.cpp). One batch is open at a
    // time in the process; the calls between Begin and End do nothing when
    // Begin got no chunk, and End draws what was added with an identity world.
    // Quads are batched as two triangles each.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, std::uint32_t channelMask,
                                      std::uint32_t stride, VertexDeclaration* declaration,
                                      std::size_t maxVertices, std::size_t maxIndices,
                                      GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices,
                                  std::uint32_t firstVertex, std::uint32_t vertexCount,
                                  const std::uint16_t* indices, std::uint32_t indexCount,
                                  std::uint32_t transformFlags);
    virtual void EndDynamicBatching(TransformType transformType);
    virtual void DynamicBatchVertexGroups(const BatchVertexGroup* groups, int groupCount,
                                          const std::uint32_t* words, std::size_t wordCount,
                                          std::size_t verticesAdded, std::size_t indicesAdded);
    virtual void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteBatchSource* sprite,
                                    std::uint32_t vertexCount, const std::uint16_t* indices,
                                    std::uint32_t indexCount, std::uint32_t flags);

    // 74-78: statistics hooks and shared data release
    virtual void AddDrawStats(int primitives, int vertices, int objects);
    virtual void IncrementSetPassCalls();
    virtual void ReleaseSharedMeshData(ThreadSharedObject* data);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);
    virtual void ReleaseAsyncCommandArg(ThreadSharedObject* data);

    // 79-82: GPU skinning; devices without it make no pose buffer, and the
    // caller then skins on the CPU.
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) {}
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses,
                                      int boneCount) {}
    // Channel mask: bit 0 position, bit 1 normal, bit 7 tangent. Requests are
    // queued and run together when executeNow is set.
    virtual void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                           GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                           int bonesPerVertex, std::uint32_t channelMask, bool executeNow) {}

    // 83-105: render surfaces
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    // Devices without render textures answer null and do nothing.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height,
                                                        int samples, int depthSlices, int dimension,
                                                        int format, std::uint32_t createFlags)
    {
        return nullptr;
    }
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                        int samples, int dimension, int depthFormat,
                                                        std::uint32_t createFlags)
    {
        return nullptr;
    }
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface) {}
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
    virtual void DiscardContents(RenderSurfaceBase*& surface) {}
    virtual void ForgetActiveSurfaceContents() {}
    virtual void ForgetSurfaceContents(RenderSurfaceBase* surface) {}
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() = 0;
    virtual int GetActiveRenderTargetCount() = 0;
    virtual int GetCurrentTargetWidth();
    virtual int GetCurrentTargetHeight();
    virtual RenderSurfaceBase* GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* source);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* source);
    virtual RenderSurfaceBase* AllocRenderSurface(bool color) = 0;
    virtual void CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) = 0;
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface) = 0;
    // Base: both sides within the maximum render-texture size.
    virtual bool SupportsRenderTextureSize(int width, int height, int colorFormat,
                                           int depthFormat) const;
    // Sets bits (within keepMask's complement) of a surface's usage hint;
    // the devices here have no use for it.
    virtual void SetRenderSurfaceHint(RenderSurfaceBase* surface, std::uint32_t bits,
                                      std::uint32_t keepMask) {}
    virtual void NotifySurfaceRendered(RenderSurfaceBase* surface, int dimension, int face) {}

    // 106-109: texture IDs and native textures
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture) {}
    virtual void RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int further);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                                 std::size_t dataSize, int width, int height, int format,
                                 int mipCount, std::uint32_t uploadFlags, int usageMode,
                                 int colorSpace) {}
    virtual void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data,
                                        std::size_t dataSize, int mipLevel, int x, int y, int width,
                                        int height, int format, int colorSpace) {}
    virtual void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                                   std::size_t faceDataSize, int size, int format, int mipCount,
                                   std::uint32_t uploadFlags, int colorSpace) {}
    virtual void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                                 int width, int height, int depth, int format, int mipCount,
                                 std::uint32_t uploadFlags) {}
    virtual void DeleteTexture(TextureID texture) {}
    // 115-116: texture hooks no back end overrides.
    virtual TextureQueryAnswer TextureQueryHook(TextureID texture, int a, int b, int c, int d,
                                                int e)
    {
        return TextureQueryAnswer{1, 1};
    }
    virtual void TextureDataHook(TextureID texture, int a, int b, int c, const void* data,
                                 int dataSize, int further)
    {
    }

    // 117-131: frame protocol, validity, fences, thread ownership
    virtual bool IsPresentImmediate() const = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentToScreen() = 0;
    virtual void PresentFrame(const void* presentRegion) { PresentToScreen(); }
    // The dynamic vertex buffer's NewFrame (made first when missing).
    virtual void ResetDynamicResources();
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void RealDeviceHook() {}
    virtual void FinishRendering() = 0;
    virtual std::uint32_t InsertCPUFence() { return 0; }
    virtual std::uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(std::uint32_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // 132-139: immediate mode (GfxDeviceImmediate.cpp). Vertices are buffered
    // 768 at a time in the device's own vertex buffer, or in the dynamic
    // vertex buffer when the capability record asks for it.
    // Shape 0 a cube, 1 a dodecahedron around (x, y, z); others are reported.
    virtual void ImmediateShape(float x, float y, float z, float scale, int shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    // Null bindings take the defaults; ignored while a primitive is open.
    virtual void ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels);
    virtual void ImmediateEnd();

    // 140-145: read-back, grabs, pending state, backend restore
    virtual bool CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                               int destinationX, int destinationY)
    {
        return false;
    }
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x,
                                       int y, int width, int height) {}
    virtual void BeforeDrawCall() = 0;
    virtual void IdleHook() {}
    virtual void RestoreBackendState(void* contextHandle) {}

    // 146-152: statistics
    virtual void ResetFrameStats() { m_Stats.Reset(); }
    virtual void BeginFrameStats() { m_Stats.BeginTimer(); }
    virtual void EndFrameStats() { m_Stats.EndTimer(); }
    virtual void SaveFrameStats() { m_SavedStats.CopyCounters(m_Stats); }
    virtual void RestoreFrameStats() { m_Stats.CopyCounters(m_SavedStats); }
    virtual void SynchronizeStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);

    // 153-157: debug names of device objects
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetVertexBufferName(VertexBuffer* buffer, const char* name) {}
    virtual void SetIndexBufferName(IndexBuffer* buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}

    // 158-166: resources, formats, native objects, plug-in events
    virtual void ReleaseDeviceResources() = 0;
    virtual void FlushCommands() {}
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual std::intptr_t GetNativeTexturePointer(TextureID texture) { return 0; }
    virtual void IssuePluginEvent(int eventID);
    virtual void InvokeExternalRenderCallback(void (*callback)(int), int eventID);
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID buffer) {}

    // 168-186: compute buffers, random-write targets and compute programs.
    // A device without compute does nothing (and answers false or null).
    // Compute buffer data in and out, and the atomic counter of one buffer
    // copied into another (4 bytes at the destination offset).
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, std::size_t sizeBytes) {}
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, std::size_t sizeBytes) {}
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                        std::uint32_t destinationOffset) {}
    // Targets the following draws may write, by index 0 to 7; they stay set
    // until cleared.
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() { return false; }
    // Code is the back end's program text; the caller owns the handle.
    virtual ComputeProgramHandle CreateComputeProgram(const std::uint8_t* code, std::size_t sizeBytes)
    {
        return nullptr;
    }
    virtual void DestroyComputeProgram(ComputeProgramHandle& program) {}
    // Fills the kernel's resource lists, the shared constant buffers and the
    // uniform list from the program; with merge, updates the kernel's lists
    // instead of filling them.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                                std::vector<ComputeConstantBuffer>& constantBuffers,
                                                std::vector<ComputeParameter>& parameters, bool merge) {}
    virtual void CreateComputeConstantBuffers(int count, const int* sizes, ComputeConstantBufferHandle* handles) {}
    virtual void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) {}
    virtual void CreateComputeBuffer(ComputeBufferID buffer, std::size_t count, std::size_t stride,
                                     std::uint32_t flags) {}
    virtual void DestroyComputeBuffer(ComputeBufferID buffer) {}
    virtual void SetComputeUniform(ComputeProgramHandle& program, const ComputeParameter& parameter,
                                   std::size_t dataSizeBytes, const void* data) {}
    // For each i below count with bindPoints[i] >= 0: uploads sizes[i] bytes
    // from data + offsets[i] when bit i of the dirty mask is set, then binds.
    virtual void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles,
                                              std::uint32_t dirtyMask, std::size_t dataSizeBytes,
                                              const std::uint8_t* data, const int* sizes, const int* offsets,
                                              const int* bindPoints) {}
    virtual void UpdateComputeResources(const ComputeTextureList& textures, const ComputeReadBufferList& readBuffers,
                                        const ComputeWriteTargetList& writeTargets) {}
    virtual void BindComputeProgram(ComputeProgramHandle& program) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle& program, std::uint32_t groupsX, std::uint32_t groupsY,
                                        std::uint32_t groupsZ) {}

    // 197: a new dynamic vertex buffer over this device's buffers, owned by the
    // caller; null for a device that has none.
    virtual DynamicVBO* CreateDynamicVBO() { return nullptr; }

    // 187, 189, 193-196: null-geometry draws, stereo target, displays
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    // 188: draw arguments read from a compute buffer at a byte offset.
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                          std::uint32_t byteOffset) {}
    // 189: eye 0 or 1 of a stereo screen.
    virtual void SetStereoTarget(int eye) {}
    // 190-192: no stereo-display interface is installed here.
    virtual void StereoDeviceCall10(int value) {}
    virtual void StereoDeviceCall12(int value) {}
    virtual void StereoDeviceCall11(int value) {}
    virtual bool FlagQueryHook() { return true; }
    virtual std::uintptr_t GetSurfaceCacheKey() { return 0; }
    virtual int GetActiveDisplay() { return 0; }
    virtual int SetActiveDisplay(int display) { return 0; }

    // Non-virtual members.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool AreShadersThreadable() const { return m_ThreadableShaders; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    int GetGlobalStencilBits() const { return m_GlobalStencilBits; }
    int GetIntegerHint() const { return m_IntegerHint; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    // True when colour target 0 is a render texture rather than a surface of
    // the default framebuffer (the back buffer).
    bool IsRenderTextureActive();

    // The frustum planes of the current view and projection (left, right,
    // bottom, top, near, far), kept by whoever changes those matrices.
    void SetFrustumPlanes(const Plane planes[6]);
    const Plane* GetFrustumPlanes() const { return m_FrustumPlanes; }

    // The first buffer of the device's buffer lists (null when empty) and the
    // next one after a buffer.
    GfxBuffer* GetFirstIndexBuffer() const;
    GfxBuffer* GetFirstVertexBuffer() const;
    GfxBuffer* GetNextBuffer(const GfxBuffer& buffer, bool index) const;

    // Slot 0 or 1: a vertex buffer of at least max(count, 1) 8-byte entries
    // (slot 0 white colours, slot 1 a (0x00FF0000, 255) pattern); stride 8.
    VertexBuffer* GetDefaultVertexBuffer(int slot, int count);

    // The device's dynamic vertex buffer, made by CreateDynamicVBO on first
    // use and kept for the device's lifetime; null when the device has none.
    DynamicVBO* GetDynamicVBO();
    // Back ends call it from their destructors while their buffers still work.
    void DeleteDynamicVBO();

    // Where skinning callers take their job fences from.
    VersionedIndexAllocator& GetSkinningFences();

    // Rectangle turned from bottom-up to top-down for a target of the height.
    static void FlipRectY(GfxRectInt& rect, int targetHeight);

    // The device lost or released what the systems above it keep on it: runs
    // the lists the flags (DeviceResourceReload.h) select, in the order
    // textures, shaders, render textures.
    void ReloadDeviceResources(int flags);

    // Bytes of render-texture memory the created render textures account for.
    std::int64_t GetRenderTextureMemory() const { return m_RenderTextureMemory; }
    void AddRenderTextureMemory(std::int64_t bytes) { m_RenderTextureMemory += bytes; }
    // The render textures the last binding made active, in colour-attachment
    // order; entry 0 is the scripts' active render texture.
    RenderTexture* GetActiveRenderTexture(int index) const
    {
        return index >= 0 && index < kActiveRenderTextureCount ? m_ActiveRenderTextures[index]
                                                                : nullptr;
    }
    void SetActiveRenderTexture(int index, RenderTexture* texture)
    {
        if (index >= 0 && index < kActiveRenderTextureCount)
            m_ActiveRenderTextures[index] = texture;
    }
    static constexpr int kActiveRenderTextureCount = 8;
    // The mip level and cube face (or slice; -1 all) of the last binding of
    // render textures, so a binding can be put back as it was.
    int GetActiveRenderTargetMipLevel() const { return m_ActiveRenderTargetMipLevel; }
    int GetActiveRenderTargetFace() const { return m_ActiveRenderTargetFace; }
    void SetActiveRenderTargetLevelAndFace(int mipLevel, int face)
    {
        m_ActiveRenderTargetMipLevel = mipLevel;
        m_ActiveRenderTargetFace = face;
    }

protected:
    void LinkIndexBuffer(IndexBuffer& buffer) { buffer.InsertBefore(m_IndexBuffers); }
    void UnlinkIndexBuffer(IndexBuffer& buffer) { buffer.RemoveFromList(); }
    void LinkVertexBuffer(VertexBuffer& buffer) { buffer.InsertBefore(m_VertexBuffers); }
    void UnlinkVertexBuffer(VertexBuffer& buffer) { buffer.RemoveFromList(); }
    // Back ends call it from their destructors while the device still works;
    // it also releases the immediate-mode buffers.
    void ReleaseDefaultVertexBuffers();

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_ThreadableShaders = false;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_GlobalStencilBits = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int m_ForceCullMode = -1;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_IntegerHint = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    // The per-object matrix slots of the program made current last.
    const BuiltinMatrixParamSlot* m_BuiltinMatrixParams = nullptr;
    Plane m_FrustumPlanes[6];

private:
    GfxBufferListNode m_IndexBuffers;
    GfxBufferListNode m_VertexBuffers;
    VertexBuffer* m_DefaultVertexBuffers[2] = {nullptr, nullptr};
    DynamicVBO* m_DynamicVBO = nullptr;
    // Skinning jobs (GfxDeviceSkinning.cpp): waits for the slot's job and
    // ends what it wrote into.
    void CompleteSkinningSlot(SkinningJobSlot& slot);
    std::unique_ptr<GfxSkinningJobs> m_SkinningJobs;
    std::int64_t m_RenderTextureMemory = 0;
    RenderTexture* m_ActiveRenderTextures[kActiveRenderTextureCount] = {};
    int m_ActiveRenderTargetMipLevel = 0;
    int m_ActiveRenderTargetFace = -1;

    // Immediate mode (GfxDeviceImmediate.cpp).
    friend struct GfxImmediateState;
    void CreateImmediateState();
    void DestroyImmediateState();
    void ReleaseImmediateBuffers();
    void ResetImmediateVertex();
    GfxImmediateState* m_Immediate = nullptr;
};

// The back ends' base: a device that can be driven from a render thread.
class GfxThreadableDevice : public GfxDevice
{
public:
    // 198-202
    virtual void SetRenderThreadActive(bool active) {}
    // values: each stage's values as PrepareValues wrote them (null for none).
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      const std::uint8_t* const values[kShaderTypeCount]) = 0;
    virtual bool Init(int deviceLevel) = 0;
    virtual int GetFramebufferStateWord() { return 0; }
    virtual void SetLineSmoothing(bool enable) {}

    // Reports that a threadable device binds programs through
    // SetShadersThreadable, and does nothing.
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const Glintform::PropertySheet* const sheets[kShaderTypeCount]) override;
};

// The shader runtime registers how a program variant is deleted; the device
// layer cannot see its type.
typedef void (*SubProgramDeleter)(Glintform::SubProgram* subProgram);
void RegisterSubProgramDeleter(SubProgramDeleter deleter);

// Device globals.
GfxDevice& GetGfxDevice();
// Texture IDs from the real device when there is one, else from the counter
// every device draws them from: a build tool makes texture assets without
// a device, and the player's device later uploads them under their IDs.
TextureID NewTextureID();
void ReleaseTextureID(TextureID texture);
GfxDevice* GetGfxDevicePtr();
void SetGfxDevice(GfxDevice* device);
bool IsGfxDevicePresent();
// Stores the real device and records the calling thread as the render thread.
void SetRealGfxDevice(GfxDevice* device);
void SetRenderThreadToCurrent();
// The real device when one is set, else the main device.
GfxDevice& GetRealGfxDevice();
void DestroyRealGfxDevice();
// Destroys and clears the main device (the shell's shut-down; tests).
void DestroyGfxDevice();

// Back ends register a creator per renderer from their registration file;
// device creation asks it by renderer number.
typedef GfxDevice* (*GfxDeviceCreator)(int renderer);
void RegisterGfxDeviceCreator(int renderer, GfxDeviceCreator creator);
// 8, 11 and 17 make the GLES device, 16 the Metal device; null otherwise or
// when that back end is not linked in (reported).
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer);

// What device creation needs from the platform: the rendering API the shell
// selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal), physical memory in MiB
// (0 unknown), the processor count and command-line option queries. The
// shell installs its own; the defaults select OpenGL ES 3, report unknown
// memory, the hardware thread count and no options.
struct GfxDevicePlatform
{
    int (*getSelectedRenderingAPI)() = nullptr;
    int (*getPhysicalMemoryMB)() = nullptr;
    int (*getProcessorCount)() = nullptr;
    bool (*hasCommandLineOption)(const char* name) = nullptr;
    // The system is 8.1 or newer (the shell's version flag); before it the
    // Metal device swaps stencil faces under an inverted projection.
    bool systemVersion81OrNewer = true;
};
void SetGfxDevicePlatform(const GfxDevicePlatform& platform);
const GfxDevicePlatform& GetGfxDevicePlatform();
int GetSelectedRenderingAPI();
int GetPhysicalMemoryMB();
bool HasGfxCommandLineOption(const char* name);

// Called in registration order before the device is made.
typedef void (*BeforeGfxDeviceCallback)();
bool RegisterBeforeGfxDeviceCallback(BeforeGfxDeviceCallback callback);

// The clearing quad (drawn by the texture layer's graphics helper, which
// registers it) for devices that clear part of a pass by drawing.
typedef void (*ClearQuadFunction)(int clearFlags, const ColorRGBAf& color, float depth, int stencil);
void RegisterClearQuadFunction(ClearQuadFunction function);
// Draws it; false when none is registered.
bool DrawRegisteredClearQuad(int clearFlags, const ColorRGBAf& color, float depth, int stencil);

// The threaded library registers how a device is made from a renderer and
// creation flags; without one, device creation makes the real back end.
typedef GfxDevice* (*ClientGfxDeviceCreator)(GfxDeviceRenderer renderer, std::uint32_t flags);
void RegisterClientGfxDeviceCreator(ClientGfxDeviceCreator creator);

// 0 no device made yet, 1 threaded client, 2 client without a render thread.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

// Creates the main device for the shell's selected API through the
// registered client creation, else the back end itself (flags: threaded bit 0
// when more than one processor and neither "batchmode" nor "automated", and
// bit 2, which asks for the real device directly).
bool InitializeGfxDevice();
// The flags InitializeGfxDevice passes for the renderer choice.
int GetGfxDeviceCreationFlags();
// 2 -> 8, 3 -> 11, 4 -> 16, anything else -> 4.
GfxDeviceRenderer RendererFromRenderingAPI(int api);

// The capability check of the main device's renderer.
std::string CheckGpuCapabilities();

// The native handle registered for a texture ID, 0 when none (back ends'
// GetNativeTexturePointer).
std::intptr_t LookupNativeTexture(TextureID texture);

// Render-event callbacks of linked native plug-ins, run by IssuePluginEvent
// in registration order.
typedef void (*PluginRenderEventCallback)(int eventID);
void RegisterPluginRenderEventCallback(PluginRenderEventCallback callback);
void ClearPluginRenderEventCallbacks();
