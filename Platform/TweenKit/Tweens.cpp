// The kit's run list and its once-per-frame update, tween creation and the
// kill by target.
#include "Platform/TweenKit/Tweens.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/TweenKit/Internal/TweenClock.h"
#include "Platform/TweenKit/TweenAccessors.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TweenKit
{
namespace
{
// Null until the script layer installs one; Init and Track then skip the call, and tweens are
// still listed but wait for someone to call Update.
Tweens::DriverFactory s_DriverFactory = nullptr;
Tweens::ExceptionReporter s_ExceptionReporter = nullptr;

void CheckSeconds(float seconds, const char* what)
{
    // The finite test is needed for NaN, which would pass the sign test because every comparison
    // with it is false. Zero is accepted.
    if (!std::isfinite(seconds) || seconds < 0.0f)
        ScriptRaiseArgument(what);
}

// The tween's copy of a parameter-set property, its accessor resolved; null
// when the target's class has no such property (warned once per name).
// Sets `mismatch` when the value does not fit the property.
TweenProperty* ResolveProperty(ScriptClass* klass, const TweenProperty* given, bool& mismatch)
{
    const std::string name = ScriptStringToUTF8(given->m_Name);
    const TweenAccessor* accessor = TweenAccessors::Resolve(klass, name.c_str());
    // A missing property is not a mismatch: the caller drops this one and still animates the
    // others.
    if (accessor == nullptr)
        return nullptr;
    // A text (0 components) fits only a text property, and the reverse.
    const bool fits = given->m_Axis >= 0 ? accessor->componentCount >= 2 &&
                                               given->m_Axis < accessor->componentCount
                                         : given->m_ComponentCount == accessor->componentCount;
    // A 2-float value on a 3-float property fails, since 2 != 3. For a single axis the given count
    // is ignored: axis 2 fits a 3-float property (2 < 3) but not a 2-float one, and a plain float
    // property takes no axis at all.
    if (!fits)
    {
        const auto describe = [](std::int32_t count)
        {
            return count == 0   ? std::string("a text")
                   : count == 1 ? std::string("1 component")
                                : std::to_string(count) + " components";
        };
        const std::string message = std::string("Tween kit: the value for ") + klass->name + "." +
                                    name + " is " + describe(given->m_ComponentCount) +
                                    ", the property " + describe(accessor->componentCount) +
                                    "; no tween is made";
        ReportLogMessageOnce(message.c_str(), kLogModeWarning, 0);
        // Tells the caller to refuse the whole tween, which the null result alone would not.
        mismatch = true;
        return nullptr;
    }
    // A fresh object per tween, because the start and change values are kept in it; tweens made
    // from the same parameter set would otherwise overwrite each other's.
    auto* property = ScriptNew<TweenProperty>();
    property->m_Name = given->m_Name;
    // The field is an untyped pointer, so the const must be cast away to store it. The registry
    // keeps ownership.
    property->m_Accessor = const_cast<TweenAccessor*>(accessor);
    property->m_ComponentCount = given->m_ComponentCount;
    property->m_Axis = given->m_Axis;
    property->m_IsRelative = given->m_IsRelative;
    property->m_Value = given->m_Value;
    property->m_Text = given->m_Text;
    // 0 is a valid number of shown characters, so -1 marks that no step has run yet.
    property->m_ShownCount = -1;
    return property;
}
} // namespace

void Tweens::Init(bool keepAcrossScenes, bool named, bool overwrite)
{
    if (!keepAcrossScenes || !named)
        ReportLogMessageOnce("Tween kit: the driver is always kept across scene loads and named; "
                             "asking otherwise changes nothing",
                             kLogModeWarning, 0);
    if (overwrite)
        ReportLogMessageOnce("Tween kit: overwriting running tweens of the same property is not "
                             "available; tweens of one property run side by side",
                             kLogModeWarning, 0);
    // Starts the driver even before the first tween exists; Track asks for it again with each
    // tween.
    if (s_DriverFactory != nullptr)
        s_DriverFactory();
}

Tween* Tweens::To(System::Object* target, float duration, TweenParams* parameters)
{
    if (target == nullptr)
        ScriptRaiseArgumentNull("target");
    if (parameters == nullptr)
        ScriptRaiseArgumentNull("parameters");
    // Both times are checked before anything is allocated or tracked, so a refused call leaves the
    // run list untouched.
    CheckSeconds(duration, "A tween's duration must be a finite, non-negative number of seconds");
    CheckSeconds(parameters->m_Delay,
                 "A tween's delay must be a finite, non-negative number of seconds");

    auto* given = ScriptNullCheck(parameters->m_Properties);
    auto* found = ScriptNew<System::Collections::Generic::List<TweenProperty*>>();
    bool mismatch = false;
    // The loop goes on after a mismatch, so one call reports every property that does not fit.
    for (TweenProperty* property : *given)
    {
        if (TweenProperty* resolved = ResolveProperty(target->GetClass(), property, mismatch))
            found->Add(resolved);
    }
    // With three names of which one is unknown, the tween runs the other two. If one of the three
    // has the wrong component count instead, no tween is made.
    if (mismatch || found->get_Count() == 0)
        return nullptr;

    auto* tween = ScriptNew<Tween>();
    tween->m_Target = target;
    tween->m_Properties = found->ToArray();
    tween->m_EaseCurve = parameters->m_EaseCurve;
    tween->m_OnStart = parameters->m_OnStart;
    tween->m_OnUpdate = parameters->m_OnUpdate;
    tween->m_OnStepComplete = parameters->m_OnStepComplete;
    tween->m_OnComplete = parameters->m_OnComplete;
    tween->m_Duration = duration;
    tween->m_Delay = parameters->m_Delay;
    tween->m_TimeScale = parameters->m_TimeScale;
    tween->m_Overshoot = parameters->m_Overshoot;
    tween->m_Amplitude = parameters->m_Amplitude;
    tween->m_Period = parameters->m_Period;
    // 0 plays once; every negative count is endless.
    tween->m_Loops = parameters->m_Loops == 0 ? 1 : std::max(parameters->m_Loops, -1);
    tween->m_LoopType = parameters->m_LoopType;
    tween->m_Ease = parameters->m_Ease;
    tween->m_IsFrom = parameters->m_IsFrom;
    tween->m_AutoKill = parameters->m_AutoKill;
    // Last on purpose: the tween is complete before the update or the driver hook can meet it.
    Track(tween);
    return tween;
}

Tween* Tweens::StartShake(System::Object* target, float duration, TweenParams* parameters,
                          float amplitude, float period)
{
    // Overwrites any ease, amplitude and period already in the set and turns it into a from-tween,
    // so the given values become the start.
    parameters->From()->Ease(EaseType::EaseOutElastic)->Amplitude(amplitude)->Period(period);
    return To(target, duration, parameters);
}

std::int32_t Tweens::KillTweensOf(System::Object* target)
{
    if (target == nullptr || s_Running == nullptr)
        return 0;
    std::int32_t killed = 0;
    for (Tween* tween : *s_Running)
    {
        // Killed tweens can still be in the list until an update pass removes them; skipping them
        // keeps the returned count right. Entries a sequence has taken over may also linger here
        // and are left to it.
        if (tween->m_Target == target && tween->m_Sequence == nullptr && !tween->m_IsKilled)
        {
            tween->Kill();
            ++killed;
        }
    }
    return killed;
}

void Tweens::Update(float delta)
{
    ORVIX_CHECK_VOID(std::isfinite(delta) && delta >= 0.0f,
                     "Tween kit: update by %f seconds refused", static_cast<double>(delta));
    // A callback could call Update again. A nested pass would advance tweens twice for one frame,
    // and its removal at the end would shift the indices the outer loop is using.
    ORVIX_CHECK_VOID(!s_Updating, "Tween kit: an update from inside an update is ignored");
    if (s_Running == nullptr)
        return;
    // Clears the flag however the function is left. If an exception got past the loop with the
    // flag still set, every later update would be ignored.
    struct UpdatingScope
    {
        UpdatingScope() { s_Updating = true; }
        ~UpdatingScope() { s_Updating = false; }
    } updating;
    // Tweens made by callbacks of this pass wait for the next one.
    const std::int32_t count = s_Running->get_Count();
    // Walks by index because callbacks may append to the list while it runs. Nothing is removed
    // before the loop ends, so the indices below count stay valid.
    for (std::int32_t i = 0; i < count; ++i)
    {
        Tween* tween = s_Running->get_Item(i);
        // Tested at each turn and not up front, since a callback of an earlier tween in this pass
        // may have killed this one or put it into a sequence.
        if (tween->m_IsKilled || tween->m_Sequence != nullptr)
            continue;
        // One guard per tween: a callback that raises costs its own tween the rest of this step,
        // and the tweens after it still advance.
        try
        {
            // With delta 0.02 and scale 2 the tween moves 0.04 seconds; with scale -1 it gets 0.
            // The order of the max arguments matters for a NaN scale: the comparison is false, so
            // the first argument, 0, is returned.
            TweenClock::Advance(tween,
                                static_cast<double>(delta) * std::max(0.0f, tween->m_TimeScale));
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            ReportException(wrapper.GetException());
        }
    }
    s_Running->RemoveAll([](Tween* tween)
                         { return tween->m_IsKilled || tween->m_Sequence != nullptr; });
}

void Tweens::SetDriverFactory(DriverFactory factory)
{
    s_DriverFactory = factory;
}

void Tweens::SetExceptionReporter(ExceptionReporter reporter)
{
    // Passing null brings back the engine log as the destination.
    s_ExceptionReporter = reporter;
}

void Tweens::Track(Tween* tween)
{
    // The list is made with the first tween, which is why Update and KillTweensOf accept a null
    // one.
    if (s_Running == nullptr)
        s_Running = ScriptNew<System::Collections::Generic::List<Tween*>>();
    s_Running->Add(tween);
    // Called for each tracked tween, so the installed function must cope with a driver that is
    // already running.
    if (s_DriverFactory != nullptr)
        s_DriverFactory();
}

void Tweens::ReportException(System::Exception* exception)
{
    // A reporter that returns normally ends the matter. With none installed, or when it raises a
    // script exception itself, the original exception goes to the engine log, so it is not lost.
    if (s_ExceptionReporter != nullptr)
    {
        try
        {
            s_ExceptionReporter(exception);
            return;
        }
        catch (const ZolvacExceptionWrapper&)
        {
            // The reporter failed: fall back to the engine log below.
        }
    }
    const std::string text =
        exception != nullptr ? ScriptStringToUTF8(exception->ToString()) : "null exception";
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace TweenKit
