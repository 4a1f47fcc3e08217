// GLES compute (OpenGL ES 3.1): compute buffers with their atomic counters,
// random-write targets that draws bind, compute programs with their
// reflected resources and uniforms, dispatches and indirect null-geometry
// draws. Every shader write stamps its resource with a serial so that later
// reads owe exactly the memory barriers they need (TexturesGLES.cpp keeps
// the bookkeeping). Runs on the thread that owns the device.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
// Runs compute work on OpenGL ES 3.1 and tracks which buffers and images shaders have written.
// Buffer records own pooled storage, while their atomic counters live in separate buffers shared
// by counter binding. Programs are compiled, then reflected into kernel resource lists, and those
// lists drive the binding calls made before a dispatch. Binding a resource for writing stamps it
// with the coming serial, and later uses compare that stamp to owe or issue memory barriers.
// Dispatches and indirect draws set a barrier filter before the owed barriers are flushed, so
// resources have to be bound first.
constexpr int kRandomWriteTargetCount = 8;
// Pool buffers count bytes in 32 bits.
constexpr std::uint64_t kMaxComputeBufferBytes = INT_MAX;
// Selects the low 16 bits of a packed word, where the binding or texture unit sits.
constexpr std::uint32_t kBindingWordMask = 0xFFFF;

ComputeProgramGLES* ProgramOf(ComputeProgramHandle handle)
{
    return static_cast<ComputeProgramGLES*>(handle);
}

// Constant buffer handles are DataBufferGLES pointers under another type, so this and HandleOf
// must stay exact inverses.
DataBufferGLES* DataBufferOf(ComputeConstantBufferHandle handle)
{
    return reinterpret_cast<DataBufferGLES*>(handle);
}

ComputeConstantBufferHandle HandleOf(DataBufferGLES* buffer)
{
    return reinterpret_cast<ComputeConstantBufferHandle>(buffer);
}

// A matrix of `columns` columns and `rows` rows, sent not transposed;
// false for shapes without a GL setter (several columns, one row).
bool SendFloatMatrix(const GLFunctions& gl, GLuint program, GLint location, int count, int columns, int rows,
                     const GLfloat* values)
{
    // GL names these setters columns by rows: 4 columns and 3 rows pick setters[2][1], which is
    // ProgramUniformMatrix4x3fv.
    typedef void(GL_APIENTRY * MatrixSetter)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
    // [columns - 2][rows - 2]
    const MatrixSetter setters[3][3] = {
        {gl.ProgramUniformMatrix2fv, gl.ProgramUniformMatrix2x3fv, gl.ProgramUniformMatrix2x4fv},
        {gl.ProgramUniformMatrix3x2fv, gl.ProgramUniformMatrix3fv, gl.ProgramUniformMatrix3x4fv},
        {gl.ProgramUniformMatrix4x2fv, gl.ProgramUniformMatrix4x3fv, gl.ProgramUniformMatrix4fv},
    };
    // Has to come before the table lookup, because a count of 1 would give an index of -1.
    if (columns < 2 || columns > 4 || rows < 2 || rows > 4)
        return false;
    const MatrixSetter setter = setters[columns - 2][rows - 2];
    // An entry point that was not found leaves a null in the table.
    if (setter == nullptr)
        return false;
    setter(program, location, count, GL_FALSE, values);
    return true;
}

// Picks a ProgramUniform setter from the type (0 float, 1 int, otherwise unsigned) and the row
// count. These setters name the program directly, so it need not be bound. The data must hold
// arraySize full elements, which SetComputeUniform checks beforehand.
void SendComputeUniform(const GLFunctions& gl, GLuint program, const ComputeParameter& parameter, const void* data)
{
    const int rows = parameter.rowCount;
    const int columns = parameter.columnCount;
    const GLint location = parameter.location;
    const GLsizei count = parameter.arraySize;
    // rows - 1 indexes the setter tables below, so only 1 to 4 may pass.
    if (rows < 1 || rows > 4)
        return;
    if (parameter.type == 0)
    {
        const auto* values = static_cast<const GLfloat*>(data);
        // One column means a scalar or vector; more columns mean a matrix, whose setter depends on
        // both dimensions.
        if (columns != 1)
        {
            SendFloatMatrix(gl, program, location, count, columns, rows, values);
            return;
        }
        typedef void(GL_APIENTRY * FloatSetter)(GLuint, GLint, GLsizei, const GLfloat*);
        const FloatSetter setters[4] = {gl.ProgramUniform1fv, gl.ProgramUniform2fv, gl.ProgramUniform3fv,
                                        gl.ProgramUniform4fv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, values);
    }
    else if (parameter.type == 1)
    {
        typedef void(GL_APIENTRY * IntSetter)(GLuint, GLint, GLsizei, const GLint*);
        const IntSetter setters[4] = {gl.ProgramUniform1iv, gl.ProgramUniform2iv, gl.ProgramUniform3iv,
                                      gl.ProgramUniform4iv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, static_cast<const GLint*>(data));
    }
    else
    {
        typedef void(GL_APIENTRY * UIntSetter)(GLuint, GLint, GLsizei, const GLuint*);
        const UIntSetter setters[4] = {gl.ProgramUniform1uiv, gl.ProgramUniform2uiv, gl.ProgramUniform3uiv,
                                       gl.ProgramUniform4uiv};
        if (setters[rows - 1] != nullptr)
            setters[rows - 1](program, location, count, static_cast<const GLuint*>(data));
    }
}

