// The automatic layout's cost per frame: an OnGUI with 300 GUILayout labels
// and buttons in 15 horizontal rows inside a vertical group, each row opened
// by a space and closed by a flexible space, run for the layout event and
// the repaint that follow one another; beside a behaviour without layout
// drawing the same 300 controls through GUI at precomputed rects. Both
// draw with the default skin on Mesa at 480 x 320; each iteration ends with
// glFinish.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include "bench/Support/ScriptedGUIBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace
{
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kRows = 15;
constexpr int kPerRow = 20;

// A managed array behind a strong handle: the native heap is not scanned.
ScriptArray<System::String*>* s_Texts = nullptr;
std::int32_t s_Clicks = 0;

OrvixEngine::Rect Cell(int i)
{
    return OrvixEngine::Rect{float(i % kPerRow) * 24.0f, float(i / kPerRow) * 21.0f, 24.0f, 21.0f};
}
} // namespace

namespace Bench
{
// What a script writes with the automatic layout.
struct LayoutControls : OrvixEngine::MonoBehaviour
{
    __attribute__((noinline)) void OnGUI()
    {
        using OrvixEngine::GUILayout;
        GUILayout::BeginVertical(nullptr);
        for (int row = 0; row < kRows; ++row)
        {
            GUILayout::BeginHorizontal(nullptr);
            GUILayout::Space(4.0f);
            for (int column = 0; column < kPerRow; ++column)
            {
                System::String* text = s_Texts->At(row * kPerRow + column);
                if (column % 2 == 0)
                    GUILayout::Label(text, nullptr);
                else if (GUILayout::Button(text, nullptr))
                    ++s_Clicks;
            }
            GUILayout::FlexibleSpace();
            GUILayout::EndHorizontal();
        }
        GUILayout::EndVertical();
    }
};

// The same controls at fixed rects, without a layout event.
struct FixedControls : OrvixEngine::MonoBehaviour
{
    __attribute__((noinline)) void OnGUI()
    {
        for (int i = 0; i < kRows * kPerRow; ++i)
        {
            System::String* text = s_Texts->At(i);
            if (i % 2 == 0)
                OrvixEngine::GUI::Label(Cell(i), text);
            else if (OrvixEngine::GUI::Button(Cell(i), text))
                ++s_Clicks;
        }
    }
};
} // namespace Bench

namespace
{
ORVIX_SCRIPT_CLASS(Bench::LayoutControls, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}
ORVIX_SCRIPT_CLASS(Bench::FixedControls, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}

struct LayoutWorld
{
    GfxDeviceGLES* device = nullptr;
    MonoBehaviour* layout = nullptr;
    MonoBehaviour* fixed = nullptr;
};
LayoutWorld s_World;

bool StartLayoutWorld()
{
    s_World.device = StartScriptedGUIForBench(kWidth, kHeight, "imgui_layout");
    if (s_World.device == nullptr || OrvixEngine::GUIUtility::Internal_GetDefaultSkin(0) == nullptr)
        return false;
    s_Texts = ScriptArrayNew<System::String*>(kRows * kPerRow);
    static ScriptStrongHandle s_Keep(s_Texts);
    for (int i = 0; i < kRows * kPerRow; ++i)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%03d", i);
        s_Texts->At(i) = ScriptStringNew(text);
    }
    s_World.layout =
        AddGUIBehaviourForBench(ScriptClassOf<Bench::LayoutControls>(), "imgui_layout");
    s_World.fixed = AddGUIBehaviourForBench(ScriptClassOf<Bench::FixedControls>(), "imgui_layout");
    if (s_World.layout == nullptr || s_World.fixed == nullptr || GetGUIDispatcherPtr() == nullptr)
        return false;
    s_World.layout->SetUseGUILayout(true);
    s_World.fixed->SetUseGUILayout(false);
    return true;
}

// One repaint, which the layout behaviour precedes with its layout event,
// with only `active` taking part.
void RunFrame(MonoBehaviour* active, MonoBehaviour* idle)
{
    idle->SetEnabled(false);
    active->SetEnabled(true);
    s_World.device->BeginFrame();
    GetGUIDispatcherPtr()->DoGUIRepaint();
    s_World.device->EndFrame();
    s_World.device->GetApi().Functions().Finish();
}

void BM_GUILayoutControls(benchmark::State& state)
{
    for (auto _ : state)
        RunFrame(s_World.layout, s_World.fixed);
    state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}
BENCHMARK(BM_GUILayoutControls)->Unit(benchmark::kMillisecond);

void BM_GUIControlsAtFixedRects(benchmark::State& state)
{
    for (auto _ : state)
        RunFrame(s_World.fixed, s_World.layout);
    state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}
BENCHMARK(BM_GUIControlsAtFixedRects)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!StartLayoutWorld())
    {
        std::fprintf(stderr,
                     "imgui_layout: no OpenGL ES 3 context, script runtime or default skin\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
