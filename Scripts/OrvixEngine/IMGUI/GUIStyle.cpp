// OrvixEngine.GUIStyle and GUIStyleState: construction and ownership, the
// cached sub-object handles, the properties over their bindings, drawing
// with the cursor flash rule, measuring, and registration.
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"

#include <cmath>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Font;
using OrvixEngine::GUIContent;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIStyleState;
using OrvixEngine::Rect;
using OrvixEngine::RectOffset;
using OrvixEngine::Texture2D;
using OrvixEngine::Vector2;
using System::String;

// Argument block that the flag-taking Draw fills and passes by address. The order and width of its
// fields form a layout shared with the registration at the end, where the same names are listed in
// the same order, so the two have to change together. The flags are 32-bit integers holding 0 or
// 1, not bool.
struct InternalDrawArguments
{
    // The style's m_Ptr, not the script object. The draw binding has no style parameter, so this
    // is how it learns which record to draw with.
    void* target;
    Rect position;
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
};

// The same idea for text with a selection: two character positions and two ready-made colours are
// added. The colours travel by value, so the skin is consulted before the call and not during it.
struct InternalDrawWithTextSelectionArguments
{
    void* target;
    Rect position;
    // Both positions are passed on exactly as the caller gave them, with no ordering or clamping
    // on this side.
    std::int32_t firstPos;
    std::int32_t lastPos;
    // Already run through the flash rule, so it is fully transparent in the hidden half of a
    // period.
    Color cursorColor;
    Color selectionColor;
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
    std::int32_t drawSelectionAsComposition;
};

// Each binding pairs a C++ signature with a script signature in text, and the compiler cannot
// check one against the other, so edit both together. Instance calls take the object first,
// System.Boolean travels as a 32-bit integer, and structs go by pointer.
ScriptBinding<void(GUIStyleState*)> s_StateInit("OrvixEngine.GUIStyleState::Init()");
ScriptBinding<void(GUIStyleState*)> s_StateCleanup("OrvixEngine.GUIStyleState::Cleanup()");
ScriptBinding<void(GUIStyleState*, Texture2D*)>
    s_StateSetBackground("OrvixEngine.GUIStyleState::SetBackgroundInternal(OrvixEngine.Texture2D)");
// Used when a state is built over a style's record and again after deserialization; get_background
// itself answers from the cached field.
ScriptBinding<Texture2D*(GUIStyleState*)>
    s_StateGetBackground("OrvixEngine.GUIStyleState::GetBackgroundInternal()");
ScriptBinding<void(GUIStyleState*, Color*)>
    s_StateGetTextColor("OrvixEngine.GUIStyleState::INTERNAL_get_textColor(OrvixEngine.Color&)");
ScriptBinding<void(GUIStyleState*, Color*)>
    s_StateSetTextColor("OrvixEngine.GUIStyleState::INTERNAL_set_textColor(OrvixEngine.Color&)");

ScriptBinding<void(GUIStyle*)> s_StyleInit("OrvixEngine.GUIStyle::Init()");
ScriptBinding<void(GUIStyle*, GUIStyle*)>
    s_StyleInitCopy("OrvixEngine.GUIStyle::InitCopy(OrvixEngine.GUIStyle)");
ScriptBinding<void(GUIStyle*)> s_StyleCleanup("OrvixEngine.GUIStyle::Cleanup()");
ScriptBinding<String*(GUIStyle*)> s_StyleGetName("OrvixEngine.GUIStyle::get_name()");
ScriptBinding<void(GUIStyle*, String*)>
    s_StyleSetName("OrvixEngine.GUIStyle::set_name(System.String)");
// Returns an address inside the style's record, chosen by index. The matching assign binding takes
// the same index plus the address of the record to take over.
ScriptBinding<void*(GUIStyle*, std::int32_t)>
    s_GetStyleStatePtr("OrvixEngine.GUIStyle::GetStyleStatePtr(System.Int32)");
ScriptBinding<void(GUIStyle*, std::int32_t, void*)>
    s_AssignStyleState("OrvixEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)");
