// Contact and trigger reporting: the scene's event callbacks record trigger
// pairs, contact pairs and broken joints during fetchResults; after the
// write-back the manager delivers them as engine messages and keeps the
// current trigger pairs for "OnTriggerStay". Main thread.
#include "Runtime/Physics/Manager/PhysicsManager.h"

#include "Platform/PhysX/PxConstraint.h"
#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Mono/CollisionRecord.h"

namespace
{
// Both tables are borrowed: only the pointer is kept, so a table must outlive its use here. Null
// means that no such classes are registered.
const PhysicsColliderCalls* s_ColliderCalls = nullptr;
const PhysicsJointCalls* s_JointCalls = nullptr;

// A GameObject handles "OnTriggerStay" (a script defines it).
constexpr std::uint32_t kHandlesTriggerStayBit = 0x200;
// Used in two ways: a trigger record's status is compared with one of these as a whole value,
// while a contact record's events are tested bit by bit and may hold several.
constexpr std::uint32_t kTouchFound = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
constexpr std::uint32_t kTouchPersists = physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
constexpr std::uint32_t kTouchLost = physx::PxPairFlag::eNOTIFY_TOUCH_LOST;

Vector3f ToVector(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Anything but a dynamic actor counts as at rest. The type test also guards the downcast, since
// static actors arrive here too.
Vector3f LinearVelocityOfActor(const physx::PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != physx::PxActorType::eRIGID_DYNAMIC)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToVector(static_cast<const physx::PxRigidDynamic*>(actor)->getLinearVelocity());
}

// The component a trigger message reaches on the collider's side: its body,
// or the collider itself without one.
Orvix::Component& BodyOrCollider(const PhysicsColliderCalls& calls, Collider& collider)
{
    Rigidbody* body = calls.getAttachedRigidbody(collider);
    return body != nullptr ? calls.bodyComponent(*body) : calls.colliderComponent(collider);
}

// A component without a GameObject counts as not handling the message.
bool HandlesTriggerStay(const Orvix::Component& component)
{
    const Orvix::GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && (gameObject->GetHandledMessagesMask() & kHandlesTriggerStayBit) != 0;
}

// Copies rather than moves: the plain set keeps its entry, so a pair can be in both sets. The
// callers have already checked that s_ColliderCalls is set.
template <class Matches> void CopyMatchingPairsToStaySet(TriggerPairSet& plain, TriggerPairSet& stay, Matches matches)
{
    const PhysicsColliderCalls& calls = *s_ColliderCalls;
    for (const auto& [key, entry] : plain)
    {
        // The null tests come before matches, which may dereference both colliders.
        if (entry.triggerCollider == nullptr || entry.otherCollider == nullptr || !matches(entry))
            continue;
        // The key is built from the colliders' shapes of now, not taken from the plain set,
        // because the stay pass drops a pair whose key differs from the current shapes. emplace
        // leaves a pair that is already there as it is.
        const TriggerPairKey current(calls.getShape(*entry.triggerCollider), calls.getShape(*entry.otherCollider));
        stay.emplace(current, entry);
    }
}

template <class Matches> void EraseMatchingPairs(TriggerPairSet& pairs, Matches matches)
{
    // erase returns the following iterator, so the loop steps on by itself only past entries it
    // keeps.
    for (auto it = pairs.begin(); it != pairs.end();)
        it = matches(it->second) ? pairs.erase(it) : std::next(it);
}
} // namespace

void PhysicsManager::SetColliderCalls(const PhysicsColliderCalls* calls)
{
    s_ColliderCalls = calls;
}

const PhysicsColliderCalls* PhysicsManager::GetColliderCalls()
{
    return s_ColliderCalls;
}

void PhysicsManager::SetJointCalls(const PhysicsJointCalls* calls)
{
    s_JointCalls = calls;
}

// [SECTION] Recording (inside fetchResults) ------------------------------------------

