// Keys and segment caches of the keyframed curves. A key holds a time, a
// value and the slopes into and out of it; an infinite slope marks a
// stepped segment. The cache holds the cubic of the segment last used:
// value(t) = ((a u + b) u + c) u + d with u = t - time, valid on [time, timeEnd).
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Memory/StlAllocator.h"

#include <cstddef>
#include <limits>
#include <vector>

// All components zero (for a quaternion too, whose default is the identity).
template <class T> constexpr T ZeroCurveValue()
{
    return T();
}
template <> constexpr Quaternionf ZeroCurveValue<Quaternionf>()
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

template <class T> struct KeyframeTpl
{
    float time = 0.0f;
    T value = ZeroCurveValue<T>();
    T inSlope = ZeroCurveValue<T>();
    T outSlope = ZeroCurveValue<T>();

    KeyframeTpl() = default;
    // Both slopes zero.
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue) {}
};

// The float keyframe: 16 bytes, time, value, inSlope, outSlope.
typedef KeyframeTpl<float> Keyframe;

static_assert(sizeof(Keyframe) == 16, "float key layout");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "Vector3f key layout");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "quaternion key layout");

template <class T> struct CurveSegmentCacheT
{
    // Left key of the cached segment; the hint of the next segment search.
    int index = 0;
    float time = std::numeric_limits<float>::infinity();
    float timeEnd = -std::numeric_limits<float>::infinity();
    T a = ZeroCurveValue<T>();
    T b = ZeroCurveValue<T>();
    T c = ZeroCurveValue<T>();
    T d = ZeroCurveValue<T>();

    // index 0 and time +infinity: no t hits an invalidated cache.
    void Invalidate() { *this = CurveSegmentCacheT(); }
    bool Contains(float t) const { return time <= t && t < timeEnd; }
};

typedef CurveSegmentCacheT<float> CurveSegmentCache;

// Curve keys live in the engine heap under the growable-array label.
template <class T>
using CurveKeyArray = std::vector<KeyframeTpl<T>, StlAllocator<KeyframeTpl<T>, kMemDynamicArray>>;
