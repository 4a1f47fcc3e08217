/*
 * Collects the settings of a tween or a sequence before it is made. Ctor writes the non-zero
 * defaults, then each chained call stores one setting and returns the same object, so a later call
 * replaces an earlier one, while the property calls add to a list. Bad names and axes are refused
 * here at once; durations, delays and loop counts are stored as given and checked or normalised in
 * Tweens::To. That function copies the settings into the new tween, so changing the set afterwards
 * does not alter it.
 */
#include "Platform/TweenKit/TweenParams.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"

namespace TweenKit
{
void TweenParams::Ctor()
{
    // AddProperty raises when this list is missing, so it must exist before the first property
    // call. Fields not written here, such as period, amplitude and delay, count on a new object
    // starting zeroed.
    m_Properties = ScriptNew<System::Collections::Generic::List<TweenProperty*>>();
    m_TimeScale = 1.0f;
    m_Overshoot = 1.70158f;
    m_Loops = 1;
    m_LoopType = LoopType::Restart;
    m_Ease = EaseType::EaseOutQuad;
    m_AutoKill = true;
}

TweenParams* TweenParams::AddProperty(System::String* name, const TweenValue& value,
                                      std::int32_t componentCount, std::int32_t axis, bool relative)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    auto* property = ScriptNew<TweenProperty>();
    property->m_Name = name;
    property->m_Value = value;
    property->m_ComponentCount = componentCount;
    property->m_Axis = axis;
    property->m_IsRelative = relative;
    // Duplicate names are not merged: naming a property twice gives two entries, and the tween
    // gets both.
    ScriptNullCheck(m_Properties)->Add(property);
    return this;
}

TweenParams* TweenParams::PropAxis(System::String* name, std::int32_t axis, float value,
                                   bool relative)
{
    if (axis < 0 || axis > 2)
        ScriptRaiseArgumentOutOfRange("axis");
    // The value travels in the first component whichever axis is meant. Axis 1 with value 5 is
    // stored as {5, 0, 0, 0}, count 1, axis 1; whether the property has that axis is known only
    // once ResolveProperty sees the target's class.
    return AddProperty(name, TweenValue{value, 0.0f, 0.0f, 0.0f}, 1, axis, relative);
}

TweenParams* TweenParams::PropText(System::String* name, System::String* text)
{
    // Component count 0 is what marks a text; axis -1 means no single axis.
    AddProperty(name, TweenValue{}, 0, -1, false);
    // AddProperty has just appended the entry, so it is the last one, and it has also checked the
    // list for null.
    m_Properties->get_Item(m_Properties->get_Count() - 1)->m_Text = text;
    return this;
}

TweenParams* TweenParams::From()
{
    m_IsFrom = true;
    return this;
}

TweenParams* TweenParams::Ease(EaseType type)
{
    m_Ease = type;
    return this;
}

TweenParams* TweenParams::EaseCurve(EaseFunction* curve)
{
    m_EaseCurve = curve;
    // The curve takes effect only with this type, so a later Ease call switches away from it
    // although m_EaseCurve stays set.
    m_Ease = EaseType::AnimationCurve;
    return this;
}

TweenParams* TweenParams::Overshoot(float overshoot)
{
    m_Overshoot = overshoot;
    return this;
}

TweenParams* TweenParams::Period(float period)
{
    m_Period = period;
    return this;
}

TweenParams* TweenParams::Amplitude(float amplitude)
{
    m_Amplitude = amplitude;
    return this;
}

TweenParams* TweenParams::Delay(float seconds)
{
    m_Delay = seconds;
    return this;
}

TweenParams* TweenParams::Loops(std::int32_t count, LoopType type)
{
    m_Loops = count;
    m_LoopType = type;
    return this;
}

TweenParams* TweenParams::AutoKill(bool autoKill)
{
    m_AutoKill = autoKill;
    return this;
}

TweenParams* TweenParams::TimeScale(float timeScale)
{
    // Not checked here; Tweens::Update treats a negative scale as 0, which holds the tween.
    m_TimeScale = timeScale;
    return this;
}

TweenParams* TweenParams::OnStart(TweenCallback* callback)
{
    m_OnStart = callback;
    return this;
}

TweenParams* TweenParams::OnUpdate(TweenCallback* callback)
{
    m_OnUpdate = callback;
    return this;
}

TweenParams* TweenParams::OnStepComplete(TweenCallback* callback)
{
    m_OnStepComplete = callback;
    return this;
}

TweenParams* TweenParams::OnComplete(TweenCallback* callback)
{
    m_OnComplete = callback;
    return this;
}

void SequenceParams::Ctor()
{
    m_TimeScale = 1.0f;
    m_Loops = 1;
    m_LoopType = LoopType::Restart;
    m_AutoKill = true;
}

SequenceParams* SequenceParams::Loops(std::int32_t count, LoopType type)
{
    m_Loops = count;
    m_LoopType = type;
    return this;
}

SequenceParams* SequenceParams::AutoKill(bool autoKill)
{
    m_AutoKill = autoKill;
    return this;
}

SequenceParams* SequenceParams::TimeScale(float timeScale)
{
    m_TimeScale = timeScale;
    return this;
}

SequenceParams* SequenceParams::OnStart(TweenCallback* callback)
{
    m_OnStart = callback;
    return this;
}

SequenceParams* SequenceParams::OnUpdate(TweenCallback* callback)
{
    m_OnUpdate = callback;
    return this;
}

SequenceParams* SequenceParams::OnRewind(TweenCallback* callback)
{
    m_OnRewind = callback;
    return this;
}

SequenceParams* SequenceParams::OnStepComplete(TweenCallback* callback)
{
    m_OnStepComplete = callback;
    return this;
}

SequenceParams* SequenceParams::OnComplete(TweenCallback* callback)
{
    m_OnComplete = callback;
    return this;
}
} // namespace TweenKit
