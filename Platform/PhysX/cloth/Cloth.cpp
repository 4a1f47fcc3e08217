// Cloth actors and their solver: each step moves the frame to its target
// (particles keep the share of their world motion the inertia scales give)
// and is split into substeps by the solver frequency; a substep integrates
// the free particles (Verlet, with damping and gravity in the cloth's frame)
// and then projects them onto the fabric's distance constraints (touching
// particles made heavier by the collision mass scale), the tethers, the
// collision spheres and capsules (swept with eSWEPT_CONTACT), the scene's
// solid convex shapes (with eSCENE_COLLISION), friction on what touched,
// the separation constraints and, last, the motion constraints. A cloth
// whose particles all stay below the sleep velocity for a while sleeps.
#include "Platform/PhysX/Internal/ClothImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"

#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
constexpr PxU32 kMaxCollisionSpheres = 32;
// Upper bound on the work of one step: Simulate clamps its substep count to this, so a long dt
// gives longer substeps rather than more of them.
constexpr PxU32 kMaxSubsteps = 64;
// Damping d removes the fraction d of the velocity per 1/60 s.
constexpr PxReal kDampingReferenceRate = 60.0f;
// Steps below the sleep velocity before a cloth sleeps.
constexpr PxU32 kSleepSteps = 10;
// How far outside a scene shape a pushed particle is left.
constexpr PxReal kSceneContactSkin = 1e-3f;

// The same settings again (the engine hands them over every frame) leave a
// sleeping cloth asleep: true when items holds exactly count given ones.
template <class T> bool SameItems(const Vector<T>& items, const T* given, std::size_t count)
{
    // Null means "no items", which matches the constraint setters, where null clears the list.
    if (given == nullptr)
        return items.empty();
    // Compares raw bytes, so equal values with different bits, such as 0.0 and -0.0, count as a
    // change; the cost is one needless wake-up.
    return items.size() == count && std::memcmp(items.data(), given, count * sizeof(T)) == 0;
}

// The first point along the path from a (outside) to b at which it enters
// the sphere (c, r); false when it does not.
bool PathEntersSphere(const PxVec3& a, const PxVec3& b, const PxVec3& c, PxReal r, PxVec3& entry)
{
    // Solves |a + u t - c| = r for the smaller root t, with u the unit direction of the path. With
    // a = (3,0,0), b and c at the origin and r = 1: along = -3, k = 8, discriminant = 1, t = 2, so
    // the entry is (1,0,0).
    const PxVec3 d = b - a;
    const PxReal length = d.magnitude();
    // A path of no length has no direction to divide out, and a start already inside has no entry
    // point; PushOutOfSphere deals with the latter.
    if (length <= 0.0f || (a - c).magnitudeSquared() < r * r)
        return false;
    const PxVec3 u = d / length;
    const PxVec3 m = a - c;
    const PxReal along = m.dot(u);
    const PxReal k = m.magnitudeSquared() - r * r;
    const PxReal discriminant = along * along - k;
    // A positive along means the path leads away from the centre; a negative discriminant means
    // its line misses the sphere.
    if (along > 0.0f || discriminant < 0.0f)
        return false;
    const PxReal t = -along - std::sqrt(discriminant);
    // The line meets the sphere, but beyond the end of this path.
    if (t > length)
        return false;
    entry = a + u * t;
    return true;
}

// Moves p out of the sphere (c, r); false when it was outside.
bool PushOutOfSphere(PxVec3& p, const PxVec3& c, PxReal r)
{
    // Scales the offset from the centre up to length r: a point 0.5 from the centre of a sphere of
    // radius 1 has its offset doubled. A point exactly at the centre has no direction to leave by
    // and stays, with false returned.
    const PxVec3 away = p - c;
    const PxReal distanceSquared = away.magnitudeSquared();
    if (distanceSquared >= r * r || distanceSquared == 0.0f)
        return false;
    p = c + away * (r / std::sqrt(distanceSquared));
    return true;
}
} // namespace

