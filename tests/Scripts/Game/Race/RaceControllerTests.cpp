// The race controller in a small scene: scoring of contacts and misses
// through the real messenger, the meter's gains and cuts, the difficulty and
// its obstacle bonus on the game timer, the race reset, and the tuning copied
// from hand-written tables.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::BroadcastMode;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::RaceController;
namespace EventNames = Kelvandor::EventNames;

// A file that cannot be opened marks the test failed but does not stop it: the function still
// returns, with empty text, and the caller goes on to parse that. The path in the failure message
// shows which table was absent.
std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Fixtures are the hand-written tables of the tests, so the numbers expected below change only
// with them. ShippedTable reads the game's own tables, where the checks are mostly about
// completeness.
std::string Fixture(const char* name)
{
    return ReadWhole(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/" + name);
}

std::string ShippedTable(const char* name)
{
    return ReadWhole(std::string(ORVIX_GAME_TABLES_DIR) + "/" + name);
}

template <class T> T* ReadTable(const std::string& text)
{
    return Kelvandor::GameJson::DeserializeObject<T>(ScriptStringNew(text.c_str()));
}

// The tests use kinds 0 and 1 as notes, which score a hit on contact and a miss when passed, and
// kinds 2 and 3 as obstacles, which cut the meter on contact and have no miss.
BeatEvent* Beat(std::int32_t kind, std::int32_t noteNumber = 1)
{
    auto* beat = ScriptNew<BeatEvent>();
    beat->kind = kind;
    beat->noteNumber = noteNumber;
    return beat;
}

// Most of the state under test is static in RaceContext, so SetUp writes every value the expected
// numbers depend on, and TearDown puts the process-wide state back. A test that needs other tuning
// changes it after SetUp.
class RaceControllerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The listener table is static too. It has to be emptied before the controller is made,
        // since clearing it later would also drop the controller's own handlers and no contact
        // would reach it.
        Kelvandor::EventMessengerTable::listeners->Clear();
        // Mode 0 must be set before ResetRace below, which then puts song and level at 1. In mode
        // 1 it would keep whatever values it found.
        RaceContext::mode = 0;
        RaceContext::meterMax = 100;
        RaceContext::meterPerHit = 10;
        RaceContext::multiplierStep = 0.1f;
        RaceContext::comboPerLevel = 5;
        RaceContext::missPenaltyPercent = 2.0f;
        RaceContext::obstaclePenaltyPercent = 50.0f;
        RaceContext::noteCount = 10;
        // Speed and growth feed the difficulty: at level 1 the racer's part is 0.5, at level 3 it
        // is 0.5 * (0.1 * 2 + 1) = 0.6, and that part is subtracted.
        auto* racer = ScriptNew<Kelvandor::RacerDefinition>();
        racer->speed = 0.5f;
        racer->speedLevelGrowth = 0.1f;
        RaceContext::racerRecord = racer;
        m_Controller = Keep(Make("Race"))->AddComponent<RaceController>();
        ASSERT_NE(nullptr, m_Controller);
        m_Controller->ResetRace();
        m_Log = Root(ScriptNew<CallLog>());
        // The recorders are added after ResetRace, so the log starts empty whatever the setup
        // broadcasts. Only these three events are recorded; tests that compare the whole log see
        // nothing of the others.
        for (System::String* name :
             {EventNames::MeterChanged(), EventNames::NoteHitKind0(), EventNames::NoteHitKind1()})
            EventMessenger<>::AddListener(
                name, NewRecorder(ScriptStringToUTF8(name).c_str(), m_Log)->Callback<>());
    }

    // These static members outlive the test. Left alone, they would hand the next test a
    // controller, panel, store or boot loader belonging to this one.
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::DebugPanel::instance = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        Kelvandor::DeviceProfile::lowEndDevice = false;
        // The race record is process-wide: later tests see its start values.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // A contact enters as a broadcast, not as a direct call, so the controller's subscription is
    // tested along with its scoring. The collider name matters: the controller ignores contacts of
    // its special collider.
    static void Touch(BeatEvent* beat, const char* collider = "Racer")
    {
        EventMessenger<System::String*, BeatEvent*>::Broadcast(EventNames::BeatObjectTouched(),
                                                               ScriptStringNew(collider), beat,
                                                               BroadcastMode::ListenerOptional);
    }
    static void Miss(BeatEvent* beat)
    {
        EventMessenger<BeatEvent*>::Broadcast(EventNames::NoteMissed(), beat,
                                              BroadcastMode::ListenerOptional);
    }

    RaceController* m_Controller = nullptr;
    CallLog* m_Log = nullptr;
};

