/*
 * Replays recorded command buffers on the graphics device. ExecuteCameraCommandBuffers hands the
 * buffers of one camera event to ExecuteCommandBuffer, which makes a CommandWalker for a single
 * run. The walker steps through the byte stream, checks that each record fits, and passes its body
 * to a handler that reads fields at fixed offsets, which must match how the record was written.
 * Handlers find their targets through ResolveCommandTarget; temporary textures are listed in the
 * buffer itself, so a later command can name them. At the end Run puts back the stencil setting
 * and any render targets the commands replaced.
 */
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Shaders/Passes/PassState.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
using Glintform::FastPropertyName;
using Glintform::PropertySheet;

// "previous command" before the first record.
constexpr std::int32_t kNoPreviousCommand = 15;

// The alignment must be a power of two, because the mask clears its low bits. For 4, the value 13
// becomes (13 + 3) & ~3 = 16, and 16 stays 16.
std::size_t AlignUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Copies the bytes out instead of casting the pointer, so the offset need not suit T's alignment.
// There is no bounds check: Run has verified the body's size before a handler reads from it.
template <class T> T ReadAt(const std::uint8_t* body, std::size_t offset)
{
    T value;
    std::memcpy(&value, body + offset, sizeof(T));
    return value;
}

std::int32_t IntAt(const std::uint8_t* body, std::size_t offset)
{
    return ReadAt<std::int32_t>(body, offset);
}

// The matrix takes 64 bytes, which is why the fields behind a leading matrix start at offset 64 in
// the draw records.
Matrix4x4f MatrixAt(const std::uint8_t* body, std::size_t offset)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, body + offset, sizeof(matrix.m_Data));
    return matrix;
}