// The particles array must hold as many entries as the fabric has particles; that count then stays
// the size of both particle arrays. Both poses start equal, so the first step sees no frame motion
// unless a target is set.
ClothImpl::ClothImpl(PhysicsImpl& physics, ClothFabricImpl& fabric, const PxTransform& pose,
                     const PxClothParticle* particles, PxClothFlags flags)
    : m_Physics(physics), m_Fabric(fabric), m_Pose(pose), m_TargetPose(pose), m_ClothFlags(flags)
{
    // Holds the fabric for the life of the cloth, since the substeps read its phases and tethers;
    // the destructor gives the reference back.
    m_Fabric.AddReference();
    m_Particles.assign(particles, particles + fabric.getNbParticles());
    // Velocity is the difference between the current and previous positions, so equal arrays start
    // the cloth at rest.
    m_Previous = m_Particles;
}

ClothImpl::~ClothImpl()
{
    m_Fabric.RemoveReference();
}

// Gate shared by the setters that change what the solver reads as arrays or poses. It reports
// under the caller's name and returns false, and the caller must then leave without changing
// anything.
bool ClothImpl::IsChangeAllowed(const char* operation) const
{
    if (m_Scene != nullptr && m_Scene->IsLocked())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxCloth::%s: not allowed while the scene simulates", operation);
        return false;
    }
    if (m_Locked)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxCloth::%s: not allowed while the particle data is locked", operation);
        return false;
    }
    return true;
}

// Refused while the scene simulates, because the solver may be using the cloth. Otherwise the
// cloth leaves the scene and the physics object's registry before its memory goes, so neither
// keeps a dangling pointer.
void ClothImpl::release()
{
    if (m_Scene != nullptr)
    {
        if (m_Scene->IsLocked())
        {
            PXI_REPORT(eINVALID_OPERATION, "PxCloth::release: not allowed while the scene simulates");
            return;
        }
        m_Scene->removeActor(*this, false);
    }
    m_Physics.UnregisterCloth(*this);
    Delete(this);
}

// Deletes without the lock check, the scene removal and the unregistering that release does, so
// the caller must have taken care of those.
void ClothImpl::ReleaseForPhysics()
{
    Delete(this);
}

PxScene* ClothImpl::getScene() const
{
    return m_Scene;
}

// Recomputed from all particles on each call, in world space at the current pose, not the target.
// The inflation scales the half-extents about the centre: 1 leaves the box as it is, 1.1 makes it
// a tenth larger.
PxBounds3 ClothImpl::getWorldBounds(float inflation) const
{
    PxBounds3 bounds;
    for (const PxClothParticle& particle : m_Particles)
    {
        const PxVec3 p = m_Pose.transform(particle.pos);
        bounds.include(PxBounds3(p, p));
    }
    // An empty box has no meaningful centre or extents to scale, so it is returned as it is.
    if (bounds.isEmpty())
        return bounds;
    return PxBounds3::centerExtents(bounds.getCenter(), bounds.getExtents() * inflation);
}

void ClothImpl::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    if (value)
        m_ActorFlags.raise(flag);
    else
        m_ActorFlags.clear(flag);
}

void ClothImpl::setActorFlags(PxActorFlags flags)
{
    m_ActorFlags = flags;
}

// Each array given must hold one entry per particle. Giving both sets positions and velocities;
// giving previous positions alone changes the velocities and leaves the particles in place.
void ClothImpl::setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles)
{
    if (!IsChangeAllowed("setParticles"))
        return;
    WakeUp();
    if (currentParticles != nullptr)
        m_Particles.assign(currentParticles, currentParticles + m_Particles.size());
    // With new positions alone, the previous ones follow them, so the jump is not read as velocity
    // by the next substep.
    if (previousParticles != nullptr)
        m_Previous.assign(previousParticles, previousParticles + m_Previous.size());
    else if (currentParticles != nullptr)
        m_Previous = m_Particles;
}

// Hands out pointers straight into the solver's arrays, so writes take effect without a copy back.
// While m_Locked is set, the setters guarded by IsChangeAllowed refuse, as does a second lock.
PxClothParticleData* ClothImpl::lockParticleData()
{
    if (!IsChangeAllowed("lockParticleData"))
        return nullptr;
    WakeUp();
    m_Locked = true;
    m_Lock.particles = m_Particles.data();
    m_Lock.previousParticles = m_Previous.data();
    return &m_Lock;
}

