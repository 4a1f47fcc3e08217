// The raw GL state cache: cached binds and switches, the reset that puts GL
// into the layer's known state, buffers, vertex attributes and draw calls.
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

#include <algorithm>

namespace
{
// The value covers the three lowest bits at once (1 | 2 | 4 = 7), so a single OR marks all of
// them.
constexpr std::uint32_t kAllMatricesDirty = 7;
} // namespace

// The mask is reached through a pointer that may be null, and then there is nothing to mark. ORing
// keeps marks that are already waiting.
void GLApiLayer::MarkMatricesDirty()
{
    if (m_DirtyMatrices != nullptr)
        *m_DirtyMatrices |= kAllMatricesDirty;
}

// The GL call is skipped when the cached bit already says enabled, but only while m_CacheValid
// holds. ResetState clears that flag, so its own calls always reach GL. Code that toggles a
// capability directly through GL leaves the mask wrong, and later calls here may then be dropped.
void GLApiLayer::Enable(GLCapability capability)
{
    // One bit per capability, so the index must stay below 64: capability 5 gives 1 << 5 = 32. The
    // 64-bit literal is needed because a plain int cannot be shifted that far.
    const std::uint64_t bit = 1ull << capability;
    if (m_CacheValid && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    m_Functions.Enable(kGLCapabilityEnum[capability]);
}

// ResetState starts from a mask of zero, which would make this return at once if the cache were
// not marked invalid at the same time.
void GLApiLayer::Disable(GLCapability capability)
{
    const std::uint64_t bit = 1ull << capability;
    if (m_CacheValid && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    m_Functions.Disable(kGLCapabilityEnum[capability]);
}

// The tessellation flag is kept with the program because DrawArrays and DrawElements read it to
// choose GL_PATCHES. It is refreshed only when the program changes, so a given program has to come
// with the same flag each time.
void GLApiLayer::UseProgram(GLuint program, bool usesTessellation)
{
    if (m_CacheValid && m_CurrentProgram == program)
        return;
    m_CurrentProgram = program;
    m_ProgramUsesTessellation = usesTessellation;
    m_Functions.UseProgram(program);
}

// Index 0 is the draw binding and index 1 the read binding. The result is true only when GL was
// called, which tells the caller whether the binding really changed.
bool GLApiLayer::BindFramebuffer(int which, GLuint framebuffer)
{
    // Compared even while the cache is invalid: the reset reads the real
    // bindings from GL.
    if (m_Bindings[which] == framebuffer)
        return false;
    // GL_FRAMEBUFFER binds for drawing and reading together, so both cached words have to follow.
    // If only one did, a later bind of the other could be skipped although GL holds something
    // else.
    const GLenum target = m_Tables->framebufferTargets[which];
    if (target == GL_FRAMEBUFFER)
        m_Bindings[0] = m_Bindings[1] = framebuffer;
    else
        m_Bindings[which] = framebuffer;
    m_Functions.BindFramebuffer(target, framebuffer);
    return true;
}

// Texture binds act on whichever unit was chosen here last. GL numbers the units consecutively, so
// unit 3 becomes GL_TEXTURE0 + 3.
void GLApiLayer::SetActiveTextureUnit(int unit)
{
    if (m_CacheValid && m_ActiveTextureUnit == unit)
        return;
    m_ActiveTextureUnit = unit;
    m_Functions.ActiveTexture(GL_TEXTURE0 + unit);
}

void GLApiLayer::BindTexture(GLuint name, int dimension)
{
    // ResetState stores -1 for "no unit recorded yet". Slot 0 then stands in, so the arrays are
    // not indexed below zero.
    const int unit = std::max(m_ActiveTextureUnit, 0);
    if (m_CacheValid && m_BoundTextures[unit] == name)
        return;
    m_BoundTextures[unit] = name;
    // The dimension is remembered so that DeleteTexture and the scoped binding of the texture
    // helpers can later bind through the same target.
    m_BoundDimensions[unit] = dimension;
    m_Functions.BindTexture(m_Tables->GetTextureTarget(dimension), name);
}

// The unit has to be selected first, because glBindTexture affects only the active one. That unit
// stays active afterwards.
void GLApiLayer::BindTextureOnUnit(int unit, GLuint name, int dimension)
{
    SetActiveTextureUnit(unit);
    BindTexture(name, dimension);
}

// The GL call names its unit itself, so the active texture unit neither matters nor changes here.
void GLApiLayer::BindSampler(int unit, GLuint sampler)
{
    if (m_CacheValid && m_BoundSamplers[unit] == sampler)
        return;
    m_BoundSamplers[unit] = sampler;
    m_Functions.BindSampler(unit, sampler);
}

// The returned target is the one the buffer was really bound to. Without maliBufferUsage the
// requested index is ignored and bufferCopyMode picks the target, so callers must pass the
// returned value to the GL call that follows, not one worked out from targetIndex.
GLenum GLApiLayer::BindBuffer(GLuint buffer, int targetIndex)
{
    const int target = m_Caps->gles.maliBufferUsage ? targetIndex : m_Caps->gles.bufferCopyMode;
    const GLenum glTarget = m_Tables->bufferTargets[target];
    // The two framebuffer words come first in m_Bindings, so buffer targets start at word 2.
    // Target 1 is therefore word 3, the word SetVertexAttribute uses for GL_ARRAY_BUFFER.
    if (m_CacheValid && m_Bindings[2 + target] == buffer)
        return glTarget;
    m_Bindings[2 + target] = buffer;
    m_Functions.BindBuffer(glTarget, buffer);
    return glTarget;
}

// Word 2 is shared with target index 0 of BindBuffer. The matrices are marked only when the
// binding changes; a skipped bind leaves the mask alone.
void GLApiLayer::BindElementArrayBuffer(GLuint buffer)
{
    if (m_CacheValid && m_Bindings[2] == buffer)
        return;
    m_Bindings[2] = buffer;
    m_Functions.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    MarkMatricesDirty();
}

void GLApiLayer::BindUniformBufferBase(int point, GLuint buffer)
{
    // The limit is the distance between two base indices, since the transform feedback words
    // follow the uniform words. A larger point would overwrite another target's cached binding.
    ORVIX_CHECK_VOID(point >= 0 && point < kGLBindingTransformFeedbackBase - kGLBindingUniformBase,
                     "Uniform buffer binding %d out of range", point);
    GLuint& cached = m_Bindings[kGLBindingUniformBase + point];
    if (m_CacheValid && cached == buffer)
        return;
    cached = buffer;
    m_Functions.BindBufferBase(GL_UNIFORM_BUFFER, point, buffer);
}

void GLApiLayer::BindStorageBufferBase(int point, GLuint buffer)
{
    // The check has to come before the array access, because the point is added to a base inside
    // the shared m_Bindings array.
    ORVIX_CHECK_VOID(point >= 0 && point < kGLStorageBindingCount, "Storage buffer binding %d out of range", point);
    GLuint& cached = m_Bindings[kGLBindingStorageBase + point];
    if (m_CacheValid && cached == buffer)
        return;
    cached = buffer;
    m_Functions.BindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(point), buffer);
}

// GL rejects changes to these bindings while transform feedback is active, so they must be in
// place before DrawTransformFeedback begins its capture.
void GLApiLayer::BindTransformFeedbackBase(int point, GLuint buffer)
{
    ORVIX_CHECK_VOID(point >= 0 && point < kGLTransformFeedbackBindingCount,
                     "Transform feedback binding %d out of range", point);
    GLuint& cached = m_Bindings[kGLBindingTransformFeedbackBase + point];
    if (m_CacheValid && cached == buffer)
        return;
    cached = buffer;
    m_Functions.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(point), buffer);
}

