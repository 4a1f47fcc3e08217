// The step of a scene, on the stepping thread: bodies are prepared, the
// world steps once by exactly the step length, and each candidate pair's
// touch is compared with the previous step's to make the events that
// fetchResults delivers.
#include "Platform/PhysX/Internal/SceneImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/ClothImpl.h"
#include "Platform/PhysX/Internal/JointImpl.h"
#include "Platform/PhysX/Internal/MaterialImpl.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"
#include "Platform/PhysX/Internal/SimulationWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>

namespace physx
{
namespace impl
{
namespace
{
// Set by the first pair whose shader result carries eCALLBACK. FilterPair reads and sets it with
// one exchange, so the notice goes out once per process, even when two scenes reach it at the same
// moment.
std::atomic<bool> s_FilterCallbackReported{false};

// Builds what the filter shader is told about one shape. The type comes from the actor and the
// trigger bit from the shape, so two shapes of one actor can differ: a trigger on a kinematic body
// gives eRIGID_DYNAMIC with eKINEMATIC and eTRIGGER added.
PxFilterObjectAttributes FilterAttributesOf(const ShapeImpl& shape)
{
    const RigidCore& actor = shape.Actor();
    PxFilterObjectAttributes attributes =
        actor.IsStatic() ? PxFilterObjectType::eRIGID_STATIC : PxFilterObjectType::eRIGID_DYNAMIC;
    if (actor.Dynamic() != nullptr && actor.Dynamic()->IsKinematic())
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.IsTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

// Shapes touch within the sum of their contact offsets; a trigger only when
// they overlap.
PxReal TouchDistanceOf(const ShapePair& pair)
{
    // Contact offsets of 0.02 and 0.03 make a solid pair touch from a gap of 0.05 downwards. A
    // trigger pair needs a distance of zero or less.
    return pair.trigger ? 0.0f
                        : pair.shapes[0]->getContactOffset() + pair.shapes[1]->getContactOffset();
}

// Velocity of the object at a world point, the part from its spin included. Objects that are not
// rigid bodies count as standing still.
btVector3 VelocityAtPoint(const btCollisionObject& object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(&object);
    if (body == nullptr)
        return btVector3(0, 0, 0);
    // The library expects an offset from the centre of mass along world axes, not a point in the
    // body's own frame, so a subtraction is enough and no rotation is applied.
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}
} // namespace

void SceneImpl::RunStep()
{
    // Makes the lastSeenStep of every stored pair out of date. ConsiderObjectPair stamps the pairs
    // it meets again, and CompareTouches takes those still carrying an older number as gone.
    ++m_StepCount;
    m_StepTriggers.clear();
    m_StepContacts.clear();
    m_StepPoints.clear();
    m_StepManifolds.clear();
    m_StepBrokenConstraints.clear();

    const PxReal dt = m_StepLength;
    const PxReal reset = m_Desc.wakeCounterResetValue;
    // The world has one iteration count for all bodies, so the greediest body decides: one asking
    // for 4 + 1 and another for 8 + 2 give 10 to both. Starting at 1 leaves the solver one pass
    // when there are only kinematic bodies.
    PxU32 iterations = 1;
    for (RigidDynamicImpl* dynamic : m_Dynamics)
    {
        dynamic->PrepareStep(dt, m_Desc.gravity, reset);
        if (!dynamic->IsKinematic())
            iterations = std::max(iterations, dynamic->PositionIterations() + dynamic->VelocityIterations());
    }
    // Joints that belong elsewhere are skipped. The list built here is used twice more in this
    // step: ConsiderObjectPair asks its joints which actors to keep apart, and the loop after the
    // world step ends them.
    m_StepJoints.clear();
    for (DistanceJointImpl* joint : m_Physics.Joints())
    {
        if (!joint->IsIn(*this))
            continue;
        m_StepJoints.push_back(joint);
        joint->BeginStep(*m_World, dt, m_Desc.gravity);
    }
    btContactSolverInfo& solverInfo = m_World->getSolverInfo();
    solverInfo.m_numIterations = static_cast<int>(iterations);
    solverInfo.m_restitutionVelocityThreshold = m_Desc.bounceThresholdVelocity;

    // Zero substeps make the library take dt as one step instead of cutting it into fixed slices.
    // Inside this call the world comes back to the scene, first to ConsiderObjectPair for each
    // candidate pair, then to PrepareManifoldsForSolver, so the joint list and the cleared step
    // lists must be ready before it.
    m_World->stepSimulation(dt, 0);
    for (DistanceJointImpl* joint : m_StepJoints)
    {
        // A joint for which EndStep returns false is recorded as broken, with the constraint and
        // the joint itself for the report.
        if (!joint->EndStep(*m_World, dt))
            m_StepBrokenConstraints.push_back(
                PxConstraintInfo(joint->getConstraint(), static_cast<PxJoint*>(joint), PxConstraintExtIDs::eJOINT));
    }
    for (RigidDynamicImpl* dynamic : m_Dynamics)
        dynamic->FinishStep();
    // After the bodies' poses are final: cloth may collide with them.
    for (ClothImpl* cloth : m_Cloths)
        cloth->Simulate(dt, m_Desc.gravity);
    // Runs after the solver because the contact reports read the impulses it left in the manifold
    // points.
    CompareTouches();
}

// Appends to both vectors without clearing them; shapes[i] and poses[i] belong together. The box
// is used to find actors, not to test single shapes, so an actor that is found adds each of its
// solid shapes, even one lying outside the box. Triggers are left out.
void SceneImpl::SolidShapesNear(const PxBounds3& box, Vector<const ShapeImpl*>& shapes,
                                Vector<PxTransform>& poses) const
{
    Vector<RigidCore*> actors;
    QueryCandidates(box, actors);
    for (const RigidCore* actor : actors)
    {
        for (const ShapeImpl* shape : actor->Collidable())
        {
            if (shape->IsTrigger())
                continue;
            shapes.push_back(shape);
            poses.push_back(actor->CachedPose() * shape->getLocalPose());
        }
    }
}

// Called by the near callback for each overlapping pair of objects. It finds or adds an entry for
// each pair of their shapes, filters it when needed and stamps it as seen. The result says whether
// the narrow phase should run: at least one shape pair is not suppressed and at least one of the
// bodies is awake.
bool SceneImpl::ConsiderObjectPair(RigidCore& a, RigidCore& b)
{
    const bool awake = (a.Dynamic() != nullptr && a.Dynamic()->IsAwakeForStep()) ||
                       (b.Dynamic() != nullptr && b.Dynamic()->IsAwakeForStep());
    const bool bodyMoved = a.IsSimulatedDynamic() || b.IsSimulatedDynamic();
    // With one shape on each side the broad phase has already compared the bounds. With more, the
    // objects' boxes can overlap while most of their shapes are far apart, and testing each
    // shape's bounds keeps such pairs out of the table.
    const bool severalShapes = a.Collidable().size() > 1 || b.Collidable().size() > 1;
    bool keptApart = false;
    for (const DistanceJointImpl* joint : m_StepJoints)
        keptApart = keptApart || joint->KeepsApart(a, b);
    bool anyKept = false;
    for (PxU32 i = 0; i < a.Collidable().size(); ++i)
    {
        ShapeImpl& shapeA = *a.Collidable()[i];
        for (PxU32 j = 0; j < b.Collidable().size(); ++j)
        {
            ShapeImpl& shapeB = *b.Collidable()[j];
            // Without a body the solver moves, only triggers see each other;
            // a joint may keep its two actors' solid shapes apart.
            if ((!bodyMoved || keptApart) && !shapeA.IsTrigger() && !shapeB.IsTrigger())
                continue;
            if (severalShapes && !a.CollidableBounds(i).intersects(b.CollidableBounds(j)))
                continue;
            bool created = false;
            ShapePair& pair = m_Pairs.FindOrAdd(shapeA, shapeB, created);
            // The shader runs for a new pair and when either shape's filter stamp has moved, not
            // on each step. The stamps are compared through pair.shapes because the stored order
            // may be the reverse of a and b.
            if (created || pair.stamps[0] != pair.shapes[0]->FilterStamp() ||
                pair.stamps[1] != pair.shapes[1]->FilterStamp())
                FilterPair(pair);
            // Suppressed and sleeping pairs are stamped too. Otherwise a suppressed pair would be
            // erased and filtered afresh each step, and two sleeping bodies in contact would be
            // reported as having lost their touch.
            pair.lastSeenStep = m_StepCount;
            // False when both bodies sleep. CompareTouches then raises no event and leaves the
            // touching state as it was, so the pair carries on from there once one of them wakes.
            pair.processed = awake;
            pair.touchingNow = false;
            pair.solved = false;
            anyKept = anyKept || !pair.suppressed;
        }
    }
    return anyKept && awake;
}

// Runs the filter shader and stores its verdict, flags and the stamps it was based on. A running
// touch is closed first if the pair is now suppressed or has changed between solid and trigger; a
// mere change of flags lets it continue.
void SceneImpl::FilterPair(ShapePair& pair)
{
    // Both this and the copy below must be taken before the pair is overwritten, since the closing
    // event is reported from the old flags and the old trigger state.
    const bool wasTouching = pair.touching && !pair.suppressed;
    ShapePair old = pair;
    const ShapeImpl& shape0 = *pair.shapes[0];
    const ShapeImpl& shape1 = *pair.shapes[1];
    PxPairFlags flags;
    const PxFilterFlags result =
        m_Desc.filterShader(FilterAttributesOf(shape0), shape0.getSimulationFilterData(),
                            FilterAttributesOf(shape1), shape1.getSimulationFilterData(), flags,
                            m_Desc.filterShaderData, m_Desc.filterShaderDataSize);
    if (result.isSet(PxFilterFlag::eCALLBACK) && !s_FilterCallbackReported.exchange(true))
    {
        PXI_REPORT(eDEBUG_INFO,
                   "filter callbacks are not available here: pairs the shader passes to one are "
                   "kept as the shader set them");
    }
    // Kill and suppress have the same effect here: the entry stays in the table, silent and
    // unsolved, until a filter stamp changes and the shader is asked again.
    pair.suppressed = result.isSet(PxFilterFlag::eKILL) || result.isSet(PxFilterFlag::eSUPPRESS);
    pair.trigger = shape0.IsTrigger() || shape1.IsTrigger();
    pair.flags = flags;
    pair.stamps[0] = shape0.FilterStamp();
    pair.stamps[1] = shape1.FilterStamp();
    if (wasTouching && (pair.suppressed || pair.trigger != old.trigger))
    {
        // The touch ends under the flags it began with; a new one starts
        // over under the new ones.
        ReportTouchChange(old, PxPairFlag::eNOTIFY_TOUCH_LOST, 0, 0);
        // Lets the new touch be found in the same step. If a touching solid shape becomes a
        // trigger, the loss goes to the contact reports here, and CompareTouches then puts a found
        // event among the trigger reports, provided that the flags ask for both.
        pair.touching = false;
        // A lost touch wakes the bodies, so a body resting on a shape it no
        // longer collides with falls.
        for (ShapeImpl* shape : pair.shapes)
        {
            if (shape->Actor().IsSimulatedDynamic())
                shape->Actor().Dynamic()->WakeInScene();
        }
    }
}

// Called between the narrow phase and the solver. It matches each manifold with its shape pair,
// notes whether the pair touches, and sets the processing threshold, restitution and friction the
// solver will use. Manifolds that touch are listed for the reports, and those not to be solved are
// listed for clearing.
void SceneImpl::PrepareManifoldsForSolver()
{
    // Scales with the scene's typical speed: a tolerance speed of 10 puts the limit between
    // resting and sliding at 0.01.
    const PxReal staticSlideSpeed = 1e-3f * m_Physics.getTolerancesScale().speed;
    const int manifoldCount = m_Dispatcher->getNumManifolds();
    for (int i = 0; i < manifoldCount; ++i)
    {
        btPersistentManifold* manifold = m_Dispatcher->getManifoldByIndexInternal(i);
        const int pointCount = manifold->getNumContacts();
        if (pointCount == 0)
            continue;
        RigidCore& actor0 = GetRigidCore(*manifold->getBody0());
        RigidCore& actor1 = GetRigidCore(*manifold->getBody1());
        // The indices in the first point name the shapes for the whole manifold. An index that
        // gives no shape is treated like a pair missing from the table, and the manifold is
        // emptied.
        ShapeImpl* shape0 = actor0.CollidableAt(manifold->getContactPoint(0).m_index0);
        ShapeImpl* shape1 = actor1.CollidableAt(manifold->getContactPoint(0).m_index1);
        ShapePair* pair = shape0 != nullptr && shape1 != nullptr ? m_Pairs.Find(*shape0, *shape1) : nullptr;
        if (pair == nullptr || pair->suppressed || pair->lastSeenStep != m_StepCount)
        {
            // Left over from before the pair was dropped.
            manifold->clearManifold();
            continue;
        }
        // Both bodies sleep: the points stay as they are, ready for when one wakes.
        if (!pair->processed)
            continue;
        const PxReal touchDistance = TouchDistanceOf(*pair);
        bool touches = false;
        for (int p = 0; p < pointCount; ++p)
            touches = touches || manifold->getContactPoint(p).getDistance() <= touchDistance;
        // One shape pair can own several manifolds, so a touch found in one must survive a later
        // manifold without any.
        pair->touchingNow = pair->touchingNow || touches;

        // Solving needs a solid pair, the shader's consent and at least one body the solver can
        // move. A pair that fails this still counts as touching and is still reported.
        const bool solve = !pair->trigger && pair->flags.isSet(PxPairFlag::eSOLVE_CONTACT) &&
                           (actor0.IsSimulatedDynamic() || actor1.IsSimulatedDynamic());
        if (!solve)
        {
            // The solver skips the points; they go after the reports, since
            // a manifold keeps points from earlier steps for the solver's
            // sake, and without it a shape passing through another would
            // keep touching by a stale one.
            manifold->setContactProcessingThreshold(-BT_LARGE_FLOAT);
            m_UnsolvedManifolds.push_back(manifold);
        }
        else
        {
            // Set on each step, because a manifold that was not solved earlier still holds the
            // threshold that blocks its points. With a touch distance of 0.05, a point at 0.03
            // reaches the solver and one at 0.08 does not.
            manifold->setContactProcessingThreshold(touchDistance);
            // Tells ReportTouchChange that the points will carry impulses from this step's solver.
            pair->solved = true;
            const MaterialImpl& material0 = shape0->Material();
            const MaterialImpl& material1 = shape1->Material();
            const PxReal restitution = MaterialImpl::Combine(
                material0.getRestitution(), material0.getRestitutionCombineMode(),
                material1.getRestitution(), material1.getRestitutionCombineMode());
            const PxReal staticFriction = MaterialImpl::Combine(
                material0.getStaticFriction(), material0.getFrictionCombineMode(),
                material1.getStaticFriction(), material1.getFrictionCombineMode());
            const PxReal dynamicFriction = MaterialImpl::Combine(
                material0.getDynamicFriction(), material0.getFrictionCombineMode(),
                material1.getDynamicFriction(), material1.getFrictionCombineMode());
            for (int p = 0; p < pointCount; ++p)
            {
                // Friction is chosen for each point, as a spinning body can slide at one point and
                // rest at another. The velocities are those before solving.
                btManifoldPoint& point = manifold->getContactPoint(p);
                point.m_combinedRestitution = restitution;
                // Static friction holds a contact that does not slide; the
                // dynamic one acts once it does.
                const btVector3 relative = VelocityAtPoint(*manifold->getBody0(), point.getPositionWorldOnA()) -
                                           VelocityAtPoint(*manifold->getBody1(), point.getPositionWorldOnB());
                // Takes out the part along the normal, so falling onto a surface is not mistaken
                // for sliding. With normal (0, 1, 0) and relative velocity (3, -2, 0), (3, 0, 0)
                // remains; its squared length of 9 is far above a limit of 0.01 squared, and
                // dynamic friction applies.
                const btVector3 sliding =
                    relative - point.m_normalWorldOnB * point.m_normalWorldOnB.dot(relative);
                point.m_combinedFriction = sliding.length2() < staticSlideSpeed * staticSlideSpeed
                                               ? staticFriction
                                               : dynamicFriction;
            }
        }
        // The pair is kept as an index so the list can be sorted into table order. The last field
        // tells that the manifold's first body holds the pair's second shape, which turns the
        // normal round in the report.
        if (touches)
            m_StepManifolds.push_back({m_Pairs.IndexOf(*pair), manifold, pair->shapes[0] != shape0});
    }
}

// Asked by the continuous sweep for each object in its way. One pair of solid shapes that wants
// both continuous detection and solving is enough. The pair must have been seen in this step, so
// an object whose pair never came through ConsiderObjectPair does not stop the body.
bool SceneImpl::WantsContinuousContact(const RigidCore& body, const RigidCore& other)
{
    for (ShapeImpl* shapeA : body.Collidable())
    {
        if (shapeA->IsTrigger())
            continue;
        for (ShapeImpl* shapeB : other.Collidable())
        {
            if (shapeB->IsTrigger())
                continue;
            const ShapePair* pair = m_Pairs.Find(*shapeA, *shapeB);
            if (pair != nullptr && pair->lastSeenStep == m_StepCount && !pair->suppressed &&
                pair->flags.isSet(PxPairFlag::eDETECT_CCD_CONTACT) &&
                pair->flags.isSet(PxPairFlag::eSOLVE_CONTACT))
                return true;
        }
    }
    return false;
}

// Turns the difference between touching and touchingNow into found, persists and lost events, then
// removes the pairs that were not seen. Pairs are visited in table order, so events come out in
// that order too.
void SceneImpl::CompareTouches()
{
    std::sort(m_StepManifolds.begin(), m_StepManifolds.end(),
              [](const PairManifold& a, const PairManifold& b) { return a.pairIndex < b.pairIndex; });
    // Sorted manifolds and table are walked together. With manifolds of pairs 0, 2 and 2, pair 0
    // gets the range [0, 1), pair 1 the empty range [1, 1) and pair 2 the range [1, 3).
    PxU32 cursor = 0;
    const PxU32 manifoldCount = static_cast<PxU32>(m_StepManifolds.size());
    for (PxU32 i = 0; i < m_Pairs.Size(); ++i)
    {
        ShapePair& pair = m_Pairs.At(i);
        const PxU32 first = cursor;
        while (cursor < manifoldCount && m_StepManifolds[cursor].pairIndex == i)
            ++cursor;
        // Tested before processed and touchingNow, since for a pair that was not seen those still
        // hold values from an earlier step.
        if (pair.lastSeenStep != m_StepCount)
        {
            // The broad phase let the pair go.
            if (pair.touching && !pair.suppressed)
                ReportTouchChange(pair, PxPairFlag::eNOTIFY_TOUCH_LOST, 0, 0);
            pair.touching = false;
            continue;
        }
        if (pair.suppressed || !pair.processed)
            continue;
        if (pair.touchingNow)
            ReportTouchChange(pair, pair.touching ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS
                                                  : PxPairFlag::eNOTIFY_TOUCH_FOUND,
                              first, cursor);
        else if (pair.touching)
            ReportTouchChange(pair, PxPairFlag::eNOTIFY_TOUCH_LOST, 0, 0);
        pair.touching = pair.touchingNow;
    }
    // Erasing waits until the events are made, because the listed manifolds refer to pairs by
    // their position in the table. After an erase the index stays put, so the entry that now fills
    // the slot is tested as well.
    for (PxU32 i = 0; i < m_Pairs.Size();)
    {
        if (m_Pairs.At(i).lastSeenStep != m_StepCount)
            m_Pairs.EraseAt(i);
        else
            ++i;
    }
    for (btPersistentManifold* manifold : m_UnsolvedManifolds)
        manifold->clearManifold();
    m_UnsolvedManifolds.clear();
}

// Adds one event to the trigger or the contact list, if the shader asked for that kind of event.
// The two manifold arguments are a half-open range in m_StepManifolds; a lost touch passes 0, 0 as
// it has no points.
void SceneImpl::ReportTouchChange(ShapePair& pair, PxPairFlag::Enum event, PxU32 firstManifold,
                                  PxU32 endManifold)
{
    if (!pair.flags.isSet(event))
        return;
    // Triggers report entering and leaving, so a persisting touch ends here without a report.
    if (pair.trigger)
    {
        if (event == PxPairFlag::eNOTIFY_TOUCH_PERSISTS)
            return;
        // Of two triggers, the first shape reports as the trigger.
        const int triggerSide = pair.shapes[0]->IsTrigger() ? 0 : 1;
        PxTriggerPair report;
        report.triggerShape = pair.shapes[triggerSide];
        report.triggerActor = &pair.shapes[triggerSide]->Actor().Actor();
        report.otherShape = pair.shapes[1 - triggerSide];
        report.otherActor = &pair.shapes[1 - triggerSide]->Actor().Actor();
        report.status = event;
        m_StepTriggers.push_back(report);
        return;
    }
    ContactReport report{};
    for (int s = 0; s < 2; ++s)
    {
        report.header.actors[s] = &pair.shapes[s]->Actor().Actor();
        report.pair.shapes[s] = pair.shapes[s];
    }
    report.pair.events = event;
    // An index and not a pointer, because m_StepPoints may move its storage as later reports add
    // to it. This report's points follow from here, contactCount of them in a row.
    report.firstPoint = static_cast<PxU32>(m_StepPoints.size());
    if (event != PxPairFlag::eNOTIFY_TOUCH_LOST && pair.flags.isSet(PxPairFlag::eNOTIFY_CONTACT_POINTS))
    {
        const PxReal touchDistance = TouchDistanceOf(pair);
        for (PxU32 k = firstManifold; k < endManifold; ++k)
        {
            const PairManifold& entry = m_StepManifolds[k];
            // The library's normal points from the manifold's second body to its first. If the
            // shapes are swapped, that is from shape 0 to shape 1, and the sign turns (0, 1, 0)
            // into (0, -1, 0).
            const PxReal side = entry.swapped ? -1.0f : 1.0f;
            for (int p = 0; p < entry.manifold->getNumContacts(); ++p)
            {
                // A manifold can hold points further apart than this pair's touch distance, as its
                // breaking threshold comes from the largest offsets of the two actors.
                const btManifoldPoint& point = entry.manifold->getContactPoint(p);
                if (point.getDistance() > touchDistance)
                    continue;
                ContactPointRecord record;
                record.position = ToPx((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
                record.separation = point.getDistance();
                // From shape 1 towards shape 0.
                record.normal = ToPx(point.m_normalWorldOnB) * side;
                record.impulse = pair.solved ? record.normal * point.getAppliedImpulse() : PxVec3(0.0f);
                m_StepPoints.push_back(record);
                ++report.pair.contactCount;
            }
        }
        // The space a caller needs to extract the points; three points give three times the size
        // of one PxContactPairPoint.
        report.pair.requiredBufferSize = report.pair.contactCount * sizeof(PxContactPairPoint);
        if (pair.solved && report.pair.contactCount > 0)
            report.pair.flags = PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    }
    m_StepContacts.push_back(report);
}
} // namespace impl
} // namespace physx