void PhysicsManager::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        // Tested before userData is read below: a removed shape may already be released, so its
        // pointer serves here only as a key value and is not dereferenced.
        if (pair.flags.isSet(physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER) ||
            pair.flags.isSet(physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
        {
            // A removed shape ends its pairs without an exit message.
            const TriggerPairKey key(pair.triggerShape, pair.otherShape);
            m_StayTriggerPairs.erase(key);
            m_PlainTriggerPairs.erase(key);
            continue;
        }
        // Colliders are recorded instead of shapes, so that delivery can ask each one for the
        // shape it has by then.
        m_TriggerEvents.push_back(PhysicsTriggerRecord{static_cast<std::uint32_t>(pair.status),
                                                     static_cast<Collider*>(pair.triggerShape->userData),
                                                     static_cast<Collider*>(pair.otherShape->userData)});
    }
}

void PhysicsManager::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                               physx::PxU32 count)
{
    // The whole report is dropped, exit events included, because the records below read userData
    // and velocity from both actors.
    if (header.flags.isSet(physx::PxContactPairHeaderFlag::eDELETED_ACTOR_0) ||
        header.flags.isSet(physx::PxContactPairHeaderFlag::eDELETED_ACTOR_1))
        return;
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if (pair.flags.isSet(physx::PxContactPairFlag::eREMOVED_SHAPE_0) ||
            pair.flags.isSet(physx::PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        PhysicsCollisionRecord& record = m_CollisionEvents.emplace_back();
        record.events = static_cast<std::uint32_t>(static_cast<physx::PxU16>(pair.events));
        for (int side = 0; side < 2; ++side)
        {
            record.bodies[side] = static_cast<Rigidbody*>(header.actors[side]->userData);
            record.colliders[side] = static_cast<Collider*>(pair.shapes[side]->userData);
        }
        if (pair.contactCount > 0)
        {
            // The buffer caps what is kept: extractContacts returns how many points it wrote, and
            // points beyond the cap add neither a position nor an impulse to the record.
            physx::PxContactPairPoint points[PhysicsCollisionRecord::kMaxContactPoints];
            const physx::PxU32 extracted = pair.extractContacts(points, PhysicsCollisionRecord::kMaxContactPoints);
            const bool hasImpulses = pair.flags.isSet(physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
            for (physx::PxU32 p = 0; p < extracted; ++p)
            {
                record.points[p] = PhysicsCollisionRecord::Point{ToVector(points[p].position), ToVector(points[p].normal)};
                // The record holds the sum over the extracted points: impulses (0, 2, 0) and (0,
                // 3, 0) give (0, 5, 0). Without the flag the points carry no impulses, so nothing
                // is added.
                if (hasImpulses)
                    record.impulse += ToVector(points[p].impulse);
            }
            record.pointCount = static_cast<int>(extracted);
        }
        // First actor minus second: a body moving at (3, 0, 0) against a static actor gives (3, 0,
        // 0) when it is actor 0 and (-3, 0, 0) when it is actor 1.
        record.relativeVelocity = LinearVelocityOfActor(header.actors[0]) - LinearVelocityOfActor(header.actors[1]);
    }
}

void PhysicsManager::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    // Returning here means m_BrokenJoints is filled only while a joint table is set. The delivery
    // relies on that and uses s_JointCalls without a test, so the table must not be taken away in
    // between.
    if (s_JointCalls == nullptr)
    {
        ReportLogMessageOnce("Broken joints are not reported: no joint classes are registered", kLogModeLog,
                             GetInstanceID());
        return;
    }
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        // The ID is stored, not a pointer, because message handlers run before the joint's turn
        // and may destroy it; the delivery looks it up again. IDs that resolve to nothing now are
        // dropped at once.
        const InstanceID id = s_JointCalls->instanceIDOfExternalReference(constraints[i].externalReference);
        if (DereferencePPtr(id) != nullptr)
            m_BrokenJoints.push_back(id);
    }
}

// [SECTION] Delivery (after the write-back) ------------------------------------------