// Teleports the cloth: particles are stored in the cloth's frame, so they go along with it.
// Setting the target as well leaves no difference between the poses for ApplyFrameMotion to turn
// into inertia.
void ClothImpl::setGlobalPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setGlobalPose: the pose is not finite or not unit");
        return;
    }
    if (!IsChangeAllowed("setGlobalPose"))
        return;
    WakeUp();
    m_Pose = pose;
    m_TargetPose = pose;
}

// Changes the target alone; the next Simulate moves the frame there and lets the particles lag by
// their inertia scales.
void ClothImpl::setTargetPose(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setTargetPose: the pose is not finite or not unit");
        return;
    }
    if (!IsChangeAllowed("setTargetPose"))
        return;
    // The same target every frame leaves a sleeping cloth asleep.
    if (!(pose == m_TargetPose))
        WakeUp();
    m_TargetPose = pose;
}

// Jumps to the target at once, dropping the pending frame motion, so the particles ride along and
// get no inertia from it.
void ClothImpl::clearInterpolation()
{
    if (!IsChangeAllowed("clearInterpolation"))
        return;
    WakeUp();
    m_Pose = m_TargetPose;
}

// The array must hold one constraint per particle, since Substep pairs them by index. An empty
// list stands for no constraints and skips that pass.
void ClothImpl::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (!IsChangeAllowed("setMotionConstraints"))
        return;
    if (!SameItems(m_Motion, constraints, m_Particles.size()))
        WakeUp();
    if (constraints == nullptr)
        m_Motion.clear();
    else
        m_Motion.assign(constraints, constraints + m_Particles.size());
}

// The buffer needs room for one constraint per particle. False, with the buffer untouched, when
// none are set.
bool ClothImpl::getMotionConstraints(PxClothParticleMotionConstraint* constraintsBuffer) const
{
    if (m_Motion.empty() || constraintsBuffer == nullptr)
        return false;
    std::copy(m_Motion.begin(), m_Motion.end(), constraintsBuffer);
    return true;
}

// Same contract as the motion constraints: one entry per particle, or null to remove them all.
void ClothImpl::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (!IsChangeAllowed("setSeparationConstraints"))
        return;
    if (!SameItems(m_Separation, constraints, m_Particles.size()))
        WakeUp();
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Particles.size());
}

bool ClothImpl::getSeparationConstraints(PxClothParticleSeparationConstraint* constraintsBuffer) const
{
    if (m_Separation.empty() || constraintsBuffer == nullptr)
        return false;
    std::copy(m_Separation.begin(), m_Separation.end(), constraintsBuffer);
    return true;
}

void ClothImpl::setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count)
{
    if (count > kMaxCollisionSpheres || (count > 0 && spheres == nullptr))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setCollisionSpheres: at most %u spheres", kMaxCollisionSpheres);
        return;
    }
    if (!IsChangeAllowed("setCollisionSpheres"))
        return;
    if (!SameItems(m_Spheres, spheres, count))
        WakeUp();
    m_Spheres.assign(spheres, spheres + count);
    // Capsules naming spheres that are gone go with them.
    Vector<PxU32> kept;
    // Capsules are a flat list of index pairs. With two spheres left, the pairs (0,1) and (1,2)
    // shrink to (0,1), which keeps the sphere lookups in PushOutOfColliders in range.
    for (std::size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
    {
        if (m_Capsules[i] < count && m_Capsules[i + 1] < count)
        {
            kept.push_back(m_Capsules[i]);
            kept.push_back(m_Capsules[i + 1]);
        }
    }
    m_Capsules = kept;
}

// Both spheres must be set beforehand, as the indices are checked against the present list.
// Repeated pairs are not filtered out; each is collided again.
void ClothImpl::addCollisionCapsule(PxU32 first, PxU32 second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::addCollisionCapsule: spheres %u and %u are not both there", first,
                   second);
        return;
    }
    if (!IsChangeAllowed("addCollisionCapsule"))
        return;
    WakeUp();
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
}

