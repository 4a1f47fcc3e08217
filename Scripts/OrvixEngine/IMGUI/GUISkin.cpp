// OrvixEngine.GUISkin and GUISettings: defaults, the style table, look-ups
// and registration.
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"

#include "Platform/ScriptRuntime/BaseLibrary/StringComparer.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
using OrvixEngine::GUISkin;
using OrvixEngine::GUIStyle;
using System::String;

// Bound by this string, so its spelling must agree with the native side. It is the fallback for
// get_cursorFlashSpeed.
ScriptBinding<float()>
    s_GetCursorFlashSpeed("OrvixEngine.GUISettings::Internal_GetCursorFlashSpeed()");

// Paired by index with the style fields from m_box to m_scrollView, so entry 4 belongs to
// m_textField and entry 6 to m_window. A change of order here or in the class would register
// styles under each other's names.
constexpr const char* kSlotNames[GUISkin::kSlotCount] = {
    "box",
    "button",
    "toggle",
    "label",
    "textField",
    "textArea",
    "window",
    "horizontalSlider",
    "horizontalSliderThumb",
    "verticalSlider",
    "verticalSliderThumb",
    "horizontalScrollbar",
    "horizontalScrollbarThumb",
    "horizontalScrollbarLeftButton",
    "horizontalScrollbarRightButton",
    "verticalScrollbar",
    "verticalScrollbarThumb",
    "verticalScrollbarUpButton",
    "verticalScrollbarDownButton",
    "scrollView",
};

// box, button, toggle, label, window, textField, textArea, then the rest.
constexpr int kVisitOrder[GUISkin::kSlotCount] = {0,  1,  2,  3,  6,  4,  5,  7,  8,  9,
                                                  10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
} // namespace

