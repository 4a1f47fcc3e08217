// Sample.GUILayoutPanel: its OnGUI and registration (image "Sample.dll").
#include "Scripts/Sample/GUILayoutPanel.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"

// Draws an automatically laid out panel and takes its input in the same pass: most controls
// receive a field's current value and return the new one, which is stored straight back. The
// fields are therefore the only state carried between calls. The Begin and End calls nest as area,
// then row or scroll view, and each must be closed in reverse order before the next sibling
// starts.
void Sample::GUILayoutPanel::OnGUI()
{
    using OrvixEngine::GUILayout;
    using OrvixEngine::Rect;
    using String = System::String;
    // Ctor is empty and leaves the string null, so the initial "" is supplied here, before
    // TextField needs it.
    if (playerName == nullptr)
        playerName = String::get_Empty();
    OrvixEngine::GUISkin* skin = ScriptNullCheck(OrvixEngine::GUI::get_skin());
    // A fixed place right of the first panel: anchored to the screen's right edge it covered the
    // whole of a small screen, where the players' tests read the scene's pixels.
    GUILayout::BeginArea(Rect{430.0f, 10.0f, 200.0f, 300.0f}, OrvixEngine::GUIContent::none,
                         skin->get_box());
    GUILayout::Label(ORVIX_STR("Layout"), nullptr);
    GUILayout::BeginHorizontal(nullptr);
    if (GUILayout::Button(ORVIX_STR("-"), nullptr))
        --count;
    // The spaces on both sides of the count take up the row's spare width, which pushes the two
    // buttons to its ends.
    GUILayout::FlexibleSpace();
    GUILayout::Label(String::Concat(count), nullptr);
    GUILayout::FlexibleSpace();
    if (GUILayout::Button(ORVIX_STR("+"), nullptr))
        ++count;
    // GetLastRect refers to the control issued just before it, so this must stay directly after
    // the "+" button.
    if (ScriptNullCheck(OrvixEngine::Event::get_current())->get_type() ==
        OrvixEngine::EventType::Repaint)
        plusRect = OrvixEngine::GUILayoutUtility::GetLastRect();
    GUILayout::EndHorizontal();
    sound = GUILayout::Toggle(sound, ORVIX_STR("Sound"), nullptr);
    speed = GUILayout::HorizontalSlider(speed, 0.0f, 10.0f, nullptr);
    auto* modes = ScriptArrayNew<String*>(3);
    modes->At(0) = ORVIX_STR("Easy");
    modes->At(1) = ORVIX_STR("Normal");
    modes->At(2) = ORVIX_STR("Hard");
    // Three entries in three columns make a single row; mode is the chosen index, so picking
    // "Normal" stores 1.
    mode = GUILayout::SelectionGrid(mode, modes, 3, nullptr);
    playerName = GUILayout::TextField(playerName, 16, nullptr);
    auto* height = ScriptArrayNew<OrvixEngine::LayoutOption*>(1);
    height->At(0) = GUILayout::Height(80.0f);
    // The height option fixes the view at 80 units, which would leave 20 lines only 4 units each,
    // so they scroll.
    scroll = GUILayout::BeginScrollView(scroll, height);
    for (std::int32_t i = 1; i <= 20; ++i)
        GUILayout::Label(String::Concat("Line ", i), nullptr);
    GUILayout::EndScrollView();
    GUILayout::EndArea();
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::GUILayoutPanel, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(count, sound, speed, mode, playerName, scroll, plusRect);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnGUI);
}
} // namespace
