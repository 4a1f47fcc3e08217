// Sampling a clip's curves: the streamed curves through a per-playable cache
// of each curve's current cubic segment and a cursor into the key stream, so
// that forward playback walks each key once; the dense curves by a lerp
// between two sampled frames; the constant curves by a copy. Clip playables
// call these on job workers, each with its own cache; the clip is shared and
// only read.
//
// Clips come from downloaded data: every read stays inside the counts the
// clip stores (the key stream's word count, the dense sample array's size,
// the constant count). A key stream that ends without its closing frame,
// whose frame keys run past the data or hold a negative count, stops there;
// keys for curves outside the cache are skipped; a dense store whose samples
// do not cover m_FrameCount x m_CurveCount values, or that has no frame,
// samples as zeros.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstdint>

struct Clip;
struct DenseClip;
struct ConstantClip;
namespace kinevra::memory
{
class Allocator;
}

// One streamed curve's current segment: from m_Time on the curve is
// c0 u^3 + c1 u^2 + c2 u + c3, u = t - m_Time. All zero until a key of the
// curve has been walked: a curve whose first key lies later samples 0.
struct ClipSampleKey
{
    float m_Time = 0.0f;
    float m_Coefficients[4] = {};
};
static_assert(sizeof(ClipSampleKey) == 20, "five floats per streamed curve");

struct ClipSampleCache
{
    // One per streamed curve; null when the clip has none.
    OffsetPtr<ClipSampleKey> m_Keys;
    // The clip's streamed curve count.
    std::int32_t m_KeyCount = 0;
    // The time of the last seek; minus infinity before the first.
    float m_CachedTime = 0.0f;
    // Byte offset of the first frame not yet applied.
    std::int32_t m_Cursor = 0;
    // Constant values SampleClip copies: the curve count the cache was made
    // for less the streamed and dense curves (0 when that is negative).
    std::int32_t m_ConstantCount = 0;

    ClipSampleCache() = default;
    ClipSampleCache(const ClipSampleCache&) = delete;
    ClipSampleCache& operator=(const ClipSampleCache&) = delete;
};

// Null when the allocator has no memory.
ClipSampleCache* CreateClipSampleCache(const Clip& clip, std::uint32_t curveCount,
                                       kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyClipSampleCache(ClipSampleCache* cache, kinevra::memory::Allocator& allocator);

// One float per curve of the clip, zeroed; null for a clip without curves.
float* CreateClipOutput(const Clip& clip, kinevra::memory::Allocator& allocator);
float* CreateClipOutput(std::uint32_t curveCount, kinevra::memory::Allocator& allocator);
// Null is ignored.
void DestroyClipOutput(float* output, kinevra::memory::Allocator& allocator);

// Every curve at time into output: the streamed curves, the dense curves,
// then the cache's constant count of constant values. output holds at least
// the streamed and dense curves plus that count.
void SampleClip(const Clip& clip, float time, ClipSampleCache& cache, float* output);
// One curve at time; the streamed path moves the cache as SampleClip does. A
// curve index past the clip's curves samples 0.
float SampleClipCurve(const Clip& clip, float time, ClipSampleCache& cache, std::uint32_t curve);

// Applies the frames up to time: nothing when time is the cached time, a
// restart from the first frame when it lies before it.
void SeekStreamedClip(const Clip& clip, ClipSampleCache& cache, float time);
// The cache's streamed curves at time into output[0, key count).
void SampleStreamedClip(const Clip& clip, ClipSampleCache& cache, float* output, float time);
float SampleStreamedCurve(const Clip& clip, ClipSampleCache& cache, std::uint32_t curve,
                          float time);
// The dense curves at time into output[0, m_CurveCount).
void SampleDenseClip(const DenseClip& dense, float* output, float time);
float SampleDenseCurve(const DenseClip& dense, std::uint32_t curve, float time);
// The first count constant values (at most as many as the store holds).
void CopyConstantCurves(const ConstantClip& constant, std::uint32_t count, float* output);
// 0 past the store.
float ConstantCurveValue(const ConstantClip& constant, std::uint32_t index);
