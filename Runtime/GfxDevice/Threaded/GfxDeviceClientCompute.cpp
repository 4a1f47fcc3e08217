// The client's statistics, plug-in events, compute, null-geometry draws,
// stereo calls, debug names and displays, and the invalid-state handling.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"

#include <cstring>
#include <vector>

namespace
{
// The worker gathers these lists into fixed arrays; a longer one is refused
// before anything is written or called.
bool CheckComputeCount(int count, const char* operation)
{
    if (count >= 0 && count <= kMaxComputeEntries)
        return true;
    ReportLogMessage(
        FormatString("%s: %d entries, at most %d are carried", operation, count, kMaxComputeEntries)
            .c_str(),
        0, __FILE__, __LINE__, kLogModeError, 0);
    return false;
}

ThreadedComputeProgramCell* ProgramCellOf(ComputeProgramHandle handle)
{
    return reinterpret_cast<ThreadedComputeProgramCell*>(handle);
}

ThreadedComputeConstantBufferCell* BufferCellOf(ComputeConstantBufferHandle handle)
{
    return reinterpret_cast<ThreadedComputeConstantBufferCell*>(handle);
}

// Counters absent from a list are carried as "none".
ComputeCounterBinding CounterAt(const ComputeCounterBinding* counters, int i)
{
    return counters != nullptr ? counters[i] : ComputeCounterBinding();
}
} // namespace

// Statistics.

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetMainThreadPart();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResetFrameStats();
        return;
    }
    WriteCommandId(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->contentsState = kSurfaceContentsNone;
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->contentsState = kSurfaceContentsNone;
    m_Stats.BeginTimer();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->BeginFrameStats();
        return;
    }
    m_CurrentStream->SetWriterWaitTime(0.0);
    WriteCommandId(kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    m_Stats.EndTimer();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndFrameStats();
        return;
    }
    m_Stats.SubtractFrameTime(m_CurrentStream->GetWriterWaitTime());
    WriteCommandId(kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SaveFrameStats()
{
    m_SavedStats.CopyMainThreadPart(m_Stats);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SaveFrameStats();
        return;
    }
    WriteCommandId(kGfxCmd_SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    m_Stats.CopyMainThreadPart(m_SavedStats);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->RestoreFrameStats();
        return;
    }
    WriteCommandId(kGfxCmd_RestoreFrameStats);
}

// Invalid state, flushing, flag query.

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    ReloadDeviceResources(kDeviceReleaseRenderTextures);
    const bool insideFrame = m_InsideFrame;
    if (insideFrame)
        EndFrame();
    bool valid = true;
    if (m_RealDevice != nullptr)
    {
        AcquireThreadOwnership();
        valid = m_RealDevice->HandleInvalidState();
        ReleaseThreadOwnership();
    }
    if (insideFrame && valid)
    {
        BeginFrame();
        return true;
    }
    return valid;
}

void GfxDeviceClient::FlushCommands()
{
    if (m_Threaded)
        m_CurrentStream->WakeReader();
}

bool GfxDeviceClient::FlagQueryHook()
{
    return m_RealDevice == nullptr || m_RealDevice->FlagQueryHook();
}

// Plug-in events.

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    ForwardValue(kGfxCmd_IssuePluginEvent, eventID,
                 [&](GfxThreadableDevice& real) { real.IssuePluginEvent(eventID); });
}

void GfxDeviceClient::InvokeExternalRenderCallback(void (*callback)(int), int eventID)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvokeExternalRenderCallback(callback, eventID);
        return;
    }
    WriteCommand(kGfxCmd_InvokeExternalRenderCallback, ExternalCallbackRecord{callback});
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(eventID));
}

// Compute buffers and random-write targets.

