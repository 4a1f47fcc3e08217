// The pieces of one collision step that its tests and benchmarks reach on
// their own: the per-particle result record, the step's parameters, the
// plane test and the response of one particle.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>

class IRaycast;
class ParticleCollisionCache;
struct Vector4f;

// Bit 0 of CollisionResult::flags: the surface comes from a raycast without
// the voxel cache, so it is taken as found (no test of the movement).
inline constexpr std::int32_t kCollisionFromRaycast = 1;

// The surface a particle met this step, in the simulation space. 24 bytes.
struct CollisionResult
{
    Vector3f normal{0.0f, 0.0f, 0.0f};
    // FLT_MAX: no collision.
    float distance = FLT_MAX;
    // Bit 0 kCollisionFromRaycast; bits 1 to 31 the collider's instance ID
    // (read back with an arithmetic shift right by one).
    std::int32_t flags = 0;
    std::int32_t targetInstanceID = 0;
};
static_assert(sizeof(CollisionResult) == 24, "one per particle and step");

struct CollisionParameters
{
    float inverseBounce = 0.0f;
    float energyLoss = 0.0f;
    float minKillSpeedSquared = 0.0f;
    float radius = 0.01f;
    float inverseDampen = 1.0f;
    // Quality 1 and 2 with a positive voxel size only.
    ParticleCollisionCache* cache = nullptr;
    IRaycast* raycast = nullptr;
    std::int64_t budget = 0;
    std::size_t raycastFirst = 0;
    float voxelSize = 0.5f;
};

// For each of count positions, the first plane (normal, d) it lies within
// radius of (n . x + d <= radius), else no collision; the number of contacts.
std::size_t FindPlaneCollisions(const Vector4f* planes, int planeCount, float radius, const Vector3f* positions,
                                std::size_t count, CollisionResult* results);

// Contact and response of one particle at x with result's surface; false
// when the surface is ignored (resting within the radius, moving away, a
// cached surface off the path of this step).
bool ResolveParticleCollision(const CollisionParameters& parameters, bool planeType, const CollisionResult& result,
                              const Vector3f& x, const Vector3f& velocity, const Vector3f& animatedVelocity,
                              float dt, Vector3f& contact, Vector3f& newPosition, Vector3f& newVelocity);
