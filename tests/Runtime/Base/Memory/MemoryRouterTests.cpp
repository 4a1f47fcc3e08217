/*
 * Drives the engine's memory router through MemoryAllocate, MemoryReallocate and MemoryFree, then
 * asks the router which allocator owns the resulting address and compares that allocator's
 * counters before and after. The router is one process-wide object that the fixture starts on
 * first use, so its bindings, counters and the main thread's temporary stack carry over from test
 * to test. Tests therefore compare counts with a starting value and put back what they change,
 * such as stack size or custom labels. Failures the router reports rather than returns are read
 * through ConsoleCapture. Worker threads get a temporary stack only by calling ThreadInitialize,
 * and those that do call ThreadCleanup before they end.
 */
#include "Runtime/Base/Memory/MemoryRouter.h"

#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/Internal/DynamicHeapAllocator.h"
#include "Runtime/Base/Memory/Internal/StackAllocator.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/MemoryReportText.h"
#include "Runtime/Base/Memory/StlAllocator.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sparsehash/dense_hash_map>
#include <string>
#include <thread>
#include <vector>

// The sanitizers' allocators abort on impossible sizes unless told to return
// null, which the out-of-memory tests rely on.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace
{
// 2 to the power 62, or 4611686018427387904, which is the byte count spelled out in the expected
// out-of-memory report. It is too large to be served, yet leaves room to add a header and
// alignment padding without wrapping a 64-bit size.
constexpr std::size_t kImpossibleSize = std::size_t(1) << 62;

// Made during static initialisation, before any test starts the router.
void* s_EarlyBlock = MemoryAllocate(200, kMemDefault, 16, "", __LINE__);
// Both early blocks are used up by a single test, which frees the first and moves the second, so
// other tests must leave them alone.
void* s_EarlyMovedBlock = MemoryAllocate(100, kMemDefault, 16, "", __LINE__);

// True when text matches pattern, where each '#' stands for one or more digits.
bool MatchesWithNumbers(const std::string& text, const std::string& pattern)
{
    // Position in text. It moves one character per literal and past a whole run of digits per '#'.
    std::size_t t = 0;
    for (char p : pattern)
    {
        if (p == '#')
        {
            // The run is taken greedily: for "#B" against "120B", '#' consumes 120 and 'B' is
            // compared next. A pattern must therefore not put a literal digit right after '#',
            // since the run would already have swallowed it.
            std::size_t start = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9')
                ++t;
            // An empty run is a mismatch, so "used: B" does not satisfy "used: #B".
            if (t == start)
                return false;
        }
        else if (t >= text.size() || text[t++] != p)
            return false;
    }
    // Text left over after the pattern has ended also counts as a mismatch.
    return t == text.size();
}

class MemoryRouterTest : public ::testing::Test
{
protected:
    // Runs before each test, but StartMemoryRouter calls ThreadInitialize only while the default
    // allocators do not exist yet. Later tests get the same router and the same main-thread stack,
    // with whatever state earlier tests left in them.
    void SetUp() override { m_Router = &StartMemoryRouter(); }
    MemoryRouter& router() { return *m_Router; }
    // Looks the block up by address alone, without a label, so it shows where a block really
    // landed rather than where its label says it should be.
    BaseAllocator* OwnerOf(const void* p) { return m_Router->FindAllocatorOfPointer(p); }

    // Not owned: it points at the router that GetMemoryRouter returns, which outlives the fixture.
    MemoryRouter* m_Router = nullptr;
};

// Runs body on a fresh thread and waits for it.
template <class Body> void OnWorkerThread(Body body)
{
    // Bodies may capture the test's locals by reference because the join below ends the thread
    // before those locals go away. A failing ASSERT inside a body only leaves that body; the test
    // itself goes on after the join.
    std::thread worker(body);
    worker.join();
}
} // namespace

TEST(MemoryLabel, NamesAreTheFixedTable)
{
    // 115 and 626 are the two ends of a range of 512 values, as many as there are custom labels,
    // and they share one name. A negative label gets a name too instead of a null pointer.
    const std::pair<MemoryLabel, const char*> cases[] = {{kMemDefault, "Default"},
                                                         {kMemNewDelete, "NewDelete"},
                                                         {kMemBaseObject, "BaseObject"},
                                                         {kMemDynamicArray, "DynamicArray"},
                                                         {kMemYaml, "Yaml"},
                                                         {kMemUnused, "Unused"},
                                                         {kMemTempAlloc, "TempAlloc"},
                                                         {kMemTempOverflow, "TempOverflow"},
                                                         {kMemSketchUp, "SketchUp"},
                                                         {115, "Custom"},
                                                         {626, "Custom"},
                                                         {-1, "Invalid"}};
    for (auto [label, name] : cases)
        EXPECT_STREQ(GetMemoryLabelName(label), name) << label;
}

