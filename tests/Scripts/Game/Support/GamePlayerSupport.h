// Shared by the game's tests and benchmarks that run the whole player in
// their process: the race test scene's bundle (built from
// Fixtures/race-scene.json with the data builder), starting on it, stepping
// frames and finding a behaviour by its game object's name. The player starts
// once per process (tests/Classes/Shell/InProcessPlayer.h).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <cstdint>
#include <map>
#include <string>

namespace KelvandorTests
{
// The folder of the race test scene's bundle, and of the same scene asking
// for the audio kit's default DSP buffer.
const char* RaceSceneBundle();
const char* RaceSceneDefaultDSPBundle();
// The game's own bundle (build/Game: its two scenes beside the content).
const char* GameBundle();
// The tools variant of it (build/GameTools: testMode and the debug texts on).
const char* GameToolsBundle();

// Up to the race scene's first frame on a screen of that size.
inline void StartOnRaceScene(int width = 64, int height = 0, const char* bundle = RaceSceneBundle())
{
    InProcessPlayer::Start(bundle, width, height);
}

// Runs that many player frames.
void StepFrames(int frames);

// The script instance of that class on the loaded game object of that name
// (the first found); null when there is none.
System::Object* FindBehaviourInstance(const char* gameObjectName, ScriptClass* klass);
template <class T> T* FindBehaviour(const char* gameObjectName)
{
    return static_cast<T*>(FindBehaviourInstance(gameObjectName, ScriptClassOf<T>()));
}

// The player program run as `./run --headless --frames N <bundle>` runs it,
// in a platform root of its own: whether it exited, its status and what it
// printed.
struct HeadlessPlayerRun
{
    bool exited = false;
    int status = -1;
    std::string output;
    // The player preference file the run left, as text.
    std::string preferences;
    // Each file the run left in its documents folder (the persistent data
    // folder), by name, with its size in bytes.
    std::map<std::string, std::uintmax_t> documents;
};
HeadlessPlayerRun RunPlayerHeadless(const char* playerPath, const char* bundle, int frames);
// The run exited with 0 after presenting every frame, and no script raised.
void ExpectCleanHeadlessRun(const HeadlessPlayerRun& run, int frames);
} // namespace KelvandorTests
