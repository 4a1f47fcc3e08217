/*
 * Turns a tween's progress into an interpolated value and sends it to the listeners held by the
 * tween's event. AddChangeListener creates that event, and HasTarget tests for it, so
 * ApplyProgress has no effect until a listener has been added. The registration blocks at the end
 * describe the tween types to the script runtime.
 */
#include "Scripts/OrvixEngine.UI/Tweens/TweenInfo.h"

#include "Scripts/OrvixEngine/Mathf.h"

namespace OrvixEngine::UI
{
void ColorTweenInfo::AddChangeListener(Events::ScriptCallback<Color>* callback)
{
    // The description is copied by value but the event is held by pointer: a copy made after this
    // point shares the listeners, while one made before it gets an event of its own.
    if (onChanged == nullptr)
        onChanged = ScriptNew<ColorTweenEvent>();
    onChanged->AddListener(callback);
}

void ColorTweenInfo::ApplyProgress(float progress)
{
    if (!HasTarget())
        return;
    Color color = Color::Lerp(startColor, targetColor, progress);
    // The blend covers all four channels, so those that must not change are put back from
    // startColor. With AlphaOnly, start (1, 0, 0, 1), target (0, 0, 1, 0) and progress 0.5, the
    // blend (0.5, 0, 0.5, 0.5) goes out as (1, 0, 0, 0.5).
    if (channels == ColorTweenChannels::ColorOnly)
        color.a = startColor.a;
    else if (channels == ColorTweenChannels::AlphaOnly)
    {
        color.r = startColor.r;
        color.g = startColor.g;
        color.b = startColor.b;
    }
    onChanged->Invoke(color);
}

void FloatTweenInfo::AddChangeListener(Events::ScriptCallback<float>* callback)
{
    if (onChanged == nullptr)
        onChanged = ScriptNew<FloatTweenEvent>();
    onChanged->AddListener(callback);
}

void FloatTweenInfo::ApplyProgress(float progress)
{
    if (!HasTarget())
        return;
    // From 2 to 6, progress 0.25 sends 3, and progress 1.5 is clamped to 1 and sends 6.
    onChanged->Invoke(startValue + (targetValue - startValue) * Mathf::Clamp01(progress));
}

constexpr const char* kTweenImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ITweenInfo, kTweenImage, "OrvixEngine.UI")
{
    ORVIX_INTERFACE_METHODS(HasTarget, get_duration, get_useUnscaledTime, ApplyProgress);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ColorTweenChannels, kTweenImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(AllChannels, ColorOnly, AlphaOnly);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ColorTweenEvent, kTweenImage, "OrvixEngine.UI")
{
    builder.Parent<Events::ScriptEvent<Color>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::FloatTweenEvent, kTweenImage, "OrvixEngine.UI")
{
    builder.Parent<Events::ScriptEvent<float>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ColorTweenInfo, kTweenImage, "OrvixEngine.UI")
{
    builder.Interface<ITweenInfo>();
    ORVIX_PRIVATE_FIELDS(onChanged, startColor, targetColor, channels, duration, useUnscaledTime);
    ORVIX_METHODS(get_startColor, set_startColor, get_targetColor, set_targetColor, get_channels,
                  set_channels, get_duration, set_duration, get_useUnscaledTime, set_useUnscaledTime,
                  HasTarget, AddChangeListener, ApplyProgress);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::FloatTweenInfo, kTweenImage, "OrvixEngine.UI")
{
    builder.Interface<ITweenInfo>();
    ORVIX_PRIVATE_FIELDS(onChanged, startValue, targetValue, duration, useUnscaledTime);
    ORVIX_METHODS(get_startValue, set_startValue, get_targetValue, set_targetValue, get_duration,
                  set_duration, get_useUnscaledTime, set_useUnscaledTime, HasTarget, AddChangeListener,
                  ApplyProgress);
}
} // namespace OrvixEngine::UI