ScriptBinding<void*(GUIStyle*, std::int32_t)>
    s_GetRectOffsetPtr("OrvixEngine.GUIStyle::GetRectOffsetPtr(System.Int32)");
ScriptBinding<void(GUIStyle*, std::int32_t, void*)>
    s_AssignRectOffset("OrvixEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)");
ScriptBinding<Font*(GUIStyle*)> s_GetFont("OrvixEngine.GUIStyle::GetFontInternal()");
ScriptBinding<std::int32_t(GUIStyle*)>
    s_GetImagePosition("OrvixEngine.GUIStyle::get_imagePosition()");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetAlignment("OrvixEngine.GUIStyle::set_alignment(OrvixEngine.TextAnchor)");
ScriptBinding<std::int32_t(GUIStyle*)> s_GetWordWrap("OrvixEngine.GUIStyle::get_wordWrap()");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetWordWrap("OrvixEngine.GUIStyle::set_wordWrap(System.Boolean)");
ScriptBinding<void(GUIStyle*, Vector2*)>
    s_GetContentOffset("OrvixEngine.GUIStyle::INTERNAL_get_contentOffset(OrvixEngine.Vector2&)");
ScriptBinding<void(GUIStyle*, Vector2*)>
    s_SetContentOffset("OrvixEngine.GUIStyle::INTERNAL_set_contentOffset(OrvixEngine.Vector2&)");
ScriptBinding<void(GUIStyle*, Vector2*)>
    s_SetClipOffset("OrvixEngine.GUIStyle::INTERNAL_set_Internal_clipOffset(OrvixEngine.Vector2&)");
ScriptBinding<float(GUIStyle*)> s_GetFixedWidth("OrvixEngine.GUIStyle::get_fixedWidth()");
ScriptBinding<float(GUIStyle*)> s_GetFixedHeight("OrvixEngine.GUIStyle::get_fixedHeight()");
ScriptBinding<std::int32_t(GUIStyle*)>
    s_GetStretchWidth("OrvixEngine.GUIStyle::get_stretchWidth()");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetStretchWidth("OrvixEngine.GUIStyle::set_stretchWidth(System.Boolean)");
ScriptBinding<std::int32_t(GUIStyle*)>
    s_GetStretchHeight("OrvixEngine.GUIStyle::get_stretchHeight()");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetStretchHeight("OrvixEngine.GUIStyle::set_stretchHeight(System.Boolean)");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetFontSize("OrvixEngine.GUIStyle::set_fontSize(System.Int32)");
ScriptBinding<void(GUIStyle*, std::int32_t)>
    s_SetFontStyle("OrvixEngine.GUIStyle::set_fontStyle(OrvixEngine.FontStyle)");
// This one and the later bindings with a System.IntPtr parameter take the record itself, so their
// callers pass m_Ptr where the property bindings pass the style object.
ScriptBinding<float(void*)>
    s_GetLineHeight("OrvixEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)");
ScriptBinding<void(GUIContent*, InternalDrawArguments*)>
    s_StyleDraw("OrvixEngine.GUIStyle::Internal_Draw(OrvixEngine.GUIContent,"
                "OrvixEngine.Internal_DrawArguments&)");
ScriptBinding<void(void*, Rect*, GUIContent*, std::int32_t, std::int32_t)>
    s_Draw2("OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvixEngine.Rect&,"
            "OrvixEngine.GUIContent,System.Int32,System.Boolean)");
ScriptBinding<float()>
    s_GetCursorFlashOffset("OrvixEngine.GUIStyle::Internal_GetCursorFlashOffset()");
ScriptBinding<void(void*, Rect*, GUIContent*, std::int32_t, Color*)> s_DrawCursor(
    "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,OrvixEngine.Rect&,"
    "OrvixEngine.GUIContent,System.Int32,OrvixEngine.Color&)");
