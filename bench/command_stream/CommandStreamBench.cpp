// Command stream throughput, each beside its plain baseline: items carried
// from a producer thread to a consumer through the threaded ring (copied in
// and out, published after every item) beside a plain memcpy of the same
// bytes into a ring-sized block, and recording into a growable buffer that
// starts empty beside the same memcpy.
#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// At the largest item size one iteration moves 256 * 4096 = 1,048,576 bytes, exactly kRingBytes.
// At 16 bytes it moves 4,096, so the ring wraps only once in many iterations.
constexpr int kItemsPerIteration = 256;
constexpr std::uint32_t kRingBytes = 1u << 20;
constexpr std::uint32_t kItemAlignment = 16;

// Fills the payload with the low byte of i * 131 + 7, which runs 7, 138, 13 and so on. As 131 is
// odd, the pattern repeats only after 256 bytes.
std::vector<std::uint8_t> MakeInput(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

void SetBytes(benchmark::State& state, std::uint32_t itemBytes)
{
    // Counts payload only; the ring's tags and alignment padding are left out, so the rates
    // compare like with like. The cast comes first so that the product is worked out in 64 bits.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kItemsPerIteration * itemBytes);
}

void BM_MemcpyBaseline(benchmark::State& state)
{
    const std::uint32_t itemBytes = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> source = MakeInput(itemBytes);
    std::vector<std::uint8_t> ring(kRingBytes);
    std::size_t offset = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kItemsPerIteration; ++i)
        {
            // Wraps before an item would cross the end, so no copy is ever split or runs past the
            // block.
            if (offset + itemBytes > ring.size())
                offset = 0;
            std::memcpy(ring.data() + offset, source.data(), itemBytes);
            offset += itemBytes;
        }
        benchmark::ClobberMemory();
    }
    SetBytes(state, itemBytes);
}
BENCHMARK(BM_MemcpyBaseline)->Arg(16)->Arg(256)->Arg(4096);

void BM_ThreadedRing(benchmark::State& state)
{
    const std::uint32_t itemBytes = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> source = MakeInput(itemBytes);
    CommandStreamBuffer buffer;
    if (!buffer.Create(CommandStreamBuffer::kModeThreaded, kRingBytes))
    {
        state.SkipWithError("could not create the ring");
        return;
    }

    // Each item: a tag (1 on the producer's last item), then the payload.
    std::atomic<bool> stop{false};
    // The thread captures locals by reference, so every path after this point must reach the join
    // before they go out of scope. The early return above is taken before the thread exists.
    std::thread producer(
        [&]
        {
            for (;;)
            {
                // The flag is read once per item, so the tag written and the decision to leave the
                // loop agree. Relaxed order is enough because the flag guards no other data.
                std::uint32_t last = stop.load(std::memory_order_relaxed) ? 1 : 0;
                buffer.WriteValue(last);
                std::memcpy(buffer.GetWritePointer(itemBytes, kItemAlignment), source.data(),
                            itemBytes);
                buffer.SendWriteSignal();
                if (last != 0)
                    break;
            }
        });

    std::vector<std::uint8_t> destination(itemBytes);
    std::uint32_t tag = 0;
    auto consumeOne = [&]
    {
        // Reads must mirror the producer's writes in order, size and alignment: first the tag,
        // then the payload at 16 bytes. The payload is copied out before its space is released.
        buffer.ReadValue(tag);
        std::memcpy(destination.data(), buffer.GetReadPointer(itemBytes, kItemAlignment),
                    itemBytes);
        buffer.ReleaseReadData();
    };
    for (auto _ : state)
    {
        for (int i = 0; i < kItemsPerIteration; ++i)
            consumeOne();
        benchmark::DoNotOptimize(destination.data());
    }
    stop.store(true);
    // The producer may be ahead by many items or waiting for room, so joining straight away could
    // hang. Reading on until the tag is 1 lets it write its last item and leave. These items are
    // not in the byte count.
    do
        consumeOne();
    while (tag == 0);
    producer.join();
    SetBytes(state, itemBytes);
}
// Wall time is used because the work is shared by two threads; the CPU time of the consumer alone
// would miss the producer.
BENCHMARK(BM_ThreadedRing)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

void BM_GrowableRecording(benchmark::State& state)
{
    const std::uint32_t itemBytes = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> source = MakeInput(itemBytes);
    for (auto _ : state)
    {
        // A new buffer in each iteration puts the growth from empty, and the freeing, inside the
        // measured time.
        CommandStreamBuffer recording;
        recording.Create(CommandStreamBuffer::kModeGrowable, 0);
        for (int i = 0; i < kItemsPerIteration; ++i)
            std::memcpy(recording.GetWritePointer(itemBytes, kItemAlignment), source.data(),
                        itemBytes);
        benchmark::DoNotOptimize(recording.GetBuffer());
    }
    SetBytes(state, itemBytes);
}
BENCHMARK(BM_GrowableRecording)->Arg(16)->Arg(256)->Arg(4096);
} // namespace

BENCHMARK_MAIN();
