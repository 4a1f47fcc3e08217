// The text editor's cost, in one run on Mesa's software rasterizer at
// 480 x 320:
// - a repaint of a focused 2,000-character text area (33 lines) with a
//   200-character selection across four of them, through the editor's
//   DrawEditedText, beside a repaint that draws the same text in the same
//   style with the native DoLabel; each iteration ends with glFinish;
// - 2,000 key events through HandleKeyEvent and the typed-character insert
//   (right, right, a letter, backspace, over and over), beside the same
//   edits on a std::u16string with the same index arithmetic.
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
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/IMGUI/TextFieldEditor.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include "bench/Support/ScriptedGUIBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr int kTextLength = 2000;
// The line feed is the 60th character, so 2,000 characters hold 33 line feeds (33 * 60 = 1,980)
// and a tail of 20 characters.
constexpr int kLineLength = 60;
// Characters 300 to 499. With 60 per line these begin at line index 5 (300 / 60) and end in line
// index 8 (499 / 60 = 8), which makes the four lines.
constexpr int kSelectionStart = 300;
constexpr int kSelectionLength = 200;
constexpr int kKeyEvents = 2000;
// The editor and the keyboard control must carry the same ID for the editor to be the focused one;
// the value only has to agree in both places.
constexpr std::int32_t kEditorID = 4242;
const Rectf kArea(10.0f, 10.0f, 460.0f, 300.0f);

// 2,000 characters: words of five letters, a line feed every 60.
std::u16string AreaText()
{
    std::u16string text;
    for (int i = 0; i < kTextLength; ++i)
    {
        // Tested before the space because both can apply: at i = 59, 59 % 6 is 5 as well, and the
        // line feed wins. As 60 is a multiple of 6, the word pattern starts afresh on each line.
        if (i % kLineLength == kLineLength - 1)
            text.push_back(u'\n');
        else if (i % 6 == 5)
            text.push_back(u' ');
        else
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
    }
    return text;
}

// Script objects used from here are paired with a strong handle, because raw pointers in native
// memory do not keep them alive. Replacing editor or keys means replacing its handle too.
struct EditorWorld
{
    GfxDeviceGLES* device = nullptr;
    MonoBehaviour* managed = nullptr;
    MonoBehaviour* native = nullptr;
    ScriptStrongHandle editorKeep;
    OrvixEngine::TextFieldEditor* editor = nullptr;
    ScriptStrongHandle keysKeep;
    ScriptArray<OrvixEngine::Event*>* keys = nullptr;
    GUIContent nativeText;
    // Borrowed from the default skin's text area style, the same one the editor draws with; it is
    // not freed here.
    const ::GUIStyle* nativeStyle = nullptr;
};
EditorWorld s_World;
} // namespace

namespace Bench
{
// The focused text area as the desktop text field draws it.
struct ManagedTextArea : OrvixEngine::MonoBehaviour
{
    __attribute__((noinline)) void OnGUI()
    {
        // Set on every call, so the area has the focus whatever ran between two repaints.
        OrvixEngine::GUIUtility::set_keyboardControl(kEditorID);
        OrvixEngine::TextFieldEditor* editor = s_World.editor;
        editor->DrawEditedText(editor->get_text());
    }
};

// The same text in the same style through the native label.
struct NativeTextArea : OrvixEngine::MonoBehaviour
{
    __attribute__((noinline)) void OnGUI()
    {
        IMGUI::DoLabel(kArea, s_World.nativeText, *s_World.nativeStyle);
    }
};
} // namespace Bench

namespace
{
ORVIX_SCRIPT_CLASS(Bench::ManagedTextArea, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}
ORVIX_SCRIPT_CLASS(Bench::NativeTextArea, "Bench.dll", "Bench")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnGUI);
}

// Passes the length explicitly, so the text needs no terminator.
System::String* ManagedText(const std::u16string& text)
{
    return ScriptStringNewUTF16(text.data(), static_cast<std::int32_t>(text.size()));
}

bool StartEditorWorld()
{
    s_World.device = StartScriptedGUIForBench(kWidth, kHeight, "imgui_text_editor");
    if (s_World.device == nullptr)
        return false;
    // The selection is filled with the built-in white texture.
    InitializeBuiltinTextures();

    OrvixEngine::GUISkin* skin = OrvixEngine::GUIUtility::Internal_GetDefaultSkin(0);
    if (skin == nullptr)
        return false;
    const std::u16string text = AreaText();
    auto* editor = ScriptNew<OrvixEngine::TextFieldEditor>();
    // The handle is taken before the text is created, so the editor is already held when further
    // script objects are allocated.
    s_World.editorKeep = ScriptStrongHandle(editor);
    s_World.editor = editor;
    editor->content->set_text(ManagedText(text));
    editor->style = skin->get_textArea();
    editor->multiline = true;
    editor->controlID = kEditorID;
    editor->hasFocus = true;
    editor->m_Position = OrvixEngine::Rect{kArea.x, kArea.y, kArea.width, kArea.height};
    // Set after the text, so that both indices lie within it: the selection is anchored at 300 and
    // the cursor stands at 500.
    editor->set_selectIndex(kSelectionStart);
    editor->set_cursorIndex(kSelectionStart + kSelectionLength);
    s_World.nativeStyle = static_cast<const ::GUIStyle*>(skin->get_textArea()->m_Ptr);
    // The text is plain ASCII: its UTF-8 form is the same characters.
    s_World.nativeText.text = UTF16String(std::string(text.begin(), text.end()).c_str());

    // right, right, a letter (typed), backspace.
    OrvixEngine::TextFieldEditor::InitKeyActions();
    // The strong handle on the array keeps both events alive through its elements. The typed
    // letter has no event here because it goes through Insert.
    auto* keys = ScriptArrayNew<OrvixEngine::Event*>(2);
    keys->At(0) = OrvixEngine::Event::FromKeyCombination(ScriptStringNew("right"));
    keys->At(1) = OrvixEngine::Event::FromKeyCombination(ScriptStringNew("backspace"));
    s_World.keysKeep = ScriptStrongHandle(keys);
    s_World.keys = keys;

    s_World.managed =
        AddGUIBehaviourForBench(ScriptClassOf<Bench::ManagedTextArea>(), "imgui_text_editor");
    s_World.native =
        AddGUIBehaviourForBench(ScriptClassOf<Bench::NativeTextArea>(), "imgui_text_editor");
    return s_World.managed != nullptr && s_World.native != nullptr &&
           GetGUIDispatcherPtr() != nullptr;
}

