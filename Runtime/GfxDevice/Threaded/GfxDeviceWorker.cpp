/*
 * Replays recorded graphics commands on the real device, on a thread of its own when Startup is
 * asked for one. RunCommand reads a command id, handles frame, fence, display list and ownership
 * commands itself and passes the rest to RunDeviceCommand, whose cases must read exactly the bytes
 * the client wrote, in the same order. The client refers to objects through proxies, entries and
 * cells; a creation command stores the real object in them, so it has to run before any command
 * that uses it. Display lists are played by switching m_CurrentStream to a view of the list's
 * bytes, one level for each nested call. Commands that return something store the result first and
 * signal the client afterwards.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <atomic>
#include <cstring>
#include <string>

// Holds the id of the command that finished last and is read for the unhandled command message.
// Relaxed order is enough because no other data is published through it.
std::atomic<std::uint32_t> LastGfxCommand{0};

// The caller owns the returned worker. The main stream is kept as a plain pointer and not deleted
// here, so it must outlive the worker.
GfxDeviceWorker* CreateGfxDeviceWorker(int streamCount, CommandStreamBuffer* mainStream)
{
    return new GfxDeviceWorker(streamCount, mainStream);
}

// Makes one list slot and one playback stream for each nesting level up front, so that starting a
// list only has to index by m_Depth. With a depth of 4 the slots are 0 to 3, and m_Depth itself
// runs from 0 to 4.
GfxDeviceWorker::GfxDeviceWorker(int maxDepth, CommandStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream), m_PlayingLists(maxDepth, nullptr),
      m_MaxDepth(maxDepth)
{
    m_StatsSnapshot.Reset();
    m_PlaybackStreams.reserve(maxDepth);
    for (int i = 0; i < maxDepth; ++i)
        m_PlaybackStreams.push_back(MakeGfxThreadStream());
}

// The order matters: the thread has to be gone before its device is taken over, and the device is
// destroyed before the display lists are released. Nothing here sets m_Quit, so the quit command
// must already have been sent, or the wait for the thread has nothing to end it.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        ThreadWaitForExit(*m_Thread, 1);
        ThreadDestroy(*m_Thread);
        m_Thread.reset();
        // RunGfxDeviceWorker gives up ownership as its last step, so after the wait this thread
        // can take the device.
        if (m_RealDevice != nullptr)
            m_RealDevice->AcquireThreadOwnership();
    }
    if (m_RealDevice != nullptr)
    {
        // Destruction counts as render thread work, so the destroying thread takes that role
        // first. This also covers a worker that was started without a thread.
        SetRenderThreadToCurrent();
        DestroyRealGfxDevice();
        m_RealDevice = nullptr;
    }
    // A slot is still filled when playback stopped in the middle of a list, for example after a
    // quit command inside it. Each filled slot holds one reference, which is dropped here because
    // PopDisplayList will not run for it.
    for (ThreadedDisplayList*& list : m_PlayingLists)
        if (list != nullptr)
        {
            list->Release();
            list = nullptr;
        }
    m_PlaybackStreams.clear();
}

int GfxDeviceWorker::GetThreadProcessor() const
{
    return kThreadAnyProcessor;
}

int GfxDeviceWorker::GetThreadPriority() const
{
    return kThreadPriorityNormal;
}

// Returns null on failure, with no device left behind. Without startThread the calling thread
// keeps ownership of the device and no loop is started, so commands run only when something on
// that thread drives them. With a thread, the returned device belongs to the worker, and the
// caller has to go through the ownership commands before using it directly.
GfxThreadableDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool startThread,
                                              int deviceOption)
{
    (void)deviceOption; // the back ends' creation takes no option
    // Every registered back end derives from the threadable device.
    auto* device = static_cast<GfxThreadableDevice*>(CreateRealGfxDevice(renderer));
    if (device == nullptr)
        return nullptr;
    // Both the member and the global pointer are set before the thread starts, since
    // RunGfxDeviceWorker uses m_RealDevice at once and without a null check.
    m_RealDevice = device;
    SetRealGfxDevice(device);
    if (startThread)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->m_Name = "OrvixGfxDeviceWorker";
        // Ownership is given up before the thread runs, because the first thing the new thread
        // does with the device is to acquire it. Releasing afterwards would race with that.
        device->ReleaseThreadOwnership();
        if (!ThreadRun(*m_Thread, RunGfxDeviceWorker, this, 0, GetThreadProcessor()))
        {
            // No render thread: the creating thread keeps the device.
            m_Thread.reset();
            device->AcquireThreadOwnership();
            // The global pointer is cleared before the delete, so that it does not point to a
            // destroyed device.
            SetRealGfxDevice(nullptr);
            delete device;
            m_RealDevice = nullptr;
            return nullptr;
        }
        ThreadSetPriority(*m_Thread, GetThreadPriority());
    }
    return device;
}

namespace
{
// Each thread has its own copy, and it becomes true just in a thread that entered
// RunGfxDeviceWorker. When the commands are run without a worker thread it stays false, even
// though the caller then acts as the render thread.
thread_local bool t_OnWorkerThread = false;
} // namespace

// Answers for the calling thread and not for a particular worker object: the flag says that the
// thread runs some worker's loop.
bool GfxDeviceWorker::IsWorkerThread()
{
    return t_OnWorkerThread;
}

// The thread's entry point; the argument is the worker itself, which must stay alive until this
// function returns. Ownership is acquired and the render thread is set before Run, since the very
// first command may already call the device.
void* GfxDeviceWorker::RunGfxDeviceWorker(void* argument)
{
    t_OnWorkerThread = true;
    auto* worker = static_cast<GfxDeviceWorker*>(argument);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRenderThreadToCurrent();
    worker->m_RealDevice->SetRenderThreadActive(true);
    worker->Run();
    // A context stays bound to the thread that made it current; hand it
    // over so the destroying thread can take it.
    worker->m_RealDevice->ReleaseThreadOwnership();
    return nullptr;
}

// The flag is tested between commands, so a quit command is completed, including its signal to the
// client, before the loop ends. Commands behind it in the stream are not run.
void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunNextCommand();
}

// An unknown id often means that the command before it read too few or too many bytes, which is
// why the message names the last id as well. The unknown command's data is not skipped, as its
// size is not known here; the next read goes on directly behind the id.
void GfxDeviceWorker::ReportUnhandledCommand(std::uint32_t lastId, std::uint32_t id,
                                             CommandStreamBuffer&)
{
    const std::string text = FormatString("Gfx command not handled: %d (Last command: %d)",
                                          static_cast<int>(id), static_cast<int>(lastId));
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

// Blocks until the worker has passed the given fence. The signed difference keeps the test right
// when the counter wraps: with fence 2 and 0xFFFFFFFF passed, the difference is 3, so it waits,
// where a plain comparison would call the fence passed. This holds as long as the two values are
// less than 2^31 apart.
void GfxDeviceWorker::WaitOnCPUFence(std::uint32_t fence)
{
    // The loop tests again after each signal, because a signal may belong to an earlier fence. The
    // acquire load pairs with the release in kGfxCmd_InsertCPUFence, so work done before the fence
    // is visible to the waiting thread.
    while (static_cast<std::int32_t>(fence - m_FencesPassed.load(std::memory_order_acquire)) > 0)
        m_CPUFenceSemaphore.WaitForSignal();
}

// Reads the copy made by the last kGfxCmd_SynchronizeStats and not the device's live counters,
// which belong to the render thread. The mutex keeps the two copies from overlapping.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    AutoLock lock(m_StatsMutex);
    stats.CopyRenderThreadPart(m_StatsSnapshot);
}

// Finds a command's data block in one of three ways: by an address in the stream, in place in the
// stream, or gathered in m_Scratch. The stream data read so far is given back on the way, so
// callers copy their record by value before they call this. The result must be used before the
// next read, release or use of m_Scratch.
const void* GfxDeviceWorker::ReadBufferData(CommandStreamBuffer& stream, int size, bool byPointer)
{
    // Only the address travels through the stream here. The memory behind it belongs to the client
    // and has to stay valid until this command is done with it.
    if (byPointer)
    {
        const void* data = nullptr;
        stream.ReadValue(data);
        stream.ReleaseReadData();
        return data;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(size);
    // A block up to the threshold lies in one piece in the stream. Inside a display list that
    // holds for every size, since the list's bytes are one block of memory that is read through a
    // view. The release comes before the read, so the returned pointer is not part of what is
    // given back.
    if (bytes <= stream.GetStreamingThreshold() || m_Depth > 0)
    {
        stream.ReleaseReadData();
        return stream.GetReadPointer(bytes, 4);
    }
    // A larger block arrives in pieces of at most kBufferDataChunkBytes, which the client can
    // write while the worker reads, so the block may be larger than the ring. The pieces are
    // joined here because the device expects one continuous array.
    m_Scratch.resize(bytes);
    stream.ReadStreamingData(m_Scratch.data(), bytes, 4, kBufferDataChunkBytes);
    return m_Scratch.data();
}

namespace
{
// Copies the value out, so it stays usable after the stream memory is released. The value starts
// zeroed because the result of ReadValue is not looked at.
template <typename T> T ReadRecord(CommandStreamBuffer& stream)
{
    T value{};
    stream.ReadValue(value);
    return value;
}

template <typename T>
const T* ReadArray(CommandStreamBuffer& stream, std::uint32_t count, std::uint32_t alignment)
{
    // The result points into the stream without a copy, so it must be used before ReleaseReadData.
    // The count is in elements: three floats take 12 bytes, and a byte flag that fills a 4-byte
    // slot is read as 4 elements of one byte.
    return static_cast<const T*>(stream.GetReadPointer(count * sizeof(T), alignment));
}

// A name's text with its zero, in a reservation rounded up to 4 bytes.
const char* ReadNameText(CommandStreamBuffer& stream, std::int32_t length)
{
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, while 8 stays 8. The client
    // must reserve the same rounded size, or the next command id is read from the wrong place.
    const auto reserved = (static_cast<std::uint32_t>(length) + 3u) & ~3u;
    return static_cast<const char*>(stream.GetReadPointer(reserved, 4));
}

// The state entry's real state, stored by its creation command.
template <typename Entry> auto RealStateOf(const Entry* entry)
{
    // A null entry becomes a null state, so the client can pass null through to the device. The
    // real state is filled in by the creation command, which must come earlier in the stream.
    return entry != nullptr ? entry->realState : nullptr;
}

// The worker's half of a buffer write: the range is checked against the real
// buffer after the data is consumed, so the next command is read correctly.
template <typename Proxy, typename Begin, typename End>
void ReplayBufferWrite(GfxDeviceWorker& worker, CommandStreamBuffer& stream, const char* message,
                       Begin begin, End end)
{
    const auto record = ReadRecord<BufferWriteRecord>(stream);
    const void* data = worker.ReadBufferData(stream, static_cast<int>(record.bytesWritten), false);
    auto* proxy = static_cast<Proxy*>(record.proxy);
    // A missing proxy, or one whose real buffer was not created, counts as a buffer of size 0, so
    // writing any bytes to it fails the range check below.
    auto* real = proxy != nullptr ? proxy->realBuffer : nullptr;
    const std::uint64_t size = real != nullptr ? real->GetSizeBytes() : 0;
    // With a size of 100, an offset of 90 and 20 bytes, the sum of 110 is rejected. The two single
    // tests catch values so large that their sum wraps around to a small number.
    if (record.offset + record.bytesWritten > size || record.offset > size ||
        record.bytesWritten > size)
    {
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    void* destination = begin(real, record.offset, record.bytesWritten);
    if (destination == nullptr || data == nullptr)
        return;
    std::memcpy(destination, data, record.bytesWritten);
    // The end call gets the number of bytes really written, which can be less than the size of the
    // buffer.
    end(real, record.bytesWritten);
}

template <typename Proxy, typename Update>
void ReplayBufferUpdate(GfxDeviceWorker& worker, CommandStreamBuffer& stream, Update update)
{
    const auto record = ReadRecord<BufferUpdateRecord>(stream);
    // Without data nothing more is read and the device gets null together with the size. Bit 0 of
    // the flags says that the stream holds an address instead of the bytes themselves.
    const void* data = record.hasData != 0
                           ? worker.ReadBufferData(stream, static_cast<int>(record.sizeBytes),
                                                   (record.flags & 1) != 0)
                           : nullptr;
    auto* proxy = static_cast<Proxy*>(record.proxy);
    // Tested after the data was read, so an update for a missing buffer is dropped and the stream
    // stays in step.
    if (proxy != nullptr && proxy->realBuffer != nullptr)
        update(proxy->realBuffer, record.first, record.second,
               static_cast<std::size_t>(record.sizeBytes), data,
               static_cast<std::uint32_t>(record.flags));
}
} // namespace

// Runs the commands that map to calls on the real device. It returns false for an id it does not
// know, without reading anything, and the caller reports it. A new case must read its fields with
// the sizes and alignments used by the writer. Two reads should not share one argument list, as
// C++ does not fix the order in which arguments are evaluated.
bool GfxDeviceWorker::RunDeviceCommand(std::uint32_t id, CommandStreamBuffer& stream)
{
    GfxThreadableDevice& device = *m_RealDevice;
    switch (id)
    {
    case kGfxCmd_InvalidateState:
        device.InvalidateState();
        return true;
    case kGfxCmd_SetIntegerHint:
        device.SetIntegerHint(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_Clear:
    {
        // The record is used in place in the stream, so it is released after the call to Clear and
        // not before.
        const auto* record = static_cast<const ClearRecord*>(stream.GetReadPointer(28, 4));
        device.Clear(record->flags, record->color, record->depth, record->stencil);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_SetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(ReadRecord<std::int32_t>(stream) != 0);
        return true;
    case kGfxCmd_BlendBarrier:
        device.BlendBarrier();
        return true;
    case kGfxCmd_CreateBlendState:
    {
        // The stream carries the address of an entry that the client made, and the result is
        // written back into it. The set commands read it later on this same thread, so the
        // stream's order is all that is needed to have it ready. The three other state creations
        // work the same way.
        auto* entry = ReadRecord<ThreadedBlendState*>(stream);
        entry->realState = device.CreateBlendState(entry->source);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CreateDepthState:
    {
        auto* entry = ReadRecord<ThreadedDepthState*>(stream);
        entry->realState = device.CreateDepthState(entry->source);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CreateStencilState:
    {
        auto* entry = ReadRecord<ThreadedStencilState*>(stream);
        entry->realState = device.CreateStencilState(entry->source);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CreateRasterState:
    {
        auto* entry = ReadRecord<ThreadedRasterState*>(stream);
        entry->realState = device.CreateRasterState(entry->source);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_SetBlendState:
        device.SetBlendState(RealStateOf(ReadRecord<const ThreadedBlendState*>(stream)));
        return true;
    case kGfxCmd_SetRasterState:
        device.SetRasterState(RealStateOf(ReadRecord<const ThreadedRasterState*>(stream)));
        return true;
    case kGfxCmd_SetDepthState:
        device.SetDepthState(RealStateOf(ReadRecord<const ThreadedDepthState*>(stream)));
        return true;
    case kGfxCmd_SetStencilState:
    {
        // Read into a local first, since the entry comes before the integer in the stream and the
        // order of two reads inside the call below would not be fixed.
        const auto* entry = ReadRecord<const ThreadedStencilState*>(stream);
        device.SetStencilState(RealStateOf(entry), ReadRecord<std::int32_t>(stream));
        return true;
    }
    case kGfxCmd_SetSRGBWrite:
        device.SetSRGBWrite(ReadRecord<std::int32_t>(stream) != 0);
        return true;
    case kGfxCmd_SetUserBackfaceMode:
        device.SetUserBackfaceMode(ReadRecord<std::int32_t>(stream) != 0);
        return true;
    case kGfxCmd_SetForceCullMode:
        device.SetForceCullMode(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_SetWireframe:
        device.SetWireframe(ReadRecord<std::int32_t>(stream) != 0);
        return true;
    case kGfxCmd_SetWorldMatrix:
        device.SetWorldMatrix(*ReadArray<Matrix4x4f>(stream, 1, 4));
        return true;
    case kGfxCmd_SetViewMatrix:
        device.SetViewMatrix(*ReadArray<Matrix4x4f>(stream, 1, 4));
        return true;
    case kGfxCmd_SetProjectionMatrix:
        device.SetProjectionMatrix(*ReadArray<Matrix4x4f>(stream, 1, 4));
        return true;
    case kGfxCmd_SetLODFade:
        device.SetLODFade(ReadRecord<float>(stream));
        return true;
    case kGfxCmd_SetInvertFrontFace:
        // The flag takes a whole 4-byte slot, of which the first byte is tested. Reading a single
        // byte would leave the stream three bytes short.
        device.SetInvertFrontFace(*ReadArray<std::uint8_t>(stream, 4, 4) != 0);
        return true;
    case kGfxCmd_SetViewport:
        device.SetViewport(*ReadArray<GfxRectInt>(stream, 1, 4));
        return true;
    case kGfxCmd_SetScissorRect:
        device.SetScissorRect(*ReadArray<GfxRectInt>(stream, 1, 4));
        return true;
    case kGfxCmd_DisableScissor:
        device.DisableScissor();
        return true;
    case kGfxCmd_SetTextures:
    {
        const auto* header = ReadArray<std::int32_t>(stream, 2, 4);
        const std::int32_t stage = header[0];
        const std::int32_t count = header[1];
        const auto* bindings =
            ReadArray<GfxTextureBinding>(stream, static_cast<std::uint32_t>(count), 4);
        device.SetTextures(stage, count, bindings);
        return true;
    }
    case kGfxCmd_SetTextureParams:
    {
        const auto r = ReadRecord<TextureParamsRecord>(stream);
        device.SetTextureParams(r.texture, r.dimension, r.filter, r.wrap, r.anisotropy, r.mipBias,
                                r.hasMips != 0, r.colorSpace);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ApplyShaderPropertyBlock:
    {
        const auto* counts = ReadArray<std::int32_t>(stream, 2, 4);
        const std::int32_t descCount = counts[0];
        const std::int32_t valueCount = counts[1];
        const auto* descs =
            ReadArray<ShaderPropertyBlockDesc>(stream, static_cast<std::uint32_t>(descCount), 4);
        // The count is in 32-bit words, not in bytes: 16 values take 64 bytes of the stream.
        const auto* values =
            ReadArray<std::uint32_t>(stream, static_cast<std::uint32_t>(valueCount), 4);
        // The descriptors stay a view of the stream while the block lives.
        ShaderPropertyBlock block;
        block.InitFromArrays(descs, descCount, values, valueCount);
        device.ApplyShaderPropertyBlock(block);
        return true;
    }
    case kGfxCmd_SetShadersMainThread:
    {
        const auto* record = static_cast<const SetShadersRecord*>(
            stream.GetReadPointer(sizeof(SetShadersRecord), 8));
        const std::uint8_t* values[kShaderTypeCount] = {};
        // A stage with a size of 0 has no block in the stream and keeps its null pointer. With
        // sizes of 64 and 0 for the first two stages, 64 bytes are read for the first and nothing
        // for the second, and the next block belongs to a later stage.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            if (record->valueSizes[stage] > 0)
                values[stage] = ReadArray<std::uint8_t>(
                    stream, static_cast<std::uint32_t>(record->valueSizes[stage]), 4);
        device.SetShadersThreadable(record->programs, record->params, values);
        return true;
    }
    case kGfxCmd_DestroySubProgram:
        device.DestroySubProgram(ReadRecord<Glintform::SubProgram*>(stream));
        return true;
    case kGfxCmd_RegisterConstantBuffer:
    {
        const auto name = ReadRecord<std::int32_t>(stream);
        device.RegisterConstantBuffer(name, ReadRecord<std::int32_t>(stream));
        return true;
    }
    case kGfxCmd_CreateIndexBuffer:
    {
        // The client already holds the proxy and may have recorded commands with it. They find the
        // real buffer through the proxy when they are replayed, which works because this command
        // is ahead of them in the stream.
        auto* proxy = ReadRecord<ThreadedIndexBuffer*>(stream);
        proxy->realBuffer = device.CreateIndexBuffer();
        return true;
    }
    case kGfxCmd_CreateVertexBuffer:
    {
        auto* proxy = ReadRecord<ThreadedVertexBuffer*>(stream);
        proxy->realBuffer = device.CreateVertexBuffer();
        return true;
    }
    case kGfxCmd_UpdateIndexBuffer:
        ReplayBufferUpdate<ThreadedIndexBuffer>(
            *this, stream, [&](auto... args) { device.UpdateIndexBuffer(args...); });
        return true;
    case kGfxCmd_UpdateVertexBuffer:
        ReplayBufferUpdate<ThreadedVertexBuffer>(
            *this, stream, [&](auto... args) { device.UpdateVertexBuffer(args...); });
        return true;
    case kGfxCmd_EndIndexBufferWrite:
        // Both the begin and the end of the real write happen in this one command, because the
        // data arrives complete with it. The real buffer is therefore not left open between two
        // commands.
        ReplayBufferWrite<ThreadedIndexBuffer>(
            *this, stream, "Illegal offset/size in BeginWriteIndices()",
            [&](IndexBuffer* b, std::size_t o, std::size_t s)
            { return device.BeginIndexBufferWrite(b, o, s); },
            [&](IndexBuffer* b, std::size_t n) { device.EndIndexBufferWrite(b, n); });
        return true;
    case kGfxCmd_EndVertexBufferWrite:
        ReplayBufferWrite<ThreadedVertexBuffer>(
            *this, stream, "Illegal offset/size in BeginWriteVertices()",
            [&](VertexBuffer* b, std::size_t o, std::size_t s)
            { return device.BeginVertexBufferWrite(b, o, s); },
            [&](VertexBuffer* b, std::size_t n) { device.EndVertexBufferWrite(b, n); });
        return true;
    case kGfxCmd_DeleteIndexBuffer:
    {
        // The proxy is deleted here, on the worker's side, because commands recorded earlier may
        // still point to it, and by now they have all been run. No later command may name this
        // proxy.
        auto* proxy = ReadRecord<ThreadedIndexBuffer*>(stream);
        if (proxy->realBuffer != nullptr)
            device.DeleteIndexBuffer(proxy->realBuffer);
        delete proxy;
        return true;
    }
    case kGfxCmd_DeleteVertexBuffer:
    {
        auto* proxy = ReadRecord<ThreadedVertexBuffer*>(stream);
        if (proxy->realBuffer != nullptr)
            device.DeleteVertexBuffer(proxy->realBuffer);
        delete proxy;
        return true;
    }
    case kGfxCmd_GetVertexDeclaration:
    {
        auto* entry = ReadRecord<ThreadedVertexDeclaration*>(stream);
        entry->realDeclaration =
            device.GetVertexDeclaration(*ReadArray<VertexChannelLayout>(stream, 1, 4));
        return true;
    }
    case kGfxCmd_DrawBuffers:
    {
        // The header gives the sizes of the two arrays behind it, streams first and then ranges.
        // Each stream source takes 16 bytes, so 3 streams reserve 48. The header is used again in
        // the draw call, so nothing is released until the end.
        const auto* header = static_cast<const DrawBuffersRecord*>(stream.GetReadPointer(64, 8));
        const int streamCount = header->streamCount;
        const int rangeCount = header->rangeCount;
        const auto* streams = static_cast<const VertexStreamSource*>(
            stream.GetReadPointer(static_cast<std::uint32_t>(streamCount) * 16u, 8));
        const auto* ranges =
            ReadArray<DrawBuffersRange>(stream, static_cast<std::uint32_t>(rangeCount), 4);
        // The stream sources name the client's buffers, so a translated copy is built for the
        // device. When the mapping fails the draw is left out, but both arrays have been read by
        // then and the next command is found correctly.
        VertexStreamSource real[kMaxThreadedDrawStreams];
        if (MapDrawStreams(streams, streamCount, real))
            device.DrawBuffers(RealBufferOf(header->indexBuffer), real, streamCount, ranges,
                               rangeCount, RealDeclarationOf(header->declaration),
                               header->channels);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ScheduleSkinningJobs:
    case kGfxCmd_ScheduleSkinningJobsWithArg:
    {
        const auto function = ReadRecord<SkinningJobFunction>(stream);
        const auto count = ReadRecord<std::int32_t>(stream);
        // The cast allows the records to be changed in place in the stream memory, which saves a
        // copy. They are read for both ids, but are mapped just for kGfxCmd_ScheduleSkinningJobs.
        auto* records = const_cast<SkinningJobRecord*>(
            ReadArray<SkinningJobRecord>(stream, static_cast<std::uint32_t>(count), 8));
        if (id == kGfxCmd_ScheduleSkinningJobs)
        {
            MapSkinningRecords(records, count);
            device.ScheduleSkinningJobs(function, records, count);
        }
        else
        {
            // These two values follow the records in the second form alone. They go into locals
            // one after the other, so the reading order is fixed.
            const auto topology = static_cast<GfxPrimitiveType>(ReadRecord<std::int32_t>(stream));
            ChunkHandle chunk = ReadRecord<ChunkHandle>(stream);
            device.ScheduleSkinningJobsWithArg(function, records, count, topology, chunk);
        }
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CompleteSkinningJob:
        device.CompleteSkinningSlotOf(ReadRecord<std::uint32_t>(stream));
        return true;
    case kGfxCmd_CompleteAllSkinningJobs:
        device.CompleteAllSkinningJobs();
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_ResetDynamicResources:
        device.ResetDynamicResources();
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_AddBatchStats:
    {
        const auto r = ReadRecord<ThreeValuesRecord>(stream);
        device.AddBatchStats(r.values[0], r.values[1], r.values[2]);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_AddDrawStats:
    {
        const auto r = ReadRecord<ThreeValuesRecord>(stream);
        device.AddDrawStats(r.values[0], r.values[1], r.values[2]);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_IncrementSetPassCalls:
        device.IncrementSetPassCalls();
        return true;
    case kGfxCmd_BeginDynamicBatching:
    {
        const auto* r = ReadArray<BeginBatchingRecord>(stream, 1, 8);
        device.BeginDynamicBatching(r->channels, r->channelMask, r->stride,
                                    RealDeclarationOf(r->declaration), r->maxVertices,
                                    r->maxIndices, static_cast<GfxPrimitiveType>(r->topology));
        return true;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        const auto* r = ReadArray<BatchMeshRecord>(stream, 1, 8);
        device.DynamicBatchMesh(r->matrix, r->vertices, r->firstVertex, r->vertexCount, r->indices,
                                r->indexCount, r->transformFlags);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DynamicBatchVertexGroups:
    {
        // Each count stands directly before the array it sizes: the groups and their count, then
        // the words and theirs, and the two totals at the end. The separate reads have to stay in
        // this order.
        const auto groupCount = ReadRecord<std::int32_t>(stream);
        const auto* groups =
            ReadArray<BatchVertexGroup>(stream, static_cast<std::uint32_t>(groupCount), 8);
        const auto wordCount = ReadRecord<std::uint64_t>(stream);
        const auto* words =
            ReadArray<std::uint32_t>(stream, static_cast<std::uint32_t>(wordCount), 4);
        const auto verticesAdded = ReadRecord<std::uint64_t>(stream);
        const auto indicesAdded = ReadRecord<std::uint64_t>(stream);
        device.DynamicBatchVertexGroups(groups, groupCount, words, wordCount, verticesAdded,
                                        indicesAdded);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DynamicBatchSprite:
    {
        const auto* r = ReadArray<BatchSpriteRecord>(stream, 1, 8);
        device.DynamicBatchSprite(&r->matrix, r->sprite, r->vertexCount, r->indices, r->indexCount,
                                  r->flags);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_EndDynamicBatching:
        device.EndDynamicBatching(ReadRecord<std::uint32_t>(stream));
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_ReleaseSharedMeshData:
        // The qualified name calls the GfxDevice version directly, even if the back end's class
        // overrides it. The two release commands below do the same.
        device.GfxDevice::ReleaseSharedMeshData(ReadRecord<ThreadSharedObject*>(stream));
        return true;
    case kGfxCmd_ReleaseSharedTextureData:
        device.GfxDevice::ReleaseSharedTextureData(ReadRecord<ThreadSharedObject*>(stream));
        return true;
    case kGfxCmd_ReleaseAsyncCommandArg:
        device.GfxDevice::ReleaseAsyncCommandArg(ReadRecord<ThreadSharedObject*>(stream));
        return true;
    case kGfxCmd_CreateGPUSkinPoseBuffer:
    {
        auto* proxy = ReadRecord<ThreadedGPUSkinPoseBuffer*>(stream);
        proxy->realBuffer = device.CreateGPUSkinPoseBuffer();
        return true;
    }
    case kGfxCmd_DeleteGPUSkinPoseBuffer:
    {
        auto* proxy = ReadRecord<ThreadedGPUSkinPoseBuffer*>(stream);
        if (proxy->realBuffer != nullptr)
            device.DeleteGPUSkinPoseBuffer(proxy->realBuffer);
        delete proxy;
        return true;
    }
    case kGfxCmd_UpdateSkinPoseBuffer:
    {
        auto* proxy = ReadRecord<ThreadedGPUSkinPoseBuffer*>(stream);
        const auto boneCount = ReadRecord<std::int32_t>(stream);
        // The size follows from the bone count: 30 bones of 64 bytes make 1920. The poses are read
        // before the real buffer is tested, so a missing buffer does not leave them in the stream.
        const void* poses =
            ReadBufferData(stream, boneCount * static_cast<int>(sizeof(Matrix4x4f)), false);
        if (proxy->realBuffer != nullptr)
            device.UpdateSkinPoseBuffer(proxy->realBuffer, static_cast<const Matrix4x4f*>(poses),
                                        boneCount);
        return true;
    }
    case kGfxCmd_SkinOnGPU:
    {
        const auto r = ReadRecord<SkinOnGPURecord>(stream);
        // A copy is made because its buffer is replaced by the real one, while the record read
        // from the stream stays unchanged.
        VertexStreamSource source = r.source;
        source.buffer = RealBufferOf(source.buffer);
        device.SkinOnGPU(source, RealBufferOf(r.skinData), RealPoseBufferOf(r.pose),
                         RealBufferOf(r.destination), r.vertexCount, r.bonesPerVertex,
                         r.channelMask, r.executeNow != 0);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_SetRenderTargets:
        // The setup names the client's surfaces, and the device must get its own, so they are
        // exchanged before the call.
        device.SetRenderTargets(MapRenderTargets(ReadRecord<RenderTargetSetup>(stream), device));
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_CreateRenderColorSurface:
    {
        // The client made this surface object and can already use it in commands. The real surface
        // is attached here, and later commands reach it through GetRealSurface or RealSurfaceOf.
        auto* surface = ReadRecord<ThreadedRenderSurface*>(stream);
        const auto r = ReadRecord<ColorSurfaceRecord>(stream);
        surface->SetRealSurface(
            device.CreateRenderColorSurface(r.texture, r.width, r.height, r.samples, r.depthSlices,
                                            r.dimension, r.format, r.createFlags));
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CreateRenderDepthSurface:
    {
        auto* surface = ReadRecord<ThreadedRenderSurface*>(stream);
        const auto r = ReadRecord<DepthSurfaceRecord>(stream);
        surface->SetRealSurface(device.CreateRenderDepthSurface(
            r.texture, r.width, r.height, r.samples, r.dimension, r.depthFormat, r.createFlags));
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DestroyRenderSurface:
    {
        auto* surface = ReadRecord<ThreadedRenderSurface*>(stream);
        RenderSurfaceBase* real = surface->GetRealSurface();
        // A surface may have no real counterpart, for instance when the device did not return one.
        // The client's object is still deleted here, after the last command that could use it.
        if (real != nullptr)
            device.DestroyRenderSurface(real);
        delete surface;
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DiscardContents:
    {
        RenderSurfaceBase* real = RealSurfaceOf(ReadRecord<ThreadedRenderSurface*>(stream));
        if (real != nullptr)
            device.DiscardContents(real);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ResolveColorSurface:
    {
        auto* source = ReadRecord<RenderSurfaceBase*>(stream);
        auto* destination = ReadRecord<RenderSurfaceBase*>(stream);
        device.ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination));
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        // Both pointers come from one reservation, while kGfxCmd_ResolveColorSurface reads two.
        // The forms cannot be exchanged on one side alone, because the ring may start again
        // between two reservations.
        const auto* surfaces = ReadArray<RenderSurfaceBase*>(stream, 2, 8);
        device.ResolveDepthIntoTexture(RealSurfaceOf(surfaces[0]), RealSurfaceOf(surfaces[1]));
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_AllocRenderSurface:
    {
        auto* surface = ReadRecord<ThreadedRenderSurface*>(stream);
        const bool color = *ReadArray<std::uint8_t>(stream, 4, 4) != 0;
        surface->SetRealSurface(device.AllocRenderSurface(color));
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_CopyRenderSurface:
    {
        auto* to = ReadRecord<ThreadedRenderSurface*>(stream);
        const auto* from = ReadRecord<const ThreadedRenderSurface*>(stream);
        RenderSurfaceBase* realTo = to->GetRealSurface();
        RenderSurfaceBase* realFrom = from->GetRealSurface();
        if (realTo != nullptr && realFrom != nullptr)
            device.CopyRenderSurface(realTo, realFrom);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        auto* surface = ReadRecord<ThreadedRenderSurface*>(stream);
        if (RenderSurfaceBase* real = surface->GetRealSurface(); real != nullptr)
            device.DeallocRenderSurface(real);
        delete surface;
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_NotifySurfaceRendered:
    {
        const auto r = ReadRecord<SurfaceRenderedRecord>(stream);
        device.NotifySurfaceRendered(RealSurfaceOf(static_cast<RenderSurfaceBase*>(r.surface)),
                                     r.dimension, r.face);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_RegisterNativeTexture:
    {
        const auto r = ReadRecord<NativeTextureRecord>(stream);
        device.RegisterNativeTexture(r.texture, static_cast<std::intptr_t>(r.nativeHandle),
                                     r.further);
        return true;
    }
    case kGfxCmd_UnregisterNativeTexture:
        device.UnregisterNativeTexture(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_UploadTexture2D:
    {
        const auto r = ReadRecord<UploadTexture2DRecord>(stream);
        // Bit 0 of the upload flags says that the stream holds the address of the pixels and not
        // the pixels. In that case the client's memory has to last until the upload call has
        // returned.
        const auto* data = static_cast<const std::uint8_t*>(
            ReadBufferData(stream, r.dataSize, (r.uploadFlags & 1) != 0));
        device.UploadTexture2D(r.texture, r.dimension, data, static_cast<std::size_t>(r.dataSize),
                               r.width, r.height, r.format, r.mipCount, r.uploadFlags, r.usageMode,
                               r.colorSpace);
        // Comes after the upload, because the data may lie in m_Scratch. Texture data can be
        // large, so the memory is given back at once instead of being kept for the next command.
        FreeScratch();
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        const auto r = ReadRecord<UploadSubData2DRecord>(stream);
        // Partial updates have no form by address, so the data is in the stream whatever its size.
        const auto* data =
            static_cast<const std::uint8_t*>(ReadBufferData(stream, r.dataSize, false));
        device.UploadTextureSubData2D(r.texture, data, static_cast<std::size_t>(r.dataSize),
                                      r.mipLevel, r.x, r.y, r.width, r.height, r.format,
                                      r.colorSpace);
        FreeScratch();
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_UploadTextureCube:
    {
        const auto r = ReadRecord<UploadTextureCubeRecord>(stream);
        const auto* data = static_cast<const std::uint8_t*>(
            ReadBufferData(stream, r.dataSize, (r.uploadFlags & 1) != 0));
        device.UploadTextureCube(r.texture, data, static_cast<std::size_t>(r.dataSize),
                                 static_cast<std::size_t>(r.faceDataSize), r.size, r.format,
                                 r.mipCount, r.uploadFlags, r.colorSpace);
        FreeScratch();
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_UploadTexture3D:
    {
        const auto r = ReadRecord<UploadTexture3DRecord>(stream);
        const auto* data = static_cast<const std::uint8_t*>(
            ReadBufferData(stream, r.dataSize, (r.uploadFlags & 1) != 0));
        device.UploadTexture3D(r.texture, data, static_cast<std::size_t>(r.dataSize), r.width,
                               r.height, r.depth, r.format, r.mipCount, r.uploadFlags);
        FreeScratch();
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DeleteTexture:
        device.DeleteTexture(ReadRecord<std::int32_t>(stream));
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_TextureQueryHook:
    {
        const auto r = ReadRecord<TextureQueryRecord>(stream);
        const std::int32_t* a = r.arguments;
        *r.result = device.TextureQueryHook(a[0], a[1], a[2], a[3], a[4], a[5]);
        stream.ReleaseReadData();
        // The result goes through a pointer to the client's memory, so the signal has to follow
        // the store. Nothing of the client's is touched after it, as the client may go on
        // immediately. The other commands that return a result keep the same order.
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_TextureDataHook:
    {
        const auto r = ReadRecord<TextureDataRecord>(stream);
        // A size of 0 means that no data follows, so nothing may be read and the device gets null.
        const void* data = r.dataSize != 0 ? ReadBufferData(stream, r.dataSize, false) : nullptr;
        device.TextureDataHook(r.texture, r.words[0], r.words[1], r.words[2], data, r.dataSize,
                               r.further);
        FreeScratch();
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_EndFrame:
        device.EndFrame();
        return true;
    case kGfxCmd_FinishRendering:
        device.FinishRendering();
        m_ClientSignal.Signal();
        return true;
    // The three-float immediate commands.
    case kGfxCmd_ImmediateVertex:
    case kGfxCmd_ImmediateNormal:
    case kGfxCmd_ImmediateTexCoordAll:
    {
        const auto* v = ReadArray<float>(stream, 3, 4);
        if (id == kGfxCmd_ImmediateVertex)
            device.ImmediateVertex(v[0], v[1], v[2]);
        else if (id == kGfxCmd_ImmediateNormal)
            device.ImmediateNormal(v[0], v[1], v[2]);
        else
            device.ImmediateTexCoordAll(v[0], v[1], v[2]);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ImmediateColor:
    {
        const auto c = ReadRecord<ColorRGBAf>(stream);
        device.ImmediateColor(c.r, c.g, c.b, c.a);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        const auto r = ReadRecord<ImmediateTexCoordRecord>(stream);
        device.ImmediateTexCoord(r.unit, r.x, r.y, r.z);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_ImmediateBegin:
    {
        const auto r = ReadRecord<ImmediateBeginRecord>(stream);
        // The channels are in the stream only when the flag is set. Reading them without it would
        // take the start of the next command.
        const ChannelAssigns* channels =
            r.hasChannels != 0 ? static_cast<const ChannelAssigns*>(stream.GetReadPointer(
                                     sizeof(ChannelAssigns), alignof(ChannelAssigns)))
                               : nullptr;
        device.ImmediateBegin(static_cast<GfxPrimitiveType>(r.topology), channels);
        return true;
    }
    case kGfxCmd_ImmediateEnd:
        device.ImmediateEnd();
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_SetGlobalDepthBias:
    {
        // Two reservations: the second may start the ring again.
        const float bias = ReadRecord<float>(stream);
        const float slopeBias = ReadRecord<float>(stream);
        device.SetGlobalDepthBias(bias, slopeBias);
        return true;
    }
    case kGfxCmd_CaptureScreenshot:
    {
        const auto r = ReadRecord<CaptureScreenshotRecord>(stream);
        *r.result = device.CaptureScreenshot(r.x, r.y, r.width, r.height, r.destination) ? 1 : 0;
        stream.ReleaseReadData();
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_ReadbackImage:
    {
        const auto r = ReadRecord<ReadbackImageRecord>(stream);
        *r.result = device.ReadbackImage(*r.image, r.x, r.y, r.width, r.height, r.destinationX,
                                         r.destinationY)
                        ? 1
                        : 0;
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        const auto r = ReadRecord<GrabRecord>(stream);
        device.GrabIntoRenderTexture(RealSurfaceOf(static_cast<RenderSurfaceBase*>(r.color)),
                                     RealSurfaceOf(static_cast<RenderSurfaceBase*>(r.depth)), r.x,
                                     r.y, r.width, r.height);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_RestoreBackendState:
        device.RestoreBackendState(ReadRecord<void*>(stream));
        m_ClientSignal.Signal();
        return true;
    case kGfxCmd_CreateGpuProgram:
    {
        const auto r = ReadRecord<CreateGpuProgramRecord>(stream);
        const std::string text(r.text);
        *r.result = device.CreateGpuProgram(text, *r.output);
        stream.ReleaseReadData();
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_ResetFrameStats:
        device.ResetFrameStats();
        return true;
    case kGfxCmd_BeginFrameStats:
        device.GetFrameStats().BeginTimer();
        // Starts the wait time at zero together with the timer, so that both cover the same span
        // when kGfxCmd_EndFrameStats compares them.
        stream.SetReaderWaitTime(0.0);
        return true;
    case kGfxCmd_EndFrameStats:
    {
        GfxDeviceStats& stats = device.GetFrameStats();
        stats.EndRenderThreadTimer();
        // The time the reader spent waiting for the client is no rendering work. With 10 ms on the
        // timer and 4 ms of waiting, 6 ms remain.
        stats.SubtractRenderThreadTime(stream.GetReaderWaitTime());
        return true;
    }
    case kGfxCmd_SaveFrameStats:
        device.SaveFrameStats();
        return true;
    case kGfxCmd_RestoreFrameStats:
        device.RestoreFrameStats();
        return true;
    case kGfxCmd_IssuePluginEvent:
        device.IssuePluginEvent(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_InvokeExternalRenderCallback:
    {
        const auto r = ReadRecord<ExternalCallbackRecord>(stream);
        device.InvokeExternalRenderCallback(r.callback, ReadRecord<std::int32_t>(stream));
        return true;
    }
    case kGfxCmd_SetComputeBufferData:
    {
        const auto buffer = ReadRecord<std::int32_t>(stream);
        const std::size_t size = ReadStreamedBlock(stream);
        // The size returned by ReadStreamedBlock is passed on, and not the size of m_Scratch,
        // which may be larger because of an earlier command.
        device.SetComputeBufferData(buffer, m_Scratch.data(), size);
        return true;
    }
    case kGfxCmd_GetComputeBufferData:
    {
        const auto buffer = ReadRecord<std::int32_t>(stream);
        const auto size = ReadRecord<std::uint64_t>(stream);
        void* destination = ReadRecord<void*>(stream);
        // The device writes directly into the client's memory, so the client must not read or free
        // it until the signal below.
        device.GetComputeBufferData(buffer, destination, static_cast<std::size_t>(size));
        stream.ReleaseReadData();
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_CopyComputeBufferCount:
    {
        const auto* v = ReadArray<std::int32_t>(stream, 3, 4);
        device.CopyComputeBufferCount(v[0], v[1], static_cast<std::uint32_t>(v[2]));
        return true;
    }
    case kGfxCmd_SetRandomWriteTargetTexture:
    case kGfxCmd_SetRandomWriteTargetBuffer:
    {
        const auto index = ReadRecord<std::int32_t>(stream);
        const auto target = ReadRecord<std::int32_t>(stream);
        if (id == kGfxCmd_SetRandomWriteTargetTexture)
            device.SetRandomWriteTargetTexture(index, target);
        else
            device.SetRandomWriteTargetBuffer(index, target);
        return true;
    }
    case kGfxCmd_ClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        return true;
    case kGfxCmd_CreateComputeBuffer:
    {
        const auto buffer = ReadRecord<std::int32_t>(stream);
        const auto count = ReadRecord<std::uint64_t>(stream);
        const auto stride = ReadRecord<std::uint64_t>(stream);
        const auto flags = ReadRecord<std::uint32_t>(stream);
        device.CreateComputeBuffer(buffer, static_cast<std::size_t>(count),
                                   static_cast<std::size_t>(stride), flags);
        return true;
    }
    case kGfxCmd_DestroyComputeBuffer:
        device.DestroyComputeBuffer(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_CreateComputeProgram:
    {
        auto* cell = ReadRecord<ThreadedComputeProgramCell*>(stream);
        const std::size_t size = ReadStreamedBlock(stream);
        // The real program is stored in a cell shared with the client. Binding, dispatch and
        // resolve read it from there, so they must come after this command.
        cell->real = device.CreateComputeProgram(m_Scratch.data(), size);
        return true;
    }
    case kGfxCmd_DestroyComputeProgram:
    {
        auto* cell = ReadRecord<ThreadedComputeProgramCell*>(stream);
        device.DestroyComputeProgram(cell->real);
        // The cell is freed after its real handle was used, and no later command may point to it.
        FreeComputeCell(cell);
        return true;
    }
    case kGfxCmd_ResolveComputeProgramResources:
    {
        const auto r = ReadRecord<ResolveComputeRecord>(stream);
        // The device fills the client's own objects through these pointers. The client waits for
        // the signal, which keeps them alive and unread until then.
        device.ResolveComputeProgramResources(r.cell->real, *r.kernel, *r.constantBuffers,
                                              *r.parameters, r.merge != 0);
        m_ClientSignal.Signal();
        return true;
    }
    case kGfxCmd_CreateComputeConstantBuffers:
    {
        const int count = ReadComputeCount(stream);
        ThreadedComputeConstantBufferCell* cells[kMaxComputeEntries] = {};
        int sizes[kMaxComputeEntries] = {};
        ComputeConstantBufferHandle handles[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            cells[i] = ReadRecord<ThreadedComputeConstantBufferCell*>(stream);
            // The size comes from the cell and not from the stream, so the client must have set it
            // before the command was sent.
            sizes[i] = cells[i]->sizeBytes;
        }
        device.CreateComputeConstantBuffers(count, sizes, handles);
        // The device makes all the buffers in one call, so the handles are written back to their
        // cells in a second pass, matched by index.
        for (int i = 0; i < count; ++i)
            cells[i]->real = handles[i];
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_DestroyComputeConstantBuffers:
    {
        const int count = ReadComputeCount(stream);
        ComputeConstantBufferHandle handles[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            // An empty cell leaves a zeroed handle at its index, so the other handles keep their
            // places and the count still holds.
            if (auto* cell = ReadRecord<ThreadedComputeConstantBufferCell*>(stream))
            {
                handles[i] = cell->real;
                FreeComputeCell(cell);
            }
        }
        device.DestroyComputeConstantBuffers(count, handles);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_UpdateComputeConstantBuffers:
    {
        const int count = ReadComputeCount(stream);
        const auto dirtyMask = ReadRecord<std::uint32_t>(stream);
        ComputeConstantBufferHandle handles[kMaxComputeEntries] = {};
        int sizes[kMaxComputeEntries] = {};
        int offsets[kMaxComputeEntries] = {};
        int bindPoints[kMaxComputeEntries] = {};
        for (int i = 0; i < count; ++i)
        {
            // The three numbers are read even when the cell is null, since the client writes them
            // for each entry. The handle then stays at its zeroed start value.
            if (auto* cell = ReadRecord<ThreadedComputeConstantBufferCell*>(stream))
                handles[i] = cell->real;
            sizes[i] = ReadRecord<std::int32_t>(stream);
            offsets[i] = ReadRecord<std::int32_t>(stream);
            bindPoints[i] = ReadRecord<std::int32_t>(stream);
        }
        // The buffer contents follow behind all the entries as one block. The sizes and offsets
        // gathered above are passed along with it, so the device can find each buffer's part.
        const std::size_t size = ReadStreamedBlock(stream);
        device.UpdateComputeConstantBuffers(count, handles, dirtyMask, size, m_Scratch.data(),
                                            sizes, offsets, bindPoints);
        stream.ReleaseReadData();
        return true;
    }
    case kGfxCmd_UpdateComputeResources:
        ReplayComputeResources(stream);
        stream.ReleaseReadData();
        return true;
    case kGfxCmd_BindComputeProgram:
        device.BindComputeProgram(ReadRecord<ThreadedComputeProgramCell*>(stream)->real);
        return true;
    case kGfxCmd_DispatchComputeProgram:
    {
        auto* cell = ReadRecord<ThreadedComputeProgramCell*>(stream);
        const auto* groups = ReadArray<std::uint32_t>(stream, 3, 4);
        device.DispatchComputeProgram(cell->real, groups[0], groups[1], groups[2]);
        return true;
    }
    case kGfxCmd_DrawNullGeometry:
    case kGfxCmd_DrawNullGeometryIndirect:
    {
        const auto* v = ReadArray<std::int32_t>(stream, 3, 4);
        const auto topology = static_cast<GfxPrimitiveType>(v[0]);
        if (id == kGfxCmd_DrawNullGeometry)
            device.DrawNullGeometry(topology, v[1], v[2]);
        else
            device.DrawNullGeometryIndirect(topology, v[1], static_cast<std::uint32_t>(v[2]));
        return true;
    }
    case kGfxCmd_SetStereoTarget:
        device.SetStereoTarget(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_StereoDeviceCall10:
        device.StereoDeviceCall10(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_StereoDeviceCall12:
        device.StereoDeviceCall12(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_StereoDeviceCall11:
        device.StereoDeviceCall11(ReadRecord<std::int32_t>(stream));
        return true;
    case kGfxCmd_SetTextureName:
    {
        const auto r = ReadRecord<TextureNameRecord>(stream);
        device.SetTextureName(r.texture, ReadNameText(stream, r.length));
        return true;
    }
    case kGfxCmd_SetRenderSurfaceName:
    case kGfxCmd_SetVertexBufferName:
    case kGfxCmd_SetIndexBufferName:
    case kGfxCmd_SetGpuProgramName:
    {
        const auto r = ReadRecord<ObjectNameRecord>(stream);
        const char* name = ReadNameText(stream, r.length);
        // What the pointer refers to depends on the id. Surfaces and buffers are the client's
        // objects and are translated to the real ones, while a program is already the device's own
        // and is passed as it is.
        void* object = const_cast<void*>(r.object);
        if (id == kGfxCmd_SetRenderSurfaceName)
            device.SetRenderSurfaceName(RealSurfaceOf(static_cast<RenderSurfaceBase*>(object)),
                                        name);
        else if (id == kGfxCmd_SetVertexBufferName)
            device.SetVertexBufferName(RealBufferOf(static_cast<VertexBuffer*>(object)), name);
        else if (id == kGfxCmd_SetIndexBufferName)
            device.SetIndexBufferName(RealBufferOf(static_cast<IndexBuffer*>(object)), name);
        else
            device.SetGpuProgramName(static_cast<GpuProgram*>(object), name);
        return true;
    }
    case kGfxCmd_SetActiveDisplay:
        device.SetActiveDisplay(ReadRecord<std::int32_t>(stream));
        return true;
    default:
        // Tells RunCommand to report the id; nothing has been read for it.
        return false;
    }
}

// Reads a 64-bit size and then the block, which is gathered in m_Scratch whatever its size. Just
// the returned number of bytes at the front is valid, and only until m_Scratch is used again. The
// size is narrowed to 32 bits for the stream, so a block has to be smaller than 4 GiB.
std::size_t GfxDeviceWorker::ReadStreamedBlock(CommandStreamBuffer& stream)
{
    const auto size = static_cast<std::size_t>(ReadRecord<std::uint64_t>(stream));
    // The scratch array grows and is kept for the next compute command.
    if (m_Scratch.size() < size)
        m_Scratch.resize(size);
    stream.ReadStreamingData(m_Scratch.data(), static_cast<std::uint32_t>(size), 4,
                             kBufferDataChunkBytes);
    return size;
}

int GfxDeviceWorker::ReadComputeCount(CommandStreamBuffer& stream)
{
    // The client writes at most the array size; a larger count cannot be
    // gathered, so the stream is past saving.
    const auto count = ReadRecord<std::int32_t>(stream);
    // The limit itself is allowed, since it fills the callers' fixed arrays exactly. For any other
    // count the function returns 0, so the callers' loops do not run and nothing is written
    // outside the arrays.
    if (count >= 0 && count <= kMaxComputeEntries)
        return count;
    ReportLogMessage("Compute command with more entries than the worker gathers", 0, __FILE__,
                     __LINE__, kLogModeError, 0);
    return 0;
}

// Reads three groups in a fixed order, textures, read buffers and write targets, each as a count
// followed by its entries. The stream stores the fields of one entry side by side, while the
// device wants one array for each field, so they are spread out here.
void GfxDeviceWorker::ReplayComputeResources(CommandStreamBuffer& stream)
{
    TextureID textures[kMaxComputeEntries] = {};
    std::int32_t dimensions[kMaxComputeEntries] = {};
    std::uint32_t unitWords[kMaxComputeEntries] = {};
    std::uint32_t samplerWords[kMaxComputeEntries] = {};
    ComputeTextureList textureList;
    textureList.count = ReadComputeCount(stream);
    for (int i = 0; i < textureList.count; ++i)
    {
        textures[i] = ReadRecord<std::int32_t>(stream);
        dimensions[i] = ReadRecord<std::int32_t>(stream);
        unitWords[i] = ReadRecord<std::uint32_t>(stream);
        samplerWords[i] = ReadRecord<std::uint32_t>(stream);
    }
    // The list holds pointers to the local arrays and no copies. They are valid until this
    // function returns, which is after the device call at its end.
    textureList.textures = textures;
    textureList.dimensions = dimensions;
    textureList.unitWords = unitWords;
    textureList.samplerWords = samplerWords;

    ComputeBufferID readBuffers[kMaxComputeEntries] = {};
    std::int32_t bindings[kMaxComputeEntries] = {};
    ComputeCounterBinding readCounters[kMaxComputeEntries];
    ComputeReadBufferList readList;
    readList.count = ReadComputeCount(stream);
    for (int i = 0; i < readList.count; ++i)
    {
        readBuffers[i] = ReadRecord<std::int32_t>(stream);
        bindings[i] = ReadRecord<std::int32_t>(stream);
        readCounters[i] = ReadRecord<ComputeCounterBinding>(stream);
    }
    readList.buffers = readBuffers;
    readList.bindings = bindings;
    readList.counters = readCounters;

    ComputeBufferID writeBuffers[kMaxComputeEntries] = {};
    TextureID writeTextures[kMaxComputeEntries] = {};
    std::uint32_t indexWords[kMaxComputeEntries] = {};
    ComputeCounterBinding writeCounters[kMaxComputeEntries];
    ComputeWriteTargetList writeList;
    writeList.count = ReadComputeCount(stream);
    for (int i = 0; i < writeList.count; ++i)
    {
        // Each write target carries both a buffer and a texture id in the stream, so both are read
        // whichever of them is in use.
        writeBuffers[i] = ReadRecord<std::int32_t>(stream);
        writeTextures[i] = ReadRecord<std::int32_t>(stream);
        indexWords[i] = ReadRecord<std::uint32_t>(stream);
        writeCounters[i] = ReadRecord<ComputeCounterBinding>(stream);
    }
    writeList.buffers = writeBuffers;
    writeList.textures = writeTextures;
    writeList.indexWords = indexWords;
    writeList.counters = writeCounters;
    m_RealDevice->UpdateComputeResources(textureList, readList, writeList);
}

void GfxDeviceWorker::FreeScratch()
{
    // The swap with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(m_Scratch);
}

// Runs one command from the given stream. The commands handled here change the worker's own state,
// such as its depth, fences, quit flag or ownership, or wake a waiting thread. A display list call
// or end changes m_CurrentStream, so the next command may come from another stream than this one.
void GfxDeviceWorker::RunCommand(CommandStreamBuffer& stream)
{
    std::uint32_t id = 0;
    if (!stream.ReadValue(id))
    {
        // A recorded list read past its end; nothing more can come from it.
        m_Quit = true;
        return;
    }
    GfxThreadableDevice& device = *m_RealDevice;
    switch (id)
    {
    case kGfxCmd_BeginFrame:
        device.BeginFrame();
        break;
    case kGfxCmd_PresentFrame:
    {
        PresentFrameRecord record{};
        stream.ReadValue(record);
        // The region's bytes are in the stream only when the flag is set, and they are used in
        // place, so the release waits until after the present.
        if (record.hasRegion != 0)
            device.PresentFrame(stream.GetReadPointer(kPresentRegionBytes, 4));
        else
            device.PresentToScreen();
        // Signalled after the present call has returned and just when the record asks for it, so a
        // thread may wait on this semaphore only for frames sent with the flag.
        if (record.signal != 0)
            m_PresentSemaphore.Signal();
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmd_InsertCPUFence:
        stream.ReleaseReadData();
        // The count goes up before the semaphore is signalled, so a woken thread finds the new
        // value when it tests again in WaitOnCPUFence. With the order reversed it could see the
        // old count and go back to sleep.
        m_FencesPassed.fetch_add(1, std::memory_order_release);
        m_CPUFenceSemaphore.Signal();
        break;
    case kGfxCmd_SynchronizeStats:
    {
        // The lock is held for the whole copy, so GetLastFrameStats cannot see a half-written
        // snapshot.
        AutoLock lock(m_StatsMutex);
        m_StatsSnapshot = device.GetFrameStats();
        break;
    }
    case kGfxCmd_CallDisplayList:
        RunCallDisplayList(stream);
        break;
    case kGfxCmd_EndDisplayList:
        PopDisplayList();
        break;
    case kGfxCmd_EndDynamicChunk:
        RunEndDynamicChunk(stream);
        break;
    case kGfxCmd_DrawDynamicChunk:
        RunDrawDynamicChunk(stream);
        break;
    case kGfxCmd_Quit:
        // The flag is set before the client is woken. The loop in Run then ends after this
        // command, and the thread goes on to give up the device.
        m_Quit = true;
        m_ClientSignal.Signal();
        break;
    // The two ownership commands are named from the client's side: when the client releases the
    // device, the worker acquires it. The client must therefore have released it before sending
    // this.
    case kGfxCmd_ReleaseThreadOwnership:
        device.AcquireThreadOwnership();
        SetRenderThreadToCurrent();
        m_ClientSignal.Signal();
        break;
    case kGfxCmd_AcquireThreadOwnership:
        // The worker lets go first and signals afterwards, so the client can take the device as
        // soon as it wakes.
        device.ReleaseThreadOwnership();
        m_ClientSignal.Signal();
        break;
    default:
        if (RunDeviceCommand(id, stream))
            break;
        ReportUnhandledCommand(LastGfxCommand.load(std::memory_order_relaxed), id, stream);
        break;
    }
    // Stored after the command has run, so that a report during the command still shows the one
    // before it.
    LastGfxCommand.store(id, std::memory_order_relaxed);
}

// Starts a display list found in a stream; its commands are run by the following calls of
// RunCommand and not in here. One reference belongs to each play, and it either moves to the
// playing slot or is released when the list is refused.
void GfxDeviceWorker::RunCallDisplayList(CommandStreamBuffer& stream)
{
    ThreadedDisplayList* list = nullptr;
    stream.ReadValue(list);
    // A call read from a list's bytes is played again with every play of
    // that list: each play takes its own reference. A call from the main
    // stream brings the client's.
    if (list != nullptr && m_Depth > 0)
        list->AddRef();
    // With a limit of 4, a call read at depth 3 is played and one at depth 4 is refused, since
    // slots 0 to 3 are then in use.
    const bool play = list != nullptr && m_Depth < m_MaxDepth;
    if (list != nullptr)
    {
        // The values are consumed whether or not the list is played, so the
        // stream stays in step.
        const DisplayListPatches& patches = list->GetPatches();
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const std::vector<DisplayListPatch>& entries = patches[kind];
            // A kind without entries has no bytes in the stream. The client must go through the
            // kinds in the same order and skip the same ones.
            if (entries.empty())
                continue;
            // Three entries of a kind with 16-byte values take 48 bytes. They are applied to the
            // list before it is pushed, so the playback reads the new values.
            const auto bytes = static_cast<std::uint32_t>(entries.size()) * kPatchValueSizes[kind];
            const auto* values = static_cast<const std::uint8_t*>(stream.GetReadPointer(bytes, 4));
            if (play && values != nullptr)
                list->ApplyPatchValues(static_cast<DisplayListPatchKind>(kind), values);
        }
    }
    // Done while this stream is still the current one, as the push below switches to the list's
    // own.
    stream.ReleaseReadData();
    if (list == nullptr)
        return;
    if (!play)
    {
        ReportLogMessage("Display list nested deeper than 4 levels is not played", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        // Drops the reference that came with the call or was added above, since no pop will follow
        // to do it.
        list->Release();
        return;
    }
    PushDisplayList(*list);
}

// Takes over one reference from the caller, which PopDisplayList releases. The depth is not tested
// here, so callers have to make sure that it is below m_MaxDepth.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList& list)
{
    m_PlayingLists[m_Depth] = &list;
    CommandStreamBuffer& playback = *m_PlaybackStreams[m_Depth];
    // The view reads the list's own bytes without copying them. The reference in the slot keeps
    // the list alive while they are being read.
    playback.CreateReadView(list.GetBytes(), list.GetSize());
    m_CurrentStream = &playback;
    ++m_Depth;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth == 0)
    {
        // An end command at depth 0 has no list to close, so it is reported and the main stream
        // simply goes on.
        ReportLogMessage("Display list end read outside a display list", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    // The depth goes down first, because the playing list sits one below it: going from 2 to 1
    // releases slot 1 and returns to playback stream 0, and going from 1 to 0 returns to the main
    // stream.
    --m_Depth;
    if (ThreadedDisplayList* list = m_PlayingLists[m_Depth])
    {
        // The slot is emptied so that the destructor does not release the same reference again.
        m_PlayingLists[m_Depth] = nullptr;
        list->Release();
    }
    m_CurrentStream = m_Depth > 0 ? m_PlaybackStreams[m_Depth - 1].get() : m_MainStream;
}

// Plays a whole list before it returns, unlike the command in the stream, and applies no patch
// values. It must be called on the thread that owns the device, since the commands are run right
// here.
void GfxDeviceWorker::CallDisplayList(ThreadedDisplayList& list)
{
    if (m_Depth >= m_MaxDepth)
    {
        ReportLogMessage("Display list nested deeper than 4 levels is not played", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return;
    }
    // PopDisplayList releases one reference when the list ends, so one is added to leave the
    // caller's own untouched.
    list.AddRef();
    const int depth = m_Depth;
    PushDisplayList(list);
    // Lists called from inside this one raise the depth further, and the loop goes on until all of
    // them have ended. A quit command stops it early, and the destructor then releases what is
    // left in the slots.
    while (m_Depth > depth && !m_Quit)
        RunNextCommand();
}

// Copies a finished chunk of vertices and indices from the stream into the device's dynamic
// buffers. The data has to be read even when there is no buffer to take it, because it stands
// between this command and the next.
void GfxDeviceWorker::RunEndDynamicChunk(CommandStreamBuffer& stream)
{
    DynamicChunkEndRecord record{};
    stream.ReadValue(record);
    DynamicVBO* vbo = m_RealDevice->GetDynamicVBO();
    ChunkHandle chunk;
    chunk.record = record.record;
    const auto stride = static_cast<std::uint32_t>(record.stride);
    const auto vertices = static_cast<std::uint32_t>(record.vertexCount);
    const auto indices = static_cast<std::uint32_t>(record.indexCount);
    // Sized by the counts used, not by what the client asked room for.
    const bool begun =
        vbo != nullptr && vbo->BeginChunk(stride, vertices, indices, record.topology, chunk);
    // The pointers are cleared when no chunk was opened, so that the reads below discard the data
    // instead of writing to whatever address the handle holds.
    if (!begun)
    {
        chunk.vertexData = nullptr;
        chunk.indexData = nullptr;
    }
    // A null destination consumes the block.
    if (vertices != 0)
        stream.ReadStreamingData(chunk.vertexData, vertices * stride, 4, kBufferDataChunkBytes);
    // Indices take 2 bytes each, so 6 of them are 12 bytes. A count of 0 has no block in the
    // stream, which is why both reads are conditional.
    if (indices != 0)
        stream.ReadStreamingData(chunk.indexData, indices * 2u, 4, kBufferDataChunkBytes);
    // Only a chunk that BeginChunk opened may be closed.
    if (begun)
        vbo->EndChunk(chunk, vertices, indices);
    stream.ReleaseReadData();
}

// Draws from a chunk that an earlier kGfxCmd_EndDynamicChunk has filled; the record carries its
// handle. The record is read before the buffer is looked up, so a device without one skips the
// draw and stays in step.
void GfxDeviceWorker::RunDrawDynamicChunk(CommandStreamBuffer& stream)
{
    DynamicChunkDrawRecord record{};
    stream.ReadValue(record);
    if (DynamicVBO* vbo = m_RealDevice->GetDynamicVBO())
        vbo->DrawChunk(record.chunk, record.channels, RealDeclarationOf(record.declaration),
                       static_cast<std::uint32_t>(record.stride), record.firstVertex,
                       static_cast<std::uint32_t>(record.vertexCount), record.firstIndexByte,
                       static_cast<std::uint32_t>(record.indexCount));
    stream.ReleaseReadData();
}
