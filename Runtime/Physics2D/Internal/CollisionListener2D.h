// The contact listener of the 2D world: follows every touching pair of 2D
// colliders (not fixtures) through the library's callbacks and, once per
// fixed step, turns what happened into the enter, stay and exit messages of
// collisions and triggers. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"

#include <box2d/b2_world_callbacks.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Collider2D;
class Rigidbody2D;

// One pair of colliders as the report hands it on (the argument of the 2D
// collision messages). A and B follow the fixture order of the contact.
struct Collision2DRecord
{
    enum State : int
    {
        kGone = 0,
        kEnter = 1,
        kExit = 2,
        kStay = 3,
        kRecreated = 4,
    };

    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int pointCount = 0;
    int touchCount = 0;
    // From A to B.
    Vector2f normal = Vector2f(0.0f, 0.0f);
    Vector2f points[2] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
    // B's material minus A's at the first point.
    Vector2f relativeVelocity = Vector2f(0.0f, 0.0f);
    int state = kGone;
    // 1 while A's side receives the record.
    std::uint8_t fromA = 0;
    std::uint8_t trigger = 0;
    std::uint8_t enabled = 0;
};

class CollisionListener2D : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // Sends the step's messages; the caller disallows immediate destruction.
    void ReportContacts();

    // Pairs of the collider not gone take the state; its pending records
    // are cancelled.
    void MarkColliderPairs(const Collider2D& collider, int state);
    // The collider's pairs leave the table; its pending records are
    // cancelled.
    void ForgetCollider(const Collider2D& collider);
    void ForgetRigidbody(const Rigidbody2D& rigidbody);

    // The pair's record, or null.
    const Collision2DRecord* FindPair(const Collider2D& first, const Collider2D& second) const;
    std::size_t GetPairCount() const { return m_Pairs.size(); }

private:
    struct PairKey
    {
        const Collider2D* first;
        const Collider2D* second;
        bool operator==(const PairKey& other) const { return first == other.first && second == other.second; }
    };
    struct PairKeyHash
    {
        std::size_t operator()(const PairKey& key) const;
    };
    struct PairEntry
    {
        Collision2DRecord record;
        bool reported = false;
    };

    static PairKey MakeKey(const Collider2D* a, const Collider2D* b);
    void CancelPendingRecords(const void* object);
    void Deliver(Collision2DRecord& record, bool changeStopsCallbacks);

    std::unordered_map<PairKey, PairEntry, PairKeyHash> m_Pairs;
    std::vector<Collision2DRecord> m_ReportList;
};
