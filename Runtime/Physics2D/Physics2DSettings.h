// Physics2DSettings (class 19, global manager slot 16): the project's 2D
// physics settings from the main data file: the world's gravity, the
// solver's iteration counts and tuning values, the 32 x 32 layer collision
// matrix and the query and callback switches. Its class start-up creates the
// 2D world, its clean-up destroys it. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>
#include <vector>

// The stored reference to a 2D physics material. No such class exists in
// this engine: the reference is read, written and remapped, never resolved.
struct PhysicsMaterial2DReference
{
    InstanceID instanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<PhysicsMaterial2D>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(instanceID);
    }
    bool operator==(const PhysicsMaterial2DReference&) const = default;
};

class Physics2DSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 19;
    static constexpr int kLayerCount = 32;
    static constexpr float kDefaultGravityY = -9.81f;
    static constexpr float kDegreesToRadians = 0.017453292f;

    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Every field to its default, the tuning values applied, the matrix all
    // ones.
    void Reset() override;
    // Iterations at least 1, every tuning value within its range.
    void CheckConsistency() override;
    // The world's gravity, then the tuning values.
    void OnAfterLoad(int mode) override;

    // True when bit layerB of word layerA is clear (only word layerA is
    // read); layers outside 0..31 are reported and answered false.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // The tuning values into the process-wide record (degrees to radians,
    // squares of the limits) and every fixture's restitution threshold.
    void ApplyTuning() const;
    // The world's gravity; unless it is (0, 0) sleeping dynamic bodies that
    // feel gravity wake.
    void ApplyGravity() const;

    Vector2f m_Gravity = Vector2f(0.0f, kDefaultGravityY);
    PhysicsMaterial2DReference m_DefaultMaterial;
    int m_VelocityIterations = 8;
    int m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_MinPenetrationForPenalty = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_ChangeStopsCallbacks = false;
    // Empty until read or reset.
    std::vector<std::uint32_t> m_LayerCollisionMatrix;
};

// The settings in global manager slot 16, or null.
Physics2DSettings* GetPhysics2DSettings();
