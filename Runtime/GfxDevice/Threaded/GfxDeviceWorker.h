// The render-thread half of the threaded device: owns the real device, reads
// the client's command stream one command at a time and replays each on the
// real device, and hands results back through semaphores and counters.
#pragma once

#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct Thread;
class ThreadedDisplayList;

// The id of the command executed last, over all workers (for the report).
extern std::atomic<std::uint32_t> LastGfxCommand;

class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int maxDepth, CommandStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(std::uint32_t lastId, std::uint32_t id,
                                        CommandStreamBuffer& stream);
    virtual int GetThreadProcessor() const;
    virtual int GetThreadPriority() const;
    // Executes commands until the quit command has run.
    virtual void Run();

    // Creates the real device and, when asked, the thread that takes it over.
    // Null, with no thread, when the real device could not be made.
    GfxThreadableDevice* Startup(GfxDeviceRenderer renderer, bool startThread, int deviceOption);
    static void* RunGfxDeviceWorker(void* worker);
    // True on a worker's thread (which owns the real device).
    static bool IsWorkerThread();
    // Exactly one command from the stream.
    void RunCommand(CommandStreamBuffer& stream);
    // One command from the stream being read: the main stream, or the
    // display list being played.
    void RunNextCommand() { RunCommand(*m_CurrentStream); }
    // Plays a list on the calling thread, which owns the real device while
    // the worker thread runs no commands.
    void CallDisplayList(ThreadedDisplayList& list);
    // Display lists being played (0: the main stream is read).
    int GetPlaybackDepth() const { return m_Depth; }
    // The mirror of the client's WriteBufferData.
    const void* ReadBufferData(CommandStreamBuffer& stream, int size, bool byPointer);

    // Client thread.
    void WaitForSignal() { m_ClientSignal.WaitForSignal(); }
    void WaitForPresent() { m_PresentSemaphore.WaitForSignal(); }
    void WaitOnCPUFence(std::uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& stats);

    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    bool HasThread() const { return m_Thread != nullptr; }
    bool IsQuitSet() const { return m_Quit; }
    std::uint32_t GetFencesPassed() const { return m_FencesPassed.load(std::memory_order_acquire); }

private:
    // The device-operation commands; false for an id that is none of them.
    bool RunDeviceCommand(std::uint32_t id, CommandStreamBuffer& stream);
    // Frees the array streamed data was gathered into.
    void FreeScratch();
    // A 64-bit size and its streamed block, into the scratch array.
    std::size_t ReadStreamedBlock(CommandStreamBuffer& stream);
    int ReadComputeCount(CommandStreamBuffer& stream);
    void ReplayComputeResources(CommandStreamBuffer& stream);
    // Display-list playback: the list read from the stream, patched and
    // played next; the end of the list being played.
    void RunCallDisplayList(CommandStreamBuffer& stream);
    void PushDisplayList(ThreadedDisplayList& list);
    void PopDisplayList();
    // The dynamic VBO commands on the real device's own.
    void RunEndDynamicChunk(CommandStreamBuffer& stream);
    void RunDrawDynamicChunk(CommandStreamBuffer& stream);

    std::vector<std::uint8_t> m_Scratch;
    Semaphore m_PresentSemaphore;
    Semaphore m_CPUFenceSemaphore;
    Semaphore m_ClientSignal;
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;
    GfxThreadableDevice* m_RealDevice = nullptr;
    std::unique_ptr<Thread> m_Thread;
    CommandStreamBuffer* m_CurrentStream;
    CommandStreamBuffer* m_MainStream;
    std::vector<GfxThreadStream> m_PlaybackStreams;
    std::vector<ThreadedDisplayList*> m_PlayingLists;
    std::int32_t m_Depth = 0;
    std::int32_t m_MaxDepth;
    // Written by the worker (release), read by the client's fence wait
    // (acquire).
    std::atomic<std::uint32_t> m_FencesPassed{0};
    bool m_Quit = false;
};

GfxDeviceWorker* CreateGfxDeviceWorker(int streamCount, CommandStreamBuffer* mainStream);
