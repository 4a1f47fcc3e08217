// The GL function layer of the GLES device: the entry-point table resolved
// by name, the extension test and queries, shader and program checks, and
// the raw GL state cache below the device's own cache. Every GL call of the
// back end goes through here, so a redundant state change costs one compare.
// Used by the thread that owns the device; holds no lock.
#pragma once

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"

#include <cstdint>
#include <memory>
#include <string>

struct DeviceStencilState;
struct GLTranslationTables;

// Looks an entry point up by name; the user word is the resolver's own.
typedef void* (*GLEntryPointResolver)(const char* name, void* user);

// One pointer per OpenGL ES 3.2 entry point (null when the driver lacks it).
struct GLFunctions
{
#define GL_FUNCTION(name, type) type name = nullptr;
#include "Runtime/GfxDevice/GLES/Internal/GLFunctionList.inc"
#undef GL_FUNCTION
};

// Capability indices of the enabled-capability mask.
enum GLCapability
{
    kGLCapBlend = 0,
    kGLCapCullFace = 2,
    kGLCapDepthTest = 6,
    kGLCapDither = 7,
    kGLCapFramebufferSRGB = 8,
    kGLCapPolygonOffsetFill = 11,
    kGLCapRasterizerDiscard = 17,
    kGLCapScissorTest = 23,
    kGLCapStencilTest = 24,
    kGLCapTextureCubeMapSeamless = 25,
    kGLCapCount = 27,
};

// Buffer target indices.
enum GLBufferTarget
{
    kGLBufferTargetElementArray = 0,
    kGLBufferTargetArray = 1,
    kGLBufferTargetCopyWrite = 2,
    kGLBufferTargetCopyRead = 3,
    kGLBufferTargetUniform = 10,
};

// Shader stages of the layer.
enum GLShaderStage
{
    kGLStageVertex = 0,
    kGLStageTessControl = 1,
    kGLStageTessEvaluation = 2,
    kGLStageGeometry = 3,
    kGLStageFragment = 4,
    kGLStageCompute = 5,
};

struct GLFramebufferBits
{
    std::int32_t red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
    std::int32_t stencil = 0, samples = 0, sampleBuffers = 0;
    std::int32_t coverageSamples = 0, coverageBuffers = 0;
};

struct GLVertexAttribute
{
    std::uint64_t offset = 0;
    std::uint32_t stride = 0;
    std::uint32_t buffer = 0;
    std::uint8_t kind = 0;
    std::uint8_t components = 0;
    std::uint8_t format = 0;

    bool operator==(const GLVertexAttribute&) const = default;
};

// What a deleted name is set to, so that a second delete of it does nothing.
constexpr GLuint kGLDeletedName = static_cast<GLuint>(-1);

enum
{
    kGLMaxVertexAttributes = 11,
    kGLMaxTextureUnits = 32,
    kGLBindingCount = 116,
    kGLBindingDrawIndirect = 9,
    kGLBindingUniformBase = 12,
    kGLBindingTransformFeedbackBase = 76,
    kGLTransformFeedbackBindingCount = 4,
    kGLBindingStorageBase = 80,
    kGLBindingAtomicCounterBase = 104,
    kGLBindingVertexArray = 112,
    kGLStorageBindingCount = kGLBindingAtomicCounterBase - kGLBindingStorageBase,
    kGLAtomicCounterBindingCount = kGLBindingVertexArray - kGLBindingAtomicCounterBase,
};

class GLApiLayer
{
public:
    GLApiLayer();
    ~GLApiLayer();
    GLApiLayer(const GLApiLayer&) = delete;
    GLApiLayer& operator=(const GLApiLayer&) = delete;

    // Records the current context, resolves the table, fills the capability
    // record and builds the translation tables, then probes render-texture
    // formats. Null resolver: the platform's GL entry-point lookup.
    void Init(GLESLevel level, DeviceCaps& caps, GLEntryPointResolver resolver = nullptr,
              void* resolverUser = nullptr);

    // Where the layer reports "the element array binding changed" (the
    // device's dirty-matrix bits).
    void SetDirtyMatricesTarget(std::uint32_t* dirtyMatrices) { m_DirtyMatrices = dirtyMatrices; }

