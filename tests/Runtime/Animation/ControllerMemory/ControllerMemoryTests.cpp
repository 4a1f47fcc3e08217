/*
 * Flattens live controller and avatar memories into one block of bytes and checks that the block
 * reads the same after being copied, restored or recorded for playback. The controller tests
 * mostly build a memory from a small test controller, mark it by writing state indices or weights,
 * and look for those marks through the copy. References inside a snapshot are offsets from their
 * own position, so the asserted byte positions follow from the record sizes and the order of
 * writing. The playback tests record such copies frame by frame, and the last test covers the
 * allocator that hands out pieces of a fixed buffer.
 */
#include "Runtime/Animation/ControllerMemory/ControllerMemory.h"

#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/InPlaceAllocator.h"
#include "tests/Runtime/Animation/StateMachine/StateMachineTestSupport.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace
{
// Copies the bytes out because the offset need not be aligned for T and a cast pointer would break
// the aliasing rules. There is no bounds check: offset + sizeof(T) must stay within the snapshot.
template <class T> T At(const dynamic_array<std::uint8_t>& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Only A has a transition, so a machine stays where it is until the trigger is set or a test
// writes an index. C and D make the indices 2 and 3 valid.
StateMachineDescription FourStates(const std::string& name, const std::string& trigger)
{
    StateMachineDescription machine;
    machine.name = name;
    machine.states = {State("A", 0), State("B", 0), State("C"), State("D")};
    machine.states[0].transitions.push_back(To("B", {If(trigger)}));
    machine.states[0].transitions.back().duration = 0.5f;
    return machine;
}

// A block of the snapshot at another address, aligned as a snapshot is.
struct Moved
{
    // Whole 8-byte words give the alignment, and the extra one covers a size that is not a
    // multiple of 8: 76 bytes need 76 / 8 + 1 = 10 words.
    explicit Moved(const dynamic_array<std::uint8_t>& snapshot) : block(snapshot.size() / 8 + 1)
    {
        std::memcpy(block.data(), snapshot.data(), snapshot.size());
    }
    // Nothing is patched after the copy; the relative references resolve at the new address. The
    // result is valid only while this Moved lives.
    ControllerMemory& Memory() { return *reinterpret_cast<ControllerMemory*>(block.data()); }
    std::vector<std::uint64_t> block;
};

TEST(ControllerMemory, SnapshotIsTheRecordsImageAndReadsEqualWhereverItIsCopied)
{
    TestController controller({Parameter("go", 9), Parameter("speed", 1)},
                              {FourStates("Base", "go"), FourStates("Upper", "go")}, {1.0f});
    CountingAnimationAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, allocator);
    ASSERT_NE(nullptr, memory);
    ASSERT_EQ(2u, memory->m_StateMachineCount);
    ASSERT_EQ(2u, memory->m_LayerCount);
    // The marks go into the second machine and the second layer, so a copy whose array references
    // all led to the first element would fail.
    StateMachineMemory& upper = *memory->m_StateMachineMemory[1];
    upper.m_CurrentStateIndex = 3;
    upper.m_MotionSetAutoWeightArray[0] = 0.25f;
    upper.m_InTransition = true;
    // Set in the live memory but expected to be false in the copy: the snapshot does not carry
    // this flag over.
    upper.rewirePending = true;
    memory->m_LayerWeights[1] = 0.75f;
    memory->m_Values->m_FloatValues[0] = 4.5f;
    memory->m_Values->m_BoolValues[0] = true;
    memory->m_FirstEval = 2;

    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(*memory, snapshot);
    // The root [0, 72), the state machine array [72, 104) of two 16-byte
    // references, then depth first: the first state machine memory
    // [104, 208), its auto weight [208, 212), the second one from 216.
    ASSERT_EQ(72u, sizeof(ControllerMemory));
    // The offsets below build on these sizes: 72 + 2 * 16 = 104, 104 + 104 = 208, and the 4-byte
    // weight ends at 212, which rounds up to 216 for the next 8-byte aligned record.
    ASSERT_EQ(104u, sizeof(StateMachineMemory));
    EXPECT_EQ(2u, At<std::uint32_t>(snapshot, 0));
    // The reference at byte 8 stores 64, and 8 + 64 = 72 is where the state machine array begins.
    EXPECT_EQ(72 - 8, At<std::int64_t>(snapshot, 8));
    EXPECT_EQ(0u, At<std::uint64_t>(snapshot, 16)) << "no address in a snapshot";
    EXPECT_EQ(104 - 72, At<std::int64_t>(snapshot, 72));
    EXPECT_EQ(0u, At<std::uint64_t>(snapshot, 80));
    EXPECT_EQ(216 - 88, At<std::int64_t>(snapshot, 88));
    // This reference lies 8 bytes into the first state machine memory, at 112; its offset of 96
    // leads to the auto weight at 208.
    EXPECT_EQ(208 - 112, At<std::int64_t>(snapshot, 104 + 8));
    EXPECT_EQ(2, At<std::int32_t>(snapshot, 64));

    Moved moved(snapshot);
    ControllerMemory& copy = moved.Memory();
    EXPECT_EQ(2u, copy.m_StateMachineCount);
    EXPECT_EQ(3, copy.m_StateMachineMemory[1]->m_CurrentStateIndex);
    EXPECT_FLOAT_EQ(0.25f, copy.m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[0]);
    EXPECT_TRUE(copy.m_StateMachineMemory[1]->m_InTransition);
    EXPECT_FALSE(copy.m_StateMachineMemory[1]->rewirePending);
    EXPECT_EQ(-1, copy.m_StateMachineMemory[0]->m_TransitionIndex);
    EXPECT_FLOAT_EQ(0.75f, copy.m_LayerWeights[1]);
    EXPECT_EQ(memory->m_Values->m_FloatCount, copy.m_Values->m_FloatCount);
    EXPECT_FLOAT_EQ(4.5f, copy.m_Values->m_FloatValues[0]);
    EXPECT_TRUE(copy.m_Values->m_BoolValues[0]);
    EXPECT_EQ(2, copy.m_FirstEval);
    EXPECT_FALSE(copy.m_InPlayback);
    // The copy points into itself, never back at the live memory.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(moved.block.data());
    const std::uintptr_t values =
        reinterpret_cast<std::uintptr_t>(copy.m_Values->m_FloatValues.Get());
    EXPECT_GE(values, begin);
    EXPECT_LT(values, begin + snapshot.size());
    // A snapshot of the copy is the same bytes.
    dynamic_array<std::uint8_t> again(kMemTempAlloc);
    // The source is now a memory whose references are already offsets, so the writer has to follow
    // them just as it follows those of the live memory.
    WriteControllerMemorySnapshot(copy, again);
    ASSERT_EQ(snapshot.size(), again.size());
    // The comparison includes the gaps between records, such as bytes 212 to 216, so padding must
    // be written the same way both times.
    EXPECT_EQ(0, std::memcmp(snapshot.data(), again.data(), snapshot.size()));
    DestroyControllerMemory(memory, allocator);
}

// A hand-built memory without state machines or values: every byte known.
TEST(ControllerMemory, SnapshotOfASmallMemoryHasTheseBytes)
{
    alignas(8) ControllerMemory memory;
    float weight = 0.5f;
    memory.m_LayerCount = 1;
    memory.m_LayerWeights.Set(&weight);
    memory.m_FirstEval = 1;
    memory.m_InPlayback = true;
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(memory, snapshot);
    // 72 bytes of root and one 4-byte weight make 76. Starting from zeros also demands that unset
    // references and padding come out as zero.
    std::vector<std::uint8_t> expected(76, 0);
    expected[24] = 1;       // m_LayerCount
    // The offset is 40 and fits in the lowest byte, so on a little-endian machine the other bytes
    // of the reference stay 0.
    expected[32] = 72 - 32; // m_LayerWeights: offset to the weights
    expected[64] = 1;       // m_FirstEval
    expected[68] = 1;       // m_InPlayback
    std::memcpy(expected.data() + 72, &weight, 4);
    EXPECT_EQ(expected, std::vector<std::uint8_t>(snapshot.begin(), snapshot.end()));
}

TEST(ControllerMemory, AvatarSnapshotIsAlignedTo16AndKeepsItsFields)
{
    AvatarMemory avatar;
    avatar.m_Pivot = float4(1.0f, 2.0f, 3.0f, 4.0f);
    avatar.m_PivotWeight = 0.25f;
    avatar.m_SkeletonPoseOutputReady = true;
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteAvatarMemorySnapshot(avatar, snapshot);
    ASSERT_EQ(sizeof(AvatarMemory), snapshot.size());
    EXPECT_EQ(16u, alignof(AvatarMemory));
    EXPECT_EQ(0, std::memcmp(&avatar.m_Pivot, snapshot.data() + 144, 16));
    EXPECT_FLOAT_EQ(0.25f, At<float>(snapshot, 160));
    EXPECT_EQ(1, snapshot[164]);
    EXPECT_EQ(1, snapshot[165]);
}

TEST(ControllerMemory, RestoreSetsPlaybackAndReusesABlockThatFits)
{
    TestController controller({Parameter("go", 9)}, {FourStates("Base", "go")}, {1.0f});
    CountingAnimationAllocator allocator;
    ControllerMemory* live = CreateControllerMemory(*controller.constant, allocator);
    ASSERT_NE(nullptr, live);
    ControllerMemory* recorded = CreateControllerMemory(*controller.constant, allocator);
    recorded->m_StateMachineMemory[0]->m_CurrentStateIndex = 2;
    // Zero goes in with a memory that has not been restored yet; the first restore stores the size
    // of the block it makes, and the second call uses it to see whether the new snapshot fits.
    std::uint64_t blockSize = 0;

    ASSERT_TRUE(RestoreControllerMemory(live, blockSize, *recorded, allocator));
    EXPECT_NE(0u, blockSize);
    EXPECT_TRUE(live->m_InPlayback);
    EXPECT_EQ(2, live->m_StateMachineMemory[0]->m_CurrentStateIndex);
    // Counted after the first restore, since that one may exchange allocations; from here on the
    // number must not change.
    const int liveBlocks = allocator.GetLive();

    ControllerMemory* const block = live;
    recorded->m_StateMachineMemory[0]->m_CurrentStateIndex = 1;
    ASSERT_TRUE(RestoreControllerMemory(live, blockSize, *recorded, allocator));
    EXPECT_EQ(block, live) << "the snapshot fits the block it had";
    EXPECT_EQ(liveBlocks, allocator.GetLive());
    EXPECT_EQ(1, live->m_StateMachineMemory[0]->m_CurrentStateIndex);
    // Restoring the block's own memory into it keeps it whole.
    ASSERT_TRUE(RestoreControllerMemory(live, blockSize, *live, allocator));
    EXPECT_EQ(1, live->m_StateMachineMemory[0]->m_CurrentStateIndex);

    // The flag is true for a memory that went through RestoreControllerMemory. The recorded one is
    // still as CreateControllerMemory made it and goes without the flag.
    DestroyControllerMemory(live, allocator, true);
    DestroyControllerMemory(recorded, allocator);
}

TEST(ControllerMemory, RestoredMemoryRebuildsTheStateSubtreesAtTheNextEvaluation)
{
    TestController controller({Parameter("go", 9)}, {FourStates("Base", "go")}, {1.0f});
    TestMachine machine(controller);
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, machine.allocator);
    ASSERT_NE(nullptr, memory);
    // The machine is lent the controller memory's state machine record for this test; its own one
    // is kept here and put back before the lent memory is destroyed.
    StateMachineMemory* own = machine.memory;
    machine.memory = memory->m_StateMachineMemory[0].Get();
    machine.Step(0.1f);
    dynamic_array<std::uint8_t> snapshot(kMemTempAlloc);
    WriteControllerMemorySnapshot(*memory, snapshot);
    Moved recorded(snapshot);

    controller.SetBool("go", true);
    // The transition lasts 0.5 and this step is only 0.1, so the machine is still inside it when
    // the older snapshot is restored.
    machine.Step(0.1f);
    ASSERT_TRUE(machine.memory->m_InTransition);
    std::uint64_t blockSize = 0;
    ASSERT_TRUE(RestoreControllerMemory(memory, blockSize, recorded.Memory(), machine.allocator));
    // Restoring replaces the records but not the playables built for them, so the subtrees of the
    // abandoned transition have to be dropped separately.
    ClearStateSubtrees(*machine.output, machine.allocator);
    EXPECT_EQ(nullptr, machine.Subtree(kStateRoleCurrent));
    // The block size was 0, so the restore may have replaced the memory; the pointer taken earlier
    // must be fetched again.
    machine.memory = memory->m_StateMachineMemory[0].Get();
    EXPECT_FALSE(machine.memory->m_InTransition);
    // The parameter lives outside the restored memory and is still set; left on, it would start
    // the transition again.
    controller.SetBool("go", false);
    machine.Step(0.1f);
    EXPECT_NE(nullptr, machine.Clip(kStateRoleCurrent, 0)) << "state A's subtree is back";
    EXPECT_EQ(nullptr, machine.Subtree(kStateRoleNext));

    machine.memory = own;
    DestroyControllerMemory(memory, machine.allocator, true);
}