void PhysicsManager::SendTriggerMessage(Collider& trigger, Collider& other, const EngineMessageInfo& message)
{
    // Components and receivers are all resolved before the first delivery, so a handler that
    // reattaches a collider does not redirect the remaining messages. The GameObject comparisons
    // further down do see what earlier handlers changed.
    const PhysicsColliderCalls& calls = *s_ColliderCalls;
    Orvix::Component& triggerComponent = calls.colliderComponent(trigger);
    Orvix::Component& otherComponent = calls.colliderComponent(other);
    Orvix::Component& otherSide = BodyOrCollider(calls, other);
    Orvix::Component& triggerSide = BodyOrCollider(calls, trigger);
    MessageData withOther = MessageData::FromObject(&otherComponent, message.parameterKind);
    MessageData withTrigger = MessageData::FromObject(&triggerComponent, message.parameterKind);

    // Each side is told of the opposite collider, never of its body. For a trigger T without a
    // body and a collider C on a child of body B, T receives C and B receives T.
    triggerComponent.DeliverMessage(message, withOther);
    otherSide.DeliverMessage(message, withTrigger);
    // With the body on another GameObject, the collider's own GameObject hears of it only if that
    // collider is a trigger too. Without a body, otherSide is the collider itself, so the
    // comparison prevents a second delivery.
    if (otherSide.GetGameObjectPtr() != otherComponent.GetGameObjectPtr() && calls.getIsTrigger(other))
        otherComponent.DeliverMessage(message, withTrigger);
    // No trigger test is needed on this side; the body is told in addition whenever it sits on a
    // different GameObject than the trigger collider.
    if (triggerSide.GetGameObjectPtr() != triggerComponent.GetGameObjectPtr())
        triggerSide.DeliverMessage(message, withOther);
}

