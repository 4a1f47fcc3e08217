// Skinning on Mesa's software rasterizer (headless), each beside its
// baseline in the same run:
// - transform-feedback skinning of a 10,000-vertex mesh (position and
//   normal, four bones per vertex, 32 bones) with the pose upload, finished
//   per frame, beside the CPU kernel SkinVertices4PN over the same vertices;
// - ScheduleSkinningJobs of 50 such meshes into mapped device buffers on the
//   job workers, beside the same 50 kernel calls one after another on the
//   main thread into the same buffers.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
// Skins one synthetic mesh on the GPU, with the CPU kernel, as fifty scheduled jobs and as fifty
// calls in a row. All four benchmarks draw on one static BenchDevice, which holds the headless
// device and the mesh and starts the job workers. The mesh is only read after it is built, so jobs
// can share it without a lock, while output goes to buffers that each benchmark creates for
// itself. Benchmarks that need the device skip when it is missing, and call InvalidateState as
// their last step.
constexpr int kVertices = 10000;
constexpr int kBones = 32;
constexpr int kJobs = 50;
// Six floats per vertex, three of position and three of normal: 6 * 4 = 24 bytes.
constexpr int kStridePN = 24;

// Vertices are packed as 6 floats each. Influences take 32 bytes per vertex, four float weights
// followed by four 32-bit bone indices, and must stay in step with the vertices, since both are
// walked by the same vertex number.
struct BenchMesh
{
    std::vector<float> vertices;
    std::vector<std::uint8_t> influences;
    std::vector<Matrix4x4f> bones;

    BenchMesh()
    {
        for (int i = 0; i < kVertices; ++i)
        {
            const float f = static_cast<float>(i) * 0.001f;
            // The normal (0, 0.6, 0.8) has length 1, as 0.36 + 0.64 = 1.
            const float v[6] = {std::sin(f), std::cos(f), f, 0.0f, 0.6f, 0.8f};
            vertices.insert(vertices.end(), v, v + 6);
            // The weights add up to 1, so blending the bones does not scale the vertex.
            const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            // The offsets 0, 7, 13 and 21 stay distinct modulo 32, so a vertex has four different
            // bones. Vertex 30 gets bones 30, 5, 11 and 19.
            const std::int32_t indices[4] = {i % kBones, (i + 7) % kBones, (i + 13) % kBones, (i + 21) % kBones};
            const auto* w = reinterpret_cast<const std::uint8_t*>(weights);
            const auto* b = reinterpret_cast<const std::uint8_t*>(indices);
            influences.insert(influences.end(), w, w + 16);
            influences.insert(influences.end(), b, b + 16);
        }
        for (int i = 0; i < kBones; ++i)
        {
            Matrix4x4f m;
            m.SetIdentity();
            // Bone i turns by 0.1 * i radians about z and moves 0.01 * i along x. Bone 0 is
            // therefore the identity, and no two bones are alike.
            const float angle = 0.1f * static_cast<float>(i);
            m.Get(0, 0) = std::cos(angle);
            m.Get(0, 1) = -std::sin(angle);
            m.Get(1, 0) = std::sin(angle);
            m.Get(1, 1) = std::cos(angle);
            m.Get(0, 3) = 0.01f * static_cast<float>(i);
            bones.push_back(m);
        }
    }
    const float* Begin() const { return vertices.data(); }
    const float* End() const { return vertices.data() + vertices.size(); }
};

struct BenchDevice
{
    BenchDevice()
    {
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(64, 64);
        device.reset(static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLES3x)));
        // The benchmarks run on six cores: five workers and the main thread.
        SetJobSchedulerProcessorCountOverride(6);
        // Created after the override above, so that the override can decide the number of workers.
        JobSchedulerCreate();
    }
    ~BenchDevice()
    {
        // Reset by hand, because members are destroyed only after this body has run. Left to that,
        // the device would outlive the job scheduler that its skinning jobs run on.
        device.reset();
        JobSchedulerDestroy();
    }
    std::unique_ptr<GfxDeviceGLES> device;
    BenchMesh mesh;
};

BenchDevice& Bench()
{
    static BenchDevice s_Bench;
    return s_Bench;
}

// Marks the benchmark as skipped but still returns the device when only transform feedback is
// missing, so a caller must test the capability as well as the pointer.
GfxDeviceGLES* BenchGLESDevice(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
        state.SkipWithError("no headless GLES device");
    else if (!GetDeviceCaps().hasTransformFeedback)
        state.SkipWithError("no transform feedback");
    return device;
}