// A reflected value as a compute uniform: a vector's components are its
// rows (one column); a matrix keeps its shape.
ComputeParameter ToComputeParameter(const GpuProgramValueParameter& value)
{
    ComputeParameter parameter;
    parameter.nameID = value.nameID;
    parameter.type = value.valueType;
    parameter.location = value.location;
    parameter.arraySize = value.arraySize;
    // A reflected vector carries its length in columnCount: a three-component one becomes 3 rows
    // by 1 column and ends at ProgramUniform3fv.
    parameter.rowCount = value.isMatrix != 0 ? value.rowCount : value.columnCount;
    parameter.columnCount = value.isMatrix != 0 ? value.columnCount : 1;
    return parameter;
}

// Returns the first match, or null. The pointer refers into the vector, so it is good only until
// the vector grows.
template <class Entry> Entry* FindByName(std::vector<Entry>& entries, std::int32_t nameID)
{
    for (Entry& entry : entries)
    {
        if (entry.nameID == nameID)
            return &entry;
    }
    return nullptr;
}

// Zeroes [offset, offset + size) through a write mapping (GL maps no
// empty range).
void ZeroBufferRange(DataBufferGLES& buffer, int offset, int size)
{
    if (size <= 0)
        return;
    if (void* mapped = buffer.Map(offset, size, GL_MAP_WRITE_BIT))
    {
        std::memset(mapped, 0, static_cast<std::size_t>(size));
        buffer.Unmap();
    }
}
} // namespace

// Compute buffers.

ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return nullptr;
    auto found = m_ComputeBuffers.find(buffer);
    return found != m_ComputeBuffers.end() ? found->second.get() : nullptr;
}

// Takes a buffer from the pool, gives it storage of count x stride bytes and clears it before the
// record is stored. Does nothing where compute shaders are not supported.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, std::size_t count, std::size_t stride,
                                        std::uint32_t flags)
{
    if (!m_Api.Caps().hasComputeShaders)
        return;
    // Dividing avoids an overflowing product: with a stride of 16 the largest accepted count is
    // 2147483647 / 16 = 134217727. A stride of 0 skips the division and gives a size of 0.
    ORVIX_CHECK_VOID(stride == 0 || count <= kMaxComputeBufferBytes / stride,
                     "CreateComputeBuffer: %zu elements of %zu bytes do not fit a GL buffer", count, stride);
    if (m_ComputeBuffers.count(buffer) != 0)
        return; // an ID keeps its first record
    const int size = static_cast<int>(count * stride);
    PooledDataBufferGLES storage(GetBufferPool().AcquireBuffer(size, kDataBufferCompute));
    storage->EnsureStorage(size);
    // A pooled buffer may still hold an earlier user's bytes.
    ZeroBufferRange(*storage, 0, size);
    auto record = std::make_unique<ComputeBufferGLES>();
    record->buffer = std::move(storage);
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    m_ComputeBuffers.emplace(buffer, std::move(record));
}

// Erasing the record also lets go of its pooled storage. An unknown ID is ignored.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer)
{
    auto found = m_ComputeBuffers.find(buffer);
    if (found != m_ComputeBuffers.end())
        m_ComputeBuffers.erase(found);
}

