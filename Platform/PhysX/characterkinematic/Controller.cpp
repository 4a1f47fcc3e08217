// Capsule controllers and their manager. A move runs three passes over the
// scene's capsule sweeps, each sweep stopping at the closest blocking shape:
// up by the step offset (and any upward motion), sideways with
// collide-and-slide, then down by what the up pass climbed (and any downward
// motion). A landing on a slope steeper than the limit, or higher than the
// step offset, undoes the move and runs it again without the step, so steep
// slopes and tall steps stop the character like walls. Host thread.
#include "Platform/PhysX/characterkinematic/PxControllerManager.h"

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/PxMaterial.h"
#include "Platform/PhysX/PxPhysics.h"
#include "Platform/PhysX/PxRigidDynamic.h"
#include "Platform/PhysX/PxScene.h"
#include "Platform/PhysX/PxShape.h"
#include "Platform/PhysX/geometry/PxGeometry.h"

#include <algorithm>
#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// How far short of a touch each sweep stops, so the next one starts clear.
constexpr PxReal kSweepBackoff = 1e-3f;
// Tolerance for a contact point lying on a box face.
constexpr PxReal kFaceTolerance = 2e-3f;
// Bounds the sideways loop in a corner, where two walls can keep turning the motion into each
// other. Motion left after the eighth sweep is dropped.
constexpr int kMaxSlideIterations = 8;
// One first sweep plus four retries makes five sweeps at most, so an upward sweep can pass through
// up to four shapes.
constexpr int kMaxOverlapRetries = 4;

PxVec3 ToVec(const PxExtendedVec3& v)
{
    return toVec3(v);
}

// The rotation taking the capsule's own axis (x) onto up.
PxQuat CapsuleRotation(const PxVec3& up)
{
    // The vector part is the cross product and w is 1 + cos, which after normalising is the
    // half-angle quaternion, so up must be unit length. For up (0, 1, 0) the dot is 0 and the
    // cross (0, 0, 1), giving (0, 0, 0.707, 0.707), a quarter turn about z that takes x onto y.
    const PxVec3 from(1.0f, 0.0f, 0.0f);
    const PxReal d = from.dot(up);
    // With up opposite to x both the cross product and 1 + d vanish, leaving nothing to normalise.
    // A half turn about y takes x onto -x instead.
    if (d < -0.999999f)
        return PxQuat(3.14159265358979f, PxVec3(0.0f, 1.0f, 0.0f));
    const PxVec3 axis = from.cross(up);
    PxQuat q(axis.x, axis.y, axis.z, 1.0f + d);
    return q.getNormalized();
}

// The pass changes two decisions: only kUp lets Sweep pass through shapes the capsule starts in,
// and only kDown makes SurfaceNormal prefer the most upward face.
enum class MovePass
{
    kUp,
    kSide,
    kDown,
};
} // namespace

class ControllerManagerImpl;

// The controller is its own query filter: Sweep hands this to the scene, which calls back into
// preFilter. The private base keeps that role from users of the controller.
class CapsuleControllerImpl final : public PxCapsuleController, private PxQueryFilterCallback
{
public:
    CapsuleControllerImpl(ControllerManagerImpl& manager, const PxCapsuleControllerDesc& desc);
    ~CapsuleControllerImpl() override;
    bool Init(const PxCapsuleControllerDesc& desc);

    // PxController.
    PxControllerShapeType::Enum getType() const override { return PxControllerShapeType::eCAPSULE; }
    void release() override;
    PxControllerCollisionFlags move(const PxVec3& disp, PxF32 minDist, PxF32 elapsedTime,
                                    const PxControllerFilters& filters, const PxObstacleContext* obstacles) override;
    bool setPosition(const PxExtendedVec3& position) override;
    const PxExtendedVec3& getPosition() const override { return m_Position; }
    PxRigidDynamic* getActor() const override { return m_Actor; }
    void setStepOffset(PxF32 offset) override
    {
        // A negative or NaN offset fails the comparison and leaves the old value in place, with no
        // report to the caller. A new value takes effect on the next move.
        if (offset >= 0.0f)
            m_StepOffset = offset;
    }
    PxF32 getStepOffset() const override { return m_StepOffset; }
    PxF32 getContactOffset() const override { return m_ContactOffset; }
    void setContactOffset(PxF32 offset) override
    {
        // Zero is refused here, as in the descriptor check, so the swept capsule keeps some
        // inflation.
        if (offset > 0.0f)
            m_ContactOffset = offset;
    }
    PxVec3 getUpDirection() const override { return m_Up; }
    PxF32 getSlopeLimit() const override { return m_SlopeLimit; }
    void setSlopeLimit(PxF32 slopeLimit) override
    {
        if (slopeLimit >= 0.0f)
            m_SlopeLimit = slopeLimit;
    }
    void invalidateCache() override {}
    PxScene* getScene() override;
    void* getUserData() const override { return m_UserData; }
    void setUserData(void* userData) override { m_UserData = userData; }