// Delivers in a fixed order: trigger exits and enters as recorded, then stays, then collisions,
// then broken joints. The stay pass depends on the first, which brings the pair sets up to date.
void PhysicsManager::ProcessSimulationEvents()
{
    // Without a collider table no receiver can be found. The queues are still emptied, or they
    // would grow with every step; this return comes before immediate destruction is disallowed, so
    // there is nothing to restore.
    if (s_ColliderCalls == nullptr)
    {
        if (!m_TriggerEvents.empty() || !m_CollisionEvents.empty())
            ReportLogMessageOnce("Trigger and collision events are not delivered: no collider classes are registered",
                                 kLogModeLog, GetInstanceID());
        m_TriggerEvents.clear();
        m_CollisionEvents.clear();
        m_BrokenJoints.clear();
        return;
    }
    const PhysicsColliderCalls& calls = *s_ColliderCalls;
    // Stays in force through all the passes and is lifted at the end, so a return added in between
    // would have to lift it as well.
    SetDisallowImmediateDestruction(1);

    // Handlers may add records' colliders to the scene or take them out, but
    // no collider is destroyed before the delivery ends; a record whose
    // collider lost its shape meanwhile is skipped.
    for (std::size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        // A copy, so the record stays valid even if the vector is reallocated while a handler
        // runs.
        const PhysicsTriggerRecord record = m_TriggerEvents[i];
        if (record.triggerCollider == nullptr || record.otherCollider == nullptr)
            continue;
        physx::PxShape* triggerShape = calls.getShape(*record.triggerCollider);
        physx::PxShape* otherShape = calls.getShape(*record.otherCollider);
        if (triggerShape == nullptr || otherShape == nullptr)
            continue;
        const TriggerPairKey key(triggerShape, otherShape);
        const EngineMessageInfo* message = nullptr;
        // The sets are updated before the message goes out, so handlers meet the new state. A lost
        // pair leaves both sets because it may have been copied from one to the other. A status
        // that is neither lost nor found sends nothing.
        if (record.status == kTouchLost)
        {
            m_StayTriggerPairs.erase(key);
            m_PlainTriggerPairs.erase(key);
            message = &kMessageOnTriggerExit;
        }
        else if (record.status == kTouchFound)
        {
            // One handling side is enough to put the pair in the stay set. As the stay pass
            // follows in the same call, a pair found now gets its enter message and its first stay
            // message in the same step, unless it is lost or its shapes change before then.
            const bool stay = HandlesTriggerStay(BodyOrCollider(calls, *record.otherCollider)) ||
                              HandlesTriggerStay(BodyOrCollider(calls, *record.triggerCollider));
            (stay ? m_StayTriggerPairs : m_PlainTriggerPairs)
                .insert_or_assign(key, TriggerPairEntry{record.triggerCollider, record.otherCollider});
            message = &kMessageOnTriggerEnter;
        }
        if (message != nullptr)
            SendTriggerMessage(*record.triggerCollider, *record.otherCollider, *message);
    }
    m_TriggerEvents.clear();

    for (auto it = m_StayTriggerPairs.begin(); it != m_StayTriggerPairs.end();)
    {
        const TriggerPairEntry entry = it->second;
        // The key holds the shapes the pair was stored with. A collider that has since lost or
        // replaced its shape no longer matches, and the pair ends without an exit message.
        const bool live = calls.getShape(*entry.triggerCollider) == it->first.first &&
                          calls.getShape(*entry.otherCollider) == it->first.second;
        if (!live)
        {
            it = m_StayTriggerPairs.erase(it);
            continue;
        }
        // A handler may change the set; carry on from the next key.
        const TriggerPairKey key = it->first;
        SendTriggerMessage(*entry.triggerCollider, *entry.otherCollider, kMessageOnTriggerStay);
        // Works even if the handler erased this very key. With keys 10, 20 and 30, a handler at 20
        // that erases 20 and adds 15 and 25 is followed by 25, while 15 waits for the next call.
        it = m_StayTriggerPairs.upper_bound(key);
    }

    // The order of the table is the order of delivery within one record: if found and lost are
    // both set, both sides get the enter message before either gets the exit.
    const std::pair<std::uint32_t, const EngineMessageInfo*> collisionMessages[] = {
        {kTouchFound, &kMessageOnCollisionEnter},
        {kTouchLost, &kMessageOnCollisionExit},
        {kTouchPersists, &kMessageOnCollisionStay},
    };
    for (std::size_t i = 0; i < m_CollisionEvents.size(); ++i)
    {
        PhysicsCollisionRecord& record = m_CollisionEvents[i];
        for (const auto& [bit, message] : collisionMessages)
        {
            if ((record.events & bit) == 0)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // A side with neither body nor collider has no component that could receive the
                // message.
                if (record.bodies[side] == nullptr && record.colliders[side] == nullptr)
                    continue;
                // Must be set before the pair is built, since MakeCollisionContactPair reads it to
                // tell the receiver which side it is.
                record.receiverSide = static_cast<std::uint8_t>(side);
                // The contacts and the pair live on the stack for one delivery, and the message
                // data points at them, so a receiver has to copy whatever it keeps.
                CollisionContact contacts[PhysicsCollisionRecord::kMaxContactPoints];
                CollisionContactPair pair;
                MakeCollisionContactPair(record, calls, contacts, pair);
                MessageData data = MessageData::FromPointer(&pair, kMessageParameterCollision);
                // The body takes precedence, and the collider is the receiver only without one.
                // Unlike trigger messages, a collision is delivered to one component per side.
                Orvix::Component& receiver = record.bodies[side] != nullptr
                                                 ? calls.bodyComponent(*record.bodies[side])
                                                 : calls.colliderComponent(*record.colliders[side]);
                receiver.DeliverMessage(*message, data);
            }
        }
    }
    m_CollisionEvents.clear();

    for (std::size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        const InstanceID id = m_BrokenJoints[i];
        Object* joint = DereferencePPtr(id);
        if (joint != nullptr && joint->IsDerivedFrom(Orvix::Component::kClassID))
        {
            const Orvix::GameObject* gameObject = static_cast<Orvix::Component*>(joint)->GetGameObjectPtr();
            Vector3f linear(0.0f, 0.0f, 0.0f);
            Vector3f angular(0.0f, 0.0f, 0.0f);
            // An inactive GameObject or a failed force query suppresses only the message; the
            // joint is still destroyed below.
            if (gameObject != nullptr && gameObject->IsActive() &&
                s_JointCalls->getConstraintForce(*joint, linear, angular))
            {
                // The message carries the length of the linear force alone: (3, 0, 4) arrives as
                // 5. The angular part is queried but not sent.
                MessageData data = MessageData::FromFloat(Magnitude(linear));
                static_cast<Orvix::Component*>(joint)->DeliverMessage(kMessageOnJointBreak, data);
            }
        }
        // The handler may have destroyed the joint (deferred) or its GameObject.
        joint = DereferencePPtr(id);
        if (joint != nullptr && joint->IsDerivedFrom(Orvix::Component::kClassID) &&
            static_cast<Orvix::Component*>(joint)->GetGameObjectPtr() != nullptr)
        {
            // Lifted for this one destruction, which happens between handlers, and set again so
            // that the next joint's handler runs under the same rule.
            SetDisallowImmediateDestruction(0);
            DestroyObjectChecked(joint);
            SetDisallowImmediateDestruction(1);
        }
    }
    m_BrokenJoints.clear();
    SetDisallowImmediateDestruction(0);
}