TEST_F(MemoryRouterTest, DefaultAllocatorsAreBoundAndRegisteredInOrder)
{
    // The order matters beyond this test, because the out-of-memory report lists the allocators in
    // the same sequence. The thread-stack and fallback allocators are reachable through the router
    // but are not among these six.
    const char* registered[] = {"ALLOC_DEFAULT",    "ALLOC_TEMP_JOB", "IOS new_delete",
                                "ALLOC_GAMEOBJECT", "ALLOC_GFX",      "ALLOC_PROFILER"};
    ASSERT_EQ(router().GetRegisteredAllocatorCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(router().GetRegisteredAllocator(i)->GetName(), registered[i]);

    // Several labels share one allocator, so a block's owner cannot be turned back into the label
    // it was requested with.
    const std::pair<MemoryLabel, const char*> bindings[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemManager, "ALLOC_DEFAULT"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemParticles, "ALLOC_DEFAULT"},
        {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemSketchUp, "ALLOC_DEFAULT"}};
    for (auto [label, name] : bindings)
        EXPECT_STREQ(router().GetAllocator(label)->GetName(), name) << label;
    EXPECT_STREQ(router().GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
    // Labels without an allocator, whether an untaken custom one or a negative number, yield null
    // instead of falling back to the default allocator.
    EXPECT_EQ(router().GetAllocator(kMemFirstCustomLabel), nullptr);
    EXPECT_EQ(router().GetAllocator(-3), nullptr);

    // The main thread's first ThreadInitialize gave it a 1 MiB stack.
    ASSERT_NE(router().GetThreadStack(), nullptr);
    // Holds in any test order only while tests that resize the main thread's stack set it back to
    // this size.
    EXPECT_EQ(router().GetThreadStack()->GetBlockSizeBytes(), 1048576u);
}

TEST_F(MemoryRouterTest, SizeZeroGivesDistinctBlocksAndAlignmentIsAtLeast16)
{
    void* a = MemoryAllocate(0, kMemDefault, 16, "", __LINE__);
    void* b = MemoryAllocate(0, kMemDefault, 16, "", __LINE__);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // A request for zero bytes is recorded as one byte, which is what gives two such requests
    // different addresses.
    EXPECT_EQ(OwnerOf(a)->GetBlockSize(a), 1u);
    MemoryFree(a, kMemDefault);
    MemoryFree(b, kMemDefault);

    const MemoryLabel labels[] = {kMemDefault,   kMemNewDelete,    kMemBaseObject, kMemTexture,
                                  kMemTempAlloc, kMemTempJobAlloc, kMemProfiler};
    // Requested alignment and the alignment the address must have. Requests below 16 are raised to
    // 16; larger powers of two are kept as asked.
    const std::pair<std::size_t, std::size_t> aligns[] = {
        {1, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {256, 256}, {4096, 4096}, {65536, 65536}};
    for (MemoryLabel label : labels)
    {
        for (auto [align, expected] : aligns)
        {
            void* block = MemoryAllocate(24, label, align, "", __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(Address(block) % expected, 0u) << "label " << label << " align " << align;
            // Writes the whole requested size, so a block that came out too short would have its
            // neighbouring bookkeeping overwritten before the free below.
            std::memset(block, 0xEE, 24);
            MemoryFree(block, label);
        }
    }
    EXPECT_TRUE(router().GetFallbackAllocator()->VerifyIntegrity());
}

TEST_F(MemoryRouterTest, ABadAlignmentIsReportedAndRefused)
{
    ConsoleCapture console;
    EXPECT_EQ(MemoryAllocate(24, kMemDefault, 24, "", __LINE__), nullptr);
    // Zero is refused in the same way as 24: neither is a power of two, and no block is handed
    // out.
    EXPECT_EQ(MemoryAllocate(24, kMemDefault, 0, "", __LINE__), nullptr);
    EXPECT_TRUE(console.Contains("is not a power of two"));
}

TEST_F(MemoryRouterTest, TempAllocComesFromTheThreadStackAndOverflowsToTheJobAllocator)
{
    StackAllocator* stack = router().GetThreadStack();
    void* small = MemoryAllocate(128, kMemTempAlloc, 16, "", __LINE__);
    EXPECT_TRUE(stack->IsInsideBlock(small));
    // For a block on a thread's stack the lookup answers with the router's shared temporary
    // allocator, not with the StackAllocator that holds the bytes.
    EXPECT_EQ(OwnerOf(small), router().GetTempAllocator());
    // Two MiB cannot fit the main thread's one MiB stack, so this request has to be served
    // elsewhere although the stack is almost empty.
    void* big = MemoryAllocate(2 * 1048576, kMemTempAlloc, 16, "", __LINE__);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack->IsInsideBlock(big));
    // Overflow bytes count live blocks only: they rise here and are back at zero once the big
    // block is freed, even though that block never lay on the stack.
    EXPECT_GT(stack->GetOverflowBytes(), 0u);
    MemoryFree(big, kMemTempAlloc);
    MemoryFree(small, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetOverflowBytes(), 0u);
}

// Pushes and pops done by the entry points themselves and those through the
// router work on one stack: entries, out-of-order frees, exact statistics.
TEST_F(MemoryRouterTest, TempAllocStatisticsStayExactAcrossDirectAndRoutedRequests)
{
    StackAllocator* stack = router().GetThreadStack();
    ASSERT_TRUE(stack->IsEmpty());
    // The peak is a high-water mark over the stack's whole life, so an earlier test may already
    // have pushed it above anything reached here.
    const std::size_t peakBefore = stack->GetPeakUsedBytes();
    const std::size_t usedBefore = stack->GetUsedBytes();

    char* a = static_cast<char*>(MemoryAllocate(100, kMemTempAlloc, 16, "", __LINE__));
    // Alignment 64 and size 0 take the router's path.
    char* b = static_cast<char*>(MemoryAllocate(40, kMemTempAlloc, 64, "", __LINE__));
    char* c = static_cast<char*>(MemoryAllocate(0, kMemTempAlloc, 8, "", __LINE__));
    char* d = static_cast<char*>(MemoryAllocate(24, kMemTempAlloc, 4, "", __LINE__));
    for (char* p : {a, b, c, d})
        EXPECT_TRUE(stack->IsInsideBlock(p));
    EXPECT_EQ(Address(b) % 64, 0u);
    EXPECT_TRUE(a < b && b < c && c < d);
    // At least a's 100 bytes and b's own 16-byte header lie between the two addresses; rounding
    // and b's alignment of 64 may widen the gap.
    EXPECT_GE(Address(b), Address(a) + 100 + 16);
    EXPECT_GE(Address(d), Address(c) + 1 + 16);
    EXPECT_EQ(stack->GetAllocationCount(), 4);
    // Used bytes are the sizes asked for, without padding or headers: 100 + 40 + 1 + 24 = 165,
    // where the zero-size block counts as 1. Headers are counted apart, 16 bytes for each of the
    // four entries.
    EXPECT_EQ(stack->GetUsedBytes(), usedBefore + 165);
    EXPECT_EQ(stack->GetOverheadBytes(), 4u * 16);
    EXPECT_EQ(stack->GetBlockSize(c), 1u);

    // b freed out of order stays on the chain until c and d are gone.
    MemoryFree(b, kMemTempAlloc);
    // 165 less b's 40. The statistics drop at the moment of the free, although b's space cannot be
    // reused while c and d lie above it.
    EXPECT_EQ(stack->GetUsedBytes(), usedBefore + 125);
    MemoryFree(d, kMemTempAlloc);
    MemoryFree(c, kMemTempAlloc);
    // Popping c uncovers b, which was already freed, so b leaves the chain in the same step and
    // only a remains.
    EXPECT_EQ(stack->GetAllocationCount(), 1);
    // The next push reuses the space right above a: 100 bytes rounded to
    // 112, then a 16-byte header.
    char* e = static_cast<char*>(MemoryAllocate(16, kMemTempAlloc, 16, "", __LINE__));
    EXPECT_EQ(e, a + 128);
    {
        ConsoleCapture console;
        // d's old address now lies above the top of the stack: e ends 144 bytes past a, while d
        // began at least 224 bytes past it. The free must be refused with a report and must leave
        // e and a untouched.
        MemoryFree(d, kMemTempAlloc);
        EXPECT_TRUE(console.Contains("is not a live temporary block"));
    }
    MemoryFree(e, kMemTempAlloc);
    MemoryFree(a, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetUsedBytes(), usedBefore);
    EXPECT_EQ(stack->GetOverheadBytes(), 0u);
    // The four blocks together set the mark at 165 above the start; a and e later reach only 116.
    EXPECT_EQ(stack->GetPeakUsedBytes(), std::max(peakBefore, usedBefore + 165));
    // With the stack empty again, the next push starts from the bottom and returns the very
    // address a had before.
    EXPECT_EQ(MemoryAllocate(100, kMemTempAlloc, 16, "", __LINE__), a);
    MemoryFree(a, kMemTempAlloc);
}

TEST_F(MemoryRouterTest, TempAllocOnAThreadWithoutAStackIsServedByTheDefaultLabel)
{
    BaseAllocator* defaultAllocator = router().GetAllocator(kMemDefault);
    OnWorkerThread(
        [&]
        {
            // A new thread has no temporary stack until it calls ThreadInitialize, which this
            // worker leaves out on purpose.
            EXPECT_EQ(router().GetThreadStack(), nullptr);
            // Exact comparison works because the main thread is blocked in the join and makes no
            // allocations meanwhile.
            int before = defaultAllocator->GetAllocationCount();
            void* block = MemoryAllocate(64, kMemTempAlloc, 16, "", __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(router().FindAllocatorOfPointer(block), defaultAllocator);
            // Growing the block under the temporary label must keep it with the default allocator
            // too, as this thread still has no stack to move it to.
            block = MemoryReallocate(block, 128, 16, kMemTempAlloc, 0, "", __LINE__);
            EXPECT_EQ(router().FindAllocatorOfPointer(block), defaultAllocator);
            MemoryFree(block, kMemTempAlloc);
            EXPECT_EQ(defaultAllocator->GetAllocationCount(), before);
        });
}

TEST_F(MemoryRouterTest, WorkerStackLifecycleAndTempStackSize)
{
    OnWorkerThread(
        [&]
        {
            router().ThreadInitialize(0);
            StackAllocator* stack = router().GetThreadStack();
            ASSERT_NE(stack, nullptr);
            // The same call with 0 gave the main thread one MiB; a worker starts with 64 KiB.
            EXPECT_EQ(stack->GetBlockSizeBytes(), 65536u);

            // A 100,000-byte peak overflow grows the 65,536-byte stack to 262,144.
            void* big = MemoryAllocate(100000, kMemTempAlloc, 16, "", __LINE__);
            EXPECT_EQ(stack->GetPeakOverflowBytes(), 100000u);
            // Freed before maintenance so that the stack has no live overflow when it is resized.
            // The recorded peak survives the free, and that is what the growth is based on.
            MemoryFree(big, kMemTempAlloc);
            router().ThreadFrameMaintenance();
            EXPECT_EQ(stack->GetBlockSizeBytes(), 262144u);

            // An explicit size may also shrink the stack. The same StackAllocator object is kept
            // through both resizes, so the pointer taken above remains usable.
            router().SetThreadTempStackSize(131072);
            EXPECT_EQ(stack->GetBlockSizeBytes(), 131072u);

            // The stack table counts this thread's stack beside the main one.
            EXPECT_GE(router().GetTempAllocator()->GetReservedBytes(), 1048576u + 131072u);
            router().ThreadCleanup();
            EXPECT_EQ(router().GetThreadStack(), nullptr);
        });
    // Cleaning up a worker removes that worker's stack only; the router stays active and the main
    // thread keeps its own stack.
    EXPECT_TRUE(router().IsActive());
    ASSERT_NE(router().GetThreadStack(), nullptr);
}

TEST_F(MemoryRouterTest, TempBlockPlacedUnderDefaultIsFreedThroughItsRealOwner)
{
    // A block the router placed under Default while this thread has a stack
    // must not be handed to the job allocator when freed under TempAlloc.
    BaseAllocator* defaultAllocator = router().GetAllocator(kMemDefault);
    void* block = MemoryAllocate(64, kMemDefault, 16, "", __LINE__);
    // Taken after the allocation, so a free that reaches the real owner shows up as exactly one
    // less.
    int before = defaultAllocator->GetAllocationCount();
    ConsoleCapture console;
    MemoryFree(block, kMemTempAlloc);
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), before - 1);
    // A free under another label than the one used to allocate is accepted quietly, not reported
    // as an error.
    EXPECT_TRUE(console.lines().empty());

    void* moved = MemoryAllocate(64, kMemDefault, 16, "", __LINE__);
    std::memset(moved, 0x42, 64);
    // A new label moves the block: it leaves the default allocator and lands on this thread's
    // stack. Byte 63, the last of the old 64, shows that the copy covered the full old size.
    moved = MemoryReallocate(moved, 256, 16, kMemTempAlloc, 0, "", __LINE__);
    EXPECT_TRUE(router().GetThreadStack()->IsInsideBlock(moved));
    EXPECT_EQ(static_cast<unsigned char*>(moved)[63], 0x42);
    MemoryFree(moved, kMemTempAlloc);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(MemoryRouterTest, ReallocateAcrossLabelsMovesTheBlockAndKeepsItsBytes)
{
    BaseAllocator* defaultAllocator = router().GetAllocator(kMemDefault);
    BaseAllocator* gameObjects = router().GetAllocator(kMemBaseObject);
    int defaultBefore = defaultAllocator->GetAllocationCount();
    int gameObjectsBefore = gameObjects->GetAllocationCount();

    char* block = static_cast<char*>(MemoryAllocate(100, kMemDefault, 16, "", __LINE__));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<char>(i);
    // Game objects have their own allocator, so the block cannot grow in place; the first 100
    // bytes are copied and the old block is given back.
    char* grown = static_cast<char*>(MemoryReallocate(block, 300, 16, kMemBaseObject, 0, "", 0));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(OwnerOf(grown), gameObjects);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], static_cast<char>(i));
    // When shrinking, the copy is bounded by the new size: only bytes 0 to 39 have to survive.
    char* shrunk = static_cast<char*>(MemoryReallocate(grown, 40, 16, kMemTexture, 0, "", 0));
    EXPECT_EQ(OwnerOf(shrunk), router().GetAllocator(kMemTexture));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(shrunk[i], static_cast<char>(i));
    // Both counts are back at their start, which shows that each move released its source block.
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), defaultBefore);
    EXPECT_EQ(gameObjects->GetAllocationCount(), gameObjectsBefore);

    // The two edge cases: a new size of zero gives null, and a null old pointer acts as a plain
    // allocation under the given label.
    EXPECT_EQ(MemoryReallocate(shrunk, 0, 16, kMemTexture, 0, "", 0), nullptr);
    void* fresh = MemoryReallocate(nullptr, 32, 16, kMemBaseObject, 0, "", 0);
    EXPECT_EQ(OwnerOf(fresh), gameObjects);
    MemoryFree(fresh, kMemBaseObject);
}