// The best combo only follows the combo upwards: three hits bring both to 3, the miss drops the
// combo to 0, and the next hit makes it 1 while the best stays at 3. The log also fixes the order
// within a hit, the meter's event before the note's.
TEST_F(RaceControllerTest, SetupStoresTheControllerAndHitsCountComboAndBestCombo)
{
    EXPECT_EQ(m_Controller, RaceContext::raceController.Get());
    Touch(Beat(0));
    EXPECT_EQ(1, RaceContext::combo.Get());
    EXPECT_EQ(1, RaceContext::bestCombo.Get());
    Touch(Beat(1));
    Touch(Beat(1));
    EXPECT_EQ(1, RaceContext::hitsKind0.Get());
    EXPECT_EQ(2, RaceContext::hitsKind1.Get());
    EXPECT_EQ(3, RaceContext::bestCombo.Get());
    Miss(Beat(0));
    Touch(Beat(0));
    EXPECT_EQ(1, RaceContext::combo.Get());
    EXPECT_EQ(3, RaceContext::bestCombo.Get());
    // A miss broadcasts the meter twice: its cut's and its own.
    EXPECT_EQ((std::vector<std::string>{"MeterChanged()", "NoteHitKind0()", "MeterChanged()",
                                        "NoteHitKind1()", "MeterChanged()", "NoteHitKind1()",
                                        "MeterChanged()", "MeterChanged()", "MeterChanged()",
                                        "NoteHitKind0()"}),
              Texts(m_Log));
}

// The gain is consistent with meterPerHit * (1 + multiplierStep * level), where level is combo /
// comboPerLevel in whole numbers. The combo counts the current hit already: the fifth hit is at
// level 1 and gives 10 * 1.1 = 11, the twentieth is at level 4 and gives 14.
TEST_F(RaceControllerTest, MeterGainsFollowTheComboLevel)
{
    // The maximum is raised out of reach because clamping would falsify the gains. With 100, the
    // first nine hits reach 95 and the tenth would show a gain of 5, not 12.
    RaceContext::meterMax = 100000;
    struct Case
    {
        std::int32_t comboPerLevel;
        std::vector<std::int32_t> gains;
    };
    const std::vector<Case> cases = {
        // Combos 1-4, 5-9, 10-14, 15-19, 20 and more.
        {5,
         {10, 10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 14, 14, 14}},
        // No step: level 0 throughout.
        {0, {10, 10, 10, 10, 10, 10, 10}},
    };
    for (const Case& c : cases)
    {
        // The reset brings combo and meter back to 0, so each case counts its levels from the
        // first hit. A step of 0 must not be used as a divisor, which is what the second case
        // covers.
        m_Controller->ResetRace();
        RaceContext::comboPerLevel = c.comboPerLevel;
        std::vector<std::int32_t> gains;
        for (std::size_t i = 0; i < c.gains.size(); ++i)
        {
            const std::int32_t before = RaceContext::meter;
            // The kinds alternate to show that both feed one combo; with separate combos the gains
            // would rise only half as fast.
            Touch(Beat(static_cast<std::int32_t>(i % 2)));
            gains.push_back(RaceContext::meter - before);
        }
        EXPECT_EQ(c.gains, gains) << "comboPerLevel " << c.comboPerLevel;
    }
}

// What remains is rounded, not the part taken away: 5 less 50 percent is 2.5 and becomes 2, 7 less
// 50 percent is 3.5 and becomes 4. Rounding the cut itself would leave 3 in both cases.
// Percentages are held to 0 to 100, so 150 empties the meter and -10 cannot fill it.
TEST_F(RaceControllerTest, CutsRoundHalfToEvenAndClampThePercentage)
{
    struct Case
    {
        std::int32_t meter;
        float percent;
        std::int32_t expected;
    };
    const Case cases[] = {{100, 2.0f, 98},  {100, 50.0f, 50}, {5, 50.0f, 2},   {7, 50.0f, 4},
                          {100, 150.0f, 0}, {60, -10.0f, 60}, {100, 0.0f, 100}};
    for (const Case& c : cases)
    {
        RaceContext::meter = c.meter;
        // The combo is set again for every case, because a cut ends it even when the percentage is
        // 0 and the meter does not move.
        RaceContext::combo = 9;
        m_Controller->CutMeter(c.percent);
        EXPECT_EQ(c.expected, RaceContext::meter.Get()) << c.meter << " cut by " << c.percent;
        EXPECT_EQ(0, RaceContext::combo.Get());
    }
}