// [SECTION] Trigger pair bookkeeping ----------------------------------------------------

void PhysicsManager::AddStayPairsOfCollider(const Collider& collider)
{
    // Whether a pair gets stay messages is otherwise decided only when it is found; this brings in
    // the collider's pairs found earlier. Repeating the call adds no duplicates.
    if (s_ColliderCalls == nullptr)
        return;
    CopyMatchingPairsToStaySet(m_PlainTriggerPairs, m_StayTriggerPairs, [&](const TriggerPairEntry& entry) {
        return entry.triggerCollider == &collider || entry.otherCollider == &collider;
    });
}

void PhysicsManager::AddStayPairsOfRigidbody(const Rigidbody& body)
{
    if (s_ColliderCalls == nullptr)
        return;
    const PhysicsColliderCalls& calls = *s_ColliderCalls;
    // Attachment is looked up now, not as it was when the pair was found. The lambda may
    // dereference both colliders because the copy skips entries with a null one.
    CopyMatchingPairsToStaySet(m_PlainTriggerPairs, m_StayTriggerPairs, [&](const TriggerPairEntry& entry) {
        return calls.getAttachedRigidbody(*entry.triggerCollider) == &body ||
               calls.getAttachedRigidbody(*entry.otherCollider) == &body;
    });
}

void PhysicsManager::RemoveTriggerPairsOfCollider(const Collider& collider)
{
    // Compares addresses only and never looks into a collider, so it needs no collider table.
    EraseMatchingPairs(m_PlainTriggerPairs, [&](const TriggerPairEntry& entry) {
        return entry.triggerCollider == &collider || entry.otherCollider == &collider;
    });
}

void PhysicsManager::RemoveTriggerPairsOfRigidbody(const Rigidbody& body)
{
    if (s_ColliderCalls == nullptr)
        return;
    const PhysicsColliderCalls& calls = *s_ColliderCalls;
    EraseMatchingPairs(m_PlainTriggerPairs, [&](const TriggerPairEntry& entry) {
        // The erasing loop passes every entry on unfiltered, so the null tests have to be made
        // here before each lookup.
        return (entry.triggerCollider != nullptr && calls.getAttachedRigidbody(*entry.triggerCollider) == &body) ||
               (entry.otherCollider != nullptr && calls.getAttachedRigidbody(*entry.otherCollider) == &body);
    });
}

// Forgets the pairs silently: no exit messages are sent, and trigger records still waiting for
// delivery are left alone.
void PhysicsManager::ClearTriggerPairs()
{
    m_StayTriggerPairs.clear();
    m_PlainTriggerPairs.clear();
}

// [SECTION] The receiving side's view ------------------------------------------------

void MakeCollisionContactPair(const PhysicsCollisionRecord& record, const PhysicsColliderCalls& calls,
                              CollisionContact* contacts, CollisionContactPair& pair)
{
    // Either entry may be null, for instance a collider without a body. The caller's contacts
    // array must have room for pointCount elements and must outlive pair, which keeps a pointer to
    // it.
    for (int side = 0; side < 2; ++side)
    {
        pair.rigidbodies[side] = record.bodies[side] != nullptr ? &calls.bodyComponent(*record.bodies[side]) : nullptr;
        pair.colliders[side] =
            record.colliders[side] != nullptr ? &calls.colliderComponent(*record.colliders[side]) : nullptr;
    }
    // Nothing is swapped for the receiver: both sides get the same order of bodies and colliders,
    // the same velocity, impulse and normals. With receiverSide 1 the flag is true and the
    // receiver's own collider is colliders[1].
    pair.receiverIsSecond = record.receiverSide == 1;
    pair.relativeVelocity = record.relativeVelocity;
    pair.impulse = record.impulse;
    // With no points the array is left untouched and contactCount is 0, so the elements must not
    // be read without checking the count.
    for (int i = 0; i < record.pointCount; ++i)
        contacts[i] = CollisionContact{record.points[i].position, record.points[i].normal,
                                       {pair.colliders[0], pair.colliders[1]}};
    pair.contacts = contacts;
    pair.contactCount = static_cast<std::size_t>(record.pointCount);
}
