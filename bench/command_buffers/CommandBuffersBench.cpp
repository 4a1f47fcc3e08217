// Executing a recorded command buffer of 10,000 commands (global floats and
// vectors, clears, mesh draws) on the recording device, beside a plain
// switch loop over the same bytes that calls the device, the global sheet
// and the mesh draw directly with the mesh and material resolved once.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "bench/Support/IndexBufferBenchDevice.h"
#include "tests/Support/EngineStartup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Has to be a multiple of 4, because the recording loop writes four commands per round. Both
// benchmarks also use it as their item count.
constexpr int kCommandCount = 10000;

// Adds nothing to GpuProgram. It exists so that the shader's subprograms have a program object to
// hold.
class PlainProgram : public GpuProgram
{
};

// One subshader with one pass and a program block for each of two stages. The constructor reaches
// into it by index, so its shape and those indexes have to agree.
const char* const kShaderText =
    "Shader \"Bench/CommandBuffer\" { SubShader { Pass { "
    "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } "
    "Program \"fp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } } } }";

struct Bench
{
    Bench()
    {
        // The engine classes are registered and initialised before the first CreateByClassID call,
        // which looks classes up by their number.
        StartEngineBaseForTests();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        // The same recording device serves as both the current and the real one, so PlainWalk's
        // direct calls and the executed buffer end up on one device.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        GlobalShaderState::Create();
        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText(kShaderText, 0);
        // The recording device makes no GPU programs: give every variant one.
        Glintform::Pass* pass = shader->GetRuntimeShader()->GetSubShader(0)->GetPass(0);
        for (int stage : {1, 2})
        {
            Glintform::Program* program = pass->GetState().GetProgram(stage);
            for (int i = 0; i < program->GetSubProgramCount(); ++i)
                program->GetSubProgram(i)->SetGpuProgram(new PlainProgram);
        }
        material = Orvix::Material::CreateMaterial(shader, 0);
        mesh = static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        const Vector3f corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        // The vertices go in before the triangles, whose indexes 0 to 3 refer to them. The two
        // triangles share the diagonal from corner 0 to corner 2 and form a square.
        mesh->SetVertices(corners, 4);
        const std::int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetSubMeshCount(1, false);
        mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);

        // The names are turned into indexes once. The records carry only the index, so no string
        // is looked up while the buffer runs.
        Glintform::FastPropertyName level, tint;
        level.Init("_BenchLevel");
        tint.Init("_BenchTint");
        Matrix4x4f world;
        world.SetIdentity();
        buffer = RenderingCommandBuffer::Create("Bench");
        // 10,000 / 4 = 2,500 rounds, each recording one command of each kind. Using i as a value
        // makes each round set a different float and vector.
        for (int i = 0; i < kCommandCount; i += 4)
        {
            buffer->SetGlobalFloat(level.index, float(i));
            buffer->SetGlobalVector(tint.index, Vector4f(1, 0.5f, 0.25f, float(i)));
            buffer->ClearRenderTarget(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            // The record takes instance IDs, not pointers, which leaves finding the mesh and
            // material to the execution. PlainWalk uses the pointers in Bench instead.
            buffer->DrawMesh(world, mesh->GetInstanceID(), material->GetInstanceID(), 0, 0);
        }
    }

    IndexBufferBenchDevice device;
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
    Mesh* mesh = nullptr;
    RenderingCommandBuffer* buffer = nullptr;
};

// Allocated on first use and never deleted. The engine's device pointers refer to a member of this
// object, so it has to last until the process ends.
Bench& GetBench()
{
    static Bench* s_Bench = new Bench();
    return *s_Bench;
}

// Copies the bytes out because a value in the stream need not be aligned for T, which a cast
// pointer would require.
template <class T> T Read(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The same records walked by a switch on their numbers, with nothing
// resolved, checked or restored.
void PlainWalk(const Bench& bench, GlobalShaderState& state)
{
    GfxDevice& device = GetGfxDevice();
    Glintform::PropertySheet& sheet = *state.GetProperties();
    const std::uint8_t* data = bench.buffer->GetStreamData();
    const std::size_t size = bench.buffer->GetStreamSize();
    std::size_t at = 0;
    while (at < size)
    {
        // Each record is a 4-byte command number followed by a body whose size depends on the
        // command. Every handled case has to advance at by 4 plus that size, or the walk would
        // lose its place or never end.
        const std::int32_t command = Read<std::int32_t>(data + at);
        const std::uint8_t* body = data + at + 4;
        Glintform::FastPropertyName name;
        switch (command)
        {
        case kRenderCommandSetGlobalFloat:
            name.index = Read<std::int32_t>(body);
            sheet.SetFloat(name, Read<float>(body + 4));
            at += 4 + RenderCommandLayout::kSetGlobalFloatSize;
            break;
        case kRenderCommandSetGlobalVector:
            name.index = Read<std::int32_t>(body);
            sheet.SetVector(name, Vector4f(Read<float>(body + 4), Read<float>(body + 8), Read<float>(body + 12),
                                           Read<float>(body + 16)));
            at += 4 + RenderCommandLayout::kSetGlobalVectorSize;
            break;
        case kRenderCommandClearRenderTarget:
            // The body holds the colour at 0 to 15, the flags at 16, the depth at 20 and the
            // stencil at 24, while Clear takes the flags first.
            device.Clear(Read<std::int32_t>(body + 16),
                         ColorRGBAf{Read<float>(body), Read<float>(body + 4), Read<float>(body + 8),
                                    Read<float>(body + 12)},
                         Read<float>(body + 20), Read<std::int32_t>(body + 24));
            at += 4 + RenderCommandLayout::kClearRenderTargetSize;
            break;
        case kRenderCommandDrawMesh:
        {
            Matrix4x4f world;
            // The matrix sits at the start of the body. The rest of the record is passed over by
            // its size, since the mesh and material come from bench.
            std::memcpy(world.m_Data, body, sizeof(world.m_Data));
            device.SetWorldMatrix(world);
            // SetPass can return null, in which case the draw is left out but the walk still moves
            // on to the next record.
            if (const ChannelAssigns* channels = bench.material->SetPass(0, state, 0))
                DrawMeshNowSubset(*channels, *bench.mesh, 0);
            at += 4 + RenderCommandLayout::kDrawMeshSize;
            break;
        }
        default:
            // The size of an unknown record is not known, so the walk cannot step over it and
            // stops.
            return;
        }
    }
}

void BM_PlainSwitchLoop(benchmark::State& state)
{
    // Fetched before the loop, so building the shader, mesh and buffer is not timed.
    Bench& bench = GetBench();
    GlobalShaderState& global = GetGlobalShaderState();
    for (auto _ : state)
        PlainWalk(bench, global);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCommandCount);
}
BENCHMARK(BM_PlainSwitchLoop);

void BM_ExecuteCommandBuffer(benchmark::State& state)
{
    Bench& bench = GetBench();
    GlobalShaderState& global = GetGlobalShaderState();
    // Runs the same recorded buffer again in each iteration, so the cost of recording it is left
    // out.
    for (auto _ : state)
        ExecuteCommandBuffer(*bench.buffer, global);
    // Items are commands, as in BM_PlainSwitchLoop, so the two rates compare directly.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kCommandCount);
}
BENCHMARK(BM_ExecuteCommandBuffer);
} // namespace

BENCHMARK_MAIN();
