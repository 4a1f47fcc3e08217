// The image and text mesh steps beside the plain work they amount to, in the
// same run: a sliced image (nine quads) and a tiled image of 100 tiles
// rebuilt 1,000 times through OnPopulateMesh, beside a loop that writes the
// same quads into plain vectors; and OnPopulateMesh of a 1,000-character
// text (its generation cached) beside copying the generator's vertex list
// with memcpy.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Both sides of each image pair repeat their work this many times per timed iteration and multiply
// it into the items count, so the reported rate is per image and the pairs compare directly.
constexpr int kRebuilds = 1000;
// The text pair counts characters as items, not rebuilds, so one pass over the text counts as
// 1,000.
constexpr int kTextLength = 1000;

// Static storage: the collector sees these between iterations.
OrvixEngine::UI::Image* s_Sliced = nullptr;
OrvixEngine::UI::Image* s_Tiled = nullptr;
OrvixEngine::UI::Text* s_Text = nullptr;
// One helper serves both images and the text. Each OnPopulateMesh has to replace what the last one
// left: setup expects 100 tiled quads right after nine sliced ones went through it.
OrvixEngine::UI::VertexHelper* s_Helper = nullptr;

// What the baselines write: the quads the images make.
struct Quad
{
    // Two opposite corners, each with its own texture coordinates; the other two corners are mixed
    // from these, so only axis-aligned quads fit.
    float x0, y0, x1, y1, u0, v0, u1, v1;
};
// Filled once during setup from the engine's own output and only read afterwards, so the baselines
// depend on setup having run first.
std::vector<Quad> s_SlicedQuads;
std::vector<Quad> s_TiledQuads;

// The first three arrays run in parallel, one entry per vertex; indices hold six entries per quad.
struct PlainMesh
{
    std::vector<OrvixEngine::Vector3> positions;
    std::vector<OrvixEngine::Color32> colors;
    std::vector<OrvixEngine::Vector2> uvs;
    std::vector<std::int32_t> indices;
};

void EmitPlain(PlainMesh& mesh, const std::vector<Quad>& quads)
{
    // Clearing keeps the capacity, so a mesh that is reused stops allocating after its first fill.
    mesh.positions.clear();
    mesh.colors.clear();
    mesh.uvs.clear();
    mesh.indices.clear();
    const OrvixEngine::Color32 white{255, 255, 255, 255};
    for (const Quad& q : quads)
    {
        // Taken before the four pushes, so it names this quad's first vertex: the second quad
        // starts at 4 and gets indices 4, 5, 6, 6, 7, 4.
        const auto start = static_cast<std::int32_t>(mesh.positions.size());
        mesh.positions.push_back({q.x0, q.y0, 0.0f});
        mesh.positions.push_back({q.x0, q.y1, 0.0f});
        mesh.positions.push_back({q.x1, q.y1, 0.0f});
        mesh.positions.push_back({q.x1, q.y0, 0.0f});
        // The coordinates must go in the same corner order as the positions above, or the texture
        // would no longer match the corners.
        mesh.uvs.push_back({q.u0, q.v0});
        mesh.uvs.push_back({q.u0, q.v1});
        mesh.uvs.push_back({q.u1, q.v1});
        mesh.uvs.push_back({q.u1, q.v0});
        for (int i = 0; i < 4; ++i)
            mesh.colors.push_back(white);
        for (const std::int32_t index : {0, 1, 2, 2, 3, 0})
            mesh.indices.push_back(start + index);
    }
}

void BM_EngineSlicedImageRebuilt1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        // OnPopulateMesh is called directly, so the time covers filling the helper and not a mesh
        // upload or a canvas pass.
        for (int i = 0; i < kRebuilds; ++i)
            s_Sliced->OnPopulateMesh(s_Helper);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}
BENCHMARK(BM_EngineSlicedImageRebuilt1000);