void BM_SkinMesh_TransformFeedback(benchmark::State& state)
{
    GfxDeviceGLES* device = BenchGLESDevice(state);
    if (device == nullptr || !GetDeviceCaps().hasTransformFeedback)
        return;
    const BenchMesh& mesh = Bench().mesh;
    VertexBuffer* source = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(source, kGfxBufferUsageStatic, 1, mesh.vertices.size() * 4, mesh.vertices.data(), 0);
    VertexBuffer* skin = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(skin, kGfxBufferUsageStatic, 1, mesh.influences.size(), mesh.influences.data(), 0);
    VertexBuffer* destination = device->CreateVertexBuffer();
    // Room for 10,000 * 24 = 240,000 bytes with no initial data, as the skinning pass fills it.
    device->UpdateVertexBuffer(destination, 3, 1, mesh.vertices.size() * 4, nullptr, 0);
    GPUSkinPoseBuffer* pose = device->CreateGPUSkinPoseBuffer();
    for (auto _ : state)
    {
        // The upload sits inside the loop because an animated mesh has a new pose each frame, even
        // though the bones here stay the same.
        device->UpdateSkinPoseBuffer(pose, mesh.bones.data(), kBones);
        device->SkinOnGPU({source, kStridePN}, skin, pose, destination, kVertices, 4, 0x3, true);
        // One frame: the rasterizer runs the queued work at the flush.
        device->FinishRendering();
        GetBufferPool().OnFrameEnd();
    }
    device->DeleteGPUSkinPoseBuffer(pose);
    device->DeleteVertexBuffer(source);
    device->DeleteVertexBuffer(skin);
    device->DeleteVertexBuffer(destination);
    device->InvalidateState();
}
BENCHMARK(BM_SkinMesh_TransformFeedback)->Unit(benchmark::kMicrosecond);

void BM_SkinMesh_CpuKernel4PN(benchmark::State& state)
{
    // Bench() tries to create the device too, but the kernel needs only the mesh, so this
    // benchmark also runs where there is no GLES device.
    const BenchMesh& mesh = Bench().mesh;
    std::vector<float> out(mesh.vertices.size());
    for (auto _ : state)
    {
        SkinVertices4PN(mesh.bones.data(), mesh.Begin(), mesh.End(), mesh.influences.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SkinMesh_CpuKernel4PN)->Unit(benchmark::kMicrosecond);

// A job's data: its output record first.
struct BenchSkinJob
{
    // Must stay the first member. The job record holds only a pointer to this output, and
    // RunBenchSkinJob casts the pointer it receives to the whole job, which works only while both
    // have the same address.
    SkinningJobOutput output;
    const BenchMesh* mesh = nullptr;
};

void RunBenchSkinJob(void* data)
{
    auto& job = *static_cast<BenchSkinJob*>(data);
    // Without vertexData there is nowhere to write, so the job ends without doing any work.
    if (job.output.vertexData != nullptr)
        SkinVertices4PN(job.mesh->bones.data(), job.mesh->Begin(), job.mesh->End(), job.mesh->influences.data(),
                        job.output.vertexData);
}

// Owns one dynamic buffer per job, 50 * 240,000 = 12,000,000 bytes in all, and deletes them
// through the device it refers to, so it must go before that device does.
struct JobBuffers
{
    explicit JobBuffers(GfxDevice& device) : m_Device(device)
    {
        for (int i = 0; i < kJobs; ++i)
        {
            VertexBuffer* buffer = device.CreateVertexBuffer();
            device.UpdateVertexBuffer(buffer, kGfxBufferUsageDynamic, 1, kVertices * kStridePN, nullptr, 0);
            buffers.push_back(buffer);
        }
    }
    ~JobBuffers()
    {
        for (VertexBuffer* buffer : buffers)
            m_Device.DeleteVertexBuffer(buffer);
    }
    GfxDevice& m_Device;
    std::vector<VertexBuffer*> buffers;
};

void BM_SkinFiftyMeshes_ScheduleSkinningJobs(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    JobBuffers buffers(*device);
    // Sized once and never grown, because the records point into its elements.
    std::vector<BenchSkinJob> jobs(kJobs);
    std::vector<SkinningJobRecord> records(kJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
        {
            jobs[static_cast<std::size_t>(i)].mesh = &Bench().mesh;
            SkinningJobRecord& record = records[static_cast<std::size_t>(i)];
            // Starts from a fresh record so that nothing set during the last iteration carries
            // over.
            record = SkinningJobRecord();
            record.fence = device->GetSkinningFences().Allocate();
            record.output = &jobs[static_cast<std::size_t>(i)].output;
            record.vertexBuffer = buffers.buffers[static_cast<std::size_t>(i)];
            record.vertexBytes = kVertices * kStridePN;
        }
        device->ScheduleSkinningJobs(RunBenchSkinJob, records.data(), kJobs);
        // The next iteration rewrites the jobs and records, so the workers have to be finished
        // with them first.
        device->CompleteAllSkinningJobs();
        GetBufferPool().OnFrameEnd();
    }
    device->InvalidateState();
}
// Wall time is measured, as the main thread's CPU time would leave out the work done on the
// workers. The serial benchmark uses the same clock so that the two compare.
BENCHMARK(BM_SkinFiftyMeshes_ScheduleSkinningJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SkinFiftyMeshes_MainThread(benchmark::State& state)
{
    GfxDeviceGLES* device = Bench().device.get();
    if (device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    JobBuffers buffers(*device);
    const BenchMesh& mesh = Bench().mesh;
    for (auto _ : state)
    {
        for (VertexBuffer* buffer : buffers.buffers)
        {
            // The kernel writes straight into the memory the device hands out, with no copy of its
            // own in between.
            void* out = device->BeginVertexBufferWrite(buffer, 0, kVertices * kStridePN);
            if (out != nullptr)
                SkinVertices4PN(mesh.bones.data(), mesh.Begin(), mesh.End(), mesh.influences.data(), out);
            device->EndVertexBufferWrite(buffer, kVertices * kStridePN);
        }
        GetBufferPool().OnFrameEnd();
    }
    device->InvalidateState();
}
BENCHMARK(BM_SkinFiftyMeshes_MainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
