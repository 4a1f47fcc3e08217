/*
 * Turns the physics library's contact callbacks into enter, stay and exit messages, one set per
 * pair of colliders however many fixtures touch. During a step BeginContact, PreSolve and
 * EndContact only update the pair's record in m_Pairs; no message leaves from there.
 * ReportContacts later copies the records that are due into m_ReportList, moves each pair on to
 * its next state and then delivers from the copies. Callbacks can therefore change or destroy
 * colliders while the list is walked: the functions that mark or forget an object alter the map
 * and cancel the copies, but leave the list's length alone.
 */
#include "Runtime/Physics2D/Internal/CollisionListener2D.h"

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <functional>

namespace
{
Collider2D* ColliderOfFixture(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

// A null collider, or one without a GameObject, counts as not live.
bool IsColliderLive(const Collider2D* collider)
{
    const Orvix::GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled();
}

// A side without a rigid body never counts as asleep, so a pair with such a side goes on getting
// stay messages.
bool BothAsleep(const Collision2DRecord& record)
{
    return record.rigidbodyA != nullptr && record.rigidbodyB != nullptr && record.rigidbodyA->IsSleeping() &&
           record.rigidbodyB->IsSleeping();
}

bool OnSameGameObject(const Rigidbody2D* rigidbody, const Collider2D* collider)
{
    return rigidbody != nullptr && collider != nullptr && rigidbody->GetGameObjectPtr() == collider->GetGameObjectPtr();
}
} // namespace

std::size_t CollisionListener2D::PairKeyHash::operator()(const PairKey& key) const
{
    const std::size_t first = std::hash<const void*>()(key.first);
    return first ^ (std::hash<const void*>()(key.second) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
}

// Orders the two by instance ID, so a pair has one key whichever way round the library or a caller
// names its colliders. The key's order says nothing about which is colliderA in the record.
CollisionListener2D::PairKey CollisionListener2D::MakeKey(const Collider2D* a, const Collider2D* b)
{
    if (b->GetInstanceID() < a->GetInstanceID())
        return PairKey{b, a};
    return PairKey{a, b};
}

// Counts touching fixture pairs. The first contact fills the record; later ones on a pair in enter
// or stay only raise touchCount, so a collider with three fixtures on the ground is one pair with
// a count of 3. A pair in any other state starts over with a count of 1.
void CollisionListener2D::BeginContact(b2Contact* contact)
{
    Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto [it, inserted] = m_Pairs.try_emplace(MakeKey(colliderA, colliderB));
    Collision2DRecord& record = it->second.record;
    int newState = Collision2DRecord::kEnter;
    if (!inserted)
    {
        record.enabled = contact->IsEnabled() ? 1 : 0;
        if (record.state == Collision2DRecord::kEnter || record.state == Collision2DRecord::kStay)
        {
            ++record.touchCount;
            return;
        }
        // The fixtures were rebuilt while the pair was touching. Going on as stay spares the
        // scripts an exit and a second enter.
        if (record.state == Collision2DRecord::kRecreated)
            newState = Collision2DRecord::kStay;
    }
    record.rigidbodyA = colliderA->GetAttachedRigidbody();
    record.rigidbodyB = colliderB->GetAttachedRigidbody();
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.touchCount = 1;
    record.pointCount = 0;
    record.relativeVelocity = Vector2f(0.0f, 0.0f);
    record.fromA = 0;
    // One sensor is enough to make the whole pair a trigger pair, which selects the trigger
    // messages in Deliver.
    record.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor() ? 1 : 0;
    record.enabled = contact->IsEnabled() ? 1 : 0;
    record.state = newState;
}

// Refreshes the geometry of a live pair before the solver changes the velocities. With several
// fixture contacts the last one called wins. The library doesn't call this for sensors, so trigger
// pairs keep the zero points set by BeginContact.
void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    const Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    const Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto it = m_Pairs.find(MakeKey(colliderA, colliderB));
    if (it == m_Pairs.end())
        return;
    Collision2DRecord& record = it->second.record;
    record.enabled = contact->IsEnabled() ? 1 : 0;
    if (record.state != Collision2DRecord::kEnter && record.state != Collision2DRecord::kStay &&
        record.state != Collision2DRecord::kRecreated)
        return;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    record.pointCount = contact->GetManifold()->pointCount;
    record.normal = Vector2f(manifold.normal.x, manifold.normal.y);
    // Both slots are copied regardless; pointCount tells how many of them count.
    for (int i = 0; i < 2; ++i)
        record.points[i] = Vector2f(manifold.points[i].x, manifold.points[i].y);
    // Velocities of each body's material at the first point (about its
    // centre of mass).
    const b2Vec2 velocityA = contact->GetFixtureA()->GetBody()->GetLinearVelocityFromWorldPoint(manifold.points[0]);
    const b2Vec2 velocityB = contact->GetFixtureB()->GetBody()->GetLinearVelocityFromWorldPoint(manifold.points[0]);
    record.relativeVelocity = Vector2f(velocityB.x - velocityA.x, velocityB.y - velocityA.y);
}

void CollisionListener2D::EndContact(b2Contact* contact)
{
    // A contact disabled by a callback starts enabled when it touches again.
    contact->SetEnabled(true);
    const Collider2D* colliderA = ColliderOfFixture(contact->GetFixtureA());
    const Collider2D* colliderB = ColliderOfFixture(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto it = m_Pairs.find(MakeKey(colliderA, colliderB));
    if (it == m_Pairs.end())
        return;
    PairEntry& entry = it->second;
    // Other fixtures of the pair still touch: a count of 3 falls to 2 and the pair stays as it is.
    if (--entry.record.touchCount > 0)
        return;
    // A collider that is inactive or disabled gets no exit message; ReportContacts drops the pair
    // silently.
    if (!IsColliderLive(colliderA) || !IsColliderLive(colliderB))
    {
        entry.record.state = Collision2DRecord::kGone;
        return;
    }
    // A recreated pair must keep its state here, as destroying the old fixtures also ends their
    // contacts. BeginContact then turns it into stay, or ReportContacts into exit if the new
    // fixtures don't touch.
    if (entry.record.state == Collision2DRecord::kGone || entry.record.state == Collision2DRecord::kRecreated)
        return;
    if (entry.reported)
        entry.record.state = Collision2DRecord::kExit;
    else
        m_Pairs.erase(it); // began and ended between two reports: nothing to say
}

void CollisionListener2D::ReportContacts()
{
    // The map is walked to its end before any message goes out, because a callback may erase pairs
    // and would break this iterator.
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        PairEntry& entry = it->second;
        Collision2DRecord& record = entry.record;
        switch (record.state)
        {
        case Collision2DRecord::kGone:
            it = m_Pairs.erase(it);
            continue;
        case Collision2DRecord::kRecreated:
            record.state = Collision2DRecord::kExit;
            [[fallthrough]];
        case Collision2DRecord::kExit:
            m_ReportList.push_back(record);
            it = m_Pairs.erase(it);
            continue;
        default:
            entry.reported = true;
            // The copy keeps the enter state while the map entry moves on to stay, so enter is
            // delivered once. Only a stay between two sleeping bodies is held back.
            if (record.state != Collision2DRecord::kStay || !BothAsleep(record))
                m_ReportList.push_back(record);
            record.state = Collision2DRecord::kStay;
            ++it;
            break;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool changeStopsCallbacks = settings != nullptr && settings->m_ChangeStopsCallbacks;
    // Callbacks may cancel records (state 0) but never add to this list.
    for (std::size_t i = 0; i < m_ReportList.size(); ++i)
        Deliver(m_ReportList[i], changeStopsCallbacks);
    m_ReportList.clear();
}

// Offers the record to up to four receivers in turn: body A, collider A, body B, collider B. The
// state is read again for each, since a callback of an earlier receiver may have cancelled the
// record through CancelPendingRecords.
void CollisionListener2D::Deliver(Collision2DRecord& record, bool changeStopsCallbacks)
{
    for (int target = 0; target < 4; ++target)
    {
        if (target > 0 && changeStopsCallbacks && record.state == Collision2DRecord::kGone)
            return;
        const bool sideA = target < 2;
        Rigidbody2D* rigidbody = sideA ? record.rigidbodyA : record.rigidbodyB;
        Collider2D* collider = sideA ? record.colliderA : record.colliderB;
        Orvix::Component* receiver = nullptr;
        if ((target & 1) == 0)
            receiver = rigidbody;
        else if (!OnSameGameObject(rigidbody, collider))
            receiver = collider;
        if (receiver == nullptr)
            continue;
        const EngineMessageInfo* message;
        if (record.trigger != 0)
        {
            message = record.state == Collision2DRecord::kEnter  ? &kMessageOnTriggerEnter2D
                      : record.state == Collision2DRecord::kExit ? &kMessageOnTriggerExit2D
                                                                 : &kMessageOnTriggerStay2D;
            MessageData data = MessageData::FromObject(sideA ? record.colliderB : record.colliderA,
                                                       Collider2D::kClassID);
            receiver->DeliverMessage(*message, data);
        }
        else
        {
            message = record.state == Collision2DRecord::kEnter  ? &kMessageOnCollisionEnter2D
                      : record.state == Collision2DRecord::kExit ? &kMessageOnCollisionExit2D
                                                                 : &kMessageOnCollisionStay2D;
            // Both sides share this one record, so the side must be set again before each
            // delivery; CreateCollision2DObject reads it.
            record.fromA = sideA ? 1 : 0;
            MessageData data = MessageData::FromPointer(&record, kMessageParameterCollision2D);
            receiver->DeliverMessage(*message, data);
        }
    }
}

// Only marks the records. Erasing them would shift the list under the loop in ReportContacts and
// the reference held by Deliver.
void CollisionListener2D::CancelPendingRecords(const void* object)
{
    for (Collision2DRecord& record : m_ReportList)
    {
        if (record.colliderA == object || record.colliderB == object || record.rigidbodyA == object ||
            record.rigidbodyB == object)
            record.state = Collision2DRecord::kGone;
    }
}

// A pair already gone keeps that state, so a later mark can't bring back its messages. Copies
// awaiting delivery are cancelled whatever state is passed.
void CollisionListener2D::MarkColliderPairs(const Collider2D& collider, int state)
{
    for (auto& [key, entry] : m_Pairs)
    {
        if ((key.first == &collider || key.second == &collider) && entry.record.state != Collision2DRecord::kGone)
            entry.record.state = state;
    }
    CancelPendingRecords(&collider);
}

// Erases the pairs at once instead of marking them, because keys and records hold plain pointers
// to the collider. No exit message follows.
void CollisionListener2D::ForgetCollider(const Collider2D& collider)
{
    std::erase_if(m_Pairs, [&](const auto& pair) {
        return pair.first.first == &collider || pair.first.second == &collider;
    });
    CancelPendingRecords(&collider);
}

// Compares with the bodies noted when the pair began, not with those the colliders are attached to
// now.
void CollisionListener2D::ForgetRigidbody(const Rigidbody2D& rigidbody)
{
    std::erase_if(m_Pairs, [&](const auto& pair) {
        return pair.second.record.rigidbodyA == &rigidbody || pair.second.record.rigidbodyB == &rigidbody;
    });
    CancelPendingRecords(&rigidbody);
}

// Accepts the colliders in either order. The result points into the map and is valid only while
// the pair's entry exists.
const Collision2DRecord* CollisionListener2D::FindPair(const Collider2D& first, const Collider2D& second) const
{
    auto it = m_Pairs.find(MakeKey(&first, &second));
    return it != m_Pairs.end() ? &it->second.record : nullptr;
}
