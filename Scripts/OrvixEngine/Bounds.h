// OrvixEngine.Bounds: an axis-aligned box as centre and extents (half the
// size), the engine's box layout. Corner arithmetic is script code; point
// and ray queries reach the engine's box tests. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extent;

    void Ctor(Vector3 center, Vector3 size)
    {
        m_Center = center;
        m_Extent = Vector3::Multiply(size, 0.5f);
    }

    Vector3 get_center() { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_extents() { return m_Extent; }
    void set_extents(Vector3 value) { m_Extent = value; }
    Vector3 get_size() { return Vector3::Multiply(m_Extent, 2.0f); }
    void set_size(Vector3 value) { m_Extent = Vector3::Multiply(value, 0.5f); }
    Vector3 get_min() { return Vector3::Subtract(m_Center, m_Extent); }
    void set_min(Vector3 value) { SetMinMax(value, get_max()); }
    Vector3 get_max() { return Vector3::Add(m_Center, m_Extent); }
    void set_max(Vector3 value) { SetMinMax(get_min(), value); }

    void SetMinMax(Vector3 min, Vector3 max)
    {
        m_Extent = Vector3::Multiply(Vector3::Subtract(max, min), 0.5f);
        m_Center = Vector3::Add(min, m_Extent);
    }
    void Encapsulate(Vector3 point)
    {
        SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point));
    }
    void Encapsulate(Bounds bounds)
    {
        Encapsulate(Vector3::Subtract(bounds.m_Center, bounds.m_Extent));
        Encapsulate(Vector3::Add(bounds.m_Center, bounds.m_Extent));
    }
    // Grows the size by amount on every axis.
    void Expand(float amount)
    {
        const float half = amount * 0.5f;
        m_Extent = Vector3::Add(m_Extent, Vector3{half, half, half});
    }
    void Expand(Vector3 amount)
    {
        m_Extent = Vector3::Add(m_Extent, Vector3::Multiply(amount, 0.5f));
    }
    // Touching boxes intersect.
    bool Intersects(Bounds other)
    {
        const Vector3 min = get_min();
        const Vector3 max = get_max();
        const Vector3 otherMin = other.get_min();
        const Vector3 otherMax = other.get_max();
        return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y &&
               max.y >= otherMin.y && min.z <= otherMax.z && max.z >= otherMin.z;
    }

    // Through the engine's box tests. Faces count as inside.
    bool Contains(Vector3 point);
    // Squared distance from the box; 0 inside.
    float SqrDistance(Vector3 point);
    bool IntersectRay(Ray ray);
    // distance: the entry distance, negative from inside the box; untouched
    // on a miss.
    bool IntersectRay(Ray ray, float& distance);
    Vector3 ClosestPoint(Vector3 point);

    // Centre and extents each == as Vector3 (approximate).
    static bool Equality(Bounds lhs, Bounds rhs)
    {
        return Vector3::Equality(lhs.m_Center, rhs.m_Center) &&
               Vector3::Equality(lhs.m_Extent, rhs.m_Extent);
    }
    static bool NotEquals(Bounds lhs, Bounds rhs) { return !Equality(lhs, rhs); }

    // Centre and extents exactly equal, only against a boxed Bounds.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
    System::String* ToString(System::String* format);
};

inline bool operator==(Bounds lhs, Bounds rhs)
{
    return Bounds::Equality(lhs, rhs);
}
inline bool operator!=(Bounds lhs, Bounds rhs)
{
    return Bounds::NotEquals(lhs, rhs);
}
} // namespace OrvixEngine