void GLApiLayer::BindAtomicCounterBase(int point, GLuint buffer)
{
    ORVIX_CHECK_VOID(point >= 0 && point < kGLAtomicCounterBindingCount, "Atomic counter binding %d out of range",
                     point);
    // Each indexed target has its own base, so point 0 here and point 0 of the storage buffers are
    // separate words and do not hide each other's binds.
    GLuint& cached = m_Bindings[kGLBindingAtomicCounterBase + point];
    if (m_CacheValid && cached == buffer)
        return;
    cached = buffer;
    m_Functions.BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(point), buffer);
}

// DrawArraysIndirect reads its arguments from the buffer bound here, so this has to come before
// that draw.
void GLApiLayer::BindDrawIndirectBuffer(GLuint buffer)
{
    GLuint& cached = m_Bindings[kGLBindingDrawIndirect];
    if (m_CacheValid && cached == buffer)
        return;
    cached = buffer;
    m_Functions.BindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
}

void GLApiLayer::BindVertexArray(GLuint vertexArray)
{
    GLuint& cached = m_Bindings[kGLBindingVertexArray];
    if (m_CacheValid && cached == vertexArray)
        return;
    cached = vertexArray;
    m_Functions.BindVertexArray(vertexArray);
}

// The mode is cached apart from the cull capability bit. Going from front to back sends a new
// CullFace, while the nested Enable sees its bit already set and sends nothing.
void GLApiLayer::SetCullMode(int mode)
{
    if (m_CacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == kCullOff)
    {
        // Only the capability is switched off and the chosen face stays in GL. The next front or
        // back mode differs from the cached one, so it sends its face again.
        Disable(kGLCapCullFace);
    }
    else if (mode == kCullFront || mode == kCullBack)
    {
        m_Functions.CullFace(mode == kCullFront ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
}

// States are compared by address and reference value, not by contents, so an applied state must
// not be edited in place. The same state with a new reference is sent again in full.
void GLApiLayer::ApplyStencil(const DeviceStencilState* state, int reference)
{
    // Compared even while the cache is invalid.
    if (state == m_AppliedStencilState && reference == m_AppliedStencilRef)
        return;
    m_AppliedStencilState = state;
    m_AppliedStencilRef = reference;
    // A null state is recorded but sends nothing, so GL keeps its earlier stencil setup. The next
    // real state then compares unequal and is issued.
    if (state == nullptr)
        return;
    const GfxStencilState& s = state->sourceState;
    if (s.stencilEnable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    const GLFunctions& f = m_Functions;
    // The first path gives each face its own functions and operations. The fallback has one
    // setting for both faces, and the front fields supply it. Reference and read mask are common
    // to both faces either way.
    if (m_Caps->hasPackedDepthStencilFormat)
    {
        f.StencilFuncSeparate(GL_FRONT, kGLCompareFunction[s.stencilFuncFront], reference, s.readMask);
        f.StencilOpSeparate(GL_FRONT, kGLStencilOperation[s.stencilFailOpFront],
                            kGLStencilOperation[s.stencilZFailOpFront],
                            kGLStencilOperation[s.stencilPassOpFront]);
        f.StencilFuncSeparate(GL_BACK, kGLCompareFunction[s.stencilFuncBack], reference, s.readMask);
        f.StencilOpSeparate(GL_BACK, kGLStencilOperation[s.stencilFailOpBack],
                            kGLStencilOperation[s.stencilZFailOpBack],
                            kGLStencilOperation[s.stencilPassOpBack]);
    }
    else
    {
        f.StencilFunc(kGLCompareFunction[s.stencilFuncFront], reference, s.readMask);
        f.StencilOp(kGLStencilOperation[s.stencilFailOpFront], kGLStencilOperation[s.stencilZFailOpFront],
                    kGLStencilOperation[s.stencilPassOpFront]);
    }
    // This is sent even when the test is off, because the write mask also limits what a stencil
    // clear may change.
    f.StencilMask(s.writeMask);
}

// Kind 2 feeds integer shader inputs, kind 1 normalises, and other kinds convert to float
// unchanged. An unsigned byte of 255 arrives as integer 255, as 1.0 or as 255.0 respectively.
void GLApiLayer::SetVertexAttribute(int index, GLuint buffer, int kind, int components, int format,
                                    int stride, std::uint64_t offset)
{
    const std::uint32_t bit = 1u << index;
    // The enable bit is tested apart from the record because DisableVertexAttribute clears the bit
    // and keeps the record. Enabling the same layout again then costs one call and no new pointer
    // setup.
    if (!m_CacheValid || (m_EnabledAttributes & bit) == 0)
        m_Functions.EnableVertexAttribArray(index);
    m_EnabledAttributes |= bit;

    GLVertexAttribute record;
    record.offset = offset;
    record.stride = static_cast<std::uint32_t>(stride);
    record.buffer = buffer;
    record.kind = static_cast<std::uint8_t>(kind);
    record.components = static_cast<std::uint8_t>(components);
    record.format = static_cast<std::uint8_t>(format);
    if (m_CacheValid && m_VertexAttributes[index] == record)
        return;
    m_VertexAttributes[index] = record;
    const GLenum type = m_Tables->vertexFormatTypes[format];
    // The pointer calls capture whatever buffer is bound to GL_ARRAY_BUFFER at that moment, so the
    // bind must come first. It is done directly because BindBuffer may choose another target.
    if (!m_CacheValid || m_Bindings[3] != buffer)
    {
        m_Functions.BindBuffer(GL_ARRAY_BUFFER, buffer);
        m_Bindings[3] = buffer;
    }
    // With a buffer bound, GL reads the pointer argument as a byte offset: an offset of 12 is
    // passed as address 12 and is not dereferenced here.
    const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
    if (kind == 2)
        m_Functions.VertexAttribIPointer(index, components, type, stride, pointer);
    else
        m_Functions.VertexAttribPointer(index, components, type, kind == 1 ? GL_TRUE : GL_FALSE,
                                        stride, pointer);
}

// ResetState calls this while the cache is invalid, so the disables go out even though the mask
// may already read zero.
void GLApiLayer::DisableVertexAttribute(int index)
{
    const std::uint32_t bit = 1u << index;
    if (m_CacheValid && (m_EnabledAttributes & bit) == 0)
        return;
    m_EnabledAttributes &= ~bit;
    m_Functions.DisableVertexAttribArray(index);
}

// The name is taken by reference and ends as kGLDeletedName, so a second call with the same
// variable returns at once.
void GLApiLayer::DeleteFramebuffer(GLuint& framebuffer)
{
    if (framebuffer == 0 || framebuffer == kGLDeletedName)
        return;
    // The dead name must leave the cache before deletion. GL may hand the same name out again, and
    // the new framebuffer would then look already bound. If index 0 maps to GL_FRAMEBUFFER, this
    // first call clears both words and the next test finds nothing to do.
    if (m_Bindings[0] == framebuffer)
        BindFramebuffer(0, 0);
    if (m_Bindings[1] == framebuffer)
        BindFramebuffer(1, 0);
    m_Functions.DeleteFramebuffers(1, &framebuffer);
    framebuffer = kGLDeletedName;
}

// The dimension is not needed, since a GL texture name gets its type from the first target it is
// bound to.
GLuint GLApiLayer::GenTexture(int)
{
    GLuint name = 0;
    m_Functions.GenTextures(1, &name);
    return name;
}

void GLApiLayer::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == kGLDeletedName)
        return;
    // Unbinding moves the active unit, so the caller's choice is saved here and put back after the
    // loop.
    const int previousUnit = m_ActiveTextureUnit;
    const int units = std::min(m_Caps->maxTextureImageUnits, static_cast<int>(kGLMaxTextureUnits));
    for (int unit = 0; unit < units; ++unit)
    {
        // Zero is bound through the recorded dimension, so the call hits the target that holds the
        // texture. Clearing the slot also stops a reused name from being taken as already bound.
        if (m_BoundTextures[unit] == name)
            BindTextureOnUnit(unit, 0, m_BoundDimensions[unit]);
    }
    // A negative value means no unit was recorded, and passing it on would give an enum below
    // GL_TEXTURE0.
    if (previousUnit >= 0)
        SetActiveTextureUnit(previousUnit);
    m_Functions.DeleteTextures(1, &name);
    name = kGLDeletedName;
}

// glGenBuffers only reserves a name; the bind makes it a buffer object, so it must come before the
// storage call. The new buffer stays bound. Null data allocates the size with undefined contents.
GLuint GLApiLayer::CreateBuffer(int targetIndex, std::size_t size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    m_Functions.GenBuffers(1, &buffer);
    const GLenum target = BindBuffer(buffer, targetIndex);
    m_Functions.BufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    return buffer;
}

// Every cached word that names the buffer is cleared before the delete. Otherwise a new buffer
// given the same name could match a stale word and its bind would be skipped.
void GLApiLayer::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == kGLDeletedName)
        return;
    const GLFunctions& f = m_Functions;
    const DeviceCaps& caps = *m_Caps;
    // Only a word that names this buffer causes a GL call, so deleting an unbound buffer costs
    // just the comparisons.
    auto unbind = [&](int word, GLenum target) {
        if (m_Bindings[word] == buffer)
        {
            m_Bindings[word] = 0;
            f.BindBuffer(target, 0);
        }
    };
    unbind(3, GL_ARRAY_BUFFER);
    // The element array word is handled apart from the others because a change of it also marks
    // the matrices, as in BindElementArrayBuffer.
    if (m_Bindings[2] == buffer)
    {
        m_Bindings[2] = 0;
        f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        MarkMatricesDirty();
    }
    // These targets are unbound only where the capability exists, because GL raises an error for a
    // target it does not know.
    if (caps.gles.hasCopyBuffer)
    {
        unbind(2 + kGLBufferTargetCopyRead, GL_COPY_READ_BUFFER);
        unbind(2 + kGLBufferTargetCopyWrite, GL_COPY_WRITE_BUFFER);
    }
    if (caps.hasComputeShaders)
        unbind(2 + 6, GL_DISPATCH_INDIRECT_BUFFER);
    if (caps.gles.hasDrawIndirect)
        unbind(2 + 7, GL_DRAW_INDIRECT_BUFFER);
    auto unbindPoints = [&](int base, int count, GLenum target) {
        for (int point = 0; point < count; ++point)
        {
            if (m_Bindings[base + point] == buffer)
            {
                m_Bindings[base + point] = 0;
                f.BindBufferBase(target, point, 0);
            }
        }
    };
    // The counts are literals and have to agree with the ranges laid out in m_Bindings. If one
    // range grows, its count must grow too, or the upper points keep the deleted name.
    unbindPoints(kGLBindingUniformBase, 64, GL_UNIFORM_BUFFER);
    unbindPoints(kGLBindingTransformFeedbackBase, 4, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindPoints(kGLBindingStorageBase, 24, GL_SHADER_STORAGE_BUFFER);
    unbindPoints(kGLBindingAtomicCounterBase, 8, GL_ATOMIC_COUNTER_BUFFER);
    // Attribute records that still name the buffer must not match a new
    // buffer that reuses the name.
    for (GLVertexAttribute& attribute : m_VertexAttributes)
    {
        if (attribute.buffer == buffer)
            attribute = GLVertexAttribute();
    }
    f.DeleteBuffers(1, &buffer);
    buffer = kGLDeletedName;
}

