// The device's texture operations: per-ID records in the native texture
// map, binding with the unit cache and the built-in samplers, uploads,
// deletion, native textures, debug labels and memory-barrier bookkeeping.
#include "Runtime/GfxDevice/GLES/Internal/TexturesGLES.h"

#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <algorithm>

namespace
{
// The object kinds that the Set...Name methods pass to LabelObject; the numbers have gaps, so a
// new entry needs its value written out.
enum
{
    kLabelBuffer = 0,
    kLabelProgram = 2,
    kLabelTexture = 8,
    kLabelRenderbuffer = 9,
};
} // namespace

// Barriers.

void IssueBarrierIfNeeded(DeviceStateGLES& state, std::uint64_t lastWriteSerial, int kind)
{
    // Serials order writes against barriers: a write at serial 5 is covered by a barrier of this
    // kind recorded at 5 or later, while one recorded at 4 means a new barrier has to go out.
    if (state.lastBarrierSerial[kind] >= lastWriteSerial)
        return;
    const GLFunctions& gl = state.api->Functions();
    if (gl.MemoryBarrier != nullptr)
        gl.MemoryBarrier(kGLBarrierBits[kind]);
    // The books are kept even when the MemoryBarrier entry point is null, so callers need no
    // separate path. The barrier takes the current serial and the counter then moves on, so a
    // write stamped with the new value compares as later than this barrier.
    state.lastBarrierSerial[kind] = state.serial;
    state.serial += 1;
    state.pendingBarriers &= ~kGLBarrierBits[kind];
}

void OweBarrierIfNeeded(DeviceStateGLES& state, std::uint64_t lastWriteSerial, int kind)
{
    // Nothing is sent to GL here. The bit waits in pendingBarriers until FlushPendingBarriers, so
    // several textures bound in a row share one barrier call.
    if (state.lastBarrierSerial[kind] < lastWriteSerial)
        state.pendingBarriers |= kGLBarrierBits[kind];
}

void FlushPendingBarriers(DeviceStateGLES& state)
{
    if (state.pendingBarriers == 0)
        return;
    // Only kinds let through by the filter are issued; the others stay pending for a later flush.
    const GLbitfield issued = state.pendingBarriers & state.barrierFilter;
    if (issued != 0)
    {
        const GLFunctions& gl = state.api->Functions();
        if (gl.MemoryBarrier != nullptr)
            gl.MemoryBarrier(issued);
        // One call can cover several kinds, and each kind issued gets the same serial, so later
        // checks for any of them see it as done.
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
        {
            if ((issued & kGLBarrierBits[kind]) != 0)
                state.lastBarrierSerial[kind] = state.serial;
        }
        state.pendingBarriers &= ~issued;
    }
    state.serial += 1;
    // A filter set by a caller holds for one flush that had something pending, after which the
    // draw filter applies again.
    state.barrierFilter = kBarrierFilterDraw;
}

// Unit cache.

void BindTextureUnit(DeviceStateGLES& state, int unit, GLuint name, int dimension, int samplerKind)
{
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    GLApiLayer& api = *state.api;
    // GL binds a texture to whichever unit is active, so the switch has to come before BindTexture
    // below. It happens even when the name turns out to be cached, which SetTextureParams relies
    // on.
    if (unit != state.activeTextureUnit)
    {
        api.SetActiveTextureUnit(unit);
        state.activeTextureUnit = unit;
    }
    TextureUnitState& slot = state.textureUnits[unit];
    if (api.Caps().hasComputeShaders && slot.samplerKind != samplerKind)
    {
        // Sampler 0 means no sampler object, which leaves the texture's own filter and wrap
        // settings in force. A kind outside the built-in range ends up here.
        GLuint sampler = 0;
        if (samplerKind >= kSamplerPointClamp && samplerKind <= kSamplerBilinearRepeat)
        {
            // A reference into the device state: the sampler is created on first use and stored,
            // so later binds of the same kind reuse it.
            GLuint& builtin = state.builtinSamplers[samplerKind];
            if (builtin == 0)
            {
                // The lowest bit of the kind selects the filter, and kinds below
                // kSamplerPointRepeat get wrap 1, so both lines depend on the numeric order of the
                // sampler kinds.
                const int filter = samplerKind & 1;
                const int wrap = samplerKind < kSamplerPointRepeat ? 1 : 0;
                builtin = api.CreateSampler(filter, wrap, 0);
            }
            sampler = builtin;
        }
        api.BindSampler(unit, sampler);
        slot.samplerKind = samplerKind;
    }
    // A unit at or past the count has not been reached before, so its cached name is not relied on
    // and the bind is always sent.
    const bool growing = unit >= state.textureUnitCount;
    if (growing)
        state.textureUnitCount = unit + 1;
    if (growing || slot.name != static_cast<GLint>(name))
        api.BindTexture(name, dimension);
    slot.name = static_cast<GLint>(name);
    slot.dimension = dimension;
}

