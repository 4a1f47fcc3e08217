// The compiled form of an animator controller: parameters, layers and one
// state machine per layer with its states, transitions, conditions, selector
// states and blend trees. A tree of plain records that the state machine
// evaluation reads and never changes; every record lives in the owning
// controller's chained allocator and refers to the others by self-relative
// offsets (OffsetPtr.h), so nothing is freed record by record.
//
// Arrays are a uint32 count before an OffsetPtr (null when the count is 0);
// arrays of records hold one OffsetPtr per element. Each record's
// kStoredByteSize is the fewest bytes it takes in a stream (all its arrays
// empty), against which stored counts are checked before anything is
// allocated. Defaults are the member initialisers.
//
// Built by the controller's reader (TransferControllerConstant) and by the
// animation builder; read-only afterwards, from any thread.
#pragma once

#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Base/Math/Vector2f.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A destination below this is a state index; from it on, a selector index
// plus this base.
constexpr std::uint32_t kSelectorStateBase = 30000;
// "No clip", "no parameter" and "no destination" in 32-bit ID and index
// fields.
constexpr std::uint32_t kControllerNoIndex = 0xFFFFFFFFu;

struct ConditionConstant
{
    std::uint32_t m_ConditionMode = 1;
    std::uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    // Holds only 32-bit values: allocated at 4.
    static constexpr std::size_t kBlobRecordAlignment = 4;
    static constexpr std::size_t kStoredByteSize = 16;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    std::uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    std::uint32_t m_DestinationState = 0;
    std::uint32_t m_FullPathID = 0;
    std::uint32_t m_ID = 0;
    std::uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    std::int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static constexpr std::size_t kStoredByteSize = 44;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One conditional branch of an entry or exit selector; the destination comes
// before the conditions, in memory and in the stream.
struct SelectorTransitionConstant
{
    std::uint32_t m_Destination = 0;
    std::uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static constexpr std::size_t kStoredByteSize = 8;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorStateConstant
{
    std::uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    std::uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static constexpr std::size_t kStoredByteSize = 12;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The old form of a blend tree's clip list: only read while converting state
// data of version 2 or lower, never part of a loaded constant.
struct LeafInfoConstant
{
    std::uint32_t m_IDCount = 0;
    OffsetPtr<std::uint32_t> m_IDArray;
    std::uint32_t m_IndexOffset = 0;

    static constexpr std::size_t kStoredByteSize = 8;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Blend1dDataConstant
{
    std::uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static constexpr std::size_t kStoredByteSize = 4;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MotionNeighborList
{
    std::uint32_t m_Count = 0;
    OffsetPtr<std::uint32_t> m_NeighborArray;

    static constexpr std::size_t kStoredByteSize = 4;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Blend2dDataConstant
{
    std::uint32_t m_ChildCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    std::uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    std::uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    std::uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    std::uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static constexpr std::size_t kStoredByteSize = 20;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendDirectDataConstant
{
    std::uint32_t m_ChildCount = 0;
    OffsetPtr<std::uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static constexpr std::size_t kStoredByteSize = 8;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeNodeConstant
{
    static constexpr int kVersion = 2;

    std::uint32_t m_BlendType = 0;
    std::uint32_t m_BlendEventID = kControllerNoIndex;
    std::uint32_t m_BlendEventYID = kControllerNoIndex;
    std::uint32_t m_ChildCount = 0;
    OffsetPtr<std::uint32_t> m_ChildIndices;
    // All three are present after any read, whatever the blend type.
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // An index into the controller's clip list; kControllerNoIndex for none.
    std::uint32_t m_ClipID = kControllerNoIndex;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static constexpr std::size_t kStoredByteSize = 64;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    // Version 1 data kept the 1D thresholds on the node itself; the
    // converting reader moves them into m_Blend1dData.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    std::uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static constexpr std::size_t kStoredByteSize = 4;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateConstant
{
    static constexpr int kVersion = 3;

    std::uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // Per motion set, the index in m_BlendTreeConstantArray or -1.
    std::uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<std::int32_t> m_BlendTreeConstantIndexArray;
    std::uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    std::uint32_t m_NameID = 0;
    std::uint32_t m_PathID = 0;
    std::uint32_t m_FullPathID = 0;
    std::uint32_t m_TagID = 0;
    std::uint32_t m_SpeedParamID = 0;
    std::uint32_t m_MirrorParamID = 0;
    std::uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static constexpr std::size_t kStoredByteSize = 52;
    static const char* GetTypeString() { return "StateConstant"; }
    // The converting reader takes "m_ID" as "m_PathID" (a registered rename),
    // clears the cycle offset of version 1 data and maps version 2 data's
    // leaf clip IDs to clip indices.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonMaskElement
{
    std::uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static constexpr std::size_t kStoredByteSize = 8;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonMask
{
    std::uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static constexpr std::size_t kStoredByteSize = 4;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LayerConstant
{
    std::uint32_t m_StateMachineIndex = 0;
    std::uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    std::uint32_t m_Binding = 0;
    std::int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    static constexpr std::size_t kStoredByteSize = 40;
    static const char* GetTypeString() { return "LayerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    std::uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    std::uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    std::uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    std::uint32_t m_DefaultState = 0;
    std::uint32_t m_MotionSetCount = 0;

    static constexpr std::size_t kStoredByteSize = 20;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerConstant
{
    std::uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    std::uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // One description per parameter, and the parameters' default values.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static constexpr std::size_t kStoredByteSize = 36;
    static const char* GetTypeString() { return "ControllerConstant"; }
    // "m_HumanLayerCount"/"m_HumanLayerArray" are read as the layer array by
    // the converting reader (RegisterControllerConstantRenames).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The old field names the converting reader accepts for the constant's
// records; called once at start-up by the controller class's registration.
void RegisterControllerConstantRenames();

// Whether every stored index of the constant lies inside what it indexes:
// layers' state machine and motion set, default states, transition and
// selector destinations (states below kSelectorStateBase, selectors from
// it, kControllerNoIndex allowed), the states' blend tree index arrays (-1
// allowed), node children, clip IDs (below clipCount or kControllerNoIndex),
// the blend data a node's blend type reads (one threshold, position,
// magnitude, neighbour list or blend parameter per child, one pair vector
// and pair magnitude per child pair, neighbours among the children) and the
// parameters' slots in the default values. False with the first
// fault described in error. Stored data is otherwise used as it stands, so
// a constant that fails must not be evaluated.
bool ValidateControllerConstant(const ControllerConstant& constant, std::uint32_t clipCount,
                                std::string& error);
