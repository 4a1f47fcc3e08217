// The engine side of the player's start-up and shut-down: the stages the
// shell calls in a fixed order (static pre-initialisation, the stage without
// graphics, the graphics stage, the first scene, clean-up), the pause and
// focus state and the registration calls made during the stages. Each stage
// answers true on success; a failed stage prints its console line and the
// shell ends the process with status 1. Main thread only.
#pragma once

class Object;

// Static pre-initialisation (once per process): main-thread identity, the
// memory router, the file system, the registered start-up callbacks.
void RuntimeStaticInitialize(int argumentCount, const char* const* arguments);
// The last shut-down step: shut-down callbacks, file system, memory.
void RuntimeStaticCleanup();

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
bool InitializeEngineNoGraphics();
bool PlayerInitEngineGraphics();
bool InitializeEngineGraphics();
void LoadFirstSceneStage();

// Sets the pause state to 2, asks the scripts; false (state back to 0) when a
// script cancelled a quit that was not forced. Otherwise shuts the engine
// down and answers true.
bool PlayerCleanup(bool forceQuit);
bool NotifyApplicationQuit(bool forceQuit);
void ShutdownEngineSystems();
void CleanupEngine();

enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedInBackground = 2,
};
void SetPlayerPause(int state, bool fromApplication);
int GetPlayerPause();
void SetPlayerFocus(bool focused);

// Whether the stages ran (tests and the shell's checks).
bool IsEngineInitialised();
bool IsGraphicsInitialised();

// "7.4.2p3 (383123ade41b)".
const char* GetEngineVersionLine();

// Frees the device-side data of one object of class 21 (Material) or a
// class derived from it at shut-down, before any object is destroyed. By
// default the material releases its properties; tests may replace it.
typedef void (*ReleaseGpuDataFunction)(Object& material);
void SetReleaseGpuDataFunction(ReleaseGpuDataFunction function);

// Shell services the stages use (installed by the shell before start-up):
// after the no-graphics stage's managers are loaded, the player
// preferences are written at clean-up, the shell's services shut down.
struct PlayerShellServices
{
    bool (*savePreferences)() = nullptr;
    void (*shutdownShell)() = nullptr;
};
void SetPlayerShellServices(const PlayerShellServices& services);
