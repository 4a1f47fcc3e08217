// Graphic geometry through the shared vertex helper beside the plain loop it
// amounts to, in the same run: 1,000 graphics of one quad each rebuilt (the
// quad into the helper, the mesh modifiers, FillMesh into the shared mesh,
// the mesh handed to the renderer), without and with an Outline; beside a
// loop that fills std::vectors with the same vertices and indices. The
// graphics sit under one canvas, as they do in a scene. And the graphic
// raycaster over 500 drawn graphics beside a plain point-in-rectangle loop.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshEffects.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The raycaster's half: 500 drawn graphics of one overlay canvas, squares
// of 16 units 20 apart in a grid of 25 x 20, hit-tested at 64 points
// across the grid, beside a loop that tests the same points against the
// same rectangles and orders the hits by depth.
constexpr int kTargets = 500;
constexpr int kColumns = 25;
constexpr float kSpacing = 20.0f;
constexpr int kPoints = 64;
OrvixEngine::Canvas* s_TargetCanvas;
OrvixEngine::UI::GraphicRaycaster::GraphicList* s_Hits;

OrvixEngine::Vector2 PointAt(int i)
{
    // Inside some squares, between others.
    return OrvixEngine::Vector2{static_cast<float>((i * 37) % 500),
                                static_cast<float>((i * 53) % 400)};
}

void BM_EngineGraphicRaycast500(benchmark::State& state)
{
    std::int64_t hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
        {
            s_Hits->Clear();
            OrvixEngine::UI::GraphicRaycaster::RaycastCanvas(s_TargetCanvas, nullptr, PointAt(i),
                                                             s_Hits);
            hits += s_Hits->get_Count();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_EngineGraphicRaycast500);

void BM_BaselinePointInRect500(benchmark::State& state)
{
    struct Target
    {
        float x0, y0, x1, y1;
        int depth;
    };
    std::vector<Target> targets;
    for (int i = 0; i < kTargets; ++i)
    {
        const float x = static_cast<float>(i % kColumns) * kSpacing;
        const float y = static_cast<float>(i / kColumns) * kSpacing;
        targets.push_back(
            {x - kSize * 0.5f, y - kSize * 0.5f, x + kSize * 0.5f, y + kSize * 0.5f, i});
    }
    std::vector<const Target*> found;
    std::int64_t hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kPoints; ++i)
        {
            const OrvixEngine::Vector2 p = PointAt(i);
            found.clear();
            for (const Target& t : targets)
            {
                if (p.x >= t.x0 && p.x <= t.x1 && p.y >= t.y0 && p.y <= t.y1)
                    found.push_back(&t);
            }
            std::sort(found.begin(), found.end(),
                      [](const Target* a, const Target* b) { return a->depth > b->depth; });
            hits += static_cast<std::int64_t>(found.size());
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BaselinePointInRect500);

bool MakeRaycastTargets()
{
    Orvix::GameObject* owner =
        CreateGameObjectWithComponents("Targets", {"RectTransform", "Canvas"});
    if (owner == nullptr)
        return false;
    auto& canvasRect = static_cast<RectTransform&>(*owner->GetTransform());
    std::vector<QuadGraphic*> targets;
    for (int i = 0; i < kTargets; ++i)
    {
        QuadGraphic* graphic = MakeGraphic(canvasRect, false);
        if (graphic == nullptr)
            return false;
        auto& rect = static_cast<RectTransform&>(
            *static_cast<::Transform*>(graphic->get_transform()->GetCachedPtr()));
        rect.SetPosition(Vector3f(static_cast<float>(i % kColumns) * kSpacing,
                                  static_cast<float>(i / kColumns) * kSpacing, 0.0f));
        graphic->Rebuild(OrvixEngine::UI::RebuildStage::RenderPrepare);
        targets.push_back(graphic);
    }
    s_TargetCanvas = reinterpret_cast<OrvixEngine::Canvas*>(
        GetOrCreateManagedWrapper(owner->QueryComponent<UI::Canvas>()));
    s_Hits = ScriptNew<OrvixEngine::UI::GraphicRaycaster::GraphicList>();
    // The canvas batches them, which gives each its depth.
    CanvasWillRenderCallback();
    return std::all_of(targets.begin(), targets.end(),
                       [](QuadGraphic* graphic) { return graphic->get_depth() >= 0; });
}

bool StartUIGraphics()
{
    // Buffers backed by memory: the canvas fills its batches into them.
    static MemoryBufferGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    if (!StartScriptingManagerForBench("OrvixEngine.UI.dll"))
        return false;
    // The canvas builds its batches on the job scheduler, as in the player.
    // Its workers set up their temp allocators as soon as they start, so the
    // engine base (started above) comes first.
    JobSchedulerCreate();
    RegisterScriptBindings();
    Orvix::GameObject* canvas =
        CreateGameObjectWithComponents("Canvas", {"RectTransform", "Canvas"});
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
    return plain == 4 && outlined == 30 && MakeRaycastTargets();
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
    StopScriptingManagerForBench();
    JobSchedulerDestroy();
    return 0;
}