    // PxCapsuleController.
    PxF32 getRadius() const override { return m_Radius; }
    bool setRadius(PxF32 radius) override;
    PxF32 getHeight() const override { return m_Height; }
    bool setHeight(PxF32 height) override;
    PxCapsuleClimbingMode::Enum getClimbingMode() const override { return m_ClimbingMode; }
    bool setClimbingMode(PxCapsuleClimbingMode::Enum mode) override
    {
        // The mode is only stored and handed back; none of the passes of a move read it.
        m_ClimbingMode = mode;
        return true;
    }

    PxShape* Shape() const { return m_Shape; }
    // Releases without telling the manager (the manager's own release).
    void Destroy();

private:
    // One blocking contact, recorded during the sweeps and reported after the move. The shape and
    // actor are plain pointers and are not owned.
    struct Touch
    {
        PxShape* shape;
        PxRigidActor* actor;
        PxVec3 point;
        PxVec3 normal;
        // The direction and full length the sweep asked for, not the distance it covered before
        // the contact.
        PxVec3 dir;
        PxReal length;
    };
    // The outcome of one trial run of the three passes. Position, flags and touches stay here
    // until move accepts them, so a rejected trial leaves no trace in m_Position or the reports.
    struct Attempt
    {
        PxVec3 position;
        PxControllerCollisionFlags flags;
        bool landedOnNonWalkable = false;
        Vector<Touch> touches;
    };
    struct SweepResult
    {
        bool hit = false;
        PxReal distance = 0.0f;
        PxVec3 point{0.0f};
        PxVec3 normal{0.0f};
        PxShape* shape = nullptr;
        PxRigidActor* actor = nullptr;
    };

    // PxQueryFilterCallback: the move's own rules before the caller's.
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   PxHitFlags& queryFlags) override;
    // Sweep keeps only the static and dynamic kinds of the caller's flags and adds the pre-filter,
    // so post-filtering is not requested; this body satisfies the interface.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override
    {
        return PxQueryHitType::eBLOCK;
    }

    PxTransform CapsulePose(const PxVec3& centre) const { return PxTransform(centre, m_Rotation); }
    SweepResult Sweep(const PxVec3& from, const PxVec3& dir, PxReal distance, MovePass pass);
    void RunAttempt(Attempt& attempt, const PxVec3& disp, PxReal stepOffset, PxReal minDist);
    // The touched surface's normal for the slope rules: for a box the face
    // the contact point lies on (the best match to the contact normal for a
    // sideways touch, the most upward one for a landing), else the contact
    // normal.
    PxVec3 SurfaceNormal(const SweepResult& hit, MovePass pass) const;
    // The dot product of two unit vectors is the cosine of the slope angle, so a larger value
    // means flatter ground. With a limit of 0.707, a 45 degree slope (0.7071) passes and a 46
    // degree one (0.695) does not.
    bool IsWalkable(const PxVec3& surfaceNormal) const { return surfaceNormal.dot(m_Up) >= m_SlopeLimit; }
    void AddTouch(Attempt& attempt, const SweepResult& hit, const PxVec3& dir, PxReal length) const;
    void SyncActor();
    void UpdateGeometry();

    ControllerManagerImpl& m_Manager;
    PxRigidDynamic* m_Actor = nullptr;
    PxShape* m_Shape = nullptr;
    // The authoritative centre of the capsule. The actor's pose is derived from it by SyncActor
    // and is not read back.
    PxExtendedVec3 m_Position;
    PxVec3 m_Up;
    PxQuat m_Rotation;
    PxReal m_SlopeLimit;
    PxReal m_ContactOffset;
    PxReal m_StepOffset;
    PxReal m_Radius;
    PxReal m_Height;
    PxCapsuleClimbingMode::Enum m_ClimbingMode;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;

    // The running move's filters and the shapes it passes through (those the
    // capsule starts inside on its way up).
    const PxControllerFilters* m_Filters = nullptr;
    // Emptied before each attempt. A shape added on the way up stays ignored for the sideways and
    // down passes of the same attempt as well.
    Vector<const PxShape*> m_Skipped;
};