TEST_F(MemoryRouterTest, BlocksMadeBeforeTheDefaultAllocatorsAreFoundByAddressAfterwards)
{
    BaseAllocator* fallback = router().GetFallbackAllocator();
    // Static initialisation ran before the default allocators were made, so the fallback allocator
    // served these blocks despite their Default label.
    ASSERT_EQ(OwnerOf(s_EarlyBlock), fallback);
    int before = fallback->GetAllocationCount();
    // The label is deliberately unrelated to the owner. The router has to find the fallback
    // allocator by address, or the block would go to the texture allocator.
    MemoryFree(s_EarlyBlock, kMemTexture);
    EXPECT_EQ(fallback->GetAllocationCount(), before - 1);

    std::memset(s_EarlyMovedBlock, 0x77, 100);
    void* moved = MemoryReallocate(s_EarlyMovedBlock, 150, 16, kMemBaseObject, 0, "", 0);
    EXPECT_EQ(OwnerOf(moved), router().GetAllocator(kMemBaseObject));
    EXPECT_EQ(static_cast<unsigned char*>(moved)[99], 0x77);
    // Two less than at the start: one early block was freed and the other moved out to the game
    // object allocator.
    EXPECT_EQ(fallback->GetAllocationCount(), before - 2);
    MemoryFree(moved, kMemBaseObject);
    EXPECT_TRUE(fallback->VerifyIntegrity());
}

