// Every managed class of the tween kit (image "TweenKit.dll", namespace
// TweenKit), in one place.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/TweenKit.h"

namespace
{
// Each registration below passes this image name and the namespace, so a class is found under
// TweenKit.TweenKit.dll's pair only while these two strings stay as they are.
constexpr const char* kImage = "TweenKit.dll";
constexpr const char* kNamespace = "TweenKit";

using namespace TweenKit;

ORVIX_SCRIPT_CLASS(EaseType, kImage, kNamespace)
{
    // Order carries meaning: counted from 0, EaseOutQuad stands at 5, EaseOutElastic at 23 and
    // AnimationCurve at 31, the numbers the headers quote. Inserting a name in the middle would
    // shift every later one, so new eases belong at the end.
    ORVIX_ENUM_VALUES(Linear, EaseInSine, EaseOutSine, EaseInOutSine, EaseInQuad, EaseOutQuad,
                      EaseInOutQuad, EaseInCubic, EaseOutCubic, EaseInOutCubic, EaseInQuart,
                      EaseOutQuart, EaseInOutQuart, EaseInQuint, EaseOutQuint, EaseInOutQuint,
                      EaseInExpo, EaseOutExpo, EaseInOutExpo, EaseInCirc, EaseOutCirc,
                      EaseInOutCirc, EaseInElastic, EaseOutElastic, EaseInOutElastic, EaseInBack,
                      EaseOutBack, EaseInOutBack, EaseInBounce, EaseOutBounce, EaseInOutBounce,
                      AnimationCurve, EaseInStrong, EaseOutStrong, EaseInOutStrong);
}

ORVIX_SCRIPT_CLASS(LoopType, kImage, kNamespace)
{
    ORVIX_ENUM_VALUES(Restart, Yoyo, YoyoInverse, Incremental);
}

ORVIX_SCRIPT_CLASS(TweenCallback, kImage, kNamespace) {}

ORVIX_SCRIPT_CLASS(EaseFunction, kImage, kNamespace) {}

ORVIX_SCRIPT_CLASS(TweenValue, kImage, kNamespace)
{
    // Same order as the floats of the native struct, which Prop fills by a raw memory copy: a
    // 3-float value lands in x, y and z and leaves w at 0.
    ORVIX_FIELDS(x, y, z, w);
}

ORVIX_SCRIPT_CLASS(TweenProperty, kImage, kNamespace)
{
    // No public flag, unlike the parameter sets: properties are made by the kit itself, in
    // AddProperty and ResolveProperty.
    builder.Flags(kScriptTypeAttrSealed);
    // The list names every field of the struct in declaration order; keep both in step when a
    // field is added. m_Accessor is a raw pointer into the native registry, not a reference to a
    // script object.
    ORVIX_PRIVATE_FIELDS(m_Name, m_Accessor, m_ComponentCount, m_Axis, m_IsRelative, m_Value,
                         m_Start, m_Change, m_Text, m_StartText, m_EndText, m_ShownCount);
}

ORVIX_SCRIPT_CLASS(TweenParams, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Properties, m_EaseCurve, m_OnStart, m_OnUpdate, m_OnStepComplete,
                         m_OnComplete, m_Delay, m_TimeScale, m_Overshoot, m_Period, m_Amplitude,
                         m_Loops, m_LoopType, m_Ease, m_AutoKill, m_IsFrom);
    ORVIX_CONSTRUCTOR();
    // Prop is missing because it is a template with no single function to name; AddProperty, the
    // helper behind the Prop calls, is not listed either.
    ORVIX_METHODS(PropText, PropAxis, From, Ease, EaseCurve, Overshoot, Period, Amplitude, Delay,
                  Loops, AutoKill, TimeScale, OnStart, OnUpdate, OnStepComplete, OnComplete);
}

ORVIX_SCRIPT_CLASS(SequenceParams, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_OnStart, m_OnUpdate, m_OnRewind, m_OnStepComplete, m_OnComplete,
                         m_TimeScale, m_Loops, m_LoopType, m_AutoKill);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Loops, AutoKill, TimeScale, OnStart, OnUpdate, OnRewind, OnStepComplete,
                  OnComplete);
}

ORVIX_SCRIPT_CLASS(Tween, kImage, kNamespace)
{
    // Not sealed, because Sequence derives from this class. No constructor is listed: Tweens::To
    // creates the object and fills its fields directly.
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Target, m_Properties, m_Sequence, m_EaseCurve, m_OnStart, m_OnUpdate,
                         m_OnStepComplete, m_OnComplete, m_OnRewind, m_Duration, m_Delay,
                         m_DelayElapsed, m_Position, m_TimeScale, m_Overshoot, m_Amplitude,
                         m_Period, m_Loops, m_LoopType, m_Ease, m_IsSequence, m_IsFrom, m_AutoKill,
                         m_IsPaused, m_IsReversed, m_HasStartValues, m_HasStarted, m_IsComplete,
                         m_IsKilled);
    ORVIX_METHODS(get_timeScale, set_timeScale, Play, PlayForward, PlayBackwards, Pause, Rewind,
                  Restart, Reverse, GoTo, Kill, IsEmpty, IsReversed, IsComplete, Elapsed, Duration,
                  FullDuration);
}

ORVIX_SCRIPT_CLASS(SequenceItem, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Time, m_Tween, m_Callback);
}

ORVIX_SCRIPT_CLASS(Sequence, kImage, kNamespace)
{
    // Being a Tween lets a sequence sit in the same run list as single tweens and take part in the
    // same update pass.
    builder.Parent<Tween>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Items, m_Head, m_Version);
    ORVIX_CONSTRUCTOR(SequenceParams*);
    ORVIX_METHODS(Append, Insert, InsertCallback, Clear);
}

ORVIX_SCRIPT_CLASS(Tweens, kImage, kNamespace)
{
    // Abstract together with sealed is how .NET metadata marks a static class: it can be neither
    // instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(s_Running, s_Updating);
    // Shake is a template and so is not listed; Track, ReportException and StartShake are internal
    // to the kit.
    ORVIX_METHODS(Init, To, KillTweensOf, Update);
}
} // namespace