class ControllerManagerImpl final : public PxControllerManager
{
public:
    explicit ControllerManagerImpl(PxScene& scene) : m_Scene(scene) {}

    void release() override
    {
        // The controllers hold a reference to this manager and their actors live in its scene, so
        // they go first.
        purgeControllers();
        Delete(this);
    }
    PxScene& getScene() const override { return m_Scene; }
    PxU32 getNbControllers() const override { return static_cast<PxU32>(m_Controllers.size()); }
    PxController* getController(PxU32 index) override
    {
        if (index >= m_Controllers.size())
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxControllerManager::getController: index out of range");
            return nullptr;
        }
        return m_Controllers[index];
    }
    PxController* createController(const PxControllerDesc& desc) override;
    void purgeControllers() override
    {
        // The list is moved out before anything is destroyed, so the manager holds no pointer to a
        // deleted controller. Destroy is used rather than release because there is no list entry
        // left to remove.
        Vector<CapsuleControllerImpl*> controllers;
        controllers.swap(m_Controllers);
        for (CapsuleControllerImpl* controller : controllers)
            controller->Destroy();
    }

    void Remove(CapsuleControllerImpl& controller)
    {
        // Erasing shifts later controllers down one index, so indices passed to getController do
        // not identify a controller across releases.
        auto it = std::find(m_Controllers.begin(), m_Controllers.end(), &controller);
        if (it != m_Controllers.end())
            m_Controllers.erase(it);
    }
    // The controller whose actor this is, or null.
    CapsuleControllerImpl* FindByActor(const PxRigidActor* actor) const
    {
        // A linear scan, run for each candidate shape that reaches the controller check in
        // preFilter. Listed controllers have an actor, because they are added only after Init
        // succeeds.
        for (CapsuleControllerImpl* controller : m_Controllers)
            if (static_cast<const PxRigidActor*>(controller->getActor()) == actor)
                return controller;
        return nullptr;
    }

private:
    PxScene& m_Scene;
    Vector<CapsuleControllerImpl*> m_Controllers;
};

// Only copies settings; creating the actor can fail and is left to Init, which can return false.
// The up direction is normalised here because the descriptor only has to supply a non-zero one,
// while the slope and rotation maths need unit length.
CapsuleControllerImpl::CapsuleControllerImpl(ControllerManagerImpl& manager, const PxCapsuleControllerDesc& desc)
    : m_Manager(manager), m_Position(desc.position), m_Up(desc.upDirection.getNormalized()),
      m_Rotation(CapsuleRotation(desc.upDirection.getNormalized())), m_SlopeLimit(desc.slopeLimit),
      m_ContactOffset(desc.contactOffset), m_StepOffset(desc.stepOffset), m_Radius(desc.radius),
      m_Height(desc.height), m_ClimbingMode(desc.climbingMode),
      m_Report(desc.reportCallback), m_UserData(desc.userData)
{
}

CapsuleControllerImpl::~CapsuleControllerImpl() = default;

