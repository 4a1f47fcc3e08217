// Sample.GUIPanel: its skin, its OnGUI, and registration (image "Sample.dll").
#include "Scripts/Sample/GUIPanel.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"

// Draws a panel at fixed positions with a skin of its own, built on the first call and kept in
// m_Skin. Each call makes that skin current, then issues the controls and writes their results
// back to the fields. The skin has to be in place first, because some controls are given their
// style explicitly while Label and Button are not.
void Sample::GUIPanel::OnGUI()
{
    using OrvixEngine::GUI;
    using OrvixEngine::GUIStyle;
    using OrvixEngine::Rect;
    if (!OrvixEngine::Object::op_Implicit(m_Skin))
    {
        // Fetched before set_skin below, so the copies start from the skin that was current on
        // entry.
        OrvixEngine::GUISkin* defaults = ScriptNullCheck(GUI::get_skin());
        m_Skin =
            ScriptNullCheck(OrvixEngine::ScriptableObject::CreateInstance<OrvixEngine::GUISkin>());
        m_Skin->set_font(
            OrvixEngine::Font::CreateDynamicFontFromOSFont(ORVIX_STR("DejaVu Sans"), 16));
        // Each style is a new copy, so changing this skin leaves the source skin's styles alone.
        // Only the styles this panel's controls use are copied; a new kind of control needs its
        // own line here.
        m_Skin->set_box(ScriptNew<GUIStyle>(defaults->get_box()));
        m_Skin->set_label(ScriptNew<GUIStyle>(defaults->get_label()));
        m_Skin->set_button(ScriptNew<GUIStyle>(defaults->get_button()));
        m_Skin->set_textField(ScriptNew<GUIStyle>(defaults->get_textField()));
        m_Skin->set_horizontalSlider(ScriptNew<GUIStyle>(defaults->get_horizontalSlider()));
        m_Skin->set_horizontalSliderThumb(
            ScriptNew<GUIStyle>(defaults->get_horizontalSliderThumb()));
    }
    // Ctor does not set the string, so null is replaced before it becomes the text field's
    // content.
    if (typed == nullptr)
        typed = System::String::get_Empty();
    GUI::set_skin(m_Skin);
    GUI::Box(Rect{10.0f, 10.0f, 300.0f, 200.0f}, OrvixEngine::GUIContent::none, m_Skin->get_box());
    GUI::Label(Rect{20.0f, 16.0f, 280.0f, 24.0f}, title);
    if (GUI::Button(Rect{20.0f, 48.0f, 120.0f, 32.0f}, ORVIX_STR("Tap")))
    {
        ++taps;
        OrvixEngine::Debug::Log(System::String::Concat("GUIPanel taps ", taps));
    }
    GUI::Label(Rect{150.0f, 52.0f, 150.0f, 24.0f}, System::String::Concat("Taps: ", taps));

    const Rect field{20.0f, 96.0f, 200.0f, 28.0f};
    OrvixEngine::GUIContent* content = OrvixEngine::GUIContent::Temp(typed);
    // The edit comes back through content, not as a return value. The constant string's hash gives
    // the control the same ID hint on each call; false means a single line and 32 is the longest
    // text accepted.
    GUI::DoTextField(
        field,
        OrvixEngine::GUIUtility::GetControlID(ORVIX_STR("GUIPanel field")->GetHashCode_Impl(),
                                              OrvixEngine::FocusType::Keyboard, field),
        content, false, 32, m_Skin->get_textField());
    typed = content->get_text();
    // Tested before the slider and the toolbar run, so a change they report in this call does not
    // log the text.
    if (GUI::get_changed())
        OrvixEngine::Debug::Log(System::String::Concat("GUIPanel typed ", typed));
    level =
        GUI::HorizontalSlider(Rect{20.0f, 132.0f, 200.0f, 20.0f}, level, 0.0f, 1.0f,
                              m_Skin->get_horizontalSlider(), m_Skin->get_horizontalSliderThumb());
    auto* segments = ScriptArrayNew<OrvixEngine::GUIContent*>(3);
    segments->At(0) = ScriptNew<OrvixEngine::GUIContent>(ORVIX_STR("A"));
    segments->At(1) = ScriptNew<OrvixEngine::GUIContent>(ORVIX_STR("B"));
    segments->At(2) = ScriptNew<OrvixEngine::GUIContent>(ORVIX_STR("C"));
    // The result is the index of the selected segment: pressing "B" stores 1.
    choice =
        GUI::Toolbar(Rect{20.0f, 160.0f, 240.0f, 28.0f}, choice, segments, m_Skin->get_button());
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::GUIPanel, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(title);
    ORVIX_PRIVATE_FIELDS(taps, typed, level, choice, m_Skin);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnGUI);
}
} // namespace
