// Mesh compression on a 10,000-vertex mesh (positions, normals, tangents,
// colours, one UV set, bone weights): compressing and decompressing at levels
// 1 to 3 beside writing and reading the same mesh raw, and packing and
// unpacking a million floats beside memcpy of the same bytes.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Meshes/Mesh/CompressedMesh.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/PackedBitVector/PackedBitVector.h"
#include "tests/Support/CountingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The mesh benchmarks serialise one synthetic mesh to memory and back through the engine's own
// transfer code, with the compression level as the benchmark argument. NewMesh starts the engine
// on first use, so it must run before any other object is created. Reading prepares its bytes with
// one untimed write and then loads them repeatedly into a single mesh. The packing benchmarks need
// no mesh: they share one generated float array and report throughput in unpacked bytes, so their
// figures compare directly with memcpy.
constexpr std::uint32_t kVertexCount = 10000;
constexpr std::size_t kFloatCount = 1000000;

void Start()
{
    // The initialiser of a local static runs once, however many benchmarks call this. Keep the
    // order of the steps: classes are registered before they are initialised, and the message
    // table is created before their post-initialisation and built after it.
    static const bool s_Started = [] {
        RunStartupCallbacks();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        CreateMessageDispatchTable();
        PostInitializeAllClasses();
        BuildMessageDispatchTable();
        // Both setters get the same test device, so mesh code finds one without a real graphics
        // context.
        auto* device = new CountingDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return true;
    }();
    (void)s_Started;
}

Mesh* NewMesh()
{
    Start();
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    // Colour is part of the vertex layout, but the float fills below don't write it.
    const std::uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                   (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                                   (1u << kShaderChannelTangent);
    mesh->ResizeVertices(kVertexCount, channels);
    auto fill = [&](int channel, int dimension) {
        const VertexChannelPointer p = mesh->GetChannelPointer(channel, kVertexFormatFloat, dimension);
        for (std::uint32_t v = 0; v < kVertexCount; ++v)
        {
            // The stride is in bytes and may span other channels, so the step is taken on a byte
            // pointer before the cast to float.
            float* f = reinterpret_cast<float*>(static_cast<std::uint8_t*>(p.pointer) + std::size_t(v) * p.stride);
            // Smooth waves with a different frequency per component: vertex 1000 gets sin(1),
            // sin(2), sin(3).
            for (int k = 0; k < dimension; ++k)
                f[k] = std::sin(0.001f * float(v * (k + 1)));
        }
    };
    fill(kShaderChannelVertex, 3);
    fill(kShaderChannelNormal, 3);
    fill(kShaderChannelTexCoord0, 2);
    fill(kShaderChannelTangent, 4);
    SharedMeshData& data = mesh->GetWritableMeshData();
    // Two bytes per index. The highest index, 9999, fits in 16 bits.
    data.indexBuffer.resize(std::size_t(kVertexCount) * 2);
    auto* indices = reinterpret_cast<std::uint16_t*>(data.indexBuffer.data());
    for (std::uint32_t i = 0; i < kVertexCount; ++i)
        indices[i] = static_cast<std::uint16_t>(i);
    // Rounded down to whole triangles: 10000 leaves a remainder of 1, so 9999 indices are used and
    // the last is left over.
    data.subMeshes[0].indexCount = kVertexCount - kVertexCount % 3;
    data.skin.resize(kVertexCount);
    // The four weights add up to 1, and each vertex uses the same four bones.
    for (std::uint32_t v = 0; v < kVertexCount; ++v)
        data.skin[v] = {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}};
    return mesh;
}

void Free(Mesh* mesh)
{
    // Must come first, while the object still exists; the next call destroys it.
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}

void ReadInto(Mesh& mesh, const dynamic_array<std::uint8_t>& bytes)
{
    // The reader works on the caller's bytes, which must stay unchanged until EndReading. The
    // flags match those used for writing, so both sides agree on the layout.
    MemoryCacheReader cache(bytes);
    BinaryReader reader(kTransferNoFlags, kMemBaseObject);
    reader.BeginReading(cache, 0, bytes.size());
    mesh.Transfer(reader);
    reader.EndReading();
}

std::vector<float> Floats()
{
    std::vector<float> values(kFloatCount);
    for (std::size_t i = 0; i < kFloatCount; ++i)
        values[i] = std::sin(0.001f * float(i)) * 100.0f;
    return values;
}
} // namespace

// Level 0 writes raw: the baseline of the compressing writes.
static void BM_WriteMesh(benchmark::State& state)
{
    Mesh* mesh = NewMesh();
    mesh->SetMeshCompression(static_cast<std::uint8_t>(state.range(0)));
    for (auto _ : state)
    {
        // A new buffer per iteration, so each write starts empty and the cost of growing it is
        // included.
        dynamic_array<std::uint8_t> bytes;
        WriteObjectToMemory(*mesh, bytes, kTransferNoFlags);
        benchmark::DoNotOptimize(bytes.data());
    }
    Free(mesh);
}
BENCHMARK(BM_WriteMesh)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

static void BM_ReadMesh(benchmark::State& state)
{
    Mesh* source = NewMesh();
    source->SetMeshCompression(static_cast<std::uint8_t>(state.range(0)));
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(*source, bytes, kTransferNoFlags);
    // The serialised bytes are all that the loop needs, so the source can go before timing starts.
    Free(source);
    // Relies on the earlier NewMesh call having started the engine. The same mesh is read into
    // each time, so from the second pass on, a read replaces data that is already loaded.
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    for (auto _ : state)
    {
        ReadInto(*mesh, bytes);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
    }
    Free(mesh);
}
BENCHMARK(BM_ReadMesh)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

static void BM_PackFloats(benchmark::State& state)
{
    const std::vector<float> values = Floats();
    for (auto _ : state)
    {
        // Constructed inside the loop so that each pass packs into an empty vector.
        PackedFloatVector vector;
        PackedBitVector::PackFloats(vector, values.data(), 1, 4, static_cast<int>(kFloatCount), 16, false);
        benchmark::DoNotOptimize(vector.m_Data.data());
    }
    // Counts the source floats, 4,000,000 bytes per pass, not the smaller packed size.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFloatCount * 4);
}
BENCHMARK(BM_PackFloats)->Unit(benchmark::kMicrosecond);

static void BM_UnpackFloats(benchmark::State& state)
{
    const std::vector<float> values = Floats();
    PackedFloatVector vector;
    // Packed once, untimed, with the same settings as BM_PackFloats.
    PackedBitVector::PackFloats(vector, values.data(), 1, 4, static_cast<int>(kFloatCount), 16, false);
    std::vector<float> out(kFloatCount);
    for (auto _ : state)
    {
        PackedBitVector::UnpackFloats(vector, out.data(), 1, 4, 0, -1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFloatCount * 4);
}
BENCHMARK(BM_UnpackFloats)->Unit(benchmark::kMicrosecond);

// Baseline: copying the same floats.
static void BM_MemcpyFloats(benchmark::State& state)
{
    const std::vector<float> values = Floats();
    std::vector<float> out(kFloatCount);
    for (auto _ : state)
    {
        std::memcpy(out.data(), values.data(), kFloatCount * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFloatCount * 4);
}
BENCHMARK(BM_MemcpyFloats)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
