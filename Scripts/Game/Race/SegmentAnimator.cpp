/*
 * Pulses the scale of grouped transforms through tweens and passes start and stop on to the effect
 * parts. Waking leads through OnEnable to Begin, which opens the active gate and sets the
 * directors' time; ResetComponent closes the gate. The gate only holds back new pulses: tweens
 * already running go on until KillTweens, and the effect parts are controlled separately.
 */
#include "Scripts/Game/Race/SegmentAnimator.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/OrvixEngine/Experimental/Director/DirectorPlayer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Every live target of every group, in order; missing ones are skipped.
template <class F> void ForEachTarget(ScriptArray<ScaleGroup*>* groups, F&& visit)
{
    if (groups == nullptr)
        return;
    for (std::int32_t g = 0; g < groups->Length(); ++g)
    {
        ScaleGroup* group = groups->AtUnchecked(g);
        if (group == nullptr || group->targets == nullptr)
            continue;
        for (std::int32_t t = 0; t < group->targets->Length(); ++t)
        {
            // A target may be unset or already destroyed, so each one is tested before the visit.
            if (Transform* target = group->targets->AtUnchecked(t); Alive(target))
                visit(target);
        }
    }
}

// Back ease-in, there and back: the target ends where the pulse began.
TweenKit::TweenParams* PulseParams()
{
    // Built anew for each tween because the caller adds its own end value to it. The first loop
    // goes out to that value and the second comes back.
    return ScriptNew<TweenKit::TweenParams>()
        ->Ease(TweenKit::EaseType::EaseInBack)
        ->Loops(2, TweenKit::LoopType::Yoyo);
}
} // namespace

// With both factors at 1, the pulse's own factor alone decides the end scale.
void ScaleGroup::Ctor()
{
    baseScale = 1.0f;
    growFactor = 1.0f;
}

void SegmentEffect::Play_Impl()
{
    ScriptRaise<System::NotImplementedException>("SegmentEffect.Play is not implemented");
}

void SegmentEffect::Stop_Impl()
{
    ScriptRaise<System::NotImplementedException>("SegmentEffect.Stop is not implemented");
}

void SegmentAnimator::OnEnable()
{
    Begin();
}

void SegmentAnimator::Begin_Impl()
{
    active = true;
    SyncDirectorTime();
}

// Leaves scales, running tweens and pulseMode untouched.
void SegmentAnimator::ResetComponent_Impl()
{
    active = false;
}

// The end scale is the product of base scale, pulse factor and group factor: 2, 1.2 and 1.5 give
// 3.6. Null groups are skipped, but a null target raises here, unlike in ForEachTarget.
void SegmentAnimator::Pulse(float duration, float factor)
{
    if (!active || groups == nullptr)
        return;
    for (std::int32_t g = 0; g < groups->Length(); ++g)
    {
        ScaleGroup* group = groups->AtUnchecked(g);
        if (group == nullptr || group->targets == nullptr)
            continue;
        const float base = group->baseScale;
        const float end = base * factor * group->growFactor;
        for (std::int32_t t = 0; t < group->targets->Length(); ++t)
        {
            Transform* target = group->targets->AtUnchecked(t);
            ScriptNullCheck(target);
            if (pulseMode)
            {
                // The old tween is killed before the scale is read, so it cannot move the value
                // afterwards. A y of 2 goes to 2.2 and back to 2; the base scale and both factors
                // play no part in this mode.
                TweenKit::Tweens::KillTweensOf(target);
                const float grown = 1.1f * target->get_localScale().y;
                TweenKit::Tweens::To(target, duration,
                                     PulseParams()->PropAxis(ScaleProperty(), 1, grown));
                continue;
            }
            // The pulse returns to where it began, so starting from the base keeps a pulse that
            // cuts off an earlier one from settling at a half-grown size. All three axes are reset
            // even when only y is tweened.
            target->set_localScale(Vector3{base, base, base});
            TweenKit::Tweens::KillTweensOf(target);
            TweenKit::TweenParams* params = PulseParams();
            if (group->uniform)
                params->Prop(ScaleProperty(), Vector3{end, end, end});
            else
                params->PropAxis(ScaleProperty(), 1, end);
            TweenKit::Tweens::To(target, duration, params);
        }
    }
}

// Does not put the base scale back; the next pulse outside pulseMode does that.
void SegmentAnimator::KillTweens()
{
    ForEachTarget(groups, [](Transform* target) { TweenKit::Tweens::KillTweensOf(target); });
}

// Targets without a live director player are passed over, so groups may mix animated and plain
// transforms.
void SegmentAnimator::SyncDirectorTime()
{
    using OrvixEngine::Experimental::Director::DirectorPlayer;
    ForEachTarget(groups,
                  [](Transform* target)
                  {
                      if (auto* director = target->GetComponent<DirectorPlayer>(); Alive(director))
                          director->SetTime(OrvixEngine::Time::get_time());
                  });
}

// The array may be null, but each part in it must be set.
void SegmentAnimator::PlayEffects()
{
    if (DeviceProfile::lowEndDevice || partEffects == nullptr)
        return;
    for (std::int32_t i = 0; i < partEffects->Length(); ++i)
        ScriptNullCheck(partEffects->AtUnchecked(i))->Play();
}

// Uses the same device test as PlayEffects, so parts that were not started there are not stopped
// either.
void SegmentAnimator::StopEffects()
{
    if (DeviceProfile::lowEndDevice || partEffects == nullptr)
        return;
    for (std::int32_t i = 0; i < partEffects->Length(); ++i)
        ScriptNullCheck(partEffects->AtUnchecked(i))->Stop();
}

// Nothing in this class clears the flag again, so it outlasts ResetComponent and a later OnEnable.
void SegmentAnimator::EnablePulseMode()
{
    pulseMode = true;
}

namespace
{
ORVIX_SCRIPT_CLASS(ScaleGroup, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(targets, baseScale, growFactor, uniform);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(SegmentEffect, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_VIRTUALS(Begin, ResetComponent, Play, Stop);
}
ORVIX_SCRIPT_CLASS(SegmentAnimator, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_FIELDS(groups, partEffects, active, pulseMode);
    ORVIX_VIRTUALS(Begin, ResetComponent);
    ORVIX_METHODS(OnEnable, Pulse, KillTweens, SyncDirectorTime, PlayEffects, StopEffects,
                  EnablePulseMode);
}
} // namespace
} // namespace Kelvandor
