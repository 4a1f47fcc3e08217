// What a track segment's prefab carries to react to the race: groups of
// transforms that swell and shrink for a moment on a note hit (the track
// streamer pulses the animators of its live segments), director animations
// put in step with the game clock, and effect parts started and stopped
// together. SegmentEffect is the base of those parts; the texture sheet
// animator derives from it. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
// Transforms that pulse together.
struct ScaleGroup : System::Object
{
    ScriptArray<OrvixEngine::Transform*>* targets;
    // The uniform scale the targets are set to before a pulse.
    float baseScale;
    // Extra factor on the pulse's end scale.
    float growFactor;
    // True: the pulse scales all three axes; false: only y.
    bool uniform;

    void Ctor();
};

// A part started and stopped with its segment. The base's Play and Stop
// raise NotImplementedException: every concrete part overrides them.
struct SegmentEffect : OrvixEngine::MonoBehaviour
{
    ORVIX_VIRTUAL(Begin) void Begin_Impl() {}
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl() {}
    ORVIX_VIRTUAL(Play) void Play_Impl();
    ORVIX_VIRTUAL(Stop) void Stop_Impl();
};

struct SegmentAnimator : OrvixEngine::MonoBehaviour
{
    // The tween kit's name of a transform's local scale.
    static System::String* ScaleProperty() { return ORVIX_STR("localScale"); }

    ScriptArray<ScaleGroup*>* groups;
    ScriptArray<SegmentEffect*>* partEffects;
    // Pulses play only while set.
    bool active;
    // Pulses grow the y scale by a tenth of what it is now instead of
    // starting from the group's base scale.
    bool pulseMode;

    // A pooled segment wakes each time the pool hands it out.
    void OnEnable();
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    // Every target of every group out to its end scale and back over
    // `duration` seconds (back ease-in, two yoyo loops); nothing while
    // inactive.
    void Pulse(float duration, float factor);
    void KillTweens();
    // Every target's director player to the game clock.
    void SyncDirectorTime();
    // The effect parts in order; nothing on a low-end device.
    void PlayEffects();
    void StopEffects();
    void EnablePulseMode();
};
} // namespace Kelvandor
