// The CPU mesh work of the renderers, each beside its plain baseline in the
// same run:
//   - CombineInstanceVertices of 100 meshes of 1,000 vertices (position,
//     normal, colour, uv0), moved into place, beside memcpy of the combined
//     mesh's vertex bytes;
//   - CpuSkinningJob::Execute over 10,000 two-bone vertices (position and
//     normal): through the packed vector kernels, and through the strided
//     kernels (a 32-byte layout with a colour, which the packed kernels
//     decline); the two kernel families called directly on the same packed
//     vertices; and a plain scalar loop doing the same arithmetic.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/StaticBatching/CombineInstances.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Mesh/SharedMeshData.h"
#include "Runtime/Meshes/Skinning/CpuSkinningJob.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Compares mesh combining and two-bone skinning with plain baselines on fixed, generated data. The
// combining benchmark builds its own source meshes and deletes them; the skinning benchmarks share
// one SkinBenchData, whose bones, influences and vertices stay constant and whose output buffer
// each of them overwrites. Both paths go through BatchBenchDevice first, which starts the engine
// and installs the counting device before a mesh or a job is created. Throughput is reported in
// vertex bytes for combining and in vertices for skinning, so a figure compares only with those of
// its own group.
constexpr int kBatchMeshCount = 100;
constexpr std::uint32_t kBatchMeshVertices = 1000;
constexpr int kSkinVertexCount = 10000;
constexpr int kSkinBones = 8;

CountingDevice& BatchBenchDevice()
{
    static CountingDevice* s_Device = [] {
        StartEngineBaseForTests();
        auto* device = new CountingDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return device;
    }();
    return *s_Device;
}

Mesh* NewBatchSourceMesh()
{
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colours;
    std::vector<float> uv;
    for (std::uint32_t v = 0; v < kBatchMeshVertices; ++v)
    {
        // Lays the vertices out as a 10 by 10 by 10 grid: vertex 237 is at (7, 3, 2).
        positions.push_back(Vector3f(float(v % 10), float(v / 10 % 10), float(v / 100)));
        normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
        colours.push_back({std::uint8_t(v), 20, 30, 255});
        uv.push_back(float(v) / 1000.0f);
        uv.push_back(0.5f);
    }
    mesh->SetVertices(positions.data(), kBatchMeshVertices);
    mesh->SetNormals(normals.data(), kBatchMeshVertices);
    mesh->SetColors32(colours.data(), kBatchMeshVertices);
    // Two floats a vertex; with 12 bytes of position, 12 of normal and 4 of colour this gives the
    // 36-byte vertex that the memcpy baseline assumes.
    mesh->SetUV(0, uv.data(), 2, kBatchMeshVertices);
    return mesh;
}

void DeleteBatchMesh(Mesh* mesh)
{
    mesh->PrepareForDelete();
    DeleteObjectMemory(mesh);
}

struct SkinBenchData
{
    std::vector<Matrix4x4f> bones;
    std::vector<BoneInfluence2> influences;
    std::vector<std::uint8_t> packed;  // 24 bytes a vertex
    std::vector<std::uint8_t> wide;    // 32: position, colour, normal, colour
    std::vector<std::uint8_t> output;

