// The stored form of the controller constant's records, one Transfer routine
// per record serving every kind (fields in stored order), and the
// conversions of older stored versions done by the converting reader.
#include "Runtime/Animation/Kinevra/ControllerConstant.h"

#include "Runtime/Animation/Kinevra/KinevraTransfer.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

#include <algorithm>
#include <type_traits>

namespace
{
// A compile-time answer, so that if constexpr drops the conversion branches for the other kinds,
// and their transfer classes need not offer the version queries or the allocator access used
// there.
template <class TransferFunction> constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingReader>;
}

// A single sub-record: present after any read, even when the stored data of
// the converting reader lacks it (then with its defaults).
template <class T, class TransferFunction>
void TransferSubRecord(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    TransferOffsetPtr(transfer, pointer, name);
    // Comes after the transfer, when the pointer already shows whether the stored data held the
    // record; only a missing one has to be made.
    if constexpr (IsConverting<TransferFunction>())
        EnsureBlobRecord(transfer.GetBlobAllocator(), pointer);
}

// Version 2 data listed each blend tree's clips as IDs under the state
// ("m_LeafInfoArray"); a node's m_ClipID held one of those IDs. Each match
// (leaf info i, position l) makes the node's clip index m_IndexOffset + l,
// compared against the ID as read, so the last match decides. The leaf
// count becomes the number of motion sets of the state: the index array gets
// new storage of that count, motion sets beyond the stored ones without a
// blend tree (-1).
void ConvertLeafInfos(ConvertingReader& transfer, StateConstant& state)
{
    std::uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leafs;
    TransferOffsetArray(transfer, leafCount, leafs, "m_LeafInfoArray");
    // Without the old field there is nothing to convert: node clip IDs, the index array and its
    // count all stay as they were read. Going on with a leafCount of 0 would instead empty the
    // index array.
    if (!transfer.DidReadLastField())
        return;

    for (std::uint32_t tree = 0; tree < state.m_BlendTreeConstantCount; ++tree)
    {
        BlendTreeConstant* blendTree = state.m_BlendTreeConstantArray[tree].Get();
        if (blendTree == nullptr)
            continue;
        for (std::uint32_t n = 0; n < blendTree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = blendTree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            // Kept apart because m_ClipID is overwritten inside the loops. Take leaf info 1 with
            // m_IndexOffset 2 and IDs {90, 2}, and a node storing 90: position 0 turns it into
            // index 2. Comparing against the live field would then match the ID 2 at position 1
            // and wrongly give 3.
            const std::uint32_t storedID = node->m_ClipID;
            for (std::uint32_t i = 0; i < leafCount; ++i)
            {
                const LeafInfoConstant& leaf = leafs[i];
                for (std::uint32_t l = 0; l < leaf.m_IDCount; ++l)
                {
                    // The loops run on after a match. A node whose ID appears in none of the lists
                    // keeps the value it was read with.
                    if (leaf.m_IDArray[l] == storedID)
                        node->m_ClipID = leaf.m_IndexOffset + l;
                }
            }
        }
    }

    // The clip IDs are converted by now, and that step needs no memory. The allocator is needed
    // only for the new index array, so leaving here keeps the stored array together with its
    // stored count.
    kinevra::memory::Allocator* allocator = transfer.GetBlobAllocator();
    ORVIX_PRECONDITION(allocator != nullptr, ,
                       "converting a state needs the transfer's blob allocator");
    std::int32_t* indices =
        AllocateBlobArray<std::int32_t>(*allocator, leafCount, alignof(std::int32_t));
    // With no leaf infos a null array is acceptable, since the loop below does not run and the
    // count becomes 0.
    ORVIX_CHECK_VOID(leafCount == 0 || indices != nullptr, "no memory for %u motion sets",
                     leafCount);
    // Bounds the copy by both lengths. With 3 leaf infos and 1 stored index 5, the new array is
    // {5, -1, -1}; with 1 leaf info and 3 stored indices, only the first is carried over.
    const std::uint32_t kept = std::min(leafCount, state.m_BlendTreeConstantIndexCount);
    for (std::uint32_t m = 0; m < leafCount; ++m)
        indices[m] = m < kept ? state.m_BlendTreeConstantIndexArray[m] : -1;
    // The loop above still reads the old array through this pointer, so it is redirected only once
    // the copy is complete. Array and count change together, as readers of the state rely on the
    // count to bound the array.
    state.m_BlendTreeConstantIndexArray.Set(indices);
    state.m_BlendTreeConstantIndexCount = leafCount;
}
} // namespace

