// Controller constants: reading a constant of 200 states (10 transitions
// each, a 1D blend tree of three clips per state) with the plain and the
// byte-swapping reader, into a reservation of its size as a controller
// does, beside copying its bytes.
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr int kStateCount = 200;
constexpr int kTransitionsPerState = 10;

// What outlives the build: the serialized bytes, and the size a reader must reserve to rebuild the
// constant from them.
struct StoredConstant
{
    dynamic_array<std::uint8_t> bytes;
    std::uint32_t reservation = 0;
};

// Describes the controller, builds the constant in a local allocator and writes it to bytes. The
// built constant lives in that allocator, so only the bytes and the reservation size may leave
// this function.
StoredConstant WriteConstant()
{
    StartEngineBaseForTests();
    ControllerDescription description;
    // Has to cover the clip numbers used by the blend trees below, which are 0, 1 and 2.
    description.clipCount = 3;
    description.parameters = {{"Speed", kValueKindFloat, 0.0f, 0, false},
                              {"Go", kValueKindTrigger, 0.0f, 0, false}};
    StateMachineDescription machine;
    machine.name = "Base";
    for (int s = 0; s < kStateCount; ++s)
    {
        StateDescription state;
        state.name = "State" + std::to_string(s);
        MotionDescription motion;
        motion.kind = MotionDescription::kBlendTree;
        motion.parameter = "Speed";
        // Child c gets clip c and the value float(c), so the three children sit at 0, 1 and 2
        // along the Speed parameter.
        for (int c = 0; c < 3; ++c)
            motion.children.push_back(BlendChildDescription{c, float(c), 0.0f, 0.0f, ""});
        state.motions.push_back(motion);
        for (int t = 0; t < kTransitionsPerState; ++t)
        {
            TransitionDescription transition;
            // The modulo closes the states into a ring: State195 leads to State196 up to State199,
            // then to State0 up to State5. As t + 1 runs from 1 to 10, a state never leads to
            // itself and its ten destinations all differ.
            transition.destination = "State" + std::to_string((s + t + 1) % kStateCount);
            transition.conditions.push_back(ConditionDescription{1, "Go", 0.0f, 0.0f});
            // The second condition uses t as its value, so the transitions of one state differ in
            // more than their destination. In all there are 200 * 10 = 2,000 transitions with
            // 4,000 conditions.
            transition.conditions.push_back(ConditionDescription{3, "Speed", float(t), 0.0f});
            state.transitions.push_back(transition);
        }
        machine.states.push_back(state);
    }
    description.stateMachines.push_back(machine);
    // One layer with default settings, to go with the single state machine.
    description.layers.resize(1);

    kinevra::memory::ChainedAllocator allocator;
    std::map<std::uint32_t, std::string> names;
    std::string error;
    const BuiltControllerConstant built =
        BuildControllerConstant(description, allocator, names, error);
    StoredConstant stored;
    // Taken from the builder rather than from the byte count, since the constant in memory and its
    // stream need not have the same size.
    stored.reservation = built.reservationSize;
    MemoryCacheWriter cache(stored.bytes);
    BinaryWriter writer(kTransferNoFlags);
    writer.SetBlobAllocator(&allocator);
    writer.BeginWriting(cache);
    built.constant->Transfer(writer);
    writer.EndWriting();
    return stored;
}

// Every value of the stream is 4 bytes wide or a flag byte in a padded
// 4-byte group: reversing each group gives the other byte order (the flags
// land elsewhere in their group, which the benchmark does not mind).
dynamic_array<std::uint8_t> SwapWords(const dynamic_array<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> swapped;
    swapped.assign(bytes.data(), bytes.data() + bytes.size());
    // The bound i + 4 <= size leaves one to three trailing bytes as they are, and an input shorter
    // than four bytes comes back unchanged.
    for (std::size_t i = 0; i + 4 <= swapped.size(); i += 4)
    {
        // The outer pair is swapped, then the inner pair: 1 2 3 4 becomes 4 2 3 1, then 4 3 2 1.
        std::swap(swapped[i], swapped[i + 3]);
        std::swap(swapped[i + 1], swapped[i + 2]);
    }
    return swapped;
}

// Shared by both byte orders, so the two benchmarks run the same steps and differ only in the
// reader type and the bytes they are given.
template <class Reader>
void ReadConstant(benchmark::State& state, const dynamic_array<std::uint8_t>& bytes,
                  std::uint32_t reservation)
{
    kinevra::memory::ChainedAllocator allocator;
    for (auto _ : state)
    {
        // Reserve and Release bracket each iteration, so every read starts from a fresh
        // reservation and pays for getting and giving back its memory.
        allocator.Reserve(reservation);
        // The constant is placed in the reservation itself. No destructor is run on it; its memory
        // goes with the Release at the end of the iteration.
        auto* constant =
            ::new (allocator.Allocate(sizeof(ControllerConstant), 8)) ControllerConstant();
        MemoryCacheReader cache(bytes);
        // The flag comes from the reader type itself, so the flags and the compiled-in byte order
        // cannot disagree.
        Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags,
                      kMemBaseObject);
        // The reader gets the same allocator that holds the constant, and gets it before the
        // transfer, so that what the constant points to shares its lifetime.
        reader.SetBlobAllocator(&allocator);
        reader.BeginReading(cache, 0, bytes.size());
        constant->Transfer(reader);
        reader.EndReading();
        // The result is used before Release, while the constant's memory is still there.
        benchmark::DoNotOptimize(constant->m_StateMachineArray.GetOffset());
        allocator.Release();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
} // namespace

static void BM_ReadControllerConstant(benchmark::State& state)
{
    const StoredConstant stored = WriteConstant();
    ReadConstant<BinaryReader>(state, stored.bytes, stored.reservation);
}
BENCHMARK(BM_ReadControllerConstant)->Unit(benchmark::kMicrosecond);

static void BM_ReadControllerConstantSwapped(benchmark::State& state)
{
    const StoredConstant stored = WriteConstant();
    // The swapped bytes are a temporary that lives until the call returns, so the reference inside
    // stays valid. The swapping is done before the timed loop starts.
    ReadConstant<SwappedBinaryReader>(state, SwapWords(stored.bytes), stored.reservation);
}
BENCHMARK(BM_ReadControllerConstantSwapped)->Unit(benchmark::kMicrosecond);

// Baseline: copying the stored bytes.
static void BM_CopyControllerConstantBytes(benchmark::State& state)
{
    // Built in the same way as for the two readers, so the copy covers exactly as many bytes as
    // they read.
    const StoredConstant stored = WriteConstant();
    std::vector<std::uint8_t> copy(stored.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), stored.bytes.data(), stored.bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stored.bytes.size()));
}
BENCHMARK(BM_CopyControllerConstantBytes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