// The caller sizes the buffers: one entry per sphere, and two indices per capsule. Either may be
// null to skip that half.
void ClothImpl::getCollisionData(PxClothCollisionSphere* spheresBuffer, PxU32* capsulesBuffer) const
{
    if (spheresBuffer != nullptr)
        std::copy(m_Spheres.begin(), m_Spheres.end(), spheresBuffer);
    if (capsulesBuffer != nullptr)
        std::copy(m_Capsules.begin(), m_Capsules.end(), capsulesBuffer);
}

// Each virtual particle takes four indices: three corner particles and, last, the entry in weights
// that blends them. All of them are checked before anything is stored, so a rejected call leaves
// the old set in place.
void ClothImpl::setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights, const PxVec3* weights)
{
    if ((numParticles > 0 && indices == nullptr) || (numWeights > 0 && weights == nullptr))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setVirtualParticles: missing indices or weights");
        return;
    }
    for (PxU32 i = 0; i < numParticles; ++i)
    {
        if (indices[4 * i] >= m_Particles.size() || indices[4 * i + 1] >= m_Particles.size() ||
            indices[4 * i + 2] >= m_Particles.size() || indices[4 * i + 3] >= numWeights)
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setVirtualParticles: virtual particle %u names no particle or weight",
                       i);
            return;
        }
    }
    if (!IsChangeAllowed("setVirtualParticles"))
        return;
    m_VirtualIndices.assign(indices, indices + 4 * std::size_t(numParticles));
    m_VirtualWeights.assign(weights, weights + numWeights);
}

void ClothImpl::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    // The type indexes m_Stretch directly, so anything outside the real phases must be turned away
    // here.
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setStretchConfig: no phase type %d", int(type));
        return;
    }
    m_Stretch[type] = config;
}

// An invalid type gives a default config, without a report.
PxClothStretchConfig ClothImpl::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    if (type <= PxClothFabricPhaseType::eINVALID || type >= PxClothFabricPhaseType::eCOUNT)
        return PxClothStretchConfig();
    return m_Stretch[type];
}

void ClothImpl::setTetherConfig(const PxClothTetherConfig& config)
{
    m_Tether = config;
}

// The components are not applied per axis: Simulate uses their average, clamped to 0..1.
void ClothImpl::setDampingCoefficient(const PxVec3& damping)
{
    m_Damping = damping;
}

void ClothImpl::setFrictionCoefficient(PxReal friction)
{
    m_Friction = friction;
}

// Stored as given; Substep treats a negative scale as 0, which leaves touching particles at their
// normal weight.
void ClothImpl::setCollisionMassScale(PxReal scale)
{
    m_CollisionMassScale = scale;
}

// Applied per axis to the frame's shift, in the cloth's coordinates.
void ClothImpl::setLinearInertiaScale(const PxVec3& scale)
{
    m_LinearInertia = scale;
}

// Reduced to one factor, the average clamped to 0..1, when the frame's turn is applied.
void ClothImpl::setAngularInertiaScale(const PxVec3& scale)
{
    m_AngularInertia = scale;
}

void ClothImpl::setSolverFrequency(PxReal frequency)
{
    // Written as a negated comparison so that NaN is refused too; the second test refuses
    // infinity.
    if (!(frequency > 0.0f) || frequency > PX_MAX_F32)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCloth::setSolverFrequency: %g must be above 0", double(frequency));
        return;
    }
    m_SolverFrequency = frequency;
}

// A threshold of 0 or below keeps the cloth from falling asleep, as Simulate needs a positive
// limit.
void ClothImpl::setSleepLinearVelocity(PxReal threshold)
{
    m_SleepVelocity = threshold;
    WakeUp();
}

void ClothImpl::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    if (value)
        m_ClothFlags.raise(flag);
    else
        m_ClothFlags.clear(flag);
}

