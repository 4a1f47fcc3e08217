// Graphic geometry through the shared vertex helper beside the plain loop it
// amounts to, in the same run: 1,000 graphics of one quad each rebuilt (the
// quad into the helper, the mesh modifiers, FillMesh into the shared mesh,
// the mesh handed to the renderer), without and with an Outline; beside a
// loop that fills std::vectors with the same vertices and indices. The
// graphics sit under one canvas, as they do in a scene.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshEffects.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace BenchUIGraphics
{
// The default quad through the vertex helper.
struct QuadGraphic : OrvixEngine::UI::Graphic
{
    void Ctor()
    {
        Graphic::Ctor();
        m_LegacyMeshFill = false;
    }
};
} // namespace BenchUIGraphics

namespace
{
using BenchUIGraphics::QuadGraphic;

ORVIX_SCRIPT_CLASS_NAMED(QuadGraphic, "OrvixEngine.UI.dll", "BenchUIGraphics", "BenchQuadGraphic")
{
    builder.Parent<OrvixEngine::UI::Graphic>();
    ORVIX_CONSTRUCTOR();
}

constexpr int kGraphics = 1000;
constexpr float kSize = 16.0f;

// Static storage: the collector sees these between iterations.
QuadGraphic* s_Plain[kGraphics];
QuadGraphic* s_Outlined[kGraphics];

template <class T> T* AddScript(Orvix::GameObject& gameObject)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// Graphics live under a canvas, which each finds once and keeps.
QuadGraphic* MakeGraphic(RectTransform& canvas, bool outlined)
{
    Orvix::GameObject* owner =
        CreateGameObjectWithComponents("Graphic", {"RectTransform", "CanvasRenderer"});
    if (owner == nullptr)
        return nullptr;
    auto& rect = static_cast<RectTransform&>(*owner->GetTransform());
    rect.SetParent(&canvas);
    rect.SetSizeDelta(Vector2f(kSize, kSize));
    QuadGraphic* graphic = AddScript<QuadGraphic>(*owner);
    if (outlined && AddScript<OrvixEngine::UI::Outline>(*owner) == nullptr)
        return nullptr;
    return graphic;
}

void RebuildAll(benchmark::State& state, QuadGraphic* const* graphics)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kGraphics; ++i)
            graphics[i]->ApplyGeometry();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGraphics);
}

void BM_EngineRebuild1000Quads(benchmark::State& state)
{
    RebuildAll(state, s_Plain);
}
BENCHMARK(BM_EngineRebuild1000Quads);

void BM_EngineRebuild1000QuadsWithOutline(benchmark::State& state)
{
    RebuildAll(state, s_Outlined);
}
BENCHMARK(BM_EngineRebuild1000QuadsWithOutline);

struct PlainVertex
{
    float x, y, z;
    std::uint8_t r, g, b, a;
    float u, v;
};

// The same quads (and, outlined, the same five copies of each triangle
// vertex) written into vectors that keep their storage.
void PlainFill(benchmark::State& state, bool outlined)
{
    std::vector<PlainVertex> vertices;
    std::vector<std::int32_t> indices;
    const float half = kSize * 0.5f;
    for (auto _ : state)
    {
        for (int i = 0; i < kGraphics; ++i)
        {
            vertices.clear();
            indices.clear();
            const PlainVertex quad[4] = {{-half, -half, 0, 255, 255, 255, 255, 0, 0},
                                         {-half, half, 0, 255, 255, 255, 255, 0, 1},
                                         {half, half, 0, 255, 255, 255, 255, 1, 1},
                                         {half, -half, 0, 255, 255, 255, 255, 1, 0}};
            if (!outlined)
            {
                vertices.insert(vertices.end(), quad, quad + 4);
                indices.insert(indices.end(), {0, 1, 2, 2, 3, 0});
            }
            else
            {
                const int order[6] = {0, 1, 2, 2, 3, 0};
                const float offsets[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
                for (const auto& offset : offsets)
                    for (int k : order)
                    {
                        PlainVertex v = quad[k];
                        v.x += offset[0];
                        v.y += offset[1];
                        v.r = v.g = v.b = 0;
                        v.a = 127;
                        vertices.push_back(v);
                    }
                for (int k : order)
                    vertices.push_back(quad[k]);
                for (int k = 0; k < 30; ++k)
                    indices.push_back(k);
            }
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(indices.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGraphics);
}

void BM_BaselinePlainQuadFill1000(benchmark::State& state)
{
    PlainFill(state, false);
}
BENCHMARK(BM_BaselinePlainQuadFill1000);

void BM_BaselinePlainOutlineFill1000(benchmark::State& state)
{
    PlainFill(state, true);
}
BENCHMARK(BM_BaselinePlainOutlineFill1000);

bool StartUIGraphics()
{
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    if (!StartScriptingManagerForBench("OrvixEngine.UI.dll"))
        return false;
    RegisterScriptBindings();
    Orvix::GameObject* canvas = CreateGameObjectWithComponents("Canvas", {"RectTransform", "Canvas"});
    if (canvas == nullptr)
        return false;
    auto& canvasRect = static_cast<RectTransform&>(*canvas->GetTransform());
    for (int i = 0; i < kGraphics; ++i)
    {
        s_Plain[i] = MakeGraphic(canvasRect, false);
        s_Outlined[i] = MakeGraphic(canvasRect, true);
        if (s_Plain[i] == nullptr || s_Outlined[i] == nullptr)
            return false;
    }
    // Both sides must agree before anything is timed: 4 vertices for a quad,
    // 30 with an outline.
    s_Plain[0]->ApplyGeometry();
    const int plain = OrvixEngine::UI::Graphic::get_sharedWorkMesh()->get_vertexCount();
    s_Outlined[0]->ApplyGeometry();
    const int outlined = OrvixEngine::UI::Graphic::get_sharedWorkMesh()->get_vertexCount();
    return plain == 4 && outlined == 30;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartUIGraphics())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