ScriptBinding<void(GUIContent*, InternalDrawWithTextSelectionArguments*)>
    s_DrawWithTextSelection("OrvixEngine.GUIStyle::Internal_DrawWithTextSelection("
                            "OrvixEngine.GUIContent,"
                            "OrvixEngine.Internal_DrawWithTextSelectionArguments&)");
ScriptBinding<void(Font*)>
    s_SetDefaultFont("OrvixEngine.GUIStyle::SetDefaultFont(OrvixEngine.Font)");
ScriptBinding<void(void*, Rect*, GUIContent*, std::int32_t, Vector2*)> s_GetCursorPixelPosition(
    "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,"
    "OrvixEngine.Rect&,OrvixEngine.GUIContent,System.Int32,OrvixEngine.Vector2&)");
ScriptBinding<std::int32_t(void*, Rect*, GUIContent*, Vector2*)> s_GetCursorStringIndex(
    "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,"
    "OrvixEngine.Rect&,OrvixEngine.GUIContent,OrvixEngine.Vector2&)");
ScriptBinding<void(void*, GUIContent*, Vector2*)>
    s_CalcSize("OrvixEngine.GUIStyle::Internal_CalcSize(System.IntPtr,OrvixEngine.GUIContent,"
               "OrvixEngine.Vector2&)");
ScriptBinding<float(void*, GUIContent*, float)>
    s_CalcHeight("OrvixEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,OrvixEngine.GUIContent,"
                 "System.Single)");
ScriptBinding<void(void*, GUIContent*, float*, float*)> s_CalcMinMaxWidth(
    "OrvixEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,OrvixEngine.GUIContent,"
    "System.Single&,System.Single&)");

// Indexes for the state and offset bindings. The state index and the two offset indexes belong to
// separate numberings, as they go to different bindings.
constexpr std::int32_t kNormalState = 0;
constexpr std::int32_t kMarginOffset = 1;
constexpr std::int32_t kPaddingOffset = 2;

// The flash speed and colours come from the GUI's skin.
OrvixEngine::GUISettings* SkinSettings()
{
    // A missing skin raises here. The settings pointer is returned unchecked, so both callers wrap
    // the result in their own null check.
    return ScriptNullCheck(OrvixEngine::GUI::get_skin())->get_settings();
}

// Gathers the live inputs of the flash rule, which are the clock, the flash offset, and the skin's
// speed and colour, and leaves the decision to CursorColorAt. That keeps the rule itself free of
// global state.
Color FlashColor()
{
    OrvixEngine::GUISettings* settings = ScriptNullCheck(SkinSettings());
    return GUIStyle::CursorColorAt(OrvixEngine::Time::get_realtimeSinceStartup(),
                                   s_GetCursorFlashOffset(), settings->get_cursorFlashSpeed(),
                                   settings->get_cursorColor());
}
} // namespace