TEST(AvatarPlayback, RingAndListKeepTheirFramesAndFrameAtClampsBothEnds)
{
    // With a capacity of 3 the five frames go to slots 0, 1, 2, 0, 1: the newest is in slot 1 and
    // the oldest kept is in slot 2, at time 0.3. A capacity of 0 keeps them all, in slots 0 to 4.
    const float deltas[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    struct Case
    {
        std::int32_t capacity;
        std::int32_t start, stop;
        float firstTime;
    };
    // Times 0, 0.1, 0.3, 0.6, 1.0: a ring of 3 keeps the last three.
    for (const Case c : {Case{3, 2, 1, 0.3f}, Case{0, 0, 4, 0.0f}})
    {
        SCOPED_TRACE(c.capacity);
        AvatarPlayback playback(kMemAnimation);
        playback.SetCapacity(c.capacity);
        AvatarMemory avatar;
        for (int f = 0; f < 5; ++f)
        {
            avatar.m_PivotWeight = float(f + 1);
            playback.RecordFrame(avatar, nullptr, deltas[f]);
        }
        EXPECT_EQ(c.start, playback.GetStartIndex());
        EXPECT_EQ(c.stop, playback.GetStopIndex());
        EXPECT_EQ(c.stop, playback.GetCurrentIndex());
        EXPECT_FLOAT_EQ(1.0f, playback.GetCurrentTime());
        EXPECT_FLOAT_EQ(1.0f, playback.GetStopTime());
        // The third frame is in slot 2 either way.
        EXPECT_FLOAT_EQ(3.0f, playback.GetFrame(2)->avatar->m_PivotWeight);

        struct Ask
        {
            float time, expected;
        };
        // A time between two frames gives the earlier one, so 0.7 gives 0.6 and not 1.0; times
        // outside the range give the first or last frame kept.
        for (const Ask ask :
             {Ask{-5.0f, c.firstTime}, Ask{0.3f, 0.3f}, Ask{0.7f, 0.6f}, Ask{100.0f, 1.0f}})
        {
            AvatarMemory* frameAvatar = nullptr;
            ControllerMemory unrecorded;
            // Starts as a non-null pointer, so the null expected below shows that FrameAt writes
            // it for a frame recorded without a controller.
            ControllerMemory* frameController = &unrecorded;
            EXPECT_FLOAT_EQ(ask.expected, playback.FrameAt(ask.time, frameAvatar, frameController))
                << ask.time;
            ASSERT_NE(nullptr, frameAvatar);
            EXPECT_EQ(nullptr, frameController);
            EXPECT_FLOAT_EQ(ask.expected, playback.GetCurrentTime());
        }
        playback.Destroy();
        EXPECT_EQ(-1.0f, playback.GetCurrentTime());
    }
}

TEST(AvatarPlayback, RecordsTheControllerAndWarnsWithoutACapacity)
{
    TestController controller({Parameter("go", 9)}, {FourStates("Base", "go")}, {1.0f});
    CountingAnimationAllocator allocator;
    ControllerMemory* memory = CreateControllerMemory(*controller.constant, allocator);
    AvatarMemory avatar;
    AvatarPlayback playback(kMemAnimation);
    {
        LogTypeCapture log;
        playback.RecordFrame(avatar, memory, 0.1f);
        EXPECT_EQ(
            std::vector<std::string>{"Could not record Animator. Frame allocation has failed."},
            log.Messages());
    }
    EXPECT_EQ(-1, playback.GetStartIndex());
    AvatarMemory* frameAvatar = &avatar;
    ControllerMemory* frameController = memory;
    EXPECT_EQ(0.0f, playback.FrameAt(1.0f, frameAvatar, frameController));
    EXPECT_EQ(&avatar, frameAvatar) << "nothing recorded leaves the references";
    EXPECT_EQ(memory, frameController);
    EXPECT_EQ(-1.0f, playback.GetStopTime());

    // After this call the same RecordFrame that only warned above stores a frame; zero means a
    // growing list, not room for nothing.
    playback.SetCapacity(0);
    memory->m_StateMachineMemory[0]->m_CurrentStateIndex = 3;
    playback.RecordFrame(avatar, memory, 0.1f);
    playback.FrameAt(0.0f, frameAvatar, frameController);
    ASSERT_NE(nullptr, frameController);
    // The frame holds its own copy of the memory, with the index 3 that was set before recording.
    EXPECT_NE(memory, frameController);
    EXPECT_EQ(3, frameController->m_StateMachineMemory[0]->m_CurrentStateIndex);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(frameController) % 16);
    DestroyControllerMemory(memory, allocator);
}

TEST(InPlaceAllocator, ServesAlignedBlocksUntilTheBufferEnds)
{
    alignas(16) std::uint8_t buffer[64];
    kinevra::memory::InPlaceAllocator inPlace(buffer, sizeof(buffer));
    // The first block takes [0, 4); the next is rounded up to 16 and ends at 48. Of the 16 bytes
    // left, 17 are refused without using any up, so the request for 16 still succeeds and fills
    // the buffer.
    EXPECT_EQ(buffer, inPlace.Allocate(4, 4));
    EXPECT_EQ(buffer + 16, inPlace.Allocate(32, 16));
    EXPECT_EQ(nullptr, inPlace.Allocate(17, 1));
    EXPECT_EQ(buffer + 48, inPlace.Allocate(16, 1));
    EXPECT_EQ(nullptr, inPlace.Allocate(1, 1));
}
} // namespace
