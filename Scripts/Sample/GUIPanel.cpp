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

void Sample::GUIPanel::OnGUI()
{
    using OrvixEngine::GUI;
    using OrvixEngine::GUIStyle;
    using OrvixEngine::Rect;
    if (!OrvixEngine::Object::op_Implicit(m_Skin))
    {
        OrvixEngine::GUISkin* defaults = ScriptNullCheck(GUI::get_skin());
        m_Skin =
            ScriptNullCheck(OrvixEngine::ScriptableObject::CreateInstance<OrvixEngine::GUISkin>());
        m_Skin->set_font(
            OrvixEngine::Font::CreateDynamicFontFromOSFont(ORVIX_STR("DejaVu Sans"), 16));
        m_Skin->set_box(ScriptNew<GUIStyle>(defaults->get_box()));
        m_Skin->set_label(ScriptNew<GUIStyle>(defaults->get_label()));
        m_Skin->set_button(ScriptNew<GUIStyle>(defaults->get_button()));
    }
    GUI::set_skin(m_Skin);
    GUI::Box(Rect{10.0f, 10.0f, 300.0f, 110.0f}, OrvixEngine::GUIContent::none, m_Skin->get_box());
    GUI::Label(Rect{20.0f, 16.0f, 280.0f, 24.0f}, title);
    if (GUI::Button(Rect{20.0f, 48.0f, 120.0f, 32.0f}, ORVIX_STR("Tap")))
    {
        ++taps;
        OrvixEngine::Debug::Log(System::String::Concat("GUIPanel taps ", taps));
    }
    GUI::Label(Rect{150.0f, 52.0f, 150.0f, 24.0f}, System::String::Concat("Taps: ", taps));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::GUIPanel, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(title);
    ORVIX_PRIVATE_FIELDS(taps, m_Skin);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnGUI);
}
} // namespace
