// The beat-object spawner over a prefab pool of stand-in prefabs: the
// same-time lane rule and its records across passes of one song, the lane
// choice, the centred widest obstacle, the repeat spawn and the bulk
// operations, with the engine's random generator seeded.
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"

#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::BeatObject;
using Kelvandor::BeatObjectSpawner;
using Kelvandor::EventMessenger;
using Kelvandor::PoolEntry;
using Kelvandor::PrefabPool;
using Kelvandor::RaceContext;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
namespace EventNames = Kelvandor::EventNames;

// Lane-change noise thresholds outside the noise's 0..1.
constexpr float kNeverSwitch = 2.0f;
// Every noise value lies above it, so a note that may change lane does so each time.
constexpr float kAlwaysSwitch = -1.0f;

class BeatObjectSpawnerTest : public GameScriptTest
{
protected:
    // Builds the controller, the pool and the spawner in that order. Pool and spawner sit on
    // inactive objects until their fields are set, so that neither becomes active with empty
    // fields.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        // Drops whatever was registered while the controller was added. Broadcasts in the tests
        // then reach only listeners added after this point, such as the spawner's.
        Kelvandor::EventMessengerTable::listeners->Clear();

        // In the order of the beat kinds, 0 to 3.
        const char* names[] = {"Beat_tap", "Beat_hold", "Beat_block", "Beat_wall"};
        auto* entries = ScriptArrayNew<PoolEntry*>(4);
        for (std::int32_t i = 0; i < 4; ++i)
        {
            auto* entry = ScriptNew<PoolEntry>();
            entry->key = ScriptStringNew(names[i]);
            entry->prefab = Keep(Make(names[i], nullptr, false));
            entry->count = 2;
            entries->At(i) = entry;
        }
        GameObject* poolHolder = Keep(Make("Pool", nullptr, false));
        m_Pool = poolHolder->AddComponent<PrefabPool>();
        m_Pool->generalEntries = entries;
        poolHolder->SetActive(true);

        GameObject* holder = Keep(Make("Spawner", nullptr, false));
        m_Spawner = holder->AddComponent<BeatObjectSpawner>();
        m_Spawner->spawnRoot = Keep(Make("SpawnRoot"));
        m_Spawner->effectsRoot = Keep(Make("Effects"));
        holder->SetActive(true);
        RaceContext::laneSwitchThreshold = kNeverSwitch;
        // With a fixed seed the random lane picks are the same in each run, so tests that collect
        // a set of lanes cannot pass or fail by chance.
        SeedRandomState(GetGlobalRandomState(), 12345);
    }

    // The instances, the listener table and the race context are static and outlive the fixture,
    // so they are put back here before the base class cleans up its objects.
    void TearDown() override
    {
        Kelvandor::EventMessengerTable::listeners->Clear();
        BeatObjectSpawner::instance = nullptr;
        PrefabPool::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Only the time text is filled in, not the numeric time, because the spawner keys its lane
    // records by the text. Two beats with equal text therefore count as beats of one time.
    static BeatEvent* Beat(const char* timeText, std::int32_t kind, std::int32_t column = 2,
                           bool variant = false)
    {
        auto* beat = ScriptNew<BeatEvent>();
        beat->timeText = ScriptStringNew(timeText);
        beat->kind = kind;
        beat->column = column;
        beat->variant = variant;
        return beat;
    }

    // The local position of the object placed last.
    Vector3 Placed()
    {
        // A newly placed object is the last child of the root. At least one object must have been
        // placed, or the index would be -1.
        OrvixEngine::Transform* root = m_Spawner->spawnRoot->get_transform();
        return root->GetChild(root->get_childCount() - 1)->get_localPosition();
    }
    // Unforced, the spawner picks the lane itself from its current lane; forced, the beat's own
    // column is used. Forcing does not override the same-time rule: a second beat of a recorded
    // time is still moved to a free lane.
    Vector3 Spawn(BeatEvent* beat, bool forced = false)
    {
        m_Spawner->SpawnForBeat(beat, forced);
        return Placed();
    }
    // The lane offset of a note's position.
    static int Lane(const Vector3& p) { return static_cast<int>(std::lround(p.x / 2.5f)); }

    Kelvandor::RaceController* m_Controller = nullptr;
    PrefabPool* m_Pool = nullptr;
    BeatObjectSpawner* m_Spawner = nullptr;
};

