/*
 * Computes three independent camera effects for an owner that drives them. The bob is polled: each
 * OffsetForStride call returns a position and advances the phases for the next one. The dip and
 * the pulse are coroutines; the dip leaves its value in currentDip for the owner to read, while
 * the pulse writes the camera's field of view itself. Prepare has to run before the bob or the
 * pulse is used, since it stores the interval, rest position and base view they calculate with.
 * Each routine keeps its own clock but writes to the shared settings object or camera, so two
 * running at once overwrite each other.
 */
#include "Scripts/Game/Utility/Cameras/CameraMotionSettings.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Keyframe;
using OrvixEngine::Mathf;
using OrvixEngine::Vector3;

// The default curve is one wave: up to 1 at 0.5, through 0 at 1, down to -1 at 1.5 and back to 0
// at 2. It starts and ends on the same value, so wrapping the phase causes no jump. With a range
// of 0.33 the camera sways 0.33 to either side.
void CurveStepBob::Ctor()
{
    horizontalRange = 0.33f;
    verticalRange = 0.33f;
    verticalRateFactor = 1.0f;
    auto* keys = ScriptArrayNew<Keyframe>(5);
    const float points[5][2] = {
        {0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}, {1.5f, -1.0f}, {2.0f, 0.0f}};
    for (std::int32_t i = 0; i < 5; ++i)
    {
        Keyframe key{};
        key.Ctor(points[i][0], points[i][1]);
        keys->At(i) = key;
    }
    strideCurve = ScriptNew<OrvixEngine::AnimationCurve>(keys);
}

// The interval must not be 0, because OffsetForStride divides by it. Call this again after
// replacing strideCurve, or the phases wrap at the old curve's end.
void CurveStepBob::Prepare(OrvixEngine::Component* camera, float interval)
{
    strideInterval = interval;
    restPosition = ScriptNullCheck(ScriptNullCheck(camera)->get_transform())->get_localPosition();
    // The last key's time is the length of a cycle. The curve needs at least one key, since an
    // empty one would ask for key -1.
    OrvixEngine::AnimationCurve* curve = ScriptNullCheck(strideCurve);
    curveEndTime = curve->GetKey_Internal(curve->get_length() - 1).get_time();
}

Vector3 CurveStepBob::OffsetForStride(float speed)
{
    const float dt = OrvixEngine::Time::get_deltaTime();
    OrvixEngine::AnimationCurve* curve = ScriptNullCheck(strideCurve);
    // The curve is read before the phases advance, so with the default curve the first call gives
    // the rest position's x and y.
    const float x = restPosition.x + curve->Evaluate(cyclePhaseX) * horizontalRange;
    const float y = restPosition.y + curve->Evaluate(cyclePhaseY) * verticalRange;
    // The phase grows with distance travelled, not time. At speed 5, an interval of 5 and a 0.02 s
    // frame it gains 0.02, so the default curve's length of 2 takes 100 frames, or 10 units of
    // travel.
    cyclePhaseX += dt * speed / strideInterval;
    // A factor of 2 makes the camera bob twice for each sideways sway. This is also why the two
    // phases are wrapped separately.
    cyclePhaseY += verticalRateFactor * (dt * speed / strideInterval);
    // One subtraction, not a modulo: a long frame stays past the end.
    if (cyclePhaseX > curveEndTime)
        cyclePhaseX -= curveEndTime;
    if (cyclePhaseY > curveEndTime)
        cyclePhaseY -= curveEndTime;
    return Vector3{x, y, 0.0f};
}

// Only builds the routine; currentDip does not change until the owner starts it.
System::Collections::IEnumerator* TimedDipCycle::RunDip()
{
    auto* routine = ScriptNew<TimedDipRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// The elapsed time is a field because every yield leaves this method and the next call resumes
// after it, when a local would be gone.
bool TimedDipRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    t = 0.0f;
    // A duration of 0 skips both loops, so the divisions inside are never reached with it.
    while (t < ScriptNullCheck(owner)->dipDuration)
    {
        // With a duration of 0.2 and a depth of 0.1, t = 0.05 is a quarter of the way and gives
        // 0.025.
        owner->currentDip = Mathf::Lerp(0.0f, owner->dipDepth, t / owner->dipDuration);
        t += OrvixEngine::Time::get_deltaTime();
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForFixedUpdate>());
    }
    // The way back takes the full duration again, so a whole dip lasts twice dipDuration.
    t = 0.0f;
    while (t < owner->dipDuration)
    {
        owner->currentDip = Mathf::Lerp(owner->dipDepth, 0.0f, t / owner->dipDuration);
        t += OrvixEngine::Time::get_deltaTime();
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForFixedUpdate>());
    }
    // The loop ends without writing its end value, so its last step leaves a small remainder that
    // this clears.
    owner->currentDip = 0.0f;
    ORVIX_ITERATOR_END
}

// No curve is made here, so Prepare raises until pulseCurve has been assigned.
void FieldOfViewPulse::Ctor()
{
    fieldOfViewBoost = 3.0f;
    riseSeconds = 1.0f;
    fallSeconds = 1.0f;
}

