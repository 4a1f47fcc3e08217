// The player-loop hook table: 42 nullable no-argument functions that optional
// modules fill when they register and PlayerLoop calls at fixed points of the
// frame, so the loop never names a module, and one named entry for the
// graphics layer's per-frame step. A slot is called only when set.
// Filled on the main thread at module registration; read by PlayerLoop on the
// main thread.
#pragma once

typedef void (*PlayerLoopHookFunction)();

enum PlayerLoopHookSlot : int
{
    kAfterMouseEventsHook = 0,
    kAfterUpdateHook = 1,
    kPhysicsFixedUpdateHook = 2,
    kPhysicsAfterFixedStepsHook = 3,
    kZeroTimeScaleHook = 4,
    kPhysicsBeforeRenderingHook = 5,
    kFirstFixedStepHook = 6,
    kPhysics2DAfterFixedStepsHook = 7,
    kPhysics2DFixedUpdateHook = 8,
    kAnimationUpdateHook = 9,
    kAnimationFixedAndUpdateHook = 10,
    // The canvas module's six: world canvases (11) and camera canvases (12)
    // join the cameras' queues before the render step; 13 runs in the render
    // step once the cameras have rendered (the overlays, also for a
    // screenshot); 14 sizes the screen canvases (early in the frame and
    // after LateUpdate), 15 places camera canvases and 16 updates every
    // canvas after it (15 and 16 also before a camera renders on request).
    kCanvasAfterUpdateManagerHook = 11,
    kCanvasAfterJobStepHook = 12,
    kCanvasBeforeCamerasHook = 13,
    kCanvasEarlyHook = 14,
    kCanvasLateHook = 15,
    kCanvasWillRenderHook = 16,
    kFrameStartHookB = 17,
    kFrameStartHookA = 18,
    kTextRenderingEarlyHook = 19,
    kParticlesBeginUpdateHook = 20,
    kParticlesEndUpdateHook = 21,
    kParticlesDeltaTimeHook = 22,
    kPlayablesStage2Hook = 23,
    kPlayablesStage5Hook = 24,
    kPlayablesStage0Hook = 25,
    kPlayablesStage3Hook = 26,
    kPlayablesStage4Hook = 27,
    kPlayablesStage1Hook = 28,
    kPlayablesStage6Hook = 29,
    kPlayablesFramePrepareHook = 30,
    kPlayablesFixedPrepareHook = 31,
    kWindUpdateHook = 32,
    kGlobalIlluminationHook = 33,
    kAfterFrameBeginCheckHook = 34,
    // Slot 35 exists and is neither filled nor called.
    kUnusedHook35 = 35,
    kAfterLateUpdateHookA = 36,
    kAfterRecursionGuardHook = 37,
    kAfterLateUpdateHookB = 38,
    kEndOfFrameHook = 39,
    kRenderOverlayHook = 40,
    kAfterFixedStepsGuiHook = 41,
    kPlayerLoopHookCount = 42,
};

struct PlayerLoopHooks
{
    PlayerLoopHookFunction slots[kPlayerLoopHookCount];
    // Before the preload update: the web streams' newly completed levels
    // (the download cache's web-stream reader fills it).
    PlayerLoopHookFunction integrateWebStreams;
    // Right after the preload update: the temporary render textures age by
    // one frame (the render-texture code fills it).
    PlayerLoopHookFunction ageTempRenderTextures;
    // The renderer scene's steps, set while the scene exists: became-invisible
    // notices early in a rendered frame, the renderer update list before
    // rendering, and the scene's intermediate renderers cleared after it.
    PlayerLoopHookFunction rendererSceneNotifyInvisible;
    PlayerLoopHookFunction refreshDirtyRenderers;
    // The skinned renderers' rendering pass, before the cameras (the
    // skinning code fills it).
    PlayerLoopHookFunction updateSkinnedRenderers;
    // After the audio update: the procedural material system's main-thread
    // pump, set while the system exists.
    PlayerLoopHookFunction pumpProceduralMaterials;
    PlayerLoopHookFunction rendererSceneEndOfFrame;
    // Early in every frame: compute buffers whose release came from another
    // thread (a finalised script object) are destroyed on the main thread
    // (the compute-buffer code fills it).
    PlayerLoopHookFunction destroyQueuedComputeBuffers;
    // The frame's last step: one queued Game Center callback reaches the
    // scripts (the shell fills it).
    PlayerLoopHookFunction drainGameCenterCallbacks;
};

// The process-wide table (constant-initialised to empty).
PlayerLoopHooks& GetPlayerLoopHooks();

// Calls the function when it is set.
inline void CallPlayerLoopHook(PlayerLoopHookFunction function)
{
    if (function != nullptr)
        function();
}

// Calls the slot when it is set.
inline void CallPlayerLoopHook(PlayerLoopHookSlot slot)
{
    if (PlayerLoopHookFunction function = GetPlayerLoopHooks().slots[slot])
        function();
}