namespace OrvixEngine
{
// m_SourceStyle is left untouched, and the finaliser reads its null as a sign that this state owns
// its record. This relies on new script objects starting zeroed.
void GUIStyleState::Ctor()
{
    s_StateInit(this);
}

// source has to point into sourceStyle's record. Holding the style in m_SourceStyle keeps that
// memory alive for as long as this handle exists, and also marks the record as borrowed.
void GUIStyleState::Ctor(GUIStyle* sourceStyle, void* source)
{
    m_SourceStyle = sourceStyle;
    m_Ptr = source;
    // Has to come after m_Ptr is set, because the binding is given this object and finds the
    // record through it.
    m_Background = s_StateGetBackground(this);
}

// Ownership is decided by m_SourceStyle alone. Cleaning up a borrowed state would release
// something that the style's own Cleanup still has to deal with.
void GUIStyleState::Finalize_Impl()
{
    // A state inside a style's record leaves it to the style.
    if (m_SourceStyle == nullptr)
        s_StateCleanup(this);
}

// Writes the record and the cached pointer together. The getter never asks the native side, so
// updating only one of them would make drawing and script disagree.
void GUIStyleState::set_background(Texture2D* value)
{
    s_StateSetBackground(this, value);
    m_Background = value;
}

// The colour comes back through an out parameter and is not cached, so a change made natively is
// seen at the next read.
Color GUIStyleState::get_textColor()
{
    Color color{};
    s_StateGetTextColor(this, &color);
    return color;
}

void GUIStyleState::set_textColor(Color value)
{
    s_StateSetTextColor(this, &value);
}

// Only the record is made here. The handles for the normal state, margin and padding stay null
// until their getters are first called.
void GUIStyle::Ctor()
{
    s_StyleInit(this);
}

// Passes other straight to the binding without a null check here. The new style later builds its
// own handles over its own record, so editing one style through them leaves the other alone.
void GUIStyle::Ctor(GUIStyle* other)
{
    s_StyleInitCopy(this, other);
}

// Frees the record that the state handles point into. If a style and its normal state are
// collected together, their order does not matter, since a borrowed state's finaliser does not
// touch the record.
void GUIStyle::Finalize_Impl()
{
    s_StyleCleanup(this);
}

// All callers get the same object, so a setter used on it changes the empty style for everyone.
// The test and the store are not locked, which relies on main-thread use.
GUIStyle* GUIStyle::get_none()
{
    if (s_None == nullptr)
        s_None = ScriptNew<GUIStyle>();
    return s_None;
}

void GUIStyle::SetDefaultFont(Font* font)
{
    s_SetDefaultFont(font);
}

// Builds the handle once and then returns the same object. It is a view, not a copy: setting its
// text colour or background changes this style directly.
GUIStyleState* GUIStyle::get_normal()
{
    if (m_Normal == nullptr)
        m_Normal = ScriptNew<GUIStyleState>(this, s_GetStyleStatePtr(this, kNormalState));
    return m_Normal;
}

// Afterwards value and this style are still separate: the handle from get_normal keeps its
// identity and its address, and later edits to value do not show here.
void GUIStyle::set_normal(GUIStyleState* value)
{
    // The null check runs before the binding is called, so a null value raises with the style
    // unchanged. It also covers the later read of value->m_Background. If no handle is cached yet,
    // nothing needs refreshing, as get_normal reads the background from the record when it builds
    // one.
    s_AssignStyleState(this, kNormalState, ScriptNullCheck(value)->m_Ptr);
    // The cached handle shows the copied record; its background cache too.
    if (m_Normal != nullptr)
        m_Normal->m_Background = value->m_Background;
}

// Lazy like get_normal. The style is passed as the owner, along with the address of its margin
// inside the record, so the handle edits this style and keeps it alive.
RectOffset* GUIStyle::get_margin()
{
    if (m_Margin == nullptr)
        m_Margin = ScriptNew<RectOffset>(static_cast<System::Object*>(this),
                                         s_GetRectOffsetPtr(this, kMarginOffset));
    return m_Margin;
}

RectOffset* GUIStyle::get_padding()
{
    if (m_Padding == nullptr)
        m_Padding = ScriptNew<RectOffset>(static_cast<System::Object*>(this),
                                          s_GetRectOffsetPtr(this, kPaddingOffset));
    return m_Padding;
}

// A null value raises before the assignment. A cached m_Padding is left as it is, since it holds
// the address of this style's padding and not that of value.
void GUIStyle::set_padding(RectOffset* value)
{
    s_AssignRectOffset(this, kPaddingOffset, ScriptNullCheck(value)->m_Ptr);
}

String* GUIStyle::get_name()
{
    return s_StyleGetName(this);
}
void GUIStyle::set_name(String* value)
{
    s_StyleSetName(this, value);
}
Font* GUIStyle::get_font()
{
    return s_GetFont(this);
}
ImagePosition GUIStyle::get_imagePosition()
{
    // A plain cast with no range check, so the enumerators have to keep the same numbers as the
    // native side.
    return static_cast<ImagePosition>(s_GetImagePosition(this));
}
void GUIStyle::set_alignment(std::int32_t value)
{
    s_SetAlignment(this, value);
}
bool GUIStyle::get_wordWrap()
{
    return s_GetWordWrap(this) != 0;
}
void GUIStyle::set_wordWrap(bool value)
{
    s_SetWordWrap(this, value ? 1 : 0);
}
Vector2 GUIStyle::get_contentOffset()
{
    Vector2 offset{0.0f, 0.0f};
    s_GetContentOffset(this, &offset);
    return offset;
}
void GUIStyle::set_contentOffset(Vector2 value)
{
    s_SetContentOffset(this, &value);
}
void GUIStyle::set_Internal_clipOffset(Vector2 value)
{
    s_SetClipOffset(this, &value);
}
// Zero means that no width is fixed; get_heightDependsOnWidth reads the fixed height in the same
// way.
float GUIStyle::get_fixedWidth()
{
    return s_GetFixedWidth(this);
}
float GUIStyle::get_fixedHeight()
{
    return s_GetFixedHeight(this);
}
bool GUIStyle::get_stretchWidth()
{
    return s_GetStretchWidth(this) != 0;
}
void GUIStyle::set_stretchWidth(bool value)
{
    s_SetStretchWidth(this, value ? 1 : 0);
}
bool GUIStyle::get_stretchHeight()
{
    return s_GetStretchHeight(this) != 0;
}
void GUIStyle::set_stretchHeight(bool value)
{
    s_SetStretchHeight(this, value ? 1 : 0);
}
void GUIStyle::set_fontSize(std::int32_t value)
{
    s_SetFontSize(this, value);
}
void GUIStyle::set_fontStyle(std::int32_t value)
{
    s_SetFontStyle(this, value);
}

// For example, 14.5 gives 14, 15.5 gives 16 and 14.6 gives 15. Layout code that adds up lines
// therefore works with whole numbers.
float GUIStyle::get_lineHeight()
{
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(s_GetLineHeight(m_Ptr));
}

// True only if all three hold: no fixed height, wrapping on, and text being shown. With height 0,
// wrapping and ImageLeft it is true; a fixed height of 20 makes it false at the first test, and
// the other two bindings are not called.
bool GUIStyle::get_heightDependsOnWidth()
{
    return get_fixedHeight() == 0.0f && get_wordWrap() &&
           get_imagePosition() != ImagePosition::ImageOnly;
}

// Substitutes the shared empty content, so a background can be drawn without passing null further
// down.
void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Draw(position, GUIContent::none, isHover, isActive, on, hasKeyboardFocus);
}