TEST_F(MemoryRouterTest, OutOfMemoryReportListsTheSixAllocatorsInRegistrationOrder)
{
    ConsoleCapture console;
    // Fixed file name and line number keep the report text predictable, unlike the __LINE__ used
    // elsewhere.
    void* block = MemoryAllocate(kImpossibleSize, kMemBaseObject, 32, "TestFile.cpp", 77);
    EXPECT_EQ(block, nullptr);
    ASSERT_FALSE(console.lines().empty());
    // A reference into the capture's own list of lines, valid as long as nothing more is printed
    // during this test.
    const std::string& text = console.lines()[0];
    const std::string expected =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 4611686018427387904B with 32 alignment. MemoryLabel: BaseObject\n"
        "Allocation happend at: Line:77 in TestFile.cpp\n"
        "Memory overview\n\n";
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    std::string overview = text.substr(expected.size());
    const char* names[] = {"ALLOC_DEFAULT",    "ALLOC_TEMP_JOB", "IOS new_delete",
                           "ALLOC_GAMEOBJECT", "ALLOC_GFX",      "ALLOC_PROFILER"};
    std::size_t position = 0;
    for (const char* name : names)
    {
        std::size_t end = overview.find('\n', position);
        ASSERT_NE(end, std::string::npos);
        // The length includes the newline, because the pattern below ends in one as well.
        std::string line = overview.substr(position, end - position + 1);
        std::string format = std::string("[ ") + name + " ] used: #B | peak: #B | reserved: #B \n";
        EXPECT_TRUE(MatchesWithNumbers(line, format)) << line;
        position = end + 1;
    }
    // Having consumed the six lines, the scan must stand exactly at the end, so a seventh
    // allocator or any trailing text fails the test.
    EXPECT_EQ(position, overview.size());
    // The same text is then reported as an error through the log.
    ASSERT_GE(console.lines().size(), 2u);
    EXPECT_NE(console.lines()[1].find("Line: 980"), std::string::npos);
}

