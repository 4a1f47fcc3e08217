// A clip's curves as the runtime evaluates them, in three stores that share
// one index space: streamed curves first (cubic keys in frames of ascending
// time), then dense curves (sampled frames), then constant curves (one value
// each). The runtime evaluates a clip into one float array in that order;
// muscle clips index it. Lives inside a constant blob.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

#include <cstddef>
#include <cstdint>

// The words of `data` are frames, each: the frame's time (float bits), its
// key count, then that many keys. A key sets its curve from the frame's time
// on to c0 u^3 + c1 u^2 + c2 u + c3, u being the time since the frame; a
// curve without a key in a frame keeps its last one. The sequence ends with a
// frame later than every time at which the clip is sampled.
struct StreamedClip
{
    std::uint32_t dataSize = 0;
    OffsetPtr<std::uint32_t> data;
    std::uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StreamedClipFrameHeader
{
    float time;
    std::uint32_t keyCount;
};
struct StreamedClipKey
{
    std::uint32_t curveIndex;
    float coefficients[4];
};
static_assert(sizeof(StreamedClipFrameHeader) == 8 && sizeof(StreamedClipKey) == 20,
              "streamed frames are packed words");

// Bytes of a frame holding keyCount keys; the next frame follows at once.
constexpr std::size_t GetStreamedClipFrameByteSize(std::uint32_t keyCount)
{
    return sizeof(StreamedClipFrameHeader) + sizeof(StreamedClipKey) * std::size_t(keyCount);
}

// m_FrameCount frames of m_CurveCount values, frame after frame; frame f
// holds the values at m_BeginTime + f / m_SampleRate, interpolated linearly
// in between.
struct DenseClip
{
    std::int32_t m_FrameCount = 0;
    std::uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    std::uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Where dense curve k (counted within the dense curves) of frame f stands.
constexpr std::size_t GetDenseClipSampleIndex(const DenseClip& dense, std::size_t frame, std::size_t curve)
{
    return frame * dense.m_CurveCount + curve;
}

struct ConstantClip
{
    std::uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A new Clip is all zero: every count 0, every offset null.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The shared index space of a clip's curves.
inline std::uint32_t GetDenseCurveIndex(const Clip& clip, std::uint32_t denseCurve)
{
    return clip.m_StreamedClip.curveCount + denseCurve;
}
inline std::uint32_t GetConstantCurveIndex(const Clip& clip, std::uint32_t constantCurve)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + constantCurve;
}
inline std::uint32_t GetClipCurveCount(const Clip& clip)
{
    return GetConstantCurveIndex(clip, clip.m_ConstantClip.dataSize);
}
