// The tween kit: tweens of named properties of script objects and sequences
// of them, advanced once per frame in scaled game time.
//
// Capabilities:
//   [X] property tweens to an end value (float, 2, 3 or 4 floats, rotations as
//       Euler angles, turning the short way unless relative), relative,
//       from-tweens, single-axis tweens; text fields (PropText), revealed
//       character by character from the front
//   [X] Tweens::Init: the driver is kept across scene loads and named
//   [ ] overwriting running tweens of the same property: not available;
//       Tweens::Init(..., overwrite = true) logs that once and tweens of one
//       property run side by side
//   [X] eases 0-34 (linear, sine, quad, cubic, quart, quint, expo, circ,
//       elastic, back, bounce; 31 a given curve), overshoot, amplitude, period
//   [X] delay, loop counts (-1 endless), loop types restart, yoyo,
//       yoyo-inverse, incremental; time scale per tween and sequence
//   [X] callbacks: start, update, step complete, complete (sequences: rewind)
//   [X] sequences: append, insert, inserted callbacks, clear, play forwards
//       and backwards, pause, rewind, restart, reverse, go to, kill
//   [X] shakes (elastic from-tweens); kill every tween of a target
//   [ ] physics-step updates: the kit runs only in Tweens::Update (one frame)
//   [ ] real-time tweens: every duration is scaled time; a time scale of 0
//       holds every tween
//   [ ] path tweens: none; a property moves straight between its values
//
// Entry points: Tweens (Init, To, Shake, KillTweensOf, Update), TweenParams,
// SequenceParams, Tween, Sequence, TweenAccessors (property registry).
// Managed image "TweenKit.dll", namespace TweenKit. Main thread only.
#pragma once

#include "Platform/TweenKit/Ease.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenAccessors.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
