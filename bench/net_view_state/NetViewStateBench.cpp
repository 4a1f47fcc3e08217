// The cost of the compressed view-ID form and of delta-packing view state,
// each beside copying the same values with memcpy.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Times view IDs going through a bit stream and back, and float records being packed against a
// previous record, each followed by a memcpy loop over equal values. The benchmarks share nothing
// but the constants, and each prepares its own buffers. Results are passed to DoNotOptimize so
// that the compiler has to produce them.
constexpr int kViewIDs = 100000;
constexpr int kRecords = 10000;
constexpr int kFloatsPerRecord = 10;

void BM_ViewIDCompressedWriteRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        RakNet::BitStream stream;
        // The largest value is 99,999 * 7 = 699,993, which fits in 20 bits, so the mask starts to
        // matter only if kViewIDs grows.
        for (int i = 0; i < kViewIDs; ++i)
            NetworkViewID::Allocated(std::uint32_t(i * 7) & 0xFFFFF).Write(stream);
        NetworkViewID id;
        std::uint64_t sum = 0;
        // No count is kept: the loop relies on Read returning false once the stream is used up.
        while (NetworkViewID::Read(stream, id))
            sum += id.id;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ViewIDCompressedWriteRead);

void BM_ViewIDMemcpyBaseline(benchmark::State& state)
{
    // 12 stands for the size of a NetworkViewID in the buffer, the offsets and both copies, so a
    // change to its layout must be carried through all of them.
    std::vector<std::uint8_t> buffer(std::size_t(kViewIDs) * 12);
    for (auto _ : state)
    {
        for (int i = 0; i < kViewIDs; ++i)
        {
            const NetworkViewID id = NetworkViewID::Allocated(std::uint32_t(i * 7) & 0xFFFFF);
            std::memcpy(buffer.data() + std::size_t(i) * 12, &id, 12);
        }
        std::uint64_t sum = 0;
        for (int i = 0; i < kViewIDs; ++i)
        {
            NetworkViewID id;
            std::memcpy(&id, buffer.data() + std::size_t(i) * 12, 12);
            sum += id.id;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ViewIDMemcpyBaseline);

void BM_PackTransformRecordsWithDelta(benchmark::State& state)
{
    // Ten zero floats, never updated, so each record is packed against the same base.
    std::vector<std::uint8_t> previous(kFloatsPerRecord * 4, 0);
    for (auto _ : state)
    {
        RakNet::BitStream stream;
        std::vector<std::uint8_t> next;
        for (int record = 0; record < kRecords; ++record)
        {
            // next holds just the current record, while the stream keeps growing over all 10,000.
            next.clear();
            NetworkStatePacker packer(stream, &next, previous.data(), previous.size(), false);
            for (int f = 0; f < kFloatsPerRecord; ++f)
            {
                // Record 8 gives 8 % 7 = 1 and so 0.5 to 9.5. In every seventh record, starting
                // with record 0, the first float is 0 and equals the base.
                float value = float(record % 7) * 0.5f + float(f);
                packer.PackFloat(value, 0.0001f);
            }
        }
        benchmark::DoNotOptimize(stream.GetNumberOfBitsUsed());
        benchmark::DoNotOptimize(next.data());
    }
}
BENCHMARK(BM_PackTransformRecordsWithDelta);

void BM_CopyTransformRecordsBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> buffer(std::size_t(kRecords) * kFloatsPerRecord * 4);
    for (auto _ : state)
    {
        for (int record = 0; record < kRecords; ++record)
            for (int f = 0; f < kFloatsPerRecord; ++f)
            {
                const float value = float(record % 7) * 0.5f + float(f);
                // Records lie back to back: record 2, float 3 goes to byte (20 + 3) * 4 = 92.
                std::memcpy(buffer.data() + (std::size_t(record) * kFloatsPerRecord + f) * 4,
                            &value, 4);
            }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_CopyTransformRecordsBaseline);
} // namespace

BENCHMARK_MAIN();