    SkinBenchData()
    {
        for (int b = 0; b < kSkinBones; ++b)
        {
            Matrix4x4f m;
            m.SetIdentity();
            // Bones differ in x scale and offset and share a shear term: bone 2 scales x by 1.2
            // and moves by (2, 0, -1). The bottom row stays that of the identity, so the scalar
            // loop can leave it out.
            m.Get(0, 0) = 1.0f + 0.1f * float(b);
            m.Get(1, 0) = 0.2f;
            m.Get(0, 3) = float(b);
            m.Get(2, 3) = -0.5f * float(b);
            bones.push_back(m);
        }
        packed.resize(std::size_t(kSkinVertexCount) * 24);
        wide.resize(std::size_t(kSkinVertexCount) * 32);
        // Sized for the 32-byte layout, so it also holds the 24-byte results: 320,000 bytes
        // against 240,000.
        output.resize(wide.size());
        for (int v = 0; v < kSkinVertexCount; ++v)
        {
            // The second bone is three further on, modulo eight, so the two always differ, and the
            // weights sum to 1: vertex 6 uses bones 6 and 1.
            influences.push_back({{0.25f, 0.75f}, {v % kSkinBones, (v + 3) % kSkinBones}});
            const float vertex[6] = {float(v % 100), float(v / 100), 1.0f, 0.0f, 1.0f, 0.0f};
            std::memcpy(&packed[std::size_t(v) * 24], vertex, 24);
            std::memcpy(&wide[std::size_t(v) * 32], vertex, 12);
            std::memset(&wide[std::size_t(v) * 32 + 12], 0x7F, 4);
            // The same six floats go into both layouts, but here the normal starts at byte 16
            // rather than 12, which is the normalOffset the wide job is given.
            std::memcpy(&wide[std::size_t(v) * 32 + 16], vertex + 3, 12);
            std::memset(&wide[std::size_t(v) * 32 + 28], 0x7F, 4);
        }
    }
};

SkinBenchData& SkinData()
{
    static SkinBenchData* s_Data = [] {
        BatchBenchDevice();
        return new SkinBenchData();
    }();
    return *s_Data;
}

// Bone matrices are copied into the job, while influences, source and output are only pointed at,
// so the data must outlive it. The caller releases the job with CpuSkinningJob::Destroy. Stride
// and normal offset must describe the chosen buffer, or vertices would be read at wrong positions.
CpuSkinningJob* NewSkinBenchJob(SkinBenchData& data, bool wide)
{
    CpuSkinningJob* job = CpuSkinningJob::Create(kSkinBones, 0);
    std::memcpy(job->skinMatrices, data.bones.data(), sizeof(Matrix4x4f) * kSkinBones);
    job->boneCount = kSkinBones;
    job->bonesPerVertex = 2;
    job->boneInfluences = data.influences.data();
    job->source = wide ? data.wide.data() : data.packed.data();
    job->output = data.output.data();
    job->inputStride = job->outputStride = wide ? 32 : 24;
    job->normalOffset = wide ? 16 : 12;
    job->hasNormals = true;
    job->vertexCount = kSkinVertexCount;
    return job;
}
} // namespace

static void BM_CombineInstanceVertices(benchmark::State& state)
{
    BatchBenchDevice();
    std::vector<Mesh*> meshes;
    std::vector<CombineInstance> instances(kBatchMeshCount);
    for (int i = 0; i < kBatchMeshCount; ++i)
    {
        meshes.push_back(NewBatchSourceMesh());
        instances[std::size_t(i)].mesh = meshes.back();
        instances[std::size_t(i)].transform.SetIdentity();
        // A source grid is 9 wide, so steps of 10 in x keep the meshes apart: mesh 3 covers 30 to
        // 39.
        instances[std::size_t(i)].transform.Get(0, 3) = float(10 * i);
    }
    Mesh* combined = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    for (auto _ : state)
    {
        // The same target is refilled in every iteration, so creating and deleting meshes stays
        // outside the timing.
        CombineInstanceVertices(instances.data(), instances.size(), "Combined Mesh", *combined, true);
        benchmark::DoNotOptimize(combined->GetVertexData().GetDataPtr());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * combined->GetVertexData().GetDataSize());
    DeleteBatchMesh(combined);
    for (Mesh* mesh : meshes)
        DeleteBatchMesh(mesh);
}
BENCHMARK(BM_CombineInstanceVertices);

// The baseline: the combined mesh's vertex bytes (36 a vertex) copied once.
static void BM_MemcpyCombinedVertexBytes(benchmark::State& state)
{
    const std::size_t size = std::size_t(kBatchMeshCount) * kBatchMeshVertices * 36;
    // Both buffers are written before the loop, so first-touch page faults are not part of the
    // copy of 3,600,000 bytes.
    std::vector<std::uint8_t> from(size, 1);
    std::vector<std::uint8_t> to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_MemcpyCombinedVertexBytes);

