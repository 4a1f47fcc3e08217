// The tween descriptions the UI animates with: what changes from where to
// where in how many seconds, and whom to tell. OrvixEngine.UI.ITweenInfo is
// what a CoroutineTweener needs of one; ColorTweenInfo (colour cross-fades
// of graphics, with a channel mode) and FloatTweenInfo (a canvas group's
// alpha) are value types, copied by value. A new description has every field
// zero or null. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct ITweenInfo : System::Object
{
    ORVIX_INTERFACE_METHOD(HasTarget, bool())
    ORVIX_INTERFACE_METHOD(get_duration, float())
    ORVIX_INTERFACE_METHOD(get_useUnscaledTime, bool())
    // Progress 0 to 1 (clamped).
    ORVIX_INTERFACE_METHOD(ApplyProgress, void(float))
};

// Which channels of a colour tween change; the others keep the start
// colour's.
enum class ColorTweenChannels : std::int32_t
{
    AllChannels = 0,
    ColorOnly = 1,
    AlphaOnly = 2,
};

struct ColorTweenEvent : Events::ScriptEvent<Color>
{
    void Ctor() { Events::ScriptEvent<Color>::Ctor(); }
};

struct FloatTweenEvent : Events::ScriptEvent<float>
{
    void Ctor() { Events::ScriptEvent<float>::Ctor(); }
};

struct ColorTweenInfo
{
    ColorTweenEvent* onChanged;
    Color startColor;
    Color targetColor;
    ColorTweenChannels channels;
    float duration;
    bool useUnscaledTime;

    Color get_startColor() { return startColor; }
    void set_startColor(Color value) { startColor = value; }
    Color get_targetColor() { return targetColor; }
    void set_targetColor(Color value) { targetColor = value; }
    ColorTweenChannels get_channels() { return channels; }
    void set_channels(ColorTweenChannels value) { channels = value; }
    float get_duration() { return duration; }
    void set_duration(float value) { duration = value; }
    bool get_useUnscaledTime() { return useUnscaledTime; }
    void set_useUnscaledTime(bool value) { useUnscaledTime = value; }

    bool HasTarget() { return onChanged != nullptr; }
    // Makes the event on first use.
    void AddChangeListener(Events::ScriptCallback<Color>* callback);
    // Nothing without a target.
    void ApplyProgress(float progress);
};

struct FloatTweenInfo
{
    FloatTweenEvent* onChanged;
    float startValue;
    float targetValue;
    float duration;
    bool useUnscaledTime;

    float get_startValue() { return startValue; }
    void set_startValue(float value) { startValue = value; }
    float get_targetValue() { return targetValue; }
    void set_targetValue(float value) { targetValue = value; }
    float get_duration() { return duration; }
    void set_duration(float value) { duration = value; }
    bool get_useUnscaledTime() { return useUnscaledTime; }
    void set_useUnscaledTime(bool value) { useUnscaledTime = value; }

    bool HasTarget() { return onChanged != nullptr; }
    void AddChangeListener(Events::ScriptCallback<float>* callback);
    void ApplyProgress(float progress);
};
} // namespace OrvixEngine::UI