    const GLFunctions& Functions() const { return m_Functions; }
    GLFunctions& MutableFunctions() { return m_Functions; }
    const GLTranslationTables& Tables() const { return *m_Tables; }
    const DeviceCaps& Caps() const { return *m_Caps; }

    // Extension queries.
    bool HasGLExtension(const char* name) const;
    std::string GetGLExtensionsString() const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions.
    const char* GetGLString(int which) const;
    int GetGLInteger(GLenum pname) const;
    GLFramebufferBits QueryFramebufferBits() const;

    // Shaders and programs.
    GLuint CompileShader(GLShaderStage stage, const char* source);
    bool CheckShader(GLuint& shader);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                         GLuint fragment);
    // A program of one compute shader, linked; CheckProgram tells the outcome.
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    bool CheckProgram(GLuint& program);
    void DeleteProgram(GLuint& program);
    bool CheckFramebufferComplete(GLuint framebuffer);

    // Cached operations: nothing is issued when the cache is valid and holds
    // the requested value.
    void Enable(GLCapability capability);
    void Disable(GLCapability capability);
    bool IsEnabled(GLCapability capability) const
    {
        return (m_EnabledCaps & (1ull << capability)) != 0;
    }
    void UseProgram(GLuint program, bool usesTessellation = false);
    // 0 draw, 1 read; answers whether a call was made.
    bool BindFramebuffer(int which, GLuint framebuffer);
    void SetActiveTextureUnit(int unit);
    void BindTexture(GLuint name, int dimension);
    void BindTextureOnUnit(int unit, GLuint name, int dimension);
    void BindSampler(int unit, GLuint sampler);
    GLenum BindBuffer(GLuint buffer, int targetIndex);
    void BindElementArrayBuffer(GLuint buffer);
    void BindUniformBufferBase(int point, GLuint buffer);
    // Points past the cached ranges (24 storage, 8 counter) are refused.
    void BindStorageBufferBase(int point, GLuint buffer);
    void BindAtomicCounterBase(int point, GLuint buffer);
    // Points past the cached range (4) are refused.
    void BindTransformFeedbackBase(int point, GLuint buffer);
    void BindDrawIndirectBuffer(GLuint buffer);
    void BindVertexArray(GLuint vertexArray);
    void SetCullMode(int mode);
    void ApplyStencil(const DeviceStencilState* state, int reference);
    void SetVertexAttribute(int index, GLuint buffer, int kind, int components, int format,
                            int stride, std::uint64_t offset);
    void DisableVertexAttribute(int index);

    // Uncached operations.
    void DeleteFramebuffer(GLuint& framebuffer);
    // Framebuffer blits and renderbuffers (GLApiLayerFramebuffers.cpp). The
    // selectors index kGLReadBuffers (1 keeps the read buffer) and
    // kGLBufferMasks. A scaled blit from a multisampled source without
    // scaled resolves goes through the intermediate framebuffer in two passes.
    void BlitFramebuffer(GLuint source, int readSelector, GLuint destination, GLuint intermediate,
                         int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                         int destinationX, int destinationY, int destinationWidth,
                         int destinationHeight, int maskSelector);
    // Same rectangle on both sides; nothing without framebuffer blits.
    void BlitWholeFramebuffer(GLuint source, int readSelector, GLuint destination, int width,
                              int height, int maskSelector);
    GLuint CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height);
    // Nothing for 0 or an already deleted name; the name becomes deleted.
    void DeleteRenderbuffer(GLuint& renderbuffer);
    GLuint GenTexture(int dimension);
    void DeleteTexture(GLuint& name);

    // Texture helpers (GLApiLayerTextures.cpp). "Bound" means the texture on
    // the active unit; helpers taking a name bind it and restore the
    // previous binding.
    void SetTextureSampling(int dimension, int filter, int wrap, int anisotropy, bool hasMips);
    void SetTextureSwizzle(int dimension, int swizzlePattern);
    GLuint AllocateTexture(int dimension, int mipCount, int format, bool sRGB, int width, int height,
                           int depth, bool generateMips);
    // Target is the face target for cube maps, else the dimension's target.
    void SpecifyTextureLevel(int dimension, GLenum target, int format, bool sRGB, int level, int x,
                             int y, int width, int height, int depth, std::size_t dataSize,
                             const void* data);
    void UpdateTextureRegion(GLuint name, int dimension, int level, int format, bool sRGB, int x, int y,
                             int width, int height, std::size_t dataSize, const void* data);
    void GenerateMipmaps(GLuint name, int dimension);
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    // Label type index of the translation tables (0 buffer, 2 program,
    // 8 texture, 9 renderbuffer).
    void LabelObject(int labelType, GLuint name, const char* label);
    GLuint CreateBuffer(int targetIndex, std::size_t size, const void* data, GLenum usage);
    void DeleteBuffer(GLuint& buffer);
    void BufferData(GLuint buffer, int targetIndex, std::size_t size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int targetIndex, std::size_t offset, std::size_t size,
                       const void* data);
    void* MapBufferRange(GLuint buffer, int targetIndex, std::size_t offset, std::size_t length,
                         GLbitfield access);
    void FlushMappedBufferRange(GLuint buffer, int targetIndex, std::size_t offset, std::size_t length);
    void UnmapBuffer(GLuint buffer, int targetIndex);
    void CopyBufferSubData(GLuint source, GLuint destination, std::size_t sourceOffset,
                           std::size_t destinationOffset, std::size_t size);
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& vertexArray);
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, std::uintptr_t indexByteOffset, int count, int baseVertex,
                      int instances);
    // Arguments from the bound draw-indirect buffer; never patches.
    void DrawArraysIndirect(int topology, std::uintptr_t argumentByteOffset);
    // Points 0 to vertexCount - 1 captured into the bound transform-feedback
    // buffers.
    void DrawTransformFeedback(int vertexCount);
    void ClearBuffers(GLbitfield bits, const float color[4], int stencil, float depth);

    // Takes GL over: puts it into the layer's known state and validates the
    // cache. The context's vertex array is bound at ES 3.1.
    void ResetState(GLuint contextVertexArray);
    bool IsCacheValid() const { return m_CacheValid; }
    GLuint GetCurrentProgram() const { return m_CurrentProgram; }
    GLuint GetBinding(int index) const { return m_Bindings[index]; }
    int GetActiveTextureUnit() const { return m_ActiveTextureUnit; }
    std::uintptr_t GetContextHandle() const { return m_ContextHandle; }