TEST_F(BeatObjectSpawnerTest, BeatsOfOneTimeTakeDistinctLanesAndAFourthOverflows)
{
    RaceContext::racerPosition = Vector3{0, 0, 0};
    const Vector3 first = Spawn(Beat("0:5.00", 0));
    const Vector3 second = Spawn(Beat("0:5.00", 1));
    // The racer moved on: the third still stands at the second's depth.
    RaceContext::racerPosition = Vector3{0, 0, 4};
    // Placed from the racer's new position it would stand at 4 + 50 = 54, out of line with the
    // other two.
    const Vector3 third = Spawn(Beat("0:5.00", 0));
    EXPECT_EQ(0, Lane(first));
    EXPECT_FLOAT_EQ(50.0f, first.z);
    EXPECT_FLOAT_EQ(0.65f, first.y);
    EXPECT_NE(Lane(first), Lane(second));
    // A set drops duplicates, so it can hold all three offsets only if the three lanes differ.
    EXPECT_EQ((std::set<int>{-1, 0, 1}), (std::set<int>{Lane(first), Lane(second), Lane(third)}));
    EXPECT_FLOAT_EQ(second.z, third.z);

    ReportCapture capture;
    // With no lane left the beat is still placed, at the depth for the racer's present position,
    // 54. It is reported once and not added to the record, which stays at three lanes.
    const Vector3 fourth = Spawn(Beat("0:5.00", 0));
    EXPECT_EQ(1, capture.CountContaining("More than three beats share one time"));
    EXPECT_FLOAT_EQ(54.0f, fourth.z);
    EXPECT_EQ(3, m_Spawner->lanesByTime->get_Item(ScriptStringNew("0:5.00"))->get_Count());

    // An obstacle of kind 2 has the wider lane.
    const Vector3 block = Spawn(Beat("0:6.00", 2, 3), true);
    // Column 3 is lane offset +1, so x is 1 * 3.3, where a note would stand at 1 * 2.5.
    EXPECT_FLOAT_EQ(3.3f, block.x);
}

// After an outer right lane the second beat may only go to the far left; after the centre it goes
// to either side; after the left lane it takes the centre or the right.
TEST_F(BeatObjectSpawnerTest, TheSecondOfATimeFollowsTheFirstsLane)
{
    const struct
    {
        // Columns count from 1 and lane offsets from -1, so the offset is the column less 2.
        std::int32_t firstColumn;
        std::set<int> second;
    } cases[] = {{3, {-1}}, {2, {-1, 1}}, {1, {0, 1}}};
    for (const auto& c : cases)
    {
        std::set<int> seen;
        // Enough repeats for both choices to turn up where there are two. Comparing whole sets
        // also catches a lane that should never be picked.
        for (int run = 0; run < 24; ++run)
        {
            // The text differs for each column and run, such as "3:0" and "3:1". A repeated one
            // would find a record already there, and its beats would count as the third and fourth
            // of that time.
            const std::string time = std::to_string(c.firstColumn) + ":" + std::to_string(run);
            Spawn(Beat(time.c_str(), 0, c.firstColumn), true);
            seen.insert(Lane(Spawn(Beat(time.c_str(), 0, 2), true)));
        }
        EXPECT_EQ(c.second, seen) << "first in column " << c.firstColumn;
    }
}

TEST_F(BeatObjectSpawnerTest, TheWidestObstacleStandsInTheCentreOutsideTheRecords)
{
    // The beat asks for column 1, yet x is 0: this kind ignores its column.
    const Vector3 wall = Spawn(Beat("0:7.00", 3, 1));
    EXPECT_FLOAT_EQ(0.0f, wall.x);
    EXPECT_FLOAT_EQ(50.0f, wall.z);
    EXPECT_FALSE(m_Spawner->lanesByTime->ContainsKey(ScriptStringNew("0:7.00")));
    // Had the wall been recorded, this note would be the second of its time and could be moved
    // away from column 3.
    EXPECT_EQ(1, Lane(Spawn(Beat("0:7.00", 0, 3), true))) << "the note's time is still free";
}

TEST_F(BeatObjectSpawnerTest, VariantNotesKeepTheLaneAndNotesMoveIt)
{
    RaceContext::laneSwitchThreshold = kAlwaysSwitch;
    // The current lane is an index from 0 to 2, one more than the lane offset, so index 0 shows as
    // offset -1.
    m_Spawner->currentLane = 0;
    // Each note has its own time text; otherwise the same-time rule would spread them over the
    // lanes.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(-1, Lane(Spawn(Beat(std::to_string(i).c_str(), 0, 2, true))));
    EXPECT_EQ(0, m_Spawner->currentLane);
    // A plain note does move, from index 0 to 1, which is offset 0.
    EXPECT_EQ(0, Lane(Spawn(Beat("a", 1))));
    EXPECT_EQ(1, m_Spawner->currentLane);
    m_Spawner->currentLane = 2;
    Spawn(Beat("b", 2));
    EXPECT_EQ(2, m_Spawner->currentLane) << "obstacles leave the note lane";
    RaceContext::laneSwitchThreshold = kNeverSwitch;
    // Index 2 gives offset 1. The beat's column 2 plays no part, since the spawn is not forced.
    EXPECT_EQ(1, Lane(Spawn(Beat("c", 0))));
}

