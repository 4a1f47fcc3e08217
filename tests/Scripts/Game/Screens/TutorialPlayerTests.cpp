// The tutorial race scripted in the whole player on the tutorial test scene
// (the race test scene started as a first start, 320 x 240, frames of 1/30 s
// of game time, keys through the shell's key state): the lines' times, the
// left hint's trail travelling right to left, A, D, W and S each taken once
// by its line, the hit counting that moves the tutorial on, the practice
// notes and obstacles of the beat spawner, the meter demonstration and the
// hand-over to the first race (state 12) a second after the next song loaded.
// The down hint of the first boosts shows on the lit segment, and the full
// meter's colour runs right to left over the three segments.
#include "Classes/Input/SensorInput.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/TutorialPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/RaceSetupSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace TutorialPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFramesPerSecond = 30;
constexpr int kKeyA = 97;
constexpr int kKeyD = 100;
constexpr int kKeyW = 119;
constexpr int kKeyS = 115;

struct Spawn
{
    int frame;
    std::int32_t kind;
    std::int32_t column;
};

// Frames of the run with what each brought: the lines' first shown frames,
// the beats the spawner placed.
class TutorialRun
{
public:
    TutorialRun(TutorialPanel* panel, BeatObjectSpawner* spawner)
        : m_Panel(panel), m_Spawner(spawner),
          m_Seen(ScriptNew<System::Collections::Generic::List<BeatEvent*>>())
    {
        m_LineShown.fill(-1);
    }

    int Frame() const { return m_Frame; }
    int LineShown(int line) const { return m_LineShown[line]; }
    // For a failure: each spawn (frame/kind/column), each counted hit's
    // frame and each lane change (frame/lane).
    std::string Trace() const
    {
        std::string text = "spawns:";
        for (const Spawn& spawn : m_Spawns)
            text += " " + std::to_string(spawn.frame) + "/" + std::to_string(spawn.kind) + "/" +
                    std::to_string(spawn.column);
        text += " hits:";
        for (int frame : m_Hits)
            text += " " + std::to_string(frame);
        text += " lanes:";
        for (const auto& lane : m_Lanes)
            text += " " + std::to_string(lane.first) + "/" + std::to_string(lane.second);
        return text;
    }

    void Step()
    {
        PlayerRunFrame();
        ++m_Frame;
        while (static_cast<int>(m_Hits.size()) < m_Panel->hitCount)
            m_Hits.push_back(m_Frame);
        if (m_Lanes.empty() || m_Lanes.back().second != RaceContext::lane.Get())
            m_Lanes.push_back({m_Frame, RaceContext::lane.Get()});
        for (int line = 0; line < TutorialPanel::kLineCount; ++line)
        {
            if (m_LineShown[line] == -1 &&
                m_Panel->lineTexts->At(line)->get_gameObject()->get_activeSelf())
                m_LineShown[line] = m_Frame;
        }
        // A beat event is new per placed beat; the list keeps the seen ones
        // alive, so no address comes back for a later beat.
        OrvixEngine::Transform* root = m_Spawner->spawnRoot->get_transform();
        const std::int32_t count = root->get_childCount();
        for (std::int32_t i = 0; i < count; ++i)
        {
            auto* object = root->GetChild(i)->GetComponent<BeatObject>();
            BeatEvent* beat = object != nullptr ? object->beat : nullptr;
            if (beat == nullptr || m_Seen->Contains(beat))
                continue;
            m_Seen->Add(beat);
            m_Spawns.push_back({m_Frame, beat->kind, beat->column});
        }
    }
    void Steps(int frames)
    {
        for (int i = 0; i < frames; ++i)
            Step();
    }
    // Steps until `done` holds, at most `limit` frames; whether it held.
    bool StepUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            Step();
        return done();
    }
    // A key held for one frame, then released.
    void Press(int key)
    {
        SetKeyState(key, true);
        Step();
        SetKeyState(key, false);
        Step();
    }
    // The spawns of that kind and column from frame `from` on.
    std::vector<int> SpawnFrames(std::int32_t kind, std::int32_t column, int from,
                                 int to = 1 << 30) const
    {
        std::vector<int> frames;
        for (const Spawn& spawn : m_Spawns)
        {
            if (spawn.kind == kind && spawn.column == column && spawn.frame >= from &&
                spawn.frame < to)
                frames.push_back(spawn.frame);
        }
        return frames;
    }

private:
    TutorialPanel* m_Panel;
    BeatObjectSpawner* m_Spawner;
    System::Collections::Generic::List<BeatEvent*>* m_Seen;
    std::array<int, TutorialPanel::kLineCount> m_LineShown{};
    std::vector<Spawn> m_Spawns;
    std::vector<int> m_Hits;
    std::vector<std::pair<int, int>> m_Lanes;
    int m_Frame = 0;
};