// Works in the cloth's frame and moves p through the spheres and then the capsules in turn, each
// starting from where the one before left it. Returns whether p ended on or in some collider when
// that one was handled, even if no push was needed.
bool ClothImpl::PushOutOfColliders(PxVec3& p, const PxVec3& previous) const
{
    const bool swept = m_ClothFlags.isSet(PxClothFlag::eSWEPT_CONTACT);
    bool touched = false;
    // A swept contact moves p back to where its path entered; the push
    // below then settles it on the surface.
    auto collide = [&](const PxVec3& centre, PxReal radius) {
        PxVec3 entry;
        if (swept && PathEntersSphere(previous, p, centre, radius, entry))
            p = entry;
        const bool pushed = PushOutOfSphere(p, centre, radius);
        // The small tolerance lets a point resting on the surface count as touching despite
        // rounding, for instance after a swept contact placed it there.
        touched = touched || pushed || (p - centre).magnitudeSquared() <= radius * radius * 1.000001f;
    };
    for (const PxClothCollisionSphere& sphere : m_Spheres)
        collide(sphere.pos, sphere.radius);
    for (std::size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
    {
        const PxClothCollisionSphere& a = m_Spheres[m_Capsules[i]];
        const PxClothCollisionSphere& b = m_Spheres[m_Capsules[i + 1]];
        const PxVec3 axis = b.pos - a.pos;
        const PxReal lengthSquared = axis.magnitudeSquared();
        // The sphere of the capsule nearest the path's end stands for it.
        const PxReal t = lengthSquared > 0.0f ? std::clamp((p - a.pos).dot(axis) / lengthSquared, 0.0f, 1.0f) : 0.0f;
        collide(a.pos + axis * t, a.radius + (b.radius - a.radius) * t);
    }
    return touched;
}

// The shapes live in world space, so p is taken there and brought back if something was touched.
// The pushed point carries over from shape to shape. Non-convex shapes are skipped, as the signed
// distance query takes a convex one.
bool ClothImpl::PushOutOfSceneShapes(PxVec3& p) const
{
    bool touched = false;
    PxVec3 world = m_Pose.transform(p);
    for (std::size_t i = 0; i < m_SceneShapes.size(); ++i)
    {
        const btCollisionShape* shape = m_SceneShapes[i]->CollisionShape();
        if (shape == nullptr || !shape->isConvex())
            continue;
        btGjkEpaSolver2::sResults result;
        const btScalar distance = btGjkEpaSolver2::SignedDistance(
            ToBullet(world), 0.0f, static_cast<const btConvexShape*>(shape), ToBullet(m_SceneShapePoses[i]), result);
        // A point up to one skin outside still counts as touching, but is not moved; a failed
        // query says nothing reliable about the distance, so that shape is skipped.
        if (distance > kSceneContactSkin || result.status == btGjkEpaSolver2::sResults::GJK_Failed ||
            result.status == btGjkEpaSolver2::sResults::EPA_Failed)
            continue;
        touched = true;
        if (distance >= 0.0f)
            continue;
        // Out through the nearest surface point, a skin beyond it.
        const PxVec3 surface = ToPx(result.witnesses[0]);
        PxVec3 out = surface - world;
        const PxReal depth = out.magnitude();
        // On the surface itself there is no direction to push along.
        if (depth <= 0.0f)
            continue;
        // The vector from the point to the surface is reused as the way out. For a point 0.02 deep
        // the factor is 0.001 / 0.02 = 0.05, which leaves it 0.001 beyond the surface.
        world = surface + out * (kSceneContactSkin / depth);
    }
    if (touched)
        p = m_Pose.transformInv(world);
    return touched;
}

// Takes back a share of the move along the surface made since the start of the substep; before is
// the position ahead of the collision push. As previous stays put, the next substep's velocity
// shrinks as well.
void ClothImpl::ApplyFriction(PxClothParticle& particle, const PxClothParticle& previous, const PxVec3& before) const
{
    const PxReal friction = std::clamp(m_Friction, 0.0f, 1.0f);
    if (friction == 0.0f)
        return;
    // The push's direction stands for the contact normal.
    PxVec3 normal = particle.pos - before;
    const PxReal length = normal.magnitude();
    if (length <= 0.0f)
        return;
    normal = normal * (1.0f / length);
    const PxVec3 motion = particle.pos - previous.pos;
    // Removes the part of the motion along the normal. For a motion of (0.3,-0.1,0) and normal
    // (0,1,0) this leaves (0.3,0,0), and friction 0.5 then moves the particle back by 0.15.
    const PxVec3 sideways = motion - normal * motion.dot(normal);
    particle.pos -= sideways * friction;
}

void ClothImpl::ApplyFrameMotion(const PxTransform& from, const PxTransform& to)
{
    // A point fixed in the world has cloth coordinates moved by the frame's
    // motion (to^-1 from); the inertia scales say how much of it a particle
    // keeps: 1 simulates in the world, 0 rides with the frame.
    const PxTransform delta = to.getInverse() * from;
    // A zero vector part means no rotation whatever the sign of w, so there is nothing to apply.
    if (delta.p.magnitudeSquared() == 0.0f && delta.q.x == 0.0f && delta.q.y == 0.0f && delta.q.z == 0.0f)
        return;
    const PxReal angular =
        std::clamp((m_AngularInertia.x + m_AngularInertia.y + m_AngularInertia.z) / 3.0f, 0.0f, 1.0f);
    const PxQuat identity(PxIdentity);
    PxQuat turn = delta.q;
    // q and -q are the same rotation; the one with positive w is nearer the identity, so the blend
    // takes the short way round.
    if (turn.w < 0.0f)
        turn = -turn;
    // Normalised linear blend of the rotation: enough for a step's turn.
    PxQuat partial(identity.x + (turn.x - identity.x) * angular, identity.y + (turn.y - identity.y) * angular,
                   identity.z + (turn.z - identity.z) * angular, identity.w + (turn.w - identity.w) * angular);
    partial.normalize();
    const PxVec3 shift = delta.p.multiply(m_LinearInertia);
    for (std::size_t i = 0; i < m_Particles.size(); ++i)
    {
        // Pinned particles keep their cloth coordinates and so ride fully with the frame.
        if (m_Particles[i].invWeight == 0.0f)
            continue;
        m_Particles[i].pos = partial.rotate(m_Particles[i].pos) + shift;
        // Both positions get the same transform, so the velocity between them is turned but gains
        // nothing from the shift.
        m_Previous[i].pos = partial.rotate(m_Previous[i].pos) + shift;
    }
}

// Advances the particles by h in the cloth's frame. The order of the passes matters: a later one
// may undo part of an earlier one, so what must hold most firmly comes last. velocityKept is the
// share of velocity left after damping for this h.
void ClothImpl::Substep(PxReal h, const PxVec3& gravity, PxReal velocityKept)
{
    const std::size_t count = m_Particles.size();
    const PxVec3 acceleration = gravity * (h * h);
    for (std::size_t i = 0; i < count; ++i)
    {
        PxClothParticle& particle = m_Particles[i];
        PxClothParticle& previous = m_Previous[i];
        if (particle.invWeight == 0.0f)
        {
            // Keeps a pinned particle's velocity at zero, also after its position was set from
            // outside, so it cannot hold up the sleep test in Simulate.
            previous.pos = particle.pos;
            continue;
        }
        const PxVec3 velocity = (particle.pos - previous.pos) * velocityKept;
        // Previous becomes the start of this substep. Whatever the later passes do to the position
        // therefore also enters the velocity of the next substep.
        previous.pos = particle.pos;
        particle.pos += velocity + acceleration;
    }
    // A particle that touched a collider weighs 1 + scale times its mass
    // against the fabric.
    const PxReal heavier = 1.0f / (1.0f + std::max(m_CollisionMassScale, 0.0f));
    // Each phase removes the given fraction of its constraints' error.
    for (const ClothPhase& phase : m_Fabric.m_Phases)
    {
        const PxReal stiffness = std::clamp(m_Stretch[phase.type].stiffness, 0.0f, 1.0f);
        if (stiffness == 0.0f)
            continue;
        for (const ClothDistanceConstraint& c : phase.constraints)
        {
            PxClothParticle& a = m_Particles[c.first];
            PxClothParticle& b = m_Particles[c.second];
            // The marks come from the latest collision pass, which runs after this one. With a
            // scale of 1, heavier is 0.5 and a touching particle yields half as readily, so the
            // fabric pulls it less into the collider.
            const PxReal weightA = m_Touching[c.first] != 0 ? a.invWeight * heavier : a.invWeight;
            const PxReal weightB = m_Touching[c.second] != 0 ? b.invWeight * heavier : b.invWeight;
            const PxReal weights = weightA + weightB;
            const PxVec3 along = b.pos - a.pos;
            const PxReal length = along.magnitude();
            // Two pinned ends cannot move and coincident ends give no direction; either would
            // divide by zero below.
            if (weights == 0.0f || length == 0.0f)
                continue;
            // Splits the error by inverse weight. At rest length 1, length 1.2, stiffness 1 and
            // both weights 1, the correction is 0.1 long and each end moves 0.1 towards the other.
            // Later constraints see the moved positions at once.
            const PxVec3 correction = along * (stiffness * (length - c.restLength) / (length * weights));
            a.pos += correction * weightA;
            b.pos -= correction * weightB;
        }
    }
    const PxReal tetherStiffness = std::clamp(m_Tether.stiffness, 0.0f, 1.0f);
    // Tethers are looked up by particle index, so they are used when there is exactly one per
    // particle.
    if (tetherStiffness > 0.0f && m_Fabric.m_Tethers.size() == count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            const ClothTether& tether = m_Fabric.m_Tethers[i];
            PxClothParticle& particle = m_Particles[i];
            // A particle that is its own anchor has no tether.
            if (particle.invWeight == 0.0f || tether.anchor == i)
                continue;
            const PxVec3 away = particle.pos - m_Particles[tether.anchor].pos;
            const PxReal distance = away.magnitude();
            const PxReal limit = tether.restLength * m_Tether.stretchLimit;
            // A tether resists stretching but never pushes, and the anchor does not move. With
            // rest length 2, stretch limit 1.1 and distance 2.5, the excess is 0.3, and stiffness
            // 0.5 pulls the particle in by 0.15.
            if (distance > limit)
                particle.pos -= away * (tetherStiffness * (distance - limit) / distance);
        }
    }
    const bool sceneCollision = m_ClothFlags.isSet(PxClothFlag::eSCENE_COLLISION) && !m_SceneShapes.empty();
    if (!m_Spheres.empty() || sceneCollision)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            PxClothParticle& particle = m_Particles[i];
            m_Touching[i] = 0;
            if (particle.invWeight == 0.0f)
                continue;
            // Kept from before the pushes, because ApplyFriction derives the contact normal from
            // the difference.
            const PxVec3 before = particle.pos;
            bool touched = !m_Spheres.empty() && PushOutOfColliders(particle.pos, m_Previous[i].pos);
            // The scene test stands first so that it also runs for a particle that already touched
            // a sphere or capsule.
            touched = (sceneCollision && PushOutOfSceneShapes(particle.pos)) || touched;
            if (!touched)
                continue;
            m_Touching[i] = 1;
            ApplyFriction(particle, m_Previous[i], before);
        }
        // A virtual particle's push moves its free corners by their weights.
        for (std::size_t v = 0; v + 3 < m_VirtualIndices.size(); v += 4)
        {
            const PxVec3& w = m_VirtualWeights[m_VirtualIndices[v + 3]];
            PxClothParticle* corners[3] = {&m_Particles[m_VirtualIndices[v]], &m_Particles[m_VirtualIndices[v + 1]],
                                           &m_Particles[m_VirtualIndices[v + 2]]};
            const PxVec3 point = corners[0]->pos * w.x + corners[1]->pos * w.y + corners[2]->pos * w.z;
            PxVec3 pushed = point;
            // Passing the point as its own previous position makes a path of no length, so virtual
            // particles are pushed out but not swept.
            PushOutOfColliders(pushed, point);
            const PxReal norm = w.magnitudeSquared();
            if (pushed == point || norm == 0.0f)
                continue;
            const PxVec3 delta = pushed - point;
            for (int k = 0; k < 3; ++k)
            {
                if (corners[k]->invWeight > 0.0f)
                    corners[k]->pos += delta * (w[k] / norm);
            }
        }
    }
    if (!m_Separation.empty())
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            // Keeps the particle outside its own sphere, the reverse of the motion constraint
            // below.
            if (m_Particles[i].invWeight > 0.0f)
                PushOutOfSphere(m_Particles[i].pos, m_Separation[i].pos, m_Separation[i].radius);
        }
    }
    // Motion constraints last: they bind.
    if (!m_Motion.empty())
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            PxClothParticle& particle = m_Particles[i];
            const PxClothParticleMotionConstraint& c = m_Motion[i];
            if (particle.invWeight == 0.0f)
                continue;
            const PxReal radius = std::max(c.radius, 0.0f);
            const PxVec3 away = particle.pos - c.pos;
            const PxReal distance = away.magnitude();
            // Inside the sphere the particle is free; outside it is pulled back to the surface. A
            // radius of 0 or below holds it at the centre. At distance 0.5 with radius 0.2 the
            // offset is scaled by 0.4.
            if (distance > radius)
                particle.pos = distance > 0.0f ? c.pos + away * (radius / distance) : c.pos;
        }
    }
}