// Must succeed before any other call that touches the actor or shape, since SyncActor and
// UpdateGeometry use them without a null check. On failure no actor is left behind.
bool CapsuleControllerImpl::Init(const PxCapsuleControllerDesc& desc)
{
    PxScene& scene = m_Manager.getScene();
    m_Actor = scene.getPhysics().createRigidDynamic(CapsulePose(ToVec(m_Position)));
    if (m_Actor == nullptr)
        return false;
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // The geometry takes half the distance between the cap centres, hence the 0.5. The query flag
    // lets other controllers' sweeps find this capsule.
    m_Shape = m_Actor->createShape(PxCapsuleGeometry(m_Radius, m_Height * 0.5f), *desc.material,
                                   PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    if (m_Shape == nullptr)
    {
        // The destructor does not release the actor, so it has to happen here before the creator
        // deletes the controller.
        m_Actor->release();
        m_Actor = nullptr;
        return false;
    }
    scene.addActor(*m_Actor);
    return true;
}

void CapsuleControllerImpl::Destroy()
{
    // Deleting the controller alone would leave its actor in the scene, as the destructor is
    // defaulted. Nothing may use the object after Delete.
    if (m_Actor != nullptr)
        m_Actor->release();
    Delete(this);
}

void CapsuleControllerImpl::release()
{
    // Leaving the list has to come first: once Destroy returns, neither this nor m_Manager can be
    // used.
    m_Manager.Remove(*this);
    Destroy();
}

PxScene* CapsuleControllerImpl::getScene()
{
    return &m_Manager.getScene();
}

void CapsuleControllerImpl::SyncActor()
{
    // Places the actor directly at the controller's centre, narrowed to single precision. Call it
    // after each change to m_Position, or queries and bodies will meet the capsule at its old
    // place.
    m_Actor->setGlobalPose(CapsulePose(ToVec(m_Position)), true);
}

void CapsuleControllerImpl::UpdateGeometry()
{
    // The centre stays put, so a size change goes both ways along the capsule. Raising the height
    // from 1 to 2 lowers the bottom by 0.5; a caller who wants the feet to stay must also move the
    // centre up by 0.5.
    m_Shape->setGeometry(PxCapsuleGeometry(m_Radius, m_Height * 0.5f));
}

bool CapsuleControllerImpl::setRadius(PxF32 radius)
{
    // Written as a negated comparison so that NaN is refused too; the second test catches
    // infinity, which is above 0. A refused value changes neither the field nor the shape.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return false;
    m_Radius = radius;
    UpdateGeometry();
    return true;
}

bool CapsuleControllerImpl::setHeight(PxF32 height)
{
    if (!(height > 0.0f) || !std::isfinite(height))
        return false;
    m_Height = height;
    UpdateGeometry();
    return true;
}

bool CapsuleControllerImpl::setPosition(const PxExtendedVec3& position)
{
    // Checked before anything is stored, so a bad position leaves both the controller and its
    // actor where they were.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxController::setPosition: the position is not finite");
        return false;
    }
    m_Position = position;
    SyncActor();
    return true;
}

PxQueryHitType::Enum CapsuleControllerImpl::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                                      const PxRigidActor* actor, PxHitFlags& queryFlags)
{
    // The capsule's own shape is in the scene and would block every sweep at distance 0.
    if (shape == m_Shape || shape == nullptr)
        return PxQueryHitType::eNONE;
    if (shape->getFlags().isSet(PxShapeFlag::eTRIGGER_SHAPE))
        return PxQueryHitType::eNONE;
    if (std::find(m_Skipped.begin(), m_Skipped.end(), shape) != m_Skipped.end())
        return PxQueryHitType::eNONE;
    // The pair filter can only rule a controller out. One that it accepts, or that meets no pair
    // filter, still goes through the caller's pre-filter below.
    if (const CapsuleControllerImpl* other = m_Manager.FindByActor(actor))
    {
        if (m_Filters->mCCTFilterCallback != nullptr && !m_Filters->mCCTFilterCallback->filter(*this, *other))
            return PxQueryHitType::eNONE;
    }
    // Sweep always turns pre-filtering on for its own rules, so the caller's flag must be tested
    // here to decide whether the caller's callback is asked. m_Filters is set only while move runs
    // its attempts.
    if (m_Filters->mFilterCallback != nullptr && m_Filters->mFilterFlags.isSet(PxQueryFlag::ePREFILTER))
    {
        const PxQueryHitType::Enum type = m_Filters->mFilterCallback->preFilter(filterData, shape, actor, queryFlags);
        // Touches do not stop a character.
        return type == PxQueryHitType::eBLOCK ? PxQueryHitType::eBLOCK : PxQueryHitType::eNONE;
    }
    return PxQueryHitType::eBLOCK;
}

