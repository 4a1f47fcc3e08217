// ClipMuscleConstant: the form in which an animation clip hands its data to
// the animator and the animation runtime: the curves (Clip), the start and
// stop value of each curve, the curve that drives each of the 155 value
// slots, and the per-clip constants of humanoid playback. It and every record
// it points to live in the owning clip's chained allocator as one blob whose
// records refer to each other by self-relative offsets; nothing is freed
// record by record. Built and transferred by TransferMuscleClip.
#pragma once

#include "Runtime/Animation/Kinevra/Clip.h"
#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static constexpr std::size_t kStoredByteSize = 8;
    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The value slots of m_IndexArray:
//   0-2, 3-6      a translation and a rotation the runtime evaluates apart
//   7-9, 10-13    the pose root's translation and rotation
//   14-41         the four goals, translation (3) then rotation (4) each
//   42-93         HumanPose::m_DoFArray
//   94-113        the left hand's m_DoFArray, 114-133 the right hand's
//   134-154       the seven m_TDoFArray entries, x, y, z each
enum : int
{
    kMuscleSlotCount = 155,
};

struct ClipMuscleConstant
{
    static constexpr int kVersion = 2;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // The curve index driving each value slot, -1 for none.
    std::int32_t m_IndexArray[kMuscleSlotCount];
    // One start and stop value per curve index.
    std::uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant();
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    // Fields in order (version 2). The converting reader sets m_LoopTime from
    // m_LoopBlend for version 1 data and resolves m_Clip only when it is
    // stored; the binary kinds convert nothing.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Slots 6, 13, 20, 27, 34 and 41: the w of a rotation.
bool IsRotationWMuscleSlot(int slot);
// What a slot reads when no curve drives it: 0, the w of a rotation 1.
float GetMuscleSlotDefault(int slot);
// The curve index driving a slot, or -1 when none does or the stored index
// is not below valueCount (the count of whatever the index selects: curve
// values, or m_ValueArrayDelta's entries). Every slot read goes through here.
std::int32_t GetMuscleSlotIndex(const ClipMuscleConstant& constant, std::size_t valueCount, int slot);
// The value of a slot from the clip's evaluated curve values (curveCount of
// them, in curve-index order): a slot no curve drives, or whose curve index
// is outside the values, reads 0, the w of a rotation 1.
float ReadMuscleSlotValue(const ClipMuscleConstant& constant, const float* curveValues,
                          std::size_t curveCount, int slot);

namespace kinevra::memory
{
class Allocator;
}

// Transfers a clip's "m_MuscleClipSize" and "m_MuscleClip" (one instance per
// transfer kind). Readers and the writer create the constant when the clip
// has none yet: the transfer's blob allocator (a chained allocator) reserves
// a block of the stored size first (bounded by the bytes the stream still
// holds: reserving less only chains more blocks), then the constant is
// allocated in it (alignment 16) with its defaults. The type-tree kind
// describes a temporary default constant and allocates nothing; the
// reference visitor visits nothing (the blob holds no references).
template <class TransferFunction>
void TransferMuscleClip(TransferFunction& transfer, ClipMuscleConstant*& muscleClip, std::uint32_t& muscleClipSize);
