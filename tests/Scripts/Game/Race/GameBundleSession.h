// The in-process player on the game's own bundle (build/Game) for the race
// tests that start from the boot: offline, a home folder and a preference
// folder of its own whose player record has the first run done (or, for a
// first start, no player record at all), the music on SDL's disk device. One
// session per test process (the player starts once).
#pragma once

#include <string>

namespace Kelvandor
{
struct GameFlow;
}

namespace KelvandorTests
{
// What the preferences hold when the game scene's stores read them.
enum class StoredPlayer
{
    // A player record whose first run is done: the boot hands over to the menu.
    FirstRunDone,
    // No player record, as on the first start: the boot hands over to the
    // tutorial race.
    None,
};

class GameBundleSession
{
public:
    // `audioFile`: where the disk device writes the mix (float samples);
    // empty, the sound goes to the dummy device. `bundle`: the game's data
    // folder, build/Game unless another variant is given.
    explicit GameBundleSession(std::string audioFile,
                               StoredPlayer stored = StoredPlayer::FirstRunDone,
                               std::string bundle = std::string());
    ~GameBundleSession();
    GameBundleSession(const GameBundleSession&) = delete;
    GameBundleSession& operator=(const GameBundleSession&) = delete;

    // Starts the player on a screen of that size, runs the boot to its
    // hand-over (the main menu, or the tutorial race on a first start) at
    // that capture rate and gives the game flow; null, with a test failure,
    // when the boot did not hand over in time.
    Kelvandor::GameFlow* BootToMenu(int width, int height, int framesPerSecond);
    // The song's race started as the song selection starts it; false, with a
    // test failure, when the race state was not reached in time.
    bool StartRace(Kelvandor::GameFlow* flow, int songId);
    // Quits the player and restores the environment; the destructor does it
    // when the test did not.
    void Stop();

    // The shell's run loop between frames: the URL loading pass and the main
    // thread's jobs that deliver its answers, then a frame.
    static void LoopFrame();
    // That loop as touch tests run it, `count` times: the frame's touches
    // folded and published first.
    static void ShellFrames(int count);

private:
    std::string m_AudioFile;
    StoredPlayer m_Stored;
    std::string m_Bundle;
    std::string m_Home;
    std::string m_SavedHome;
    bool m_HadHome = false;
    bool m_Started = false;
};
} // namespace KelvandorTests