// The caller decides every visual state here; neither the mouse nor the focused control is
// consulted. Content is passed on without a null test, unlike in the control ID overloads.
void GUIStyle::Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus)
{
    // Filled by position, so it depends on the field order of the struct. The four flags have the
    // same type, and swapping two of them would still compile.
    InternalDrawArguments arguments{
        m_Ptr, position, isHover ? 1 : 0, isActive ? 1 : 0, on ? 1 : 0, hasKeyboardFocus ? 1 : 0};
    s_StyleDraw(content, &arguments);
}

// Same as the overload below with the on state off. The control ID is passed down, and no hover,
// active or focus flag is worked out on this side.
void GUIStyle::Draw(Rect position, GUIContent* content, std::int32_t controlID)
{
    Draw(position, content, controlID, false);
}

void GUIStyle::Draw(Rect position, GUIContent* content, std::int32_t controlID, bool on)
{
    // Logging and returning, instead of raising, lets the rest of the GUI callback carry on after
    // one bad control.
    if (content == nullptr)
    {
        Debug::LogError(ORVIX_STR("A GUI style was asked to draw a null content"));
        return;
    }
    s_Draw2(m_Ptr, &position, content, controlID, on ? 1 : 0);
}

// speed is the length of a period in the clock's units, and offset is where a period starts. With
// speed 1 and offset 10, time 10.3 gives phase 0.3 and the cursor shows; 10.7 gives 0.7 and it is
// hidden. Phase 0.5 exactly is hidden. A time before offset gives a negative phase with a positive
// speed, so it shows.
Color GUIStyle::CursorColorAt(float now, float offset, float speed, Color shown)
{
    // The zero test has to come first: fmod by zero yields NaN, which fails the comparison and
    // would hide a cursor that is meant to stay on.
    if (speed == 0.0f || std::fmod(now - offset, speed) / speed < 0.5f)
        return shown;
    // The hidden half is a colour and not a skipped call, so callers draw the same way in both
    // halves.
    return Color{0.0f, 0.0f, 0.0f, 0.0f};
}