// Writes from offset 0, in place when the GPU is done with the storage and it is large enough,
// otherwise into a replacement that takes over the record. A write shorter than the buffer keeps
// the bytes after it in both cases.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, std::size_t sizeBytes)
{
    ComputeBufferGLES* record = FindComputeBuffer(buffer);
    if (record == nullptr)
        return;
    const std::uint64_t fullSize = record->count * record->stride;
    ORVIX_CHECK_VOID(data != nullptr && sizeBytes <= fullSize,
                     "SetComputeBufferData: %zu bytes for a buffer of %llu bytes", sizeBytes,
                     static_cast<unsigned long long>(fullSize));
    const int size = static_cast<int>(sizeBytes);
    DataBufferGLES& current = *record->buffer;
    if (current.IsInFlight() || current.GetSize() < size)
    {
        // The GPU may still read the old storage: write into another one. It
        // keeps the buffer's whole size and the bytes past this write.
        PooledDataBufferGLES replacement(GetBufferPool().AcquireBuffer(static_cast<int>(fullSize), kDataBufferCompute));
        replacement->EnsureStorage(static_cast<int>(fullSize));
        // The bytes past the write, capped by the smaller of the two sizes. Writing 64 bytes into
        // a 256-byte buffer leaves a tail of 192, copied from offset 64 to offset 64.
        const int tail = std::min(current.GetSize(), static_cast<int>(fullSize)) - size;
        // After a lost context the old buffer may have no storage, and then there is nothing to
        // carry over.
        if (tail > 0 && current.HasStorage())
        {
            // The copy reads what shaders wrote to the old storage, so those writes have to be
            // made visible first.
            IssueBarrierIfNeeded(m_State, record->lastWrite, kBarrierBufferUpdate);
            replacement->CopyFrom(current, size, size, tail);
        }
        // The old storage leaves the record only now, after the copy has read from it.
        record->buffer = std::move(replacement);
    }
    else
    {
        // An in-place write also has to be ordered after earlier shader writes to the same
        // storage.
        IssueBarrierIfNeeded(m_State, record->lastWrite, kBarrierBufferUpdate);
    }
    record->buffer->Upload(0, size, data);
    // Stamped with the current serial, not serial + 1 as shader writes are, because the upload has
    // already been made rather than waiting for a coming dispatch or draw.
    record->lastWrite = m_State.serial;
    OweBarrierIfNeeded(m_State, m_State.serial, kBarrierBufferUpdate);
}

// Copies the first sizeBytes bytes out through a read mapping. The size is checked against the
// storage itself, not against count x stride.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, std::size_t sizeBytes)
{
    ComputeBufferGLES* record = FindComputeBuffer(buffer);
    if (record == nullptr)
        return;
    ORVIX_CHECK_VOID(destination != nullptr && sizeBytes <= static_cast<std::size_t>(record->buffer->GetSize()),
                     "GetComputeBufferData: %zu bytes from a buffer of %d bytes", sizeBytes,
                     record->buffer->GetSize());
    // GL cannot map an empty range, so an empty read ends here.
    if (sizeBytes == 0)
        return;
    // Shader writes must be made visible to buffer mapping before the CPU reads them.
    IssueBarrierIfNeeded(m_State, record->lastWrite, kBarrierBufferUpdate);
    const int size = static_cast<int>(sizeBytes);
    if (const void* mapped = record->buffer->Map(0, size, GL_MAP_READ_BIT))
    {
        std::memcpy(destination, mapped, sizeBytes);
        record->buffer->Unmap();
    }
}

// Copies one 4-byte counter into the destination. The count is not stored in the source buffer but
// in the shared counter buffer, at the binding and offset that BindComputeBuffer last recorded for
// the source.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                           std::uint32_t destinationOffset)
{
    ComputeBufferGLES* from = FindComputeBuffer(source);
    ComputeBufferGLES* to = FindComputeBuffer(destination);
    // A negative counterBinding means that the source has not been bound with a counter, so there
    // is no count to copy.
    if (from == nullptr || to == nullptr || from->counterBinding < 0)
        return;
    IssueBarrierIfNeeded(m_State, from->lastWrite, kBarrierBufferUpdate);
    // The counter has no stamp of its own: it is advanced by the same shaders that write the
    // source, so the source's last write stands for both.
    IssueBarrierIfNeeded(m_State, from->lastWrite, kBarrierAtomicCounter);
    IssueBarrierIfNeeded(m_State, to->lastWrite, kBarrierBufferUpdate);
    ORVIX_CHECK_VOID(destinationOffset <= static_cast<std::uint32_t>(INT_MAX),
                     "CopyComputeBufferCount: destination offset %u", destinationOffset);
    if (DataBufferGLES* counter = GetCounterBuffer(from->counterBinding))
        to->buffer->CopyFrom(*counter, from->counterOffset, static_cast<int>(destinationOffset), 4);
}