// The first hit would reach 95 + 10 = 105 and is held at 100; the second starts from the full
// meter and adds nothing.
TEST_F(RaceControllerTest, AHitAtFullMeterStaysAtTheMaximum)
{
    RaceContext::meter = 95;
    Touch(Beat(0));
    EXPECT_EQ(100, RaceContext::meter.Get());
    Touch(Beat(0));
    EXPECT_EQ(100, RaceContext::meter.Get());
}

// A hit under the shield still raises the combo, counts for its kind and broadcasts both events,
// though the meter stays at 40. An obstacle broadcasts nothing, so the log holds one hit's pair
// only.
TEST_F(RaceControllerTest, UnderTheShieldHitsCountWithoutMeterAndObstaclesAreIgnored)
{
    RaceContext::shieldActive = true;
    RaceContext::meter = 40;
    Touch(Beat(1));
    EXPECT_EQ(1, RaceContext::combo.Get());
    EXPECT_EQ(1, RaceContext::hitsKind1.Get());
    EXPECT_EQ(40, RaceContext::meter.Get());
    Touch(Beat(2));
    Touch(Beat(3));
    EXPECT_EQ(1, RaceContext::combo.Get());
    EXPECT_EQ(40, RaceContext::meter.Get());
    EXPECT_EQ((std::vector<std::string>{"MeterChanged()", "NoteHitKind1()"}), Texts(m_Log));
}

TEST_F(RaceControllerTest, IgnoredContactsChangeNothing)
{
    // The start values make a wrongly handled contact visible: an obstacle would cut 40 to 20 and
    // a miss would cut it to 39, and either would end the combo of 3.
    RaceContext::meter = 40;
    RaceContext::combo = 3;
    // The special collider, notes and obstacles alike.
    Touch(Beat(0), ScriptStringToUTF8(RaceController::SpecialColliderName()).c_str());
    Touch(Beat(2), ScriptStringToUTF8(RaceController::SpecialColliderName()).c_str());
    // An obstacle during the protection after a continue.
    RaceContext::introRunning = true;
    Touch(Beat(2));
    // An obstacle's miss is no miss.
    RaceContext::introRunning = false;
    // The protection is switched off first, so the miss is ignored because of its kind and not
    // because of introRunning.
    Miss(Beat(3));
    EXPECT_EQ(40, RaceContext::meter.Get());
    EXPECT_EQ(3, RaceContext::combo.Get());
    EXPECT_EQ(0, RaceContext::hitsKind0.Get());
    EXPECT_TRUE(Texts(m_Log).empty());
}

