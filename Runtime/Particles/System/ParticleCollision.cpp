// The collision module's per-step work: planes prepared on the main thread,
// then in the system's job the plane or world test, the response of every
// particle that collided, its events, and deaths by age or speed.
#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Core/Callbacks/IRaycast.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleCollisionStep.h"
#include "Runtime/Particles/System/ParticleSubEmitters.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

// Turns overlaps between particles and planes or raycast surfaces into bounces, event records and
// deaths. PreparePlanes runs first and copies scene transforms into a plane array in the
// simulation space, so Update never has to read a Transform; ReleasePlanes ends that array's life.
// Update fills one CollisionResult per particle through FindPlaneCollisions or
// FindWorldCollisions, then hands every result that has a surface to ResolveParticleCollision,
// which decides whether it counts and computes the response. The ray window and the remaining
// budget live in ParticleSystemState, so successive steps carry on where the last one stopped.
void CollisionModule::PreparePlanes(const CollisionModule& module, const ParticleSystemMainState& main,
                                    ParticleSystemState& state)
{
    // Frees the array of an earlier call first, so preparing twice does not leak it. The early
    // return below then leaves a null array with count 0, which the plane test treats as no
    // planes.
    ReleasePlanes(state);
    const Transform* transforms[kMaxPlanes];
    int count = 0;
    for (const TransformReference& reference : module.planes)
    {
        if (reference.IsNull())
            continue;
        Object* object = DereferencePPtr(reference.instanceID);
        // Unusable references are skipped and the rest are packed in list order. That order
        // matters, because the plane test stops at the first plane a particle touches.
        if (object != nullptr && object->IsDerivedFrom(Transform::kClassID))
            transforms[count++] = static_cast<const Transform*>(object);
    }
    if (count == 0)
        return;
    // Lives across the job, so not from the thread's temporary stack.
    state.collisionPlanes = static_cast<Vector4f*>(
        MemoryAllocate(sizeof(Vector4f) * std::size_t(count), kMemParticles, 16, __FILE__, __LINE__));
    state.collisionPlaneCount = count;
    for (int i = 0; i < count; ++i)
    {
        Vector3f normal = RotateVectorByQuat(transforms[i]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        Vector3f point = transforms[i]->GetPosition();
        if (main.moveWithTransform)
        {
            normal = state.worldToLocal.MultiplyVector3(normal);
            point = state.worldToLocal.MultiplyPoint3(point);
        }
        // The plane test compares n . x + d with a radius, so the normal needs length 1 and d the
        // same scale. A normal (0, 2, 0) through the point (0, 3, 0) has d = -6; scaled by 0.5 it
        // becomes the plane (0, 1, 0, -3). A zero normal gets scale 0 instead of a division by
        // zero.
        const float length = Magnitude(normal);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        state.collisionPlanes[i] = Vector4f(normal.x * scale, normal.y * scale, normal.z * scale,
                                            -Dot(normal, point) * scale);
    }
}

void CollisionModule::ReleasePlanes(ParticleSystemState& state)
{
    if (state.collisionPlanes != nullptr)
        MemoryFree(state.collisionPlanes, kMemParticles);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

std::size_t FindPlaneCollisions(const Vector4f* planes, int planeCount, float radius, const Vector3f* positions,
                                std::size_t count, CollisionResult* results)
{
    std::size_t contacts = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        CollisionResult& result = results[i];
        // Every slot is written, contact or not, because Update reads the default distance FLT_MAX
        // as no collision.
        result = CollisionResult();
        const Vector3f& x = positions[i];
        for (int p = 0; p < planeCount; ++p)
        {
            const Vector4f& plane = planes[p];
            // The signed distance has no lower limit, so a fast particle that went right through
            // in one step is still caught. With radius 0.1, distances of 0.05 and -3 both count,
            // while 0.2 does not.
            if (plane.x * x.x + plane.y * x.y + plane.z * x.z + plane.w <= radius)
            {
                result.normal = Vector3f(plane.x, plane.y, plane.z);
                result.distance = plane.w;
                ++contacts;
                break;
            }
        }
    }
    return contacts;
}

namespace
{
// What the world test of one step needs besides the particles.
struct WorldCollisionInput
{
    IRaycast* raycast = nullptr;
    ParticleCollisionCache* cache = nullptr;
    float voxelSize = 0.0f;
    std::uint32_t layerMask = 0xFFFFFFFFu;
    // When set, particles and results are in the system's space, while rays and cache keys are in
    // world space; the two matrices convert between them.
    bool local = false;
    const Matrix4x4f* localToWorld = nullptr;
    const Matrix4x4f* worldToLocal = nullptr;
    // The particles [rayFirst, rayEnd) are raycast; with a cache the others
    // are looked up.
    std::size_t rayFirst = 0;
    std::size_t rayEnd = 0;
};

ParticleCollisionCellData ParticleCellFromPlane(const Vector3f& normal, float d)
{
    ParticleCollisionCellData cell;
    cell.values[0] = normal.x;
    cell.values[1] = normal.y;
    cell.values[2] = normal.z;
    cell.values[3] = d;
    return cell;
}

// The world test: results[i - first] for particles [first, count); how many
// rays were cast through rays (the caller counts lookups as candidates too).
std::size_t FindWorldCollisions(const WorldCollisionInput& in, const ParticleSystemParticles& particles,
                                std::size_t first, float dt, CollisionResult* results, std::size_t& rayCount)
{
    const std::size_t count = particles.GetCount();
    for (std::size_t i = first; i < count; ++i)
        results[i - first] = CollisionResult();

    const bool cached = in.cache != nullptr;
    rayCount = in.rayEnd > in.rayFirst ? in.rayEnd - in.rayFirst : 0;
    std::size_t candidates = 0;
    if (rayCount > 0)
    {
        dynamic_array<CollisionRay> rays(kMemTempAlloc);
        dynamic_array<CollisionHit> hits(kMemTempAlloc);
        rays.resize(rayCount);
        hits.resize(rayCount);
        for (std::size_t i = in.rayFirst; i < in.rayEnd; ++i)
        {
            const Vector3f end = particles.position[i];
            // The step has already moved the particle, so the ray starts where it was before. At
            // position 5 with velocity 10 and dt 0.1 it runs from 4 to 5.
            const Vector3f start = end - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
            CollisionRay& ray = rays[i - in.rayFirst];
            ray.particleIndex = static_cast<std::int32_t>(i);
            ray.start = start;
            ray.end = end;
            if (cached)
            {
                // Look ahead so the cached surface serves the steps to come.
                const Vector3f movement = end - start;
                // The cached ray is four voxels long whatever the particle's speed: a voxel size
                // of 0.5 gives a length of 2. A particle that did not move gets a ray of zero
                // length, which avoids dividing by zero.
                const float length = Magnitude(movement);
                ray.end = length > 0.0f ? start + movement * (4.0f * in.voxelSize / length) : start;
            }
            // Set before the cast because the hit loop keeps this bit. It tells
            // ResolveParticleCollision to skip the path test. Cached rays leave it clear: they
            // reach past this step's movement, so their hit may still lie ahead of the particle.
            if (!cached)
                results[i - first].flags = kCollisionFromRaycast;
            if (in.local)
            {
                ray.start = in.localToWorld->MultiplyPoint3(ray.start);
                ray.end = in.localToWorld->MultiplyPoint3(ray.end);
            }
        }
        const std::size_t hitCount =
            std::min(in.raycast->Intersect(rays.data(), rayCount, hits.data(), in.layerMask, cached, 0), rayCount);
        candidates += rayCount;
        for (std::size_t h = 0; h < hitCount; ++h)
        {
            const CollisionHit& hit = hits[h];
            if (hit.rayIndex < 0 || static_cast<std::size_t>(hit.rayIndex) >= rayCount)
                continue;
            const CollisionRay& ray = rays[static_cast<std::size_t>(hit.rayIndex)];
            Vector3f point = hit.point;
            Vector3f normal = hit.normal;
            if (in.local)
            {
                point = in.worldToLocal->MultiplyPoint3(point);
                normal = in.worldToLocal->MultiplyVector3(normal);
            }
            // Three index ranges meet here: rayIndex counts from rayFirst, particleIndex is the
            // place in the store, and results count from first. With first 10 and rayFirst 30, ray
            // 5 belongs to particle 35 and to results[25].
            CollisionResult& result = results[static_cast<std::size_t>(ray.particleIndex) - first];
            result.normal = normal;
            result.distance = -Dot(point, normal);
            // Shifting as unsigned keeps negative IDs well defined. ID -6 with bit 0 set is stored
            // as -11, and -11 >> 1 gives -6 again.
            result.flags = (result.flags & kCollisionFromRaycast) |
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(hit.colliderInstanceID) << 1);
            result.targetInstanceID = hit.targetInstanceID;
            // The key is the world-space ray, but the stored plane is already in the simulation
            // space. The lookup loop below uses the same pairing, so a plane it finds needs no
            // conversion.
            if (cached)
                in.cache->Insert(ray.start, ray.end - ray.start, ParticleCellFromPlane(normal, result.distance),
                                 hit.colliderInstanceID, hit.targetInstanceID, in.voxelSize);
        }
    }
    if (!cached)
        return candidates;

    for (std::size_t i = first; i < count; ++i)
    {
        // Particles inside the window keep the answer of their own ray, even when that was a miss.
        if (i >= in.rayFirst && i < in.rayEnd)
            continue;
        Vector3f end = particles.position[i];
        Vector3f start = end - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
        if (in.local)
        {
            start = in.localToWorld->MultiplyPoint3(start);
            end = in.localToWorld->MultiplyPoint3(end);
        }
        ++candidates;
        ParticleCollisionCellData cell;
        int collider = 0, target = 0;
        if (!in.cache->Find(start, end - start, in.voxelSize, cell, collider, target))
            continue;
        CollisionResult& result = results[i - first];
        result.normal = Vector3f(cell.values[0], cell.values[1], cell.values[2]);
        result.distance = cell.values[3];
        result.flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(collider) << 1);
        result.targetInstanceID = target;
    }
    return candidates;
}
} // namespace