bool HintChildOn(TutorialPanel* panel, System::String* name)
{
    OrvixEngine::Transform* child = panel->hintRoot->get_transform()->Find(name);
    return child != nullptr && child->get_gameObject()->get_activeInHierarchy();
}

using Row = std::array<std::uint8_t, kWidth * 4>;

// One screen row, rows from 0 at the bottom.
Row ReadRow(int row)
{
    Row rgba{};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, row, kWidth, 1, rgba.data()));
    return rgba;
}

// The leftmost pixel of the row that the hint trail's warm colour (1, 0.85,
// 0.2 at 0.6) warmed against the same row before the hint showed; -1 when
// there is none.
int LeftmostTrailPixel(const Row& now, const Row& before)
{
    for (int x = 0; x < kWidth; ++x)
    {
        const int r = now[x * 4] - before[x * 4];
        const int g = now[x * 4 + 1] - before[x * 4 + 1];
        const int b = now[x * 4 + 2] - before[x * 4 + 2];
        if (r > 40 && g > 20 && r - b > 60)
            return x;
    }
    return -1;
}

std::string Describe(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string(v) + " ";
    return text;
}

class TutorialPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        KelvandorTests::StartOnRaceScene(kWidth, kHeight);
        ASSERT_FALSE(HasFatalFailure());
        GetTimeManager()->SetCaptureFramerate(kFramesPerSecond);
        KelvandorTests::StepFrames(2);
        m_Registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
        ASSERT_NE(nullptr, m_Registry);
    }
    void TearDown() override
    {
        SetKeyState(kKeyA, false);
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
        unsetenv("SDL_AUDIODRIVER");
    }

    SceneObjectRegistry* m_Registry = nullptr;
};