// The contact has immediate effects, on meter, combo and running sequences, and one that lasts:
// the difficulty rises by 0.2 and falls back after the bonus time of 3 seconds. At level 3 the
// calm value is 0.1 - 0.6 = -0.5, so it goes to -0.3 and returns.
TEST_F(RaceControllerTest, AnObstacleCutsSpeedsTheSequencesAndRaisesTheDifficultyForAWhile)
{
    RaceContext::level = 3;
    RaceContext::meter = 80;
    RaceContext::combo = 6;
    m_Controller->UpdateDifficulty(0.0f);
    // 0.05 * 2 - 0.5 * (0.1 * 2 + 1)
    const float calm = 0.05f * 2.0f - 0.5f * (0.1f * 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(calm, m_Controller->difficulty);
    // One sequence is still playing and the other is marked complete, because the controller must
    // tell them apart: only the playing one is sped up to 5, the complete one keeps its time scale
    // of 1.
    auto* running = ScriptNew<TweenKit::Sequence>(ScriptNew<TweenKit::SequenceParams>());
    running->Play();
    auto* finished = ScriptNew<TweenKit::Sequence>(ScriptNew<TweenKit::SequenceParams>());
    finished->Play();
    finished->m_IsComplete = true;
    m_Controller->countdownSequence = running;
    m_Controller->gateSequence = finished;

    Touch(Beat(3));
    EXPECT_EQ(0, RaceContext::combo.Get());
    EXPECT_EQ(40, RaceContext::meter.Get());
    EXPECT_FLOAT_EQ(5.0f, running->get_timeScale());
    EXPECT_FLOAT_EQ(1.0f, finished->get_timeScale());
    EXPECT_FLOAT_EQ(calm + 0.2f, m_Controller->difficulty);
    // Level 3 is two steps above the first, so the threshold is 0.5 - 0.1 = 0.4.
    EXPECT_FLOAT_EQ(0.5f - 0.05f * 2.0f, RaceContext::laneSwitchThreshold.Get());
    // The two waits lie on either side of the 3 seconds: at 2.8 the bonus still holds, at 3.2 in
    // all it is gone. The margin keeps the check independent of the exact frame in which the timer
    // fires.
    RunSeconds(2.8);
    EXPECT_FLOAT_EQ(calm + 0.2f, m_Controller->difficulty);
    RunSeconds(0.4);
    EXPECT_FLOAT_EQ(calm, m_Controller->difficulty);
    running->Kill();
    finished->Kill();
}

// At level 1 the calm value is -0.5, and the song's end lowers it by the relief of 0.25 to -0.75.
// From then on UpdateDifficulty has no effect until the music starts or stops.
TEST_F(RaceControllerTest, TheSongsEndFreezesTheRelievedDifficultyUntilTheMusicChanges)
{
    m_Controller->songEndRelief = 0.25f;
    m_Controller->UpdateDifficulty(0.0f);
    const float calm = m_Controller->difficulty;
    EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), 4,
                                            BroadcastMode::ListenerOptional);
    EXPECT_FLOAT_EQ(calm - 0.25f, m_Controller->difficulty);
    m_Controller->UpdateDifficulty(1.0f);
    EXPECT_FLOAT_EQ(calm - 0.25f, m_Controller->difficulty);
    for (System::String* name : {EventNames::MusicStarted(), EventNames::MusicStopped()})
    {
        // The flag is set by hand in each pass, since the first broadcast has already cleared it
        // and the second event would otherwise prove nothing.
        m_Controller->difficultyFrozen = true;
        EventMessenger<>::Broadcast(name, BroadcastMode::ListenerOptional);
        EXPECT_FALSE(m_Controller->difficultyFrozen) << ScriptStringToUTF8(name);
    }
}

// The base is subtracted from the hits of both kinds: 3 + 2 - 1 = 4, which is 50 percent of the
// song's 8 notes and about 66.7 percent of the 6 passed so far. There is no guard against 0 notes:
// 4 / 0 gives infinity, and with a base of 5 the 0 / 0 gives NaN, so readers of these fields must
// expect both.
TEST_F(RaceControllerTest, HitPercentagesAreSinglePrecisionAndInfiniteWithoutNotes)
{
    RaceContext::hitsKind0 = 3;
    RaceContext::hitsKind1 = 2;
    m_Controller->hitBase = 1;
    RaceContext::noteCount = 8;
    m_Controller->UpdateHitPercentages(6);
    EXPECT_FLOAT_EQ(50.0f, m_Controller->hitPercentOfSong);
    EXPECT_FLOAT_EQ(4.0f / 6.0f * 100.0f, m_Controller->hitPercentSoFar);
    RaceContext::noteCount = 0;
    m_Controller->UpdateHitPercentages(0);
    EXPECT_TRUE(std::isinf(m_Controller->hitPercentOfSong));
    EXPECT_TRUE(std::isinf(m_Controller->hitPercentSoFar));
    m_Controller->hitBase = 5;
    m_Controller->UpdateHitPercentages(0);
    EXPECT_TRUE(std::isnan(m_Controller->hitPercentOfSong));
}

