/*
 * Samples a clip whose curves lie in three stores, placed one after the other in the output:
 * streamed, then dense, then constant. SampleClip fills all three ranges, and SampleClipCurve
 * finds the store of a single curve by subtracting the counts before it. Only the streamed store
 * has state: SeekStreamedClip moves the cached time, the cursor and the current segments together,
 * and the streamed samplers call it before they evaluate. A cache therefore belongs to the clip it
 * was created for. Playing forwards reads only new frames, while any step backwards walks the
 * stream again from its start.
 */
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"

#include "Runtime/Animation/Kinevra/Clip.h"
#include "Runtime/Animation/Kinevra/Internal/RecordAllocation.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
using kinevra::memory::Allocator;

float EvaluateSegment(const ClipSampleKey& key, float time)
{
    // The cubic runs on the time since its key, in nested form. With a key at 1 and coefficients
    // 0, 0, 2, 1, time 1.5 gives u = 0.5 and the value 1 + 0.5 * 2 = 2.
    const float u = time - key.m_Time;
    const float* c = key.m_Coefficients;
    return c[3] + u * (c[2] + u * (c[1] + u * c[0]));
}

// The dense store can be read: it has a frame and its samples cover every
// frame of every curve.
bool IsDenseReadable(const DenseClip& dense)
{
    if (dense.m_FrameCount <= 0 || dense.m_SampleArray.IsNull())
        return false;
    // Taken in 64 bits, so that large counts cannot wrap to a small product and pass the test. The
    // frame count is known to be positive here, which keeps the cast from turning a negative into
    // a huge value.
    const std::uint64_t needed = std::uint64_t(dense.m_FrameCount) * dense.m_CurveCount;
    return needed <= dense.m_SampleArraySize;
}

// The two rows around time and the fraction between them. The fraction keeps
// the sign of the position: just before the first frame the line through
// frames 0 and 1 continues backwards.
struct DenseRows
{
    const float* a;
    const float* b;
    float fraction;
};

DenseRows FindDenseRows(const DenseClip& dense, float time)
{
    // The position in frames. With begin time 0, a rate of 10 and five frames, time 0.25 gives x =
    // 2.5: rows 2 and 3, fraction 0.5.
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole = 0.0f;
    // modff cuts toward zero and gives both parts the sign of x, so x = -0.25 yields frame 0 and
    // fraction -0.25.
    const float fraction = modff(x, &whole);
    // Outside [-1, frame count] both rows are the first or the last; clamping
    // first keeps the conversion defined for any float (NaN included).
    const float lastFrame = float(dense.m_FrameCount - 1);
    // Written as a negation because every comparison with NaN is false; a plain less-than test
    // would let NaN through to the integer conversion.
    if (!(whole >= -1.0f))
        whole = -1.0f;
    if (whole > lastFrame + 1.0f)
        whole = lastFrame + 1.0f;
    const std::int32_t b = std::int32_t(whole);
    const std::int32_t last = dense.m_FrameCount - 1;
    const std::int32_t i0 = std::clamp(b, 0, last);
    // Derived from b and not from i0, so that both rows coincide outside the clip and the fraction
    // has no effect. For x = -1.5, b is -1 and both rows are 0; i0 + 1 would give row 1 and
    // extrapolate. At x = 4.5 with five frames both rows are 4.
    const std::int32_t i1 = b + 1 <= 0 ? 0 : std::min(b + 1, last);
    const float* samples = dense.m_SampleArray.Get();
    return {samples + GetDenseClipSampleIndex(dense, std::size_t(i0), 0),
            samples + GetDenseClipSampleIndex(dense, std::size_t(i1), 0), fraction};
}
} // namespace

