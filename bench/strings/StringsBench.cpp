// Formatting and hashing throughput, each beside its plain baseline:
// FormatString beside snprintf into a stack buffer, every hash beside a byte
// sum over the same input.
#include "Runtime/Base/Strings/MurmurHash.h"
#include "Runtime/Base/Strings/SpookyHash.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Measures string formatting and three hashes on repeatable input, so that runs can be compared.
// The formatting pair uses the same format and arguments; the hash benchmarks and the byte sum
// take their length from the registered argument and fill the buffer through MakeInput before
// timing starts. MakeInput gives byte i the low eight bits of i * 131 + 7, so the bytes begin 7,
// 138, 13 and repeat after 256.
std::vector<std::uint8_t> MakeInput(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

void BM_SnprintfBaseline(benchmark::State& state)
{
    char buffer[256];
    int i = 0;
    for (auto _ : state)
    {
        // The counter changes the text in each pass, so the result cannot be computed once; i = 3
        // writes "frame 3 of 1000: 1.500".
        int n =
            std::snprintf(buffer, sizeof(buffer), "%s %d of %d: %.3f", "frame", i, 1000, i * 0.5);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        ++i;
    }
}
BENCHMARK(BM_SnprintfBaseline);

void BM_FormatString(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        // The returned string is made and destroyed inside the loop, so its storage cost counts,
        // which the stack buffer avoids.
        std::string s = FormatString("%s %d of %d: %.3f", "frame", i, 1000, i * 0.5);
        benchmark::DoNotOptimize(s.data());
        ++i;
    }
}
BENCHMARK(BM_FormatString);

void BM_ByteSumBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> input = MakeInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::uint32_t sum = 0;
        for (std::uint8_t b : input)
            sum += b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MurmurHash2(benchmark::State& state)
{
    std::vector<std::uint8_t> input = MakeInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash2(input.data(), input.size(), kMurmurSeedValueArray));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MurmurHash64A(benchmark::State& state)
{
    std::vector<std::uint8_t> input = MakeInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            MurmurHash64A(input.data(), input.size(), kMurmurSeedCollisionCell));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SpookyHash128(benchmark::State& state)
{
    std::vector<std::uint8_t> input = MakeInput(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        // Both words are seeds on entry and hash halves on return, so they are set again in every
        // pass to keep the work identical.
        std::uint64_t h1 = 1;
        std::uint64_t h2 = 2;
        SpookyHash128(input.data(), input.size(), &h1, &h2);
        benchmark::DoNotOptimize(h1);
        benchmark::DoNotOptimize(h2);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 16 and 100 bytes: short names and keys; 4096: the block form of SpookyHash.
#define ORVIX_HASH_SIZES Arg(16)->Arg(100)->Arg(4096)
// The macro starts with Arg, so it has to follow an arrow; each benchmark is registered for three
// sizes and reads its own from range(0).
BENCHMARK(BM_ByteSumBaseline)->ORVIX_HASH_SIZES;
BENCHMARK(BM_MurmurHash2)->ORVIX_HASH_SIZES;
BENCHMARK(BM_MurmurHash64A)->ORVIX_HASH_SIZES;
BENCHMARK(BM_SpookyHash128)->ORVIX_HASH_SIZES;
} // namespace

BENCHMARK_MAIN();
