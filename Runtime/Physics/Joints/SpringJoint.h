// Orvix::SpringJoint (class 145): a joint that keeps the distance between
// its two anchors within [minimum, maximum] with a spring and damper once
// outside it: a distance joint of the physics library. Main thread.
#pragma once

#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Physics/Joints/Joint.h"

namespace Orvix
{
class SpringJoint : public Joint
{
public:
    static constexpr int kClassID = 145;
    // The float just below the largest one: the clamps' upper end.
    static constexpr float kMaxSetting = 3.4028233e38f;
    static constexpr float kMinTolerance = 1e-20f;

    SpringJoint(MemoryLabel label, ObjectCreationMode mode);

    // The joint's check, then the settings are clamped.
    void CheckConsistency() override;
    // The joint's reset, then minimum 0, maximum 0, spring 10, damper 0.2,
    // tolerance 0.025.
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Without a Rigidbody on the GameObject no library joint is made (said
    // once). An existing library joint is only set up again.
    void Create() override;
    // Re-applies the frames of a live joint on an active GameObject.
    void ApplyFrameChanges(int flags) override;

    // Clamped to [0, kMaxSetting].
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMaxDistance(float distance);
    // Stored only; the next Create hands it on. Clamped like the others.
    void SetMinDistance(float distance);
    void SetTolerance(float tolerance);

    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetTolerance() const { return m_Tolerance; }

private:
    // The range reaches the library joint: with the maximum above the
    // joint's current minimum as (minimum, maximum), else the two swapped.
    void ApplyDistances();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};
} // namespace Orvix
