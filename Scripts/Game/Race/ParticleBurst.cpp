/*
 * Records where placed particle systems stand, then plays bursts that emit a row of particles and
 * one particle at each recorded point. The registry publishes itself and its list in Awake and
 * fills the list in Start. Play creates an emission object, which carries the colour and the point
 * list, and hands its methods to GameTimer as counting callbacks. Those callbacks run after Play
 * has returned, so they look up the burst and its particle system again on each call.
 */
#include "Scripts/Game/Race/ParticleBurst.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleSystem;
using OrvixEngine::Vector3;

void SpawnPointRegistry::Awake()
{
    instance = this;
    // Made here and not in Start, so a Play that comes between the two finds an empty list and
    // emits the row alone.
    points = ScriptNew<PointList>();
}

void SpawnPointRegistry::Start()
{
    // Collected before any is hidden: hiding a placed object must not drop
    // the ones after it from the walk.
    ScriptArray<ParticleSystem*>* systems = GetComponentsInChildren<ParticleSystem>();
    for (std::int32_t i = 0; i < systems->Length(); ++i)
    {
        ParticleSystem* system = systems->AtUnchecked(i);
        GameObject* placed = system->get_gameObject();
        if (!ScriptNullCheck(placed->get_name())->Contains(SpawnPointSkipMarker()))
        {
            const Vector3 at = system->get_transform()->get_position();
            auto* point = ScriptNew<SpawnPoint>();
            point->x = at.x;
            point->y = at.y;
            point->z = at.z;
            // The placed system's start size becomes the size of the particle later emitted at
            // this point.
            point->size = system->get_startSize();
            points->Add(point);
        }
        placed->SetActive(false);
    }
}

void ParticleBurst::Start()
{
    particles = GetComponent<ParticleSystem>();
}

void ParticleBurst::Play(Color colour)
{
    // A pooled instance can be played in the frame it was first handed out,
    // before its start message.
    if (particles == nullptr)
        particles = GetComponent<ParticleSystem>();
    // Both timers share this one object, so the row and the points of a burst have the same
    // colour.
    auto* emission = ScriptNew<ParticleBurstEmission>();
    emission->owner = this;
    emission->color = Color32::FromColor(colour);
    GameTimer::ScheduleCounting(
        kRowCount,
        ScriptDelegateNew<GameTimer::CountingCallback, &ParticleBurstEmission::EmitRowParticle>(
            emission),
        0.0f, kRowInterval);
    // Without a registry, or with one already destroyed, the burst is the
    // row alone.
    if (SpawnPointRegistry* registry = Live(SpawnPointRegistry::instance);
        registry != nullptr && registry->points != nullptr && registry->points->get_Count() > 0)
    {
        // Set before the timer is scheduled, because EmitPointParticle does nothing without a
        // list. The emission refers to the list directly, so its later calls no longer need the
        // registry.
        emission->points = registry->points;
        GameTimer::ScheduleCounting(
            registry->points->get_Count(),
            ScriptDelegateNew<GameTimer::CountingCallback,
                              &ParticleBurstEmission::EmitPointParticle>(emission),
            0.0f, kPointInterval);
    }
    // This switches the effect off as well as on. It is decided once per Play, so a change of
    // energy or refill state shows at the next Play.
    if (OrvixEngine::Component* effect = Live(refillEffect))
        effect->get_gameObject()->SetActive(RaceContext::energy <= 1.0f &&
                                            RaceContext::refillActive);
}

void ParticleBurstEmission::EmitRowParticle(std::int32_t call)
{
    // The burst or its particle system may be destroyed while the timer still has calls left;
    // those calls then do nothing.
    ParticleBurst* burst = Live(owner);
    ParticleSystem* particles = burst != nullptr ? Live(burst->particles) : nullptr;
    if (particles == nullptr)
        return;
    // Calls count from 1, so the first particle sits at z 0, the second at -3.4 and the sixth at
    // -17.
    const float z = static_cast<float>(call - 1) * ParticleBurst::kRowSpacing;
    particles->Emit(Vector3{0.0f, 0.0f, z}, Vector3{0.0f, 0.0f, 0.0f}, ParticleBurst::kRowSize,
                    ParticleBurst::kRowLifetime, color);
}

void ParticleBurstEmission::EmitPointParticle(std::int32_t call)
{
    ParticleBurst* burst = Live(owner);
    ParticleSystem* particles = burst != nullptr ? Live(burst->particles) : nullptr;
    // Valid calls run from 1 to the number of points. The range is tested before the lookup, which
    // uses call - 1: call 1 reads item 0.
    if (particles == nullptr || points == nullptr || call < 1 || call > points->get_Count())
        return;
    SpawnPoint* point = ScriptNullCheck(points->get_Item(call - 1));
    // The lifetime is drawn anew for each point, between 4 and 7, so the particles do not all
    // vanish in the order they appeared.
    particles->Emit(Vector3{point->x, point->y, point->z}, Vector3{0.0f, 0.0f, 0.0f}, point->size,
                    OrvixEngine::Random::Range(ParticleBurst::kPointLifetimeMin,
                                               ParticleBurst::kPointLifetimeMax),
                    color);
}

namespace
{
ORVIX_SCRIPT_CLASS(SpawnPoint, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(x, y, z, size);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SpawnPointRegistry, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(points);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start);
}

ORVIX_SCRIPT_CLASS(ParticleBurstEmission, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(owner, color, points);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(EmitRowParticle, EmitPointParticle);
}

ORVIX_SCRIPT_CLASS(ParticleBurst, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(refillEffect, particles);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Play);
}
} // namespace
} // namespace Kelvandor