TEST_F(MemoryRouterTest, ReturnNullOptionFailsSilently)
{
    ConsoleCapture console;
    EXPECT_EQ(MemoryAllocateWithOptions(kImpossibleSize, 16, kMemDefault,
                                        kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__),
              nullptr);
    void* block = MemoryAllocate(64, kMemDefault, 16, "", __LINE__);
    // The option covers reallocation as well. A null result does not transfer the old block, so
    // the caller still has to free it.
    EXPECT_EQ(MemoryReallocate(block, kImpossibleSize, 16, kMemDefault,
                               kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__),
              nullptr);
    EXPECT_TRUE(console.lines().empty());
    // The old block survives a failed reallocation.
    EXPECT_TRUE(router().GetAllocator(kMemDefault)->OwnsPointer(block));
    MemoryFree(block, kMemDefault);
}

TEST_F(MemoryRouterTest, WriteOverviewCutsOffAtTheBufferCapacity)
{
    char buffer[64];
    MemoryReportText text(buffer, sizeof(buffer));
    router().WriteOverview(text);
    // One of the 64 bytes is kept for the terminator, leaving 63 characters of text.
    EXPECT_EQ(text.size(), 63u);
    EXPECT_EQ(std::string(text.c_str()).substr(0, 18), "Memory overview\n\n[");
}