static void BM_CpuSkinningJobExecute_VectorKernels(benchmark::State& state)
{
    SkinBenchData& data = SkinData();
    CpuSkinningJob* job = NewSkinBenchJob(data, false);
    for (auto _ : state)
    {
        CpuSkinningJob::Execute(*job);
        benchmark::DoNotOptimize(data.output.data());
    }
    CpuSkinningJob::Destroy(job);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSkinVertexCount);
}
BENCHMARK(BM_CpuSkinningJobExecute_VectorKernels);

static void BM_CpuSkinningJobExecute_StridedKernels(benchmark::State& state)
{
    SkinBenchData& data = SkinData();
    CpuSkinningJob* job = NewSkinBenchJob(data, true);
    for (auto _ : state)
    {
        CpuSkinningJob::Execute(*job);
        benchmark::DoNotOptimize(data.output.data());
    }
    CpuSkinningJob::Destroy(job);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSkinVertexCount);
}
BENCHMARK(BM_CpuSkinningJobExecute_StridedKernels);

static void BM_SkinVertices2PN_Vector(benchmark::State& state)
{
    SkinBenchData& data = SkinData();
    for (auto _ : state)
    {
        // Calls the kernel without a job, so the gap to the Execute benchmark shows what the job
        // adds around it.
        SkinVertices2PN(data.bones.data(), data.packed.data(), data.packed.data() + data.packed.size(),
                        data.influences.data(), data.output.data());
        benchmark::DoNotOptimize(data.output.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSkinVertexCount);
}
BENCHMARK(BM_SkinVertices2PN_Vector);

static void BM_SkinVertices2PN_Strided(benchmark::State& state)
{
    SkinBenchData& data = SkinData();
    const SkinVertexLayout layout{24, 24, 12, 24, kSkinBones};
    for (auto _ : state)
    {
        // Takes a vertex count and a layout where the packed kernel takes an end pointer; the
        // vertices, bones and output buffer stay the same, so the two figures compare the kernels
        // alone.
        SkinVerticesStrided2PN(data.bones.data(), data.packed.data(), data.influences.data(), data.output.data(),
                               kSkinVertexCount, layout);
        benchmark::DoNotOptimize(data.output.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSkinVertexCount);
}
BENCHMARK(BM_SkinVertices2PN_Strided);

// The baseline: per vertex the weighted matrix of its two bones, then the
// position as a point and the normal as a vector, plain scalar code.
static void BM_SkinTwoBones_ScalarLoop(benchmark::State& state)
{
    SkinBenchData& data = SkinData();
    for (auto _ : state)
    {
        for (int v = 0; v < kSkinVertexCount; ++v)
        {
            const BoneInfluence2& in = data.influences[std::size_t(v)];
            const float* a = data.bones[std::size_t(in.boneIndex[0])].m_Data;
            const float* b = data.bones[std::size_t(in.boneIndex[1])].m_Data;
            float m[16];
            // Vertex 0 blends bones 0 and 3 at 0.25 and 0.75, which gives an x scale of 1.225 and
            // an offset of (2.25, 0, -1.125).
            for (int e = 0; e < 16; ++e)
                m[e] = a[e] * in.weight[0] + b[e] * in.weight[1];
            float vertex[6];
            std::memcpy(vertex, &data.packed[std::size_t(v) * 24], 24);
            float out[6];
            for (int r = 0; r < 3; ++r)
            {
                // Elements 12 to 14 hold the translation, which is added to the position and left
                // out of the normal. Vertex 0 at (0, 0, 1) lands at (2.25, 0, -0.125) and its
                // normal stays (0, 1, 0); normals are not renormalized.
                out[r] = m[r] * vertex[0] + m[4 + r] * vertex[1] + m[8 + r] * vertex[2] + m[12 + r];
                out[3 + r] = m[r] * vertex[3] + m[4 + r] * vertex[4] + m[8 + r] * vertex[5];
            }
            std::memcpy(&data.output[std::size_t(v) * 24], out, 24);
        }
        benchmark::DoNotOptimize(data.output.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kSkinVertexCount);
}
BENCHMARK(BM_SkinTwoBones_ScalarLoop);

BENCHMARK_MAIN();
