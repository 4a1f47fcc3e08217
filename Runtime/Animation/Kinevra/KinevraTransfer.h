// The Transfer routines of the runtime's records (vectors, transforms, poses,
// value tables, clip stores), for the .cpp files that instantiate a blob's
// transfer. Fields in stored order; records behind OffsetPtrs and the arrays
// go through BlobTransfer.h.
#pragma once

#include "Runtime/Animation/Kinevra/BlobTransfer.h"
#include "Runtime/Animation/Kinevra/Clip.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"

// The body never branches on the TransferFunction, so whichever one is passed visits the same
// fields in the same order. Reordering the calls reorders the stored fields; this holds for the
// other Transfer routines here too.
template <class TransferFunction> void float4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}

// XformMultiply shows how the three combine: a child's t is multiplied by the parent's s, rotated
// by its q and then added to its t.
template <class TransferFunction> void xform::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(t, "t");
    transfer.Transfer(q, "q");
    transfer.Transfer(s, "s");
}

template <class TransferFunction> void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

template <class TransferFunction> void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    // A fixed array has its length in its type, so no count member goes along, unlike the
    // TransferOffsetArray calls further down.
    TransferFixedArray(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

// Members that are records themselves, such as the two hand poses, are handed on whole, so a field
// added to such a record also changes what a pose stores.
template <class TransferFunction> void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferFixedArray(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferFixedArray(transfer, m_DoFArray, "m_DoFArray");
    TransferFixedArray(transfer, m_TDoFArray, "m_TDoFArray");
}

template <class TransferFunction> void ValueConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_TypeID, "m_TypeID");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Index, "m_Index");
}

template <class TransferFunction> void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    // The count and the reference go in one call, which keeps the length and the elements
    // together. A count of 0 goes with a null reference.
    TransferOffsetArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
}

template <class TransferFunction> void StreamedClip::Transfer(TransferFunction& transfer)
{
    // dataSize is the length of data alone; curveCount is a separate field that comes after the
    // array in stored order.
    TransferOffsetArray(transfer, dataSize, data, "data");
    transfer.Transfer(curveCount, "curveCount");
}

template <class TransferFunction> void DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    // The length is its own member and is not worked out here from m_FrameCount and m_CurveCount,
    // so code that builds the samples has to set it as well.
    TransferOffsetArray(transfer, m_SampleArraySize, m_SampleArray, "m_SampleArray");
}

template <class TransferFunction> void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(transfer, dataSize, data, "data");
}

template <class TransferFunction> void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    // The distance in an OffsetPtr counts from its own address and means nothing elsewhere, so the
    // reference goes through TransferOffsetPtr instead of being transferred as a number.
    TransferOffsetPtr(transfer, m_Binding, "m_Binding");
}

template <class TransferFunction> void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}

// A layer's body mask: three words, no count.
template <> struct SerializeTraits<HumanPoseMask>
{
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction>
    static void Transfer(HumanPoseMask& data, TransferFunction& transfer)
    {
        // Each word has a call of its own, so a mask widened by a word needs another line here, or
        // the new bits are not transferred.
        transfer.Transfer(data.word0, "word0");
        transfer.Transfer(data.word1, "word1");
        transfer.Transfer(data.word2, "word2");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// Values by slot: the bool bytes, alignment, then ints, floats and the three
// float4 slots.
template <> struct SerializeTraits<ValueArray>
{
    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction>
    static void Transfer(ValueArray& data, TransferFunction& transfer)
    {
        TransferOffsetArray(transfer, data.m_BoolCount, data.m_BoolValues, "m_BoolValues");
        // Bool values take one byte each, so a count such as 5 ends off the boundary of the wider
        // values after it. The step belongs directly after the bools; moving or dropping it shifts
        // what follows.
        transfer.Align();
        TransferOffsetArray(transfer, data.m_IntCount, data.m_IntValues, "m_IntValues");
        TransferOffsetArray(transfer, data.m_FloatCount, data.m_FloatValues, "m_FloatValues");
        TransferOffsetArray(transfer, data.m_PositionCount, data.m_PositionValues,
                            "m_PositionValues");
        TransferOffsetArray(transfer, data.m_QuaternionCount, data.m_QuaternionValues,
                            "m_QuaternionValues");
        TransferOffsetArray(transfer, data.m_ScaleCount, data.m_ScaleValues, "m_ScaleValues");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};
