// OrvixEngine.Plane: a unit normal and a distance; points p on the plane
// satisfy Dot(normal, p) + distance = 0. Pure script code. Any attached
// thread.
#pragma once

#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Plane
{
    Vector3 m_Normal;
    float m_Distance;

    // The distance comes from inNormal as passed, before normalizing: with a
    // non-unit normal the point lies off the stored plane. Callers pass unit
    // normals.
    void Ctor(Vector3 inNormal, Vector3 inPoint)
    {
        m_Normal = Vector3::Normalize(inNormal);
        m_Distance = -Vector3::Dot(inNormal, inPoint);
    }
    void Ctor(Vector3 inNormal, float d)
    {
        m_Normal = Vector3::Normalize(inNormal);
        m_Distance = d;
    }
    // Through three points, normal along (b - a) x (c - a).
    void Ctor(Vector3 a, Vector3 b, Vector3 c)
    {
        m_Normal =
            Vector3::Normalize(Vector3::Cross(Vector3::Subtract(b, a), Vector3::Subtract(c, a)));
        m_Distance = -Vector3::Dot(m_Normal, a);
    }

    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }

    // enter: distance along the ray to the plane (0 when the ray runs
    // parallel to it); true only when that lies ahead of the origin.
    bool Raycast(Ray ray, float& enter);
};
} // namespace OrvixEngine