// Exactly one behaviour is enabled for the pass, so the other's OnGUI adds nothing to the time.
// Both benchmarks use this routine and so carry the same cost for switching, frame and glFinish.
void Repaint(MonoBehaviour* active, MonoBehaviour* idle)
{
    idle->SetEnabled(false);
    active->SetEnabled(true);
    s_World.device->BeginFrame();
    GetGUIDispatcherPtr()->DoGUIRepaint();
    s_World.device->EndFrame();
    s_World.device->GetApi().Functions().Finish();
}

void BM_DrawEditedTextFocusedArea(benchmark::State& state)
{
    for (auto _ : state)
        Repaint(s_World.managed, s_World.native);
    // Items are characters, 2,000 per repaint.
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_DrawEditedTextFocusedArea)->Unit(benchmark::kMillisecond);

void BM_NativeDoLabelSameText(benchmark::State& state)
{
    for (auto _ : state)
        Repaint(s_World.native, s_World.managed);
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BM_NativeDoLabelSameText)->Unit(benchmark::kMillisecond);

void BM_HandleKeyEventMovesAndInserts(benchmark::State& state)
{
    OrvixEngine::TextFieldEditor* editor = s_World.editor;
    System::String* start = ManagedText(AreaText());
    for (auto _ : state)
    {
        // Each iteration starts from the same text with both indices at 0. This also discards the
        // selection that the drawing benchmarks use, so those have to run earlier, as their
        // registration above ensures.
        editor->content->set_text(start);
        editor->set_selectIndex(0);
        editor->set_cursorIndex(0);
        for (int i = 0; i < kKeyEvents; ++i)
        {
            switch (i % 4)
            {
            case 0:
            case 1:
                editor->HandleKeyEvent(s_World.keys->At(0));
                break;
            case 2:
                // For i = 2, 6, 10 the letters are c, g, k; the next event deletes the letter
                // again.
                editor->Insert(static_cast<char16_t>(u'a' + i % 26));
                break;
            default:
                editor->HandleKeyEvent(s_World.keys->At(1));
                break;
            }
        }
        benchmark::DoNotOptimize(editor->get_cursorIndex());
    }
    state.SetItemsProcessed(state.iterations() * kKeyEvents);
}
BENCHMARK(BM_HandleKeyEventMovesAndInserts)->Unit(benchmark::kMicrosecond);

// Four events take the cursor from 0 to 1, 2, 3 and back to 2, so each round gains 2 and leaves
// the text unchanged. After 500 rounds the cursor is at 1,000, well short of the end at 2,000.
void BM_U16StringSameEdits(benchmark::State& state)
{
    const std::u16string start = AreaText();
    for (auto _ : state)
    {
        // The copy is timed on purpose with the edits: they change the string, and the editor's
        // side resets its text inside the loop as well.
        std::u16string text = start;
        int cursor = 0;
        int select = 0;
        // Read once only: an insert is always undone by the backspace that follows it, so the
        // length is 2,000 again whenever a move uses it as its limit.
        const int length = static_cast<int>(text.size());
        for (int i = 0; i < kKeyEvents; ++i)
        {
            switch (i % 4)
            {
            case 0:
            case 1:
                // A move with a selection collapses it to its right end instead of stepping on. In
                // this sequence cursor and select stay equal, so the test is paid for but the step
                // is what runs.
                if (cursor != select)
                    cursor = select = std::max(cursor, select);
                else
                    cursor = select = std::min(cursor + 1, length);
                break;
            case 2:
            {
                const int from = std::min(cursor, select);
                // Replaces the selection with the letter. Without one the count is 0 and the erase
                // removes nothing.
                text.erase(static_cast<std::size_t>(from),
                           static_cast<std::size_t>(std::max(cursor, select) - from));
                text.insert(text.begin() + from, static_cast<char16_t>(u'a' + i % 26));
                cursor = select = from + 1;
                break;
            }
            default:
                if (cursor > 0)
                {
                    text.erase(static_cast<std::size_t>(cursor - 1), 1);
                    cursor = select = cursor - 1;
                }
                break;
            }
        }
        // Marks the buffer and the cursor as used, so that the edits cannot be dropped as dead
        // code.
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(cursor);
    }
    state.SetItemsProcessed(state.iterations() * kKeyEvents);
}
BENCHMARK(BM_U16StringSameEdits)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Everything is built before the benchmark library starts, so a missing context, runtime or
    // skin ends the program with 1 and the benchmarks can use s_World unchecked.
    if (!StartEditorWorld())
    {
        std::fprintf(stderr,
                     "imgui_text_editor: no OpenGL ES 3 context, script runtime or default skin\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
