/*
 * Tallies what a device draws in a frame and turns pairs of clock readings into accumulated
 * seconds. BeginTimer stores a start time, and EndTimer or EndRenderThreadTimer adds the elapsed
 * span to its own total, so both share one start and one running flag. The partial copies let a
 * threaded device merge two records without one thread's values overwriting the other's.
 */
#include "Runtime/GfxDevice/Core/GfxDeviceStats.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace
{
double NowSeconds()
{
    using Clock = std::chrono::steady_clock;
    // The steady clock does not jump when the system time is changed. Its epoch is arbitrary, so
    // only differences between two readings mean anything.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
} // namespace

void GfxDeviceStats::SetScreenParams(int width, int height, int multisampledColorBytes,
                                     int resolvedColorBytes, int depthBytes, int samples)
{
    m_Screen.width = width;
    m_Screen.height = height;
    if (multisampledColorBytes >= 0)
        m_Screen.multisampledColorBytes = multisampledColorBytes;
    if (resolvedColorBytes >= 0)
        m_Screen.resolvedColorBytes = resolvedColorBytes;
    if (depthBytes >= 0)
        m_Screen.depthBytes = depthBytes;
    if (samples >= 0)
        m_Screen.samples = samples;
    // A sample count of 0 still needs one sample of storage. With the default values this gives 64
    // * 64 * (4 + 1 * (4 + 4)) = 49152, which is the default 0xC000.
    const std::int64_t sampleFactor = std::max(m_Screen.samples, 1);
    m_Screen.screenBytes =
        static_cast<std::int64_t>(width) * height *
        (m_Screen.resolvedColorBytes +
         sampleFactor * (m_Screen.multisampledColorBytes + m_Screen.depthBytes));
}

void GfxDeviceStats::Reset()
{
    m_Counters = GfxStatsCounters();
    m_AccumulatedTime = 0.0f;
    m_RenderThreadTime = 0.0f;
}

void GfxDeviceStats::BeginTimer()
{
    m_TimerRunning = true;
    m_TimerStart = NowSeconds();
}

void GfxDeviceStats::EndTimer()
{
    m_TimerRunning = false;
    // The difference is taken in double and narrowed afterwards, because a float holding a large
    // clock reading would lose the short span.
    m_AccumulatedTime += static_cast<float>(NowSeconds() - m_TimerStart);
}

void GfxDeviceStats::CopyCounters(const GfxDeviceStats& from)
{
    m_Counters = from.m_Counters;
    m_AccumulatedTime = from.m_AccumulatedTime;
    m_RenderThreadTime = from.m_RenderThreadTime;
}

void GfxDeviceStats::ResetMainThreadPart()
{
    for (std::int64_t& value : m_Counters.extra)
        value = 0;
    m_AccumulatedTime = 0.0f;
}

void GfxDeviceStats::CopyMainThreadPart(const GfxDeviceStats& from)
{
    std::copy(std::begin(from.m_Counters.extra), std::end(from.m_Counters.extra),
              std::begin(m_Counters.extra));
    m_AccumulatedTime = from.m_AccumulatedTime;
}

void GfxDeviceStats::CopyRenderThreadPart(const GfxDeviceStats& from)
{
    // The whole-struct assignment below also overwrites the extra values, so the main thread's
    // three are saved here and put back after it.
    std::int64_t extra[3];
    std::copy(std::begin(m_Counters.extra), std::end(m_Counters.extra), std::begin(extra));
    m_Counters = from.m_Counters;
    std::copy(std::begin(extra), std::end(extra), std::begin(m_Counters.extra));
    m_RenderThreadTime = from.m_RenderThreadTime;
}

void GfxDeviceStats::EndRenderThreadTimer()
{
    m_TimerRunning = false;
    m_RenderThreadTime += static_cast<float>(NowSeconds() - m_TimerStart);
}

void GfxDeviceStats::AddDynamicBatch(int primitives, int vertices, int objects)
{
    GfxBatchCounters& c = m_Counters.dynamicBatching;
    c.batches += 1;
    c.objects += objects;
    c.tris += primitives;
    c.verts += vertices;
}

void GfxDeviceStats::AddStaticBatch(int primitives, int vertices, int objects)
{
    GfxBatchCounters& c = m_Counters.staticBatching;
    c.batches += 1;
    c.objects += objects;
    c.tris += primitives;
    c.verts += vertices;
}
