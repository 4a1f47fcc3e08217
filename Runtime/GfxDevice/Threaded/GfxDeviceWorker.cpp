#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"

#include <cstring>
#include <string>

std::atomic<std::uint32_t> LastGfxCommand{0};

GfxDeviceWorker* CreateGfxDeviceWorker(int streamCount, CommandStreamBuffer* mainStream)
{
    return new GfxDeviceWorker(streamCount, mainStream);
}

GfxDeviceWorker::GfxDeviceWorker(int maxDepth, CommandStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream), m_PlayingLists(maxDepth, nullptr),
      m_MaxDepth(maxDepth)
{
    m_StatsSnapshot.Reset();
    m_PlaybackStreams.reserve(maxDepth);
    for (int i = 0; i < maxDepth; ++i)
        m_PlaybackStreams.push_back(std::make_unique<CommandStreamBuffer>());
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        ThreadWaitForExit(*m_Thread, 1);
        ThreadDestroy(*m_Thread);
        m_Thread.reset();
        if (m_RealDevice != nullptr)
            m_RealDevice->AcquireThreadOwnership();
    }
    if (m_RealDevice != nullptr)
    {
        SetRenderThreadToCurrent();
        DestroyRealGfxDevice();
        m_RealDevice = nullptr;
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

GfxThreadableDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool startThread,
                                              int deviceOption)
{
    (void)deviceOption; // the back ends' creation takes no option
    // Every registered back end derives from the threadable device.
    auto* device = static_cast<GfxThreadableDevice*>(CreateRealGfxDevice(renderer));
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    if (startThread)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->m_Name = "OrvixGfxDeviceWorker";
        device->ReleaseThreadOwnership();
        if (!ThreadRun(*m_Thread, RunGfxDeviceWorker, this, 0, GetThreadProcessor()))
        {
            // No render thread: the creating thread keeps the device.
            m_Thread.reset();
            device->AcquireThreadOwnership();
            SetRealGfxDevice(nullptr);
            delete device;
            m_RealDevice = nullptr;
            return nullptr;
        }
        ThreadSetPriority(*m_Thread, GetThreadPriority());
    }
    return device;
}

void* GfxDeviceWorker::RunGfxDeviceWorker(void* argument)
{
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

void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

void GfxDeviceWorker::ReportUnhandledCommand(std::uint32_t lastId, std::uint32_t id,
                                             CommandStreamBuffer&)
{
    const std::string text = FormatString("Gfx command not handled: %d (Last command: %d)",
                                          static_cast<int>(id), static_cast<int>(lastId));
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

void GfxDeviceWorker::WaitOnCPUFence(std::uint32_t fence)
{
    while (static_cast<std::int32_t>(fence - m_FencesPassed.load(std::memory_order_acquire)) > 0)
        m_CPUFenceSemaphore.WaitForSignal();
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    AutoLock lock(m_StatsMutex);
    stats.CopyCounters(m_StatsSnapshot);
}

const void* GfxDeviceWorker::ReadBufferData(CommandStreamBuffer& stream, int size, bool byPointer)
{
    if (byPointer)
    {
        const void* data = nullptr;
        stream.ReadValue(data);
        stream.ReleaseReadData();
        return data;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(size);
    if (bytes <= stream.GetStreamingThreshold() || m_Depth > 0)
    {
        stream.ReleaseReadData();
        return stream.GetReadPointer(bytes, 4);
    }
    m_Scratch.resize(bytes);
    stream.ReadStreamingData(m_Scratch.data(), bytes, 4, kBufferDataChunkBytes);
    return m_Scratch.data();
}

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
        if (record.hasRegion != 0)
            device.PresentFrame(stream.GetReadPointer(kPresentRegionBytes, 4));
        else
            device.PresentToScreen();
        if (record.signal != 0)
            m_PresentSemaphore.Signal();
        stream.ReleaseReadData();
        break;
    }
    case kGfxCmd_InsertCPUFence:
        stream.ReleaseReadData();
        m_FencesPassed.fetch_add(1, std::memory_order_release);
        m_CPUFenceSemaphore.Signal();
        break;
    case kGfxCmd_SynchronizeStats:
    {
        AutoLock lock(m_StatsMutex);
        m_StatsSnapshot = device.GetFrameStats();
        break;
    }
    case kGfxCmd_Quit:
        m_Quit = true;
        m_ClientSignal.Signal();
        break;
    case kGfxCmd_ReleaseThreadOwnership:
        device.AcquireThreadOwnership();
        SetRenderThreadToCurrent();
        m_ClientSignal.Signal();
        break;
    case kGfxCmd_AcquireThreadOwnership:
        device.ReleaseThreadOwnership();
        m_ClientSignal.Signal();
        break;
    default:
        ReportUnhandledCommand(LastGfxCommand.load(std::memory_order_relaxed), id, stream);
        break;
    }
    LastGfxCommand.store(id, std::memory_order_relaxed);
}
