/*
 * Splits the message between a static front and a behaviour that draws it. Show and Hide pass
 * everything through statics, which the display reads on each GUI event, so callers need no
 * reference to it. Both also stamp changeTime, from which OnGUI works out how far a fade has gone.
 * The display object is reused by later calls for as long as it lives.
 */
#include "Scripts/Game/Utility/Demos/ScreenMessage.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Time;

namespace
{
constexpr std::int32_t kFontSize = 15;
// The engine's text anchor "middle left".
constexpr std::int32_t kAlignment = 3;
constexpr float kLeft = 30.0f;
// Equal to the height, so the area ends at the bottom edge: on a screen 1080 high it spans 980 to
// 1080.
constexpr float kAboveBottom = 100.0f;
constexpr float kWidth = 500.0f;
constexpr float kHeight = 100.0f;
} // namespace

void ScreenMessage::StaticCtor()
{
    displayObject = nullptr;
    messageColor = Color::get_white();
}

void ScreenMessage::Show(System::String* text, float r, float g, float b, float a)
{
    // Stamped on every call, so a second Show while a message is up starts the fade from clear
    // again.
    ScreenMessageDisplay::changeTime = Time::get_time();
    messageColor = Color{r, g, b, a};
    EnsureDisplay();
    ScreenMessageDisplay::visible = true;
    ScreenMessageDisplay::message = text;
}

// Makes no display object, so it can be called before any Show.
void ScreenMessage::Hide()
{
    ScreenMessageDisplay::changeTime = Time::get_time();
    ScreenMessageDisplay::visible = false;
    ScreenMessageDisplay::message = System::String::get_Empty();
}

ScreenMessageDisplay* ScreenMessage::EnsureDisplay()
{
    GameObject* shown = displayObject;
    // Asks whether the engine object still lives; a destroyed one can leave a non-null pointer
    // behind.
    if (OrvixEngine::Object::op_Implicit(shown))
        return shown->GetComponent<ScreenMessageDisplay>();
    shown = ScriptNew<GameObject>(UtilityNames::ScreenMessageObjectName());
    displayObject = shown;
    return shown->AddComponent<ScreenMessageDisplay>();
}

void ScreenMessageDisplay::StaticCtor()
{
    message = System::String::get_Empty();
    visible = false;
    changeTime = 0.0f;
}

void ScreenMessageDisplay::Ctor()
{
    style = ScriptNew<OrvixEngine::GUIStyle>();
    styleState = ScriptNew<OrvixEngine::GUIStyleState>();
}

void ScreenMessageDisplay::Start()
{
    // Starting at clear leaves the hidden branch of OnGUI with nothing to fade before the first
    // Show.
    ScriptNullCheck(styleState)->set_textColor(Color::get_clear());
    ScriptNullCheck(style)->set_fontSize(kFontSize);
    style->set_alignment(kAlignment);
}

void ScreenMessageDisplay::OnGUI()
{
    // Seconds since the last Show or Hide; 0.25 puts the text a quarter of the way from clear to
    // its colour.
    const float t = Time::get_time() - changeTime;
    if (visible)
    {
        const Color c = Color::Lerp(Color::get_clear(), ScreenMessage::messageColor, t);
        // The colour has to be in the state before set_normal hands that state to the style.
        ScriptNullCheck(styleState)->set_textColor(c);
        ScriptNullCheck(style)->set_normal(styleState);
        const float height = static_cast<float>(OrvixEngine::Screen::get_height());
        // The text is the area's background content; the area holds nothing.
        OrvixEngine::GUILayout::BeginArea(
            OrvixEngine::Rect{kLeft, height - kAboveBottom, kWidth, kHeight}, message, style);
        OrvixEngine::GUILayout::EndArea();
    }
    else if (Color::NotEquals(ScriptNullCheck(styleState)->get_textColor(), Color::get_clear()))
    {
        // Nothing is drawn: only the colour kept for the next show fades.
        styleState->set_textColor(Color::Lerp(Color::get_white(), Color::get_clear(), t));
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(ScreenMessage, kGameImage, kGameNamespace)
{
    // Abstract and sealed together mark a static class, which has no instances.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(displayObject, messageColor);
    ORVIX_METHODS(Show, Hide, EnsureDisplay);
}
ORVIX_SCRIPT_CLASS(ScreenMessageDisplay, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(message, visible, changeTime);
    ORVIX_FIELDS(style, styleState);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI);
}
} // namespace
} // namespace Kelvandor
