// The transform and skinning kernels over 100,000 vertices beside a plain
// scalar loop over Matrix4x4f doing the same work, the portable build beside
// the one with FMA instructions, and 1,000 dynamic chunks per frame beside a
// memcpy of the same bytes.
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/simd/Internal/VertexKernelSet.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times vertex transform, four-bone skinning and dynamic chunk writing, each against a simple loop
// that handles the same amount of data. RunTransform and RunSkin build the input and output once,
// then call whichever kernel they are given, so the default and portable builds see identical
// data. The scalar baselines rebuild that input from the same sample functions. The chunk
// benchmarks move bytes instead of vertices and report bytes per second.
constexpr std::size_t kVertices = 100000;

// Source vertex of the transform: position, normal, 8 extra bytes, tangent.
struct SourceVertex
{
    Vector3f position;
    Vector3f normal;
    float extra[2];
    float tangent[4];
};
// The parts are 12 + 12 + 8 + 16 bytes. The output buffers and the scalar loop's write offsets
// count on 48 bytes per vertex, so a change to the struct must be carried over to them.
static_assert(sizeof(SourceVertex) == 48);

// Four weights followed by the four bone indices they belong to, matched by position. The array
// goes to the kernels as a plain pointer, so the field order is part of the data layout.
struct BoneInfluence4
{
    float weight[4];
    std::int32_t bone[4];
};

Matrix4x4f SampleMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 0.5f), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(1.5f, 1.0f, 0.75f));
    return m;
}

std::vector<SourceVertex> SampleVertices()
{
    std::vector<SourceVertex> vertices(kVertices);
    for (std::size_t i = 0; i < kVertices; ++i)
    {
        // Runs from 0 to 99.999, so the vertices vary while staying the same from run to run.
        const float f = float(i) * 0.001f;
        vertices[i] = {Vector3f(f, 1.0f - f, 0.5f * f), Vector3f(0.0f, 1.0f, f), {f, -f},
                       {1.0f, f, 0.0f, -1.0f}};
    }
    return vertices;
}

