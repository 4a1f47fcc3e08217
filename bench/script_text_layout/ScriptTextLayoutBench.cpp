// Text layout and rect-transform layout from script code, each beside its
// plain counterpart in the same run: 100,000 TextGenerator.Populate calls
// with unchanged input (the cache hit: one string and one settings
// comparison, no engine call) beside a plain comparison of a same string and
// a same settings record; and 10,000 RectTransform.SetInsetAndSizeFromParentEdge
// calls (four reads and four writes through the bindings) beside the native
// setters called directly with the same values. The text bodies are the
// engine's, over a dynamic DejaVu Sans; the cache hit never reaches them.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/CountingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kPopulates = 100000;
constexpr int kInsets = 10000;

using OrvixEngine::TextGenerationSettings;
using OrvixEngine::TextGenerator;

// Takes the font's glyph texture uploads.
CountingDevice s_Device;
// This and the pointers below stay null until StartTextLayout fills them, so main runs it before
// any benchmark.
TextGenerator* s_Generator = nullptr;
System::String* s_Text = nullptr;
System::String* s_SameText = nullptr;
TextGenerationSettings s_Settings{};
// s_Native and s_Script are two views of one child transform, so both inset benchmarks write to
// the same object.
RectTransform* s_Native = nullptr;
OrvixEngine::RectTransform* s_Script = nullptr;

// The same fields as the settings record, compared plainly.
struct PlainSettings
{
    // Compared by address only, as an opaque pointer.
    const void* font;
    float color[4];
    int fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    int fontStyle;
    int textAnchor;
    bool resizeTextForBestFit;
    int resizeTextMinSize;
    int resizeTextMaxSize;
    bool updateBounds;
    int verticalOverflow;
    int horizontalOverflow;
    float extents[2];
    float pivot[2];
    // Compares member by member and stops at the first difference. The benchmark compares equal
    // records, so each field is visited, which is the longest path.
    bool operator==(const PlainSettings&) const = default;
};

// Depends on the Populate call in StartTextLayout having stored an equal text and the same
// settings. s_SameText is a different object from s_Text, so a pointer check alone cannot prove
// them equal and the characters have to be compared.
void BM_ScriptPopulateUnchanged(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kPopulates; ++i)
            benchmark::DoNotOptimize(s_Generator->Populate(s_SameText, s_Settings));
    }
    state.SetItemsProcessed(state.iterations() * kPopulates);
}
BENCHMARK(BM_ScriptPopulateUnchanged)->Unit(benchmark::kMillisecond);

void BM_PlainStringAndRecordCompare(benchmark::State& state)
{
    const std::u16string last(u"Score: 1,234,567 points");
    // A separate copy with its own buffer, so the comparison walks all 23 characters.
    std::u16string text = last;
    // Mirrors the values StartTextLayout puts in s_Settings, such as size 14, best-fit limits 10
    // and 40, and extents 200 by 50. The font is null on both sides, which costs the same to
    // compare as a real pointer.
    PlainSettings lastSettings{nullptr, {1, 1, 1, 1}, 14, 1, true, 1, 0, 4, false, 10, 40, true, 0, 0, {200, 50},
                               {0.5f, 0.5f}};
    PlainSettings settings = lastSettings;
    for (auto _ : state)
    {
        for (int i = 0; i < kPopulates; ++i)
        {
            // Hides both values from the compiler, which could otherwise compare once and reuse
            // the answer for the whole loop.
            benchmark::DoNotOptimize(text);
            benchmark::DoNotOptimize(settings);
            benchmark::DoNotOptimize(text == last && settings == lastSettings);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPopulates);
}
BENCHMARK(BM_PlainStringAndRecordCompare)->Unit(benchmark::kMillisecond);

// Alternating insets so that every call stores a new anchored position.
void BM_ScriptSetInsetAndSizeFromParentEdge(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Even i gives 20 and odd i gives 10. As kInsets is even, a pass ends on 10 and the next
        // one starts on 20, so the value also changes between passes. An odd count would break
        // that.
        for (int i = 0; i < kInsets; ++i)
            s_Script->SetInsetAndSizeFromParentEdge(1, (i & 1) != 0 ? 10.0f : 20.0f, 100.0f);
    }
    state.SetItemsProcessed(state.iterations() * kInsets);
}
BENCHMARK(BM_ScriptSetInsetAndSizeFromParentEdge)->Unit(benchmark::kMillisecond);

