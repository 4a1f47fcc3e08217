// OrvixEngine.Particle: the legacy particle value type (no bindings). The
// engine reads and writes it field by field: 60 bytes.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
// Holds one particle as plain data. Each accessor copies a single field in or out, with no range
// check, no engine call and no tie between fields: setting the energy leaves the start energy as
// it was.
struct Particle
{
    Vector3 m_Position;
    Vector3 m_Velocity;
    float m_Size;
    float m_Rotation;
    float m_AngularVelocity;
    float m_Energy;
    float m_StartEnergy;
    Color m_Color;

    Vector3 get_position() { return m_Position; }
    void set_position(Vector3 value) { m_Position = value; }
    Vector3 get_velocity() { return m_Velocity; }
    void set_velocity(Vector3 value) { m_Velocity = value; }
    float get_energy() { return m_Energy; }
    void set_energy(float value) { m_Energy = value; }
    float get_startEnergy() { return m_StartEnergy; }
    void set_startEnergy(float value) { m_StartEnergy = value; }
    float get_size() { return m_Size; }
    void set_size(float value) { m_Size = value; }
    float get_rotation() { return m_Rotation; }
    void set_rotation(float value) { m_Rotation = value; }
    float get_angularVelocity() { return m_AngularVelocity; }
    void set_angularVelocity(float value) { m_AngularVelocity = value; }
    Color get_color() { return m_Color; }
    void set_color(Color value) { m_Color = value; }
};
// Two vectors of 12 bytes, five floats of 4 and a colour of 16 make 24 + 20 + 16 = 60, with no
// padding; adding or widening a field breaks the layout shared with the engine.
static_assert(sizeof(Particle) == 60);
} // namespace OrvixEngine
