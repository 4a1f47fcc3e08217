// The runtime state of a controller and of an avatar as self-relative
// records, their snapshots (one contiguous block each, valid wherever its
// bytes are copied) and the frame recorder that keeps one avatar snapshot and
// one controller snapshot per recorded frame.
//
// No lock: the memories and the recorder belong to one Animator and are used
// on the thread that updates it.
#pragma once

#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Kinevra/OffsetPtr.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Memory/MemoryLabel.h"

#include <cstdint>

struct AvatarMemory;
struct ControllerConstant;
struct StateMachineMemory;
struct ValueArray;

struct ControllerMemory
{
    std::uint32_t m_StateMachineCount = 0;
    // One per state machine, in the constant's order.
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    std::uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 until time first passes, 1 during that frame, 2 afterwards.
    std::int32_t m_FirstEval = 0;
    // Plays recorded frames and does not update itself.
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
};

// Null when the allocator has no memory. Layer weights from the layers'
// default weights, values from the constant's default values.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant,
                                         kinevra::memory::Allocator& allocator);
// Piece by piece, or as the one block it is when oneBlock; null does nothing.
void DestroyControllerMemory(ControllerMemory* memory, kinevra::memory::Allocator& allocator,
                             bool oneBlock = false);

// Snapshot blocks: records at their natural alignment, an OffsetPtr as 16
// bytes (the offset, then zero address bytes), pointed-to data appended depth
// first, nothing shared. The buffer is replaced.
void WriteControllerMemorySnapshot(ControllerMemory& memory, dynamic_array<std::uint8_t>& buffer);
void WriteAvatarMemorySnapshot(AvatarMemory& memory, dynamic_array<std::uint8_t>& buffer);
constexpr std::size_t kControllerSnapshotAlignment = 8;
constexpr std::size_t kAvatarSnapshotAlignment = 16;

// Writes the recorded memory's snapshot over present: into present's own
// block through an in-place allocator when present is one block
// (presentBlockSize not 0) and the snapshot fits, else into a new block from
// the allocator after present is destroyed. present and presentBlockSize
// then name the block, whose m_InPlayback is set; false (present unchanged)
// when no memory could be had.
bool RestoreControllerMemory(ControllerMemory*& present, std::uint64_t& presentBlockSize,
                             ControllerMemory& recorded, kinevra::memory::Allocator& allocator);

// The frame recorder of an Animator.
class AvatarPlayback
{
public:
    struct Frame
    {
        AvatarMemory* avatar = nullptr;
        // Null when no controller was recorded or its block was refused.
        ControllerMemory* controller = nullptr;
        float time = 0.0f;
    };

    // Capacity -1: recording fails until it is prepared.
    explicit AvatarPlayback(MemoryLabel label);
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;
    virtual ~AvatarPlayback();

    // Drops every frame; 0 records an unbounded list, more than 0 a ring of
    // that many frames, -1 refuses recording.
    void SetCapacity(std::int32_t capacity);
    std::int32_t GetCapacity() const { return m_Capacity; }

    // The first frame's time is 0, each later one the current frame's plus
    // delta; a full ring drops its oldest frame.
    void RecordFrame(AvatarMemory& avatar, ControllerMemory* controller, float delta);
    // The last frame not later than time (the first when all are later); its
    // snapshots into the references and it becomes the current frame. Time 0
    // and the references untouched when nothing was recorded.
    float FrameAt(float time, AvatarMemory*& avatar, ControllerMemory*& controller);
    // -1 without a current frame.
    float GetCurrentTime() const;
    float GetStopTime() const;
    // Frees every snapshot block and the list; the indices become -1.
    void Destroy();

    std::int32_t GetStartIndex() const { return m_StartIndex; }
    std::int32_t GetStopIndex() const { return m_StopIndex; }
    std::int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const Frame* GetFrame(std::int32_t index) const;

private:
    std::int32_t Next(std::int32_t index) const;
    // The snapshot in a block of its own, aligned 16; null when refused.
    void* CopyToBlock(const dynamic_array<std::uint8_t>& snapshot);
    void FreeFrame(Frame& frame);

    dynamic_array<Frame> m_Frames;
    std::int32_t m_Capacity = -1;
    std::int32_t m_StartIndex = -1;
    std::int32_t m_StopIndex = -1;
    std::int32_t m_CurrentIndex = -1;
    kinevra::memory::KinevraAllocator m_Allocator;
};