// A false return leaves contact, newPosition and newVelocity unwritten, so the caller must not
// read them then. The radius matters to planes alone; the world branch treats the particle as a
// point.
bool ResolveParticleCollision(const CollisionParameters& parameters, bool planeType, const CollisionResult& result,
                              const Vector3f& x, const Vector3f& velocity, const Vector3f& animatedVelocity,
                              float dt, Vector3f& contact, Vector3f& newPosition, Vector3f& newVelocity)
{
    const Vector3f& n = result.normal;
    const float d = result.distance;
    const Vector3f v = velocity + animatedVelocity;
    if (planeType)
    {
        const float s = Dot(n, x) + d;
        const float h = Dot(n, v);
        if (s > parameters.radius || h == 0.0f)
            return false;
        // Slides x along the velocity to where the centre is exactly one radius from the plane.
        // With radius 0.1, s = -0.1 and h = -2, the factor is -0.1 and the contact lies 0.1 above
        // the plane.
        contact = x + v * (-(s - parameters.radius) / h);
    }
    else
    {
        const Vector3f m = v * dt;
        const float h = Dot(n, m);
        const bool fromCache = (result.flags & kCollisionFromRaycast) == 0;
        // A fresh hit along the movement cannot be parallel to it; a grazing
        // one would give no contact time.
        if ((fromCache && h >= 0.0f) || h == 0.0f)
            return false;
        const Vector3f previous = x - m;
        // t is the fraction of this step's movement at which the plane is reached. Starting 1
        // above the plane and moving 2 towards it gives h = -2 and t = 0.5. The small push along n
        // below keeps the contact just off the surface.
        const float t = -(d + Dot(n, previous)) / h;
        if (fromCache && (t < 0.0f || t > 1.0f))
            return false;
        contact = previous + m * t + n * 1e-5f;
    }
    const Vector3f offset = x - contact;
    const Vector3f mirrored = offset - n * (2.0f * Dot(n, offset));
    // Dampen scales the whole mirrored vector, then bounce scales what remains along the normal.
    // The velocity below goes the same way: (3, -4, 0) on a floor with dampen and bounce 0.5
    // mirrors to (3, 4, 0), dampens to (1.5, 2, 0) and ends as (1.5, 1, 0).
    const Vector3f g = mirrored * parameters.inverseDampen;
    newPosition = contact + g - n * (parameters.inverseBounce * Dot(n, g));
    const Vector3f reflected = v - n * (2.0f * Dot(n, v));
    const Vector3f c = reflected * parameters.inverseDampen;
    // The response was computed for the total velocity. The animated part is taken off again
    // because integration adds it back to the stored velocity.
    newVelocity = c - n * (parameters.inverseBounce * Dot(n, c)) - animatedVelocity;
    return true;
}