// Validates first, so a failure leaves the previous camera and base in place. The present view
// becomes the base; called in the middle of a pulse, this would take the widened view as the
// normal one.
void FieldOfViewPulse::Prepare(OrvixEngine::Camera* camera)
{
    Validate(camera);
    targetCamera = camera;
    baseFieldOfView = camera->get_fieldOfView();
}

void FieldOfViewPulse::Validate(OrvixEngine::Camera* camera)
{
    if (!OrvixEngine::Object::op_Implicit(camera))
        ScriptRaise<System::Exception>(UtilityNames::kPulseMissingCamera);
    if (pulseCurve == nullptr)
        ScriptRaise<System::Exception>(UtilityNames::kPulseMissingCurve);
}

// Gives the share of the boost now applied: with a base of 60, a boost of 3 and a view of 61.5 it
// is 0.5. For a one-second pulse on a straight curve from 0 to 1, that is also the second at which
// the pulse reaches 61.5.
float FieldOfViewPulse::CurrentPulseTime()
{
    return std::fabs((ScriptNullCheck(targetCamera)->get_fieldOfView() - baseFieldOfView) /
                     fieldOfViewBoost);
}

System::Collections::IEnumerator* FieldOfViewPulse::PulseUp()
{
    auto* routine = ScriptNew<FieldOfViewPulseUpRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* FieldOfViewPulse::PulseDown()
{
    auto* routine = ScriptNew<FieldOfViewPulseDownRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Both directions start from the current field of view, so one started
// part-way through the other carries on from there.
bool FieldOfViewPulseUpRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    t = ScriptNullCheck(owner)->CurrentPulseTime();
    // With a boost of 0 the start time is NaN or infinite, the comparison fails and the routine
    // ends without touching the camera. After a normal run the view stays widened until PulseDown
    // brings it back.
    while (t < owner->riseSeconds)
    {
        owner->targetCamera->set_fieldOfView(
            owner->baseFieldOfView +
            ScriptNullCheck(owner->pulseCurve)->Evaluate(t / owner->riseSeconds) *
                owner->fieldOfViewBoost);
        t += OrvixEngine::Time::get_deltaTime();
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForEndOfFrame>());
    }
    ORVIX_ITERATOR_END
}

bool FieldOfViewPulseDownRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    t = ScriptNullCheck(owner)->CurrentPulseTime();
    // Without a boost the time is not a number or infinite; the narrowing
    // then only sets the base instead of writing NaN forever.
    if (!std::isfinite(t))
        t = 0.0f;
    // Reads the same curve backwards, from the present time down to 0.
    while (t > 0.0f)
    {
        owner->targetCamera->set_fieldOfView(
            owner->baseFieldOfView +
            ScriptNullCheck(owner->pulseCurve)->Evaluate(t / owner->fallSeconds) *
                owner->fieldOfViewBoost);
        t -= OrvixEngine::Time::get_deltaTime();
        ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForEndOfFrame>());
    }
    // The last step of the loop still has a time above 0, so the exact base is written here. When
    // the pulse starts at 0 this is the only write.
    ScriptNullCheck(owner->targetCamera)->set_fieldOfView(owner->baseFieldOfView);
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(CurveStepBob, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(horizontalRange, verticalRange, strideCurve, verticalRateFactor);
    ORVIX_PRIVATE_FIELDS(cyclePhaseX, cyclePhaseY, strideInterval, restPosition, curveEndTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Prepare, OffsetForStride);
}
ORVIX_SCRIPT_CLASS(TimedDipCycle, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(dipDuration, dipDepth);
    ORVIX_PRIVATE_FIELDS(currentDip);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(CurrentDip, RunDip);
}
// The runtime knows this routine by the nested name given here, not by its C++ name, and its
// MoveNext is bound explicitly. The two pulse routines below are registered the same way.
ORVIX_SCRIPT_CLASS_NAMED(TimedDipRoutine, kGameImage, kGameNamespace, "TimedDipCycle/RunDip")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, t);
    builder.Override<&TimedDipRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(FieldOfViewPulse, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(fieldOfViewBoost, riseSeconds, fallSeconds, pulseCurve);
    ORVIX_PRIVATE_FIELDS(targetCamera, baseFieldOfView);
    ORVIX_CONSTRUCTOR();
    // CurrentPulseTime is left out of the list; the two pulse routines call it directly from C++.
    ORVIX_METHODS(Prepare, Validate, SwitchCamera, PulseUp, PulseDown);
}
ORVIX_SCRIPT_CLASS_NAMED(FieldOfViewPulseUpRoutine, kGameImage, kGameNamespace,
                         "FieldOfViewPulse/PulseUp")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, t);
    builder.Override<&FieldOfViewPulseUpRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS_NAMED(FieldOfViewPulseDownRoutine, kGameImage, kGameNamespace,
                         "FieldOfViewPulse/PulseDown")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, t);
    builder.Override<&FieldOfViewPulseDownRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