// The control ID plays no part, so the caller decides which control shows a cursor. Content and
// position should be those used for the text itself, or the cursor will not line up with it.
void GUIStyle::DrawCursor(Rect position, GUIContent* content, std::int32_t,
                          std::int32_t characterIndex)
{
    // Tested before FlashColor so that other events do not read the skin or the clock. A missing
    // current event raises.
    if (ScriptNullCheck(Event::get_current())->get_type() != EventType::Repaint)
        return;
    Color color = FlashColor();
    s_DrawCursor(m_Ptr, &position, content, characterIndex, &color);
}

// Works out the visual flags itself from the current event and the control ID. There is no event
// type test here, unlike in DrawCursor, so callers choose when to draw. It needs both a current
// event and a skin, and raises without them.
void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, std::int32_t controlID,
                                     std::int32_t firstSelectedCharacter,
                                     std::int32_t lastSelectedCharacter,
                                     bool drawSelectionAsComposition)
{
    // Zeroed and then filled by name, so this code does not depend on the field order, though the
    // registered layout still does.
    InternalDrawWithTextSelectionArguments arguments{};
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.firstPos = firstSelectedCharacter;
    arguments.lastPos = lastSelectedCharacter;
    arguments.cursorColor = FlashColor();
    arguments.selectionColor = ScriptNullCheck(SkinSettings())->get_selectionColor();
    // Hover is purely geometric: it stays set even while another control holds the mouse. The
    // mouse position and the rectangle have to be in the same coordinate space.
    arguments.isHover =
        position.Contains(ScriptNullCheck(Event::get_current())->get_mousePosition()) ? 1 : 0;
    // Active means that this control currently holds the hot control, as during a drag that began
    // on it.
    arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
    arguments.on = 0;
    // The comparison and the static switch are combined before the conditional applies. If control
    // 7 has keyboard focus but keyboardFocusVisible is false, the flag is 0 and the text draws as
    // unfocused.
    arguments.hasKeyboardFocus =
        controlID == GUIUtility::get_keyboardControl() && keyboardFocusVisible ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    s_DrawWithTextSelection(content, &arguments);
}

void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, std::int32_t controlID,
                                     std::int32_t firstSelectedCharacter,
                                     std::int32_t lastSelectedCharacter)
{
    DrawWithTextSelection(position, content, controlID, firstSelectedCharacter,
                          lastSelectedCharacter, false);
}

// Goes from a character index to a point, while GetCursorStringIndex goes from a point to an
// index. Both need the same rectangle and content as the drawn text for their answers to match it.
Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content,
                                         std::int32_t cursorStringIndex)
{
    Vector2 result{0.0f, 0.0f};
    s_GetCursorPixelPosition(m_Ptr, &position, content, cursorStringIndex, &result);
    return result;
}

std::int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content,
                                            Vector2 cursorPixelPosition)
{
    return s_GetCursorStringIndex(m_Ptr, &position, content, &cursorPixelPosition);
}

Vector2 GUIStyle::CalcSize(GUIContent* content)
{
    Vector2 size{0.0f, 0.0f};
    s_CalcSize(m_Ptr, content, &size);
    return size;
}

float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    return s_CalcHeight(m_Ptr, content, width);
}

// The binding writes straight into the caller's two floats; nothing is preset here.
void GUIStyle::CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth)
{
    s_CalcMinMaxWidth(m_Ptr, content, &minWidth, &maxWidth);
}

