/*
 * Steps a list of particle emitters by the frame's delta time, creating, ageing, moving and
 * bouncing their particles. Update walks the list and hands each emitter to UpdateEmitter, which
 * refreshes the work record and then runs Emit, Animate and Collide over the same particle array.
 * The order matters: the autodestruct test reads flags set at the start of the step, and Collide
 * traces back along the movement that Animate has just made. The list and both random generators
 * are shared by the emitters.
 */
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Services/Time/DestroyObjectDelayed.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kLegacyPausedFrame = 1e-4f;

// The head is a sentinel, not an emitter: the list is a ring through it, so a walk ends when it
// comes back to the head.
struct LegacyModuleState
{
    ListElement head;
    ParticleRandom emitterRandom{5};
    ParticleRandom animatorRandom;
    LegacyModuleState() { head.InitializeAsHead(); }
};

LegacyModuleState& LegacyState()
{
    static LegacyModuleState s_State;
    return s_State;
}

LegacyParticleEmitter* EmitterOfNode(ListElement* node)
{
    // The downcast holds because AddEmitter links only a LegacyEmitterNode, whose owner is set in
    // the emitter's constructor.
    return static_cast<LegacyEmitterNode*>(node)->owner;
}

void LegacyAfterLoad(int, SceneLoadContext*, int)
{
    LegacyParticles::Update();
}

void LegacyNothing() {}

// Truncation of a non-negative float to a count, at most bound (NaN and
// anything at or above the bound give the bound).
std::size_t LegacyCountBelow(float x, std::size_t bound)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, leaves here
    // and never reaches the cast.
    if (!(x < float(bound)))
        return bound;
    return x > 0.0f ? static_cast<std::size_t>(x) : 0;
}

// Fills the gap with the last particle, so removal is cheap but does not keep the order. A loop
// must look at index i again afterwards, because another particle now sits there.
void RemoveLegacyParticle(dynamic_array<LegacyParticle>& particles, std::size_t i)
{
    particles[i] = particles.back();
    particles.pop_back();
}

void GrowLegacyBounds(LegacyParticleWorkRecord& work, const Vector3f& p)
{
    work.boundsMin = Vector3f(std::min(work.boundsMin.x, p.x), std::min(work.boundsMin.y, p.y),
                              std::min(work.boundsMin.z, p.z));
    work.boundsMax = Vector3f(std::max(work.boundsMax.x, p.x), std::max(work.boundsMax.y, p.y),
                              std::max(work.boundsMax.z, p.z));
}
} // namespace

void RegisterLegacyParticlesModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &LegacyParticles::Initialize);
    RegisterGlobalCallback(lists.secondary, &LegacyNothing);
    RegisterGlobalCallback(lists.cleanup, &LegacyParticles::Cleanup);
}

namespace LegacyParticles
{
void Initialize()
{
    GetPlayerLoopHooks().slots[kParticlesDeltaTimeHook] = &Update;
    RegisterGlobalCallback(GetEngineCallbackLists().afterSceneObjectsIntegrated, &LegacyAfterLoad);
}

void Cleanup()
{
    // Clears the slot only while it still holds this module's function, so a hook installed later
    // by other code survives.
    if (GetPlayerLoopHooks().slots[kParticlesDeltaTimeHook] == &Update)
        GetPlayerLoopHooks().slots[kParticlesDeltaTimeHook] = nullptr;
    UnregisterGlobalCallback(GetEngineCallbackLists().afterSceneObjectsIntegrated, &LegacyAfterLoad);
}

ParticleRandom& GetEmitterRandom()
{
    return LegacyState().emitterRandom;
}

ParticleRandom& GetAnimatorRandom()
{
    return LegacyState().animatorRandom;
}

void AddEmitter(LegacyParticleEmitter& emitter)
{
    if (!emitter.listNode.IsInList())
        emitter.listNode.InsertBefore(LegacyState().head);
}

void RemoveEmitter(LegacyParticleEmitter& emitter)
{
    emitter.listNode.RemoveFromList();
}

int GetEmitterCount()
{
    int count = 0;
    ListElement& head = LegacyState().head;
    for (ListElement* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    return count;
}

void Update()
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Also covers a missing time manager (dt is 0) and keeps Emit from dividing by zero.
    if (dt < kLegacyPausedFrame)
        return;
    ListElement& head = LegacyState().head;
    for (ListElement* node = head.GetNext(); node != &head;)
    {
        // The emitter may leave the list while it runs.
        ListElement* next = node->GetNext();
        UpdateEmitter(*EmitterOfNode(node), dt);
        node = next;
    }
}

void UpdateEmitter(LegacyParticleEmitter& emitter, float dt)
{
    const Orvix::GameObject* gameObject = emitter.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || emitter.enabled == 0)
        return;
    LegacyParticleWorkRecord& work = emitter.work;
    work.particleSize = work.grownParticleSize = emitter.maxParticleSize;
    work.lifetime = emitter.maxEnergy > 0.0f ? std::min(emitter.maxEnergy, 1e20f) : 0.0f;
    work.useWorldSpace = emitter.useWorldSpace;
    // Stays 1 once emission has been on, while emitting follows the current flag;
    // ShouldAutodestruct below needs both up to date.
    if (emitter.emit != 0)
        work.everEmitted = 1;
    work.emitting = emitter.emit;

