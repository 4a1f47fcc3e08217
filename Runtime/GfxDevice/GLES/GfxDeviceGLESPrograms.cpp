// GLES matrices, the active program and constant buffers: world, view and
// projection with lazily derived products, the per-object built-in matrices
// uploaded right before each draw, and the uniform-buffer shadows.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

namespace
{
// BindProgram in GlslGpuProgramGLES.cpp raises the same three bits as the literals 1 | 2 | 4, so a
// value changed here has to change there too.
constexpr std::uint32_t kWorldDirty = 1;
constexpr std::uint32_t kViewDirty = 2;
constexpr std::uint32_t kProjectionDirty = 4;

// Every 4x4 product of the engine takes the one kernel, so the device's
// matrices match the transforms' bit for bit.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MulMatrix4x4(a, b, result);
    return result;
}

Matrix4x4f Transposed(const Matrix4x4f& m)
{
    Matrix4x4f result;
    TransposeMatrix4x4(m, result);
    return result;
}
} // namespace

void GpuProgramGLES::ApplyPropertyBlock(GfxDeviceGLES&, const GpuProgramParameters&, const ShaderPropertyBlock&)
{
    ReportLogMessageOnce("This GLSL program takes no property blocks", kLogModeError, 0);
}

void ConstantBufferSetGLES::AddConstantBuffer(GLApiLayer& api, int name, int sizeBytes)
{
    // The key joins name and size: one name with two sizes gets two buffers, while a repeated pair
    // returns early and keeps the buffer and shadow it already has.
    const std::uint32_t key = MakeKey(name, sizeBytes);
    for (std::uint32_t existing : m_Keys)
    {
        if (existing == key)
            return;
    }
    Buffer buffer;
    buffer.shadow.assign(static_cast<std::size_t>(sizeBytes), 0);
    buffer.buffer = api.CreateBuffer(kGLBufferTargetUniform, static_cast<std::size_t>(sizeBytes), nullptr,
                                     GL_DYNAMIC_DRAW);
    // m_Keys and m_Buffers run in parallel, and FindConstantBuffer hands out the shared index, so
    // code that adds or removes an entry must do it in both.
    m_Keys.push_back(key);
    m_Buffers.push_back(std::move(buffer));
}

int ConstantBufferSetGLES::FindConstantBuffer(int name, int bindPoint, int sizeBytes)
{
    const std::uint32_t key = MakeKey(name, sizeBytes);
    for (std::size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] != key)
            continue;
        // The lookup also records where the buffer is to be bound, which the next
        // FlushConstantBuffers acts on. A negative bindPoint leaves the recorded one as it was.
        if (bindPoint >= 0)
            m_Buffers[i].bindPoint = static_cast<std::int16_t>(bindPoint);
        return static_cast<int>(i);
    }
    return -1;
}

void ConstantBufferSetGLES::UpdateConstantBuffer(int index, int byteOffset, const void* data, int length)
{
    // The index is not checked here. It has to come from FindConstantBuffer with -1 already
    // filtered out, as UploadBuiltinMatrix does.
    Buffer& buffer = m_Buffers[index];
    // Negative values are tested before the casts, which would turn them into huge sizes. For
    // example, 64 bytes at offset 16 end at 80, so a 64-byte buffer refuses the write and an
    // 80-byte one takes it. A refused write leaves the shadow untouched.
    if (byteOffset < 0 || length < 0 ||
        static_cast<std::size_t>(byteOffset) + static_cast<std::size_t>(length) > buffer.shadow.size())
    {
        ReportLogMessageOnce("Constant buffer write outside the buffer ignored", kLogModeError, 0);
        return;
    }
    std::uint8_t* destination = buffer.shadow.data() + byteOffset;
    // Writing bytes the shadow already holds does not mark the buffer dirty, so it causes no
    // upload.
    if (std::memcmp(destination, data, static_cast<std::size_t>(length)) == 0)
        return;
    std::memcpy(destination, data, static_cast<std::size_t>(length));
    buffer.dirty = true;
}

