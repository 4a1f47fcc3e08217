// The tween kit's static entry: make a tween or a shake, kill the tweens of
// a target, and advance every running tween once per frame. Main thread only.
#pragma once

#include "Platform/TweenKit/Tween.h"

#include <cstdint>

namespace System
{
struct Exception;
}

namespace TweenKit
{
struct Tweens : System::Object
{
    // Stand-alone tweens and sequences in creation order; killed ones and
    // those a sequence took over leave it after the pass that saw them.
    static inline System::Collections::Generic::List<Tween*>* s_Running;
    static inline bool s_Updating;

    // Makes sure the driver runs. The driver is always kept across scene
    // loads and named, so those two options only confirm that (false logs
    // once); overwriting running tweens of the same property is not
    // available: asking for it logs once and tweens of one property keep
    // running side by side (the later one's write wins each step).
    static void Init(bool keepAcrossScenes, bool named, bool overwrite);
    // Starts at once (after its delay) and is returned. Null, with one
    // warning per (class, name), when no named property exists on the target
    // or an end value has the wrong number of components. A null target or a
    // negative or non-finite duration or delay raises ArgumentException.
    static Tween* To(System::Object* target, float duration, TweenParams* parameters);
    // A from-tween with elastic-out ease (23) of that amplitude and period:
    // it starts at `from` and comes back to the property's current value.
    template <class V>
    static Tween* Shake(System::Object* target, float duration, System::String* property,
                        const V& from, float amplitude, float period)
    {
        TweenParams* parameters = ScriptNew<TweenParams>();
        parameters->Prop(property, from);
        return StartShake(target, duration, parameters, amplitude, period);
    }
    // Stops every stand-alone tween of the target where it is, without
    // completion; tweens inside sequences are left to their sequences.
    // Returns how many were stopped.
    static std::int32_t KillTweensOf(System::Object* target);
    // Advances every playing tween by delta x its time scale, in creation
    // order. Tweens made meanwhile get their first step in the next call.
    static void Update(float delta);

    // Made-tween hook: the script layer installs a function that makes sure
    // something calls Update every frame (called on each new tween).
    typedef void (*DriverFactory)();
    static void SetDriverFactory(DriverFactory factory);
    // How a managed exception raised by a callback is logged; by default the
    // engine log gets its text as an error.
    typedef void (*ExceptionReporter)(System::Exception* exception);
    static void SetExceptionReporter(ExceptionReporter reporter);

    // Internal to the kit.
    static void Track(Tween* tween);
    static void ReportException(System::Exception* exception);
    static Tween* StartShake(System::Object* target, float duration, TweenParams* parameters,
                             float amplitude, float period);
};
} // namespace TweenKit