// Records.

GLTextureRecord* GfxDeviceGLES::FindTextureRecord(TextureID texture) const
{
    // The native texture map stores an integer handle per ID; on this device that integer is the
    // address of a GLTextureRecord, not a GL name.
    return reinterpret_cast<GLTextureRecord*>(LookupNativeTexture(texture));
}

GLTextureRecord& GfxDeviceGLES::GetTextureRecord(TextureID texture)
{
    if (GLTextureRecord* record = FindTextureRecord(texture))
        return *record;
    // The record is held through a unique_ptr, so its address, which the base map keeps as a raw
    // value, stays the same when m_TextureRecords grows.
    std::unique_ptr<GLTextureRecord>& owned = m_TextureRecords[texture];
    owned = std::make_unique<GLTextureRecord>();
    // The base class version is named on purpose: this class's own RegisterNativeTexture calls
    // GetTextureRecord and would recurse without end.
    GfxDevice::RegisterNativeTexture(texture, reinterpret_cast<std::intptr_t>(owned.get()), 0);
    return *owned;
}

std::intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    // Callers get the GL name, not the record address that the map holds; an unknown ID gives 0.
    const GLTextureRecord* record = FindTextureRecord(texture);
    return record != nullptr ? static_cast<std::intptr_t>(record->name) : 0;
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int dimension)
{
    GLTextureRecord& record = GetTextureRecord(texture);
    record.name = static_cast<GLuint>(nativeHandle);
    record.dimension = dimension;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    if (FindTextureRecord(texture) == nullptr)
        return;
    // The map entry goes first, since it points at the record that the erase destroys. The GL
    // texture itself is not deleted here, unlike in DeleteTexture.
    GfxDevice::UnregisterNativeTexture(texture);
    m_TextureRecords.erase(texture);
}

void GfxDeviceGLES::ForgetTextureNames()
{
    // Records and their registrations survive with name 0, which makes SetTextureParams or
    // PrepareUploadTarget generate a fresh GL texture on next use. No GL delete is issued.
    for (const auto& entry : m_TextureRecords)
        entry.second->name = 0;
}

void GfxDeviceGLES::ReleaseTextureRecords()
{
    for (const auto& [texture, record] : m_TextureRecords)
    {
        // The base entry is removed only if it still points at this record; an ID that now maps to
        // something else is left alone.
        if (FindTextureRecord(texture) == record.get())
            GfxDevice::UnregisterNativeTexture(texture);
    }
    m_TextureRecords.clear();
}

// Binding and parameters.

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        const GLTextureRecord* record = FindTextureRecord(bindings[i].texture);
        // An unknown texture still takes its unit, with name 0 as a 2D binding, so the texture
        // bound there earlier can't leak into the draw.
        const GLuint name = record != nullptr ? record->name : 0;
        const int dimension = record != nullptr ? record->dimension : 2;
        if (record != nullptr)
            OweBarrierIfNeeded(m_State, record->lastWriteSerial, kBarrierTextureFetch);
        BindTextureUnit(m_State, bindings[i].unit, name, dimension, kSamplerTextureOwn);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                                     float, bool hasMips, int)
{
    GLTextureRecord& record = GetTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = m_Api.GenTexture(dimension);
        record.dimension = dimension;
    }
    // The sampling call below takes a dimension but no name, so it depends on the texture being
    // bound and its unit active.
    BindTextureUnit(m_State, 0, record.name, dimension, kSamplerTextureOwn);
    // Filter 2 needs mip levels; without them it drops to 1.
    if (filter == 2 && !hasMips)
        filter = 1;
    m_Api.SetTextureSampling(dimension, filter, wrap, anisotropy, hasMips);
}

