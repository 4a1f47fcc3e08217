// The parameter sets of the tween kit: TweenParams (one tween: properties,
// ease, delay, loops, callbacks) and SequenceParams, both made with the kit's
// defaults and filled by chained calls that return the set. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/Ease.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace TweenKit
{
// A callback of the kit: a method of the caller bound to the caller.
struct TweenCallback : ScriptDelegate<void()>
{
};
// A custom ease (type 31): normalised time 0..1 to the fraction of the change.
struct EaseFunction : ScriptDelegate<float(float)>
{
};

// Up to four floats: a float, a 2- or 3-vector or a colour (r, g, b, a).
struct TweenValue
{
    float x;
    float y;
    float z;
    float w;
};

// One named property of a tween: the given value, and once the tween has
// resolved it, its accessor and the start and change of each component.
struct TweenProperty : System::Object
{
    System::String* m_Name;
    // The resolved TweenAccessor (native registry memory); null until then.
    void* m_Accessor;
    // Components given (1-4); -1 axis moves every component.
    std::int32_t m_ComponentCount;
    std::int32_t m_Axis;
    bool m_IsRelative;
    TweenValue m_Value;
    TweenValue m_Start;
    TweenValue m_Change;
    // A text property (m_ComponentCount 0): the given text, the texts it runs
    // between once started, and how many end characters it shows now (-1
    // before the first step).
    System::String* m_Text;
    System::String* m_StartText;
    System::String* m_EndText;
    std::int32_t m_ShownCount;
};

struct TweenParams : System::Object
{
    System::Collections::Generic::List<TweenProperty*>* m_Properties;
    EaseFunction* m_EaseCurve;
    TweenCallback* m_OnStart;
    TweenCallback* m_OnUpdate;
    TweenCallback* m_OnStepComplete;
    TweenCallback* m_OnComplete;
    float m_Delay;
    float m_TimeScale;
    float m_Overshoot;
    float m_Period;
    float m_Amplitude;
    std::int32_t m_Loops;
    LoopType m_LoopType;
    EaseType m_Ease;
    bool m_AutoKill;
    bool m_IsFrom;

    // The kit's defaults: auto-kill, one loop, time scale 1, ease 5,
    // overshoot 1.70158, period 0, amplitude 0.
    void Ctor();

    // A property to `value` (end = start + value when relative). V is a
    // float or a value type of 2-4 floats (Vector2, Vector3, Color).
    template <class V>
    TweenParams* Prop(System::String* name, const V& value, bool relative = false)
    {
        static_assert(
            (std::is_same_v<V, float> || std::is_class_v<V>)&&std::is_trivially_copyable_v<V> &&
                sizeof(V) % sizeof(float) == 0 && sizeof(V) >= sizeof(float) &&
                sizeof(V) <= sizeof(TweenValue),
            "a float or a value of 2, 3 or 4 floats");
        TweenValue given{};
        std::memcpy(&given, &value, sizeof(V));
        return AddProperty(name, given, static_cast<std::int32_t>(sizeof(V) / sizeof(float)), -1,
                           relative);
    }
    // A string field to `text`: the end text replaces the start text
    // character by character from the front as the eased fraction grows.
    // A null text counts as empty.
    TweenParams* PropText(System::String* name, System::String* text);
    // Only component `axis` (0, 1, 2) of a vector property moves; the others
    // keep the values they have at each step.
    TweenParams* PropAxis(System::String* name, std::int32_t axis, float value,
                          bool relative = false);
    // The tween runs from the given values to the property's values at start.
    TweenParams* From();
    TweenParams* Ease(EaseType type);
    TweenParams* EaseCurve(EaseFunction* curve);
    TweenParams* Overshoot(float overshoot);
    TweenParams* Period(float period);
    TweenParams* Amplitude(float amplitude);
    TweenParams* Delay(float seconds);
    // -1 loops without end.
    TweenParams* Loops(std::int32_t count, LoopType type = LoopType::Restart);
    TweenParams* AutoKill(bool autoKill);
    TweenParams* TimeScale(float timeScale);
    TweenParams* OnStart(TweenCallback* callback);
    TweenParams* OnUpdate(TweenCallback* callback);
    TweenParams* OnStepComplete(TweenCallback* callback);
    TweenParams* OnComplete(TweenCallback* callback);

    TweenParams* AddProperty(System::String* name, const TweenValue& value,
                             std::int32_t componentCount, std::int32_t axis, bool relative);
};

struct SequenceParams : System::Object
{
    TweenCallback* m_OnStart;
    TweenCallback* m_OnUpdate;
    TweenCallback* m_OnRewind;
    TweenCallback* m_OnStepComplete;
    TweenCallback* m_OnComplete;
    float m_TimeScale;
    std::int32_t m_Loops;
    LoopType m_LoopType;
    bool m_AutoKill;

    void Ctor();

    SequenceParams* Loops(std::int32_t count, LoopType type = LoopType::Restart);
    SequenceParams* AutoKill(bool autoKill);
    SequenceParams* TimeScale(float timeScale);
    SequenceParams* OnStart(TweenCallback* callback);
    SequenceParams* OnUpdate(TweenCallback* callback);
    // Reaching the start while playing backwards.
    SequenceParams* OnRewind(TweenCallback* callback);
    SequenceParams* OnStepComplete(TweenCallback* callback);
    SequenceParams* OnComplete(TweenCallback* callback);
};
} // namespace TweenKit
