// The animation runtime's value records: the four-float vector, the
// transform (translation, rotation, scale), and the humanoid pose with its
// goals and hand poses, with the defaults every constructor gives. Muscle
// clips store them; the runtime's pose operations work on them. Transfer
// routines are defined in KinevraTransfer.h.
#pragma once

#include <cstddef>

// One 16-byte-aligned vector of four floats.
struct alignas(16) float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    float4() = default;
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr std::size_t kStoredByteSize = 16;
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Translation, rotation (w last) and scale. The identity is t (0, 0, 0, 0),
// q (0, 0, 0, 1), s (1, 1, 1, 1): vector operations run on all four lanes.
struct xform
{
    float4 t = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 q = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 s = float4(1.0f, 1.0f, 1.0f, 1.0f);

    static constexpr std::size_t kStoredByteSize = 48;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;

    static constexpr std::size_t kStoredByteSize = 76;
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HandPose
{
    static constexpr int kDoFCount = 20;

    xform m_GrabX;
    // Finger-major: Thumb, Index, Middle, Ring, Little, four values each.
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;

    xform m_RootX;
    float4 m_LookAtPosition;
    // Clamp, body, head and eyes weights.
    float4 m_LookAtWeight;
    // LeftFoot, RightFoot, LeftHand, RightHand.
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    // The muscle values in muscle order.
    float m_DoFArray[kDoFCount] = {};
    // Translation offsets of Spine, Chest, Neck, LeftUpperLeg, RightUpperLeg,
    // LeftShoulder, RightShoulder.
    float4 m_TDoFArray[kTDoFCount];

    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