// Binds a buffer's storage and, if a valid counter slot is given, the counter buffer that goes
// with it. markUsed and markWritten tell the storage how the coming work touches it; markWritten
// also moves the record's write stamp.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID buffer, int storageBinding, int counterBinding,
                                      int counterOffset, bool resetCounter, bool markUsed, bool markWritten)
{
    ComputeBufferGLES* record = FindComputeBuffer(buffer);
    if (record == nullptr)
        return;
    DataBufferGLES& storage = *record->buffer;
    m_Api.BindStorageBufferBase(storageBinding, storage.GetGLName());
    if (markUsed)
        storage.MarkUsed();
    // Owed before the stamp changes below, so that it refers to the earlier write and not to the
    // one about to be made.
    OweBarrierIfNeeded(m_State, record->lastWrite, kBarrierShaderStorage);
    // A buffer that can supply indirect arguments is also read by the command processor, which
    // needs a barrier of its own.
    if ((record->flags & kComputeBufferIndirectArguments) != 0)
        OweBarrierIfNeeded(m_State, record->lastWrite, kBarrierCommand);
    if (markWritten)
    {
        // The write happens in the dispatch or draw that follows this bind, hence the next serial.
        record->lastWrite = m_State.serial + 1;
        storage.MarkWritten();
    }
    // Bindings past the counter buffers are the caller's error: no counter.
    if (counterBinding < 0 || counterOffset < 0 || counterBinding >= kComputeCounterBufferCount)
        return;
    // Remembered for CopyComputeBufferCount, which has no other way to find this buffer's counter.
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    PooledDataBufferGLES& counter = m_CounterBuffers[counterBinding];
    // Counter buffers are made on first use of their binding and start zero-filled, so a counter
    // that was not reset still starts from 0.
    if (counter == nullptr)
    {
        counter.reset(GetBufferPool().AcquireBuffer(kComputeCounterBufferSize, kDataBufferCounter));
        counter->EnsureStorage(kComputeCounterBufferSize);
        ZeroBufferRange(*counter, 0, kComputeCounterBufferSize);
    }
    // Clears just this counter's 4 bytes, since other compute buffers may keep counters at other
    // offsets of the same buffer.
    if (resetCounter)
        ZeroBufferRange(*counter, counterOffset, 4);
    m_Api.BindAtomicCounterBase(counterBinding, counter->GetGLName());
}

void GfxDeviceGLES::ReleaseComputeBuffers()
{
    m_ComputeBuffers.clear();
    for (PooledDataBufferGLES& counter : m_CounterBuffers)
        counter.reset();
}

// Drops GL names that died with their context without deleting them. The records keep their count,
// stride and flags, but the contents are gone.
void GfxDeviceGLES::ForgetComputeBufferNames()
{
    // Storage is made again on next use; counter buffers are made again,
    // zero-filled, by the next bind with a counter.
    for (auto& entry : m_ComputeBuffers)
        entry.second->buffer->ForgetGLName();
    for (PooledDataBufferGLES& counter : m_CounterBuffers)
    {
        // The name is forgotten before the buffer is let go, so that nothing is handed back with a
        // name from the lost context.
        if (counter != nullptr)
            counter->ForgetGLName();
        counter.reset();
    }
}

