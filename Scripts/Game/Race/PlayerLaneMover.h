// The racer's sideways motion: tweens the racer object's local x towards the
// lane's focus position (RaceContext.focusPosition) plus an offset, leaving
// y and z alone. The racer's lane move sets the focus and calls Move; the
// nudge routine gives a short sideways shake. On the racer object; main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace TweenKit
{
struct Tween;
}

namespace Kelvandor
{
struct PlayerLaneMover;

// A wide swing and its settling shiver: one 0.6 s move out by 0.15, then
// after 0.6 s a hundred 0.04 s yoyo steps of 0.0005.
struct LaneNudgeIterator : ScriptIterator
{
    PlayerLaneMover* owner;

    bool MoveNext_Impl();
};

struct PlayerLaneMover : OrvixEngine::MonoBehaviour
{
    // The tween kit's name of the transform's local position.
    static System::String* PositionProperty() { return ORVIX_STR("localPosition"); }

    // Out-cubic to focusPosition.x + xOffset in `duration` seconds after
    // `delay`, the loops as yoyo loops. Tweens already running are left to
    // run: the newest one writes last in each frame.
    TweenKit::Tween* Move(std::int32_t loopCount, float duration, float delay, float xOffset);
    System::Collections::IEnumerator* NudgeRoutine();
};
} // namespace Kelvandor
