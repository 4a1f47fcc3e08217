// Cloth fabrics and cloth actors, and the position-based solver a scene's
// step runs for each cloth in it. Host thread between steps; the stepping
// thread during a step.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/cloth/PxCloth.h"
#include "Platform/PhysX/cloth/PxClothFabric.h"

namespace physx
{
namespace impl
{
class PhysicsImpl;
class SceneImpl;
class ShapeImpl;

struct ClothDistanceConstraint
{
    PxU32 first;
    PxU32 second;
    PxReal restLength;
};

struct ClothPhase
{
    PxClothFabricPhaseType::Enum type;
    Vector<ClothDistanceConstraint> constraints;
};

struct ClothTether
{
    PxU32 anchor;
    PxReal restLength;
};

class ClothFabricImpl final : public PxClothFabric
{
public:
    ClothFabricImpl(PhysicsImpl& physics, PxU32 particleCount);

    void release() override;
    PxU32 getReferenceCount() const override { return m_References; }
    PxU32 getNbParticles() const override { return m_ParticleCount; }
    PxU32 getNbPhases() const override { return static_cast<PxU32>(m_Phases.size()); }
    PxClothFabricPhaseType::Enum getPhaseType(PxU32 phaseIndex) const override;
    PxU32 getNbConstraints(PxU32 phaseIndex) const override;
    PxU32 getNbTethers() const override { return static_cast<PxU32>(m_Tethers.size()); }

    void AddReference() { ++m_References; }
    void RemoveReference();
    void ReleaseForPhysics();

    Vector<ClothPhase> m_Phases;
    // One per particle (its own index and 0 for fixed particles), or empty.
    Vector<ClothTether> m_Tethers;

private:
    PhysicsImpl& m_Physics;
    PxU32 m_ParticleCount;
    PxU32 m_References = 1;
    bool m_ReleasedByUser = false;
};

class ClothImpl final : public PxCloth
{
public:
    ClothImpl(PhysicsImpl& physics, ClothFabricImpl& fabric, const PxTransform& pose, const PxClothParticle* particles,
              PxClothFlags flags);
    ~ClothImpl();

    // PxActor.
    void release() override;
    PxActorType::Enum getType() const override { return PxActorType::eCLOTH; }
    PxScene* getScene() const override;
    PxBounds3 getWorldBounds(float inflation) const override;
    void setActorFlag(PxActorFlag::Enum flag, bool value) override;
    void setActorFlags(PxActorFlags flags) override;
    PxActorFlags getActorFlags() const override { return m_ActorFlags; }

    // PxCloth.
    PxClothFabric* getFabric() const override { return &m_Fabric; }
    PxU32 getNbParticles() const override { return static_cast<PxU32>(m_Particles.size()); }
    void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles) override;
    PxClothParticleData* lockParticleData() override;
    void setGlobalPose(const PxTransform& pose) override;
    PxTransform getGlobalPose() const override { return m_Pose; }
    void setTargetPose(const PxTransform& pose) override;
    void clearInterpolation() override;
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) override;
    bool getMotionConstraints(PxClothParticleMotionConstraint* constraintsBuffer) const override;
    PxU32 getNbMotionConstraints() const override { return static_cast<PxU32>(m_Motion.size()); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) override;
    bool getSeparationConstraints(PxClothParticleSeparationConstraint* constraintsBuffer) const override;
    PxU32 getNbSeparationConstraints() const override { return static_cast<PxU32>(m_Separation.size()); }
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) override;
    PxU32 getNbCollisionSpheres() const override { return static_cast<PxU32>(m_Spheres.size()); }
    void addCollisionCapsule(PxU32 first, PxU32 second) override;
    PxU32 getNbCollisionCapsules() const override { return static_cast<PxU32>(m_Capsules.size() / 2); }
    void getCollisionData(PxClothCollisionSphere* spheresBuffer, PxU32* capsulesBuffer) const override;
    void setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights,
                             const PxVec3* weights) override;
    PxU32 getNbVirtualParticles() const override { return static_cast<PxU32>(m_VirtualIndices.size() / 4); }
    PxU32 getNbVirtualParticleWeights() const override { return static_cast<PxU32>(m_VirtualWeights.size()); }
    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) override;
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const override;
    void setTetherConfig(const PxClothTetherConfig& config) override;
    PxClothTetherConfig getTetherConfig() const override { return m_Tether; }
    void setDampingCoefficient(const PxVec3& damping) override;
    PxVec3 getDampingCoefficient() const override { return m_Damping; }
    void setFrictionCoefficient(PxReal friction) override;
    PxReal getFrictionCoefficient() const override { return m_Friction; }
    void setCollisionMassScale(PxReal scale) override;
    PxReal getCollisionMassScale() const override { return m_CollisionMassScale; }
    void setLinearInertiaScale(const PxVec3& scale) override;
    PxVec3 getLinearInertiaScale() const override { return m_LinearInertia; }
    void setAngularInertiaScale(const PxVec3& scale) override;
    PxVec3 getAngularInertiaScale() const override { return m_AngularInertia; }
    void setSolverFrequency(PxReal frequency) override;
    PxReal getSolverFrequency() const override { return m_SolverFrequency; }
    void setSleepLinearVelocity(PxReal threshold) override;
    PxReal getSleepLinearVelocity() const override { return m_SleepVelocity; }
    void setClothFlag(PxClothFlag::Enum flag, bool value) override;
    void setClothFlags(PxClothFlags flags) override { m_ClothFlags = flags; }
    PxClothFlags getClothFlags() const override { return m_ClothFlags; }

    void SetScene(SceneImpl* scene) { m_Scene = scene; }
    SceneImpl* Scene() const { return m_Scene; }
    // One step of dt under the scene's gravity (stepping thread).
    void Simulate(PxReal dt, const PxVec3& gravity);
    // Let go by the physics object at its release.
    void ReleaseForPhysics();