void CollisionModule::Update(ParticleSystem& system, ParticleSystemParticles& particles, std::size_t first, float dt)
{
    const ParticleSystemMainState& main = system.GetMainState();
    ParticleSystemState& state = system.GetState();
    particles.SetUsesCollisionEvents(collisionMessages);
    const std::size_t count = particles.GetCount();
    if (first >= count)
        return;

    CollisionParameters parameters;
    parameters.inverseBounce = 1.0f - bounce;
    parameters.energyLoss = energyLossOnCollision;
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.radius = particleRadius;
    parameters.inverseDampen = 1.0f - dampen;
    parameters.voxelSize = voxelSize;
    parameters.raycast = GetIRaycast();
    // Quality above 0 needs the cache, since the budget may not reach every particle. With an
    // unusable voxel size the cache stays null, the warning is given once, and particles outside
    // the ray window find no surface in that step.
    if (quality > 0)
    {
        if (voxelSize > 0.0f)
        {
            parameters.cache = &m_VoxelCache;
        }
        else if (!m_ReportedVoxelSize)
        {
            m_ReportedVoxelSize = true;
            char message[160];
            std::snprintf(message, sizeof(message),
                          "Particle collision: voxel size %g is not positive; this system casts its ray budget "
                          "without the voxel cache",
                          static_cast<double>(voxelSize));
            ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, system.GetInstanceID());
        }
    }
    const std::int64_t budget = std::max<std::int64_t>(state.collisionBudget, 0);
    // The window moves through the store from step to step. With 100 particles and a budget of 30
    // per step it starts at 0, 30, 60 and 90; the next stored start, 120, is past the end, so it
    // wraps back to first.
    const std::size_t stored = static_cast<std::size_t>(std::max<std::int64_t>(state.collisionRaycastStart, 0));
    const std::size_t rayFirst = stored < count ? std::max(stored, first) : first;

    parameters.budget = budget;
    parameters.raycastFirst = rayFirst;

    dynamic_array<CollisionResult> results(kMemTempAlloc);
    results.resize(count - first);
    std::size_t candidates = 0;
    std::size_t raysCast = 0;
    const bool planeType = type == 0;
    if (planeType)
    {
        candidates = FindPlaneCollisions(state.collisionPlanes, state.collisionPlaneCount, particleRadius,
                                         particles.position.data() + first, count - first, results.data());
    }
    else if (parameters.raycast != nullptr)
    {
        WorldCollisionInput in;
        in.raycast = parameters.raycast;
        in.cache = parameters.cache;
        in.voxelSize = voxelSize;
        in.layerMask = collidesWith;
        in.local = main.moveWithTransform;
        in.localToWorld = &state.localToWorld;
        in.worldToLocal = &state.worldToLocal;
        in.rayFirst = rayFirst;
        // Quality 0 casts every particle; the others cast their budget.
        in.rayEnd = quality > 0 ? std::min<std::size_t>(count, rayFirst + static_cast<std::size_t>(budget))
                                : count;
        if (quality <= 0)
            in.rayFirst = first;
        candidates = FindWorldCollisions(in, particles, first, dt, results.data(), raysCast);
    }
    state.collisionRaycastStart = static_cast<std::int64_t>(rayFirst) + budget;
    state.collisionBudget = std::max<std::int64_t>(budget - static_cast<std::int64_t>(raysCast), 0);
    if (candidates == 0)
        return;

    const bool recordEvents = particles.GetUsesCollisionEvents();
    dynamic_array<CollisionEventRecord>* events = recordEvents ? &particles.collisionEvents.GetCurrent() : nullptr;
    std::size_t end = count;
    for (std::size_t i = first; i < end;)
    {
        CollisionResult& result = results[i - first];
        Vector3f contact, newPosition, newVelocity;
        if (result.distance == FLT_MAX ||
            !ResolveParticleCollision(parameters, planeType, result, particles.position[i], particles.velocity[i],
                                      particles.animatedVelocity[i], dt, contact, newPosition, newVelocity))
        {
            ++i;
            continue;
        }
        // Taken before the response overwrites the velocity, because the event reports the speed
        // at impact.
        const Vector3f hitVelocity = particles.velocity[i] + particles.animatedVelocity[i];
        particles.position[i] = newPosition;
        particles.velocity[i] = newVelocity;
        FireSubEmitterCollision(system, particles, i);
        particles.agePercent[i] += parameters.energyLoss * 100.0f;
        const std::int32_t collider = result.flags >> 1;
        if (events != nullptr && collider != 0)
        {
            CollisionEventRecord record;
            record.intersection = contact;
            record.normal = result.normal;
            record.velocity = hitVelocity;
            if (main.moveWithTransform)
            {
                record.intersection = state.localToWorld.MultiplyPoint3(contact);
                record.normal = state.localToWorld.MultiplyVector3(result.normal);
                record.velocity = state.localToWorld.MultiplyVector3(hitVelocity);
            }
            record.colliderInstanceID = collider;
            record.targetInstanceID = result.targetInstanceID;
            events->push_back(record);
        }
        const Vector3f total = particles.velocity[i] + particles.animatedVelocity[i];
        // Both limits are strict. An energy loss of 0.25 adds 25 points of age, so a particle at
        // 80 percent goes to 105 and dies. With a minKillSpeed of 0 no particle dies for being
        // slow.
        if (particles.agePercent[i] > 100.0f || SqrMagnitude(total) < parameters.minKillSpeedSquared)
        {
            KillParticle(system, particles, i, end);
            // The last live particle takes over slot i, so its result has to move along with it. i
            // does not advance, because that particle has not been handled yet.
            results[i - first] = results[end - first];
            continue;
        }
        ++i;
    }
    particles.Resize(end);
    // Groups the events by target. The stable sort keeps hits on the same target in the order they
    // were recorded, and it covers whatever earlier steps left in the buffer too.
    if (events != nullptr)
        std::stable_sort(events->begin(), events->end(),
                         [](const CollisionEventRecord& a, const CollisionEventRecord& b) {
                             return a.targetInstanceID < b.targetInstanceID;
                         });
}