void BM_NativeInsetAndSizeSetters(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kInsets; ++i)
        {
            const float inset = (i & 1) != 0 ? 10.0f : 20.0f;
            // Each property is read whole, changed in x and written back, which leaves the y axis
            // as it was.
            Vector2f anchorMin = s_Native->GetAnchorMin();
            anchorMin.x = 1.0f;
            s_Native->SetAnchorMin(anchorMin);
            Vector2f anchorMax = s_Native->GetAnchorMax();
            anchorMax.x = 1.0f;
            s_Native->SetAnchorMax(anchorMax);
            Vector2f sizeDelta = s_Native->GetSizeDelta();
            // With both anchors at x = 1 the anchors span no width, so the size delta is the width
            // itself.
            sizeDelta.x = 100.0f;
            s_Native->SetSizeDelta(sizeDelta);
            Vector2f position = s_Native->GetAnchoredPosition();
            // Measured leftwards from the parent's right edge to the pivot. With an inset of 20
            // and a pivot x of 0.5 this is -20 - 0.5 * 100 = -70; with an inset of 10 it is -60.
            position.x = -inset - (1.0f - s_Native->GetPivot().x) * 100.0f;
            s_Native->SetAnchoredPosition(position);
        }
    }
    state.SetItemsProcessed(state.iterations() * kInsets);
}
BENCHMARK(BM_NativeInsetAndSizeSetters)->Unit(benchmark::kMillisecond);

// Builds the shared state for all four benchmarks and returns false at the first step that fails.
// The order matters: the scripting manager comes before any managed object is made, and the
// bindings and the device come before the first text is generated.
bool StartTextLayout()
{
    if (!StartScriptingManagerForBench("Bench.dll"))
        return false;
    RegisterScriptBindings();
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    GetDeviceCaps().maxTextureSize = 4096;

    s_Generator = ScriptNew<TextGenerator>();
    s_Text = ScriptStringNew("Score: 1,234,567 points");
    s_SameText = ScriptStringNew("Score: 1,234,567 points"); // equal, not the same object
    // 16 is the size the font is created with; the text itself asks for 14 through fontSize.
    s_Settings.font = OrvixEngine::Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 16);
    s_Settings.color = OrvixEngine::Color{1, 1, 1, 1};
    s_Settings.fontSize = 14;
    s_Settings.lineSpacing = 1;
    s_Settings.richText = true;
    s_Settings.scaleFactor = 1;
    s_Settings.textAnchor = OrvixEngine::TextAnchor::MiddleCenter;
    s_Settings.resizeTextMinSize = 10;
    s_Settings.resizeTextMaxSize = 40;
    s_Settings.updateBounds = true;
    s_Settings.generationExtents = OrvixEngine::Vector2{200, 50};
    s_Settings.pivot = OrvixEngine::Vector2{0.5f, 0.5f};
    // Has to come after the last settings field is set. This call does the full layout and leaves
    // the result that BM_ScriptPopulateUnchanged then hits; a later change to s_Settings would
    // make the first timed call a miss.
    if (!s_Generator->Populate(s_Text, s_Settings))
        return false;

    Orvix::GameObject* parent = CreateGameObjectWithComponents("Parent", {"RectTransform"});
    Orvix::GameObject* child = CreateGameObjectWithComponents("Child", {"RectTransform"});
    if (parent == nullptr || child == nullptr)
        return false;
    s_Native = AsRectTransform(child->GetTransform());
    // The child needs a parent because the inset is measured from the parent's edge.
    if (s_Native == nullptr || !s_Native->SetParent(parent->GetTransform()))
        return false;
    // The wrapper is made here once, so the script benchmark does not pay for creating it.
    s_Script = reinterpret_cast<OrvixEngine::RectTransform*>(GetOrCreateManagedWrapper(s_Native));
    return s_Script != nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // Setup runs before the command line is read, so a failure ends the program with code 1 and no
    // benchmark output.
    if (!StartTextLayout())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped only after the last benchmark, since the script objects held in the statics are used
    // until then.
    StopScriptingManagerForBench();
    return 0;
}
