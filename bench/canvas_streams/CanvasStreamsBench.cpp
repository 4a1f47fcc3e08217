// The canvas vertex streams through their bindings: 10,000 UIVertex records
// split into the six channel lists, sequential indices made, and the records
// joined back through them; beside a memcpy of the vertex bytes out and back.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using OrvixEngine::UIVertex;
template <class T> using BenchList = System::Collections::Generic::List<T>;

constexpr int kStreamVertices = 10000;

using StreamSplitBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                                 ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);
using StreamIndicesBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr);
using StreamJoinBody = void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr,
                                ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr);

// Static storage: the collector scans it, so the lists stay alive.
BenchList<UIVertex>* s_Vertices = nullptr;
// Receives the joined records. It is separate from the source list, so the start-up check can
// compare the two.
BenchList<UIVertex>* s_Joined = nullptr;
BenchList<OrvixEngine::Vector3>* s_Positions = nullptr;
BenchList<OrvixEngine::Color32>* s_Colors = nullptr;
BenchList<OrvixEngine::Vector2>* s_Uv0s = nullptr;
BenchList<OrvixEngine::Vector2>* s_Uv1s = nullptr;
BenchList<OrvixEngine::Vector3>* s_Normals = nullptr;
BenchList<OrvixEngine::Vector4>* s_Tangents = nullptr;
BenchList<std::int32_t>* s_Indices = nullptr;
// Native entry points of the bindings, null until StartCanvasStreams has looked them up by name.
StreamSplitBody s_Split = nullptr;
StreamIndicesBody s_MakeIndices = nullptr;
StreamJoinBody s_Join = nullptr;

// Computed in 64 bits, since it is multiplied by the iteration count for the throughput figures.
constexpr std::int64_t kStreamBytes = std::int64_t(kStreamVertices) * std::int64_t(sizeof(UIVertex));

// Each iteration makes a full round trip: the records are split into channel lists, indices are
// generated for them, and the join reads both to write the records again.
void BM_SplitAndJoinUIVertexStreams(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Every parameter has the same pointer type, so the compiler cannot notice swapped lists.
        // The order is positions, colours, uv0, uv1, normals, tangents, and the join takes the
        // same order with the indices last.
        s_Split(s_Vertices, s_Positions, s_Colors, s_Uv0s, s_Uv1s, s_Normals, s_Tangents);
        s_MakeIndices(s_Vertices, s_Indices);
        s_Join(s_Joined, s_Positions, s_Colors, s_Uv0s, s_Uv1s, s_Normals, s_Tangents, s_Indices);
        // Exposing the array pointer and then clobbering memory makes the compiler treat the
        // joined records as read, so the work cannot be dropped.
        benchmark::DoNotOptimize(s_Joined->m_Items);
        benchmark::ClobberMemory();
    }
    // The factor of two counts the vertex bytes once on the way out and once on the way back, as
    // the memcpy benchmark does, so the two rates can be compared.
    state.SetBytesProcessed(state.iterations() * 2 * kStreamBytes);
}
BENCHMARK(BM_SplitAndJoinUIVertexStreams)->Unit(benchmark::kMicrosecond);