TEST_F(RaceControllerTest, TheRaceResetClearsTheRaceAndKeepsTheSongInModeOne)
{
    auto* panel = Keep(Make("Debug"))->AddComponent<Kelvandor::DebugPanel>();
    Kelvandor::DebugPanel::instance = panel;
    // Each pass dirties all the values again, so the second cannot pass on what the first reset.
    // Mode 0 returns song and level to 1, mode 1 keeps 4 and 3, and the score of 77 survives in
    // both.
    for (const std::int32_t mode : {0, 1})
    {
        RaceContext::mode = mode;
        RaceContext::songId = 4;
        RaceContext::level = 3;
        RaceContext::score = 77;
        RaceContext::energy = 0.3f;
        RaceContext::meter = 50;
        RaceContext::combo = 5;
        RaceContext::bestCombo = 9;
        RaceContext::shieldActive = true;
        RaceContext::speedFactor = 4.0f;
        RaceContext::chaserLane = 2;
        RaceContext::laneSwitchThreshold = 0.1f;
        panel->forceFlawlessRun = true;
        m_Controller->hitBase = 4;
        m_Controller->lowEnergyReported = true;
        m_Controller->ResetRace();
        EXPECT_EQ(mode == 0 ? 1 : 4, RaceContext::songId.Get());
        EXPECT_EQ(mode == 0 ? 1 : 3, RaceContext::level.Get());
        EXPECT_EQ(77, RaceContext::score.Get());
        EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get());
        EXPECT_EQ(0, RaceContext::meter + RaceContext::combo + RaceContext::bestCombo.Get());
        EXPECT_FALSE(RaceContext::shieldActive.Get());
        EXPECT_FLOAT_EQ(0.8f, RaceContext::speedFactor.Get());
        EXPECT_EQ(1, RaceContext::chaserLane.Get());
        EXPECT_FLOAT_EQ(0.5f, RaceContext::laneSwitchThreshold.Get());
        EXPECT_FALSE(panel->forceFlawlessRun);
        EXPECT_EQ(0, m_Controller->hitBase);
        EXPECT_FALSE(m_Controller->lowEnergyReported);
        EXPECT_FLOAT_EQ(0.8f, m_Controller->boostSpeed);
    }
}

// The base SetUp runs first, so the controller exists with its start values before any table is
// there. Nothing is copied until a test calls ApplyRemoteSettings, which lets a test swap the
// tables or the device flag beforehand.
class RaceControllerTuningTest : public RaceControllerTest
{
protected:
    void SetUp() override
    {
        RaceControllerTest::SetUp();
        m_Boot = Keep(Make("Boot"))->AddComponent<Kelvandor::BootLoader>();
        // The component registers itself as the instance when added; the tables are then filled on
        // that same object.
        ASSERT_EQ(m_Boot, Kelvandor::BootLoader::instance);
        m_Boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(Fixture("race-tuning.json"));
        m_Boot->dataTable4 = ReadTable<Kelvandor::EffectsTable>(Fixture("effects.json"));
    }

    Kelvandor::BootLoader* m_Boot = nullptr;
};

// The script formatting writes a float in its short form, such as "0.05" or "4", where
// std::to_string would give "0.050000" and "4.000000". The expected texts in the rows rely on
// this.
std::string Text(float value)
{
    return ScriptStringToUTF8(ScriptToString(value));
}
std::string Text(std::int32_t value)
{
    return std::to_string(value);
}