void GfxDeviceClient::WriteStreamedBlock(const void* data, std::size_t size)
{
    const auto bytes = static_cast<std::uint32_t>(size);
    if (data == nullptr && bytes != 0)
    {
        // Announced bytes are always written.
        const std::vector<std::uint8_t> zeros(bytes, 0);
        m_CurrentStream->WriteStreamingData(zeros.data(), bytes, 4, kBufferDataChunkBytes);
        return;
    }
    m_CurrentStream->WriteStreamingData(data, bytes, 4, kBufferDataChunkBytes);
}

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data,
                                           std::size_t sizeBytes)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetComputeBufferData(buffer, data, sizeBytes);
        return;
    }
    BlockReuse();
    WriteCommand(kGfxCmd_SetComputeBufferData, static_cast<std::int32_t>(buffer));
    m_CurrentStream->WriteValue(static_cast<std::uint64_t>(sizeBytes));
    WriteStreamedBlock(data, sizeBytes);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination,
                                           std::size_t sizeBytes)
{
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GetComputeBufferData(buffer, destination, sizeBytes);
        return;
    }
    WriteCommand(kGfxCmd_GetComputeBufferData, static_cast<std::int32_t>(buffer));
    m_CurrentStream->WriteValue(static_cast<std::uint64_t>(sizeBytes));
    m_CurrentStream->WriteValue(destination);
    SubmitAndWait();
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                             std::uint32_t destinationOffset)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CopyComputeBufferCount(source, destination, destinationOffset);
        return;
    }
    WriteCommand(kGfxCmd_CopyComputeBufferCount, static_cast<std::int32_t>(source));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(destination));
    m_CurrentStream->WriteValue(destinationOffset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTarget = true;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRandomWriteTargetTexture(index, texture);
        return;
    }
    WriteCommand(kGfxCmd_SetRandomWriteTargetTexture, static_cast<std::int32_t>(index));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTarget = true;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
        return;
    }
    WriteCommand(kGfxCmd_SetRandomWriteTargetBuffer, static_cast<std::int32_t>(index));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(buffer));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTarget = false;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ClearRandomWriteTargets();
        return;
    }
    WriteCommandId(kGfxCmd_ClearRandomWriteTargets);
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, std::size_t count,
                                          std::size_t stride, std::uint32_t flags)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
        return;
    }
    WriteCommand(kGfxCmd_CreateComputeBuffer, static_cast<std::int32_t>(buffer));
    m_CurrentStream->WriteValue(static_cast<std::uint64_t>(count));
    m_CurrentStream->WriteValue(static_cast<std::uint64_t>(stride));
    m_CurrentStream->WriteValue(flags);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return;
    ForwardValue(kGfxCmd_DestroyComputeBuffer, buffer,
                 [&](GfxThreadableDevice& real) { real.DestroyComputeBuffer(buffer); });
}

// Compute programs and constant buffers.

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const std::uint8_t* code,
                                                           std::size_t sizeBytes)
{
    auto* cell = AllocateComputeCell<ThreadedComputeProgramCell>();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            cell->real = m_RealDevice->CreateComputeProgram(code, sizeBytes);
        return reinterpret_cast<ComputeProgramHandle>(cell);
    }
    BlockReuse();
    WriteCommand(kGfxCmd_CreateComputeProgram, cell);
    m_CurrentStream->WriteValue(static_cast<std::uint64_t>(sizeBytes));
    WriteStreamedBlock(code, sizeBytes);
    return reinterpret_cast<ComputeProgramHandle>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ThreadedComputeProgramCell* cell = ProgramCellOf(program);
    if (cell == nullptr)
        return;
    program = nullptr;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DestroyComputeProgram, cell);
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyComputeProgram(cell->real);
    FreeComputeCell(cell);
}

