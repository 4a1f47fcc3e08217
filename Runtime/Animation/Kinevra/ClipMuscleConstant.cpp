/*
 * Creates and transfers the constant of an animation clip and reads its value slots.
 * TransferMuscleClip moves the stored size first, builds the constant in the transfer's blob
 * allocator if the clip has none, then hands over to ClipMuscleConstant::Transfer, whose field
 * order is the stored order. On the reading side of playback, ReadMuscleSlotValue resolves a slot
 * through GetMuscleSlotIndex and falls back to GetMuscleSlotDefault when that yields -1.
 */
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"

#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/KinevraTransfer.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
// The clip's constant, made in the blob allocator after reserving size
// bytes; null (reported) when there is no allocator or no memory.
ClipMuscleConstant* CreateMuscleClip(kinevra::memory::Allocator* allocator, std::uint64_t reservation)
{
    ORVIX_PRECONDITION(allocator != nullptr, nullptr, "a muscle clip needs the transfer's blob allocator");
    // Reserving is specific to the chained allocator; another kind goes straight to Allocate. A
    // reservation that fails is not checked here, because Allocate then tries for a block itself.
    if (auto* chained = dynamic_cast<kinevra::memory::ChainedAllocator*>(allocator))
        chained->Reserve(static_cast<std::size_t>(reservation));
    void* memory = allocator->Allocate(sizeof(ClipMuscleConstant), 16);
    ORVIX_CHECK(memory != nullptr, nullptr, "no memory for a muscle clip");
    return ::new (memory) ClipMuscleConstant();
}

// The last component of each rotation. A translation and rotation pair takes 3 + 4 = 7 slots,
// hence the step of 7: the first pair is slots 0 to 6, the next 7 to 13, and the four goals follow
// from 14.
constexpr int kRotationWSlots[] = {6, 13, 20, 27, 34, 41};
} // namespace

ClipMuscleConstant::ClipMuscleConstant()
{
    // Zero is a valid curve index, so zeroed entries would tie every slot to curve 0; -1 marks
    // them as undriven.
    std::fill(std::begin(m_IndexArray), std::end(m_IndexArray), -1);
}

template <class TransferFunction> void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    TransferOffsetPtr(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferFixedArray(transfer, m_IndexArray, "m_IndexArray");
    TransferOffsetArray(transfer, m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Before version 2 looping was one switch, stored as m_LoopBlend.
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        // This has to follow the transfers of both flags: m_LoopBlend must already hold the stored
        // switch, and a later transfer of m_LoopTime could overwrite the copy.
        if (transfer.IsOldVersion(1))
            m_LoopTime = m_LoopBlend;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // One alignment closes the whole run of flags; a flag added after it, or a second Align among
    // them, would change the stored layout.
    transfer.Align();
}

template <class TransferFunction>
void TransferMuscleClip(TransferFunction& transfer, ClipMuscleConstant*& muscleClip, std::uint32_t& muscleClipSize)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
        return;
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.Transfer(muscleClipSize, "m_MuscleClipSize");
        // The description needs an object to walk, and muscleClip may be null here, so a local one
        // with default values stands in for it.
        ClipMuscleConstant scratch;
        transfer.Transfer(scratch, "m_MuscleClip");
    }
    else
    {
        transfer.Transfer(muscleClipSize, "m_MuscleClipSize");
        // A constant the clip already has is transferred in place, with no new reservation or
        // allocation.
        if (muscleClip == nullptr)
        {
            // The size is only a hint for the first block. A writer uses it as it is, while a
            // reader got it from the stream, so it is bounded before memory is requested.
            std::uint64_t reservation = muscleClipSize;
            if constexpr (TransferFunction::IsReading())
                reservation = BoundBlobReservation(transfer, muscleClipSize);
            muscleClip = CreateMuscleClip(transfer.GetBlobAllocator(), reservation);
            if (muscleClip == nullptr)
                return;
        }
        transfer.Transfer(*muscleClip, "m_MuscleClip");
    }
}

bool IsRotationWMuscleSlot(int slot)
{
    return std::find(std::begin(kRotationWSlots), std::end(kRotationWSlots), slot) != std::end(kRotationWSlots);
}

float GetMuscleSlotDefault(int slot)
{
    // With x, y and z at 0, a w of 1 makes an undriven rotation the identity instead of an
    // all-zero quaternion.
    return IsRotationWMuscleSlot(slot) ? 1.0f : 0.0f;
}

std::int32_t GetMuscleSlotIndex(const ClipMuscleConstant& constant, std::size_t valueCount, int slot)
{
    if (slot < 0 || slot >= kMuscleSlotCount)
        return -1;
    const std::int32_t index = constant.m_IndexArray[slot];
    // The sign is tested before the cast to an unsigned type. With valueCount 10, a stored 9 is
    // returned and a stored 10 gives -1.
    if (index < 0 || static_cast<std::size_t>(index) >= valueCount)
        return -1;
    return index;
}

float ReadMuscleSlotValue(const ClipMuscleConstant& constant, const float* curveValues, std::size_t curveCount,
                          int slot)
{
    const std::int32_t index = GetMuscleSlotIndex(constant, curveCount, slot);
    // A slot number outside 0 to 154 also arrives here as -1 and reads 0, so curveValues is
    // indexed only below curveCount.
    return index < 0 ? GetMuscleSlotDefault(slot) : curveValues[index];
}

// The template bodies are in this source file, so other files can link only against the kinds
// instantiated here; a new transfer kind needs its own line below.
#define ORVIX_MUSCLE_CLIP_KINDS(Kind)                                                                                  \
    template void ClipMuscleConstant::Transfer(Kind&);                                                                 \
    template void TransferMuscleClip(Kind&, ClipMuscleConstant*&, std::uint32_t&);

ORVIX_MUSCLE_CLIP_KINDS(BinaryWriter)
ORVIX_MUSCLE_CLIP_KINDS(BinaryReader)
ORVIX_MUSCLE_CLIP_KINDS(PPtrRemapper)
ORVIX_MUSCLE_CLIP_KINDS(TypeTreeGenerator)
ORVIX_MUSCLE_CLIP_KINDS(SwappedBinaryReader)
ORVIX_MUSCLE_CLIP_KINDS(ConvertingReader)

#undef ORVIX_MUSCLE_CLIP_KINDS
