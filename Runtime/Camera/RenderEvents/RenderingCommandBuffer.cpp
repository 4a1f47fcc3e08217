/*
 * Records rendering commands into one byte stream for later playback; nothing is drawn or
 * allocated on the graphics side while recording. Each public command calls AppendRecord, which
 * writes the command number and returns a zeroed body, and then fills that body at fixed byte
 * offsets. Draws with shader properties append them after the body through AppendProperties. The
 * offsets, the sizes in RenderCommandLayout and the code reading the stream must agree, so a
 * layout change has to be made in all of them.
 */
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Copies bytes instead of storing through a typed pointer, so the value's type needs no particular
// alignment in the stream.
void PutWord(std::uint8_t* body, std::size_t offset, const void* value, std::size_t size = 4)
{
    std::memcpy(body + offset, value, size);
}

void PutInt(std::uint8_t* body, std::size_t offset, std::int32_t value)
{
    PutWord(body, offset, &value);
}

// Keeps only 16 bits: -1 survives, but 70000 would be stored as 4464.
void PutShort(std::uint8_t* body, std::size_t offset, int value)
{
    const std::int16_t narrow = static_cast<std::int16_t>(value);
    PutWord(body, offset, &narrow, sizeof(narrow));
}

// Takes 12 bytes, so a field that follows a target starts at offset + 12.
void PutTarget(std::uint8_t* body, std::size_t offset, const RenderTargetIdentifier& target)
{
    PutInt(body, offset, target.texture);
    PutInt(body, offset + 4, target.builtinType);
    PutInt(body, offset + 8, target.nameID);
}

void PutMatrix(std::uint8_t* body, std::size_t offset, const Matrix4x4f& matrix)
{
    PutWord(body, offset, matrix.m_Data, sizeof(matrix.m_Data));
}
} // namespace

// The table is indexed by command number, so its rows must follow the order of the command
// enumeration. An unknown number gives 0. Property data after a draw's body is not included in the
// size.
std::size_t RenderCommandLayout::GetBodySize(std::int32_t command)
{
    static constexpr std::size_t kSizes[kRenderCommandCount] = {
        kDrawRendererSize,       kDrawMeshSize,        kDrawProceduralSize,    kDrawProceduralSize,
        kSetRenderTargetSize,    kSetRenderTargetsSize, kBlitSize,             kClearRenderTargetSize,
        kGetTemporaryRTSize,     kReleaseTemporaryRTSize, kSetGlobalFloatSize, kSetGlobalVectorSize,
        kSetGlobalMatrixSize,    kSetGlobalTextureSize, kIssuePluginEventSize,
    };
    return command >= 0 && command < kRenderCommandCount ? kSizes[command] : 0;
}

// Must match the alignment each command passes to AppendRecord, or a reader would look for the
// body at the wrong offset.
std::size_t RenderCommandLayout::GetBodyAlignment(std::int32_t command)
{
    return command == kRenderCommandIssuePluginEvent ? 8 : 4;
}

