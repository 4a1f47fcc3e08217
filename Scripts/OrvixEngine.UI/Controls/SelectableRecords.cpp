/*
 * Supplies defaults and value comparison for the records that a Selectable holds, and registers
 * them and their enums with the script runtime. The Selectable setters call the SetIfChanged
 * overloads, which compare through each record's operator== and report whether anything was
 * stored, and that answer decides whether the control redraws. A field added to a compared record
 * must therefore join its operator==, or a change to that field alone is neither stored nor shown.
 * The trigger record has no comparison here because it is held by pointer.
 */
#include "Scripts/OrvixEngine.UI/Controls/SelectableRecords.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Sprite.h"

namespace OrvixEngine::UI
{
namespace
{
Color FromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return Color32::ToColor(Color32{r, g, b, a});
}

// Exact comparison without tolerance, so the smallest channel difference counts as a change. A NaN
// channel is unequal even to itself and would count as changed each time.
bool SameColor(const Color& x, const Color& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
} // namespace

TransitionColors TransitionColors::get_default()
{
    TransitionColors colors{};
    colors.m_NormalColor = FromBytes(255, 255, 255, 255);
    colors.m_HighlightedColor = FromBytes(245, 245, 245, 255);
    colors.m_PressedColor = FromBytes(200, 200, 200, 255);
    // The same grey as the pressed colour; the alpha of 128, about half of 255, is what tells the
    // two apart.
    colors.m_DisabledColor = FromBytes(200, 200, 200, 128);
    // ApplyStateVisuals multiplies the state colour by this: 1 keeps the colour as given, while 0
    // would scale it away.
    colors.m_TintMultiplier = 1.0f;
    colors.m_FadeDuration = 0.1f;
    return colors;
}

bool TransitionColors::operator==(const TransitionColors& other) const
{
    return SameColor(m_NormalColor, other.m_NormalColor) &&
           SameColor(m_HighlightedColor, other.m_HighlightedColor) &&
           SameColor(m_PressedColor, other.m_PressedColor) &&
           SameColor(m_DisabledColor, other.m_DisabledColor) &&
           m_TintMultiplier == other.m_TintMultiplier && m_FadeDuration == other.m_FadeDuration;
}

// FireTriggerOn passes these to the animator by name, so a controller has to define triggers with
// the same names or the fields must be changed to match.
void TransitionTriggers::Ctor()
{
    m_NormalTrigger = ORVIX_STR("Normal");
    m_HighlightedTrigger = ORVIX_STR("Highlighted");
    m_PressedTrigger = ORVIX_STR("Pressed");
    m_DisabledTrigger = ORVIX_STR("Disabled");
}

// Compares which sprite objects are referenced, not their pictures, so swapping in a different
// sprite with an identical image is still a change.
bool TransitionSprites::operator==(const TransitionSprites& other) const
{
    return Object::op_Equality(m_HighlightedSprite, other.m_HighlightedSprite) &&
           Object::op_Equality(m_PressedSprite, other.m_PressedSprite) &&
           Object::op_Equality(m_DisabledSprite, other.m_DisabledSprite);
}

// The explicit targets stay empty, as Automatic finds neighbours by direction and does not read
// them.
NavigationSettings NavigationSettings::Default()
{
    NavigationSettings settings{};
    settings.m_Mode = NavigationMode::Automatic;
    return settings;
}

// The four targets count whatever the mode is, so changing one under Automatic is still stored and
// reported.
bool NavigationSettings::operator==(const NavigationSettings& other) const
{
    return m_Mode == other.m_Mode && Object::op_Equality(m_SelectOnUp, other.m_SelectOnUp) &&
           Object::op_Equality(m_SelectOnDown, other.m_SelectOnDown) &&
           Object::op_Equality(m_SelectOnLeft, other.m_SelectOnLeft) &&
           Object::op_Equality(m_SelectOnRight, other.m_SelectOnRight);
}

namespace
{
// Compares before writing, since afterwards the old value is gone. Assigning the same new colours
// twice returns true, then false, so the control redraws once.
template <class R> bool StoreIfChanged(R& stored, const R& value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}
} // namespace

// These plain overloads are what other files call; the template behind them is local to this file.
// Each takes the record by value, so a caller can fetch a copy, edit it and pass it back.
bool SetIfChanged(TransitionColors& stored, TransitionColors value)
{
    return StoreIfChanged(stored, value);
}
bool SetIfChanged(TransitionSprites& stored, TransitionSprites value)
{
    return StoreIfChanged(stored, value);
}
bool SetIfChanged(NavigationSettings& stored, NavigationSettings value)
{
    return StoreIfChanged(stored, value);
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(SelectableState, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Normal, Highlighted, Pressed, Disabled);
}
ORVIX_SCRIPT_CLASS(TransitionKind, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(NoTransition, TintColor, SwapSprite, PlayTrigger);
}
// Selectable::TargetAlong casts the mode to an integer and tests bits 1 and 2, so the numeric
// values matter as well as the names: renumbering them would change which directions search.
ORVIX_SCRIPT_CLASS(NavigationMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(None, Horizontal, Vertical, Automatic, Explicit);
}

ORVIX_SCRIPT_CLASS(TransitionColors, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("m_NormalColor", m_NormalColor).ORVIX_FORMER_NAME("normalColor");
    // Both former names lead to the highlighted colour. That fits the state logic, where a
    // selected control is shown as Highlighted and has no look of its own.
    ORVIX_STORED_FIELD("m_HighlightedColor", m_HighlightedColor)
        .ORVIX_FORMER_NAME("m_SelectedColor")
        .ORVIX_FORMER_NAME("highlightedColor");
    ORVIX_STORED_FIELD("m_PressedColor", m_PressedColor).ORVIX_FORMER_NAME("pressedColor");
    ORVIX_STORED_FIELD("m_DisabledColor", m_DisabledColor).ORVIX_FORMER_NAME("disabledColor");
    // The range guides editing in the inspector; Selectable::set_colors stores a multiplier
    // outside 1 to 5 unchanged.
    ORVIX_STORED_FIELD("m_TintMultiplier", m_TintMultiplier)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(1.0f, 5.0f);
        });
    ORVIX_STORED_FIELD("m_FadeDuration", m_FadeDuration).ORVIX_FORMER_NAME("fadeDuration");
    ORVIX_METHODS(get_normalColor, set_normalColor, get_highlightedColor, set_highlightedColor,
                  get_pressedColor, set_pressedColor, get_disabledColor, set_disabledColor,
                  get_tintMultiplier, set_tintMultiplier, get_fadeDuration, set_fadeDuration,
                  get_default);
}