CapsuleControllerImpl::SweepResult CapsuleControllerImpl::Sweep(const PxVec3& from, const PxVec3& dir,
                                                                PxReal distance, MovePass pass)
{
    SweepResult result;
    // The negated test also turns away NaN. A zero-length sweep counts as no hit.
    if (!(distance > 0.0f))
        return result;
    // Caller flags other than the two actor kinds are masked off, so they cannot alter how the
    // sweep reports its closest block.
    const PxQueryFlags kinds = m_Filters->mFilterFlags & (PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC);
    const PxQueryFilterData filterData(m_Filters->mFilterData != nullptr ? *m_Filters->mFilterData : PxFilterData(),
                                       kinds | PxQueryFlag::ePREFILTER);
    const PxCapsuleGeometry capsule(m_Radius, m_Height * 0.5f);
    // Each retry repeats the whole sweep from the same start, now ignoring the shape just added to
    // m_Skipped. If the fifth sweep still starts inside something, that is returned as a hit at
    // distance 0 and the capsule does not rise.
    for (int retry = 0; retry <= kMaxOverlapRetries; ++retry)
    {
        PxSweepBuffer buffer;
        // The contact offset is passed as inflation, so the fatter capsule touches first and the
        // real one halts that far from the surface.
        m_Manager.getScene().sweep(capsule, CapsulePose(from), dir, distance, buffer,
                                   PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, filterData,
                                   this, nullptr, m_ContactOffset);
        if (!buffer.hasBlock)
            return result;
        // Starting inside a shape gives no normal to slide on: on the way up
        // the capsule passes through it (it is getting out), elsewhere it
        // stops there.
        if (buffer.block.distance <= 0.0f && pass == MovePass::kUp && retry < kMaxOverlapRetries)
        {
            m_Skipped.push_back(buffer.block.shape);
            continue;
        }
        result.hit = true;
        result.distance = buffer.block.distance;
        result.point = buffer.block.position;
        result.normal = buffer.block.normal;
        result.shape = buffer.block.shape;
        result.actor = buffer.block.actor;
        break;
    }
    return result;
}

PxVec3 CapsuleControllerImpl::SurfaceNormal(const SweepResult& hit, MovePass pass) const
{
    PxBoxGeometry box;
    // Shapes other than boxes have no face to pick here, so the contact normal decides.
    if (hit.shape == nullptr || hit.actor == nullptr || !hit.shape->getBoxGeometry(box))
        return hit.normal;
    // A round capsule end touching a box edge gives a tilted contact normal that belongs to
    // neither face, so the point is taken into the box's own space to find the faces it lies on.
    // Landing on a step's edge with contact normal (-0.8, 0.6), the up part 0.6 would fail a limit
    // of 0.707, but the top face scores 1 and is walkable. The same touch in the sideways pass
    // picks the side face, 0.8 against 0.6, and is a wall.
    const PxTransform pose = hit.actor->getGlobalPose() * hit.shape->getLocalPose();
    const PxVec3 local = pose.transformInv(hit.point);
    PxVec3 best = hit.normal;
    // Below the lowest dot product of two unit vectors, so the first qualifying face is always
    // taken. If none qualifies, the contact normal stands.
    PxReal bestScore = -2.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const PxReal half = axis == 0 ? box.halfExtents.x : (axis == 1 ? box.halfExtents.y : box.halfExtents.z);
        const PxReal coordinate = axis == 0 ? local.x : (axis == 1 ? local.y : local.z);
        for (const PxReal sign : {-1.0f, 1.0f})
        {
            // With a half extent of 0.5, a coordinate of 0.4985 reaches 0.498 and counts for the
            // positive face; for the negative face it is -0.4985 and is skipped. A point on an
            // edge qualifies for two faces, one at a corner for three.
            if (sign * coordinate < half - kFaceTolerance)
                continue;
            PxVec3 faceLocal(0.0f);
            (axis == 0 ? faceLocal.x : (axis == 1 ? faceLocal.y : faceLocal.z)) = sign;
            const PxVec3 face = pose.q.rotate(faceLocal);
            const PxReal score = pass == MovePass::kDown ? face.dot(m_Up) : face.dot(hit.normal);
            if (score > bestScore)
            {
                bestScore = score;
                best = face;
            }
        }
    }
    return best;
}