// Uploads.

GLuint GfxDeviceGLES::PrepareUploadTarget(TextureID texture, int dimension)
{
    // Shared first step of the uploads. The dimension counts only when the GL texture is created
    // here; an existing one keeps the dimension already in its record.
    GLTextureRecord& record = GetTextureRecord(texture);
    if (record.name == 0)
    {
        record.name = m_Api.GenTexture(dimension);
        record.dimension = dimension;
    }
    // The update must wait for shader writes into the texture, so the barrier
    // goes out now rather than at the next draw.
    IssueBarrierIfNeeded(m_State, record.lastWriteSerial, kBarrierTextureUpdate);
    return record.name;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data, std::size_t,
                                    int width, int height, int format, int mipCount, std::uint32_t, int,
                                    int colorSpace)
{
    const GLuint name = PrepareUploadTarget(texture, 2);
    UploadTextureLevels(m_Api, m_State, name, dimension, format, data, 0, width, height, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, std::size_t,
                                           int mipLevel, int x, int y, int width, int height, int format,
                                           int colorSpace)
{
    const GLuint name = PrepareUploadTarget(texture, 2);
    UploadTextureSubImage(m_Api, m_State, name, format, data, mipLevel, x, y, width, height, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t,
                                      std::size_t faceDataSize, int size, int format, int mipCount,
                                      std::uint32_t, int colorSpace)
{
    const GLuint name = PrepareUploadTarget(texture, 4);
    // The cube upload passes the data size of one face, where the 2D and 3D uploads pass 0.
    UploadTextureLevels(m_Api, m_State, name, 4, format, data, faceDataSize, size, size, 1, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t, int width,
                                    int height, int depth, int format, int mipCount, std::uint32_t)
{
    const GLuint name = PrepareUploadTarget(texture, 3);
    UploadTextureLevels(m_Api, m_State, name, 3, format, data, 0, width, height, depth, mipCount, 0);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GLTextureRecord* record = FindTextureRecord(texture);
    if (record == nullptr)
        return;
    const int units = std::min(m_Api.Caps().maxTextureImageUnits, static_cast<int>(kGLMaxTextureUnits));
    for (int unit = 0; unit < units; ++unit)
    {
        TextureUnitState& slot = m_State.textureUnits[unit];
        if (slot.name == static_cast<GLint>(record->name))
        {
            // GL can hand out a deleted name again, and a stale cache entry would then make
            // BindTextureUnit skip the bind of the new texture. The mark is -1 because 0 is itself
            // a cached value, meaning nothing bound.
            slot.name = -1;
            slot.samplerKind = kSamplerTextureOwn;
            slot.dimension = 0;
        }
    }
    // Copied out because the erase below destroys the record.
    GLuint name = record->name;
    GfxDevice::UnregisterNativeTexture(texture);
    m_TextureRecords.erase(texture);
    if (name != 0)
        m_Api.DeleteTexture(name);
}

// Debug labels.

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const GLTextureRecord* record = FindTextureRecord(texture))
        m_Api.LabelObject(kLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || surface->IsPlaceholder() || !m_Api.Caps().gles.hasDebugLabel)
        return;
    // A surface without a texture ID is backed by a renderbuffer, which takes a different label
    // kind; otherwise the GL name comes from the texture's record.
    if (surface->textureID == 0)
    {
        m_Api.LabelObject(kLabelRenderbuffer, surface->renderbuffer, name);
        return;
    }
    if (const GLTextureRecord* record = FindTextureRecord(surface->textureID))
        m_Api.LabelObject(kLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        m_Api.LabelObject(kLabelBuffer, static_cast<VertexBufferGLES*>(buffer)->GetGLBuffer(), name);
}

void GfxDeviceGLES::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        m_Api.LabelObject(kLabelBuffer, static_cast<IndexBufferGLES*>(buffer)->GetGLBuffer(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The implementation type is checked before the cast, as only GLSL programs are treated as
    // GpuProgramGLES.
    if (program == nullptr || program->GetImplType() != kShaderImplGLSL)
        return;
    const GLuint glProgram = static_cast<GpuProgramGLES*>(program)->GetGLProgram();
    if (glProgram != 0)
        m_Api.LabelObject(kLabelProgram, glProgram, name);
}