private:
    void ResolveFunctions(GLEntryPointResolver resolver, void* user);
    void MarkMatricesDirty();

    GLFunctions m_Functions;
    std::unique_ptr<GLTranslationTables> m_Tables;
    DeviceCaps* m_Caps = nullptr;
    std::uint32_t* m_DirtyMatrices = nullptr;
    GLESLevel m_Level = kGLESLevelNone;

    // Raw cache.
    GLuint m_CurrentProgram = 0;
    bool m_ProgramUsesTessellation = false;
    GLuint m_Bindings[kGLBindingCount] = {};
    GLVertexAttribute m_VertexAttributes[kGLMaxVertexAttributes];
    GLuint m_ContextVertexArray = 0;
    std::uint32_t m_EnabledAttributes = 0;
    int m_CullMode = 0;
    int m_PatchVertices = -1;
    const DeviceStencilState* m_AppliedStencilState = nullptr;
    int m_AppliedStencilRef = 0;
    std::uint64_t m_EnabledCaps = 0;
    int m_ActiveTextureUnit = -1;
    GLuint m_BoundTextures[kGLMaxTextureUnits] = {};
    int m_BoundDimensions[kGLMaxTextureUnits];
    GLuint m_BoundSamplers[kGLMaxTextureUnits] = {};
    std::uintptr_t m_ContextHandle = 0;
    bool m_CacheValid = false;
};

// The resolver used when Init is given none: the platform GL layer's lookup.
void* ResolveGLEntryPoint(const char* name, void* user);

// Fills the capability record from the resolved table (the layer's init
// step); then the translation tables are built and render-texture formats
// probed.
void InitDeviceCapsGLES(GLApiLayer& api, DeviceCaps& caps, GLESLevel level);
void InitRenderTextureFormatCaps(GLApiLayer& api, DeviceCaps& caps);
// Sample-count masks and the depth, filtering and resolve flags render
// textures read; after the format caps.
void InitRenderTextureSampleCaps(DeviceCaps& caps);
bool ProbeRenderTextureFormat(GLApiLayer& api, int renderTextureFormat);
// Splits a version string: "OpenGL ES <major...> <driver...>".
void ParseGLVersionString(DeviceCaps& caps);