// Lets a style be given by name wherever one is expected. The lookup runs at every conversion, so
// the result follows whichever skin is current at that moment.
GUIStyle* GUIStyle::op_Implicit(String* str)
{
    GUISkin* current = GUISkin::current;
    if (current == nullptr)
    {
        Debug::LogError(ORVIX_STR("A GUI style was named while no GUI skin is current"));
        return GUISkin::get_error();
    }
    return current->GetStyle(str);
}

String* GUIStyle::ToString_Impl()
{
    return String::Format("GUIStyle '{0}'", get_name());
}

// The background is the one value of the normal state kept on the script side, so it is the one
// that can go stale; the text colour is read afresh each time. The handle's address is not fetched
// again, which relies on the record staying where it was.
void GUIStyle::InternalOnAfterDeserialize()
{
    if (m_Normal != nullptr)
        m_Normal->m_Background = s_StateGetBackground(m_Normal);
}
} // namespace OrvixEngine

namespace
{
// The script name differs from the C++ one and has to match the type named in the Internal_Draw
// binding text. List the fields in the order of the struct.
ORVIX_SCRIPT_CLASS_NAMED(InternalDrawArguments, "OrvixEngine.dll", "OrvixEngine",
                         "Internal_DrawArguments")
{
    ORVIX_FIELDS(target, position, isHover, isActive, on, hasKeyboardFocus);
}
// Follows the same rule as the block above: this script name appears in the
// Internal_DrawWithTextSelection binding text.
ORVIX_SCRIPT_CLASS_NAMED(InternalDrawWithTextSelectionArguments, "OrvixEngine.dll", "OrvixEngine",
                         "Internal_DrawWithTextSelectionArguments")
{
    ORVIX_FIELDS(target, position, firstPos, lastPos, cursorColor, selectionColor, isHover,
                 isActive, on, hasKeyboardFocus, drawSelectionAsComposition);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::ImagePosition, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_ENUM_VALUES(ImageLeft, ImageAbove, ImageOnly, TextOnly);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIStyleState, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr, m_SourceStyle, m_Background);
    // The casts choose between the overloads of Ctor, whose address would otherwise be ambiguous.
    builder.Constructor<static_cast<void (ORVIX_SELF::*)()>(&ORVIX_SELF::Ctor)>();
    builder.Constructor<static_cast<void (ORVIX_SELF::*)(OrvixEngine::GUIStyle*, void*)>(
        &ORVIX_SELF::Ctor)>();
    ORVIX_OVERRIDES(Finalize);
    ORVIX_METHODS(get_background, set_background, get_textColor, set_textColor);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIStyle, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // Runs StaticCtor, which turns keyboardFocusVisible on. Without it the switch would start as
    // false and selected text would not draw as focused.
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(keyboardFocusVisible, s_None);
    ORVIX_PRIVATE_FIELDS(m_Ptr, m_Normal, m_Padding, m_Margin);
    builder.Constructor<static_cast<void (ORVIX_SELF::*)()>(&ORVIX_SELF::Ctor)>();
    builder.Constructor<static_cast<void (ORVIX_SELF::*)(OrvixEngine::GUIStyle*)>(
        &ORVIX_SELF::Ctor)>();
    ORVIX_OVERRIDES(Finalize, ToString);
    // Methods are registered by name in this list, so a new one has to be added here as well as
    // declared. The Draw overloads, DrawCursor and DrawWithTextSelection are not in it.
    ORVIX_METHODS(get_none, SetDefaultFont, get_normal, set_normal, get_margin, get_padding,
                  set_padding, get_name, set_name, get_font, get_imagePosition, set_alignment,
                  get_wordWrap, set_wordWrap, get_contentOffset, set_contentOffset,
                  set_Internal_clipOffset, get_fixedWidth, get_fixedHeight, get_stretchWidth,
                  set_stretchWidth, get_stretchHeight, set_stretchHeight, set_fontSize,
                  set_fontStyle, get_lineHeight, get_heightDependsOnWidth, CalcSize, CalcHeight,
                  op_Implicit, InternalOnAfterDeserialize);
}
} // namespace