void ConstantBufferSetGLES::FlushConstantBuffers(GLApiLayer& api)
{
    for (std::size_t i = 0; i < m_Buffers.size(); ++i)
    {
        Buffer& buffer = m_Buffers[i];
        // The upper 16 bits of the key serve as the byte count, so the whole shadow goes up at
        // once, and several writes between two draws cost one upload.
        if (buffer.dirty)
            api.BufferSubData(buffer.buffer, kGLBufferTargetCopyWrite, 0, m_Keys[i] >> 16, buffer.shadow.data());
        // Clean buffers are bound as well, since FindConstantBuffer may have changed the bind
        // point without touching the contents.
        if (buffer.bindPoint >= 0)
            api.BindUniformBufferBase(buffer.bindPoint, buffer.buffer);
        buffer.dirty = false;
    }
}

void ConstantBufferSetGLES::ClearConstantBuffers(GLApiLayer& api)
{
    // The GL names are stored in this list, so the buffers are deleted before it is cleared.
    // Indices handed out earlier mean nothing afterwards.
    for (Buffer& buffer : m_Buffers)
        api.DeleteBuffer(buffer.buffer);
    m_Buffers.clear();
    m_Keys.clear();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    m_State.dirtyMatrices |= kWorldDirty;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    // The world bit is raised along with the view bit because the world matrix is reset to
    // identity below. A caller therefore sets the view first and the object's world matrix after
    // it.
    m_State.dirtyMatrices |= kWorldDirty | kViewDirty;
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.SetMatrixParam(kShaderMatView, matrix);
    // The product takes the projection stored at this moment, so when both matrices change,
    // SetProjectionMatrix has to come first.
    values.SetMatrixParam(kShaderMatViewProj, Multiply(values.GetMatrixParam(kShaderMatProj), matrix));
    m_State.worldMatrix.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projectionMatrix = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    m_State.dirtyMatrices |= kProjectionDirty;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix()
{
    if ((m_State.dirtyMatrices & (kWorldDirty | kViewDirty)) != 0)
    {
        // The right-hand matrix applies first: object space goes to world space, then to view
        // space. The result lives in the device state, so the returned reference shows later
        // recomputations too.
        m_State.worldViewMatrix = Multiply(GetViewMatrix(), m_State.worldMatrix);
        m_State.dirtyMatrices &= ~(kWorldDirty | kViewDirty);
    }
    return m_State.worldViewMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         const std::uint8_t* const values[kShaderTypeCount])
{
    // GLSL programs hold every stage in one object: entry 1 is the program.
    GpuProgram* program = programs != nullptr ? programs[kShaderVertex] : nullptr;
    const GpuProgramParameters* parameters = params != nullptr ? params[kShaderVertex] : nullptr;
    // A missing program, one that is not GLSL or one without parameters leaves no program active,
    // and BeforeDrawCall then skips the matrix uploads.
    if (program == nullptr || program->GetImplType() != kShaderImplGLSL || parameters == nullptr)
    {
        m_State.activeProgramParams = nullptr;
        m_State.activeProgram = nullptr;
        return;
    }
    auto* glsl = static_cast<GpuProgramGLES*>(program);
    m_State.activeProgram = glsl;
    m_State.activeProgramParams = parameters;
    glsl->ApplyGpuProgram(*this, *parameters, values != nullptr ? values[kShaderVertex] : nullptr);
    // Uniform values belong to the program object, so the new program may hold old matrices.
    // Raising the three bits makes the next BeforeDrawCall upload the ones it has slots for.
    m_State.dirtyMatrices |= kWorldDirty | kViewDirty | kProjectionDirty;
    m_State.activeProgramBuffers = &parameters->GetConstantBuffers();
    m_BuiltinMatrixParams = parameters->GetBuiltinMatrixParams();
    m_State.activeProgramConstants = parameters;
}

bool GfxDeviceGLES::IsShaderStageActive(ShaderType stage) const
{
    return m_State.activeProgram != nullptr && m_State.activeProgram->HasStage(stage);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The active pointers are cleared before the delete, or the next BeforeDrawCall would read
    // parameters of a program that is gone.
    if (program == m_State.activeProgram)
    {
        m_State.activeProgram = nullptr;
        m_State.activeProgramParams = nullptr;
        m_BuiltinMatrixParams = nullptr;
    }
    delete program;
}

void GfxDeviceGLES::ApplyShaderPropertyBlock(const ShaderPropertyBlock& block)
{
    if (m_State.activeProgram == nullptr || m_State.activeProgramParams == nullptr)
        return;
    m_State.activeProgram->ApplyPropertyBlock(*this, *m_State.activeProgramParams, block);
}

void GfxDeviceGLES::RegisterConstantBuffer(int name, int sizeBytes)
{
    m_State.constantBuffers.AddConstantBuffer(m_Api, name, sizeBytes);
}

void GfxDeviceGLES::UploadBuiltinMatrix(const BuiltinMatrixParamSlot& slot, const Matrix4x4f& matrix)
{
    // The slot's location has two meanings. With key 0 it is a GL uniform location, written
    // straight into the bound program; otherwise it is the byte offset of the matrix inside a
    // constant buffer.
    if (slot.constantBufferKey == 0)
    {
        m_Api.Functions().UniformMatrix4fv(slot.location, 1, GL_FALSE, matrix.m_Data);
        return;
    }
    if (m_State.activeProgramBuffers == nullptr)
        return;
    for (const ConstantBufferDesc& desc : *m_State.activeProgramBuffers)
    {
        if (ConstantBufferSetGLES::MakeKey(desc.name, desc.sizeBytes) !=
            static_cast<std::uint32_t>(slot.constantBufferKey))
            continue;
        const int index = m_State.constantBuffers.FindConstantBuffer(desc.name, desc.bindIndex, desc.sizeBytes);
        // 64 bytes are the 16 floats of one matrix. They reach only the shadow here;
        // FlushConstantBuffers sends them to GL later in BeforeDrawCall.
        if (index >= 0)
            m_State.constantBuffers.UpdateConstantBuffer(index, slot.location, matrix.m_Data, 64);
        return;
    }
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // The pending render targets are bound before the rest of the draw state is brought up to
    // date.
    Framebuffers().PrepareForDraw();

    // The bits are copied first because the recomputation below clears two of them, while the
    // upload decisions further down still need to know what had changed.
    const std::uint32_t dirty = m_State.dirtyMatrices;
    const bool worldOrView = (dirty & (kWorldDirty | kViewDirty)) != 0;
    if (worldOrView)
    {
        m_State.worldViewMatrix = Multiply(GetViewMatrix(), m_State.worldMatrix);
        m_State.dirtyMatrices &= ~(kWorldDirty | kViewDirty);
    }

    if (m_State.activeProgram != nullptr && m_BuiltinMatrixParams != nullptr)
    {
        const BuiltinMatrixParamSlot* slots = m_BuiltinMatrixParams;
        const Matrix4x4f& worldView = m_State.worldViewMatrix;
        // A negative location means that the program does not use this matrix. The combined matrix
        // depends on world, view and projection, so a single raised bit is enough to send it.
        if (slots[kShaderMatMVP].location >= 0 && dirty != 0)
            UploadBuiltinMatrix(slots[kShaderMatMVP],
                                Multiply(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), worldView));
        if (worldOrView)
        {
            if (slots[kShaderMatModelView].location >= 0)
                UploadBuiltinMatrix(slots[kShaderMatModelView], worldView);
            if (slots[kShaderMatTransModelView].location >= 0)
                UploadBuiltinMatrix(slots[kShaderMatTransModelView], Transposed(worldView));
            // Normals need the transposed inverse of the model-view matrix to stay perpendicular
            // to surfaces under uneven scaling.
            if (slots[kShaderMatInvTransModelView].location >= 0)
            {
                Matrix4x4f inverse;
                InvertMatrix3x4(worldView, inverse);
                UploadBuiltinMatrix(slots[kShaderMatInvTransModelView], Transposed(inverse));
            }
        }
        // These two depend on the world matrix alone. They also go up after a view change, since
        // SetViewMatrix resets the world matrix and raises its bit.
        if ((dirty & kWorldDirty) != 0)
        {
            if (slots[kShaderMatObject2World].location >= 0)
                UploadBuiltinMatrix(slots[kShaderMatObject2World], m_State.worldMatrix);
            if (slots[kShaderMatWorld2Object].location >= 0)
            {
                Matrix4x4f inverse;
                InvertMatrix3x4(m_State.worldMatrix, inverse);
                UploadBuiltinMatrix(slots[kShaderMatWorld2Object], inverse);
            }
        }
    }
    // The flush has to follow the matrix uploads, since those may have just written into the
    // shadows; done earlier, it would let the draw read the previous object's matrices.
    m_State.constantBuffers.FlushConstantBuffers(m_Api);
    if (m_Api.Caps().hasComputeShaders)
        BindRandomWriteTargets();
    FlushPendingBarriers(m_State);
}