template <class TransferFunction> void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

template <class TransferFunction> void TransitionConstant::Transfer(TransferFunction& transfer)
{
    // The count and the array travel in one call, and the array stands first in the record. The
    // order of the calls in this routine is the stored layout for the binary kinds, so moving a
    // line makes existing data unreadable.
    TransferOffsetArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray,
                        "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    // The two flags before this point are padded before m_InterruptionSource, and the two after it
    // get their own Align at the end. Merging the flags into one group would shift the fields that
    // follow.
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

template <class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    // The destination precedes the conditions here, whereas TransitionConstant stores its
    // conditions first; the two layouts are not interchangeable.
    transfer.Transfer(m_Destination, "m_Destination");
    TransferOffsetArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray,
                        "m_ConditionConstantArray");
}

template <class TransferFunction> void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray,
                        "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

template <class TransferFunction> void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    // The position of an ID in this list matters as well as its value: ConvertLeafInfos turns
    // position l into clip index m_IndexOffset + l, so with an offset of 4 the third ID stands for
    // clip 6.
    TransferOffsetArray(transfer, m_IDCount, m_IDArray, "m_IDArray");
    transfer.Transfer(m_IndexOffset, "m_IndexOffset");
}

template <class TransferFunction> void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    // The count belongs to the threshold array itself. Version 1 nodes kept this same array
    // directly on the node, and BlendTreeNodeConstant::Transfer reads it into these two fields.
    TransferOffsetArray(transfer, m_ChildCount, m_ChildThresholdArray, "m_ChildThresholdArray");
}

template <class TransferFunction> void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(transfer, m_Count, m_NeighborArray, "m_NeighborArray");
}

template <class TransferFunction> void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    // Each array below carries a count of its own, so a reader takes every length from the data
    // and derives none from m_ChildCount. Code that walks one array should use the count
    // transferred with it.
    TransferOffsetArray(transfer, m_ChildCount, m_ChildPositionArray, "m_ChildPositionArray");
    TransferOffsetArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray,
                        "m_ChildMagnitudeArray");
    TransferOffsetArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray,
                        "m_ChildPairVectorArray");
    TransferOffsetArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray,
                        "m_ChildPairAvgMagInvArray");
    TransferOffsetArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray,
                        "m_ChildNeighborListArray");
}

template <class TransferFunction> void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(transfer, m_ChildCount, m_ChildBlendEventIDArray,
                        "m_ChildBlendEventIDArray");
    // The flag follows the array, and the alignment keeps whatever is stored after this record,
    // such as the node's m_ClipID, on an aligned position.
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template <class TransferFunction> void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    // The version is declared before any field, as the version test at the end of this routine
    // depends on it.
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferOffsetArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
    // All three sub-records are transferred whatever m_BlendType says, so the layout of a node
    // does not depend on its blend type.
    TransferSubRecord(transfer, m_Blend1dData, "m_Blend1dData");
    TransferSubRecord(transfer, m_Blend2dData, "m_Blend2dData");
    TransferSubRecord(transfer, m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (IsConverting<TransferFunction>())
    {
        // Runs after TransferSubRecord, which for this reader has created m_Blend1dData even if
        // the data lacked it; the null test covers the case where no record could be made. Done
        // earlier, there would be no record to receive the thresholds, or its own transfer could
        // replace them.
        if (transfer.IsVersion(1) && !m_Blend1dData.IsNull())
        {
            Blend1dDataConstant& blend1d = *m_Blend1dData;
            TransferOffsetArray(transfer, blend1d.m_ChildCount, blend1d.m_ChildThresholdArray,
                                "m_ChildThresholdArray");
        }
    }
}

template <class TransferFunction> void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    // The elements are offset pointers to nodes rather than nodes in a row, which is why
    // ConvertLeafInfos calls Get and tests for null on each one.
    TransferOffsetArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
}

template <class TransferFunction> void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferOffsetArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray,
                        "m_TransitionConstantArray");
    // Entry m names the blend tree that motion set m uses, with -1 for none. The indices are
    // stored separately from the trees, so the two counts may differ.
    TransferOffsetArray(transfer, m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray,
                        "m_BlendTreeConstantIndexArray");
    TransferOffsetArray(transfer, m_BlendTreeConstantCount, m_BlendTreeConstantArray,
                        "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    // Version 1 cycle offsets meant something else; they are dropped.
    if constexpr (IsConverting<TransferFunction>())
    {
        // Placed after the transfer of m_CycleOffset, because a zero written before it would be
        // overwritten by the stored value.
        if (transfer.IsOldVersion(1))
            m_CycleOffset = 0.0f;
    }
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    if constexpr (IsConverting<TransferFunction>())
    {
        // The conversion is last because it works on what was read above: it rewrites clip IDs
        // inside the blend trees and resizes the index array. Both arrays must be complete by
        // then, including the nodes nested in the trees.
        if (transfer.IsOldVersion(2))
            ConvertLeafInfos(transfer, *this);
    }
}