RenderingCommandBuffer::RenderingCommandBuffer(const char* name)
    : m_Stream(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(name != nullptr ? name : "")
{
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(const char* name)
{
    void* memory = MemoryAllocate(sizeof(RenderingCommandBuffer), kMemRenderer, alignof(RenderingCommandBuffer),
                                  __FILE__, __LINE__);
    return ::new (memory) RenderingCommandBuffer(name);
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
// acquire-release order makes other threads' earlier work on the buffer visible before it is
// destroyed.
void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A buffer dropped in the middle of a render still owes its temporaries.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        for (const TemporaryTexture& entry : m_Temporaries)
            pool->Release(entry.texture);
    }
    // The memory came from MemoryAllocate and placement new, so the destructor is called by hand
    // and the block freed under the same label.
    this->~RenderingCommandBuffer();
    MemoryFree(this, kMemRenderer);
}

// Replaces the whole stream with the bytes as given, without parsing them. The temporaries list is
// left alone.
void RenderingCommandBuffer::SetStream(const void* bytes, std::size_t size)
{
    const std::uint8_t* first = static_cast<const std::uint8_t*>(bytes);
    m_Stream.assign(first, first + size);
}

void RenderingCommandBuffer::AlignStream(std::size_t alignment)
{
    // Rounds up to a multiple of the alignment, which must be a power of two: size 10 with
    // alignment 4 gives 13 & ~3 = 12. Capacity at least doubles when it grows, so a long recording
    // does not reallocate for every command.
    const std::size_t aligned = (m_Stream.size() + alignment - 1) & ~(alignment - 1);
    if (aligned > m_Stream.capacity())
        m_Stream.reserve(std::max(aligned, m_Stream.capacity() * 2));
    m_Stream.resize(aligned);
}

// The returned pointer is valid only until the stream next grows, so callers must fill the body
// before they append anything else.
std::uint8_t* RenderingCommandBuffer::AppendRecord(RenderingCommandType command, std::size_t bodySize,
                                                   std::size_t bodyAlign)
{
    AlignStream(4);
    const std::int32_t number = command;
    const std::size_t at = m_Stream.size();
    // The 4-byte command number comes first, then padding up to the body's alignment. With at = 8
    // and alignment 8 the body starts at (8 + 4 + 7) & ~7 = 16, leaving 4 bytes of padding; with
    // at = 12 it also starts at 16, with none.
    const std::size_t bodyAt = (at + 4 + bodyAlign - 1) & ~(bodyAlign - 1);
    const std::size_t end = bodyAt + bodySize;
    if (end > m_Stream.capacity())
        m_Stream.reserve(std::max(end, m_Stream.capacity() * 2));
    m_Stream.resize(end); // value-initialised: padding and body start as zeros
    std::memcpy(m_Stream.data() + at, &number, 4);
    return m_Stream.data() + bodyAt;
}

// Writes the property entries and then their 4-byte values, back to back. The stream holds no
// marker for them, so a reader depends on the two counts in the draw's body, which must be the
// same ones used here.
void RenderingCommandBuffer::AppendProperties(const RenderCommandProperties& properties)
{
    AlignStream(4);
    const std::size_t descBytes = static_cast<std::size_t>(properties.descCount) * RenderCommandLayout::kPropertyEntrySize;
    const std::size_t valueBytes = static_cast<std::size_t>(properties.valueCount) * 4;
    const std::size_t at = m_Stream.size();
    if (at + descBytes + valueBytes > m_Stream.capacity())
        m_Stream.reserve(std::max(at + descBytes + valueBytes, m_Stream.capacity() * 2));
    m_Stream.resize(at + descBytes + valueBytes);
    // An empty set may come with null pointers, which memcpy must not be given even for zero
    // bytes.
    if (descBytes != 0)
        std::memcpy(m_Stream.data() + at, properties.descs, descBytes);
    if (valueBytes != 0)
        std::memcpy(m_Stream.data() + at + descBytes, properties.values, valueBytes);
}

// Objects are recorded by instance ID and no reference is taken, so they have to be resolved again
// at playback.
void RenderingCommandBuffer::DrawRenderer(InstanceID renderer, InstanceID material, int subMesh, int pass)
{
    std::uint8_t* body = AppendRecord(kRenderCommandDrawRenderer, RenderCommandLayout::kDrawRendererSize);
    PutInt(body, 0, renderer);
    PutInt(body, 4, material);
    PutShort(body, 8, subMesh);
    PutShort(body, 10, pass);
}

// The matrix fills bytes 0 to 63, the two IDs follow at 64 and 68, and sub-mesh and pass share the
// word at 72 as 16-bit halves.
void RenderingCommandBuffer::DrawMesh(const Matrix4x4f& matrix, InstanceID mesh, InstanceID material, int subMesh,
                                      int pass, const RenderCommandProperties& properties)
{
    std::uint8_t* body = AppendRecord(kRenderCommandDrawMesh, RenderCommandLayout::kDrawMeshSize);
    PutMatrix(body, 0, matrix);
    PutInt(body, 64, mesh);
    PutInt(body, 68, material);
    PutShort(body, 72, subMesh);
    PutShort(body, 74, pass);
    PutInt(body, 76, properties.descCount);
    PutInt(body, 80, properties.valueCount);
    // Must stay last: it can reallocate the stream, after which body would point into freed
    // memory.
    AppendProperties(properties);
}

// Pass is stored here as a full 32-bit value, unlike in DrawRenderer, DrawMesh and Blit.
void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, InstanceID material, int pass, int topology,
                                            int vertexCount, int instanceCount,
                                            const RenderCommandProperties& properties)
{
    std::uint8_t* body = AppendRecord(kRenderCommandDrawProcedural, RenderCommandLayout::kDrawProceduralSize);
    PutMatrix(body, 0, matrix);
    PutInt(body, 64, material);
    PutInt(body, 68, pass);
    PutInt(body, 72, topology);
    PutInt(body, 76, vertexCount);
    PutInt(body, 80, instanceCount);
    PutInt(body, 84, properties.descCount);
    PutInt(body, 88, properties.valueCount);
    AppendProperties(properties);
}

