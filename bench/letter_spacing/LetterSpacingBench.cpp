// LetterSpacing::ModifyVertices over a centred four-line text of 200
// characters (line breaks and two bold tag pairs included) at font size 20,
// spacing 10, rich text skipped: 200 quads, 1,200 vertices, 10,000 times,
// the text unchanged between rebuilds (its tags found once) and changed
// before each (its tags matched every time);
// beside the baseline: the same vertices moved by a per-quad x offset
// computed once, the least any spacing pass must do. Both move the same
// vertex list, so the positions drift; only the time counts.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/AttachNewComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/Game/Screens/Effects/LetterSpacing.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using OrvixEngine::UIVertex;
using VertexList = System::Collections::Generic::List<UIVertex>;

constexpr std::int64_t kRebuilds = 10000;
constexpr int kCharacters = 200;

// Static storage: the collector sees these between iterations.
Kelvandor::LetterSpacing* s_Effect = nullptr;
OrvixEngine::UI::Text* s_Text = nullptr;
System::String* s_Texts[2] = {};
VertexList* s_Verts = nullptr;
// The move of each quad, as the effect gives it for this text.
std::vector<float> s_QuadOffsets;

template <class T> T* AddScript(Orvix::GameObject& gameObject)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

// Four lines joined by breaks, 200 characters in all, "<b>...</b>" twice.
std::string BenchText()
{
    std::string text = "<b>Kelvandor</b> races three lanes to the beat";
    text += "\nEvery note on time lifts the meter a step higher";
    text += "\nA full meter boosts <b>the racer</b> past the rest";
    text += "\nMissed notes slow it down until the song ends";
    while (static_cast<int>(text.size()) < kCharacters)
        text += '.';
    return text.substr(0, kCharacters);
}

void BM_LetterSpacingModifyVertices(benchmark::State& state)
{
    for (auto _ : state)
        s_Effect->ModifyVertices(s_Verts);
    benchmark::ClobberMemory();
    state.counters["vertices"] = s_Verts->get_Count();
    state.SetItemsProcessed(state.iterations() * s_Verts->get_Count());
}
BENCHMARK(BM_LetterSpacingModifyVertices)->Iterations(kRebuilds);

// The same rebuild of a text that differs from the last one each time (two
// spellings of one length in turn), so every rebuild matches its tags again.
void BM_LetterSpacingModifyVerticesOfAChangedText(benchmark::State& state)
{
    std::int64_t rebuild = 0;
    for (auto _ : state)
    {
        // Stored as set_text stores it, without the rebuild it queues.
        s_Text->m_Text = s_Texts[rebuild++ & 1];
        s_Effect->ModifyVertices(s_Verts);
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * s_Verts->get_Count());
}
BENCHMARK(BM_LetterSpacingModifyVerticesOfAChangedText)->Iterations(kRebuilds);

void BM_BaselinePrecomputedQuadOffsets(benchmark::State& state)
{
    for (auto _ : state)
    {
        UIVertex* vertices = s_Verts->m_Items->Data();
        const std::int32_t count = s_Verts->get_Count();
        for (std::int32_t v = 0; v < count; ++v)
            vertices[v].position.x += s_QuadOffsets[static_cast<std::size_t>(v / 6)];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s_Verts->get_Count());
}
BENCHMARK(BM_BaselinePrecomputedQuadOffsets)->Iterations(kRebuilds);

bool StartLetterSpacing()
{
    if (!StartScriptingManagerForBench("Kelvandor.dll"))
        return false;
    RegisterScriptBindings();
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    Orvix::GameObject* label =
        CreateGameObjectWithComponents("Title", {"RectTransform", "CanvasRenderer"});
    if (label == nullptr)
        return false;
    auto* text = AddScript<OrvixEngine::UI::Text>(*label);
    s_Text = text;
    s_Effect = AddScript<Kelvandor::LetterSpacing>(*label);
    if (text == nullptr || s_Effect == nullptr)
        return false;
    text->set_fontSize(20);
    text->set_alignment(OrvixEngine::TextAnchor::MiddleCenter);
    text->set_richText(true);
    std::string other = BenchText();
    other[3] = 'k';
    s_Texts[0] = ScriptStringNew(BenchText().c_str());
    s_Texts[1] = ScriptStringNew(other.c_str());
    text->set_text(s_Texts[0]);
    s_Effect->useRichText = true;
    s_Effect->set_spacing(10.0f);

    s_Verts = ScriptNew<VertexList>();
    for (int v = 0; v < kCharacters * 6; ++v)
        s_Verts->Add(UIVertex{});
    // The baseline's offsets are the effect's own moves of this text.
    s_Effect->ModifyVertices(s_Verts);
    s_QuadOffsets.clear();
    for (int quad = 0; quad < kCharacters; ++quad)
        s_QuadOffsets.push_back(s_Verts->get_Item(quad * 6).position.x);
    // Both sides move something: a centred line's first letter goes left.
    return s_Verts->get_Count() == kCharacters * 6 && s_QuadOffsets[3] < 0.0f;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartLetterSpacing())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