namespace OrvixEngine
{
void GUISettings::Ctor()
{
    m_DoubleClickSelectsWord = true;
    m_TripleClickSelectsLine = true;
    m_CursorColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    // A negative value means not set and sends get_cursorFlashSpeed to the platform. 0 could not
    // serve, as it is a valid setting.
    m_CursorFlashSpeed = -1.0f;
    m_SelectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
}

float GUISettings::get_cursorFlashSpeed()
{
    return m_CursorFlashSpeed >= 0.0f ? m_CursorFlashSpeed : s_GetCursorFlashSpeed();
}

// Leaves the slots and the table unfilled; Apply, or the first look-up, fills them. The custom
// array starts with one null entry, which BuildStyleCache skips.
void GUISkin::Ctor()
{
    m_Settings = ScriptNew<GUISettings>();
    ScriptableObject::Ctor();
    m_CustomStyles = ScriptArrayNew<GUIStyle*>(1);
}

// The table is not serialized, so a skin that has just been loaded has its styles but no way to
// find them by name until this rebuilds it.
void GUISkin::OnEnable()
{
    Apply();
}

void GUISkin::Apply()
{
    // A null array is reported but does not stop the rebuild: the slots are still registered and
    // the custom part is passed over.
    if (m_CustomStyles == nullptr)
        Debug::Log(ORVIX_STR("This GUI skin has no custom style array"));
    BuildStyleCache();
}

// Reads the style members as an array that starts at m_box, which needs all twenty to stay next to
// each other in the class, with no other field between them. The index is not checked and must be
// 0 to 19: 5 gives m_textArea.
GUIStyle*& GUISkin::Slot(int index)
{
    return (&m_box)[index];
}

const char* GUISkin::SlotName(int index)
{
    return kSlotNames[index];
}

// Makes a new table instead of patching the old one, so names no longer in use disappear. The
// slots go in first and the custom styles after them, so a custom style named button takes over
// that name in the table while m_button stays as it was.
void GUISkin::BuildStyleCache()
{
    // Every slot is filled before any is registered, because the loop below names each style
    // without a null check. The new styles are stored in the skin's own fields.
    for (int index : kVisitOrder)
    {
        if (Slot(index) == nullptr)
            Slot(index) = ScriptNew<GUIStyle>();
    }
    m_Styles = ScriptNew<StyleTable>(
        System::StringComparer::get_OrdinalIgnoreCase()->AsEqualityComparer());
    for (int index : kVisitOrder)
    {
        String* name = ScriptStringNew(kSlotNames[index]);
        m_Styles->set_Item(name, Slot(index));
        // The slot's name replaces whatever name the style had. A style placed in two slots is
        // found under both names but keeps the one visited last: shared by window and textField it
        // ends up as textField, since kVisitOrder puts window first.
        Slot(index)->set_name(name);
    }
    if (m_CustomStyles != nullptr)
    {
        for (std::int32_t i = 0; i < m_CustomStyles->Length(); ++i)
        {
            GUIStyle* style = m_CustomStyles->AtUnchecked(i);
            if (style == nullptr)
                continue;
            // A dictionary takes no null key, so a style without a name is left out.
            String* name = style->get_name();
            if (name == nullptr)
                continue;
            // set_Item overwrites, so among custom styles whose names differ only in case the last
            // one in the array wins.
            m_Styles->set_Item(name, style);
        }
    }
    // The error style is shared by all skins, and each rebuild sets its stretch and red text
    // again, whatever was done to it meanwhile.
    GUIStyle* error = get_error();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
}

GUIStyle* GUISkin::get_error()
{
    if (ms_Error == nullptr)
        ms_Error = ScriptNew<GUIStyle>();
    return ms_Error;
}

void GUISkin::set_font(Font* value)
{
    m_Font = value;
    // The native default font follows the current skin alone. For another skin the font is only
    // stored, and MakeCurrent hands it over later.
    if (OrvixEngine::Object::op_Equality(current, this))
        GUIStyle::SetDefaultFont(value);
    Apply();
}

// Each setter made here accepts null, since Apply then puts a fresh style in the slot. A style
// passed in is renamed to the slot's name, so one given to set_box is called box afterwards.
#define ORVIX_SKIN_SLOT_SETTER(slot)                                                               \
    void GUISkin::set_##slot(GUIStyle* value)                                                      \
    {                                                                                              \
        m_##slot = value;                                                                          \
        Apply();                                                                                   \
    }
ORVIX_SKIN_SLOT_SETTER(box)
ORVIX_SKIN_SLOT_SETTER(button)
ORVIX_SKIN_SLOT_SETTER(toggle)
ORVIX_SKIN_SLOT_SETTER(label)
ORVIX_SKIN_SLOT_SETTER(textField)
ORVIX_SKIN_SLOT_SETTER(window)
ORVIX_SKIN_SLOT_SETTER(horizontalSlider)
ORVIX_SKIN_SLOT_SETTER(horizontalSliderThumb)
#undef ORVIX_SKIN_SLOT_SETTER

void GUISkin::set_customStyles(ScriptArray<GUIStyle*>* value)
{
    // The array is kept, not copied, but its entries and their names are read only during a
    // rebuild. After changing an element or a name in place, Apply must be called before look-ups
    // see it.
    m_CustomStyles = value;
    Apply();
}

GUIStyle* GUISkin::FindStyle(String* styleName)
{
    // The engine's equality treats a destroyed object as null although its script side is still
    // there, so this can be true for a valid this pointer.
    if (OrvixEngine::Object::op_Equality(this, nullptr))
    {
        Debug::LogError(ORVIX_STR("A style was looked up in a GUI skin that is destroyed"));
        return nullptr;
    }
    if (m_Styles == nullptr)
        BuildStyleCache();
    GUIStyle* style = nullptr;
    // TryGetValue does not accept a null key, so a null name skips the look-up and gives null like
    // an unknown one.
    if (styleName != nullptr)
        m_Styles->TryGetValue(styleName, style);
    return style;
}

GUIStyle* GUISkin::GetStyle(String* styleName)
{
    if (GUIStyle* style = FindStyle(styleName))
        return style;
    // May be null when a style is asked for outside event handling, so the message falls back to
    // the word none.
    Event* event = Event::get_current();
    // FindStyle also returns null for a destroyed skin, so the name is read only from a live one.
    Debug::LogWarning(String::Concat(
        "No GUI style named '", styleName, "' in the skin '",
        OrvixEngine::Object::op_Implicit(this) ? get_name() : nullptr, "'; the event was ",
        event != nullptr ? ScriptToString(event->get_type()) : ORVIX_STR("none")));
    return get_error();
}

// Returns a new array, so writing to it leaves the table alone. With three custom styles, one of
// them named Box, it holds 22 entries: the twenty slot names, with Box standing in for box, and
// two more.
ScriptArray<GUIStyle*>* GUISkin::GetStyles()
{
    if (m_Styles == nullptr)
        BuildStyleCache();
    auto* styles = ScriptArrayNew<GUIStyle*>(m_Styles->get_Count());
    std::int32_t i = 0;
    for (auto pair : *m_Styles)
        styles->AtUnchecked(i++) = pair.Value;
    return styles;
}

// Sets current, which set_font compares against, and passes on the font that may have been set
// while another skin was current.
void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUISettings, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // The string, not the C++ member's name, is what serialized data is matched by. Changing it
    // would lose the stored value.
    builder
        .Field("m_SelectWordOnDoubleClick", &ORVIX_SELF::m_DoubleClickSelectsWord,
               kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder
        .Field("m_SelectParagraphOnTripleClick", &ORVIX_SELF::m_TripleClickSelectsLine,
               kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_CursorColor", &ORVIX_SELF::m_CursorColor, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_CursorFlashSpeed", &ORVIX_SELF::m_CursorFlashSpeed, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_SelectionColor", &ORVIX_SELF::m_SelectionColor, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_doubleClickSelectsWord, get_tripleClickSelectsLine, get_cursorColor,
                  get_cursorFlashSpeed, get_selectionColor);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUISkin, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::ScriptableObject>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STATIC_FIELDS(current, ms_Error);
    builder.Field("m_Font", &ORVIX_SELF::m_Font, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
// Joins the slot's name to the m_ prefix, so box is registered as m_box and the stored names
// follow the members' names.
#define ORVIX_SKIN_FIELD(slot)                                                                     \
    builder.Field("m_" #slot, &ORVIX_SELF::m_##slot, kScriptFieldPrivate)                          \
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_SKIN_FIELD(box)
    ORVIX_SKIN_FIELD(button)
    ORVIX_SKIN_FIELD(toggle)
    ORVIX_SKIN_FIELD(label)
    ORVIX_SKIN_FIELD(textField)
    ORVIX_SKIN_FIELD(textArea)
    ORVIX_SKIN_FIELD(window)
    ORVIX_SKIN_FIELD(horizontalSlider)
    ORVIX_SKIN_FIELD(horizontalSliderThumb)
    ORVIX_SKIN_FIELD(verticalSlider)
    ORVIX_SKIN_FIELD(verticalSliderThumb)
    ORVIX_SKIN_FIELD(horizontalScrollbar)
    ORVIX_SKIN_FIELD(horizontalScrollbarThumb)
    ORVIX_SKIN_FIELD(horizontalScrollbarLeftButton)
    ORVIX_SKIN_FIELD(horizontalScrollbarRightButton)
    ORVIX_SKIN_FIELD(verticalScrollbar)
    ORVIX_SKIN_FIELD(verticalScrollbarThumb)
    ORVIX_SKIN_FIELD(verticalScrollbarUpButton)
    ORVIX_SKIN_FIELD(verticalScrollbarDownButton)
    ORVIX_SKIN_FIELD(scrollView)
#undef ORVIX_SKIN_FIELD
    builder.Field("m_CustomStyles", &ORVIX_SELF::m_CustomStyles, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_Settings", &ORVIX_SELF::m_Settings, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    // Registered without SerializeField, unlike the fields above, because the table can be rebuilt
    // from them at any time.
    builder.Field("m_Styles", &ORVIX_SELF::m_Styles, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, Apply, BuildStyleCache, get_error, get_font, set_font, get_box, set_box,
                  get_button, set_button, get_toggle, set_toggle, get_label, set_label,
                  get_textField, set_textField, get_window, set_window, get_horizontalSlider,
                  set_horizontalSlider, get_horizontalSliderThumb, set_horizontalSliderThumb,
                  get_customStyles, set_customStyles, get_settings, FindStyle, GetStyle, GetStyles,
                  MakeCurrent);
}
} // namespace
