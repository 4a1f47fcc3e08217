// The clock shared by Tween, Sequence and Tweens: starting a tween, moving
// its play head (values, nested items, callbacks) and firing callbacks.
#pragma once

#include <cstdint>

namespace TweenKit
{
struct Tween;
struct TweenCallback;

namespace TweenClock
{
// Every loop (infinity for endless loops).
double FullDuration(const Tween* tween);
// Reads the start values (stand-alone tweens and sequence items) and fires
// the start callback, once. False when the tween died on the way.
bool Start(Tween* tween, bool fireCallbacks);
// One step of the kit's update: the delay, the start, then the play head
// moves by `delta` scaled seconds in the play direction.
void Advance(Tween* tween, double delta);
// Moves the play head to `position` (clamped to the run), applies the values
// and, when `fireCallbacks`, fires update, step-complete, complete and
// rewind callbacks as the move crosses them.
void MoveTo(Tween* tween, double position, bool fireCallbacks);
// Invokes the callback unless the tween is dead; an exception it raises is
// reported and swallowed.
void Fire(Tween* tween, TweenCallback* callback);
} // namespace TweenClock
} // namespace TweenKit