// Runs one step: frame motion first, then the nearby scene shapes are gathered, then the substeps,
// then the sleep test. An empty cloth, or a dt that is not above 0, changes nothing.
void ClothImpl::Simulate(PxReal dt, const PxVec3& gravity)
{
    if (m_Particles.empty() || !(dt > 0.0f))
        return;
    const bool frameMoves = !(m_Pose == m_TargetPose);
    // A sleeping cloth is still simulated when its target pose differs from the current one.
    if (m_SleepingSteps >= kSleepSteps && !frameMoves)
        return;
    // Must come before m_Pose is overwritten, as it needs both the old and the new frame.
    ApplyFrameMotion(m_Pose, m_TargetPose);
    m_Pose = m_TargetPose;
    m_Touching.resize(m_Particles.size(), 0);
    m_SceneShapes.clear();
    m_SceneShapePoses.clear();
    // The small subtraction stops rounding from adding a substep: 300 Hz over 1/60 s should give 5
    // even if the product comes out just above it. At 120 Hz and 0.02 s the product 2.4 rounds up
    // to 3.
    const PxU32 substeps =
        std::clamp(static_cast<PxU32>(std::ceil(m_SolverFrequency * dt - 1e-4f)), PxU32(1), kMaxSubsteps);
    if (m_ClothFlags.isSet(PxClothFlag::eSCENE_COLLISION) && m_Scene != nullptr)
    {
        // The shapes near where the cloth can get this step: its fastest
        // particle's last move for every substep, and gravity's part.
        PxReal fastest = 0.0f;
        for (std::size_t i = 0; i < m_Particles.size(); ++i)
            fastest = std::max(fastest, (m_Particles[i].pos - m_Previous[i].pos).magnitude());
        const PxReal travel = fastest * static_cast<PxReal>(substeps) + gravity.magnitude() * dt * dt + 0.05f;
        // Taken after the frame has moved, so the box lies at the new pose. The shapes are
        // gathered once and serve every substep.
        PxBounds3 reach = getWorldBounds(1.0f);
        reach.minimum -= PxVec3(travel);
        reach.maximum += PxVec3(travel);
        m_Scene->SolidShapesNear(reach, m_SceneShapes, m_SceneShapePoses);
    }
    const PxReal h = dt / static_cast<PxReal>(substeps);
    // Particles are integrated in the cloth's frame, so world gravity is turned into it, using the
    // pose just set.
    const PxVec3 localGravity =
        m_ActorFlags.isSet(PxActorFlag::eDISABLE_GRAVITY) ? PxVec3(0.0f) : m_Pose.q.rotateInv(gravity);
    const PxReal damping = std::clamp((m_Damping.x + m_Damping.y + m_Damping.z) / 3.0f, 0.0f, 1.0f);
    // The exponent makes damping independent of the substep count. With damping 0.2 and h = 1/120,
    // each substep keeps 0.8^0.5, about 0.894, and two of them together keep 0.8.
    const PxReal velocityKept = std::pow(1.0f - damping, h * kDampingReferenceRate);
    for (PxU32 s = 0; s < substeps; ++s)
        Substep(h, localGravity, velocityKept);
    // Sleep: no particle faster than the sleep velocity for kSleepSteps.
    const PxReal limit = std::max(m_SleepVelocity, 0.0f) * h;
    bool slow = limit > 0.0f;
    for (std::size_t i = 0; slow && i < m_Particles.size(); ++i)
        slow = (m_Particles[i].pos - m_Previous[i].pos).magnitudeSquared() < limit * limit;
    // One fast particle resets the count, so the slow steps have to be consecutive.
    m_SleepingSteps = slow ? m_SleepingSteps + 1 : 0;
}
} // namespace impl
} // namespace physx
