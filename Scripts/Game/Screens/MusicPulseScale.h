// Makes its object's parent swell upwards with the music's loudness while the
// main camera sees the object, in the race state after the first 30 s of
// music; hiding restores the parent's scale once. Visibility is counted from
// the render notifications and checked once per frame after the pulse.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor
{
struct MusicPulseScale;

// Every frame, without the conditions of Tick and faster. Nothing starts it.
struct MusicPulseRoutine : ScriptIterator
{
    MusicPulseScale* owner;

    bool MoveNext_Impl();
};

struct MusicPulseScale : OrvixEngine::MonoBehaviour
{
    // The game state whose music pulses.
    static constexpr std::int32_t kPulseState = 2;
    static constexpr float kQuietSeconds = 30.0f;

    bool visible;
    bool becameVisible;
    bool hiddenHandled;
    std::int32_t renderCount;
    std::int32_t seenCount;
    OrvixEngine::Vector3 baseScale;

    void Start();
    void Update();
    void LateUpdate();
    void OnWillRenderObject();

    void Init();
    void Tick();
    void CheckVisibility();
    void RestoreScale();
    System::Collections::IEnumerator* PulseRoutine();
    // One step of the parent's scale towards the loudness, `rate` per second.
    void PulseStep(float rate);
};
} // namespace Kelvandor
