/*
 * Runs the whole player inside a test process, from a private environment through the boot to a
 * running game flow and back. Booting first points sound and HOME at their test values, then
 * starts the player, stores the player record, and pumps frames until the race context and the
 * game flow report the hand-over. Starting a race goes through the same pump and needs the flow
 * that the boot returned. Progress is read from static state of the game, so one session's frames
 * drive all of it. Stopping undoes the setup and relies on the flag and paths that booting left
 * behind.
 */
#include "tests/Scripts/Game/Race/GameBundleSession.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace KelvandorTests
{
using Kelvandor::GameFlow;
using Kelvandor::GameStateId;
using Kelvandor::RaceContext;

GameBundleSession::GameBundleSession(std::string audioFile, StoredPlayer stored, std::string bundle)
    : m_AudioFile(std::move(audioFile)), m_Stored(stored),
      m_Bundle(bundle.empty() ? std::string(GameBundle()) : std::move(bundle))
{
}

GameBundleSession::~GameBundleSession()
{
    Stop();
}

void GameBundleSession::LoopFrame()
{
    ExecuteMessageLoopJobs();
    RunURLLoadingPass(1);
    PlayerRunFrame();
}

void GameBundleSession::ShellFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        PlayerFrameStep();
        LoopFrame();
    }
}

GameFlow* GameBundleSession::BootToMenu(int width, int height, int framesPerSecond)
{
    if (m_AudioFile.empty())
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    else
    {
        // An earlier run's mix is deleted first, so whatever the file holds afterwards was written
        // by this session.
        std::remove(m_AudioFile.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_AudioFile.c_str(), 1);
    }
    // A home of its own: no download cache of an earlier build's bundles.
    char home[] = "/tmp/orvix-race-home-XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why the template is a writable
    // array and not a string literal.
    EXPECT_NE(nullptr, mkdtemp(home));
    m_Home = home;
    const char* oldHome = std::getenv("HOME");
    m_HadHome = oldHome != nullptr;
    // Copied into a string because the pointer from getenv may not survive the setenv below;
    // m_HadHome tells an unset HOME from an empty one.
    m_SavedHome = m_HadHome ? oldHome : "";
    setenv("HOME", home, 1);
    InstallIPhoneWWWFactory();
    InProcessPlayer::Start(m_Bundle.c_str(), width, height);
    // Set before the failure check, so that Stop still cleans up when the start itself failed.
    m_Started = true;
    if (::testing::Test::HasFatalFailure())
        return nullptr;
    // The start scene is up; the game scene's stores read the preferences
    // once it loads: the player record with its first run done, or none (the
    // player's preference folder is a fresh one).
    if (m_Stored == StoredPlayer::FirstRunDone)
    {
        auto* record = ScriptNew<Kelvandor::PlayerRecord>();
        record->flagB = true;
        // Today's rewards of the shipped reward table already claimed: the
        // menu brings up no reward message over what the tests look at and
        // touch (the message tests show theirs through the dispatcher).
        record->claims = ScriptNew<Kelvandor::RecordList<Kelvandor::ClaimRecord*>>();
        // get_Date cuts off the time of day, so the claims carry the day alone.
        System::DateTime today = System::DateTime::get_Now().get_Date();
        for (const char* id :
             {"one_time_notice_1", "daily_reward", "conditional_level_3", "conditional_days_3"})
        {
            auto* claim = ScriptNew<Kelvandor::ClaimRecord>();
            claim->id = ScriptStringNew(id);
            claim->claimedOn = today.ToString_Impl();
            record->claims->Add(claim);
        }
        // Has to be written before the frames below load the game scene, whose stores read it.
        OrvixEngine::PlayerPrefs::SetString(Kelvandor::PlayerStore::PlayerStoreKey(),
                                            Kelvandor::GameJson::SerializeObject(record));
    }
    GetTimeManager()->SetCaptureFramerate(framesPerSecond);

    // The boot's bundle loads take real time, however fast the frames come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // All three conditions are needed: the flow can exist before it has a current state. The
    // steady clock bounds the wait in real seconds, independent of the capture rate.
    while (!(RaceContext::bootDone && GameFlow::instance != nullptr &&
             GameFlow::instance->currentState != nullptr) &&
           std::chrono::steady_clock::now() < deadline)
        LoopFrame();
    EXPECT_TRUE(static_cast<bool>(RaceContext::bootDone)) << "the boot did not finish";
    EXPECT_NE(nullptr, GameFlow::instance) << "no game flow";
    // The expectations above only record failures and carry on, so the same conditions are tested
    // again before the flow is handed out.
    if (!RaceContext::bootDone || GameFlow::instance == nullptr ||
        GameFlow::instance->currentState == nullptr)
    {
        ADD_FAILURE() << "no hand-over to the game flow";
        return nullptr;
    }
    return GameFlow::instance;
}

bool GameBundleSession::StartRace(GameFlow* flow, int songId)
{
    // This only starts the routine; the frames of the loop below carry it forward until the state
    // id changes.
    flow->StartCoroutine(flow->LoadSongThenRaceRoutine(songId));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RaceContext::stateId != static_cast<int>(GameStateId::Race) &&
           std::chrono::steady_clock::now() < deadline)
        LoopFrame();
    EXPECT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get());
    return RaceContext::stateId == static_cast<int>(GameStateId::Race);
}

void GameBundleSession::Stop()
{
    // Makes a second call harmless, as when a test stops the session and the destructor follows,
    // and skips sessions that never booted.
    if (!m_Started)
        return;
    m_Started = false;
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
    // Passes repeat until one returns zero, and only then is the WWW factory taken away.
    while (RunURLLoadingPass(10) > 0)
    {
    }
    SetWWWFactory(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (m_HadHome)
        setenv("HOME", m_SavedHome.c_str(), 1);
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which matters because the
    // destructor can be the caller.
    std::filesystem::remove_all(m_Home, ignored);
}
} // namespace KelvandorTests