TEST_F(RaceControllerTuningTest, EveryTableMemberIsCopied)
{
    RaceController* c = m_Controller;
    // The value is read through a function, so the same row can be read before and after the
    // tables are applied. A new tuning member needs one row here and a fixture value that differs
    // from its start value.
    struct Row
    {
        const char* field;
        std::function<std::string()> read;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"meterPerHit", [] { return Text(RaceContext::meterPerHit.Get()); }, "12"},
        {"multiplierStep", [] { return Text(RaceContext::multiplierStep.Get()); }, "0.25"},
        {"comboPerLevel", [] { return Text(RaceContext::comboPerLevel.Get()); }, "4"},
        {"meterLevels",
         []
         {
             std::string text;
             for (std::int32_t level : *RaceContext::meterLevels.Get())
                 text += Text(level) + " ";
             return text;
         },
         "10 20 30 "},
        {"meterGrowth", [] { return Text(RaceContext::meterGrowth.Get()); }, "0.125"},
        {"missPenaltyPercent", [] { return Text(RaceContext::missPenaltyPercent.Get()); }, "4"},
        {"obstaclePenaltyPercent", [] { return Text(RaceContext::obstaclePenaltyPercent.Get()); },
         "40"},
        {"rewardPerHit", [] { return Text(RaceContext::rewardPerHit.Get()); }, "0.5"},
        {"secondaryRewardPerHit", [] { return Text(RaceContext::secondaryRewardPerHit.Get()); },
         "0.75"},
        {"comboDivisor", [] { return Text(RaceContext::comboDivisor.Get()); }, "8"},
        {"comboRewardFactor", [] { return Text(RaceContext::comboRewardFactor.Get()); }, "0.125"},
        {"laneSwitchBase", [] { return Text(RaceContext::laneSwitchBase.Get()); }, "0.625"},
        {"laneSwitchStep", [] { return Text(RaceContext::laneSwitchStep.Get()); }, "0.0625"},
        {"effectComboStep", [] { return Text(RaceContext::effectComboStep.Get()); }, "3"},
        {"songEnergyDurations", [c] { return Text(c->songEnergyDurations->get_Item(1)->seconds); },
         "30"},
        {"difficultyPerLevel", [c] { return Text(c->difficultyPerLevel); }, "0.125"},
        {"obstacleDifficultyBonus", [c] { return Text(c->obstacleDifficultyBonus); }, "0.375"},
        {"obstacleBonusSeconds", [c] { return Text(c->obstacleBonusSeconds); }, "2.5"},
        {"lowEnergyMark", [c] { return Text(c->lowEnergyMark); }, "0.25"},
        {"energyMax", [c] { return Text(c->energyMax); }, "1.5"},
        {"songEndRelief", [c] { return Text(c->songEndRelief); }, "0.5"},
        {"warningDelays", [c] { return Text(c->warningDelays->get_Item(2)->weight); }, "34"},
        {"songBoostDurations",
         [c] { return Text(c->songBoostDurations->get_Item(0)->secondSeconds); }, "8"},
        {"refillTarget", [c] { return Text(c->refillTarget); }, "2.5"},
        {"boostRefillTarget", [c] { return Text(c->boostRefillTarget); }, "3.5"},
        {"levelCostBase", [c] { return Text(c->levelCostBase); }, "150"},
        {"levelCostGrowth", [c] { return Text(c->levelCostGrowth); }, "1.25"},
        {"levelCostGrowthStep", [c] { return Text(c->levelCostGrowthStep); }, "0.05"},
        {"levelCostSecondFactor", [c] { return Text(c->levelCostSecondFactor); }, "2.5"},
        {"racerEntries", [c] { return ScriptStringToUTF8(c->racerEntries->get_Item(0)->id); },
         "racerA"},
        {"effectProfile", [c] { return ScriptStringToUTF8(c->effectProfile->profileName); },
         "Standard"},
    };
    // The six named rows read through a list or an object, which need not exist before the tables
    // are applied, so they are not read here. The empty text differs from every expected one,
    // leaving the later comparison to matter for the plain values.
    std::vector<std::string> before;
    for (const Row& row : rows)
        before.push_back(row.field == std::string("meterLevels") ||
                                 row.field == std::string("songEnergyDurations") ||
                                 row.field == std::string("warningDelays") ||
                                 row.field == std::string("songBoostDurations") ||
                                 row.field == std::string("racerEntries") ||
                                 row.field == std::string("effectProfile")
                             ? ""
                             : row.read());
    {
        ReportCapture capture;
        m_Controller->ApplyRemoteSettings();
        EXPECT_EQ(1, capture.CountContaining("Effect profile: Standard, low-end device: False"));
        // A complete pair of tables produces the profile line and nothing else; a second message
        // would mean that a section was not found.
        EXPECT_EQ(1u, capture.Messages().size());
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].expected, rows[i].read()) << rows[i].field;
        // Without this check a member that is never copied would go unnoticed whenever the fixture
        // happened to hold its start value.
        EXPECT_NE(before[i], rows[i].read()) << rows[i].field << " equals its start value";
    }
    // The popup's own step stays in the table only.
    EXPECT_EQ(7, m_Boot->dataTable2->meter->comboMilestoneStep);
    EXPECT_EQ(4, RaceContext::comboPerLevel.Get());
}