// The same vertex bytes copied out and back.
void BM_MemcpyVertexBytesOutAndBack(benchmark::State& state)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kStreamBytes));
    for (auto _ : state)
    {
        // Both lists must already hold kStreamVertices records; main runs no benchmark unless
        // StartCanvasStreams has confirmed that.
        std::memcpy(out.data(), s_Vertices->m_Items->Data(), std::size_t(kStreamBytes));
        // A barrier after each copy keeps the compiler from merging the two or skipping the
        // intermediate buffer.
        benchmark::ClobberMemory();
        std::memcpy(s_Joined->m_Items->Data(), out.data(), std::size_t(kStreamBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kStreamBytes);
}
BENCHMARK(BM_MemcpyVertexBytesOutAndBack)->Unit(benchmark::kMicrosecond);

// Creates the list with no room reserved, so its array is first allocated when a binding fills it.
template <class T> BenchList<T>* NewBenchList()
{
    return ScriptNew<BenchList<T>>(0);
}

// Prepares everything the benchmarks share and proves the round trip once. The scripting manager
// has to run before bindings are registered, and they must be registered before they can be looked
// up.
bool StartCanvasStreams()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    // The lookup yields a const void pointer, and reinterpret_cast may not drop const, hence the
    // inner const_cast. Nothing checks the function type against the binding, so the alias must be
    // kept in step with it by hand.
    s_Split = reinterpret_cast<StreamSplitBody>(const_cast<void*>(
        ResolveInternalCall("OrvixEngine.CanvasRenderer::SplitUIVertexStreamsInternal")));
    // The lookup goes by the exact string, so the name has to stay spelled as it was registered.
    s_MakeIndices = reinterpret_cast<StreamIndicesBody>(const_cast<void*>(
        ResolveInternalCall("OrvixEngine.CanvasRenderer::SplitIndiciesStreamsInternal")));
    s_Join = reinterpret_cast<StreamJoinBody>(const_cast<void*>(
        ResolveInternalCall("OrvixEngine.CanvasRenderer::CreateUIVertexStreamInternal")));
    if (s_Split == nullptr || s_MakeIndices == nullptr || s_Join == nullptr)
        return false;
    // Room for all records up front, so the Add calls below do not have to grow the array.
    s_Vertices = ScriptNew<BenchList<UIVertex>>(kStreamVertices);
    for (int i = 0; i < kStreamVertices; ++i)
    {
        // The values vary with i, so records that end up in the wrong place show in the final
        // comparison. Record 300 has position (300, 301, 302), colour bytes 44, 1, 7, 255 and uv0
        // (150, 75).
        const float f = float(i);
        UIVertex v;
        v.position = {f, f + 1, f + 2};
        v.normal = {0, 0, -1};
        v.color = {std::uint8_t(i), std::uint8_t(i >> 8), 7, 255};
        v.uv0 = {f * 0.5f, f * 0.25f};
        v.uv1 = {0, 1};
        v.tangent = {1, 0, 0, -1};
        s_Vertices->Add(v);
    }
    s_Joined = ScriptNew<BenchList<UIVertex>>(kStreamVertices);
    s_Positions = NewBenchList<OrvixEngine::Vector3>();
    s_Colors = NewBenchList<OrvixEngine::Color32>();
    s_Uv0s = NewBenchList<OrvixEngine::Vector2>();
    s_Uv1s = NewBenchList<OrvixEngine::Vector2>();
    s_Normals = NewBenchList<OrvixEngine::Vector3>();
    s_Tangents = NewBenchList<OrvixEngine::Vector4>();
    s_Indices = NewBenchList<std::int32_t>();
    // One round first: the lists grow once, then every measured round
    // writes into the arrays they hold.
    s_Split(s_Vertices, s_Positions, s_Colors, s_Uv0s, s_Uv1s, s_Normals, s_Tangents);
    s_MakeIndices(s_Vertices, s_Indices);
    s_Join(s_Joined, s_Positions, s_Colors, s_Uv0s, s_Uv1s, s_Normals, s_Tangents, s_Indices);
    // The size is tested first, so memcmp reads only records that the join wrote. The match must
    // be exact to the byte, which holds only if each channel is copied unchanged.
    return s_Joined->m_Size == kStreamVertices &&
           std::memcmp(s_Joined->m_Items->Data(), s_Vertices->m_Items->Data(), std::size_t(kStreamBytes)) == 0;
}
} // namespace

// A hand-written main replaces BENCHMARK_MAIN because the scripting manager and the lists must
// exist before the first benchmark and be stopped after the last. A failed start or round trip
// exits with 1.
int main(int argc, char** argv)
{
    if (!StartCanvasStreams())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
