// A cloth actor: particles in its own frame (the global pose places it),
// moved by gravity and held together by its fabric's constraints, pulled
// into its motion constraints and out of its separation constraints and
// collision spheres and capsules. Made by PxPhysics::createCloth; lives in
// one scene, whose step simulates it. Host thread, between steps.
#pragma once

#include "Platform/PhysX/PxActor.h"
#include "Platform/PhysX/cloth/PxClothTypes.h"
#include "Platform/PhysX/foundation/PxTransform.h"

namespace physx
{
class PxClothFabric;

class PxCloth : public PxActor
{
public:
    virtual PxClothFabric* getFabric() const = 0;
    virtual PxU32 getNbParticles() const = 0;

    // Both arrays hold getNbParticles entries; previous may be null (the
    // particles then stand still).
    virtual void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles) = 0;
    // The particles until unlock; null (with a report) while a lock is held
    // or the scene simulates.
    virtual PxClothParticleData* lockParticleData() = 0;

    // The frame the particles live in.
    virtual void setGlobalPose(const PxTransform& pose) = 0;
    virtual PxTransform getGlobalPose() const = 0;
    // The pose the frame moves to over the next step.
    virtual void setTargetPose(const PxTransform& pose) = 0;
    // Forgets the motion of the frame and of the constraints since the last
    // step, so the next step starts from rest relative to them.
    virtual void clearInterpolation() = 0;

    // One per particle, in the cloth's frame; null removes them.
    virtual void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) = 0;
    virtual bool getMotionConstraints(PxClothParticleMotionConstraint* constraintsBuffer) const = 0;
    virtual PxU32 getNbMotionConstraints() const = 0;
    virtual void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) = 0;
    virtual bool getSeparationConstraints(PxClothParticleSeparationConstraint* constraintsBuffer) const = 0;
    virtual PxU32 getNbSeparationConstraints() const = 0;

    // At most 32 spheres in the cloth's frame; a capsule joins two of them
    // (a tapered capsule when their radii differ).
    virtual void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) = 0;
    virtual PxU32 getNbCollisionSpheres() const = 0;
    virtual void addCollisionCapsule(PxU32 first, PxU32 second) = 0;
    virtual PxU32 getNbCollisionCapsules() const = 0;
    // Fills the spheres and capsule index pairs (2 per capsule); either may
    // be null.
    virtual void getCollisionData(PxClothCollisionSphere* spheresBuffer, PxU32* capsulesBuffer) const = 0;

    // Points at the weighted sum of three particles that also collide; the
    // weights are triples from weights, indices hold (p0, p1, p2, weight
    // index) per virtual particle.
    virtual void setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights,
                                     const PxVec3* weights) = 0;
    virtual PxU32 getNbVirtualParticles() const = 0;
    virtual PxU32 getNbVirtualParticleWeights() const = 0;

    virtual void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) = 0;
    virtual PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const = 0;
    virtual void setTetherConfig(const PxClothTetherConfig& config) = 0;
    virtual PxClothTetherConfig getTetherConfig() const = 0;

    virtual void setDampingCoefficient(const PxVec3& damping) = 0;
    virtual PxVec3 getDampingCoefficient() const = 0;
    // The fraction (0..1) of a touching particle's sideways motion taken off.
    virtual void setFrictionCoefficient(PxReal friction) = 0;
    virtual PxReal getFrictionCoefficient() const = 0;
    // A particle touching a collider weighs 1 + scale times more against
    // the fabric's constraints.
    virtual void setCollisionMassScale(PxReal scale) = 0;
    virtual PxReal getCollisionMassScale() const = 0;
    // The share (0..1) of the frame's motion a particle keeps in the world:
    // 1 simulates in the world, 0 rides with the frame (per frame axis;
    // the angular scale's mean turns).
    virtual void setLinearInertiaScale(const PxVec3& scale) = 0;
    virtual PxVec3 getLinearInertiaScale() const = 0;
    virtual void setAngularInertiaScale(const PxVec3& scale) = 0;
    virtual PxVec3 getAngularInertiaScale() const = 0;
    // Solver iterations per second.
    virtual void setSolverFrequency(PxReal frequency) = 0;
    virtual PxReal getSolverFrequency() const = 0;
    // The cloth sleeps after 10 steps with every particle slower than this
    // (0: never); any change to the cloth wakes it.
    virtual void setSleepLinearVelocity(PxReal threshold) = 0;
    virtual PxReal getSleepLinearVelocity() const = 0;
    virtual void setClothFlag(PxClothFlag::Enum flag, bool value) = 0;
    virtual void setClothFlags(PxClothFlags flags) = 0;
    virtual PxClothFlags getClothFlags() const = 0;
};
} // namespace physx