void RunTransform(benchmark::State& state, TransformVerticesFunc kernel)
{
    const std::vector<SourceVertex> source = SampleVertices();
    std::vector<std::uint8_t> out(kVertices * 48);
    const Matrix4x4f m = SampleMatrix();
    for (auto _ : state)
    {
        // The kernel gets no count; the end pointer marks where the vertices stop. The extra bytes
        // and the tangent are passed as addresses inside the first vertex, and a single stride is
        // passed for the interleaved source.
        kernel(source.data(), source.data() + kVertices, &source[0].extra, &m, out.data(), sizeof(SourceVertex),
               &source[0].tangent);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}

void BM_TransformVerticesPNT8(benchmark::State& state)
{
    RunTransform(state, TransformVerticesPNT8);
}
BENCHMARK(BM_TransformVerticesPNT8);

void BM_TransformVerticesPNT8Portable(benchmark::State& state)
{
    // Takes entry 14 of the portable table directly and runs it on the same data as
    // TransformVerticesPNT8. The index must keep naming the kernel with the same inputs and output
    // layout, or the two results no longer compare.
    RunTransform(state, g_PortableVertexKernels.transform[14]);
}
BENCHMARK(BM_TransformVerticesPNT8Portable);

// Baseline: the same output through Matrix4x4f's own point and vector transforms.
void BM_ScalarTransformPNT8(benchmark::State& state)
{
    const std::vector<SourceVertex> source = SampleVertices();
    std::vector<std::uint8_t> out(kVertices * 48);
    const Matrix4x4f m = SampleMatrix();
    for (auto _ : state)
    {
        std::uint8_t* dst = out.data();
        for (const SourceVertex& v : source)
        {
            const Vector3f p = m.MultiplyPoint3(v.position);
            const Vector3f n = m.MultiplyVector3(v.normal);
            const Vector3f t = m.MultiplyVector3(Vector3f(v.tangent[0], v.tangent[1], v.tangent[2]));
            // Writes position, normal, extra bytes and tangent at offsets 0, 12, 24 and 32. The
            // tangent's fourth component is copied untransformed to offset 44, which completes the
            // 48 bytes.
            std::memcpy(dst, &p, 12);
            std::memcpy(dst + 12, &n, 12);
            std::memcpy(dst + 24, v.extra, 8);
            std::memcpy(dst + 32, &t, 12);
            std::memcpy(dst + 44, &v.tangent[3], 4);
            dst += 48;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_ScalarTransformPNT8);

// Input for the skinning runs: shared bone matrices, six floats per vertex, and one influence
// record per vertex. The vertex and influence arrays must describe the same number of vertices.
struct SkinInput
{
    std::vector<Matrix4x4f> bones;
    std::vector<float> vertices; // packed PN
    std::vector<BoneInfluence4> influences;
};

SkinInput SampleSkin()
{
    SkinInput in;
    for (int b = 0; b < 32; ++b)
    {
        Matrix4x4f m = SampleMatrix();
        // Shifts one matrix element by the bone number, so the 32 bones differ and a blend of them
        // is not just the same matrix again.
        m.m_Data[12] += float(b);
        in.bones.push_back(m);
    }
    in.vertices.resize(kVertices * 6);
    in.influences.resize(kVertices);
    for (std::size_t i = 0; i < kVertices; ++i)
    {
        const float f = float(i) * 0.001f;
        const float pn[6] = {f, 1.0f - f, 0.5f, 0.0f, 1.0f, f};
        std::memcpy(&in.vertices[i * 6], pn, sizeof(pn));
        // The weights add up to 1. The offsets 0, 7, 13 and 21 pick four different bones for a
        // vertex: vertex 30 uses 30, 5, 11 and 19. The modulus must match the number of bones made
        // above, as the indices are used without a range check in the scalar loop.
        in.influences[i] = {{0.4f, 0.3f, 0.2f, 0.1f},
                            {std::int32_t(i % 32), std::int32_t((i + 7) % 32), std::int32_t((i + 13) % 32),
                             std::int32_t((i + 21) % 32)}};
    }
    return in;
}

void RunSkin(benchmark::State& state, SkinVerticesFunc kernel)
{
    const SkinInput in = SampleSkin();
    std::vector<float> out(kVertices * 6);
    for (auto _ : state)
    {
        // The vertex end pointer sets the length of the run. Influences and output come without a
        // length, so both must cover all the vertices, as SampleSkin and the output's size ensure.
        kernel(in.bones.data(), in.vertices.data(), in.vertices.data() + in.vertices.size(), in.influences.data(),
               out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}

void BM_SkinVertices4PN(benchmark::State& state)
{
    RunSkin(state, SkinVertices4PN);
}
BENCHMARK(BM_SkinVertices4PN);

void BM_SkinVertices4PNPortable(benchmark::State& state)
{
    // Calls entry 7 of the portable table, so the choice made behind SkinVertices4PN does not
    // affect this run.
    RunSkin(state, g_PortableVertexKernels.skin[7]);
}
BENCHMARK(BM_SkinVertices4PNPortable);

// Baseline: blend the four Matrix4x4f by weight, then transform with it.
void BM_ScalarSkin4PN(benchmark::State& state)
{
    const SkinInput in = SampleSkin();
    std::vector<float> out(kVertices * 6);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < kVertices; ++i)
        {
            const BoneInfluence4& influence = in.influences[i];
            Matrix4x4f s;
            // Blends all 16 elements of four bones, which costs 64 multiply-adds per vertex before
            // the position and normal are transformed once with the result.
            for (int b = 0; b < 4; ++b)
            {
                const Matrix4x4f& bone = in.bones[std::size_t(influence.bone[b])];
                for (int e = 0; e < 16; ++e)
                    s.m_Data[e] += bone.m_Data[e] * influence.weight[b];
            }
            const float* v = &in.vertices[i * 6];
            const Vector3f p = s.MultiplyPoint3(Vector3f(v[0], v[1], v[2]));
            const Vector3f n = s.MultiplyVector3(Vector3f(v[3], v[4], v[5]));
            std::memcpy(&out[i * 6], &p, 12);
            std::memcpy(&out[i * 6 + 3], &n, 12);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_ScalarSkin4PN);

constexpr int kChunksPerFrame = 1000;
// A chunk is 24 * 36 = 864 bytes, so a frame of 1,000 chunks writes 864,000 bytes.
constexpr std::uint32_t kChunkVertices = 24;
constexpr std::uint32_t kChunkStride = 36;

// 1,000 chunks of 24 vertices per frame, each written, ended and swept.
void BM_DynamicChunksPerFrame(benchmark::State& state)
{
    StartEngineBaseForTests();
    // Declared before the buffer object that is built on it, so it is destroyed after it.
    MemoryBufferGfxDevice device;
    GenericDynamicVBO vbo(device, 2, 4 * 1024 * 1024, 64 * 1024);
    std::vector<std::uint8_t> source(kChunkVertices * kChunkStride, 0x5A);
    for (auto _ : state)
    {
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            ChunkHandle chunk;
            if (!vbo.BeginChunk(kChunkStride, kChunkVertices, 0, 0, chunk))
                state.SkipWithError("no chunk");
            std::memcpy(chunk.vertexData, source.data(), source.size());
            // Ends the chunk after its data is written, and before the next one begins. The full
            // vertex count is passed, since the copy filled the whole chunk.
            vbo.EndChunk(chunk, kChunkVertices, 0);
        }
        // Closes the iteration's frame once its chunks have ended, so the cost of moving to a new
        // frame is counted along with the writes.
        vbo.NewFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kChunksPerFrame * std::int64_t(source.size()));
}
BENCHMARK(BM_DynamicChunksPerFrame);

// Baseline: the same bytes copied one after another into one buffer.
void BM_MemcpyChunksPerFrame(benchmark::State& state)
{
    std::vector<std::uint8_t> source(kChunkVertices * kChunkStride, 0x5A);
    std::vector<std::uint8_t> buffer(4 * 1024 * 1024);
    for (auto _ : state)
    {
        // Starts again at the front of the buffer each frame. The 864,000 bytes fit in its 4 MiB;
        // a larger chunk count or size must keep to that limit.
        std::size_t offset = 0;
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            std::memcpy(buffer.data() + offset, source.data(), source.size());
            offset += source.size();
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kChunksPerFrame * std::int64_t(source.size()));
}
BENCHMARK(BM_MemcpyChunksPerFrame);
} // namespace

BENCHMARK_MAIN();