// Records store a property name as its integer index, so rebuilding the name needs no string
// lookup.
FastPropertyName PropertyName(std::int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// The attribute lets the compiler check the arguments against the format string; its positions
// count from 1, with mode as the first.
void ReportOnce(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportOnce(int mode, const char* format, ...)
{
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut off, and the result is still terminated.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    ReportLogMessageOnce(message, mode, 0);
}

// A record's trailing property block, checked against the stream.
struct TrailingProperties
{
    // Both pointers lead into the command stream and own nothing, so they hold just as long as the
    // stream stays in place.
    const ShaderPropertyBlockDesc* descs = nullptr;
    int descCount = 0;
    const std::uint32_t* values = nullptr;
    int valueCount = 0;
};

// Each entry must keep its value range inside the block. An entry of 4 rows, 4 columns and count 2
// with valueIndex 8 covers 32 words and ends at 40, so valueCount has to be at least 40. The
// 64-bit sum keeps a large count from wrapping round and passing the test.
bool DescribesValidBlock(const TrailingProperties& block)
{
    for (int i = 0; i < block.descCount; ++i)
    {
        ShaderPropertyBlockDesc desc;
        // The stride of 16 must equal kPropertyEntrySize, by which Run finds where the entries
        // stop and the values start. The copy avoids relying on the entry's alignment in the
        // stream.
        std::memcpy(&desc, reinterpret_cast<const std::uint8_t*>(block.descs) + 16 * i, sizeof(desc));
        const std::int64_t words = std::int64_t(desc.rows) * desc.columns * desc.count;
        if (desc.count < 0 || desc.valueIndex < 0 || desc.valueIndex + words > block.valueCount)
            return false;
    }
    return true;
}

// Serves one Run: m_TargetsChanged is not reset, and the saved targets belong to the moment that
// run began. The buffer, the shader state and the device are held by reference and must outlive
// the walker.
class CommandWalker
{
public:
    CommandWalker(RenderingCommandBuffer& buffer, GlobalShaderState& state)
        : m_Buffer(buffer), m_State(state), m_Device(GetGfxDevice())
    {
    }

    void Run();

private:
    // The passes a draw asks for, with the invalid-pass error for the rest.
    template <class DrawPass> void ForEachPass(Orvix::Material& material, int pass, const char* what, DrawPass draw);
    void DrawRenderer(const std::uint8_t* body);
    void DrawMesh(const std::uint8_t* body, const TrailingProperties& properties);
    void DrawProcedural(const std::uint8_t* body, const TrailingProperties& properties, bool indirect);
    void SetRenderTarget(const std::uint8_t* body);
    void SetRenderTargets(const std::uint8_t* body);
    void Blit(const std::uint8_t* body);
    void GetTemporary(const std::uint8_t* body);
    void ReleaseTemporary(std::int32_t nameID);
    void SetGlobalTexture(const std::uint8_t* body);
    // A render-texture target; false (warned) when it names nothing.
    bool ResolveRenderTarget(const std::uint8_t* body, std::size_t offset, const char* context,
                             RenderTexture*& texture);
    void SaveTargets();
    void RestoreTargets();

    RenderingCommandBuffer& m_Buffer;
    GlobalShaderState& m_State;
    GfxDevice& m_Device;
    // Set by the handlers that bind other targets. A handler that gives up before binding leaves
    // it as it was, so a run in which every target command failed restores nothing.
    bool m_TargetsChanged = false;

    RenderTargetSetup m_SavedSetup;
    RenderTexture* m_SavedTextures[kMaxColorRenderTargets] = {};
};

void CommandWalker::SaveTargets()
{
    // The clamp keeps the loop within the fixed arrays of the setup and of m_SavedTextures.
    const int count = std::clamp(m_Device.GetActiveRenderTargetCount(), 0, int(kMaxColorRenderTargets));
    m_SavedSetup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // Surface and texture are saved side by side, because RenderTexture::SetActive needs both
        // to bind the set again.
        m_SavedSetup.color[i] = m_Device.GetActiveRenderColorSurface(i);
        m_SavedTextures[i] = m_Device.GetActiveRenderTexture(i);
    }
    m_SavedSetup.depth = m_Device.GetActiveRenderDepthSurface();
    m_SavedSetup.mipLevel = m_Device.GetActiveRenderTargetMipLevel();
    m_SavedSetup.cubemapFace = m_Device.GetActiveRenderTargetFace();
}

void CommandWalker::RestoreTargets()
{
    // With neither a color nor a depth surface saved there is no set to return to, and the targets
    // bound by the commands stay.
    if (m_SavedSetup.colorCount == 0 && m_SavedSetup.depth == nullptr)
        return;
    RenderTexture::SetActive(m_SavedSetup, m_SavedTextures, 0);
}

// Pass -1 draws every pass in index order. With three passes, -1 draws 0, 1 and 2, pass 2 draws
// just the last, and 3 or -2 is reported. A material without passes draws nothing for -1, but pass
// 0 is then an error.
template <class DrawPass>
void CommandWalker::ForEachPass(Orvix::Material& material, int pass, const char* what, DrawPass draw)
{
    const int passCount = material.GetPassCount();
    if (pass == -1)
    {
        for (int i = 0; i < passCount; ++i)
            draw(i);
    }
    else if (pass < 0 || pass >= passCount)
    {
        ReportOnce(kLogModeError, "RenderingCommandBuffer: invalid pass index %i in %s", pass, what);
    }
    else
    {
        draw(pass);
    }
}

void CommandWalker::DrawRenderer(const std::uint8_t* body)
{
    // Records hold instance IDs, not pointers, so an object that no longer exists by the time of
    // the replay resolves to null and the draw is skipped without a message.
    Renderer* renderer = PPtr<Renderer>(IntAt(body, 0)).Get();
    Orvix::Material* material = PPtr<Orvix::Material>(IntAt(body, 4)).Get();
    if (renderer == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    // Submesh and pass share one 4-byte word as two signed 16-bit values. Reading them as signed
    // keeps a stored -1 as -1, which ForEachPass takes as all passes.
    const int subMesh = ReadAt<std::int16_t>(body, 8);
    const int pass = ReadAt<std::int16_t>(body, 10);
    AABB bounds;
    renderer->GetWorldAABB(bounds); // brings a dirty transform up to date
    const TransformInfo& info = renderer->GetTransformInfo();
    m_Device.SetWorldMatrixAndType(info.worldMatrix, static_cast<TransformType>(info.transformType));
    const int subShader = material->GetShader()->GetActiveSubShaderIndex();
    ForEachPass(*material, pass, "DrawRenderer", [&](int index) {
        // A null result from SetPass skips this pass; the remaining passes are still tried.
        if (const ChannelAssigns* channels = material->SetPass(index, m_State, subShader))
            renderer->Render(subMesh, *channels);
    });
}

void CommandWalker::DrawMesh(const std::uint8_t* body, const TrailingProperties& properties)
{
    Mesh* mesh = PPtr<Mesh>(IntAt(body, 64)).Get();
    Orvix::Material* material = PPtr<Orvix::Material>(IntAt(body, 68)).Get();
    if (mesh == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    const int subMesh = ReadAt<std::int16_t>(body, 72);
    const int pass = ReadAt<std::int16_t>(body, 74);
    // Built once and used for every pass. Run has already checked that the entries and values lie
    // inside the stream and that the entries stay within the values.
    ShaderPropertyBlock block;
    block.InitFromArrays(properties.descs, properties.descCount, properties.values, properties.valueCount);
    m_Device.SetWorldMatrix(MatrixAt(body, 0));
    const int subShader = material->GetShader()->GetActiveSubShaderIndex();
    ForEachPass(*material, pass, "DrawMesh", [&](int index) {
        const ChannelAssigns* channels = material->SetPass(index, m_State, subShader);
        if (channels == nullptr)
            return;
        // Applied after SetPass, and again for each pass, so that the values of this draw come
        // after those the pass sets up.
        if (!block.IsEmpty())
            m_Device.ApplyShaderPropertyBlock(block);
        DrawMeshNowSubset(*channels, *mesh, subMesh);
    });
}

// Direct and indirect draws share one layout: matrix, material, pass, topology, then two words at
// 76 and 80. How those last two are read depends on the indirect flag.
void CommandWalker::DrawProcedural(const std::uint8_t* body, const TrailingProperties& properties, bool indirect)
{
    Orvix::Material* material = PPtr<Orvix::Material>(IntAt(body, 64)).Get();
    if (material == nullptr || material->GetShader() == nullptr)
        return;
    const int pass = IntAt(body, 68);
    const std::int32_t topology = IntAt(body, 72);
    // Tested before the cast to GfxPrimitiveType, so a number outside the enum's range does not
    // reach the device. Both ends of the range are accepted.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
    {
        ReportOnce(kLogModeError, "RenderingCommandBuffer: invalid topology %d in %s", topology,
                   indirect ? "DrawProceduralIndirect" : "DrawProcedural");
        return;
    }
    ShaderPropertyBlock block;
    block.InitFromArrays(properties.descs, properties.descCount, properties.values, properties.valueCount);
    m_Device.SetWorldMatrix(MatrixAt(body, 0));
    const int subShader = material->GetShader()->GetActiveSubShaderIndex();
    ForEachPass(*material, pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural", [&](int index) {
        // The channels are tested for null and not passed on, as no mesh is bound to them here.
        if (material->SetPass(index, m_State, subShader) == nullptr)
            return;
        if (!block.IsEmpty())
            m_Device.ApplyShaderPropertyBlock(block);
        // The leading colons pick the free functions. Without them DrawProcedural would name this
        // member, which hides the free function inside the class.
        if (indirect)
            ::DrawProceduralIndirect(static_cast<GfxPrimitiveType>(topology), IntAt(body, 76),
                                     ReadAt<std::uint32_t>(body, 80));
        else
            ::DrawProcedural(static_cast<GfxPrimitiveType>(topology), IntAt(body, 76), IntAt(body, 80));
    });
}

// Reads three ints from the offset on: instance ID, built-in type and name ID. True with a null
// texture is a regular result, and the caller decides what null stands for.
bool CommandWalker::ResolveRenderTarget(const std::uint8_t* body, std::size_t offset, const char* context,
                                        RenderTexture*& texture)
{
    Texture* resolved = PPtr<RenderTexture>(IntAt(body, offset)).Get();
    if (!ResolveCommandTarget(m_Buffer, IntAt(body, offset + 4), IntAt(body, offset + 8), context, resolved))
        return false;
    texture = dynamic_cast<RenderTexture*>(resolved);
    return true;
}

void CommandWalker::SetRenderTarget(const std::uint8_t* body)
{
    RenderTexture* texture = nullptr;
    // On failure the targets bound so far remain, and later draws go to them.
    if (!ResolveRenderTarget(body, 0, "SetRenderTarget", texture))
        return;
    SetRenderTextureActive(texture, IntAt(body, 12), IntAt(body, 16), 0);
    m_TargetsChanged = true;
}

// The body holds three arrays of eight ints, for instance IDs at 4, built-in types at 36 and name
// IDs at 68, with the depth target at 100. Color buffer 2 is therefore read from 12, 44 and 76.
// kMaxColorRenderTargets must not exceed eight, or one array would run into the next.
void CommandWalker::SetRenderTargets(const std::uint8_t* body)
{
    const int count = std::clamp(IntAt(body, 0), 0, int(kMaxColorRenderTargets));
    const bool renderTextures = GetDeviceCaps().supportsRenderTextures;
    auto usable = [renderTextures](RenderTexture* texture) {
        // Create comes last in the chain, so it is called just for an existing texture on a device
        // that supports render textures, and before the surfaces are asked for.
        return texture != nullptr && renderTextures && texture->Create();
    };
    RenderTargetSetup setup;
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    bool resolvedAll = true;
    for (int i = 0; i < count; ++i)
    {
        RenderTexture* texture = nullptr;
        Texture* resolved = PPtr<RenderTexture>(IntAt(body, 4 + 4 * i)).Get();
        if (!ResolveCommandTarget(m_Buffer, IntAt(body, 36 + 4 * i), IntAt(body, 68 + 4 * i),
                                  "SetRenderTarget color buffer", resolved))
        {
            // The loop goes on after a failure so that the other unresolved targets are reported
            // too; the command as a whole is dropped further down.
            resolvedAll = false;
            continue;
        }
        texture = dynamic_cast<RenderTexture*>(resolved);
        if (usable(texture) && texture->GetColorSurface() != nullptr)
        {
            setup.color[i] = texture->GetColorSurface();
            textures[i] = texture;
        }
        else
        {
            // textures[i] stays null here, so the slot pairs the back buffer's surface with no
            // texture.
            setup.color[i] = m_Device.GetBackBufferColorSurface();
        }
    }
    RenderTexture* depth = nullptr;
    if (!ResolveRenderTarget(body, 100, "SetRenderTarget depth buffer", depth))
        resolvedAll = false;
    // Nothing has been bound up to this point, so leaving now keeps the earlier targets whole
    // instead of binding a partial set.
    if (!resolvedAll)
        return;
    // Depth falls back on its own: the back buffer's depth surface is used even when the color
    // buffers are render textures.
    setup.depth = usable(depth) && depth->GetDepthSurface() != nullptr ? depth->GetDepthSurface()
                                                                      : m_Device.GetBackBufferDepthSurface();
    setup.colorCount = count;
    setup.mipLevel = IntAt(body, 112);
    setup.cubemapFace = IntAt(body, 116);
    RenderTexture::SetActive(setup, textures, 0);
    m_TargetsChanged = true;
}

void CommandWalker::Blit(const std::uint8_t* body)
{
    // The source may be any kind of texture, so it is resolved directly; ResolveRenderTarget would
    // narrow it to a render texture.
    Texture* source = PPtr<Texture>(IntAt(body, 0)).Get();
    if (!ResolveCommandTarget(m_Buffer, IntAt(body, 4), IntAt(body, 8), "Blit source", source))
        return;
    RenderTexture* destination = nullptr;
    if (!ResolveRenderTarget(body, 12, "Blit destination", destination))
        return;
    // A material that does not resolve, whether none was recorded or it no longer exists, leads to
    // the plain blit and not to an error.
    if (Orvix::Material* material = PPtr<Orvix::Material>(IntAt(body, 24)).Get())
        BlitMaterialPass(source, destination, material, ReadAt<std::int16_t>(body, 28), true, -1);
    else
        ::Blit(source, destination);
    // Either form draws into the destination, so the earlier targets have to be bound again when
    // the run ends.
    m_TargetsChanged = true;
}

void CommandWalker::GetTemporary(const std::uint8_t* body)
{
    const std::int32_t nameID = IntAt(body, 0);
    const std::int32_t depthBits = IntAt(body, 16);
    // Rounds the requested bits up to an available format: 0 or less gives no depth buffer, 1 to
    // 16 gives 16 bits, and 17 or more gives 24.
    const DepthBufferFormat depth = depthBits <= 0 ? kDepthFormatNone : depthBits <= 16 ? kDepthFormat16 : kDepthFormat24;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->Acquire(IntAt(body, 4), IntAt(body, 8), depth, IntAt(body, 12), 0,
                                                            IntAt(body, 24), IntAt(body, 28))
                                             : nullptr;
    if (texture == nullptr)
    {
        // Later commands naming it fail to resolve with their own warning.
        ReportOnce(kLogModeWarning, "CommandBuffer: temporary render texture %s could not be created while executing %s",
                   FastPropertyName::GetName(nameID), m_Buffer.GetName().c_str());
        return;
    }
    // The filter mode is not among the arguments of Acquire, so it is set on the texture
    // afterwards.
    texture->SetFilterMode(IntAt(body, 20));
    // The texture is made known twice: as a global property for shaders, and in the buffer's list,
    // where ResolveCommandTarget and ReleaseTemporary look it up by name.
    if (PropertySheet* sheet = m_State.GetProperties())
        sheet->SetTexture(PropertyName(nameID), texture);
    m_Buffer.GetTemporaries().push_back({nameID, texture});
}

// Releases the first entry with this name; a name not in the list does nothing. The entry is
// dropped even when the pool is gone.
void CommandWalker::ReleaseTemporary(std::int32_t nameID)
{
    dynamic_array<RenderingCommandBuffer::TemporaryTexture>& temporaries = m_Buffer.GetTemporaries();
    for (std::size_t i = 0; i < temporaries.size(); ++i)
    {
        if (temporaries[i].nameID != nameID)
            continue;
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->Release(temporaries[i].texture);
        // The last entry fills the gap, so removal does not shift the others but does change their
        // order: taking A out of A, B, C leaves C, B.
        temporaries[i] = temporaries.back();
        temporaries.pop_back();
        return;
    }
}

// The property name comes first and the three target ints start at 4. A target that resolves to
// null is still stored under the name, while an unresolved one leaves the old value.
void CommandWalker::SetGlobalTexture(const std::uint8_t* body)
{
    RenderTexture* texture = nullptr;
    if (!ResolveRenderTarget(body, 4, "SetGlobalTexture", texture))
        return;
    if (PropertySheet* sheet = m_State.GetProperties())
        sheet->SetTexture(PropertyName(IntAt(body, 0)), texture);
}

// A record is a 4-byte command number on a 4-byte boundary, a body at its own alignment and, for
// mesh and procedural draws, a property block. A record that cannot be read ends the walk, because
// without its length the next one cannot be found; the commands before it have already taken
// effect.
void CommandWalker::Run()
{
    const std::uint8_t* stream = m_Buffer.GetStreamData();
    const std::size_t size = m_Buffer.GetStreamSize();
    if (size == 0)
        return;
    // Lives until Run returns, so it spans all the handlers that set the world matrix.
    SavedDeviceMatrices savedMatrices(m_Device);
    SaveTargets();
    // Kept so that the setting can be put back below. Errors inside the loop use break and not
    // return, so this and the target restore still happen.
    const bool stencilWas = GetAllowPassStencilState();
    SetAllowPassStencilState(true);

    std::int32_t previous = kNoPreviousCommand;
    std::size_t at = 0;
    // Aligning inside the condition means padding at the end is not taken for a record: with size
    // 12 and at 10, at becomes 12 and the loop stops.
    while ((at = AlignUp(at, 4)) < size)
    {
        // With fewer than 4 bytes left there is no number to read. The command becomes -1, and the
        // record is reported as truncated, not as unknown.
        const std::int32_t command = at + 4 <= size ? IntAt(stream, at) : -1;
        const std::size_t bodySize = RenderCommandLayout::GetBodySize(command);
        // A body size of 0 marks a number the layout has no entry for.
        if (at + 4 <= size && bodySize == 0)
        {
            ReportOnce(kLogModeError, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                       command, previous, m_Buffer.GetName().c_str());
            break;
        }
        // The gap before the body depends on where the record starts. For a body aligned to 8, a
        // record at 16 has its number end at 20 and its body at 24, while a record at 20 needs no
        // gap.
        const std::size_t bodyAt = AlignUp(at + 4, RenderCommandLayout::GetBodyAlignment(command));
        std::size_t end = bodyAt + bodySize;
        TrailingProperties properties;
        bool complete = at + 4 <= size && end <= size;
        // Relies on the draw commands having neighbouring numbers. Another command numbered
        // between them would be read as if it carried a property block.
        if (complete && command >= kRenderCommandDrawMesh && command <= kRenderCommandDrawProceduralIndirect)
        {
            // The two counts close the body. They sit 8 bytes later in procedural records, which
            // hold topology and two more words where a mesh record has a mesh ID and no topology.
            const std::size_t countsAt = command == kRenderCommandDrawMesh ? 76 : 84;
            const std::int32_t descCount = IntAt(stream + bodyAt, countsAt);
            const std::int32_t valueCount = IntAt(stream + bodyAt, countsAt + 4);
            const std::size_t blockAt = AlignUp(end, 4);
            // Computed in 64 bits with negative counts taken as 0, so the size cannot wrap; the
            // next step rejects the negative counts themselves. With 16-byte entries, 2 entries
            // and 20 values need 2 * 16 + 20 * 4 = 112 bytes.
            const std::uint64_t blockBytes =
                std::uint64_t(std::max(descCount, 0)) * RenderCommandLayout::kPropertyEntrySize +
                std::uint64_t(std::max(valueCount, 0)) * 4;
            complete = descCount >= 0 && valueCount >= 0 && blockAt + blockBytes <= size;
            if (complete)
            {
                properties.descs = reinterpret_cast<const ShaderPropertyBlockDesc*>(stream + blockAt);
                properties.descCount = descCount;
                properties.values = reinterpret_cast<const std::uint32_t*>(
                    stream + blockAt + std::size_t(descCount) * RenderCommandLayout::kPropertyEntrySize);
                properties.valueCount = valueCount;
                // Runs after the size test, because it reads the entries through the pointers just
                // set.
                complete = DescribesValidBlock(properties);
                end = blockAt + static_cast<std::size_t>(blockBytes);
            }
        }
        if (!complete)
        {
            ReportOnce(kLogModeError, "RenderingCommandBuffer: truncated command %d (previous command: %d) in %s",
                       command, previous, m_Buffer.GetName().c_str());
            break;
        }

        const std::uint8_t* body = stream + bodyAt;
        // May be null; the commands that set global values then do nothing, and the walk goes on
        // to the next record.
        PropertySheet* sheet = m_State.GetProperties();
        switch (command)
        {
        case kRenderCommandDrawRenderer:
            DrawRenderer(body);
            break;
        case kRenderCommandDrawMesh:
            DrawMesh(body, properties);
            break;
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            DrawProcedural(body, properties, command == kRenderCommandDrawProceduralIndirect);
            break;
        case kRenderCommandSetRenderTarget:
            SetRenderTarget(body);
            break;
        case kRenderCommandSetRenderTargets:
            SetRenderTargets(body);
            break;
        case kRenderCommandBlit:
            Blit(body);
            break;
        case kRenderCommandClearRenderTarget:
        {
            const ColorRGBAf color{ReadAt<float>(body, 0), ReadAt<float>(body, 4), ReadAt<float>(body, 8),
                                   ReadAt<float>(body, 12)};
            m_Device.Clear(IntAt(body, 16), color, ReadAt<float>(body, 20), IntAt(body, 24));
            break;
        }
        case kRenderCommandGetTemporaryRT:
            GetTemporary(body);
            break;
        case kRenderCommandReleaseTemporaryRT:
            ReleaseTemporary(IntAt(body, 0));
            break;
        case kRenderCommandSetGlobalFloat:
            if (sheet != nullptr)
                sheet->SetFloat(PropertyName(IntAt(body, 0)), ReadAt<float>(body, 4));
            break;
        case kRenderCommandSetGlobalVector:
            if (sheet != nullptr)
                sheet->SetVector(PropertyName(IntAt(body, 0)),
                                 Vector4f(ReadAt<float>(body, 4), ReadAt<float>(body, 8), ReadAt<float>(body, 12),
                                          ReadAt<float>(body, 16)));
            break;
        case kRenderCommandSetGlobalMatrix:
            if (sheet != nullptr)
                sheet->SetMatrix(PropertyName(IntAt(body, 0)), MatrixAt(body, 4));
            break;
        case kRenderCommandSetGlobalTexture:
            SetGlobalTexture(body);
            break;
        case kRenderCommandIssuePluginEvent:
        {
            // The record stores the function pointer itself, so it means something just within the
            // process that recorded it. Its slot takes 8 bytes, as the event number follows at 8.
            void (*callback)(int) = nullptr;
            std::memcpy(&callback, body, sizeof(callback));
            if (callback != nullptr)
                m_Device.InvokeExternalRenderCallback(callback, IntAt(body, 8));
            break;
        }
        default:
            break;
        }
        // Kept for the error messages, which name the command before the bad one to help locate it
        // in the stream.
        previous = command;
        at = end;
    }

    // A run that bound no other targets skips the rebinding.
    if (m_TargetsChanged)
        RestoreTargets();
    SetAllowPassStencilState(stencilWas);
}
} // namespace

void ExecuteCameraCommandBuffers(RenderEventLists& lists, int event, GlobalShaderState& state)
{
    const dynamic_array<RenderingCommandBuffer*>* list = lists.GetList(event);
    if (list == nullptr)
        return;
    // By index: a plug-in callback may change the list.
    for (std::size_t i = 0; i < list->size(); ++i)
    {
        RenderingCommandBuffer* buffer = (*list)[i];
        // The reference keeps the buffer alive while its stream is being read, even if a callback
        // takes it off the list.
        buffer->AddRef();
        ExecuteCommandBuffer(*buffer, state);
        buffer->Release();
    }
}

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, GlobalShaderState& state)
{
    CommandWalker(buffer, state).Run();
}

