// What the race HUD writes every frame: 600 frames of the race main panel's
// distance label (the distance formatted with the number format and unit,
// encoded into the words' range, set on its text) and the song progress
// bar's fill (its width from the progress, set as the fill's size), beside
// the baseline: the same text and size writes of two texts and two sizes
// made once, alternated so every write changes the text as the distance
// does. The distance grows by a metre a frame, so its text changes on every
// frame too.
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
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"
#include "Scripts/Game/Screens/SongProgressBar.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "bench/Support/ScriptingManagerBench.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

namespace
{
using Kelvandor::RaceContext;

constexpr int kFrames = 600;
constexpr float kBarWidth = 4915.539f;

// Static storage: the collector sees these between iterations.
Kelvandor::RaceMainPanel* s_Panel = nullptr;
Kelvandor::SongProgressBar* s_Bar = nullptr;
OrvixEngine::UI::Text* s_Label = nullptr;
OrvixEngine::RectTransform* s_Fill = nullptr;
System::String* s_Texts[2] = {};

template <class T> T* AddScript(Orvix::GameObject& gameObject)
{
    std::string error;
    auto* script = dynamic_cast<MonoBehaviour*>(AttachNewComponentOfScriptClass(
        gameObject, MonoBehaviour::kClassID, ScriptClassOf<T>(), &error));
    return script != nullptr ? reinterpret_cast<T*>(script->GetInstance()) : nullptr;
}

template <class T> T* Wrapper(Object* native)
{
    return reinterpret_cast<T*>(GetOrCreateManagedWrapper(native));
}

void BM_PanelDistanceAndBarFill600Frames(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            RaceContext::distance = RaceContext::distance + 1.0f;
            RaceContext::progress = static_cast<float>(frame) / kFrames;
            s_Panel->ShowDistance();
            s_Bar->SizeFill();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_PanelDistanceAndBarFill600Frames);

void BM_BaselineTextsAndSizesMadeOnce600Frames(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            s_Label->set_text(s_Texts[frame & 1]);
            s_Fill->set_sizeDelta(OrvixEngine::Vector2{frame & 1 ? 38.0f : 39.0f, 57.0f});
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BaselineTextsAndSizesMadeOnce600Frames);

bool StartRaceHud()
{
    if (!StartScriptingManagerForBench("Kelvandor.dll"))
        return false;
    RegisterScriptBindings();
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    if (!IsFreeTypeLibraryReady())
        TextRenderingPrivate::FontClassInitialize();

    Orvix::GameObject* label =
        CreateGameObjectWithComponents("Distance", {"RectTransform", "CanvasRenderer"});
    Orvix::GameObject* fill = CreateGameObjectWithComponents("Fill", {"RectTransform"});
    Orvix::GameObject* panelObject = CreateGameObjectWithComponents("Panel", {"RectTransform"});
    if (label == nullptr || fill == nullptr || panelObject == nullptr)
        return false;
    s_Label = AddScript<OrvixEngine::UI::Text>(*label);
    s_Panel = AddScript<Kelvandor::RaceMainPanel>(*panelObject);
    s_Bar = AddScript<Kelvandor::SongProgressBar>(*panelObject);
    s_Fill = Wrapper<OrvixEngine::RectTransform>(fill->GetTransform());
    OrvixEngine::Font* font =
        OrvixEngine::Font::CreateDynamicFontFromOSFont(ScriptStringNew("DejaVu Sans"), 16);
    if (s_Label == nullptr || s_Panel == nullptr || s_Bar == nullptr || s_Fill == nullptr ||
        !OrvixEngine::Object::op_Implicit(font))
        return false;
    s_Label->set_font(font);
    s_Panel->distanceLabel = ScriptNew<Kelvandor::LabelRef>();
    s_Panel->distanceLabel->label = s_Label;
    s_Bar->barFill = s_Fill;
    s_Bar->barWidth = kBarWidth;
    s_Texts[0] = Kelvandor::GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew("1,234 m"));
    s_Texts[1] = Kelvandor::GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew("1,235 m"));
    // Both sides write what they should before anything is timed.
    RaceContext::distance = 1234.0f;
    RaceContext::progress = 0.5f;
    s_Panel->ShowDistance();
    s_Bar->SizeFill();
    return System::String::Equals(s_Label->get_text(), s_Texts[0]) &&
           s_Fill->get_sizeDelta().x == kBarWidth * 0.5f;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartRaceHud())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopScriptingManagerForBench();
    return 0;
}