TEST_F(MemoryRouterTest, GlobalNewGoesThroughTheNewDeleteAllocator)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime, loaded before the engine's libraries, puts
    // its own global operator new in front of the engine's.
    GTEST_SKIP() << "the sanitizer's runtime owns the global operator new";
#endif
    BaseAllocator* newDelete = router().GetAllocator(kMemNewDelete);
    auto value = std::make_unique<int>(5);
    EXPECT_EQ(OwnerOf(value.get()), newDelete);
    // 1000 doubles take 8000 bytes, which the standard allocator requests through the global
    // operator new as the single int does.
    std::vector<double> values(1000);
    EXPECT_EQ(OwnerOf(values.data()), newDelete);

    // operator new(0) asks for 4 bytes.
    void* empty = ::operator new(0);
    EXPECT_EQ(newDelete->GetBlockSize(empty), 4u);
    ::operator delete(empty);
    void* nothrowEmpty = ::operator new(0, std::nothrow);
    EXPECT_NE(nothrowEmpty, nullptr);
    ::operator delete(nothrowEmpty);

    // An alignment above the default one makes the compiler pick the operator new overload that
    // takes an alignment, so this covers a separate entry point.
    struct alignas(256) Wide
    {
        char bytes[256];
    };
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(Address(wide.get()) % 256, 0u);
    EXPECT_EQ(OwnerOf(wide.get()), newDelete);
}

TEST_F(MemoryRouterTest, ThrowingNewCallsTheNewHandlerThenThrowsAndNothrowNewReturnsNull)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime owns the global operator new";
#endif
    // Static because a new-handler is a plain function pointer: the lambda cannot capture, but it
    // can reach a static variable.
    static int s_HandlerCalls = 0;
    s_HandlerCalls = 0;
    std::set_new_handler(
        []
        {
            // operator new repeats its attempt after every handler call and throws only when no
            // handler is installed. The first call just counts; the second also removes the
            // handler, so the next failure throws. Without that removal the loop would never end.
            if (++s_HandlerCalls == 2)
                std::set_new_handler(nullptr);
        });
    // Volatile hides the value from the optimiser, so the size is not treated as a known constant.
    volatile std::size_t size = kImpossibleSize;
    // Results go to a volatile sink: the compiler may drop an allocation
    // whose result is unused, and the call with it.
    void* volatile sink = nullptr;
    ConsoleCapture console;
    EXPECT_THROW(sink = ::operator new(size), std::bad_alloc);
    EXPECT_EQ(s_HandlerCalls, 2);
    EXPECT_TRUE(console.Contains("MemoryLabel: NewDelete"));
    EXPECT_TRUE(console.Contains("Overloaded New"));
    // The handler has removed itself by now, so this call throws on its first failure and the
    // nothrow forms below return null.
    EXPECT_THROW(sink = ::operator new[](size), std::bad_alloc);
    sink = ::operator new(size, std::nothrow);
    EXPECT_EQ(sink, nullptr);
    sink = ::operator new[](size, std::nothrow);
    EXPECT_EQ(sink, nullptr);
}

TEST_F(MemoryRouterTest, BadFreesAreReportedAndLeaveTheHeapsIntact)
{
    struct Case
    {
        const char* what;
        void* pointer;
        MemoryLabel label;
        // Freed once right before the bad free: a double free.
        bool freeFirst;
        const char* report;
    };
    // A live C-heap block to point into.
    std::unique_ptr<char, decltype(&std::free)> cBlock(static_cast<char*>(std::malloc(64)),
                                                       &std::free);
    // tempBelow is freed first while tempAbove still lies over it. Its entry therefore stays on
    // the chain, which lets the second free be recognised as a double free rather than an unknown
    // address.
    void* tempBelow = MemoryAllocate(32, kMemTempAlloc, 16, "", __LINE__);
    void* tempAbove = MemoryAllocate(32, kMemTempAlloc, 16, "", __LINE__);

    // The blocks are allocated while this table is being built, so the loop below has nothing left
    // to allocate between a free and its repeat. The C-heap case adds 8 to an address that is a
    // multiple of 16, whereas the temp case adds 16: aligned, but not the start of a block.
    const Case cases[] = {
        {"misaligned C-heap interior", cBlock.get() + 8, kMemDefault, false, "misaligned"},
        {"the router's static storage", &router(), kMemTexture, false, "static storage"},
        {"new/delete double free", MemoryAllocate(32, kMemNewDelete, 16, "", __LINE__),
         kMemNewDelete, true, "double free"},
        {"job double free", MemoryAllocate(32, kMemTempJobAlloc, 16, "", __LINE__),
         kMemTempJobAlloc, true, "double free"},
        {"temp double free", tempBelow, kMemTempAlloc, true, "double free"},
        {"temp interior", static_cast<char*>(tempAbove) + 16, kMemTempAlloc, false,
         "not a live temporary block"},
    };
    for (const Case& c : cases)
    {
        // No allocation between the two frees: the C heap could hand the
        // address out again, and a reused address is a live block.
        ConsoleCapture console;
        if (c.freeFirst)
            MemoryFree(c.pointer, c.label);
        MemoryFree(c.pointer, c.label);
        EXPECT_TRUE(console.Contains(c.report)) << c.what << ": " << console.all();
    }
    // Still live, since the attempt to free its interior was refused. Freeing it must also clear
    // tempBelow's entry and leave the stack empty.
    MemoryFree(tempAbove, kMemTempAlloc);
    EXPECT_TRUE(router().GetThreadStack()->IsEmpty());

    // Everything still allocates and frees.
    for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemTempAlloc, kMemTempJobAlloc})
    {
        void* block = MemoryAllocate(100, label, 16, "", __LINE__);
        ASSERT_NE(block, nullptr);
        MemoryFree(block, label);
    }
    EXPECT_TRUE(router().GetFallbackAllocator()->VerifyIntegrity());
}

