// OrvixEngine.ParticleSystem, its particle record, ParticleSystemRenderer and
// ParticleSystemRenderMode. Playback calls with children collect the system
// and the systems below it (depth first, through GetComponent<ParticleSystem>
// of each child; a child without one ends that branch) and call the plain
// binding on each, root first. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace System::Collections::Generic
{
template <class T> struct List;
}

namespace OrvixEngine
{
struct Transform;

struct ParticleSystem : Component
{
    // One particle as the engine reads and writes arrays of them: 84 bytes.
    // Angles are stored in radians; the setters take degrees.
    struct Particle
    {
        // Degrees to radians, in single precision.
        static constexpr float kDegreesToRadians = 0.017453292f;

        Vector3 m_Position;
        Vector3 m_Velocity;
        Vector3 m_AnimatedVelocity;
        Vector3 m_AxisOfRotation;
        float m_Rotation;
        float m_AngularVelocity;
        float m_Size;
        Color32 m_Color;
        std::uint32_t m_RandomSeed;
        // Remaining seconds.
        float m_Lifetime;
        float m_StartLifetime;
        // The emitter's two 32-bit accumulators; scripts leave them 0.
        float m_EmitAccumulator0;
        float m_EmitAccumulator1;

        void set_position(Vector3 value) { m_Position = value; }
        Vector3 get_velocity() { return m_Velocity; }
        void set_velocity(Vector3 value) { m_Velocity = value; }
        void set_size(float value) { m_Size = value; }
        void set_rotation(float degrees) { m_Rotation = degrees * kDegreesToRadians; }
        void set_angularVelocity(float degreesPerSecond)
        {
            m_AngularVelocity = degreesPerSecond * kDegreesToRadians;
        }
        void set_color(Color32 value) { m_Color = value; }
        void set_randomSeed(std::uint32_t value) { m_RandomSeed = value; }
        void set_lifetime(float value) { m_Lifetime = value; }
        void set_startLifetime(float value) { m_StartLifetime = value; }
    };

    bool get_loop();
    void set_time(float value);
    void set_playbackSpeed(float value);
    void set_enableEmission(bool value);
    void set_emissionRate(float value);
    float get_startSpeed();
    void set_startSpeed(float value);
    float get_startSize();
    void set_startSize(float value);
    void set_startColor(Color value);
    float get_startLifetime();
    void set_startLifetime(float value);
    std::int32_t get_maxParticles();
    // The first size records replace the live particles (all of them when
    // size is negative or past the array's end).
    void SetParticles(ScriptArray<Particle>* particles, std::int32_t size);
    // As many live particles as fit; returns the number written.
    std::int32_t GetParticles(ScriptArray<Particle>* particles);

    // The argument-free forms include the children. With children, a
    // destroyed receiver raises NullReferenceException.
    void Play();
    void Play(bool withChildren);
    void Stop();
    void Stop(bool withChildren);
    void Pause(bool withChildren);
    void Clear();
    void Clear(bool withChildren);
    // With children: true at the first live system.
    bool IsAlive(bool withChildren);
    void Emit(std::int32_t count);
    // One particle with both lifetimes set to lifetime and random seed 5.
    void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color);

    // The plain binding calls and the child walk (private in the script API).
    void INTERNAL_set_startColor(Color& value);
    void Internal_Play();
    void Internal_Stop();
    void Internal_Pause();
    void Internal_Clear();
    bool Internal_IsAlive();
    static void INTERNAL_CALL_Emit(ParticleSystem* self, std::int32_t count);
    void Internal_Emit(Particle& particle);
    // Null for a null or destroyed root; else the root, then its descendant
    // systems in depth-first pre-order.
    static ScriptArray<ParticleSystem*>* CollectParticleSystems(ParticleSystem* root);
    static void CollectChildSystems(Transform* transform,
                                    System::Collections::Generic::List<ParticleSystem*>* systems);
};
static_assert(offsetof(ParticleSystem::Particle, m_Rotation) == 48);
static_assert(offsetof(ParticleSystem::Particle, m_Color) == 60);
static_assert(offsetof(ParticleSystem::Particle, m_RandomSeed) == 64);
static_assert(offsetof(ParticleSystem::Particle, m_Lifetime) == 68);
static_assert(offsetof(ParticleSystem::Particle, m_StartLifetime) == 72);
static_assert(offsetof(ParticleSystem::Particle, m_EmitAccumulator0) == 76);
static_assert(sizeof(ParticleSystem::Particle) == 84);

// Passed to the renderer unchanged.
enum class ParticleSystemRenderMode : std::int32_t
{
    Billboard = 0,
    Stretch = 1,
    HorizontalBillboard = 2,
    VerticalBillboard = 3,
    Mesh = 4,
};

struct ParticleSystemRenderer : Renderer
{
    void set_renderMode(ParticleSystemRenderMode value);
};
} // namespace OrvixEngine