void GfxDeviceClient::ResolveComputeProgramResources(
    ComputeProgramHandle program, ComputeKernelResources& kernel,
    std::vector<ComputeConstantBuffer>& constantBuffers, std::vector<ComputeParameter>& parameters,
    bool merge)
{
    ThreadedComputeProgramCell* cell = ProgramCellOf(program);
    if (cell == nullptr)
        return;
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveComputeProgramResources(cell->real, kernel, constantBuffers,
                                                         parameters, merge);
        return;
    }
    ResolveComputeRecord record{};
    record.cell = cell;
    record.kernel = &kernel;
    record.constantBuffers = &constantBuffers;
    record.parameters = &parameters;
    record.merge = merge ? 1 : 0;
    WriteCommand(kGfxCmd_ResolveComputeProgramResources, record);
    SubmitAndWait();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const int* sizes,
                                                   ComputeConstantBufferHandle* handles)
{
    if (!CheckComputeCount(count, "CreateComputeConstantBuffers"))
        return;
    ThreadedComputeConstantBufferCell* cells[kMaxComputeEntries] = {};
    for (int i = 0; i < count; ++i)
    {
        cells[i] = AllocateComputeCell<ThreadedComputeConstantBufferCell>();
        cells[i]->sizeBytes = sizes[i];
        handles[i] = reinterpret_cast<ComputeConstantBufferHandle>(cells[i]);
    }
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateComputeConstantBuffers, static_cast<std::int32_t>(count));
        for (int i = 0; i < count; ++i)
            m_CurrentStream->WriteValue(cells[i]);
        return;
    }
    ComputeConstantBufferHandle real[kMaxComputeEntries] = {};
    if (m_RealDevice != nullptr)
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
    for (int i = 0; i < count; ++i)
        cells[i]->real = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles)
{
    if (!CheckComputeCount(count, "DestroyComputeConstantBuffers"))
        return;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DestroyComputeConstantBuffers, static_cast<std::int32_t>(count));
        for (int i = 0; i < count; ++i)
            m_CurrentStream->WriteValue(BufferCellOf(handles[i]));
    }
    else
    {
        ComputeConstantBufferHandle real[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            if (ThreadedComputeConstantBufferCell* cell = BufferCellOf(handles[i]))
            {
                real[i] = cell->real;
                FreeComputeCell(cell);
            }
        }
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    for (int i = 0; i < count; ++i)
        handles[i] = nullptr;
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles,
                                                   std::uint32_t dirtyMask,
                                                   std::size_t dataSizeBytes,
                                                   const std::uint8_t* data, const int* sizes,
                                                   const int* offsets, const int* bindPoints)
{
    if (count == 0 || !CheckComputeCount(count, "UpdateComputeConstantBuffers"))
        return;
    if (!m_Serialize)
    {
        ComputeConstantBufferHandle real[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
            if (ThreadedComputeConstantBufferCell* cell = BufferCellOf(handles[i]))
                real[i] = cell->real;
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, dataSizeBytes, data,
                                                       sizes, offsets, bindPoints);
        return;
    }
    CommandStreamBuffer& stream = *m_CurrentStream;
    WriteCommand(kGfxCmd_UpdateComputeConstantBuffers, static_cast<std::int32_t>(count));
    stream.WriteValue(dirtyMask);
    for (int i = 0; i < count; ++i)
    {
        stream.WriteValue(BufferCellOf(handles[i]));
        stream.WriteValue(static_cast<std::int32_t>(sizes[i]));
        stream.WriteValue(static_cast<std::int32_t>(offsets[i]));
        stream.WriteValue(static_cast<std::int32_t>(bindPoints[i]));
    }
    stream.WriteValue(static_cast<std::uint64_t>(dataSizeBytes));
    WriteStreamedBlock(data, dataSizeBytes);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeTextureList& textures,
                                             const ComputeReadBufferList& readBuffers,
                                             const ComputeWriteTargetList& writeTargets)
{
    if (!CheckComputeCount(textures.count, "UpdateComputeResources (textures)") ||
        !CheckComputeCount(readBuffers.count, "UpdateComputeResources (buffers)") ||
        !CheckComputeCount(writeTargets.count, "UpdateComputeResources (write targets)"))
        return;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UpdateComputeResources(textures, readBuffers, writeTargets);
        return;
    }
    // Every value is one 4-byte reservation; the 8-byte counters are written
    // as their two words, so none of them is padded to 8.
    CommandStreamBuffer& stream = *m_CurrentStream;
    auto word = [&](std::int32_t value) { stream.WriteValue(value); };
    auto counter = [&](const ComputeCounterBinding& c) { stream.WriteValue(c); };
    WriteCommand(kGfxCmd_UpdateComputeResources, static_cast<std::int32_t>(textures.count));
    for (int i = 0; i < textures.count; ++i)
    {
        word(textures.textures[i]);
        word(textures.dimensions[i]);
        word(static_cast<std::int32_t>(textures.unitWords[i]));
        word(static_cast<std::int32_t>(textures.samplerWords[i]));
    }
    word(readBuffers.count);
    for (int i = 0; i < readBuffers.count; ++i)
    {
        word(readBuffers.buffers[i]);
        word(readBuffers.bindings[i]);
        counter(CounterAt(readBuffers.counters, i));
    }
    word(writeTargets.count);
    for (int i = 0; i < writeTargets.count; ++i)
    {
        word(writeTargets.buffers[i]);
        word(writeTargets.textures[i]);
        word(static_cast<std::int32_t>(writeTargets.indexWords[i]));
        counter(CounterAt(writeTargets.counters, i));
    }
}

