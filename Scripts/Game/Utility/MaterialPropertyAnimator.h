// Drives three shader properties of the material of the raw image on the
// same object: a texture, an int on/off switch and a float played from an
// animation curve over a duration (game or real time; once, alternating or
// looping), with events at the start and end of a run. The screens tween
// `value` and write it back with SetValue. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct AnimationCurve;
struct Material;
struct Texture;
namespace Events
{
template <class... T> struct ScriptEvent;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct MaterialPropertyAnimator;

// One run of the curve: m_State 0 before the first step, 1 running by game
// time, 2 by real time, -1 finished (Dispose too); m_Current stays null.
struct MaterialPropertyAnimatorRun : ScriptIterator
{
    OrvixEngine::Material* material;
    float startTime;
    MaterialPropertyAnimator* owner;

    bool MoveNext_Impl();
};

// Calls the owner's Play on the step after the one it starts on.
struct MaterialPropertyAnimatorReplay : ScriptIterator
{
    MaterialPropertyAnimator* owner;

    bool MoveNext_Impl();
};

struct MaterialPropertyAnimator : OrvixEngine::MonoBehaviour
{
    using Event = OrvixEngine::Events::ScriptEvent<>;

    OrvixEngine::Texture* texture;
    float duration;
    bool playOnStart;
    bool alternateDirection;
    bool reversed;
    bool intSwitch;
    bool useRealtime;
    bool loop;
    OrvixEngine::AnimationCurve* curve;
    float value;
    Event* onStart;
    Event* onFinish;

    // The shader's property names.
    static System::String* TextureProperty();
    static System::String* SwitchProperty();
    static System::String* ValueProperty();

    void Ctor();

    OrvixEngine::Texture* get_texture() { return texture; }
    void set_texture(OrvixEngine::Texture* t);
    float get_duration() { return duration; }
    void set_duration(float seconds);
    bool get_playOnStart() { return playOnStart; }
    void set_playOnStart(bool on) { playOnStart = on; }
    bool get_alternateDirection() { return alternateDirection; }
    void set_alternateDirection(bool on) { alternateDirection = on; }
    bool get_reversed() { return reversed; }
    void set_reversed(bool on) { reversed = on; }
    bool get_intSwitch() { return intSwitch; }
    void set_intSwitch(bool on) { intSwitch = on; }
    bool get_useRealtime() { return useRealtime; }
    void set_useRealtime(bool on) { useRealtime = on; }
    OrvixEngine::AnimationCurve* get_curve() { return curve; }
    void set_curve(OrvixEngine::AnimationCurve* c) { curve = c; }
    float get_value() { return value; }
    void set_value(float v) { value = v; }

    void SetTexture(OrvixEngine::Texture* t);
    void SetIntSwitch(bool on);
    void SetValue(float v);
    // The settings into the material, then the duration clamped; run when
    // the component wakes.
    void ApplyAll();
    void ClampDuration();
    void SetImageColor(OrvixEngine::Color colour);
    void SetImageTexture(OrvixEngine::Texture* t);
    void MirrorCurve();
    // Keys in index order at time 1 - t, slopes negated in place.
    OrvixEngine::AnimationCurve* MirroredCurve();
    void Play();
    MaterialPropertyAnimatorRun* CreateRun();
    void Awake();
    void Start();

    // The raw image's material, looked up anew; null-reference error
    // without an image or material.
    OrvixEngine::Material* CurrentMaterial();
    // The end of a run that started no frame: the next run waits a frame.
    void PlayNextFrame();
};
} // namespace Kelvandor