// Shares the body layout of DrawProcedural, but the words at 76 and 80 hold the argument buffer
// and its offset instead of the vertex and instance counts. Only the command number tells the two
// apart.
void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, InstanceID material, int pass,
                                                    int topology, std::int32_t argumentBuffer,
                                                    std::uint32_t argumentOffset,
                                                    const RenderCommandProperties& properties)
{
    std::uint8_t* body = AppendRecord(kRenderCommandDrawProceduralIndirect, RenderCommandLayout::kDrawProceduralSize);
    PutMatrix(body, 0, matrix);
    PutInt(body, 64, material);
    PutInt(body, 68, pass);
    PutInt(body, 72, topology);
    PutInt(body, 76, argumentBuffer);
    PutWord(body, 80, &argumentOffset);
    PutInt(body, 84, properties.descCount);
    PutInt(body, 88, properties.valueCount);
    AppendProperties(properties);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace)
{
    std::uint8_t* body = AppendRecord(kRenderCommandSetRenderTarget, RenderCommandLayout::kSetRenderTargetSize);
    PutTarget(body, 0, target);
    PutInt(body, 12, mipLevel);
    PutInt(body, 16, cubeFace);
}

void RenderingCommandBuffer::SetRenderTargets(const RenderTargetIdentifier* colors, int colorCount,
                                              const RenderTargetIdentifier& depth, int mipLevel, int cubeFace)
{
    // Surplus colour targets are dropped and a negative count becomes 0, so the loop cannot write
    // past the fixed slots into the depth target.
    colorCount = std::clamp(colorCount, 0, RenderCommandLayout::kMaxColorTargets);
    std::uint8_t* body = AppendRecord(kRenderCommandSetRenderTargets, RenderCommandLayout::kSetRenderTargetsSize);
    PutInt(body, 0, colorCount);
    for (int i = 0; i < colorCount; ++i)
    {
        // Targets are stored field by field, not one after another: each field has a 32-byte run.
        // Colour 2 has its texture at 12, its built-in type at 44 and its name at 76. Unused slots
        // keep the zeros from AppendRecord.
        PutInt(body, 4 + 4 * i, colors[i].texture);
        PutInt(body, 36 + 4 * i, colors[i].builtinType);
        PutInt(body, 68 + 4 * i, colors[i].nameID);
    }
    PutTarget(body, 100, depth);
    PutInt(body, 112, mipLevel);
    PutInt(body, 116, cubeFace);
}

// Source and destination take 12 bytes each, which puts the material at 24 and the 16-bit pass at
// 28.
void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                                  InstanceID material, int pass)
{
    std::uint8_t* body = AppendRecord(kRenderCommandBlit, RenderCommandLayout::kBlitSize);
    PutTarget(body, 0, source);
    PutTarget(body, 12, destination);
    PutInt(body, 24, material);
    PutShort(body, 28, pass);
}