// Random-write targets.

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both -1 and
    // 8.
    if (static_cast<unsigned>(index) >= kRandomWriteTargetCount)
    {
        ReportLogMessage("Random write target index out of bounds", 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    // The highest slot set so far. Loops run up to it, and it falls only in
    // ClearRandomWriteTargets.
    m_State.maxRandomWriteIndex = std::max(m_State.maxRandomWriteIndex, index);
    m_State.randomWriteTextures[index] = texture;
    // A slot holds either a texture or a buffer, so setting one kind removes the other.
    m_State.randomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (static_cast<unsigned>(index) >= kRandomWriteTargetCount)
    {
        ReportLogMessage("Random write target index out of bounds", 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    m_State.maxRandomWriteIndex = std::max(m_State.maxRandomWriteIndex, index);
    m_State.randomWriteBuffers[index] = buffer;
    // BindRandomWriteTargets looks at the texture first, so one left here would hide the new
    // buffer.
    m_State.randomWriteTextures[index] = 0;
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_State.maxRandomWriteIndex; ++i)
    {
        // Clearing one kind is enough, because the two setters zero the other kind whenever they
        // fill a slot.
        if (m_State.randomWriteTextures[i] != 0)
            m_State.randomWriteTextures[i] = 0;
        else
            m_State.randomWriteBuffers[i] = 0;
    }
    m_State.maxRandomWriteIndex = -1;
}

// Binds level 0 of a render texture as a read-write image. Textures without a record or a render
// texture format are skipped, and a format the device cannot write to brings a warning and no
// binding.
void GfxDeviceGLES::BindImageForRandomWrite(TextureID texture, int unit)
{
    if (texture == 0)
        return;
    GLTextureRecord* record = FindTextureRecord(texture);
    RenderTextureFormat format = 0;
    if (record == nullptr || !QueryRenderTextureFormat(texture, format))
        return;
    // The format indexes the support table, so its range has to be tested first.
    if (!IsValidRTFormat(format) || !m_Api.Caps().randomWriteFormatSupported[format])
    {
        ReportLogMessage("Bad render texture format for random writes: Not supported as GL image unit format.", 0,
                         __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    // Owed against the previous write; the next line then stamps the write that the coming draw or
    // dispatch may make.
    OweBarrierIfNeeded(m_State, record->lastWriteSerial, kBarrierShaderImageAccess);
    record->lastWriteSerial = m_State.serial + 1;
    m_Api.Functions().BindImageTexture(static_cast<GLuint>(unit), record->name, 0, GL_TRUE, 0, GL_READ_WRITE,
                                       m_Api.Tables().renderTextureFormats[format]);
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    // With no active program parameters the buffers are still bound, but without counters.
    const std::vector<GpuProgramBufferParameter>* slots =
        m_State.activeProgramParams != nullptr ? &m_State.activeProgramParams->GetBufferParams() : nullptr;
    for (int i = 0; i <= m_State.maxRandomWriteIndex; ++i)
    {
        if (m_State.randomWriteTextures[i] != 0)
        {
            BindImageForRandomWrite(m_State.randomWriteTextures[i], i);
        }
        else if (m_State.randomWriteBuffers[i] != 0)
        {
            // The active program says where the buffer at binding i keeps
            // its counter.
            int counterBinding = -1;
            // BindComputeBuffer takes a negative value as no counter, which is what remains when
            // no reflected slot matches.
            int counterOffset = -1;
            if (slots != nullptr)
            {
                for (const GpuProgramBufferParameter& slot : *slots)
                {
                    // The target index doubles as the storage binding: target 2 looks for the slot
                    // with slotIndex 2 and takes its counter binding and offset.
                    if (slot.slotIndex == i)
                    {
                        counterBinding = slot.value0;
                        counterOffset = slot.value1;
                        break;
                    }
                }
            }
            // The counter is reset at this bind, so its count starts from 0 again.
            // UpdateComputeResources passes false there and keeps counts from one dispatch to the
            // next.
            BindComputeBuffer(m_State.randomWriteBuffers[i], i, counterBinding, counterOffset, true, false, true);
        }
    }
}

// Compute programs.

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const std::uint8_t* code, std::size_t sizeBytes)
{
    // Compiles the source text and links it into a program of its own. A shader that does not
    // compile gives null, while a failed link is reported and still gives a handle.
    if (!m_Api.Caps().hasComputeShaders)
        return nullptr;
    ORVIX_CHECK(code != nullptr, nullptr, "CreateComputeProgram without code");
    // The text ends at its terminator or at the given size, whichever comes first.
    const char* text = reinterpret_cast<const char*>(code);
    // The copy supplies the terminator CompileShader's C string needs, as the given bytes may end
    // without one.
    const std::string source(text, strnlen(text, sizeBytes));
    GLuint shader = m_Api.CompileShader(kGLStageCompute, source.c_str());
    if (!m_Api.CheckShader(shader))
    {
        m_Api.DeleteShader(shader);
        return nullptr;
    }
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The linked program keeps what it needs; the shader object goes with it.
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
        ReportLogMessage("ERROR: Unable to link compute shader!", 0, __FILE__, __LINE__, kLogModeError, 0);
    // Code that takes the handle later must test its name: ResolveComputeProgramResources and
    // DispatchComputeProgram both compare it with kGLDeletedName.
    auto* handle = new ComputeProgramGLES();
    handle->program = program;
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == nullptr)
        return;
    ComputeProgramGLES* handle = ProgramOf(program);
    m_Api.DeleteProgram(handle->program);
    delete handle;
    // Nulled through the reference, so a second call with the same variable does nothing.
    program = nullptr;
}

// Reflects a linked program into the kernel's lists. Without merge the lists are rebuilt from
// reflection; with merge the existing entries keep their identity and receive the bindings this
// program uses, and buffers it does not have are removed. constantBuffers and parameters are only
// added to, so kernels can share them.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                                   std::vector<ComputeConstantBuffer>& constantBuffers,
                                                   std::vector<ComputeParameter>& parameters, bool merge)
{
    if (program == nullptr)
        return;
    // Rebuilt in both modes, since the loop over the blocks below adds one binding for each.
    kernel.constantBufferBindings.clear();
    if (!merge)
    {
        kernel.buffers.clear();
        kernel.bufferBindings.clear();
        kernel.textures.clear();
        kernel.images.clear();
    }
    const GLuint name = ProgramOf(program)->program;
    if (name == kGLDeletedName)
        return; // a failed link has nothing to reflect

    BindProgram(name, false, 0);
    GpuProgramParameters reflected(kGfxRendererOpenGLES3x);
    std::vector<GlslImageParam> images;
    std::vector<GLint> counterBindings;
    ReflectGlslProgramParameters(name, reflected, nullptr, images, counterBindings);

    // Nothing is removed here, so a uniform found in two programs that share the list gets two
    // entries, each with its own location.
    for (const GpuProgramValueParameter& value : reflected.GetValueParams())
        parameters.push_back(ToComputeParameter(value));

    for (const ConstantBufferDesc& block : reflected.GetConstantBuffers())
    {
        // Blocks are shared by name and size together; the same name with another size gets its
        // own entry.
        auto shared = std::find_if(constantBuffers.begin(), constantBuffers.end(), [&](const ComputeConstantBuffer& b) {
            return b.nameID == block.name && b.sizeBytes == block.sizeBytes;
        });
        if (shared == constantBuffers.end())
        {
            constantBuffers.push_back(ComputeConstantBuffer{block.name, block.sizeBytes, {}});
            // push_back may move the vector's storage, which would leave the old iterator
            // dangling.
            shared = constantBuffers.end() - 1;
        }
        // Members are filled in once. This also completes a shared entry that arrived without
        // them.
        if (shared->members.empty())
        {
            for (const GpuProgramValueParameter& member : block.valueParams)
                shared->members.push_back(ToComputeParameter(member));
        }
        kernel.constantBufferBindings.push_back(ComputeKernelBinding{block.name, block.bindIndex});
    }

    for (const GpuProgramTextureParameter& texture : reflected.GetTextureParams())
    {
        if (!merge)
        {
            kernel.textures.push_back(
                ComputeKernelTexture{texture.nameID, texture.location, texture.samplerUnit, texture.dimension});
            continue;
        }
        if (ComputeKernelTexture* entry = FindByName(kernel.textures, texture.nameID))
        {
            entry->unit = texture.location;
            // A negative samplerUnit brings no sampler, so the entry keeps the sampler and
            // dimension it had.
            if (texture.samplerUnit >= 0)
            {
                entry->sampler = texture.samplerUnit;
                entry->dimension = texture.dimension;
            }
        }
        else if (ComputeKernelBinding* image = FindByName(kernel.images, texture.nameID))
        {
            // The kernel may list as an image what reflection reports as a texture; its binding is
            // then taken from the texture's location.
            image->binding = texture.location;
        }
    }

    // Buffer parameters of a GL program sit at their storage binding, with
    // unused slots in between.
    const std::vector<GpuProgramBufferParameter>& buffers = reflected.GetBufferParams();
    // Finds a used slot by name. Unused slots have a negative slotIndex and must be passed over,
    // whatever their nameID holds.
    auto reflectedBuffer = [&](std::int32_t nameID) -> const GpuProgramBufferParameter* {
        for (const GpuProgramBufferParameter& buffer : buffers)
        {
            if (buffer.slotIndex >= 0 && buffer.nameID == nameID)
                return &buffer;
        }
        return nullptr;
    };
    if (!merge)
    {
        for (const GpuProgramBufferParameter& buffer : buffers)
        {
            if (buffer.slotIndex < 0)
                continue;
            kernel.buffers.push_back(ComputeKernelBinding{buffer.nameID, buffer.slotIndex});
            // buffers and bufferBindings run in parallel, so an entry added to one needs its
            // partner at the same index in the other.
            kernel.bufferBindings.push_back(ComputeKernelBufferBinding{});
        }
    }
    else
    {
        // Compacts both lists in place. With three buffers of which the second is missing from the
        // program, the third moves to index 1 and kept ends at 2. Since kept does not pass i, no
        // entry is overwritten before it is read.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < kernel.buffers.size(); ++i)
        {
            const GpuProgramBufferParameter* found = reflectedBuffer(kernel.buffers[i].nameID);
            if (found == nullptr)
                continue;
            ComputeKernelBinding entry = kernel.buffers[i];
            // Replaces the low 16 bits with the new slot and keeps the high 16: 0x00030001 with
            // slot 5 becomes 0x00030005.
            entry.binding = static_cast<std::int32_t>((static_cast<std::uint32_t>(entry.binding) & ~kBindingWordMask) |
                                                      (static_cast<std::uint32_t>(found->slotIndex) & kBindingWordMask));
            ComputeKernelBufferBinding binding =
                i < kernel.bufferBindings.size() ? kernel.bufferBindings[i] : ComputeKernelBufferBinding{};
            binding.binding = found->slotIndex;
            kernel.buffers[kept] = entry;
            if (kept < kernel.bufferBindings.size())
                kernel.bufferBindings[kept] = binding;
            ++kept;
        }
        kernel.buffers.resize(kept);
        kernel.bufferBindings.resize(kept);
    }

    for (const GlslImageParam& image : images)
    {
        // Merging updates images the kernel already lists and adds no new ones.
        if (!merge)
            kernel.images.push_back(ComputeKernelBinding{image.nameID, image.unit});
        else if (ComputeKernelBinding* entry = FindByName(kernel.images, image.nameID))
            entry->binding = image.unit;
    }
}

// Compares the data's size with the uniform's shape before sending. Too much data brings a warning
// and the excess is ignored; too little is an error and nothing is sent.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle& program, const ComputeParameter& parameter,
                                      std::size_t dataSizeBytes, const void* data)
{
    if (program == nullptr)
        return;
    ORVIX_CHECK_VOID(data != nullptr || dataSizeBytes == 0, "SetComputeUniform without data");
    // Counted in 4-byte components and in 64 bits, so that large shapes do not overflow. An array
    // of 2 four-component vectors expects 4 x 1 x 2 = 8, or 32 bytes.
    const std::int64_t expected = static_cast<std::int64_t>(parameter.rowCount) * parameter.columnCount *
                                  parameter.arraySize;
    // For that array, 40 bytes give 10 components, of which 8 are sent; 24 bytes give 6 and are
    // refused.
    const std::int64_t given = static_cast<std::int64_t>(dataSizeBytes / 4);
    if (given > expected)
    {
        ReportLogMessage(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were "
                                      "expected. The excess data is being discarded.",
                                      static_cast<int>(given), static_cast<int>(expected))
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeWarning, 0);
    }
    else if (given < expected)
    {
        ReportLogMessage(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were "
                                      "expected. Could not set uniform.",
                                      static_cast<int>(given), static_cast<int>(expected))
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeError, 0);
        // The setter reads arraySize whole elements, so sending short data would read past its
        // end.
        return;
    }
    SendComputeUniform(m_Api.Functions(), ProgramOf(program)->program, parameter, data);
}