TEST_F(MemoryRouterTest, PointerIntoAnotherThreadsStackIsNotHandedToTheCHeap)
{
    // Two-step handshake: the worker publishes its block through entry, then keeps it live until
    // the main thread sets release.
    std::atomic<void*> entry{nullptr};
    std::atomic<bool> release{false};
    std::thread worker(
        [&]
        {
            router().ThreadInitialize(0);
            void* block = MemoryAllocate(64, kMemTempAlloc, 16, "", __LINE__);
            entry.store(block);
            while (!release.load())
                std::this_thread::yield();
            MemoryFree(block, kMemTempAlloc);
            router().ThreadCleanup();
        });
    while (entry.load() == nullptr)
        std::this_thread::yield();
    {
        // The capture's list of lines has no lock. That is enough here because the worker only
        // yields until release is set, after this scope has closed.
        ConsoleCapture console;
        MemoryFree(entry.load(), kMemDefault);
        EXPECT_TRUE(console.Contains("temporary stack")) << console.all();
    }
    release.store(true);
    worker.join();
}

TEST_F(MemoryRouterTest, ACHeapBlockFreedThroughTheRouterGoesToTheCHeap)
{
    void* block = std::malloc(48);
    ConsoleCapture console;
    // No allocator owns this address and nothing marks it as a bad one, so the router passes it on
    // to the C heap without a message.
    MemoryFree(block, kMemDefault);
    EXPECT_TRUE(console.lines().empty()) << console.all();
}

TEST_F(MemoryRouterTest, ReallocateOfAnUnownedPointerIsReportedAndLeftAlone)
{
    // The smart pointer remains the owner: MemoryReallocate does not adopt a foreign block as
    // MemoryFree does, so the block still has to be freed after the refused call.
    std::unique_ptr<void, decltype(&std::free)> block(std::malloc(48), &std::free);
    ConsoleCapture console;
    EXPECT_EQ(MemoryReallocate(block.get(), 100, 16, kMemDefault, 0, "", 0), nullptr);
    EXPECT_TRUE(console.Contains("no allocator owns it"));
}

TEST_F(MemoryRouterTest, CustomLabelsBindACallerOwnedAllocator)
{
    // The router stores only this object's address, so the label has to be released before the
    // heap goes out of scope.
    DynamicHeapAllocator<LowLevelAllocator> heap(1048576, 0, true, 0, "custom");
    MemoryLabel label = router().CreateCustomLabel(heap);
    ASSERT_GE(label, kMemFirstCustomLabel);
    ASSERT_LE(label, MemoryRouter::kLastCustomLabel);
    EXPECT_EQ(router().GetAllocator(label), &heap);

    void* block = MemoryAllocate(1000, label, 16, "", __LINE__);
    EXPECT_TRUE(heap.OwnsPointer(block));
    EXPECT_EQ(OwnerOf(block), &heap);
    // Freed under Default on purpose: the address lookup finds custom heaps too, and the count
    // below shows that the block went back to this one.
    MemoryFree(block, kMemDefault);
    EXPECT_EQ(heap.GetAllocationCount(), 0);

    {
        ConsoleCapture console;
        EXPECT_EQ(MemoryAllocate(kImpossibleSize, label, 16, "", 5), nullptr);
        EXPECT_TRUE(console.Contains("MemoryLabel: Custom"));
    }
    router().ReleaseCustomLabel(label);
    EXPECT_EQ(router().GetAllocator(label), nullptr);
    // Captures must not overlap, since the constructor clears the shared lines and the destructor
    // removes the hook. The earlier one is closed by its own scope before this one starts.
    ConsoleCapture console;
    EXPECT_EQ(MemoryAllocate(16, label, 16, "", __LINE__), nullptr);
    EXPECT_TRUE(console.Contains("is not bound"));
    // A second release of the same label is reported rather than ignored.
    router().ReleaseCustomLabel(label);
    EXPECT_TRUE(console.Contains("is not a custom label in use"));
}

