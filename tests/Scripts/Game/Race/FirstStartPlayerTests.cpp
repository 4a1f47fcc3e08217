// The game's first start in the in-process player on the game's own bundle
// (build/Game), no player record in the fresh preference folder, frames of
// 1/30 s: the boot hands over to the tutorial race with the tutorial panel
// open and its first line 3.0 s later; the skip button pressed during line
// 8's pause leaves once, for the first race (state 12) after the next song's
// content has loaded, which marks the first run done.
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/TutorialPanel.h"

#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace FirstStartPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;
using KelvandorTests::StoredPlayer;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

bool LineOn(TutorialPanel* panel, int line)
{
    return panel->lineTexts->At(line)->get_gameObject()->get_activeSelf();
}

std::int32_t PlaysOfTheSong()
{
    SaveStore* store = SaveStore::Instance;
    if (store == nullptr)
        return -1;
    TrackResult* record = store->GetRecord(RaceContext::mode, RaceContext::songId);
    return record != nullptr ? record->playCount : -1;
}

TEST(FirstStartPlayer, TheTutorialRaceOpensAndSkipInLineEightsPauseLeavesOnceForTheFirstRace)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session(std::string(), StoredPlayer::None);
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ASSERT_EQ(0, RaceContext::stateId.Get()) << "the hand-over of a first start";
    EXPECT_NE(nullptr, ScriptAs<TutorialRaceState>(flow->currentState));
    EXPECT_TRUE(static_cast<bool>(RaceContext::tutorialActive));
    PlayerStore* players = PlayerStore::Instance;
    ASSERT_NE(nullptr, players);
    ASSERT_NE(nullptr, players->data);
    EXPECT_FALSE(players->data->flagB);
    SceneObjectRegistry* registry = SceneObjectRegistry::instance;
    ASSERT_NE(nullptr, registry);
    auto* panel = static_cast<TutorialPanel*>(registry->Find(ScriptTypeObjectOf<TutorialPanel>()));
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(panel->isOpen);

    // Line 0 3.0 s after the open, in the hand-over's frame.
    int frames = 0;
    while (!LineOn(panel, 0) && frames < 150)
    {
        GameBundleSession::LoopFrame();
        ++frames;
    }
    EXPECT_NEAR(90, frames, 2);

    // On to line 8 at once (the lines between are the race test scene's
    // scripted case): line 0's routine, in its pause, then finds a newer line
    // and runs no action.
    panel->step = 7;
    panel->StartNextLine(panel->lineDelay);
    GameBundleSession::LoopFrame();
    ASSERT_TRUE(LineOn(panel, 8));
    for (int i = 0; i < 30; ++i)
        GameBundleSession::LoopFrame();
    const std::int32_t playsBefore = PlaysOfTheSong();

    // The skip button's click, a second into line 8's four.
    panel->skipButton->get_onClick()->Invoke();
    EXPECT_FALSE(panel->isOpen);
    InputController* input = InputEvents::instance;
    ASSERT_NE(nullptr, input);
    for (std::int32_t direction : {0, 2, 3, 4})
    {
        if (input->IsEnabled(direction))
        {
            ADD_FAILURE() << "direction " << direction << " still enabled";
        }
    }
    // The next song's content loads from the game's bundles in real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RaceContext::stateId != 12 && std::chrono::steady_clock::now() < deadline)
        GameBundleSession::LoopFrame();
    ASSERT_EQ(12, RaceContext::stateId.Get()) << "the first race";
    EXPECT_NE(nullptr, ScriptAs<FirstRunRaceState>(flow->currentState));
    EXPECT_TRUE(players->data->flagB) << "the first race marks the first run done";
    EXPECT_EQ(playsBefore + 1, PlaysOfTheSong());
    EXPECT_FALSE(panel->panelGroup->get_gameObject()->get_activeSelf()) << "faded out";

    // Past the end of line 8's pause: its action never runs, so no second
    // leave restarts the first race.
    for (int i = 0; i < 5 * 30; ++i)
        GameBundleSession::LoopFrame();
    EXPECT_EQ(12, RaceContext::stateId.Get());
    EXPECT_EQ(playsBefore + 1, PlaysOfTheSong()) << "the first race was entered once";
    session.Stop();
}
} // namespace FirstStartPlayer