void CapsuleControllerImpl::AddTouch(Attempt& attempt, const SweepResult& hit, const PxVec3& dir,
                                     PxReal length) const
{
    // The first touch of a shape wins for the whole attempt. Ground met in the sideways pass is
    // not added again by the down pass and keeps the sideways direction and length.
    for (const Touch& touch : attempt.touches)
        if (touch.shape == hit.shape)
            return;
    attempt.touches.push_back(Touch{hit.shape, hit.actor, hit.point, hit.normal, dir, length});
}

void CapsuleControllerImpl::RunAttempt(Attempt& attempt, const PxVec3& disp, PxReal stepOffset, PxReal minDist)
{
    // Works on a local copy and writes back at the end. The caller must have set attempt.position
    // and m_Filters and emptied m_Skipped.
    PxVec3 position = attempt.position;
    const PxReal vertical = disp.dot(m_Up);
    const PxVec3 side = disp - m_Up * vertical;
    const PxReal upMotion = std::max(vertical, 0.0f);
    const PxReal downMotion = std::max(-vertical, 0.0f);
    // Without sideways motion there is no step to climb, so a standing or purely vertical move is
    // not lifted.
    const PxReal lift = side.magnitudeSquared() > 0.0f ? stepOffset : 0.0f;
    // The inflated capsule's lowest point before the move: landings higher
    // than the step above it are steps too tall.
    const PxReal startBottom = position.dot(m_Up) - (m_Height * 0.5f + m_Radius + m_ContactOffset);

    // Up.
    PxReal climbed = 0.0f;
    if (upMotion + lift > 0.0f)
    {
        const PxReal wanted = upMotion + lift;
        const SweepResult hit = Sweep(position, m_Up, wanted, MovePass::kUp);
        PxReal travelled = wanted;
        if (hit.hit)
        {
            // The clamp matters when the hit is nearer than the backoff: without it the capsule
            // would move backwards.
            travelled = std::max(hit.distance - kSweepBackoff, 0.0f);
            // Hitting a ceiling with the step lift alone is not reported, since the caller asked
            // for no upward motion.
            if (upMotion > 0.0f)
            {
                attempt.flags |= PxControllerCollisionFlag::eCOLLISION_UP;
                AddTouch(attempt, hit, m_Up, wanted);
            }
        }
        position += m_Up * travelled;
        // Only the lift is handed back by the down pass. With an upward motion of 0.2 and a lift
        // of 0.5, a free rise of 0.7 gives 0.5 back and nets 0.2; a ceiling stopping it at 0.3
        // makes all 0.3 count as lift.
        climbed = std::min(lift, travelled);
    }

    // Sideways, sliding along what blocks.
    PxVec3 target = position + side;
    for (int i = 0; i < kMaxSlideIterations; ++i)
    {
        const PxVec3 remaining = target - position;
        const PxReal length = remaining.magnitude();
        // The small floor guards the division below when minDist is 0 or negative.
        if (length <= std::max(minDist, 1e-6f))
            break;
        const PxVec3 dir = remaining / length;
        const SweepResult hit = Sweep(position, dir, length, MovePass::kSide);
        if (!hit.hit)
        {
            position = target;
            break;
        }
        position += dir * std::max(hit.distance - kSweepBackoff, 0.0f);
        AddTouch(attempt, hit, dir, length);
        PxVec3 normal = hit.normal;
        if (!IsWalkable(SurfaceNormal(hit, MovePass::kSide)))
        {
            // Walls and steep slopes push back only sideways: the capsule
            // never climbs them.
            attempt.flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            // Removing the up part and rescaling makes the surface act as an upright wall: (-0.8,
            // 0.6) with up on the second axis becomes (-1, 0). Walkable surfaces skip this and
            // keep their full normal, so the slide can carry the capsule up them.
            normal -= m_Up * normal.dot(m_Up);
            const PxReal flat = normal.magnitude();
            // The normal was parallel to up, as under a flat ceiling, so there is no sideways
            // direction to slide along and the pass ends.
            if (flat <= 1e-6f)
                break;
            normal = normal * (1.0f / flat);
        }
        PxVec3 rest = target - position;
        const PxReal into = rest.dot(normal);
        // Only motion into the surface is removed; motion along it or away from it is kept. A rest
        // of (1, 0, 1) against normal (-1, 0, 0) has into = -1 and becomes (0, 0, 1).
        if (into < 0.0f)
            rest -= normal * into;
        // The new goal starts from where the capsule stopped, so each round only redirects what is
        // left and cannot lengthen it.
        target = position + rest;
    }

    // Down.
    const PxReal fall = climbed + downMotion;
    // The climb must be undone even when no downward motion was asked for, or each sideways move
    // would leave the character raised. A climb of 0.5 with a downward motion of 0.1 searches 0.6
    // down, reaching 0.1 below the starting height.
    if (fall > 0.0f)
    {
        const SweepResult hit = Sweep(position, -m_Up, fall, MovePass::kDown);
        if (hit.hit)
        {
            position -= m_Up * std::max(hit.distance - kSweepBackoff, 0.0f);
            attempt.flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            AddTouch(attempt, hit, -m_Up, fall);
            // Sliding over a walkable contact can raise the capsule beyond its lift, so the
            // landing height is checked as well as the slope. With a step offset of 0.5 and no
            // upward motion, a contact 0.55 above the old bottom exceeds 0.502 and is rejected.
            // Only the first attempt's verdict is acted on.
            const PxReal height = hit.point.dot(m_Up) - startBottom;
            if (!IsWalkable(SurfaceNormal(hit, MovePass::kDown)) || height > stepOffset + upMotion + kFaceTolerance)
                attempt.landedOnNonWalkable = true;
        }
        else
        {
            position -= m_Up * fall;
        }
    }
    attempt.position = position;
}

