/*
 * Builds a controller's evaluation memory from its constant, flattens it into snapshots, and keeps
 * recorded snapshots for playback. A controller memory has two shapes, separate allocations as
 * CreateControllerMemory makes it or one block as a restore leaves it, and it must be freed
 * according to its shape. AvatarPlayback copies each recorded frame into blocks of its own
 * allocator and finds it again by time. Its start, stop and current indices are -1 after Destroy.
 * Capacity -1 refuses recording, 0 appends frames, and a positive value makes a ring of that many
 * slots.
 */
#include "Runtime/Animation/ControllerMemory/ControllerMemory.h"

#include "Runtime/Animation/Kinevra/BlobTransfer.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/InPlaceAllocator.h"
#include "Runtime/Animation/Kinevra/KinevraTransfer.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/StateMachine/StateMachine.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Transfer/Kinds/BlobWriter.h"

#include <cstring>
#include <new>

// The snapshot forms: every field in memory order, so the block is the
// record's own image with its pointers relocated.
template <> struct SerializeTraits<StateMachineMemory>
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    template <class TransferFunction>
    static void Transfer(StateMachineMemory& data, TransferFunction& transfer)
    {
        // RestoreControllerMemory casts the written bytes straight back to the struct, so this
        // list must change together with the struct: a field left out or moved would shift the
        // ones after it.
        TransferOffsetArray(transfer, data.m_MotionSetCount, data.m_MotionSetAutoWeightArray,
                            "m_MotionSetAutoWeightArray");
        transfer.Transfer(data.m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(data.m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(data.m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(data.m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(data.m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        transfer.Transfer(data.m_TransitionType, "m_TransitionType");
        transfer.Transfer(data.m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(data.m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(data.m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(data.m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(data.m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(data.m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(data.m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(data.m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(data.m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(data.m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(data.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(data.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(data.m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(data.m_InTransition, "m_InTransition");
        transfer.Transfer(data.m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(data.m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(data.m_FixedTransition, "m_FixedTransition");
        // The rewire-pending flag stays clear in a snapshot.
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<ControllerMemory>
{
    static const char* GetTypeString() { return "ControllerMemory"; }
    template <class TransferFunction>
    static void Transfer(ControllerMemory& data, TransferFunction& transfer)
    {
        // An array of offset pointers: the machines behind it have to land in the same block,
        // since a restored memory is freed with a single call.
        TransferOffsetArray(transfer, data.m_StateMachineCount, data.m_StateMachineMemory,
                            "m_StateMachineMemory");
        TransferOffsetArray(transfer, data.m_LayerCount, data.m_LayerWeights, "m_LayerWeights");
        TransferOffsetPtr(transfer, data.m_Values, "m_Values");
        transfer.Transfer(data.m_FirstEval, "m_FirstEval");
        transfer.Transfer(data.m_InPlayback, "m_InPlayback");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

template <> struct SerializeTraits<AvatarMemory>
{
    static const char* GetTypeString() { return "AvatarMemory"; }
    template <class TransferFunction>
    static void Transfer(AvatarMemory& data, TransferFunction& transfer)
    {
        // Unlike the two forms above, this one follows no offset arrays or pointers.
        transfer.Transfer(data.m_AvatarX, "m_AvatarX");
        transfer.Transfer(data.m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(data.m_RightFootX, "m_RightFootX");
        transfer.Transfer(data.m_Pivot, "m_Pivot");
        transfer.Transfer(data.m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(data.m_FirstEval, "m_FirstEval");
        transfer.Transfer(data.m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// Makes the memory in separate allocations, all from the given allocator. Any failure clears
// "complete", which skips the remaining steps and frees what was built, so the caller gets either
// a whole memory or null.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant,
                                         kinevra::memory::Allocator& allocator)
{
    ControllerMemory* memory =
        AllocateBlobArray<ControllerMemory>(allocator, 1, alignof(ControllerMemory));
    if (memory == nullptr)
        return nullptr;
    bool complete = true;
    const std::uint32_t machineCount = constant.m_StateMachineCount;
    memory->m_StateMachineMemory.Set(AllocateBlobArray<OffsetPtr<StateMachineMemory>>(
        allocator, machineCount, alignof(OffsetPtr<StateMachineMemory>)));
    // The count is set only once the array exists, because DestroyControllerMemory loops up to it.
    // A count of zero with a null array is valid.
    if (machineCount != 0 && memory->m_StateMachineMemory.IsNull())
        complete = false;
    else
        memory->m_StateMachineCount = machineCount;
    for (std::uint32_t i = 0; complete && i < machineCount; ++i)
    {
        // A null machine constant fails the whole creation, while a null layer constant further
        // down only yields weight 0.
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        StateMachineMemory* machineMemory =
            machine != nullptr ? CreateStateMachineMemory(*machine, allocator) : nullptr;
        memory->m_StateMachineMemory[i].Set(machineMemory);
        // If the second of three machines fails, entry 1 is null and entry 2 was not reached, yet
        // the cleanup visits all three. DestroyStateMachineMemory therefore has to accept null.
        complete = machineMemory != nullptr;
    }
    const std::uint32_t layerCount = constant.m_LayerCount;
    if (complete)
    {
        memory->m_LayerWeights.Set(AllocateBlobArray<float>(allocator, layerCount, alignof(float)));
        complete = layerCount == 0 || !memory->m_LayerWeights.IsNull();
    }
    if (complete)
    {
        memory->m_LayerCount = layerCount;
        for (std::uint32_t j = 0; j < layerCount; ++j)
        {
            const LayerConstant* layer = constant.m_LayerArray[j].Get();
            memory->m_LayerWeights[j] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
        }
        // A constant without values is no failure: m_Values is then not set and the memory still
        // counts as complete.
        if (!constant.m_Values.IsNull())
        {
            ValueArray* values = CreateValueArray(*constant.m_Values, allocator);
            memory->m_Values.Set(values);
            complete = values != nullptr;
            if (values != nullptr && !constant.m_DefaultValues.IsNull())
                ValueArrayCopy(*constant.m_DefaultValues, *values);
        }
    }
    if (!complete)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// With oneBlock the machines, weights and values lie inside the memory's own block, so freeing
// them one by one would hand the allocator addresses it never gave out. A restored memory needs
// oneBlock set.
void DestroyControllerMemory(ControllerMemory* memory, kinevra::memory::Allocator& allocator,
                             bool oneBlock)
{
    if (memory == nullptr)
        return;
    if (!oneBlock)
    {
        // Inner parts go first, since the pointers to them are stored in the array and the record
        // freed after them.
        for (std::uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
        DestroyValueArray(memory->m_Values.Get(), allocator);
        allocator.Deallocate(memory->m_LayerWeights.Get());
        allocator.Deallocate(memory->m_StateMachineMemory.Get());
    }
    allocator.Deallocate(memory);
}

void WriteControllerMemorySnapshot(ControllerMemory& memory, dynamic_array<std::uint8_t>& buffer)
{
    // RecordFrame passes the same buffer for the avatar and then the controller, so old bytes must
    // go first.
    buffer.clear();
    BlobWriter writer(buffer, kTransferNoFlags, -2);
    writer.Transfer(memory, "Base");
}

void WriteAvatarMemorySnapshot(AvatarMemory& memory, dynamic_array<std::uint8_t>& buffer)
{
    buffer.clear();
    BlobWriter writer(buffer, kTransferNoFlags, -2);
    writer.Transfer(memory, "Base");
}

// Replaces "present" with a one-block copy of "recorded". A presentBlockSize of 0 means that
// "present" was built from separate allocations, so it can't be reused as a block and is freed
// piece by piece.
bool RestoreControllerMemory(ControllerMemory*& present, std::uint64_t& presentBlockSize,
                             ControllerMemory& recorded, kinevra::memory::Allocator& allocator)
{
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(recorded, snapshot);
    void* block = nullptr;
    // A reused block keeps its old presentBlockSize as its capacity: a 400-byte snapshot put into
    // a 512-byte block leaves 512, so a later one of 500 bytes still fits.
    if (present != nullptr && presentBlockSize != 0 && snapshot.size() <= presentBlockSize)
    {
        kinevra::memory::InPlaceAllocator inPlace(present, presentBlockSize);
        block = inPlace.Allocate(snapshot.size(), kControllerSnapshotAlignment);
    }
    if (block == nullptr)
    {
        // Allocated before the old memory is destroyed, so "present" is still intact if this gives
        // null.
        void* fresh = allocator.Allocate(snapshot.size(), kControllerSnapshotAlignment);
        ORVIX_CHECK(fresh != nullptr, false, "no memory for a controller memory of %zu bytes",
                    snapshot.size());
        DestroyControllerMemory(present, allocator, presentBlockSize != 0);
        block = fresh;
        presentBlockSize = snapshot.size();
    }
    // A restore into its own block may read the recorded memory from there:
    // the snapshot was taken first.
    std::memcpy(block, snapshot.data(), snapshot.size());
    present = static_cast<ControllerMemory*>(block);
    // Set after the copy, which would otherwise overwrite it with the recorded flag.
    present->m_InPlayback = true;
    return true;
}

AvatarPlayback::AvatarPlayback(MemoryLabel label) : m_Frames(label), m_Allocator(label) {}

AvatarPlayback::~AvatarPlayback()
{
    Destroy();
}

void AvatarPlayback::SetCapacity(std::int32_t capacity)
{
    Destroy();
    // Anything below -1 becomes -1, the value at which RecordFrame only logs a warning.
    m_Capacity = capacity < -1 ? -1 : capacity;
    if (m_Capacity > 0)
        m_Frames.resize(static_cast<std::size_t>(m_Capacity));
}

std::int32_t AvatarPlayback::Next(std::int32_t index) const
{
    // An index of -1 gives 0 in both modes, which is how the first frame gets slot 0. With
    // capacity 3, index 2 wraps to 0.
    return m_Capacity >= 1 ? (index + 1) % m_Capacity : index + 1;
}

const AvatarPlayback::Frame* AvatarPlayback::GetFrame(std::int32_t index) const
{
    // Rejects the -1 that stands for no frame, which lets the time getters call this without a
    // check of their own.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Frames.size())
        return nullptr;
    return &m_Frames[static_cast<std::size_t>(index)];
}

// Returns null when the allocation fails. The block belongs to this playback and is released by
// FreeFrame.
void* AvatarPlayback::CopyToBlock(const dynamic_array<std::uint8_t>& snapshot)
{
    void* block = m_Allocator.Allocate(snapshot.size(), 16);
    if (block != nullptr)
        std::memcpy(block, snapshot.data(), snapshot.size());
    return block;
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.avatar);
    m_Allocator.Deallocate(frame.controller);
    // Resetting the slot drops the freed pointers, so a second FreeFrame on it can't release them
    // again.
    frame = Frame();
}

void AvatarPlayback::RecordFrame(AvatarMemory& avatar, ControllerMemory* controller, float delta)
{
    if (m_Capacity == -1)
    {
        ReportLogMessage("Could not record Animator. Frame allocation has failed.", 0, __FILE__,
                         __LINE__, kLogModeWarning, 0);
        return;
    }
    Frame frame;
    // Times add up from the current frame: the first frame is at 0 whatever its delta, and deltas
    // of 0.5 then give 0.5 and 1.0. This has to be read before m_CurrentIndex moves on.
    frame.time =
        m_StartIndex == -1 ? 0.0f : m_Frames[static_cast<std::size_t>(m_CurrentIndex)].time + delta;
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteAvatarMemorySnapshot(avatar, snapshot);
    frame.avatar = static_cast<AvatarMemory*>(CopyToBlock(snapshot));
    if (controller != nullptr)
    {
        WriteControllerMemorySnapshot(*controller, snapshot);
        frame.controller = static_cast<ControllerMemory*>(CopyToBlock(snapshot));
    }
    const std::int32_t slot = Next(m_CurrentIndex);
    m_CurrentIndex = slot;
    // The start moves in two cases: from -1 to 0 on the first frame, and one ahead when the ring
    // is about to overwrite it. With capacity 3 the fourth frame takes slot 0, so the start
    // becomes 1.
    if (slot == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex);
    m_StopIndex = slot;
    if (m_Capacity == 0)
    {
        m_Frames.push_back(frame);
        return;
    }
    Frame& stored = m_Frames[static_cast<std::size_t>(slot)];
    // The new copies are already made here, so the memory being recorded may itself lie in the
    // slot that is freed.
    FreeFrame(stored);
    stored = frame;
}

// Picks the last frame not later than "time" and makes it current. For frames at 0, 0.5 and 1.0, a
// time of 0.7 gives the one at 0.5. A time before the first frame gives the first, one past the
// last gives the last. The returned pointers still belong to the playback. With nothing recorded
// the result is 0 and both pointers are left as they were.
float AvatarPlayback::FrameAt(float time, AvatarMemory*& avatar, ControllerMemory*& controller)
{
    if (m_StartIndex == -1)
        return 0.0f;
    // With capacity 3, start 1 and stop 0, the end is 1 again, so a loop that tested first would
    // visit nothing.
    const std::int32_t end = Next(m_StopIndex);
    std::int32_t chosen = m_StopIndex;
    std::int32_t previous = m_StartIndex;
    std::int32_t index = m_StartIndex;
    // A full ring's end is its start: the start frame is always visited.
    do
    {
        if (m_Frames[static_cast<std::size_t>(index)].time > time)
        {
            chosen = previous;
            break;
        }
        previous = index;
        index = Next(index);
    } while (index != end);
    m_CurrentIndex = chosen;
    const Frame& frame = m_Frames[static_cast<std::size_t>(chosen)];
    avatar = frame.avatar;
    controller = frame.controller;
    return frame.time;
}

float AvatarPlayback::GetCurrentTime() const
{
    const Frame* frame = GetFrame(m_CurrentIndex);
    // -1 marks the absence of a frame, since 0 is the real time of the first one.
    return frame != nullptr ? frame->time : -1.0f;
}

float AvatarPlayback::GetStopTime() const
{
    const Frame* frame = GetFrame(m_StopIndex);
    return m_CurrentIndex != -1 && frame != nullptr ? frame->time : -1.0f;
}

void AvatarPlayback::Destroy()
{
    // Blocks are released before the list is cleared, as the frames hold the pointers needed to
    // free them.
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_StartIndex = m_StopIndex = m_CurrentIndex = -1;
    // RecordFrame writes into ring slots by index, so a ring needs its empty slots back at once.
    if (m_Capacity > 0)
        m_Frames.resize(static_cast<std::size_t>(m_Capacity));
}