// The whole store is replaced, so earlier contents are gone even if the new size is the same.
// BufferSubData is the call that keeps the rest.
void GLApiLayer::BufferData(GLuint buffer, int targetIndex, std::size_t size, const void* data,
                            GLenum usage)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    m_Functions.BufferData(target, static_cast<GLsizeiptr>(size), data, usage);
}

// The range has to lie inside the store made by CreateBuffer or BufferData: 64 bytes at offset 960
// just fit a buffer of 1024.
void GLApiLayer::BufferSubData(GLuint buffer, int targetIndex, std::size_t offset, std::size_t size,
                               const void* data)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    m_Functions.BufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

// GL returns null when mapping fails, and that result goes straight to the caller. The buffer has
// to be unmapped before the GPU uses it.
void* GLApiLayer::MapBufferRange(GLuint buffer, int targetIndex, std::size_t offset, std::size_t length,
                                 GLbitfield access)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    return m_Functions.MapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length),
                                      access);
}

// GL counts this offset from the start of the mapped range, not of the buffer. With a mapping that
// begins at byte 256, a change at byte 300 is flushed with offset 44. The mapping must have been
// made with GL_MAP_FLUSH_EXPLICIT_BIT.
void GLApiLayer::FlushMappedBufferRange(GLuint buffer, int targetIndex, std::size_t offset, std::size_t length)
{
    const GLenum target = BindBuffer(buffer, targetIndex);
    m_Functions.FlushMappedBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

// Unmapping addresses a target and not a name, so the buffer is bound again first in case another
// has taken its place.
void GLApiLayer::UnmapBuffer(GLuint buffer, int targetIndex)
{
    m_Functions.UnmapBuffer(BindBuffer(buffer, targetIndex));
}

void GLApiLayer::CopyBufferSubData(GLuint source, GLuint destination, std::size_t sourceOffset,
                                   std::size_t destinationOffset, std::size_t size)
{
    // The read side goes through the raw GL binding; the cache keeps its
    // copy-read word in step.
    m_Bindings[2 + kGLBufferTargetCopyRead] = source;
    m_Functions.BindBuffer(GL_COPY_READ_BUFFER, source);
    const GLenum target = BindBuffer(destination, kGLBufferTargetCopyWrite);
    // Source and destination may be the same buffer, but GL then rejects ranges that overlap.
    m_Functions.CopyBufferSubData(GL_COPY_READ_BUFFER, target, static_cast<GLintptr>(sourceOffset),
                                  static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
}

GLuint GLApiLayer::GenVertexArray()
{
    GLuint name = 0;
    m_Functions.GenVertexArrays(1, &name);
    return name;
}

void GLApiLayer::DeleteVertexArray(GLuint& vertexArray)
{
    if (vertexArray == 0)
        return;
    // GL falls back to vertex array 0 when the bound one is deleted, so only the cached word needs
    // changing.
    if (m_Bindings[kGLBindingVertexArray] == vertexArray)
        m_Bindings[kGLBindingVertexArray] = 0;
    m_Functions.DeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
}

void GLApiLayer::DrawArrays(int topology, int first, int count, int instances)
{
    // With a tessellating program GL accepts only patches, so the requested topology is ignored.
    const GLenum mode = m_ProgramUsesTessellation ? GL_PATCHES : kGLTopology[topology];
    if (instances > 1 && m_Caps->hasInstancing)
        m_Functions.DrawArraysInstanced(mode, first, count, instances);
    else
        m_Functions.DrawArrays(mode, first, count);
}

// Each vertex is captured as one point, so 100 vertices write 100 records. The program and the
// capture buffers must be set beforehand.
void GLApiLayer::DrawTransformFeedback(int vertexCount)
{
    m_Functions.BeginTransformFeedback(GL_POINTS);
    m_Functions.DrawArrays(GL_POINTS, 0, vertexCount);
    m_Functions.EndTransformFeedback();
}

// The argument is a byte offset into the bound indirect buffer, cast to a pointer only because
// GL's signature asks for one.
void GLApiLayer::DrawArraysIndirect(int topology, std::uintptr_t argumentByteOffset)
{
    m_Functions.DrawArraysIndirect(kGLTopology[topology], reinterpret_cast<const void*>(argumentByteOffset));
}

// Indices are 16 bits wide and the offset counts bytes, so drawing from index 30 means passing 60.
// The offset applies to the bound element array buffer.
void GLApiLayer::DrawElements(int topology, std::uintptr_t indexByteOffset, int count, int baseVertex,
                              int instances)
{
    const GLenum mode = m_ProgramUsesTessellation ? GL_PATCHES : kGLTopology[topology];
    const void* offset = reinterpret_cast<const void*>(indexByteOffset);
    const bool instanced = instances > 1 && m_Caps->hasInstancing;
    const GLFunctions& f = m_Functions;
    // A base vertex of zero changes nothing, so it takes the plain calls, which do not depend on
    // the extra entry points.
    if (baseVertex != 0 && m_Caps->gles.hasDrawElementsBaseVertex)
    {
        if (instanced)
            f.DrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, instances, baseVertex);
        else
            f.DrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, baseVertex);
    }
    else if (instanced)
    {
        f.DrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, offset, instances);
    }
    else
    {
        f.DrawElements(mode, count, GL_UNSIGNED_SHORT, offset);
    }
}