// The flag is set before the settings are applied, because the profile is chosen during that call.
// The step of 0.2 shows that the profile's data was taken along with its name.
TEST_F(RaceControllerTuningTest, ALowEndDeviceTakesTheLowEndProfile)
{
    Kelvandor::DeviceProfile::lowEndDevice = true;
    ReportCapture capture;
    m_Controller->ApplyRemoteSettings();
    EXPECT_EQ("LowEnd", ScriptStringToUTF8(m_Controller->effectProfile->profileName));
    EXPECT_FLOAT_EQ(0.2f, m_Controller->effectProfile->scaleStep);
    EXPECT_EQ(1, capture.CountContaining("Effect profile: LowEnd, low-end device: True"));
}

// Warnings are given per section, not per value: five sections are absent from the tuning table
// and one from the effects table, which makes six. The meter section is present, so the members it
// lacks add no warning.
TEST_F(RaceControllerTuningTest, MissingMembersKeepTheirStartValuesWithOneWarningEach)
{
    m_Boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(
        R"({"meter": {"meterPerHit": 12, "comboPerLevel": 4, "meterLevels": [1]}})");
    m_Boot->dataTable4 = ReadTable<Kelvandor::EffectsTable>("{}");
    // The reward is set to a known value so that keeping it can be told from overwriting it. The 2
    // and 3 checked below are the controller's own start values.
    RaceContext::rewardPerHit = 0.2f;
    ReportCapture capture;
    m_Controller->ApplyRemoteSettings();
    EXPECT_EQ(12, RaceContext::meterPerHit.Get());
    EXPECT_FLOAT_EQ(0.2f, RaceContext::rewardPerHit.Get());
    EXPECT_FLOAT_EQ(2.0f, m_Controller->refillTarget);
    EXPECT_FLOAT_EQ(3.0f, m_Controller->obstacleBonusSeconds);
    for (const char* member :
         {"'rewards'", "'lanes'", "'energy'", "'refill'", "'racers'", "'profiles'"})
        EXPECT_EQ(1, capture.CountContaining(member)) << member;
    EXPECT_EQ(6, capture.CountContaining("start values stay"));
    // There is no built-in profile to fall back on: without the profiles section the pointer stays
    // null.
    EXPECT_EQ(nullptr, m_Controller->effectProfile);
}

TEST_F(RaceControllerTuningTest, EnergyDurationsPerSongAndAMissingSongReported)
{
    {
        ReportCapture quiet;
        m_Controller->ApplyRemoteSettings();
    }
    m_Controller->LoadEnergyDuration(2);
    EXPECT_FLOAT_EQ(30.0f, m_Controller->energyDuration);
    // This capture starts after the successful load, so it counts only what song 8 reports. That
    // song has no entry in the fixture, and the duration of the previous song, 30, stays in place.
    ReportCapture capture;
    m_Controller->LoadEnergyDuration(8);
    EXPECT_FLOAT_EQ(30.0f, m_Controller->energyDuration);
    EXPECT_EQ(1, capture.CountContaining("No energy duration for song 8"));
}

// The table's levels 10, 20, 30 are scaled by about 1.2 at level 3, and the maximum is their sum,
// 12 + 24 + 36 = 72. Scaling the previous result again would give 14 for the first level on the
// second call, so every call has to start from the table. At level 1 the sum is the unscaled 60.
TEST_F(RaceControllerTuningTest, MeterLevelsAreScaledFromTheTableOnEveryCall)
{
    {
        ReportCapture quiet;
        m_Controller->ApplyRemoteSettings();
    }
    // The growth is set after the tables are applied, since applying them would overwrite it with
    // the fixture's 0.125.
    RaceContext::meterGrowth = 0.1f;
    RaceContext::level = 3;
    for (int call = 0; call < 3; ++call)
    {
        m_Controller->ComputeMeterMax();
        std::vector<std::int32_t> levels;
        for (std::int32_t level : *RaceContext::meterLevels.Get())
            levels.push_back(level);
        EXPECT_EQ((std::vector<std::int32_t>{12, 24, 36}), levels) << "call " << call;
        EXPECT_EQ(72, RaceContext::meterMax.Get()) << "call " << call;
    }
    RaceContext::level = 1;
    m_Controller->ComputeMeterMax();
    EXPECT_EQ(60, RaceContext::meterMax.Get());
}