TEST_F(TutorialPlayerTest, TheScriptedTutorialRunsFromItsFirstLineToTheFirstRace)
{
    auto* panel =
        static_cast<TutorialPanel*>(m_Registry->Find(ScriptTypeObjectOf<TutorialPanel>()));
    ASSERT_NE(nullptr, panel);
    auto* display = MeterSegmentsDisplay::instance;
    ASSERT_NE(nullptr, display);
    BeatObjectSpawner* spawner = BeatObjectSpawner::instance;
    ASSERT_NE(nullptr, spawner);
    InputController* input = InputEvents::instance;
    ASSERT_NE(nullptr, input);

    KelvandorTests::RaceOnTestScene race;
    race.flow = KelvandorTests::FindBehaviour<GameFlow>("GameFlow");
    KelvandorTests::StartTutorialOnTestScene(1, race);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0, RaceContext::stateId.Get()) << "a first start enters the tutorial race";
    EXPECT_NE(nullptr, ScriptAs<TutorialRaceState>(race.flow->currentState));
    EXPECT_TRUE(static_cast<bool>(RaceContext::tutorialActive));
    ASSERT_TRUE(panel->isOpen);
    EXPECT_FALSE(input->IsEnabled(TutorialPanel::kLeftDirection));

    // Lines 0, 1 and 2 by time; 2.0 s after line 2 its hint and the
    // column-1 practice notes (frames counted from the open).
    TutorialRun run(panel, spawner);
    ASSERT_TRUE(run.StepUntil([&] { return HintChildOn(panel, TutorialPanel::HintLeftName()); },
                              16 * kFramesPerSecond))
        << "line 2's action: the left hint";
    const int hintFrame = run.Frame();
    EXPECT_NEAR(90, run.LineShown(0), 2);
    EXPECT_NEAR(120, run.LineShown(1) - run.LineShown(0), 2);
    EXPECT_NEAR(120, run.LineShown(2) - run.LineShown(1), 2);
    EXPECT_NEAR(60, hintFrame - run.LineShown(2), 2);
    EXPECT_TRUE(input->IsEnabled(TutorialPanel::kLeftDirection));

    // While the left hint runs, its trail's left end (the hint's place)
    // travels right to left along its row: the second loop of 1.0 s, after
    // the fade in. The hint's anchored y of -195 on the 800 x 600 reference
    // is row 120 - 0.4 x 195 = 42; above the marker, row 60 crosses only the
    // trail, which starts at x 160 + 0.4 x 137 = 215 and ends at 107.
    const Row before = ReadRow(60);
    std::vector<int> trailX;
    for (int i = 0; i < 57; ++i)
    {
        run.Step();
        if (i >= 32)
            trailX.push_back(LeftmostTrailPixel(ReadRow(60), before));
    }
    int leftwards = 0;
    for (std::size_t i = 1; i < trailX.size(); ++i)
        leftwards += trailX[i] >= 0 && trailX[i - 1] >= 0 && trailX[i] <= trailX[i - 1] ? 1 : 0;
    EXPECT_GE(leftwards, static_cast<int>(trailX.size()) - 3) << Describe(trailX);
    EXPECT_GT(trailX.front() - trailX.back(), 60) << Describe(trailX);
    const std::vector<int> leftNotes = run.SpawnFrames(0, 1, hintFrame - 1);
    ASSERT_GE(leftNotes.size(), 2u) << "column-1 practice notes";
    EXPECT_NEAR(hintFrame, leftNotes[0], 1);
    EXPECT_NEAR(21, leftNotes[1] - leftNotes[0], 1) << "every 0.7 s";

    // A: the racer to the left lane; the handler disables the direction, so
    // a second A finds no left move.
    run.Press(kKeyA);
    EXPECT_EQ(0, RaceContext::lane.Get());
    EXPECT_FALSE(input->IsEnabled(TutorialPanel::kLeftDirection));
    EXPECT_EQ(nullptr, input->leftHandler);
    EXPECT_FALSE(HintChildOn(panel, TutorialPanel::HintLeftName()));
    run.Press(kKeyA);
    EXPECT_EQ(0, RaceContext::lane.Get());

    // Five counted hits from the notes in the left lane: line 3 and the
    // right hint at once, the column-2 notes.
    ASSERT_TRUE(run.StepUntil([&] { return panel->hitCount >= 5; }, 20 * kFramesPerSecond))
        << "hits " << panel->hitCount << " " << run.Trace();
    const int fifthHit = run.Frame();
    EXPECT_EQ(fifthHit, run.LineShown(3));
    EXPECT_TRUE(HintChildOn(panel, TutorialPanel::HintRightName()));
    EXPECT_TRUE(input->IsEnabled(TutorialPanel::kRightDirection));
    run.Press(kKeyD);
    EXPECT_EQ(1, RaceContext::lane.Get());
    EXPECT_FALSE(input->IsEnabled(TutorialPanel::kRightDirection));
    ASSERT_TRUE(run.StepUntil([&] { return panel->hitCount >= 6; }, 20 * kFramesPerSecond))
        << run.Trace();
    const int sixthHit = run.Frame();
    EXPECT_FALSE(run.SpawnFrames(0, 2, fifthHit).empty()) << "column-2 notes";

    // The tenth hit resets the race and shows line 4; obstacles every 3.0 s.
    ASSERT_TRUE(run.StepUntil([&] { return panel->hitCount >= 10; }, 20 * kFramesPerSecond))
        << "hits " << panel->hitCount << " " << run.Trace();
    const int tenthHit = run.Frame();
    EXPECT_TRUE(run.SpawnFrames(0, 2, sixthHit + 1, tenthHit).empty())
        << "the sixth hit stopped the stream";
    EXPECT_EQ(tenthHit, run.LineShown(4));
    EXPECT_LT(RaceContext::distance.Get(), 2.0f) << "the race was reset";
    ASSERT_TRUE(run.StepUntil([&] { return HintChildOn(panel, TutorialPanel::HintUpName()); },
                              3 * kFramesPerSecond));
    EXPECT_NEAR(60, run.Frame() - tenthHit, 2) << "the up hint 2.0 s after line 4";
    run.StepUntil([&] { return run.SpawnFrames(3, 2, tenthHit).size() >= 2; },
                  4 * kFramesPerSecond);
    const std::vector<int> obstacles = run.SpawnFrames(3, 2, tenthHit);
    ASSERT_GE(obstacles.size(), 2u);
    EXPECT_NEAR(tenthHit, obstacles[0], 1);
    EXPECT_NEAR(90, obstacles[1] - obstacles[0], 1) << "every 3.0 s";
    // Obstacle touches never count.
    EXPECT_EQ(10, panel->hitCount);

    // W: line 5 at once, n notes 0.2 s apart in column 2, the segments
    // display opened; the obstacles stop. One line per up swipe.
    const std::int32_t n = TutorialPanel::FirstStepNotes();
    ASSERT_GT(n, 0) << "the race's tuning fills the first step with note hits";
    const int stepBefore = panel->step;
    SetKeyState(kKeyW, true);
    run.Step();
    const int upSwipe = run.Frame();
    SetKeyState(kKeyW, false);
    run.Step();
    EXPECT_EQ(stepBefore + 1, panel->step);
    EXPECT_EQ(upSwipe, run.LineShown(5));
    EXPECT_TRUE(display->isOpen);
    EXPECT_FALSE(input->IsEnabled(TutorialPanel::kUpDirection));
    run.Steps(n * 6 + 30);
    const std::vector<int> meterNotes = run.SpawnFrames(0, 2, upSwipe);
    ASSERT_EQ(static_cast<std::size_t>(n), meterNotes.size()) << Describe(meterNotes);
    for (std::size_t i = 1; i < meterNotes.size(); ++i)
        EXPECT_NEAR(6, meterNotes[i] - meterNotes[i - 1], 1) << "0.2 s apart";
    EXPECT_TRUE(run.SpawnFrames(3, 2, upSwipe + 1).empty()) << "the up swipe stopped the stream";
    EXPECT_EQ(stepBefore + 1, panel->step) << "one line per up swipe";

    // Line 6 6.0 s after line 5; 1.0 s later the down swipe is taken.
    ASSERT_TRUE(run.StepUntil([&] { return input->IsEnabled(TutorialPanel::kDownDirection); },
                              8 * kFramesPerSecond));
    EXPECT_NEAR(180, run.LineShown(6) - run.LineShown(5), 2);
    EXPECT_NEAR(30, run.Frame() - run.LineShown(6), 2);

    // The meter notes lit the first segment; once the start's boost timer
    // (0.3 s in the tutorial) has ended, the segments show the down hint of
    // a player's first boosts.
    EXPECT_GE(display->get_stage(), 1) << "meter " << RaceContext::meter.Get();
    EXPECT_TRUE(run.StepUntil([] { return static_cast<bool>(RaceContext::boostEnded); }, 15));
    run.Step();
    EXPECT_TRUE(HintChildOn(panel, TutorialPanel::HintDownName()));

    // S: line 7; 4.0 s later the display shows a full meter, 3.0 s after
    // that it is emptied and closed and line 8 comes.
    run.Press(kKeyS);
    const int downSwipe = run.Frame() - 1;
    EXPECT_EQ(downSwipe, run.LineShown(7));
    EXPECT_FALSE(input->IsEnabled(TutorialPanel::kDownDirection));
    ASSERT_TRUE(run.StepUntil([&] { return display->get_isFull(); }, 5 * kFramesPerSecond));
    const int fullFrame = run.Frame();
    EXPECT_NEAR(120, fullFrame - downSwipe, 2);
    EXPECT_EQ(3, display->get_stage());
    // The full meter shown: the three segments take the full colour, right
    // to left, within 0.3 s (each then pulses towards white).
    const OrvixEngine::Color full = race.controller->fullSegmentColour;
    std::array<int, 3> fullAt{-1, -1, -1};
    for (int frame = 0; frame < 9; ++frame)
    {
        for (std::int32_t i = 0; i < 3; ++i)
        {
            const OrvixEngine::Color c = display->segments->At(i)->graphic->get_color();
            const bool near = std::fabs(c.r - full.r) < 0.02f && std::fabs(c.g - full.g) < 0.02f &&
                              std::fabs(c.b - full.b) < 0.02f;
            if (fullAt[i] < 0 && near)
                fullAt[i] = frame;
        }
        run.Step();
    }
    for (std::int32_t i = 0; i < 3; ++i)
    {
        EXPECT_GE(fullAt[i], 0) << "segment " << i << " in the full colour";
    }
    EXPECT_LE(fullAt[2], fullAt[1]);
    EXPECT_LT(fullAt[1], fullAt[0]) << fullAt[2] << " " << fullAt[1] << " " << fullAt[0];
    ASSERT_TRUE(run.StepUntil([&] { return !display->get_isFull(); }, 4 * kFramesPerSecond));
    EXPECT_NEAR(90, run.Frame() - fullFrame, 2);
    EXPECT_EQ(0, display->get_stage());
    EXPECT_FALSE(display->isOpen);
    EXPECT_EQ(run.Frame(), run.LineShown(8));

    // Line 8's pause, then the panel closes and the first race's state
    // follows a second after the next song's load.
    ASSERT_TRUE(run.StepUntil([&] { return !panel->isOpen; }, 5 * kFramesPerSecond));
    const int closed = run.Frame();
    EXPECT_NEAR(120, closed - run.LineShown(8), 2);
    ASSERT_TRUE(run.StepUntil([&] { return RaceContext::stateId == 12; }, 3 * kFramesPerSecond));
    EXPECT_NEAR(30, run.Frame() - closed, 3);
    EXPECT_NE(nullptr, ScriptAs<FirstRunRaceState>(race.flow->currentState));
    EXPECT_TRUE(race.players->data->flagB) << "the first race marks the first run done";
    run.Steps(2 * kFramesPerSecond);
    EXPECT_EQ(12, RaceContext::stateId.Get()) << "the tutorial left once";
}
} // namespace TutorialPlayer