TEST_F(MemoryRouterTest, All512CustomLabelsCanBeTakenAndTheNextIsRefused)
{
    DynamicHeapAllocator<LowLevelAllocator> heap(1048576, 0, true, 0, "custom");
    std::vector<MemoryLabel> labels;
    for (int i = 0; i < 512; ++i)
        labels.push_back(router().CreateCustomLabel(heap));
    // Labels are handed out from the first one upward, which requires that earlier tests released
    // the custom labels they took.
    EXPECT_EQ(labels.front(), kMemFirstCustomLabel);
    EXPECT_EQ(labels.back(), MemoryRouter::kLastCustomLabel);
    {
        ConsoleCapture console;
        EXPECT_EQ(router().CreateCustomLabel(heap), -1);
        EXPECT_TRUE(console.Contains("no free custom memory label"));
    }
    // With all 512 taken, this is the only free label, so the next request must return it. The
    // vector then still matches the labels in use, and the loop below releases each of them once.
    router().ReleaseCustomLabel(labels[7]);
    EXPECT_EQ(router().CreateCustomLabel(heap), labels[7]);
    for (MemoryLabel label : labels)
        router().ReleaseCustomLabel(label);
}

TEST_F(MemoryRouterTest, FrameMaintenanceGrowsTheMainThreadStackAfterOverflow)
{
    StackAllocator* stack = router().GetThreadStack();
    std::size_t before = stack->GetBlockSizeBytes();
    // 4096 bytes more than the whole stack, so the request overflows whatever size the stack has
    // at this point.
    void* big = MemoryAllocate(before + 4096, kMemTempAlloc, 16, "", __LINE__);
    MemoryFree(big, kMemTempAlloc);
    router().FrameMaintenance(false);
    EXPECT_GT(stack->GetBlockSizeBytes(), before);
    // The other tests share the main thread's stack and expect its first size.
    router().SetThreadTempStackSize(before);
}

TEST_F(MemoryRouterTest, CollectionNotificationsHaveNoEffect)
{
    router().BeginCollection();
    router().EndCollection();
    EXPECT_TRUE(router().IsActive());
}

TEST_F(MemoryRouterTest, StlAllocatorLabelsContainerMemory)
{
    std::vector<int, StlAllocator<int, kMemBaseObject>> values(100, 3);
    EXPECT_EQ(OwnerOf(values.data()), router().GetAllocator(kMemBaseObject));

    typedef std::pair<const int, int> Entry;
    google::dense_hash_map<int, int, std::hash<int>, std::equal_to<int>,
                           StlAllocator<Entry, kMemTexture>>
        map;
    // dense_hash_map needs a key reserved for empty slots before the first insertion. The keys
    // used here run from 0 to 99, so -1 never collides.
    map.set_empty_key(-1);
    for (int i = 0; i < 100; ++i)
        map[i] = i * i;
    EXPECT_EQ(map[9], 81);
    EXPECT_GT(router().GetAllocator(kMemTexture)->GetAllocationCount(), 0);
}

// Race exposed: the sharded ownership table of new/delete and the default
// allocator's map losing or double-counting blocks under concurrent use.
TEST_F(MemoryRouterTest, ConcurrentAllocationAcrossLabelsKeepsEveryBlockIntact)
{
    BaseAllocator* defaultAllocator = router().GetAllocator(kMemDefault);
    int before = defaultAllocator->GetAllocationCount();
    // Workers only count mismatches; the main thread checks the total after all of them have been
    // joined.
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is copied because the loop goes on changing it while earlier threads run. Everything
        // else can be captured by reference, as the joins come before the end of the test.
        threads.emplace_back(
            [&, t]
            {
                router().ThreadInitialize(0);
                const MemoryLabel labels[] = {kMemDefault, kMemNewDelete, kMemTempAlloc,
                                              kMemTempJobAlloc, kMemBaseObject};
                std::vector<std::pair<unsigned char*, MemoryLabel>> live;
                for (int i = 0; i < 3000; ++i)
                {
                    // Adding t shifts each thread's start, so at the same step the four threads
                    // use different labels, and each thread cycles through all five.
                    MemoryLabel label = labels[(i + t) % 5];
                    auto* block = static_cast<unsigned char*>(
                        MemoryAllocate(32 + (i % 200), label, 16, "", __LINE__));
                    // Marks the block with its thread's number. If the same memory were given to
                    // two threads at once, the later mark would overwrite the earlier one.
                    block[0] = static_cast<unsigned char>(t);
                    live.push_back({block, label});
                    // The seventeenth entry triggers a free of the newest block. From then on 16
                    // older blocks stay live while each new one is allocated and freed in the same
                    // step.
                    if (live.size() > 16)
                    {
                        // Temporary blocks go last in, first out.
                        auto [old, oldLabel] = live.back();
                        if (old[0] != t)
                            corrupted.fetch_add(1);
                        MemoryFree(old, oldLabel);
                        live.pop_back();
                    }
                }
                // Drains newest first, so the temporary blocks leave this thread's stack in order
                // and it is empty before ThreadCleanup.
                while (!live.empty())
                {
                    MemoryFree(live.back().first, live.back().second);
                    live.pop_back();
                }
                router().ThreadCleanup();
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(defaultAllocator->GetAllocationCount(), before);
}