private:
    class ParticleLock final : public PxClothParticleData
    {
    public:
        explicit ParticleLock(ClothImpl& cloth) : m_Cloth(cloth) {}
        void unlock() override { m_Cloth.m_Locked = false; }

    private:
        ClothImpl& m_Cloth;
    };

    bool IsChangeAllowed(const char* operation) const;
    void Substep(PxReal h, const PxVec3& gravity, PxReal velocityKept);
    // Pushes p (cloth frame) out of the collision spheres and capsules; with
    // eSWEPT_CONTACT a path from previous that crossed one stops at it.
    // True when p touched one.
    bool PushOutOfColliders(PxVec3& p, const PxVec3& previous) const;
    // Pushes p (cloth frame) out of the scene's solid convex shapes near the
    // cloth; true when it touched one.
    bool PushOutOfSceneShapes(PxVec3& p) const;
    // Friction on a particle that touched something this substep: the
    // fraction m_Friction of its sideways motion is taken off.
    void ApplyFriction(PxClothParticle& particle, const PxClothParticle& previous, const PxVec3& before) const;
    // The frame moved from one pose to the other: particles keep the share
    // of their world motion the inertia scales say.
    void ApplyFrameMotion(const PxTransform& from, const PxTransform& to);
    void WakeUp() { m_SleepingSteps = 0; }

    PhysicsImpl& m_Physics;
    ClothFabricImpl& m_Fabric;
    SceneImpl* m_Scene = nullptr;
    PxTransform m_Pose;
    PxTransform m_TargetPose;
    Vector<PxClothParticle> m_Particles;
    Vector<PxClothParticle> m_Previous;
    Vector<PxClothParticleMotionConstraint> m_Motion;
    Vector<PxClothParticleSeparationConstraint> m_Separation;
    Vector<PxClothCollisionSphere> m_Spheres;
    Vector<PxU32> m_Capsules;
    Vector<PxU32> m_VirtualIndices;
    Vector<PxVec3> m_VirtualWeights;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    PxVec3 m_Damping{0.0f};
    PxVec3 m_LinearInertia{1.0f};
    PxVec3 m_AngularInertia{1.0f};
    PxReal m_Friction = 0.0f;
    PxReal m_CollisionMassScale = 0.0f;
    PxReal m_SolverFrequency = 60.0f;
    PxReal m_SleepVelocity = 0.0f;
    // Steps in a row in which no particle moved faster than the sleep
    // velocity; at kSleepSteps the cloth sleeps until a change wakes it.
    PxU32 m_SleepingSteps = 0;
    // Per particle: it touched a collider in the last collision pass, and
    // counts as heavier by the collision mass scale in the fabric's
    // constraints.
    Vector<PxU8> m_Touching;
    // The scene's solid shapes near the cloth, gathered once per step.
    Vector<const ShapeImpl*> m_SceneShapes;
    Vector<PxTransform> m_SceneShapePoses;
    PxClothFlags m_ClothFlags;
    PxActorFlags m_ActorFlags;
    bool m_Locked = false;
    ParticleLock m_Lock{*this};
};
} // namespace impl
} // namespace physx
