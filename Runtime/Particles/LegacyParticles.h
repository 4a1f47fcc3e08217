// The records of the older particle design: the flat 48-byte particle an
// emitter owns, the emitter's work record (the bounds its renderer reads),
// and the fields the legacy module reads of an emitter, its animator and its
// world collider. This system registers none of those three components; a
// concrete emitter derives from LegacyParticleEmitter and supplies how new
// particles are placed and which animator and collider sit beside it.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

namespace Orvix
{
class GameObject;
}

// 48 bytes, contiguous in the emitter's array.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    // Radians.
    float rotation;
    float angularVelocity;
    // Seconds of life left.
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "the legacy particle record");

// Refreshed by each emitter update; read by the renderer and the collision step.
struct LegacyParticleWorkRecord
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    float particleSize = 0.0f;
    float grownParticleSize = 0.0f;
    float lifetime = 0.0f;
    std::uint8_t useWorldSpace = 0;
    std::uint8_t everEmitted = 0;
    std::uint8_t emitting = 0;
};

inline constexpr std::size_t kLegacyMaxParticles = 16250;

struct LegacyParticleAnimator
{
    Vector3f worldRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f localRotationAxis{0.0f, 0.0f, 0.0f};
    Vector3f randomForce{0.0f, 0.0f, 0.0f};
    Vector3f force{0.0f, 0.0f, 0.0f};
    float damping = 1.0f;
    float sizeGrow = 0.0f;
    // Birth to death.
    ColorRGBA32 colors[5];
    // 0 off, 1 armed, 2 destroy when empty.
    std::int32_t autodestruct = 0;
    std::uint8_t animateColor = 0;
    std::uint8_t stopped = 0;
    // Cleared while the array is empty.
    std::int32_t counter = 0;
};

struct LegacyWorldParticleCollider
{
    float minKillSpeed = 0.0f;
    float bounceFactor = 0.0f;
    float energyLossOnCollision = 0.0f;
    std::uint32_t collidesWith = 0xFFFFFFFFu;
    std::uint8_t sendCollisionMessage = 0;
};

class LegacyParticleEmitter;

// An emitter's link in the module's list.
struct LegacyEmitterNode : ListElement
{
    LegacyParticleEmitter* owner = nullptr;
};

class LegacyParticleEmitter
{
public:
    LegacyParticleEmitter() { listNode.owner = this; }
    LegacyParticleEmitter(const LegacyParticleEmitter&) = delete;
    LegacyParticleEmitter& operator=(const LegacyParticleEmitter&) = delete;
    virtual ~LegacyParticleEmitter() = default;

    // The game object the emitter sits on, or null.
    virtual Orvix::GameObject* GetGameObject() const = 0;
    // The first animator (class 12) and world collider (class 76) on the
    // game object; null when there is none.
    virtual LegacyParticleAnimator* GetAnimator() = 0;
    virtual LegacyWorldParticleCollider* GetWorldCollider() = 0;
    // The concrete emitter fills particles [first, end) of the array.
    virtual void FillNewParticles(std::size_t first, const Vector3f& baseVelocity, const Vector3f& basePosition,
                                  float dt) = 0;
    // The legacy renderer's per-frame update after the particles moved
    // (nothing without a renderer).
    virtual void OnParticlesMoved() {}

    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    Vector3f previousWorldPosition{0.0f, 0.0f, 0.0f};
    dynamic_array<LegacyParticle> particles;
    LegacyParticleWorkRecord work;
    float emissionCarry = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    float minEmission = 0.0f;
    float maxEmission = 0.0f;
    float emitterVelocityScale = 0.0f;
    Vector3f worldVelocity{0.0f, 0.0f, 0.0f};
    Vector3f localVelocity{0.0f, 0.0f, 0.0f};
    std::uint8_t useWorldSpace = 1;
    std::uint8_t enabled = 1;
    std::uint8_t emit = 1;
    std::uint8_t oneShot = 0;
    std::uint8_t firstFrame = 1;

    // The module's emitter list.
    LegacyEmitterNode listNode;
};
