// PlayerLoop: one frame of the engine on the main thread, in a fixed order:
// time update, recursion guard, device check, loads, input, delayed calls,
// the fixed-step loop, Update, LateUpdate, module hooks, rendering and
// presentation, end-of-frame maintenance. Optional modules are reached only
// through the player-loop hook table (Core/Callbacks/PlayerLoopHooks.h).
// Main thread only.
#pragma once

#include <cstdint>

// Summed over the frame in monotonic nanoseconds; zeroed when the frame is
// presented.
struct PlayerLoopFrameTimings
{
    std::uint64_t fixedBehaviourUpdate;
    std::uint64_t fixedPhysics;
    std::uint64_t behaviourUpdates;
    std::uint64_t delayedCalls;
    std::uint64_t skinnedMeshUpdate;
    std::uint64_t animation;
    std::uint64_t renderAndPresent;
    std::int32_t fixedStepCount;
};

// The worker's first operation is called twice per frame (the shell passes
// none).
class PlayerLoopWorker
{
public:
    virtual ~PlayerLoopWorker() = default;
    virtual void Run() = 0;
};

void PlayerLoop(bool batchMode, bool performRendering, PlayerLoopWorker* worker);
const PlayerLoopFrameTimings& GetPlayerLoopFrameTimings();
// What a frame draws: the cameras, then the overlays, with the device frame
// begun; the frame is neither ended nor presented.
void RenderFrameContents();

// The application's target frame rate (initially -1). Setting it hands the
// value to the shell's frame timer through the installed callback.
int GetTargetFrameRate();
void SetTargetFrameRate(int framesPerSecond);
typedef void (*FrameRateChangeCallback)(int framesPerSecond);
void SetFrameRateChangeCallback(FrameRateChangeCallback callback);
// For vSync count n >= 1 the screen's refresh rate (60 when unknown) / n,
// else the target frame rate; 0 or less, or above 1000, becomes 1000.
float GetTargetFrameRateForVSync(int vSyncCount);

// The steps of a frame, each usable alone (the loop calls them in order).
void UpdateTimeManagerForFrame();
void UpdatePointerInsideScreen();
void RenderCameras();
// Batch mode's render step: the cameras render, nothing is presented.
void RenderCamerasInBatchMode();
void RenderAndPresentFrame(bool present);
void RenderScreenOverlay();
void EndGfxFrameAndPresent();
void PresentFrameIfNeeded(bool readyFlag);
void RunEndOfFrameCallbacks();

// The shell's queued application events, delivered at their point of the
// frame (pending notes: pause notes, display list). Null: none.
typedef void (*DeliverShellEventsFunction)();
void SetPlayerLoopShellEvents(DeliverShellEventsFunction deliverNotes,
                              DeliverShellEventsFunction deliverPluginMessages);

// Clears the frame flags kept between frames (tests, shut-down).
void ResetPlayerLoopState();
