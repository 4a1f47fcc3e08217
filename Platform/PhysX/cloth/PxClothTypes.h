// The records cloth is described and driven with: particles, stretch and
// tether configurations, motion and separation constraints, collision
// spheres and the particle data a lock hands out.
#pragma once

#include "Platform/PhysX/foundation/PxFlags.h"
#include "Platform/PhysX/foundation/PxVec3.h"

namespace physx
{
// A position and inverse weight (0 fixes the particle).
struct PxClothParticle
{
    PxClothParticle() : pos(0.0f), invWeight(0.0f) {}
    PxClothParticle(const PxVec3& p, PxReal w) : pos(p), invWeight(w) {}
    PxVec3 pos;
    PxReal invWeight;
};

// The particle may move at most radius from pos.
struct PxClothParticleMotionConstraint
{
    PxClothParticleMotionConstraint() : pos(0.0f), radius(0.0f) {}
    PxClothParticleMotionConstraint(const PxVec3& p, PxReal r) : pos(p), radius(r) {}
    PxVec3 pos;
    PxReal radius;
};

// The particle stays at least radius from pos.
struct PxClothParticleSeparationConstraint
{
    PxClothParticleSeparationConstraint() : pos(0.0f), radius(0.0f) {}
    PxClothParticleSeparationConstraint(const PxVec3& p, PxReal r) : pos(p), radius(r) {}
    PxVec3 pos;
    PxReal radius;
};

struct PxClothCollisionSphere
{
    PxClothCollisionSphere() : pos(0.0f), radius(0.0f) {}
    PxClothCollisionSphere(const PxVec3& p, PxReal r) : pos(p), radius(r) {}
    PxVec3 pos;
    PxReal radius;
};

struct PxClothFabricPhaseType
{
    enum Enum
    {
        eINVALID = 0,
        // Edges closer to the gravity direction than across it.
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        // Across two triangles that share an edge.
        eBENDING = 3,
        // Across the diagonals of quads (none from triangle meshes here).
        eSHEARING = 4,
        eCOUNT
    };
};

struct PxClothStretchConfig
{
    PxClothStretchConfig(PxReal s = 1.0f) : stiffness(s), stiffnessMultiplier(1.0f), compressionLimit(1.0f), stretchLimit(1.0f)
    {
    }
    // Fraction of a constraint's error removed per solver iteration.
    PxReal stiffness;
    PxReal stiffnessMultiplier;
    PxReal compressionLimit;
    PxReal stretchLimit;
};

struct PxClothTetherConfig
{
    PxClothTetherConfig(PxReal s = 1.0f, PxReal limit = 1.0f) : stiffness(s), stretchLimit(limit) {}
    PxReal stiffness;
    // A tether pulls when longer than its rest length times this.
    PxReal stretchLimit;
};

struct PxClothFlag
{
    enum Enum
    {
        eGPU = 1 << 0,
        // Collision spheres and capsules stop a particle's whole path.
        eSWEPT_CONTACT = 1 << 1,
        // Particles collide with the scene's solid convex shapes.
        eSCENE_COLLISION = 1 << 2,
    };
};
typedef PxFlags<PxClothFlag::Enum, PxU16> PxClothFlags;
PX_FLAGS_OPERATORS(PxClothFlag::Enum, PxU16)

// What PxCloth::lockParticleData hands out until unlock.
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    virtual void unlock() = 0;

protected:
    virtual ~PxClothParticleData() {}
};
} // namespace physx
