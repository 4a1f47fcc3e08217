// What the manager keeps of each rigid body: the body seen through the few
// questions the step asks of it, and the two intrusive nodes a body embeds
// (its place in one of the 64 depth lists, and its interpolation record).
// Main thread.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

namespace physx
{
class PxRigidDynamic;
}
class Transform;

// The body library implements it; the manager reads bodies only through it.
class PhysicsBody
{
public:
    // The body's dynamic actor; null while it has none.
    virtual physx::PxRigidDynamic* GetBodyActor() const = 0;
    virtual Transform* GetBodyTransform() const = 0;
    // The locking bits (2, 4, 8 position; 0x10, 0x20, 0x40 rotation).
    virtual int GetBodyConstraints() const = 0;
    // Keeps the frozen axes of the simulated pose and velocities.
    virtual void ApplyBodyConstraints() = 0;
    // The step's kinematic target came from the Transform: no write-back.
    virtual bool HasKinematicTargetFromTransform() const = 0;
    // 0 none, 1 interpolate, 2 extrapolate.
    virtual int GetBodyInterpolation() const = 0;

protected:
    ~PhysicsBody() = default;
};

class PhysicsBodyList;

// A link of one list; knows its list so it can leave it, and leaves it when
// it goes.
struct PhysicsBodyListNode
{
    PhysicsBodyListNode() = default;
    PhysicsBodyListNode(const PhysicsBodyListNode&) = delete;
    PhysicsBodyListNode& operator=(const PhysicsBodyListNode&) = delete;
    ~PhysicsBodyListNode() { Unlink(); }

    PhysicsBodyListNode* previous = nullptr;
    PhysicsBodyListNode* next = nullptr;
    PhysicsBodyList* list = nullptr;
    PhysicsBody* body = nullptr;

    bool IsLinked() const { return list != nullptr; }
    void Unlink();
};

struct RigidbodyInterpolationNode : PhysicsBodyListNode
{
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // 1: the body was moved directly since the last step (not smoothed).
    std::uint32_t hold = 1;
};

class PhysicsBodyList
{
public:
    PhysicsBodyList() = default;
    PhysicsBodyList(const PhysicsBodyList&) = delete;
    PhysicsBodyList& operator=(const PhysicsBodyList&) = delete;
    ~PhysicsBodyList() { UnlinkAll(); }

    void PushBack(PhysicsBodyListNode& node);
    void PushFront(PhysicsBodyListNode& node);
    void Remove(PhysicsBodyListNode& node);
    // Every node leaves with its links cleared.
    void UnlinkAll();
    PhysicsBodyListNode* First() const { return m_First; }
    bool IsEmpty() const { return m_First == nullptr; }

private:
    PhysicsBodyListNode* m_First = nullptr;
    PhysicsBodyListNode* m_Last = nullptr;
};
