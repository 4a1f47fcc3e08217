/*
 * Turns the scene's wind sources into velocity changes in two stages. CaptureWind copies each
 * listed source into a sample array held by the system state, with its pulse already worked out;
 * Update then reads that array and adds each sample's effect to a range of particles. The capture
 * has to come before the updates of its step, and ReleaseWind after the last of them.
 */
#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Wind/WindSources.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

void ExternalForcesModule::CaptureWind(const ParticleSystemMainState&, ParticleSystemState& state)
{
    // Frees what an earlier capture left, so repeated captures do not leak, and leaves null and 0
    // in place for the early return below.
    ReleaseWind(state);
    ListElement& head = GetWindSources();
    int count = 0;
    for (ListElement* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    if (count == 0)
        return;
    // Lives across the job, so not from the thread's temporary stack.
    state.windSamples = static_cast<WindSample*>(
        MemoryAllocate(sizeof(WindSample) * std::size_t(count), kMemParticles, 16, __FILE__, __LINE__));
    state.windSampleCount = count;

    const TimeManager* time = GetTimeManager();
    const float t = time != nullptr ? static_cast<float>(time->GetTimeSinceSceneLoad()) : 0.0f;
    // This second walk fills the array sized by the first, so the list must not change between the
    // two.
    int i = 0;
    for (ListElement* node = head.GetNext(); node != &head; node = node->GetNext(), ++i)
    {
        const WindSource& source = *static_cast<WindSourceNode*>(node)->source;
        WindSample& sample = state.windSamples[i];
        // A source without a game object or transform acts from the world origin along +z.
        sample.position = Vector3f(0.0f, 0.0f, 0.0f);
        sample.forward = Vector3f(0.0f, 0.0f, 1.0f);
        if (source.gameObject != nullptr)
        {
            if (const Transform* transform = source.gameObject->QueryComponent<Transform>())
            {
                const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
                sample.position = transform->GetPosition();
                sample.forward = Vector3f(matrix[8], matrix[9], matrix[10]);
            }
        }
        sample.mode = source.mode;
        sample.radius = source.radius;
        // The three cosines sum to between -3 and 3, so the strength stays within main * (1 ±
        // 0.999 * pulseMagnitude). At t = 0, main 2 and pulseMagnitude 0.5 give 2 * 1.4995 =
        // 2.999.
        const float theta = t * 3.1415927f * source.pulseFrequency;
        sample.strength = source.main * (1.0f + source.pulseMagnitude * 0.333f *
                                                    (std::cos(theta) + std::cos(0.375f * theta) +
                                                     std::cos(0.05f * theta)));
    }
}

void ExternalForcesModule::ReleaseWind(ParticleSystemState& state)
{
    if (state.windSamples != nullptr)
        MemoryFree(state.windSamples, kMemParticles);
    // Cleared so that a second release does nothing and an update without a capture loops over no
    // samples.
    state.windSamples = nullptr;
    state.windSampleCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                                  ParticleSystemParticles& particles, std::size_t first, std::size_t end,
                                  float dt) const
{
    // Takes the world-space samples into the space the particles are simulated in: the inverse
    // transform under local simulation, else the identity.
    Matrix4x4f w;
    w.SetIdentity();
    if (main.moveWithTransform)
        InvertMatrix3x4(state.localToWorld, w);
    const AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    Vector3f* __restrict velocity = particles.velocity.data();
    const Vector3f* __restrict position = particles.position.data();
    for (int k = 0; k < state.windSampleCount; ++k)
    {
        const WindSample& sample = state.windSamples[k];
        const float s = sample.strength * multiplier;
        if (sample.mode == 0)
        {
            const Vector3f step = w.MultiplyVector3(sample.forward) * (s * dt);
            for (std::size_t i = first; i < end; ++i)
                velocity[i] += step;
        }
        else if (sample.mode == 1)
        {
            const Vector3f c = w.MultiplyPoint3(sample.position);
            // One test skips the whole range when the sphere misses the system's bounds; the
            // centre is already in simulation space, as the bounds must be.
            if (!IntersectAABBSphere(bounds, Sphere(c, sample.radius)))
                continue;
            for (std::size_t i = first; i < end; ++i)
            {
                const Vector3f e = c - position[i];
                const float dist = Magnitude(e);
                // Points from the particle to the centre; at the centre itself the zero vector
                // avoids a division by zero.
                const Vector3f u = dist > 1e-5f ? e / dist : Vector3f(0.0f, 0.0f, 0.0f);
                // The force fades with the squared distance: 5 units away with radius 10, q is 0.5
                // and 0.75 of s acts; from the radius outwards nothing does.
                const float q = std::clamp(dist / sample.radius, 0.0f, 1.0f);
                velocity[i] += u * (s * (1.0f - q * q) * dt);
            }
        }
    }
}
