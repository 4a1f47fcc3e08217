// The animated switch of a settings toggle: the knob slides to x 94.6 (on)
// or -94.6 (off) in 0.3 s with the switch sound at the end, and the on or
// the off object shows. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Component;
namespace UI
{
struct Toggle;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct ToggleSwitch : OrvixEngine::MonoBehaviour
{
    static constexpr float kKnobX = 94.6f;
    static constexpr float kSlideSeconds = 0.3f;

    OrvixEngine::UI::Toggle* toggle;
    OrvixEngine::Component* knob;
    OrvixEngine::Component* onObject;
    OrvixEngine::Component* offObject;

    void Awake();
    // Takes this object's toggle and follows its changes.
    void Init();
    void OnToggleChanged(bool isOn);
    void SwitchOn();
    void SwitchOff();
    void PlayOnSound();
    void PlayOffSound();

private:
    void Slide(bool on);
};
} // namespace Kelvandor