// On entry, texture holds what the caller found by instance ID, and it is kept when the record
// names neither a built-in type nor a temporary. A built-in type takes precedence over a name ID,
// and a name ID over the texture passed in.
bool ResolveCommandTarget(RenderingCommandBuffer& buffer, std::int32_t builtinType, std::int32_t nameID,
                          const char* context, Texture*& texture)
{
    if (builtinType >= kBuiltinRenderTextureCurrentActive && builtinType <= kBuiltinRenderTextureLast)
    {
        CameraRegistry* registry = GetCameraRegistryPtr();
        Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
        // Without a current camera just the active texture can be found; the other built-in types
        // come out null.
        RenderTexture* found = camera != nullptr ? camera->GetTemporaryTargetTexture(builtinType)
                               : builtinType == kBuiltinRenderTextureCurrentActive ? GetActiveRenderTexture()
                                                                                   : nullptr;
        texture = found;
        // The active texture and the camera target fall back to the back buffer.
        if (found != nullptr || builtinType <= kBuiltinRenderTextureCameraTarget)
            return true;
        ReportOnce(kLogModeWarning, "CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                   builtinType, buffer.GetName().c_str(), context);
        return false;
    }
    // -1 means no name was recorded. The caller's texture stands, and it may be null.
    if (nameID == -1)
        return true;
    for (const RenderingCommandBuffer::TemporaryTexture& entry : buffer.GetTemporaries())
    {
        // The first match wins, so a name resolves between the command that gets the texture and
        // the one that releases it.
        if (entry.nameID == nameID && entry.texture != nullptr)
        {
            texture = entry.texture;
            return true;
        }
    }
    ReportOnce(kLogModeWarning, "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
               FastPropertyName::GetName(nameID), buffer.GetName().c_str(), context);
    return false;
}
