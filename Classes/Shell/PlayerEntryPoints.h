// The player entry points: the flat functions through which the shell runs
// the engine's start-up stages, one frame, pause and focus, and asks about
// settings. A failed start-up stage prints its line with three leading
// spaces and ends the process with status 1; a quit request after a frame
// shuts the player down and ends the process with status 0. Main thread.
#pragma once

#include <cstdint>

void PlayerPreInit(int argumentCount, const char* const* arguments);
// Bundle path: the application folder holding "Data".
void PlayerInitNoGraphics(const char* bundlePath);
void PlayerInitGraphics();
void PlayerLoadFirstScene();
void PlayerShutdown();

// Input of this frame; nothing while the player is paused.
void PlayerFrameStep();
void PlayerRunFrame();
void PlayerLoopStep(bool batchMode);

// The engine's target rate, 0 or less as 30, above 60 as 60.
int PlayerGetTargetFrameRate();
void PlayerSetFocus(bool focused);
void PlayerSetPaused(bool paused);
bool PlayerIsPaused();
// Pending notes: the shell sets them where script code must not run; the
// next frame delivers each set note once, in this order: display list
// changed (Display.FireDisplaysUpdated), banner clicked, banner loaded,
// banner failed (ADBannerView.FireBannerWasClicked, FireBannerWasLoaded,
// FireBannerFailedToLoad), interstitial loaded
// (ADInterstitialAd.FireInterstitialWasLoaded), will resign active and did
// become active ("OnApplicationPause" true, then false).
void PlayerNoteWillResignActive();
void PlayerNoteDidBecomeActive();
void PlayerNoteBannerClicked();
void PlayerNoteBannerLoaded();
void PlayerNoteBannerFailedToLoad();
void PlayerNoteInterstitialLoaded();
// The screen set changed: notes it, then hands the scripting API's display
// list (Display.RecreateDisplayList) the screens the display manager still
// has, in the given order, as native pointers.
void PlayerUpdateDisplayList(const std::uintptr_t* screens, int screenCount);
// The notes in their order; PlayerLoop calls it once per frame.
void DeliverPendingShellNotes();
// The deferred-keyboard note: a script opened the on-screen keyboard; the
// shell's next repaint shows it, once however many openings came before.
void PlayerNoteDeferredKeyboard();
void PlayerShowDeferredKeyboard();

// The shell's rendering API codes for the build settings' graphics API list
// (16 -> 4, 11 -> 3, 8 -> 2, others skipped), at most maxCount of them; the
// single code 2 when none is known. Answers the count.
int PlayerSelectRenderingAPI(int maxCount, int* codes);

// Run by PlayerShutdown while the graphics device still exists: the shell
// releases its views and display surfaces there (the device destroys their
// engine buffers).
typedef void (*ReleaseDisplaySurfacesFunction)();
void SetReleaseDisplaySurfacesFunction(ReleaseDisplaySurfacesFunction release);

// Run by PlayerShutdown once the graphics device is gone and before the
// engine's last shut-down step: the shell releases its GL contexts there.
typedef void (*ReleaseDisplaysFunction)();
void SetReleaseDisplaysFunction(ReleaseDisplaysFunction release);

// How the process ends: exit() in the player; tests install their own.
typedef void (*PlayerExitFunction)(int status);
void SetPlayerExitFunction(PlayerExitFunction exitFunction);
