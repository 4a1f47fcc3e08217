// The managed GUI layer's cost: an OnGUI with 300 GUI.Button and 300
// GUI.Label calls on the default skin, dispatched for one mouse-down and one
// repaint, beside a behaviour whose OnGUI makes the same 300 + 300 native
// DoButton and DoLabel calls with the skin's native styles. Both draw on
// Mesa's software rasterizer at 480 x 320; each iteration ends with
// glFinish.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include "bench/Support/ScriptedGUIBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kControls = 300;

// Where control i goes: a 20 x 15 grid of 24 x 21 cells; labels sit on the
// buttons' cells, offset by half a cell.
Rectf Cell(int i, float offset)
{
    return Rectf(float(i % 20) * 24.0f + offset, float(i / 20) * 21.0f + offset, 24.0f, 21.0f);
}

struct ControlTexts
{
    // A managed array held by a strong handle: the collector does not scan native vectors.
    ScriptArray<System::String*>* managed = nullptr;
    std::vector<GUIContent> native;
};
ControlTexts* s_Texts = nullptr;
std::int32_t s_Clicks = 0;
} // namespace

namespace Bench
{
// What a script writes.
struct ManagedControls : OrvixEngine::MonoBehaviour
{
    __attribute__((noinline)) void OnGUI()
    {
        for (int i = 0; i < kControls; ++i)
        {
            const Rectf cell = Cell(i, 0.0f);
            if (OrvixEngine::GUI::Button(OrvixEngine::Rect{cell.x, cell.y, cell.width, cell.height},
                                         s_Texts->managed->At(i)))
                ++s_Clicks;
        }
        for (int i = 0; i < kControls; ++i)
        {
            const Rectf cell = Cell(i, 12.0f);
            OrvixEngine::GUI::Label(OrvixEngine::Rect{cell.x, cell.y, cell.width, cell.height},
                                    s_Texts->managed->At(i));
        }
    }
};

// The same controls through the native calls, with the skin's native styles.
struct NativeControls : OrvixEngine::MonoBehaviour
{
    static inline const ::GUIStyle* s_Button = nullptr;
    static inline const ::GUIStyle* s_Label = nullptr;

    __attribute__((noinline)) void OnGUI()
    {
        for (int i = 0; i < kControls; ++i)
        {
            if (IMGUI::DoButton(Cell(i, 0.0f), s_Texts->native[std::size_t(i)], *s_Button))
                ++s_Clicks;
        }
        for (int i = 0; i < kControls; ++i)
            IMGUI::DoLabel(Cell(i, 12.0f), s_Texts->native[std::size_t(i)], *s_Label);
    }
};
} // namespace Bench

namespace
{
ORVIX_SCRIPT_CLASS(Bench::ManagedControls, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}
ORVIX_SCRIPT_CLASS(Bench::NativeControls, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}

struct ControlsWorld
{
    GfxDeviceGLES* device = nullptr;
    MonoBehaviour* managed = nullptr;
    MonoBehaviour* native = nullptr;
};
ControlsWorld s_World;

bool StartControlsWorld()
{
    s_World.device = StartScriptedGUIForBench(kWidth, kHeight, "imgui_controls");
    if (s_World.device == nullptr)
        return false;

    OrvixEngine::GUISkin* skin = OrvixEngine::GUIUtility::Internal_GetDefaultSkin(0);
    if (skin == nullptr)
        return false;
    Bench::NativeControls::s_Button = static_cast<const ::GUIStyle*>(skin->get_button()->m_Ptr);
    Bench::NativeControls::s_Label = static_cast<const ::GUIStyle*>(skin->get_label()->m_Ptr);
    static ControlTexts texts;
    texts.managed = ScriptArrayNew<System::String*>(kControls);
    static ScriptStrongHandle s_Keep(texts.managed);
    for (int i = 0; i < kControls; ++i)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "Item %03d", i);
        texts.managed->At(i) = ScriptStringNew(text);
        texts.native.emplace_back();
        texts.native.back().text = UTF16String(text);
    }
    s_Texts = &texts;
    s_World.managed =
        AddGUIBehaviourForBench(ScriptClassOf<Bench::ManagedControls>(), "imgui_controls");
    s_World.native =
        AddGUIBehaviourForBench(ScriptClassOf<Bench::NativeControls>(), "imgui_controls");
    return s_World.managed != nullptr && s_World.native != nullptr &&
           GetGUIDispatcherPtr() != nullptr;
}

// One mouse-down in the middle of the grid, then a repaint, with only
// `active` taking part.
void RunFrame(MonoBehaviour* active, MonoBehaviour* idle)
{
    idle->SetEnabled(false);
    active->SetEnabled(true);
    GUIDispatcher& dispatcher = *GetGUIDispatcherPtr();
    InputEventRecord press;
    press.type = kEventMouseDown;
    press.mousePosition = Vector2f(240.0f, 160.0f);
    dispatcher.DispatchEvent(press, true);
    s_World.device->BeginFrame();
    dispatcher.DoGUIRepaint();
    s_World.device->EndFrame();
    s_World.device->GetApi().Functions().Finish();
}

void BM_ManagedButtonsAndLabels(benchmark::State& state)
{
    for (auto _ : state)
        RunFrame(s_World.managed, s_World.native);
    state.SetItemsProcessed(state.iterations() * 2 * kControls);
}
BENCHMARK(BM_ManagedButtonsAndLabels)->Unit(benchmark::kMillisecond);

void BM_NativeDoButtonAndDoLabel(benchmark::State& state)
{
    for (auto _ : state)
        RunFrame(s_World.native, s_World.managed);
    state.SetItemsProcessed(state.iterations() * 2 * kControls);
}
BENCHMARK(BM_NativeDoButtonAndDoLabel)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!StartControlsWorld())
    {
        std::fprintf(stderr,
                     "imgui_controls: no OpenGL ES 3 context, script runtime or default skin\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