// The record carries the cell the caller's variable holds now, not the
// variable's address: the variable may be gone or reassigned before the
// worker runs the command.
void GfxDeviceClient::BindComputeProgram(ComputeProgramHandle& program)
{
    ThreadedComputeProgramCell* cell = ProgramCellOf(program);
    if (cell == nullptr)
        return;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->BindComputeProgram(cell->real);
        return;
    }
    WriteCommand(kGfxCmd_BindComputeProgram, cell);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle& program, std::uint32_t groupsX,
                                             std::uint32_t groupsY, std::uint32_t groupsZ)
{
    ThreadedComputeProgramCell* cell = ProgramCellOf(program);
    if (cell == nullptr)
        return;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DispatchComputeProgram(cell->real, groupsX, groupsY, groupsZ);
        return;
    }
    WriteCommand(kGfxCmd_DispatchComputeProgram, cell);
    m_CurrentStream->WriteValue(groupsX);
    m_CurrentStream->WriteValue(groupsY);
    m_CurrentStream->WriteValue(groupsZ);
}

// Null-geometry draws and stereo.

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount,
                                       int instanceCount)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
        return;
    }
    WriteCommand(kGfxCmd_DrawNullGeometry, static_cast<std::int32_t>(topology));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(vertexCount));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(instanceCount));
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology,
                                               ComputeBufferID argumentBuffer,
                                               std::uint32_t byteOffset)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawNullGeometryIndirect(topology, argumentBuffer, byteOffset);
        return;
    }
    WriteCommand(kGfxCmd_DrawNullGeometryIndirect, static_cast<std::int32_t>(topology));
    m_CurrentStream->WriteValue(static_cast<std::int32_t>(argumentBuffer));
    m_CurrentStream->WriteValue(byteOffset);
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    ForwardValue(kGfxCmd_SetStereoTarget, eye,
                 [&](GfxThreadableDevice& real) { real.SetStereoTarget(eye); });
}

void GfxDeviceClient::StereoDeviceCall10(int value)
{
    ForwardValue(kGfxCmd_StereoDeviceCall10, value,
                 [&](GfxThreadableDevice& real) { real.StereoDeviceCall10(value); });
}

void GfxDeviceClient::StereoDeviceCall12(int value)
{
    ForwardValue(kGfxCmd_StereoDeviceCall12, value,
                 [&](GfxThreadableDevice& real) { real.StereoDeviceCall12(value); });
}

void GfxDeviceClient::StereoDeviceCall11(int value)
{
    ForwardValue(kGfxCmd_StereoDeviceCall11, value,
                 [&](GfxThreadableDevice& real) { real.StereoDeviceCall11(value); });
}

// Debug names: the length with its zero, then the text in a reservation
// rounded up to 4 bytes.

namespace
{
void WriteNameText(CommandStreamBuffer& stream, const char* text, std::uint32_t length)
{
    const std::uint32_t reserved = (length + 3u) & ~3u;
    if (void* destination = stream.GetWritePointer(reserved, 4))
        std::memcpy(destination, text, length);
}
} // namespace

void GfxDeviceClient::WriteTextureName(TextureID texture, const char* name)
{
    const char* text = name != nullptr ? name : "";
    const auto length = static_cast<std::uint32_t>(std::strlen(text) + 1);
    WriteCommand(kGfxCmd_SetTextureName,
                 TextureNameRecord{texture, static_cast<std::int32_t>(length)});
    WriteNameText(*m_CurrentStream, text, length);
}

void GfxDeviceClient::WriteObjectName(std::uint32_t id, const void* object, const char* name)
{
    const char* text = name != nullptr ? name : "";
    const auto length = static_cast<std::uint32_t>(std::strlen(text) + 1);
    WriteCommand(id, ObjectNameRecord{object, static_cast<std::int32_t>(length), 0});
    WriteNameText(*m_CurrentStream, text, length);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextureName(texture, name);
        return;
    }
    WriteTextureName(texture, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRenderSurfaceName(RealSurfaceOf(surface), name);
        return;
    }
    WriteObjectName(kGfxCmd_SetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetVertexBufferName(RealBufferOf(buffer), name);
        return;
    }
    WriteObjectName(kGfxCmd_SetVertexBufferName, buffer, name);
}

void GfxDeviceClient::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetIndexBufferName(RealBufferOf(buffer), name);
        return;
    }
    WriteObjectName(kGfxCmd_SetIndexBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetGpuProgramName(program, name);
        return;
    }
    WriteObjectName(kGfxCmd_SetGpuProgramName, program, name);
}

int GfxDeviceClient::SetActiveDisplay(int display)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetActiveDisplay(display);
        return 1;
    }
    WriteCommand(kGfxCmd_SetActiveDisplay, static_cast<std::int32_t>(display));
    Submit();
    return 1;
}