// The record is found by the name "Level" plus the song number, and the mode picks the half:
// record0 for mode 0, record1 for mode 1. Its beatMapNumber becomes the level, both returned and
// stored in RaceContext.
TEST_F(RaceControllerTuningTest, TheSongsRecordGivesTheLevelAndTakesTheNoteCount)
{
    auto* store = Keep(Make("Store"))->AddComponent<Kelvandor::SaveStore>();
    Kelvandor::SaveStore::Instance = store;
    store->data = ScriptNew<Kelvandor::TrackSaveData>();
    store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
    auto* entry = ScriptNew<Kelvandor::TrackEntry>();
    entry->name = ORVIX_STR("Level2");
    entry->record0 = ScriptNew<Kelvandor::TrackResult>();
    entry->record1 = ScriptNew<Kelvandor::TrackResult>();
    entry->record0->beatMapNumber = 5;
    entry->record1->beatMapNumber = 7;
    store->data->entries->Add(entry);

    RaceContext::mode = 1;
    EXPECT_EQ(7, m_Controller->LoadLevelForSong(2));
    EXPECT_EQ(7, RaceContext::level.Get());
    RaceContext::mode = 0;
    EXPECT_EQ(5, m_Controller->LoadLevelForSong(2));
    EXPECT_EQ(5, RaceContext::level.Get());

    // Unlike LoadLevelForSong, SetNoteCounts takes no song number, so the current song and mode
    // must be set first.
    RaceContext::songId = 2;
    RaceContext::mode = 1;
    // The note count is the sum of the first two arguments, 30 + 12 = 42; the 9 does not enter it.
    // It is written to the race and to the current mode's record, and the other mode's record
    // stays at 0.
    m_Controller->SetNoteCounts(30, 12, 9);
    EXPECT_EQ(42, RaceContext::noteCount.Get());
    EXPECT_EQ(42, entry->record1->noteCount);
    EXPECT_EQ(0, entry->record0->noteCount);
}
// This guards the shipped data itself: every section present, both profiles there, and an energy
// and a boost duration for each of songs 1 to 8. A song added to the catalogue needs its entries
// in the tables and a higher bound in the loop.
TEST_F(RaceControllerTuningTest, TheGamesOwnTablesTuneEverySongOfTheCatalogue)
{
    m_Boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(ShippedTable("RaceTuning.json"));
    m_Boot->dataTable4 = ReadTable<Kelvandor::EffectsTable>(ShippedTable("Effects.json"));
    for (const bool lowEnd : {false, true})
    {
        Kelvandor::DeviceProfile::lowEndDevice = lowEnd;
        ReportCapture capture;
        m_Controller->ApplyRemoteSettings();
        EXPECT_EQ(1u, capture.Messages().size()) << "only the profile line";
        ASSERT_NE(nullptr, m_Controller->effectProfile);
        EXPECT_TRUE(System::String::Equals(m_Controller->effectProfile->profileName,
                                           lowEnd ? RaceController::LowEndProfileName()
                                                  : RaceController::StandardProfileName()));
    }
    for (std::int32_t song = 1; song <= 8; ++song)
    {
        ReportCapture capture;
        // A song without an entry keeps the old duration, so the field is cleared first; otherwise
        // the previous song's value would hide the gap.
        m_Controller->energyDuration = 0.0f;
        m_Controller->LoadEnergyDuration(song);
        EXPECT_GT(m_Controller->energyDuration, 0.0f) << "song " << song;
        EXPECT_TRUE(m_Controller->songBoostDurations->Exists(
            [song](Kelvandor::SongBoostDuration* entry) { return entry->songId == song; }))
            << "song " << song;
    }
    RaceContext::level = 1;
    m_Controller->ComputeMeterMax();
    // At level 1 nothing is scaled, so 300 is the plain sum of the shipped meter levels.
    EXPECT_EQ(300, RaceContext::meterMax.Get());
    EXPECT_EQ(3, m_Controller->warningDelays->get_Count());
    // The tables must keep the refill target at or above the energy maximum.
    EXPECT_LE(m_Controller->energyMax, m_Controller->refillTarget);
    EXPECT_EQ(3, m_Boot->dataTable4->levelsKind0->get_Count());
    EXPECT_EQ(3, m_Boot->dataTable4->levelsKind1->get_Count());
}
} // namespace
