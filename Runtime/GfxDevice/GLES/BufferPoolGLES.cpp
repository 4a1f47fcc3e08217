// The pool of GL buffers: a size-ordered bucket of free buffers per usage,
// the buffers released while the GPU may still read them, and the idle
// buffers' collection by a rule that keeps large buffers for fewer frames.
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"

#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <algorithm>
#include <memory>

namespace
{
std::unique_ptr<BufferPoolGLES> s_Pool;

bool IsPooledUsage(int usage)
{
    return usage >= 0 && usage < kDataBufferUsageCount;
}
} // namespace

// Creates the pool on first use from the current API, so g_CurrentApi must be set by then.
// HasBufferPool asks without creating one.
BufferPoolGLES& GetBufferPool()
{
    if (s_Pool == nullptr)
        s_Pool = std::make_unique<BufferPoolGLES>(*g_CurrentApi);
    return *s_Pool;
}

bool HasBufferPool()
{
    return s_Pool != nullptr;
}

void DestroyBufferPool()
{
    s_Pool.reset();
}

// Deletes the pending and free buffers only; a buffer handed out and not yet returned is in
// neither container.
BufferPoolGLES::~BufferPoolGLES()
{
    for (DataBufferGLES* buffer : m_Pending)
        delete buffer;
    for (auto& bucket : m_Buckets)
    {
        for (auto& entry : bucket)
            delete entry.second;
    }
}

// Takes the smallest free buffer that fits, if it is less than twice the request: for 1000 bytes,
// one of 1999 is taken and one of 2000 is not. The result may therefore be larger than asked. The
// 64-bit product cannot overflow.
DataBufferGLES* BufferPoolGLES::AcquireBuffer(int size, int usage)
{
    if (IsPooledUsage(usage))
    {
        auto& bucket = m_Buckets[usage];
        auto found = bucket.lower_bound(size);
        if (found != bucket.end() && static_cast<std::int64_t>(found->first) < 2 * static_cast<std::int64_t>(size))
        {
            DataBufferGLES* buffer = found->second;
            bucket.erase(found);
            return buffer;
        }
    }
    return new DataBufferGLES(*this, size, usage);
}

// A buffer still in flight must not be reused yet, so it waits in m_Pending until OnFrameEnd finds
// it idle.
void BufferPoolGLES::Return(DataBufferGLES* buffer)
{
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        AddFree(buffer);
}

void BufferPoolGLES::AddFree(DataBufferGLES* buffer)
{
    // A buffer of an invalid usage has no bucket to wait in.
    if (!IsPooledUsage(buffer->GetUsage()))
    {
        delete buffer;
        return;
    }
    m_Buckets[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void BufferPoolGLES::OnFrameEnd()
{
    ++m_Frame;
    // Moves the buffers still in flight to the front, in their old order; the idle tail is then
    // put into the buckets and cut off.
    auto idle = std::stable_partition(m_Pending.begin(), m_Pending.end(),
                                      [](const DataBufferGLES* buffer) { return buffer->IsInFlight(); });
    for (auto it = idle; it != m_Pending.end(); ++it)
        AddFree(*it);
    m_Pending.erase(idle, m_Pending.end());
    if (m_Frame % 10 == 0)
        CollectGarbage();
}

void BufferPoolGLES::CollectGarbage()
{
    for (auto& bucket : m_Buckets)
    {
        for (auto it = bucket.begin(); it != bucket.end();)
        {
            const DataBufferGLES* buffer = it->second;
            // 59 frames for a small buffer, down to 9 for 300,000 bytes or more.
            const double idleFrames = static_cast<double>(m_Frame) - buffer->GetUsedFrame();
            // Size counts as extra idle time, capped at 50 frames. A 90,000-byte buffer adds just
            // under 15 and so qualifies after 45 idle frames. Collection runs every tenth frame,
            // so the deletion may come a little later.
            const double sizeFrames = std::min(buffer->GetSize() * 0.00016666666, 50.0);
            if (idleFrames + sizeFrames >= 59.0)
            {
                delete buffer;
                // Erasing returns the next entry, so only the other branch advances the iterator.
                it = bucket.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}

// Has each buffer drop its GL name before deletion, then empties both containers, so the pool
// itself stays usable.
void BufferPoolGLES::ForgetContents()
{
    auto forget = [](DataBufferGLES* buffer) {
        buffer->ForgetGLName();
        delete buffer;
    };
    for (DataBufferGLES* buffer : m_Pending)
        forget(buffer);
    m_Pending.clear();
    for (auto& bucket : m_Buckets)
    {
        for (auto& entry : bucket)
            forget(entry.second);
        bucket.clear();
    }
}

// Pending buffers are not counted, and a usage without a bucket gives 0.
int BufferPoolGLES::GetFreeCount(int usage) const
{
    return IsPooledUsage(usage) ? static_cast<int>(m_Buckets[usage].size()) : 0;
}