// Compute constant buffers.

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const int* sizes, ComputeConstantBufferHandle* handles)
{
    ORVIX_CHECK_VOID(count <= 0 || (sizes != nullptr && handles != nullptr),
                     "CreateComputeConstantBuffers without sizes or handles");
    const bool compute = m_Api.Caps().hasComputeShaders;
    for (int i = 0; i < count; ++i)
    {
        // Set before the support test, so that a handle left without a buffer is null, which the
        // update and destroy calls skip.
        handles[i] = nullptr;
        if (!compute)
            continue;
        ORVIX_CHECK_VOID(sizes[i] >= 0, "CreateComputeConstantBuffers: size %d", sizes[i]);
        // The caller owns the pooled buffer through this handle until
        // DestroyComputeConstantBuffers releases it.
        handles[i] = HandleOf(GetBufferPool().AcquireBuffer(sizes[i], kDataBufferUniform));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    ORVIX_CHECK_VOID(count <= 0 || handles != nullptr, "DestroyComputeConstantBuffers without handles");
    for (int i = 0; i < count; ++i)
    {
        if (handles[i] != nullptr)
            DataBufferOf(handles[i])->Release();
        // Nulled after the release, so destroying the same list again releases nothing twice.
        handles[i] = nullptr;
    }
}

// Uploads the buffers whose dirty bit is set and binds each one that has a bind point, dirty or
// not. Bit i of dirtyMask belongs to buffer i, and offsets[i] says where its bytes start in data.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles,
                                                 std::uint32_t dirtyMask, std::size_t dataSizeBytes,
                                                 const std::uint8_t* data, const int* sizes, const int* offsets,
                                                 const int* bindPoints)
{
    if (count <= 0)
        return;
    ORVIX_CHECK_VOID(handles != nullptr && sizes != nullptr && offsets != nullptr && bindPoints != nullptr,
                     "UpdateComputeConstantBuffers without its lists");
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] < 0 || handles[i] == nullptr)
            continue;
        // The i < 32 test also guards the shift, which is undefined for a 32-bit value from 32 on.
        // A mask of 5 uploads buffers 0 and 2.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // Negative values are refused before the casts, which would turn them into huge sizes.
            ORVIX_CHECK_VOID(data != nullptr && sizes[i] >= 0 && offsets[i] >= 0 &&
                                 static_cast<std::size_t>(offsets[i]) + static_cast<std::size_t>(sizes[i]) <=
                                     dataSizeBytes,
                             "UpdateComputeConstantBuffers: %d bytes at %d pass the %zu bytes given", sizes[i],
                             offsets[i], dataSizeBytes);
            // The GPU may still read the old contents, so a busy buffer is exchanged for another
            // from the pool instead of being overwritten. The caller's handle changes with it.
            if (DataBufferOf(handles[i])->IsInFlight())
            {
                DataBufferOf(handles[i])->Release();
                handles[i] = HandleOf(GetBufferPool().AcquireBuffer(sizes[i], kDataBufferUniform));
            }
            DataBufferOf(handles[i])->Upload(0, sizes[i], data + offsets[i]);
        }
        // Read from the list again, because the upload above may have replaced the handle.
        DataBufferGLES* buffer = DataBufferOf(handles[i]);
        m_Api.BindUniformBufferBase(bindPoints[i], buffer->GetGLName());
        buffer->MarkUsed();
    }
}

