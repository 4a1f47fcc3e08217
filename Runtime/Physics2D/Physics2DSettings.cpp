/*
 * Holds the project's 2D physics settings and pushes them to where the simulation reads them.
 * Loading fills the fields through TransferFields; OnAfterLoad then sends gravity to the Box2D
 * world and the solver values to the process-wide tuning record. Fields changed directly have no
 * effect on the solver until ApplyTuning or ApplyGravity runs. The layer matrix and the query
 * switches are not copied anywhere: readers ask the settings object for them.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics2D/Internal/ContactFilter2D.h"
#include "Runtime/Physics2D/Physics2DTuning.h"

#include <box2d/b2_body.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kSettings2DVectorFlags = 0x200000;
constexpr TransferMetaFlags kSettings2DMatrixFlags = 0x1;
constexpr float kSettings2DMinimum = 0.0001f;
constexpr float kSettings2DMaximum = 1000000.0f;

// Limits a value to low..high: with the limits of this file, 0 becomes 0.0001 and 5000000 becomes
// 1000000.
float ClampSetting2D(float value, float low, float high)
{
    // NaN lands on the low end rather than passing through.
    return value >= low ? std::min(value, high) : low;
}
} // namespace

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

template <class TransferFunction> void Physics2DSettings::TransferFields(TransferFunction& transfer)
{
    // The fields are transferred in stored order, so a new field or a changed order alters the
    // data format and needs a version step.
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", kSettings2DVectorFlags);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    // Data of version 1 named the query switches after ray casts.
    if (transfer.IsVersion(1))
    {
        // The old names fill the same fields as the current ones, so the rest of the engine sees
        // no difference between versions.
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The three switches before this are single bools; the padding brings the stream back into
    // step before the matrix.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kSettings2DMatrixFlags);
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Physics2DSettings, GlobalGameManager)

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Gravity = Vector2f(0.0f, kDefaultGravityY);
    m_DefaultMaterial = PhysicsMaterial2DReference();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    // Reset reaches the tuning record at once but not the world, whose gravity stays as it was
    // until ApplyGravity runs.
    ApplyTuning();
    // One word per layer with every bit set: all pairs of layers collide.
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Zero or negative counts would leave the solver without a pass.
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    // The settings that share the wide range. A new float setting is limited only if its address
    // is added here.
    float* const wide[] = {&m_VelocityThreshold, &m_MaxLinearCorrection,      &m_MaxAngularCorrection,
                           &m_MaxTranslationSpeed, &m_MaxRotationSpeed,       &m_BaumgarteScale,
                           &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance,
                           &m_AngularSleepTolerance};
    for (float* value : wide)
        *value = ClampSetting2D(*value, kSettings2DMinimum, kSettings2DMaximum);
    // Kept out of the list because its upper limit is 1.
    m_MinPenetrationForPenalty = ClampSetting2D(m_MinPenetrationForPenalty, kSettings2DMinimum, 1.0f);
}

void Physics2DSettings::OnAfterLoad(int mode)
{
    GlobalGameManager::OnAfterLoad(mode);
    // Gravity and tuning set before the load came from defaults or older data, so both are applied
    // again from the fields just read.
    ApplyGravity();
    ApplyTuning();
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    // Besides the message, this keeps the shift below under 32 bits.
    if (layerA < 0 || layerB < 0 || layerA >= kLayerCount || layerB >= kLayerCount)
    {
        ReportLogMessage(
            FormatString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1)
                .c_str(),
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    // A matrix read short lets the missing layers collide.
    const auto word = static_cast<std::size_t>(layerA);
    if (word >= m_LayerCollisionMatrix.size())
        return false;
    // With word 3 at 0xFFFFFFDF bit 5 is clear, so asking for layers 3 and 5 gives true: the pair
    // is ignored.
    return (m_LayerCollisionMatrix[word] & (1u << layerB)) == 0;
}

// Writes the shared record, not this object, which is why it can be const. Angles are stored in
// degrees and handed over in radians: a rotation limit of 360 becomes about 6.283 and its square
// about 39.48.
void Physics2DSettings::ApplyTuning() const
{
    Physics2DTuning& tuning = GetPhysics2DTuning();
    tuning.polygonRadius = m_MinPenetrationForPenalty;
    tuning.velocityThreshold = m_VelocityThreshold;
    tuning.maxLinearCorrection = m_MaxLinearCorrection;
    tuning.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    tuning.maxTranslation = m_MaxTranslationSpeed;
    // Each square must be written together with its limit, since the record holds them as separate
    // values. The largest setting, 1000000, squares to 1e12, well within float.
    tuning.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    tuning.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    tuning.maxRotationSquared = tuning.maxRotation * tuning.maxRotation;
    tuning.baumgarte = m_BaumgarteScale;
    tuning.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    tuning.timeToSleep = m_TimeToSleep;
    tuning.linearSleepTolerance = m_LinearSleepTolerance;
    tuning.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

void Physics2DSettings::ApplyGravity() const
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    // Box2D does not wake bodies when gravity changes, so those asleep would hang where they are
    // without the loop below.
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        // Static and kinematic bodies and those with gravity scale 0 are not moved by gravity, so
        // they are left asleep.
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
    }
}

Physics2DSettings* GetPhysics2DSettings()
{
    return GetGlobalManagerAs<Physics2DSettings>(kManagerPhysics2DSettings);
}
