// OrvixEngine.Ray: an origin and a direction kept normalized (zero when the
// given direction is 1e-5 long or less). Pure script code. Any attached
// thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Ray
{
    Vector3 m_Origin;
    Vector3 m_Direction;

    void Ctor(Vector3 origin, Vector3 direction)
    {
        m_Origin = origin;
        m_Direction = Vector3::Normalize(direction);
    }

    Vector3 get_origin() { return m_Origin; }
    void set_origin(Vector3 value) { m_Origin = value; }
    Vector3 get_direction() { return m_Direction; }
    void set_direction(Vector3 value) { m_Direction = Vector3::Normalize(value); }

    Vector3 GetPoint(float distance)
    {
        return Vector3::Add(m_Origin, Vector3::Multiply(m_Direction, distance));
    }

    System::String* ToString_Impl();
};
} // namespace OrvixEngine