PxControllerCollisionFlags CapsuleControllerImpl::move(const PxVec3& disp, PxF32 minDist, PxF32,
                                                       const PxControllerFilters& filters, const PxObstacleContext*)
{
    if (!disp.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxController::move: the displacement is not finite");
        return PxControllerCollisionFlags();
    }
    // Points at the caller's struct, which preFilter and Sweep read during the attempts. It is
    // cleared again before the hit callbacks run.
    m_Filters = &filters;
    m_Skipped.clear();
    const PxVec3 start = ToVec(m_Position);
    Attempt attempt;
    attempt.position = start;
    RunAttempt(attempt, disp, m_StepOffset, minDist);
    const PxVec3 side = disp - m_Up * disp.dot(m_Up);
    // Without a step offset or sideways motion the lift was already 0, so a second run would only
    // follow the same path.
    if (attempt.landedOnNonWalkable && m_StepOffset > 0.0f && side.magnitudeSquared() > 0.0f)
    {
        // The step landed where the character may not stand: again without
        // it, so the slope or step blocks like a wall.
        Attempt flat;
        // Starting from a fresh Attempt drops the flags and touches of the rejected run, so the
        // caller hears only about the path really taken.
        flat.position = start;
        // The rejected run may have skipped shapes met only by its higher lift; those must be able
        // to block again.
        m_Skipped.clear();
        RunAttempt(flat, disp, 0.0f, minDist);
        attempt = std::move(flat);
    }
    m_Filters = nullptr;
    m_Skipped.clear();

    // The travelled part in double precision, so far positions keep it.
    const PxVec3 delta = attempt.position - start;
    // Adding the difference, rather than storing the single-precision result, means a fully
    // blocked move leaves the position exactly as it was.
    m_Position = PxExtendedVec3(m_Position.x + delta.x, m_Position.y + delta.y, m_Position.z + delta.z);
    // The actor is synced before the reports, so a callback sees the controller and its actor at
    // the final position.
    SyncActor();

    if (m_Report != nullptr)
    {
        // A copy: a callback may move this controller again.
        const Vector<Touch> touches = attempt.touches;
        for (const Touch& touch : touches)
        {
            const PxExtendedVec3 point(touch.point.x, touch.point.y, touch.point.z);
            // A touch on another controller's capsule goes to onControllerHit alone, with the
            // controller in place of the shape and actor.
            if (CapsuleControllerImpl* other = m_Manager.FindByActor(touch.actor))
            {
                PxControllersHit hit;
                hit.controller = this;
                hit.other = other;
                hit.worldPos = point;
                hit.worldNormal = touch.normal;
                hit.dir = touch.dir;
                hit.length = touch.length;
                m_Report->onControllerHit(hit);
            }
            else
            {
                PxControllerShapeHit hit;
                hit.controller = this;
                hit.shape = touch.shape;
                hit.actor = touch.actor;
                hit.worldPos = point;
                hit.worldNormal = touch.normal;
                hit.dir = touch.dir;
                hit.length = touch.length;
                m_Report->onShapeHit(hit);
            }
        }
    }
    return attempt.flags;
}