// Clear values are set only for the buffers named in bits, so color may be null when the colour
// bit is absent. GL also applies the scissor test and write masks to clears, and these are left as
// they are.
void GLApiLayer::ClearBuffers(GLbitfield bits, const float color[4], int stencil, float depth)
{
    if (bits & GL_COLOR_BUFFER_BIT)
        m_Functions.ClearColor(color[0], color[1], color[2], color[3]);
    if (bits & GL_DEPTH_BUFFER_BIT)
        m_Functions.ClearDepthf(depth);
    if (bits & GL_STENCIL_BUFFER_BIT)
        m_Functions.ClearStencil(stencil);
    m_Functions.Clear(bits);
}

// The context to be reset must be current, because GL state belongs to a context and the handle
// stored here records which one the cache describes.
void GLApiLayer::ResetState(GLuint contextVertexArray)
{
    const GLFunctions& f = m_Functions;
    const DeviceCaps& caps = *m_Caps;
    m_ContextHandle = GetCurrentGLContext();
    // From here until the end of the method the cached setters cannot skip, so each call both
    // reaches GL and records its value.
    m_CacheValid = false;
    m_EnabledCaps = 0;

    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    // The capability enum exists only with the matching extension, and disabling an unknown one
    // would raise a GL error.
    if (caps.gles.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (caps.gles.forceDesktopContext)
        Enable(kGLCapTextureCubeMapSeamless);

    f.DepthFunc(GL_NEVER);
    f.DepthMask(GL_FALSE);
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    f.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        f.StencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        f.StencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    f.StencilMask(0xFF);
    // The stencil the reset issued is no state object: the next ApplyStencil
    // always issues.
    m_AppliedStencilState = nullptr;
    m_AppliedStencilRef = -1;

    SetCullMode(kCullBack);
    f.FrontFace(GL_CW);

    // The marker matches no real sampler, so slots beyond the units reset below still send their
    // first bind.
    for (GLuint& sampler : m_BoundSamplers)
        sampler = kGLDeletedName;
    if (caps.gles.hasSamplerObjects)
    {
        const int units = std::min(caps.maxTextureUnits, static_cast<int>(kGLMaxTextureUnits));
        for (int unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);
    }

    // The same marker goes into all plain buffer words. Those not set to zero below keep it, so
    // even a first bind of 0 through the cache is sent.
    for (int word = 2; word <= 11; ++word)
        m_Bindings[word] = kGLDeletedName;
    m_Bindings[2] = 0;
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    MarkMatricesDirty();
    m_Bindings[3] = 0;
    f.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (caps.gles.hasDrawIndirect)
        f.BindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.gles.hasCopyBuffer)
    {
        f.BindBuffer(GL_COPY_READ_BUFFER, 0);
        f.BindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }

    if (caps.gles.hasUniformBuffers)
    {
        for (int point = 0; point < caps.gles.maxUniformBufferBindings; ++point)
        {
            m_Bindings[kGLBindingUniformBase + point] = 0;
            f.BindBufferBase(GL_UNIFORM_BUFFER, point, 0);
        }
    }
    m_PatchVertices = -1;
    if (caps.hasTransformFeedback)
    {
        for (int point = 0; point < caps.gles.maxTransformFeedbackBuffers; ++point)
        {
            m_Bindings[kGLBindingTransformFeedbackBase + point] = 0;
            f.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, point, 0);
        }
    }
    if (caps.hasComputeShaders)
    {
        for (int point = 0; point < caps.gles.maxStorageBufferBindings; ++point)
        {
            m_Bindings[kGLBindingStorageBase + point] = 0;
            f.BindBufferBase(GL_SHADER_STORAGE_BUFFER, point, 0);
        }
        for (int point = 0; point < caps.gles.maxAtomicCounterBufferBindings; ++point)
        {
            m_Bindings[kGLBindingAtomicCounterBase + point] = 0;
            f.BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, point, 0);
        }
        f.BindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_CurrentProgram = 0;
    m_ProgramUsesTessellation = false;
    f.UseProgram(0);

    m_ActiveTextureUnit = -1;
    const int textureUnits = std::min(caps.maxTextureUnits, static_cast<int>(kGLMaxTextureUnits));
    // Counting down leaves unit 0 active at the end. With 16 units the loop runs from 15 to 0.
    for (int unit = textureUnits - 1; unit >= 0; --unit)
    {
        m_BoundTextures[unit] = 0;
        BindTextureOnUnit(unit, 0, 2);
    }

    // Alignment 1 means rows are tightly packed. A row of three RGB8 texels takes 9 bytes, where
    // GL's default of 4 would expect 12 and skew the image.
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // The framebuffer in use may have been bound by the platform and need not be 0, so GL is asked
    // for it instead of binding one.
    GLint framebuffer = 0;
    f.GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    m_Bindings[0] = static_cast<GLuint>(framebuffer);
    if (caps.gles.hasMultisampleResolve)
    {
        GLint readFramebuffer = 0;
        f.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        m_Bindings[1] = static_cast<GLuint>(readFramebuffer);
    }
    else
    {
        m_Bindings[1] = m_Bindings[0];
    }

    m_ContextVertexArray = contextVertexArray;
    if (caps.gles.isES31)
    {
        m_Bindings[kGLBindingVertexArray] = contextVertexArray;
        f.BindVertexArray(contextVertexArray);
    }

    // Attribute enables are state of the bound vertex array, so this has to follow the bind above.
    for (int index = 0; index < caps.gles.maxVertexAttribs; ++index)
        DisableVertexAttribute(index);
    // This also drops bits at or above maxVertexAttribs, which the loop does not reach.
    m_EnabledAttributes = 0;
    for (GLVertexAttribute& attribute : m_VertexAttributes)
        attribute = GLVertexAttribute();

    // Set last, since any setter called earlier could otherwise trust a value left from before the
    // reset.
    m_CacheValid = true;
}