void BM_BaselinePlainSlicedQuads1000(benchmark::State& state)
{
    // Lives outside the timed loop so that its vectors keep their storage from one rebuild to the
    // next.
    PlainMesh mesh;
    for (auto _ : state)
    {
        for (int i = 0; i < kRebuilds; ++i)
            EmitPlain(mesh, s_SlicedQuads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}
BENCHMARK(BM_BaselinePlainSlicedQuads1000);

void BM_EngineTiledImage100TilesRebuilt1000(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kRebuilds; ++i)
            s_Tiled->OnPopulateMesh(s_Helper);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}
BENCHMARK(BM_EngineTiledImage100TilesRebuilt1000);

void BM_BaselinePlainTiledQuads1000(benchmark::State& state)
{
    PlainMesh mesh;
    for (auto _ : state)
    {
        for (int i = 0; i < kRebuilds; ++i)
            EmitPlain(mesh, s_TiledQuads);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRebuilds);
}
BENCHMARK(BM_BaselinePlainTiledQuads1000);

void BM_EngineText1000CharactersPopulated(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A single call per iteration, without the inner loop of the image benchmarks, because the
        // text is already 1,000 items long.
        s_Text->OnPopulateMesh(s_Helper);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_EngineText1000CharactersPopulated);

void BM_BaselineMemcpyGeneratorVertices(benchmark::State& state)
{
    // The list was filled when setup populated the text; this benchmark generates nothing itself.
    auto* vertices = s_Text->get_meshGenerator()->get_verts();
    // Sized once before timing, from the list's count, so the loop measures the copy alone.
    std::vector<OrvixEngine::UIVertex> copy(static_cast<std::size_t>(vertices->get_Count()));
    for (auto _ : state)
    {
        // Copies straight from the list's backing array, which needs at least one element and a
        // vertex type that can be copied as raw bytes.
        std::memcpy(copy.data(), &vertices->m_Items->AtUnchecked(0),
                    copy.size() * sizeof(OrvixEngine::UIVertex));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_BaselineMemcpyGeneratorVertices);

template <class T> T* AddScript(Orvix::GameObject& gameObject)
{
    std::string error;
    // A failed attach and a component of another type both end as null here; the error text is
    // dropped, so callers see only the null.
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// Returns null if either the object or its script could not be made; setup tests all three
// graphics together.
template <class T> T* MakeGraphic(float width, float height)
{
    Orvix::GameObject* owner =
        CreateGameObjectWithComponents("Graphic", {"RectTransform", "CanvasRenderer"});
    if (owner == nullptr)
        return nullptr;
    static_cast<RectTransform*>(owner->GetTransform())->SetSizeDelta(Vector2f(width, height));
    return AddScript<T>(*owner);
}

// The helper's quads as the baseline writes them.
std::vector<Quad> QuadsOf(OrvixEngine::UI::VertexHelper* helper)
{
    std::vector<Quad> quads;
    // Steps by whole quads and skips an incomplete one at the end: 36 vertices give starts 0 to
    // 32, nine quads. Vertex q + 2 is the corner opposite q, matching the order EmitPlain writes.
    for (std::int32_t q = 0; q + 3 < helper->get_vertexCount(); q += 4)
    {
        const OrvixEngine::Vector3 a = helper->m_Positions->get_Item(q);
        const OrvixEngine::Vector3 c = helper->m_Positions->get_Item(q + 2);
        const OrvixEngine::Vector2 ua = helper->m_Uv0S->get_Item(q);
        const OrvixEngine::Vector2 uc = helper->m_Uv0S->get_Item(q + 2);
        quads.push_back({a.x, a.y, c.x, c.y, ua.x, ua.y, uc.x, uc.y});
    }
    return quads;
}

bool StartUIImagesText()
{
    if (!StartScriptingManagerForBench("OrvixEngine.UI.dll"))
        return false;
    RegisterScriptBindings();
    // Static because the engine keeps the pointer set below, long after this function returns.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    RecordingGfxDevice::SetTextureCaps(2, false, 4096);
    s_Device.recordUploadPixels = false;
    if (!IsFreeTypeLibraryReady())
        TextRenderingPrivate::FontClassInitialize();

    auto* texture = ScriptNew<OrvixEngine::Texture2D>(64, 64);
    OrvixEngine::Rect whole{0.0f, 0.0f, 48.0f, 48.0f};
    OrvixEngine::Rect small{0.0f, 0.0f, 10.0f, 10.0f};
    OrvixEngine::Vector2 pivot{0.5f, 0.5f};
    // Eight on each side of 48 leaves a middle of 32 both ways, so slicing gives 3 x 3 = 9 quads.
    OrvixEngine::Vector4 border{8.0f, 8.0f, 8.0f, 8.0f};
    OrvixEngine::Vector4 none{};
    OrvixEngine::Sprite* bordered = OrvixEngine::Sprite::INTERNAL_CALL_Create(
        texture, whole, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, border);
    OrvixEngine::Sprite* tile = OrvixEngine::Sprite::INTERNAL_CALL_Create(
        texture, small, pivot, 100.0f, 0, OrvixEngine::SpriteMeshType::FullRect, none);
    s_Sliced = MakeGraphic<OrvixEngine::UI::Image>(200.0f, 100.0f);
    // A 100 x 100 rect holds the 10 x 10 sprite ten times each way, which makes the 100 tiles.
    s_Tiled = MakeGraphic<OrvixEngine::UI::Image>(100.0f, 100.0f);
    s_Text = MakeGraphic<OrvixEngine::UI::Text>(4000.0f, 400.0f);
    if (s_Sliced == nullptr || s_Tiled == nullptr || s_Text == nullptr || bordered == nullptr ||
        tile == nullptr)
        return false;
    s_Sliced->set_sprite(bordered);
    s_Sliced->set_imageType(OrvixEngine::UI::ImageType::Sliced);
    s_Tiled->set_sprite(tile);
    s_Tiled->set_imageType(OrvixEngine::UI::ImageType::Tiled);
    s_Helper = ScriptNew<OrvixEngine::UI::VertexHelper>();

    s_Sliced->OnPopulateMesh(s_Helper);
    // The quads must be read out before the tiled image is populated, since that overwrites the
    // same helper.
    s_SlicedQuads = QuadsOf(s_Helper);
    s_Tiled->OnPopulateMesh(s_Helper);
    s_TiledQuads = QuadsOf(s_Helper);

    OrvixEngine::Font* font =
        OrvixEngine::Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 16);
    if (!OrvixEngine::Object::op_Implicit(font))
        return false;
    std::string text;
    // Cycles through a to z with no spaces or line breaks, so each character should yield a
    // visible quad.
    for (int i = 0; i < kTextLength; ++i)
        text += static_cast<char>('a' + i % 26);
    s_Text->set_font(font);
    s_Text->set_text(ScriptStringNew(text.c_str()));
    s_Text->set_horizontalOverflowMode(1);
    // Has to come last: it fills the generator's list for the memcpy baseline and leaves the text
    // in the helper, where the check below expects 4,000 vertices.
    s_Text->OnPopulateMesh(s_Helper);
    // Both sides agree before anything is timed: nine sliced quads, 100
    // tiles, a quad for every character.
    return s_SlicedQuads.size() == 9 && s_TiledQuads.size() == 100 &&
           s_Helper->get_vertexCount() == 4 * kTextLength;
}
} // namespace

int main(int argc, char** argv)
{
    // Setup runs before the benchmark library reads its arguments, so a failed check exits with 1
    // and no timings.
    if (!StartUIImagesText())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped only after the last run, because the benchmarks use script objects throughout.
    StopScriptingManagerForBench();
    return 0;
}