ClipSampleCache* CreateClipSampleCache(const Clip& clip, std::uint32_t curveCount,
                                       Allocator& allocator)
{
    ClipSampleCache* cache = NewRecord<ClipSampleCache>(allocator);
    if (cache == nullptr)
        return nullptr;
    const std::uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        ClipSampleKey* keys = NewArray(allocator, streamed, ClipSampleKey());
        if (keys == nullptr)
        {
            DeleteRecord(cache, allocator);
            return nullptr;
        }
        cache->m_Keys.Set(keys);
    }
    cache->m_KeyCount = std::int32_t(streamed);
    // Earlier than any finite time, so the first seek neither returns early nor restarts.
    cache->m_CachedTime = -std::numeric_limits<float>::infinity();
    cache->m_Cursor = 0;
    // Signed 64-bit arithmetic lets the difference go below zero. With 10 streamed and 5 dense
    // curves, a curve count of 19 leaves 4 constants, and 12 gives -3, which is stored as 0.
    const std::int64_t constants =
        std::int64_t(curveCount) - streamed - clip.m_DenseClip.m_CurveCount;
    cache->m_ConstantCount = std::int32_t(std::max<std::int64_t>(constants, 0));
    return cache;
}

void DestroyClipSampleCache(ClipSampleCache* cache, Allocator& allocator)
{
    if (cache == nullptr)
        return;
    DeleteArray(cache->m_Keys.Get(), allocator);
    DeleteRecord(cache, allocator);
}

float* CreateClipOutput(std::uint32_t curveCount, Allocator& allocator)
{
    // Null here means that there is nothing to hold, not that memory ran out; a caller can tell
    // the two apart only by the count it passed.
    if (curveCount == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(float) * std::uint64_t(curveCount), alignof(float));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(float) * std::size_t(curveCount));
    return static_cast<float*>(block);
}

float* CreateClipOutput(const Clip& clip, Allocator& allocator)
{
    return CreateClipOutput(GetClipCurveCount(clip), allocator);
}

