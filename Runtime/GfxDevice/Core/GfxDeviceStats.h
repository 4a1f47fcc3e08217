// What a device drew this frame: draws, batches, primitives, vertices,
// set-pass calls, dynamic and static batching, the screen's memory and a
// frame timer. The device keeps the current frame's record and the one saved
// at the end of the previous frame.
#pragma once

#include <cstdint>

struct GfxDrawCounters
{
    std::int32_t calls = 0;
    std::int32_t batches = 0;
    std::int32_t tris = 0;
    std::int32_t verts = 0;
};

struct GfxBatchCounters
{
    std::int32_t batches = 0;
    std::int32_t objects = 0;
    std::int32_t tris = 0;
    std::int32_t verts = 0;
};

// Counters copied and reset with the record.
struct GfxStatsCounters
{
    std::int32_t renderTargetChanges = 0;
    GfxDrawCounters draw;
    std::int32_t furtherVertexTotal = 0;
    GfxBatchCounters dynamicBatching;
    GfxBatchCounters staticBatching;
    std::int32_t setPassCalls = 0;
    // Machine absolute-time ticks.
    std::int64_t dynamicBatchingTime = 0;
    std::int64_t extra[3] = {0, 0, 0};
    // Memory and object totals.
    std::int64_t totals[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Caster parts drawn into shadow maps.
    std::int32_t shadowCasters = 0;
};

struct GfxScreenParams
{
    std::int32_t width = 64;
    std::int32_t height = 64;
    std::int32_t resolvedColorBytes = 4;
    std::int32_t multisampledColorBytes = 4;
    std::int32_t depthBytes = 4;
    std::int32_t samples = 0;
    std::int64_t screenBytes = 0xC000;
    std::int64_t reserved = 0;
};

class GfxDeviceStats
{
public:
    GfxDeviceStats() = default;
    virtual ~GfxDeviceStats() = default;

    // Negative byte counts and a negative sample count keep the stored values.
    // Screen bytes = width * height * (resolved + max(samples, 1) * (multisampled + depth)).
    virtual void SetScreenParams(int width, int height, int multisampledColorBytes,
                                 int resolvedColorBytes, int depthBytes, int samples);

    // Zeroes the counters; keeps the screen parameters, timer start and running flag.
    void Reset();
    void BeginTimer();
    void EndTimer();
    // Copies counters, accumulated time and the value after it; not the
    // screen parameters, start time or running flag.
    void CopyCounters(const GfxDeviceStats& from);

    // The parts a threaded device splits between its two threads: the main
    // thread's is the three extra values and the accumulated frame time, the
    // render thread's every other counter and the render thread's frame time.
    void ResetMainThreadPart();
    void CopyMainThreadPart(const GfxDeviceStats& from);
    void CopyRenderThreadPart(const GfxDeviceStats& from);
    // Stops the timer, adding the elapsed time to the render thread's time.
    void EndRenderThreadTimer();
    // Time spent waiting on the other thread is not frame time.
    void SubtractFrameTime(double seconds) { m_AccumulatedTime -= static_cast<float>(seconds); }
    void SubtractRenderThreadTime(double seconds)
    {
        m_RenderThreadTime -= static_cast<float>(seconds);
    }

    GfxStatsCounters& GetCounters() { return m_Counters; }
    const GfxStatsCounters& GetCounters() const { return m_Counters; }
    const GfxScreenParams& GetScreenParams() const { return m_Screen; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    float GetRenderThreadTime() const { return m_RenderThreadTime; }
    bool IsTimerRunning() const { return m_TimerRunning; }

    void AddDynamicBatch(int primitives, int vertices, int objects);
    void AddStaticBatch(int primitives, int vertices, int objects);
    void IncrementSetPassCalls() { ++m_Counters.setPassCalls; }

private:
    GfxStatsCounters m_Counters;
    GfxScreenParams m_Screen;
    double m_TimerStart = 0.0;
    float m_AccumulatedTime = 0.0f;
    // The render thread's frame time (seconds) of a threaded device.
    float m_RenderThreadTime = 0.0f;
    bool m_TimerRunning = false;
};