template <class TransferFunction> void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PathHash, "m_PathHash");
    transfer.Transfer(m_Weight, "m_Weight");
}

template <class TransferFunction> void SkeletonMask::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(transfer, m_Count, m_Data, "m_Data");
}

template <class TransferFunction> void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    // The mask sits between plain fields in the stored order. For the converting reader it exists
    // afterwards even when the data had none, provided the record could be made, and then holds
    // its defaults.
    TransferSubRecord(transfer, m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The cast is part of the field's stored name. Data is matched by name when it is converted,
    // so tidying the string would make the field unrecognisable in existing data.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    transfer.Align();
}

template <class TransferFunction> void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    // Transferring these arrays also transfers what their elements own, so one call here covers
    // the states with their transitions, conditions and blend trees, including the conversions
    // each state does for itself.
    TransferOffsetArray(transfer, m_StateConstantCount, m_StateConstantArray,
                        "m_StateConstantArray");
    TransferOffsetArray(transfer, m_AnyStateTransitionConstantCount,
                        m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
    TransferOffsetArray(transfer, m_SelectorStateConstantCount, m_SelectorStateConstantArray,
                        "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

template <class TransferFunction> void ControllerConstant::Transfer(TransferFunction& transfer)
{
    // The entry point of the whole blob: each array or sub-record transferred here runs the
    // routines of its nested records in turn. The four members are stored in this order, with both
    // arrays ahead of the value records.
    TransferOffsetArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
    TransferOffsetArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
    TransferSubRecord(transfer, m_Values, "m_Values");
    TransferSubRecord(transfer, m_DefaultValues, "m_DefaultValues");
}

// Each call gives a type, the name found in older data and the name transferred now. The renames
// must be registered before such data is read, otherwise the old fields match nothing and the new
// ones keep their defaults.
void RegisterControllerConstantRenames()
{
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    // The rename applies to StateConstant alone. TransitionConstant still stores a field called
    // m_ID, which must go on being read under that name.
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
}

// Lists every record with a Transfer routine in this source file. A record added above needs a
// line here too, or its routine may have no instance for code elsewhere to link against.
#define ORVIX_CONTROLLER_CONSTANT_KIND(Kind)                                                       \
    template void ControllerConstant::Transfer(Kind&);                                             \
    template void LayerConstant::Transfer(Kind&);                                                  \
    template void StateMachineConstant::Transfer(Kind&);                                           \
    template void StateConstant::Transfer(Kind&);                                                  \
    template void TransitionConstant::Transfer(Kind&);                                             \
    template void ConditionConstant::Transfer(Kind&);                                              \
    template void SelectorStateConstant::Transfer(Kind&);                                          \
    template void SelectorTransitionConstant::Transfer(Kind&);                                     \
    template void BlendTreeConstant::Transfer(Kind&);                                              \
    template void BlendTreeNodeConstant::Transfer(Kind&);                                          \
    template void SkeletonMask::Transfer(Kind&);                                                   \
    template void SkeletonMaskElement::Transfer(Kind&);                                            \
    template void LeafInfoConstant::Transfer(Kind&);                                               \
    template void Blend1dDataConstant::Transfer(Kind&);                                            \
    template void Blend2dDataConstant::Transfer(Kind&);                                            \
    template void MotionNeighborList::Transfer(Kind&);                                             \
    template void BlendDirectDataConstant::Transfer(Kind&);

// The kinds that can transfer a controller constant. PPtrRemapper, which the muscle clip does
// instantiate, is not among them, so code running that kind has to pass over the constant rather
// than call Transfer on it.
ORVIX_CONTROLLER_CONSTANT_KIND(BinaryWriter)
ORVIX_CONTROLLER_CONSTANT_KIND(BinaryReader)
ORVIX_CONTROLLER_CONSTANT_KIND(TypeTreeGenerator)
ORVIX_CONTROLLER_CONSTANT_KIND(SwappedBinaryReader)
ORVIX_CONTROLLER_CONSTANT_KIND(ConvertingReader)

#undef ORVIX_CONTROLLER_CONSTANT_KIND