// Binds a kernel's textures, read buffers and write targets ahead of its dispatch. Reads come
// first: write targets stamp their resources with the coming serial, and a read bound after that
// would refer to a write that has not run.
void GfxDeviceGLES::UpdateComputeResources(const ComputeTextureList& textures,
                                           const ComputeReadBufferList& readBuffers,
                                           const ComputeWriteTargetList& writeTargets)
{
    ORVIX_CHECK_VOID(textures.count <= 0 || (textures.textures != nullptr && textures.dimensions != nullptr &&
                                             textures.unitWords != nullptr && textures.samplerWords != nullptr),
                     "UpdateComputeResources: texture list without its arrays");
    ORVIX_CHECK_VOID(readBuffers.count <= 0 || (readBuffers.buffers != nullptr && readBuffers.bindings != nullptr),
                     "UpdateComputeResources: buffer list without its arrays");
    ORVIX_CHECK_VOID(writeTargets.count <= 0 || (writeTargets.buffers != nullptr && writeTargets.textures != nullptr &&
                                                 writeTargets.indexWords != nullptr),
                     "UpdateComputeResources: write-target list without its arrays");
    for (int i = 0; i < textures.count; ++i)
    {
        if (textures.textures[i] == 0)
            continue;
        GLTextureRecord* record = FindTextureRecord(textures.textures[i]);
        if (record == nullptr)
            continue;
        OweBarrierIfNeeded(m_State, record->lastWriteSerial, kBarrierTextureFetch);
        // Two packed words are used: the unit is the low half of unitWords and the sampler the
        // high half of samplerWords. A unit word of 0x00020005 means unit 5, and a sampler word of
        // the same value means sampler 2.
        BindTextureUnit(m_State, static_cast<int>(textures.unitWords[i] & kBindingWordMask), record->name,
                        textures.dimensions[i], static_cast<int>(textures.samplerWords[i] >> 16));
    }
    // Takes the place of a counter entry when a list comes without counters.
    const ComputeCounterBinding none;
    for (int i = 0; i < readBuffers.count; ++i)
    {
        const ComputeCounterBinding& counter = readBuffers.counters != nullptr ? readBuffers.counters[i] : none;
        BindComputeBuffer(readBuffers.buffers[i], readBuffers.bindings[i], counter.binding, counter.offset, false,
                          true, false);
    }
    for (int i = 0; i < writeTargets.count; ++i)
    {
        const std::uint32_t index = writeTargets.indexWords[i];
        // One bit of the index word tells images from buffers, and it is masked off to leave the
        // image unit.
        if ((index & kComputeWriteTargetImageBit) != 0)
        {
            BindImageForRandomWrite(writeTargets.textures[i], static_cast<int>(index & ~kComputeWriteTargetImageBit));
            continue;
        }
        const ComputeCounterBinding& counter = writeTargets.counters != nullptr ? writeTargets.counters[i] : none;
        // Marked as written but without a counter reset, so appended counts carry on across
        // dispatches.
        BindComputeBuffer(writeTargets.buffers[i], static_cast<int>(index), counter.binding, counter.offset, false,
                          false, true);
    }
}