TEST_F(BeatObjectSpawnerTest, APlacedObjectGetsItsBeatAndIsActivated)
{
    m_Spawner->SpawnForBeat(Beat("0:1.00", 2, 1), true);
    OrvixEngine::Transform* root = m_Spawner->spawnRoot->get_transform();
    ASSERT_EQ(1, root->get_childCount());
    auto* object = root->GetChild(0)->GetComponent<BeatObject>();
    ASSERT_NE(nullptr, object) << "added to a prefab that has none";
    EXPECT_EQ(2, object->beat->kind);
    EXPECT_EQ(m_Spawner->effectsRoot, object->effectsRoot);
    EXPECT_FLOAT_EQ(0.06f, root->GetChild(0)->get_localScale().x);
    EXPECT_FLOAT_EQ(24.0f, object->despawnDistance);

    m_Spawner->ClearAll();
    EXPECT_EQ(0, root->get_childCount()) << "back in the pool";
    EXPECT_EQ(0, m_Spawner->lanesByTime->get_Count());
}

TEST_F(BeatObjectSpawnerTest, RepeatSpawnPlacesItsLimitOrRunsUntilStopped)
{
    OrvixEngine::Transform* root = m_Spawner->spawnRoot->get_transform();
    // The first argument is the column and the third the limit, where -1 means no limit. A second
    // at 0.1 s steps has room for about ten objects, so a count of three shows that the limit
    // ended it.
    m_Spawner->StartRepeatSpawn(3, 0, 3, 0.1f);
    RunSeconds(1.0);
    EXPECT_EQ(3, root->get_childCount());
    EXPECT_EQ(3, m_Spawner->repeatSpawnCount);
    for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        EXPECT_FLOAT_EQ(2.5f, root->GetChild(i)->get_localPosition().x) << "column 3";
    // Empties the root, so that the next count starts from zero.
    m_Spawner->ClearAll();

    m_Spawner->StartRepeatSpawn(1, 1, -1, 0.1f);
    RunSeconds(1.0);
    const std::int32_t placed = root->get_childCount();
    // A lower bound instead of an exact ten, because the number placed depends on how the frames
    // fall on the interval.
    EXPECT_GE(placed, 8);
    m_Spawner->StopRepeatSpawn();
    RunSeconds(1.0);
    EXPECT_EQ(placed, root->get_childCount());
}

TEST_F(BeatObjectSpawnerTest, ASongPlayedAgainGetsTheSameLanes)
{
    // Three beats of one time and one alone, twice, with the music started
    // before each pass; the lane choice never switches.
    auto pass = [this]
    {
        // The spawner listens for this and empties its lane records. That matters because a song
        // played again brings the same time texts.
        EventMessenger<>::Broadcast(EventNames::MusicStarted(),
                                    Kelvandor::BroadcastMode::ListenerOptional);
        // Both passes must draw the same random numbers, or their lanes could differ for a reason
        // other than old records.
        SeedRandomState(GetGlobalRandomState(), 99);
        std::vector<int> lanes;
        for (auto* beat : {Beat("0:1.00", 0, 1), Beat("0:1.00", 1, 2), Beat("0:1.00", 0, 3),
                           Beat("0:2.00", 0, 1)})
        {
            // Goes through the event, as in a race, not straight to the spawner. The handler runs
            // inside the broadcast, so the object is already there when its lane is read on the
            // next line.
            EventMessenger<BeatEvent*>::Broadcast(EventNames::BeatReached(), beat,
                                                  Kelvandor::BroadcastMode::ListenerOptional);
            lanes.push_back(Lane(Placed()));
        }
        m_Spawner->ClearAll();
        return lanes;
    };

    ReportCapture capture;
    const std::vector<int> first = pass();
    // ClearAll empties the records too; the music start alone must do it.
    m_Spawner->lanesByTime->set_Item(ScriptStringNew("0:1.00"),
                                     ScriptNew<BeatObjectSpawner::LaneList>());
    // Fills the record with all three lanes. If it outlived the music start, the second pass's
    // first beat would count as a fourth one, with a warning and other lanes.
    m_Spawner->lanesByTime->get_Item(ScriptStringNew("0:1.00"))->Add(0);
    m_Spawner->lanesByTime->get_Item(ScriptStringNew("0:1.00"))->Add(1);
    m_Spawner->lanesByTime->get_Item(ScriptStringNew("0:1.00"))->Add(-1);
    const std::vector<int> second = pass();
    EXPECT_EQ(first, second);
    // The overflow warning would show up here if any old record were still in use.
    EXPECT_EQ(0u, capture.Messages().size());
}
} // namespace
