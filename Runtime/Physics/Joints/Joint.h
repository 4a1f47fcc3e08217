// Orvix::Joint (class 57, abstract): ties the Rigidbody on its GameObject to
// a second body, or to a point in the world, through a joint of the physics
// library. It owns what every joint shares: the connected body, the two
// anchors, the axis, the break limits, the collision and preprocessing
// switches, and how the two local frames are derived from them. The kinds
// (SpringJoint) make the library joint. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/Component.h"

class Rigidbody;
namespace physx
{
class PxJoint;
}

namespace Orvix
{
class Joint : public Component
{
public:
    static constexpr int kClassID = 57;
    // Frame flags of ApplyFrameChanges and UpdateLocalFrames.
    static constexpr int kFrameRotations = 1;
    static constexpr int kFramePositions = 2;
    static constexpr int kFrameAll = 3;
    // The largest finite float: the library's "no limit".
    static constexpr float kNoLimit = 3.4028235e38f;

    Joint(MemoryLabel label, ObjectCreationMode mode);
    ~Joint() override;

    void PrepareForDelete() override;
    // The component's step, then the joint is made (active GameObject) or
    // released.
    void OnAfterLoad(int mode) override;
    // A connected body that is the joint's own is cleared.
    void CheckConsistency() override;
    // The anchor at the top of the renderer's local bounds; connected
    // anchor 0, auto-configured, axis (1, 0, 0).
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    void Deactivate(int mode) override;

    // Virtual operations of the joint, in this order.
    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // The anchor, axis and a normal to it, in world space.
    virtual void GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes or refreshes the library joint.
    virtual void Create() = 0;
    virtual void ApplyFrameChanges(int flags) = 0;

    // 0 attaches the joint to the world. The own body is refused (reported);
    // either way the joint is made again while the GameObject is active.
    void SetConnectedBody(InstanceID body);
    Rigidbody* GetConnectedBody() const { return m_ConnectedBody; }
    void SetEnablePreprocessing(bool value);
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }

    // The force and torque of the library joint's constraint; false without
    // one.
    bool GetConstraintForce(Vector3f& linear, Vector3f& angular) const;
    // The live library joint, or null.
    physx::PxJoint* GetPhysXJoint() const;
    // Releases the library joint and wakes both bodies.
    void ReleasePhysXJoint();

protected:
    template <class TransferFunction> void TransferJointFields(TransferFunction& transfer);
    // What every kind does once it has its library joint: break limits,
    // user data, flags, the actors (own body in slot actorIndex) and frames.
    void SetupJoint(int actorIndex);
    void UpdateLocalFrames(int flags);
    // The connected anchor in world space; with auto-configure it rewrites
    // the connected anchor from the own anchor first.
    Vector3f GetConnectedAnchorWorld();
    // The exact-class body on the joint's GameObject, or null.
    Rigidbody* GetOwnBody() const;
    // The connected body when its GameObject is active, else null (the
    // world).
    Rigidbody* GetActiveConnectedBody() const;
    void SetPhysXJoint(physx::PxJoint* joint);

    Vector3f m_Anchor{0.0f, 0.0f, 0.0f};
    Vector3f m_ConnectedAnchor{0.0f, 0.0f, 0.0f};
    Vector3f m_Axis{1.0f, 0.0f, 0.0f};
    bool m_AutoConfigureConnectedAnchor = true;
    bool m_FramesDirty = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;

private:
    physx::PxJoint* m_Joint = nullptr;
    // The physics world the joint was made in: a joint of a released world
    // is dropped, not followed.
    unsigned m_JointGeneration = 0;
};
} // namespace Orvix