void DestroyClipOutput(float* output, Allocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

void SeekStreamedClip(const Clip& clip, ClipSampleCache& cache, float time)
{
    // Reading several curves at one time through SampleStreamedCurve thus costs a single walk.
    if (time == cache.m_CachedTime)
        return;
    // Applying a frame overwrites the segments before it, so an earlier state can only be reached
    // by walking again from the first byte.
    if (time < cache.m_CachedTime)
    {
        cache.m_CachedTime = -std::numeric_limits<float>::infinity();
        cache.m_Cursor = 0;
    }
    const StreamedClip& stream = clip.m_StreamedClip;
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(stream.data.Get());
    const std::size_t size =
        data == nullptr ? 0 : std::size_t(stream.dataSize) * sizeof(std::uint32_t);
    ClipSampleKey* keys = cache.m_Keys.Get();
    std::size_t cursor = std::size_t(std::max(cache.m_Cursor, 0));
    // The walk ends at the first frame later than time, normally the closing
    // frame, or where the data ends or stops making sense.
    while (cursor + sizeof(StreamedClipFrameHeader) <= size)
    {
        StreamedClipFrameHeader frame;
        // Frames vary in length and are addressed by byte offset, so headers and keys are copied
        // out instead of being read through a cast pointer.
        std::memcpy(&frame, data + cursor, sizeof(frame));
        // The cursor stays on the frame that fails this test. With frames at 0, 1 and 2, a seek to
        // 1.5 applies the first two; a later seek to 1.8 reads just the header of the third. The
        // negated form also stops at a frame whose time is NaN.
        if (!(frame.time <= time))
            break;
        // Stored signed: a negative count would walk backwards for ever.
        const std::int32_t keyCount = std::int32_t(frame.keyCount);
        if (keyCount < 0)
            break;
        const std::size_t keysAt = cursor + sizeof(StreamedClipFrameHeader);
        // The loop condition has made sure that a whole header fits, so this subtraction cannot go
        // below zero.
        const std::size_t keysLeft = (size - keysAt) / sizeof(StreamedClipKey);
        const std::size_t applied = std::min<std::size_t>(std::size_t(keyCount), keysLeft);
        for (std::size_t k = 0; k < applied; ++k)
        {
            StreamedClipKey key;
            std::memcpy(&key, data + keysAt + k * sizeof(StreamedClipKey), sizeof(key));
            // The index comes from the stream and would otherwise write outside m_Keys.
            if (key.curveIndex >= std::uint32_t(std::max(cache.m_KeyCount, 0)))
                continue;
            ClipSampleKey& entry = keys[key.curveIndex];
            entry.m_Time = frame.time;
            std::memcpy(entry.m_Coefficients, key.coefficients, sizeof(entry.m_Coefficients));
        }
        if (applied < std::size_t(keyCount))
        {
            // The frame runs past the data: nothing after it can be read.
            cursor = size;
            break;
        }
        cursor = keysAt + applied * sizeof(StreamedClipKey);
    }
    cache.m_Cursor = std::int32_t(
        std::min<std::size_t>(cursor, std::size_t(std::numeric_limits<std::int32_t>::max())));
    // Stored however the walk ended, so a stream that broke off is not walked again for the same
    // time.
    cache.m_CachedTime = time;
}

void SampleStreamedClip(const Clip& clip, ClipSampleCache& cache, float* output, float time)
{
    SeekStreamedClip(clip, cache, time);
    const ClipSampleKey* keys = cache.m_Keys.Get();
    for (std::int32_t i = 0; i < cache.m_KeyCount; ++i)
        output[i] = EvaluateSegment(keys[i], time);
}

float SampleStreamedCurve(const Clip& clip, ClipSampleCache& cache, std::uint32_t curve, float time)
{
    SeekStreamedClip(clip, cache, time);
    if (curve >= std::uint32_t(std::max(cache.m_KeyCount, 0)))
        return 0.0f;
    return EvaluateSegment(cache.m_Keys.Get()[curve], time);
}

void SampleDenseClip(const DenseClip& dense, float* output, float time)
{
    if (!IsDenseReadable(dense))
    {
        // The output may be shared between clips; zeros keep another clip's values from showing
        // through.
        std::fill(output, output + dense.m_CurveCount, 0.0f);
        return;
    }
    const DenseRows rows = FindDenseRows(dense, time);
    // With a = 2 and b = 6, fraction 0.5 gives 4, and fraction -0.25, just before the first frame,
    // gives 1.
    for (std::uint32_t c = 0; c < dense.m_CurveCount; ++c)
        output[c] = rows.a[c] + rows.fraction * (rows.b[c] - rows.a[c]);
}

float SampleDenseCurve(const DenseClip& dense, std::uint32_t curve, float time)
{
    if (curve >= dense.m_CurveCount || !IsDenseReadable(dense))
        return 0.0f;
    const DenseRows rows = FindDenseRows(dense, time);
    return rows.a[curve] + rows.fraction * (rows.b[curve] - rows.a[curve]);
}

void CopyConstantCurves(const ConstantClip& constant, std::uint32_t count, float* output)
{
    const float* values = constant.data.Get();
    // A null store counts as empty, which also makes the copy below an empty range.
    const std::uint32_t copied = values == nullptr ? 0 : std::min(count, constant.dataSize);
    std::copy(values, values + copied, output);
}

float ConstantCurveValue(const ConstantClip& constant, std::uint32_t index)
{
    const float* values = constant.data.Get();
    return values != nullptr && index < constant.dataSize ? values[index] : 0.0f;
}

void SampleClip(const Clip& clip, float time, ClipSampleCache& cache, float* output)
{
    const std::uint32_t streamed = clip.m_StreamedClip.curveCount;
    const std::uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (streamed != 0)
        SampleStreamedClip(clip, cache, output, time);
    if (dense != 0)
        SampleDenseClip(clip.m_DenseClip, output + streamed, time);
    // With 10 streamed, 5 dense and 4 constant curves the ranges are 0 to 9, 10 to 14 and 15 to
    // 18. The constant count was fixed when the cache was created, so a cache made for fewer
    // curves leaves out the last constants.
    CopyConstantCurves(clip.m_ConstantClip, std::uint32_t(std::max(cache.m_ConstantCount, 0)),
                       output + streamed + dense);
}

float SampleClipCurve(const Clip& clip, float time, ClipSampleCache& cache, std::uint32_t curve)
{
    const std::uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (curve < streamed)
        return SampleStreamedCurve(clip, cache, curve, time);
    // From here on the index is relative to the next store. With 10 streamed and 5 dense curves,
    // curve 16 becomes 6, which is past the dense ones, and then constant 1. Dense and constant
    // curves do not touch the cache.
    curve -= streamed;
    if (curve < clip.m_DenseClip.m_CurveCount)
        return SampleDenseCurve(clip.m_DenseClip, curve, time);
    return ConstantCurveValue(clip.m_ConstantClip, curve - clip.m_DenseClip.m_CurveCount);
}