// Dispatches and indirect draws.

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle& program, std::uint32_t groupsX,
                                           std::uint32_t groupsY, std::uint32_t groupsZ)
{
    if (program == nullptr)
        return;
    const GLuint name = ProgramOf(program)->program;
    // A program that failed to link still has a handle, so it has to be refused here before it is
    // bound.
    ORVIX_CHECK_VOID(name != kGLDeletedName, "DispatchComputeProgram: the program did not link");
    BindProgram(name, false, 0);
    // The filter is set before the flush so that it applies to the barriers owed by the resources
    // bound for this dispatch.
    m_State.barrierFilter = kBarrierFilterDispatch;
    FlushPendingBarriers(m_State);
    m_Api.Functions().DispatchCompute(groupsX, groupsY, groupsZ);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                             std::uint32_t byteOffset)
{
    ComputeBufferGLES* record = FindComputeBuffer(argumentBuffer);
    if (record == nullptr)
        return;
    // GL ES has no quad primitive, so quads are refused along with values outside the enumeration.
    ORVIX_CHECK_VOID(topology >= 0 && topology <= kPrimitivePoints && topology != kPrimitiveQuads,
                     "DrawNullGeometryIndirect: topology %d cannot be drawn directly", static_cast<int>(topology));
    // Arguments a shader wrote must be visible to the draw's command read.
    OweBarrierIfNeeded(m_State, record->lastWrite, kBarrierCommand);
    // Set before BeforeDrawCall, so that the draw's preparation already works with the
    // indirect-draw filter.
    m_State.barrierFilter = kBarrierFilterIndirectDraw;
    BeforeDrawCall();
    // Bound after BeforeDrawCall, right before the draw that reads its arguments from byteOffset
    // in this buffer.
    m_Api.BindDrawIndirectBuffer(record->buffer->GetGLName());
    record->buffer->MarkUsed();
    m_Api.DrawArraysIndirect(topology, byteOffset);
}