// Has a registered constructor, unlike the three other records, because it is an object created
// with ScriptNew whose Ctor fills in the default names.
ORVIX_SCRIPT_CLASS(TransitionTriggers, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("m_NormalTrigger", m_NormalTrigger).ORVIX_FORMER_NAME("normalTrigger");
    ORVIX_STORED_FIELD("m_HighlightedTrigger", m_HighlightedTrigger)
        .ORVIX_FORMER_NAME("m_SelectedTrigger")
        .ORVIX_FORMER_NAME("highlightedTrigger");
    ORVIX_STORED_FIELD("m_PressedTrigger", m_PressedTrigger).ORVIX_FORMER_NAME("pressedTrigger");
    ORVIX_STORED_FIELD("m_DisabledTrigger", m_DisabledTrigger).ORVIX_FORMER_NAME("disabledTrigger");
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_normalTrigger, set_normalTrigger, get_highlightedTrigger,
                  set_highlightedTrigger, get_pressedTrigger, set_pressedTrigger,
                  get_disabledTrigger, set_disabledTrigger);
}

// There is no sprite for the normal state: Selectable passes null there, which removes the
// override.
ORVIX_SCRIPT_CLASS(TransitionSprites, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("m_HighlightedSprite", m_HighlightedSprite)
        .ORVIX_FORMER_NAME("m_SelectedSprite")
        .ORVIX_FORMER_NAME("highlightedSprite");
    ORVIX_STORED_FIELD("m_PressedSprite", m_PressedSprite).ORVIX_FORMER_NAME("pressedSprite");
    ORVIX_STORED_FIELD("m_DisabledSprite", m_DisabledSprite).ORVIX_FORMER_NAME("disabledSprite");
    ORVIX_METHODS(get_highlightedSprite, set_highlightedSprite, get_pressedSprite,
                  set_pressedSprite, get_disabledSprite, set_disabledSprite);
}

// The four targets are read in Explicit mode; in other modes they are kept but play no part in
// finding a neighbour.
ORVIX_SCRIPT_CLASS(NavigationSettings, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_STORED_FIELD("m_Mode", m_Mode).ORVIX_FORMER_NAME("mode");
    ORVIX_STORED_FIELD("m_SelectOnUp", m_SelectOnUp).ORVIX_FORMER_NAME("selectOnUp");
    ORVIX_STORED_FIELD("m_SelectOnDown", m_SelectOnDown).ORVIX_FORMER_NAME("selectOnDown");
    ORVIX_STORED_FIELD("m_SelectOnLeft", m_SelectOnLeft).ORVIX_FORMER_NAME("selectOnLeft");
    ORVIX_STORED_FIELD("m_SelectOnRight", m_SelectOnRight).ORVIX_FORMER_NAME("selectOnRight");
    ORVIX_METHODS(get_mode, set_mode, get_selectOnUp, set_selectOnUp, get_selectOnDown,
                  set_selectOnDown, get_selectOnLeft, set_selectOnLeft, get_selectOnRight,
                  set_selectOnRight, Default);
}
} // namespace