    LegacyParticleAnimator* animator = emitter.GetAnimator();
    // Keeps a spent one-shot emitter from firing again. With autodestruct at 1 the first burst
    // passes, since emitting is 1, and Animate raises it to 2. Once the burst has died out, Emit
    // is skipped and Animate finds the array empty and destroys the game object.
    if (emitter.emit != 0 &&
        !(animator != nullptr && emitter.oneShot != 0 && emitter.particles.empty() &&
          ShouldAutodestruct(*animator, work)))
        Emit(emitter, dt);
    if (animator != nullptr)
        Animate(emitter, *animator, dt);
    if (const LegacyWorldParticleCollider* collider = emitter.GetWorldCollider())
        Collide(emitter, *collider, dt);
    emitter.OnParticlesMoved();
}

void Emit(LegacyParticleEmitter& emitter, float dt)
{
    dynamic_array<LegacyParticle>& particles = emitter.particles;
    // The number of particles expected alive at once. One-shot rounds maxEmission to the nearest
    // count; otherwise births per second times lifetime is rounded up, so 10 per second living
    // 0.25 s is 2.5 and gives 3.
    const std::size_t target =
        emitter.oneShot != 0
            ? LegacyCountBelow(emitter.maxEmission + 0.5f, kLegacyMaxParticles)
            : LegacyCountBelow(emitter.maxEmission * emitter.maxEnergy + 0.99999994f, kLegacyMaxParticles + 1);
    particles.reserve(target);

    const float h = GetEmitterRandom().GetFloat();
    const float rate = std::min(float(target), emitter.minEmission * h + emitter.maxEmission * (1.0f - h));
    std::size_t count = 0;
    if (emitter.oneShot != 0)
    {
        count = particles.empty() ? LegacyCountBelow(rate + 0.5f, kLegacyMaxParticles) : 0;
    }
    else
    {
        // The unfinished fraction of a birth is carried over, so low rates still emit. At a rate
        // of 10 and a dt of 0.25, x is 2.5: 2 births, 0.5 carried; the next step reaches 3.0 and
        // gives 3.
        const float x = rate * dt + emitter.emissionCarry;
        const float whole = std::trunc(x);
        count = LegacyCountBelow(whole, kLegacyMaxParticles);
        emitter.emissionCarry = x - whole;
    }
    const std::size_t room = std::max(particles.capacity(), target);
    count = std::min(count, room > particles.size() ? room - particles.size() : 0);

    const Transform* transform =
        emitter.GetGameObject() != nullptr ? emitter.GetGameObject()->GetTransform() : nullptr;
    // Refreshed before the return on no births, so the displacement used below spans one call even
    // when earlier calls created nothing.
    if (emitter.useWorldSpace != 0)
    {
        emitter.previousWorldPosition = emitter.worldPosition;
        emitter.worldPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        emitter.previousWorldPosition = emitter.worldPosition = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (count < 1)
        return;
    if (emitter.firstFrame != 0)
    {
        // Until the first births the previous position may still be the initial origin; that jump
        // must not reach the particles as velocity.
        emitter.previousWorldPosition = emitter.worldPosition;
        emitter.firstFrame = 0;
    }
    const std::size_t first = particles.size();
    // A continuous target can be one above the particle limit, and the capacity larger still, so
    // the final size is cut here.
    const std::size_t size = std::min(first + count, kLegacyMaxParticles);
    if (size <= first)
        return;
    particles.resize(size);
    Vector3f velocity, position(0.0f, 0.0f, 0.0f);
    if (emitter.useWorldSpace != 0)
    {
        const Vector3f local =
            transform != nullptr ? transform->TransformDirection(emitter.localVelocity) : emitter.localVelocity;
        // The emitter's own speed is its displacement over dt: 0.5 units in 0.25 s is 2 per
        // second, of which a scale of 0.1 passes on 0.2.
        velocity = local + emitter.worldVelocity +
                   (emitter.worldPosition - emitter.previousWorldPosition) / dt * emitter.emitterVelocityScale;
        position = emitter.worldPosition;
    }
    else
    {
        const Vector3f world = transform != nullptr ? transform->InverseTransformDirection(emitter.worldVelocity)
                                                    : emitter.worldVelocity;
        velocity = emitter.localVelocity + world;
    }
    emitter.FillNewParticles(first, velocity, position, dt);
}

// Looks at flags alone, so callers check that no particles remain. At 1 it needs emission to have
// been on and now be off; at 2 it holds whatever the emission does.
bool ShouldAutodestruct(const LegacyParticleAnimator& animator, const LegacyParticleWorkRecord& work)
{
    // The player is always running when its loop steps the emitters.
    return animator.autodestruct != 0 &&
           (animator.autodestruct == 2 || (work.everEmitted != 0 && work.emitting == 0));
}

void Animate(LegacyParticleEmitter& emitter, LegacyParticleAnimator& animator, float dt)
{
    dynamic_array<LegacyParticle>& particles = emitter.particles;
    LegacyParticleWorkRecord& work = emitter.work;
    if (particles.empty())
    {
        animator.counter = 0;
        if (ShouldAutodestruct(animator, work))
            DestroyObjectDelayed(emitter.GetGameObject(), -100.0f);
        return;
    }
    // Live particles arm the destruction, so the next empty array is enough. A stopped animator
    // arms too, as this comes first.
    if (animator.autodestruct == 1)
        animator.autodestruct = 2;
    if (animator.stopped != 0)
        return;

    const float infinity = std::numeric_limits<float>::infinity();
    work.boundsMin = Vector3f(infinity, infinity, infinity);
    work.boundsMax = Vector3f(-infinity, -infinity, -infinity);
    const Transform* transform =
        emitter.GetGameObject() != nullptr ? emitter.GetGameObject()->GetTransform() : nullptr;
    Vector3f axis;
    if (emitter.useWorldSpace != 0)
        axis = animator.worldRotationAxis + (transform != nullptr ? transform->TransformDirection(
                                                                        animator.localRotationAxis)
                                                                  : animator.localRotationAxis);
    else
        axis = (transform != nullptr ? transform->InverseTransformDirection(animator.worldRotationAxis)
                                     : animator.worldRotationAxis) +
               animator.localRotationAxis;
    const Vector3f turn = axis * dt;
    // Damping and growth are factors per second, raised to dt to be independent of the frame rate:
    // a damping of 0.25 over 0.5 s gives 0.5, and two such steps give 0.25.
    const float damp = std::pow(animator.damping, dt);
    const float grow = std::pow(animator.sizeGrow + 1.0f, dt);
    ParticleRandom& random = GetAnimatorRandom();
    for (std::size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        if (p.energy <= 0.0f)
        {
            RemoveLegacyParticle(particles, i);
            continue;
        }
        if (animator.animateColor != 0)
        {
            // Five colours make four spans, counted from death. With startEnergy 2 and energy
            // 1.25, q is 2.5, k is 2 and f is 128, mixing colors[2] with colors[1]. The cap below
            // 4 keeps 3 - k from going negative at birth.
            const float q = std::min(p.energy * 4.0f / p.startEnergy, 4.0f - 1e-5f);
            const int k = static_cast<int>(q);
            const auto f = static_cast<std::uint32_t>((q - float(k)) * 255.0f + 0.5f);
            p.color = ColorRGBA32::FromWord(
                MixPackedColors(animator.colors[4 - k].GetWord(), animator.colors[3 - k].GetWord(), f));
        }
        // Each surviving particle takes three draws, used for x, z and y in that order, even
        // without a random force; changing this shifts the numbers every later particle gets.
        const float u1 = random.GetFloat(), u2 = random.GetFloat(), u3 = random.GetFloat();
        p.velocity.x = animator.force.x * dt + damp * p.velocity.x + animator.randomForce.x * dt * (1.0f - 2.0f * u1);
        p.velocity.z = animator.force.z * dt + damp * p.velocity.z + animator.randomForce.z * dt * (1.0f - 2.0f * u2);
        p.velocity.y = animator.force.y * dt + damp * p.velocity.y + animator.randomForce.y * dt * (1.0f - 2.0f * u3);
        // Adding the cross product turns the velocity slightly about the axis. The position must
        // then move by this final velocity, because Collide subtracts velocity * dt to find where
        // the step began.
        p.velocity += Cross(turn, p.velocity);
        p.position += p.velocity * dt;
        p.size *= grow;
        p.rotation += p.angularVelocity * dt;
        GrowLegacyBounds(work, p.position);
        ++i;
    }
    // The size reached at the end of a full lifetime: size 1, sizeGrow 1 and lifetime 3 give 8.
    // For shrinking particles the starting size stands.
    if (animator.sizeGrow >= 0.0f)
        work.grownParticleSize = work.particleSize * std::pow(animator.sizeGrow + 1.0f, work.lifetime);
}

void Collide(LegacyParticleEmitter& emitter, const LegacyWorldParticleCollider& collider, float dt)
{
    dynamic_array<LegacyParticle>& particles = emitter.particles;
    Orvix::GameObject* gameObject = emitter.GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const bool local = emitter.useWorldSpace == 0 && transform != nullptr;
    Matrix4x4f toWorld, toLocal;
    if (local)
    {
        // Without scale in the matrix, the step length measured in local space stays valid for the
        // ray cast in world space.
        toWorld = transform->GetLocalToWorldMatrixNoScale();
        InvertMatrix3x4(toWorld, toLocal);
    }
    const float minKillSpeedSquared = collider.minKillSpeed * collider.minKillSpeed;
    for (std::size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        const Vector3f step = p.velocity * dt;
        const float length = Magnitude(step);
        if (length < 1e-5f)
        {
            ++i;
            continue;
        }
        Vector3f origin = p.position - step;
        Vector3f direction = step / length;
        Vector3f velocity = p.velocity;
        if (local)
        {
            origin = toWorld.MultiplyPoint3(origin);
            direction = toWorld.MultiplyVector3(direction);
            velocity = toWorld.MultiplyVector3(velocity);
        }
        IRaycast* raycast = GetIRaycast();
        RaycastHit hit;
        // The ray reaches half the particle's size beyond the step, so its edge meets the surface,
        // not its centre.
        if (raycast == nullptr ||
            !raycast->Raycast(origin, direction, collider.collidesWith, 0, &hit, p.size * 0.5f + length))
        {
            ++i;
            continue;
        }
        const Vector3f& n = hit.normal;
        const Vector3f w = velocity * collider.bounceFactor;
        // Mirrors the scaled velocity about the surface: (3, -4, 0) with a bounceFactor of 0.5 and
        // normal (0, 1, 0) is scaled to (1.5, -2, 0) and leaves as (1.5, 2, 0).
        Vector3f newVelocity = w - n * (2.0f * Dot(w, n));
        Vector3f newPosition = hit.point + n * (p.size * 0.51f);
        if (local)
        {
            newVelocity = toLocal.MultiplyVector3(newVelocity);
            newPosition = toLocal.MultiplyPoint3(newPosition);
        }
        p.velocity = newVelocity;
        p.position = newPosition;
        if (collider.sendCollisionMessage != 0 && gameObject != nullptr && hit.collider != nullptr)
        {
            Orvix::GameObject* other = static_cast<Orvix::Component*>(hit.collider)->GetGameObjectPtr();
            if (other != nullptr)
            {
                MessageData toSelf = MessageData::FromObject(other, Orvix::GameObject::kClassID);
                gameObject->DeliverMessage(kMessageOnParticleCollision, toSelf);
                MessageData toOther = MessageData::FromObject(gameObject, Orvix::GameObject::kClassID);
                other->DeliverMessage(kMessageOnParticleCollision, toOther);
            }
        }
        // Taken from the array again because the message handlers have run in between and may have
        // made its storage move.
        LegacyParticle& after = particles[i];
        after.energy -= collider.energyLossOnCollision;
        // A minKillSpeed of 0 removes nothing by speed, since no square is below 0.
        if (after.energy <= 0.0f || SqrMagnitude(after.velocity) < minKillSpeedSquared)
        {
            RemoveLegacyParticle(particles, i);
            continue;
        }
        GrowLegacyBounds(emitter.work, after.position);
        ++i;
    }
}
} // namespace LegacyParticles
