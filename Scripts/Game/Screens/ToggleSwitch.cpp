/*
 * Turns a toggle's change event into a knob slide, a swap of two objects and a sound. Init
 * subscribes to the toggle, and both directions end in Slide, which differs only by its flag. The
 * sound hangs on the slide's completion, not on the change itself.
 */
#include "Scripts/Game/Screens/ToggleSwitch.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine/Events/ListenerCalls.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cstdint>

namespace Kelvandor
{
using OrvixEngine::Object;

void ToggleSwitch::Awake()
{
    Init();
}

void ToggleSwitch::Init()
{
    toggle = GetComponent<OrvixEngine::UI::Toggle>();
    // With no toggle on this object nothing is subscribed, and only direct calls of SwitchOn or
    // SwitchOff move the knob.
    if (Object::op_Implicit(toggle))
    {
        ScriptNullCheck(toggle->get_valueChanged())
            ->AddListener(ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<bool>,
                                            &ToggleSwitch::OnToggleChanged>(this));
    }
}

void ToggleSwitch::OnToggleChanged(bool isOn)
{
    if (isOn)
        SwitchOn();
    else
        SwitchOff();
}

void ToggleSwitch::SwitchOn()
{
    Slide(true);
}

void ToggleSwitch::SwitchOff()
{
    Slide(false);
}

void ToggleSwitch::Slide(bool on)
{
    OrvixEngine::Transform* knobTransform = ScriptNullCheck(knob)->get_transform();
    // A second flip during a slide would otherwise leave two tweens pulling the knob to opposite
    // sides.
    TweenKit::Tweens::KillTweensOf(knobTransform);
    auto* done = on ? ScriptDelegateNew<TweenKit::TweenCallback, &ToggleSwitch::PlayOnSound>(this)
                    : ScriptDelegateNew<TweenKit::TweenCallback, &ToggleSwitch::PlayOffSound>(this);
    // Only x is animated, to a fixed end, so a slide that starts halfway at 0 covers 94.6 units
    // instead of 189.2 in the same 0.3 s.
    TweenKit::Tweens::To(knobTransform, kSlideSeconds,
                         ScriptNew<TweenKit::TweenParams>()
                             ->PropAxis(ORVIX_STR("localPosition"), 0, on ? kKnobX : -kKnobX)
                             ->Ease(TweenKit::EaseType::EaseInOutCubic)
                             ->OnComplete(done));
    // The two objects swap at once, without waiting for the knob.
    ScriptNullCheck(onObject)->get_gameObject()->SetActive(on);
    ScriptNullCheck(offObject)->get_gameObject()->SetActive(!on);
}

void ToggleSwitch::PlayOnSound()
{
    GameAudio::PlaySoundIfPresent(0);
}

void ToggleSwitch::PlayOffSound()
{
    GameAudio::PlaySoundIfPresent(1);
}

namespace
{
ORVIX_SCRIPT_CLASS(ToggleSwitch, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(toggle, knob, onObject, offObject);
    ORVIX_METHODS(Awake, Init, OnToggleChanged, SwitchOn, SwitchOff, PlayOnSound, PlayOffSound);
}
} // namespace
} // namespace Kelvandor