PxController* ControllerManagerImpl::createController(const PxControllerDesc& desc)
{
    // The cast below relies on this check, as the descriptor's type tag is the only sign of its
    // real class.
    if (desc.getType() != PxControllerShapeType::eCAPSULE)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxControllerManager::createController: only capsule controllers are made");
        return nullptr;
    }
    const auto& capsuleDesc = static_cast<const PxCapsuleControllerDesc&>(desc);
    if (!capsuleDesc.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxControllerManager::createController: the descriptor is not valid");
        return nullptr;
    }
    CapsuleControllerImpl* controller = PXI_NEW(CapsuleControllerImpl, *this, capsuleDesc);
    if (controller == nullptr)
        return nullptr;
    if (!controller->Init(capsuleDesc))
    {
        // Init has already released any actor it made, and the controller is not in the list yet,
        // so deleting the object is enough.
        Delete(controller);
        return nullptr;
    }
    // Listed only once fully built. The manager owns it from here, and the returned pointer is
    // good until release or purgeControllers.
    m_Controllers.push_back(controller);
    return controller;
}
} // namespace impl

bool PxControllerDesc::isValid() const
{
    const bool finitePosition =
        std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
    // NaN fails each of these comparisons, so it is refused without a separate test. The up
    // direction may have any non-zero length, and the material is required because Init
    // dereferences it.
    return finitePosition && upDirection.isFinite() && upDirection.magnitudeSquared() > 0.0f &&
           scaleCoeff >= 0.0f && scaleCoeff <= 1.0f && volumeGrowth >= 1.0f && slopeLimit >= 0.0f &&
           stepOffset >= 0.0f && contactOffset > 0.0f && material != nullptr;
}

void PxControllerDesc::setToDefault()
{
    // The type tag is left alone. The material becomes null, so a reset descriptor fails isValid
    // until the caller supplies one.
    position = PxExtendedVec3();
    upDirection = PxVec3(0.0f, 1.0f, 0.0f);
    slopeLimit = 0.707f;
    invisibleWallHeight = 0.0f;
    maxJumpHeight = 0.0f;
    contactOffset = 0.1f;
    stepOffset = 0.5f;
    density = 10.0f;
    scaleCoeff = 0.8f;
    volumeGrowth = 1.5f;
    reportCallback = nullptr;
    behaviorCallback = nullptr;
    nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    material = nullptr;
    registerDeletionListener = true;
    userData = nullptr;
}

bool PxCapsuleControllerDesc::isValid() const
{
    // Infinity passes the tests against 0, hence the finite checks. A height of 1 and radius of
    // 0.4 allow a step offset up to 1.8.
    return PxControllerDesc::isValid() && radius > 0.0f && height > 0.0f && std::isfinite(radius) &&
           std::isfinite(height) && stepOffset <= height + radius * 2.0f;
}

void PxCapsuleControllerDesc::setToDefault()
{
    PxControllerDesc::setToDefault();
    // Zero sizes are refused by isValid, so the caller has to choose both after a reset.
    radius = 0.0f;
    height = 0.0f;
    climbingMode = PxCapsuleClimbingMode::eEASY;
}
} // namespace physx

physx::PxControllerManager* PxCreateControllerManager(physx::PxScene& scene)
{
    // The caller ends the manager with release(), which destroys its controllers too. It keeps a
    // reference to the scene, which must outlive it.
    return PXI_NEW(physx::impl::ControllerManagerImpl, scene);
}