void RenderingCommandBuffer::ClearRenderTarget(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    std::uint8_t* body = AppendRecord(kRenderCommandClearRenderTarget, RenderCommandLayout::kClearRenderTargetSize);
    // The components are gathered into an array first, so the record's order does not depend on
    // how ColorRGBAf is laid out.
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    PutWord(body, 0, rgba, sizeof(rgba));
    PutInt(body, 16, clearFlags);
    PutWord(body, 20, &depth);
    PutInt(body, 24, stencil);
}

// Only records the request: no texture is taken from the pool here and the temporaries list does
// not change.
void RenderingCommandBuffer::GetTemporaryRT(std::int32_t nameID, int width, int height, int format, int depthBits,
                                            int filterMode, int readWrite, int antiAliasing)
{
    std::uint8_t* body = AppendRecord(kRenderCommandGetTemporaryRT, RenderCommandLayout::kGetTemporaryRTSize);
    PutInt(body, 0, nameID);
    PutInt(body, 4, width);
    PutInt(body, 8, height);
    PutInt(body, 12, format);
    PutInt(body, 16, depthBits);
    PutInt(body, 20, filterMode);
    PutInt(body, 24, readWrite);
    PutInt(body, 28, antiAliasing);
}

// Also only recorded; the name must match the one given to GetTemporaryRT for playback to pair
// them.
void RenderingCommandBuffer::ReleaseTemporaryRT(std::int32_t nameID)
{
    PutInt(AppendRecord(kRenderCommandReleaseTemporaryRT, RenderCommandLayout::kReleaseTemporaryRTSize), 0, nameID);
}

void RenderingCommandBuffer::SetGlobalFloat(std::int32_t nameID, float value)
{
    std::uint8_t* body = AppendRecord(kRenderCommandSetGlobalFloat, RenderCommandLayout::kSetGlobalFloatSize);
    PutInt(body, 0, nameID);
    PutWord(body, 4, &value);
}

void RenderingCommandBuffer::SetGlobalVector(std::int32_t nameID, const Vector4f& value)
{
    std::uint8_t* body = AppendRecord(kRenderCommandSetGlobalVector, RenderCommandLayout::kSetGlobalVectorSize);
    PutInt(body, 0, nameID);
    const float xyzw[4] = {value.x, value.y, value.z, value.w};
    PutWord(body, 4, xyzw, sizeof(xyzw));
}

// The matrix starts at byte 4, right after the name, so it has only 4-byte alignment and should be
// copied out rather than used in place.
void RenderingCommandBuffer::SetGlobalMatrix(std::int32_t nameID, const Matrix4x4f& value)
{
    std::uint8_t* body = AppendRecord(kRenderCommandSetGlobalMatrix, RenderCommandLayout::kSetGlobalMatrixSize);
    PutInt(body, 0, nameID);
    PutMatrix(body, 4, value);
}

// Stores the identifier and not a resolved texture, so a target named by nameID can be recorded
// before it exists.
void RenderingCommandBuffer::SetGlobalTexture(std::int32_t nameID, const RenderTargetIdentifier& texture)
{
    std::uint8_t* body = AppendRecord(kRenderCommandSetGlobalTexture, RenderCommandLayout::kSetGlobalTextureSize);
    PutInt(body, 0, nameID);
    PutTarget(body, 4, texture);
}

// The body asks for 8-byte alignment because it begins with a function pointer. The raw address is
// stored, so the recorded stream has meaning only inside the running process.
void RenderingCommandBuffer::IssuePluginEvent(void (*callback)(int), int eventID)
{
    std::uint8_t* body = AppendRecord(kRenderCommandIssuePluginEvent, RenderCommandLayout::kIssuePluginEventSize, 8);
    static_assert(sizeof(callback) == 8, "the record keeps an 8-byte function pointer");
    PutWord(body, 0, &callback, sizeof(callback));
    PutInt(body, 8, eventID);
}
