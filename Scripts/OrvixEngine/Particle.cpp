// OrvixEngine.Particle: registration.
#include "Scripts/OrvixEngine/Particle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
// Registers the particle value type with the script runtime as a public type whose eight fields
// are marked private, so scripts reach each one through the getter and setter pair listed after
// them.
ORVIX_SCRIPT_CLASS(OrvixEngine::Particle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Position, m_Velocity, m_Size, m_Rotation, m_AngularVelocity, m_Energy, m_StartEnergy,
                         m_Color);
    ORVIX_METHODS(get_position, set_position, get_velocity, set_velocity, get_energy, set_energy, get_startEnergy,
                  set_startEnergy, get_size, set_size, get_rotation, set_rotation, get_angularVelocity,
                  set_angularVelocity, get_color, set_color);
}
} // namespace
