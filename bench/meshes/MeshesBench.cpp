// Mesh data paths on 65,535 vertices, each beside its plain baseline in the
// same run: adding a channel (VertexData::Resize) beside an interleaving loop
// that copies each vertex into a wider stride, and uploading a strip mesh and
// copy on write beside memcpy of the same bytes.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr std::uint32_t kVertexCount = 65535;
constexpr std::uint32_t kVertex = 1u << kShaderChannelVertex;
constexpr std::uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr std::uint32_t kColor = 1u << kShaderChannelColor;
constexpr std::uint32_t kUV0 = 1u << kShaderChannelTexCoord0;

// Takes uploads without copying them anywhere: only the mesh's own work counts.
class UploadDevice : public CountingDevice
{
public:
    IndexBuffer* CreateIndexBuffer() override { return &m_Index; }
    void DeleteIndexBuffer(IndexBuffer*) override {}
    void UpdateVertexBuffer(VertexBuffer*, int, int, std::size_t size, const void* data, std::uint32_t) override
    {
        benchmark::DoNotOptimize(data);
        bytes += size;
    }
    void UpdateIndexBuffer(IndexBuffer*, int, int, std::size_t size, const void* data, std::uint32_t) override
    {
        benchmark::DoNotOptimize(data);
        bytes += size;
    }
    std::size_t bytes = 0;

private:
    IndexBuffer m_Index;
};

UploadDevice& Device()
{
    static UploadDevice* s_Device = [] {
        StartEngineBaseForTests();
        auto* device = new UploadDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

// Position, normal and uv in one stream (32 bytes a vertex), filled.
void FillSource(VertexData& data)
{
    data.Resize(kVertexCount, kVertex | kNormal | kUV0, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    for (std::uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = static_cast<std::uint8_t>(i * 7);
}

// A readable strip mesh of kVertexCount vertices and as many indices.
Mesh* NewStripMesh()
{
    Device();
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    mesh->ResizeVertices(kVertexCount, kVertex | kNormal | kUV0);
    SharedMeshData& data = mesh->GetWritableMeshData();
    data.indexBuffer.resize(2 * std::size_t(kVertexCount));
    auto* indices = reinterpret_cast<std::uint16_t*>(data.indexBuffer.data());
    for (std::uint32_t i = 0; i < kVertexCount; ++i)
        indices[i] = static_cast<std::uint16_t>(i);
    data.subMeshes[0].topology = kPrimitiveTriangleStrip;
    data.subMeshes[0].indexCount = kVertexCount;
    return mesh;
}

std::size_t MeshBytes(const Mesh& mesh)
{
    return mesh.GetVertexData().GetDataSize() + mesh.GetMeshData().indexBuffer.size();
}
} // namespace

static void BM_AddColorChannel_VertexDataResize(benchmark::State& state)
{
    Device();
    VertexData source;
    FillSource(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        VertexData data(source, kAllShaderChannelsMask);
        state.ResumeTiming();
        data.Resize(kVertexCount, kColor, 0, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
        benchmark::DoNotOptimize(data.GetDataPtr());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_AddColorChannel_VertexDataResize);

// The same work by hand: a new block, then each vertex's position and normal,
// a zero colour and the uv written at the wider stride.
static void BM_AddColorChannel_InterleavingLoop(benchmark::State& state)
{
    Device();
    VertexData source;
    FillSource(source);
    const std::uint8_t* from = source.GetDataPtr();
    for (auto _ : state)
    {
        std::vector<std::uint8_t> to(std::size_t(kVertexCount) * 36 + 16);
        for (std::uint32_t v = 0; v < kVertexCount; ++v)
        {
            const std::uint8_t* in = from + std::size_t(v) * 32;
            std::uint8_t* out = to.data() + std::size_t(v) * 36;
            std::memcpy(out, in, 24);
            std::memset(out + 24, 0, 4);
            std::memcpy(out + 28, in + 24, 8);
        }
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_AddColorChannel_InterleavingLoop);

static void BM_UploadStripMesh(benchmark::State& state)
{
    Mesh* mesh = NewStripMesh();
    for (auto _ : state)
    {
        mesh->SetChannelsDirty(kVertex, true);
        mesh->UploadMeshData();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * MeshBytes(*mesh));
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}
BENCHMARK(BM_UploadStripMesh);

static void BM_CopyOnWrite(benchmark::State& state)
{
    Mesh* mesh = NewStripMesh();
    for (auto _ : state)
    {
        // A render-thread holder forces the next edit to copy the record.
        SharedMeshData* held = mesh->AcquireSharedMeshData();
        mesh->UnshareMeshData();
        held->Release(kMemVertexData);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * MeshBytes(*mesh));
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}
BENCHMARK(BM_CopyOnWrite);

// The baseline of both: one memcpy of the mesh's vertex and index bytes.
static void BM_MemcpyMeshBytes(benchmark::State& state)
{
    Mesh* mesh = NewStripMesh();
    const std::size_t size = MeshBytes(*mesh);
    std::vector<std::uint8_t> from(size, 1);
    std::vector<std::uint8_t> to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}
BENCHMARK(BM_MemcpyMeshBytes);

BENCHMARK_MAIN();
