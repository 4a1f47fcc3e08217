// RenderingCommandBuffer: a recorded stream of rendering commands that runs
// when a camera or light event it is attached to is raised. The stream is a
// byte buffer of records: a 32-bit command number at a 4-byte boundary and
// its body at the next 4-byte boundary (the plug-in event's at the next
// 8-byte one); draws 1-3 carry a trailing property block of 16-byte entries
// and 32-bit data words. The writer below appends records in that layout.
// Records name objects by instance ID and properties by name ID only: no
// record owns anything, so clearing or dropping the stream frees no more
// than its bytes; what a buffer owns besides is its name and its
// temporaries, given back to the pool at its release.
// Buffers are shared by reference count (atomic); everything else is main
// thread only.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class Matrix4x4f;
class RenderTexture;
struct ColorRGBAf;
struct ShaderPropertyBlockDesc;
struct Vector4f;

enum RenderingCommandType : std::int32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandIssuePluginEvent = 14,
    kRenderCommandCount = 15,
};

// Built-in render-texture types of a target: 1 the device's active render
// texture, 2 the camera's current target, 3-14 the camera's render-loop
// temporary of that slot. 0: not built in (texture or temporary by name).
enum : std::int32_t
{
    kBuiltinRenderTextureNone = 0,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kBuiltinRenderTextureLast = 14,
};

// Where a command draws or reads: a built-in type, else a temporary by
// property name ID, else (name ID -1) the referenced texture.
struct RenderTargetIdentifier
{
    InstanceID texture = kInstanceIDNone;
    std::int32_t builtinType = kBuiltinRenderTextureNone;
    std::int32_t nameID = -1;

    static RenderTargetIdentifier Builtin(std::int32_t type) { return {kInstanceIDNone, type, -1}; }
    static RenderTargetIdentifier Temporary(std::int32_t nameID) { return {kInstanceIDNone, 0, nameID}; }
    static RenderTargetIdentifier Texture(InstanceID texture) { return {texture, 0, -1}; }
};

// The property block trailing a draw record, in the layout of a shader
// property block: entries, then data words.
struct RenderCommandProperties
{
    const ShaderPropertyBlockDesc* descs = nullptr;
    int descCount = 0;
    const std::uint32_t* values = nullptr;
    int valueCount = 0;
};

class RenderingCommandBuffer
{
public:
    struct TemporaryTexture
    {
        std::int32_t nameID;
        RenderTexture* texture;
    };

    // A new, empty buffer holding one reference for the caller.
    static RenderingCommandBuffer* Create(const char* name);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the buffer.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

    const std::uint8_t* GetStreamData() const { return m_Stream.data(); }
    std::size_t GetStreamSize() const { return m_Stream.size(); }
    // Replaces the stream with raw bytes (recorded streams from this writer).
    void SetStream(const void* bytes, std::size_t size);
    // Empties the stream; the temporaries stay until they are released.
    void ClearStream() { m_Stream.clear_dealloc(); }

    dynamic_array<TemporaryTexture>& GetTemporaries() { return m_Temporaries; }
    const dynamic_array<TemporaryTexture>& GetTemporaries() const { return m_Temporaries; }

    // Writers, one record each. Passes: -1 draws every pass.
    void DrawRenderer(InstanceID renderer, InstanceID material, int subMesh, int pass);
    void DrawMesh(const Matrix4x4f& matrix, InstanceID mesh, InstanceID material, int subMesh, int pass,
                  const RenderCommandProperties& properties = {});
    void DrawProcedural(const Matrix4x4f& matrix, InstanceID material, int pass, int topology, int vertexCount,
                        int instanceCount, const RenderCommandProperties& properties = {});
    void DrawProceduralIndirect(const Matrix4x4f& matrix, InstanceID material, int pass, int topology,
                                std::int32_t argumentBuffer, std::uint32_t argumentOffset,
                                const RenderCommandProperties& properties = {});
    void SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel = 0, int cubeFace = -1);
    // Up to eight colour targets; more are dropped.
    void SetRenderTargets(const RenderTargetIdentifier* colors, int colorCount, const RenderTargetIdentifier& depth,
                          int mipLevel = 0, int cubeFace = -1);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              InstanceID material = kInstanceIDNone, int pass = -1);
    void ClearRenderTarget(int clearFlags, const ColorRGBAf& color, float depth, int stencil);
    // depthBits as scripts give them: 0 none, up to 16, else 24.
    void GetTemporaryRT(std::int32_t nameID, int width, int height, int format, int depthBits, int filterMode,
                        int readWrite, int antiAliasing);
    void ReleaseTemporaryRT(std::int32_t nameID);
    void SetGlobalFloat(std::int32_t nameID, float value);
    void SetGlobalVector(std::int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(std::int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(std::int32_t nameID, const RenderTargetIdentifier& texture);
    void IssuePluginEvent(void (*callback)(int), int eventID);

private:
    explicit RenderingCommandBuffer(const char* name);
    ~RenderingCommandBuffer() = default;

    // Aligns the stream, writes the command number, aligns again for the
    // body and returns the body's bytes (zeroed), size bytes long.
    std::uint8_t* AppendRecord(RenderingCommandType command, std::size_t bodySize, std::size_t bodyAlign = 4);
    void AppendProperties(const RenderCommandProperties& properties);
    void AlignStream(std::size_t alignment);

    dynamic_array<std::uint8_t> m_Stream;
    dynamic_array<TemporaryTexture> m_Temporaries;
    std::string m_Name;
    std::atomic<std::int32_t> m_RefCount{1};
};

// Record bodies, byte offsets from the body's start.
namespace RenderCommandLayout
{
constexpr std::size_t kDrawRendererSize = 12;
constexpr std::size_t kDrawMeshSize = 84;
constexpr std::size_t kDrawProceduralSize = 92;
constexpr std::size_t kSetRenderTargetSize = 20;
constexpr std::size_t kSetRenderTargetsSize = 120;
constexpr std::size_t kBlitSize = 32;
constexpr std::size_t kClearRenderTargetSize = 28;
constexpr std::size_t kGetTemporaryRTSize = 32;
constexpr std::size_t kReleaseTemporaryRTSize = 4;
constexpr std::size_t kSetGlobalFloatSize = 8;
constexpr std::size_t kSetGlobalVectorSize = 20;
constexpr std::size_t kSetGlobalMatrixSize = 68;
constexpr std::size_t kSetGlobalTextureSize = 16;
constexpr std::size_t kIssuePluginEventSize = 16;
constexpr std::size_t kPropertyEntrySize = 16;
constexpr int kMaxColorTargets = 8;

// The body size of a command, 0 for an unknown number (the trailing
// property block of draws 1-3 not included).
std::size_t GetBodySize(std::int32_t command);
// Bytes from a record's start to its body.
std::size_t GetBodyAlignment(std::int32_t command);
} // namespace RenderCommandLayout
