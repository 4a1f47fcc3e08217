// Axis-aligned boxes in the two forms the engine uses: AABB as centre and
// non-negative half sizes (serialized "m_Center", "m_Extent"), and MinMaxBox as
// corners, whose empty state is min = +infinity, max = -infinity.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <limits>

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent)
        : m_Center(center), m_Extent(extent)
    {
    }

    constexpr Vector3f GetMin() const { return m_Center - m_Extent; }
    constexpr Vector3f GetMax() const { return m_Center + m_Extent; }

    constexpr bool operator==(const AABB&) const = default;
};

// Centre 0, extents 0: the box callers use when they need an empty one.
inline constexpr AABB kZeroAABB = AABB();

struct MinMaxBox
{
    Vector3f m_Min =
        Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                 std::numeric_limits<float>::infinity());
    Vector3f m_Max =
        Vector3f(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity());

    // Empty.
    constexpr MinMaxBox() = default;
    constexpr MinMaxBox(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    // Grows the box to hold p.
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }

    constexpr bool operator==(const MinMaxBox&) const = default;
};
