// The track streamer over a pool of stand-in segment prefabs: the song list's
// expansion, entry and wrap, transitions and their rebuild, the menu loop,
// the finish gate's deferred spawn, the recentring, and the gate board's text
// and trigger.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/GateTrigger.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using Strings = std::vector<std::string>;

// Fixture for the streamer tests. SetUp builds a pool of two slab prefabs and three general ones,
// plus a track whose song 1 is SlabA twice then SlabB once. A test calls StartSong to build the
// descriptor list, then Spawn or MoveStep to advance it, and compares labels, positions and logged
// events. The game keeps much of its state in statics (RaceContext, the singletons, the listener
// table), so SetUp and TearDown both reset it.
class TrackStreamerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Puts the race statics back to their initial values before the three below are set. With
        // speed 30 and factor 1, a MoveStep of one second moves the runner 30 units, so a 90-unit
        // segment takes three steps.
        RaceContext::StaticCtor();
        RaceContext::songId = 1;
        RaceContext::speed = 30.0f;
        RaceContext::speedFactor = 1.0f;
        m_Log = Root(ScriptNew<CallLog>());
        // Each loop restart adds one "Restarted" line to the log, which is what Restarts counts.
        EventMessenger<>::AddListener(EventNames::TrackLoopRestarted(),
                                      NewRecorder("Restarted", m_Log)->Callback<>());

        // Created inactive so that the counts and entry arrays are in place before the component
        // wakes at SetActive(true).
        GameObject* poolObject = Keep(Make("Pool", nullptr, false));
        auto* pool = poolObject->AddComponent<PrefabPool>();
        pool->defaultCount = 2;
        pool->segmentEntries = Entries({"SlabA", "SlabB"});
        pool->generalEntries = Entries({"GateSegment", "TutorialSegment", "GateSegmentRunout"});
        poolObject->SetActive(true);
        // SlabA carries an animator whose one group is its rail.
        GameObject* slabA = pool->segmentEntries->At(0)->prefab;
        // The animator is put on the prefab before the copies below are made, so each SlabA copy
        // gets its own animator and rail. SlabB has none, which the animator test relies on.
        auto* animator = slabA->AddComponent<SegmentAnimator>();
        auto* group = ScriptNew<ScaleGroup>();
        group->targets = ScriptArrayNew<OrvixEngine::Transform*>(1);
        group->targets->At(0) = Make("Rail", slabA->get_transform())->get_transform();
        animator->groups = ScriptArrayNew<ScaleGroup*>(1);
        animator->groups->At(0) = group;
        // The segment family is filled by what is given back to it.
        for (std::int32_t i = 0; i < pool->segmentEntries->Length(); ++i)
        {
            GameObject* prefab = pool->segmentEntries->At(i)->prefab;
            for (int n = 0; n < 2; ++n)
            {
                GameObject* copy = OrvixEngine::Object::Instantiate(prefab);
                // Instantiating does not promise the prefab's exact name, and Spawn compares a
                // live segment's name with the descriptor's prefab name, so the copy is renamed
                // before it is given back.
                copy->set_name(prefab->get_name());
                pool->DespawnSegment(copy);
            }
        }

        // Inactive for the same reason as the pool: runner and segmentRoot have to be set before
        // the streamer wakes.
        GameObject* trackObject = Keep(Make("Track", nullptr, false));
        m_Runner = Make("Runner", trackObject->get_transform());
        m_Root = Make("Segments", trackObject->get_transform());
        m_Track = trackObject->AddComponent<TrackStreamer>();
        m_Track->runner = m_Runner;
        m_Track->segmentRoot = m_Root;
        trackObject->SetActive(true);
        // Expands to three descriptors, SlabA/0, SlabA/1 and SlabB/0. The expected labels in the
        // tests below are read against this list.
        m_Track->RegisterSongSegments(1, Specs({{"SlabA", 2}, {"SlabB", 1}}));
    }

    void TearDown() override
    {
        // The table is static and its callbacks write to this test's log, so a listener left here
        // would still fire in later tests.
        EventMessengerTable::listeners->Clear();
        TrackStreamer::instance = nullptr;
        PrefabPool::instance = nullptr;
        // The board test is the one that sets this, but clearing it here covers that test however
        // it ends.
        BootLoader::instance = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Builds one pool family. The key and the prefab's name are the same text, and the array order
    // is the family's index order, so SlabA is family 0 in segmentFree. The prefabs are inactive,
    // so components added to them later do not wake.
    PrefabPool::Entries* Entries(std::initializer_list<const char*> names)
    {
        auto* entries = ScriptArrayNew<PoolEntry*>(static_cast<std::int32_t>(names.size()));
        std::int32_t i = 0;
        for (const char* name : names)
        {
            auto* entry = ScriptNew<PoolEntry>();
            entry->key = ScriptStringNew(name);
            entry->prefab = Keep(Make(name, nullptr, false));
            entries->At(i++) = entry;
        }
        return entries;
    }

    // Turns pairs of name and count into a song's segment specs. A count is a repeat: {"SlabA", 2}
    // yields two descriptors when the song list is built.
    static ScriptArray<SegmentSpec*>* Specs(std::initializer_list<std::pair<const char*, int>> list)
    {
        auto* specs = ScriptArrayNew<SegmentSpec*>(static_cast<std::int32_t>(list.size()));
        std::int32_t i = 0;
        for (const auto& [name, count] : list)
        {
            auto* spec = ScriptNew<SegmentSpec>();
            spec->prefabName = ScriptStringNew(name);
            spec->count = count;
            specs->At(i++) = spec;
        }
        return specs;
    }

    // The index restarts at 0 for each spec, so the second SlabA reads "SlabA/1" and the first
    // SlabB "SlabB/0".
    static std::string Label(SegmentDescriptor* d)
    {
        return ScriptStringToUTF8(d->prefabName) + "/" + std::to_string(d->index);
    }

    // The descriptor each spawn enters (the one the runner is in), and the
    // live segments' names and places.
    std::string Spawn()
    {
        // Read before the spawn, because SpawnNextSegment moves nextIndex on. The list must not be
        // empty here, so the test without specs calls SpawnNextSegment directly.
        const std::string entered = Label(m_Track->segments->get_Item(m_Track->nextIndex));
        m_Track->SpawnNextSegment();
        EXPECT_NE(nullptr, m_Track->currentSegment);
        if (m_Track->currentSegment != nullptr)
        {
            // Cuts the label at the slash, "SlabA/1" to "SlabA", since the live object carries the
            // name without the index.
            EXPECT_EQ(entered.substr(0, entered.find('/')),
                      ScriptStringToUTF8(m_Track->currentSegment->get_name()));
            // Segments are 90 units long and segmentCount already includes this spawn: the first
            // has count 1 and sits at 0, the fourth has count 4 and sits at 270.
            EXPECT_EQ(90.0f * static_cast<float>(m_Track->segmentCount - 1),
                      m_Track->currentSegment->get_transform()->get_localPosition().z);
        }
        return entered;
    }

    Strings Spawns(int count)
    {
        Strings entered;
        for (int i = 0; i < count; ++i)
            entered.push_back(Spawn());
        return entered;
    }

    // Builds the list for the song in RaceContext::songId, so a test that wants another song sets
    // that first. The reset comes before the build because some tests call this once per case and
    // must not carry over the previous case's progress.
    void StartSong()
    {
        m_Track->ResetComponent();
        m_Track->BuildSongSegments();
    }

    // Counts the whole log, so it is a restart count only while no other recorder writes to m_Log.
    // The board test adds a "Ready" recorder and compares the texts instead.
    int Restarts() const { return static_cast<int>(Texts(m_Log).size()); }

    CallLog* m_Log = nullptr;
    GameObject* m_Runner = nullptr;
    GameObject* m_Root = nullptr;
    TrackStreamer* m_Track = nullptr;
};

TEST_F(TrackStreamerTest, TheSongListIsEnteredAtItsStartAndWrapsWithoutIt)
{
    StartSong();
    ASSERT_EQ(3, m_Track->segments->get_Count());
    // The first pass enters all three descriptors. After SlabB/0 the list wraps to its second
    // entry, SlabA/1, so SlabA/0 is entered once.
    EXPECT_EQ((Strings{"SlabA/0", "SlabA/1", "SlabB/0", "SlabA/1", "SlabB/0", "SlabA/1"}),
              Spawns(6));
    // A plain wrap is not a restart; the event belongs to the end of a transition.
    EXPECT_EQ(0, Restarts());
    // The sixth spawn entered SlabA/1, so the segment ahead of the runner is SlabB/0.
    EXPECT_EQ("SlabB", ScriptStringToUTF8(m_Track->nextSegment->get_name()));
}

// The live segments' animators: collected at each spawn, pulsed together,
// made inactive by StopMoving and dropped (tweens killed) with their segment.
TEST_F(TrackStreamerTest, TheLiveSegmentsAnimatorsPulseAndGoWithTheirSegments)
{
    Kelvandor::TweenTargets::Register();
    StartSong();
    Spawns(1); // SlabA and SlabA
    ASSERT_EQ(2, m_Track->animators->get_Count());
    OrvixEngine::Transform* rails[2];
    for (std::int32_t i = 0; i < 2; ++i)
    {
        SegmentAnimator* animator = m_Track->animators->get_Item(i);
        EXPECT_EQ(i == 0 ? m_Track->currentSegment : m_Track->nextSegment,
                  animator->get_gameObject())
            << "in spawn order";
        EXPECT_TRUE(animator->active) << "woken when the pool handed it out";
        rails[i] = animator->groups->At(0)->targets->At(0);
        // The copy's group has to point at the copy's rail. If it still held the prefab's rail, a
        // pulse would scale an object that is not on the track.
        EXPECT_EQ(animator->get_transform(), rails[i]->get_parent()) << "its own rail";
    }
    // The rails reach the peak scale of 1.5 after 0.2 seconds and then go back, so the check has
    // to fall at the peak.
    m_Track->PlayPulse(0.2f, 1.5f);
    RunSeconds(0.2);
    for (OrvixEngine::Transform* rail : rails)
        EXPECT_NEAR(1.5f, rail->get_localScale().y, 1e-3f);

    m_Track->StopMoving();
    EXPECT_FALSE(m_Track->animators->get_Item(0)->active);
    EXPECT_FALSE(m_Track->animators->get_Item(1)->active);
    // KillTweensOf returns how many tweens it stopped. A first pulse still on its way back would
    // be counted and hide whether the inactive animator had started a new one.
    RunSeconds(0.3); // past the first pulse's way back
    m_Track->PlayPulse(0.2f, 3.0f);
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(rails[0])) << "an inactive animator";

    // Both given back (their tweens killed), then SlabA and SlabB.
    m_Track->animators->get_Item(0)->Begin();
    // Both are made active again so that the next pulse really starts tweens; otherwise the zero
    // after the spawn would show nothing about them being killed.
    m_Track->animators->get_Item(1)->Begin();
    m_Track->PlayPulse(0.2f, 3.0f);
    Spawns(1);
    EXPECT_EQ(0,
              TweenKit::Tweens::KillTweensOf(rails[0]) + TweenKit::Tweens::KillTweensOf(rails[1]));
    // The spawn enters SlabA/1 with SlabB/0 ahead, so the list goes from two animators to one,
    // that of the current segment.
    ASSERT_EQ(1, m_Track->animators->get_Count()) << "SlabB has none";
    EXPECT_EQ(m_Track->currentSegment, m_Track->animators->get_Item(0)->get_gameObject());

    // "Slab" is part of both names, so this gives back the SlabA and the SlabB together.
    m_Track->DespawnSegmentsNamed(ScriptStringNew("Slab"), false);
    EXPECT_EQ(0, m_Track->animators->get_Count());
}

TEST_F(TrackStreamerTest, ATransitionEndRebuildsTheSongListAndEntersItAtItsSecond)
{
    StartSong();
    // Leaves the runner in SlabA/1 with SlabB/0 ahead.
    Spawns(2);
    // The live A/1 and B/0 come again, then the gate whose end restarts.
    m_Track->QueueSongGate();
    // The queued list starts with the live pair, so the next entry is SlabB/0 and then the gate.
    // Leaving the transition rebuilds the song list and enters it at SlabA/1, and the last label
    // shows the usual wrap back to SlabA/1.
    EXPECT_EQ((Strings{"SlabB/0", "GateSegment/0", "SlabA/1", "SlabB/0", "SlabA/1"}), Spawns(5));
    EXPECT_EQ(1, Restarts());
}

TEST_F(TrackStreamerTest, SwitchingSongsAddsTheGateOutsideTheTutorialOrForSongTwo)
{
    m_Track->RegisterSongSegments(2, Specs({{"SlabB", 3}}));
    m_Track->RegisterSongSegments(3, Specs({{"SlabB", 3}}));
    struct Case
    {
        bool tutorial;
        std::int32_t song;
        std::int32_t listLength;
    };
    // A length of 4 means the gate was added and 2 that it was not. Song 2 gets it even in the
    // tutorial, song 3 only outside it. The three specs of the new songs do not show in these
    // lengths, as the list at this point is the transition's.
    for (const Case& c : {Case{true, 2, 4}, Case{true, 3, 2}, Case{false, 3, 4}})
    {
        RaceContext::tutorialActive = c.tutorial;
        // Set back for each case, since SwitchToSong changes it and the check on previousSongId
        // expects 1.
        RaceContext::songId = 1;
        StartSong();
        Spawns(1);
        m_Track->SwitchToSong(c.song);
        EXPECT_EQ(c.listLength, m_Track->segments->get_Count()) << c.tutorial << c.song;
        EXPECT_EQ(c.song, RaceContext::songId.Get());
        EXPECT_EQ(1, RaceContext::previousSongId.Get());
    }
}

TEST_F(TrackStreamerTest, TheFinishGateWaitsForTheNextBoundary)
{
    StartSong();
    Spawns(1);
    GameObject* current = m_Track->currentSegment;
    GameObject* next = m_Track->nextSegment;
    // Replaces the list and sets nextIndex back to 0 but leaves the two live segments alone. The
    // gate's segments appear when the runner reaches the next boundary.
    m_Track->QueueFinishGate();
    EXPECT_EQ(9, m_Track->segments->get_Count());
    EXPECT_EQ(current, m_Track->currentSegment);
    EXPECT_EQ(next, m_Track->nextSegment);
    EXPECT_EQ(0, m_Track->nextIndex);

    // The steps bring the runner to 30 and 60, and the third would reach 90, the end of the
    // segment. That step spawns instead of moving, which takes segmentCount from 1 to 2 and
    // nextIndex from 0 to 1.
    for (int frame = 0; frame < 3; ++frame)
        m_Track->MoveStep(1.0f);
    EXPECT_EQ(2, m_Track->segmentCount);
    EXPECT_EQ(1, m_Track->nextIndex);
    // Not advanced at the boundary.
    EXPECT_EQ(60.0f, m_Runner->get_transform()->get_localPosition().z);
    ASSERT_NE(nullptr, m_Track->nextSegment);
}

TEST_F(TrackStreamerTest, TheMenuLoopsBackWithoutSpawningAndTheRaceStepsAtTheSpeed)
{
    StartSong();
    Spawns(1);
    GameObject* current = m_Track->currentSegment;
    RaceContext::inMenu = true;
    std::vector<float> zs;
    for (int frame = 0; frame < 4; ++frame)
    {
        m_Track->MoveStep(1.0f);
        zs.push_back(m_Runner->get_transform()->get_localPosition().z);
    }
    // In the menu the step that would reach 90 puts the runner back at 0 instead of spawning, so
    // the same segment and count remain.
    EXPECT_EQ((std::vector<float>{30.0f, 60.0f, 0.0f, 30.0f}), zs);
    EXPECT_EQ(current, m_Track->currentSegment);
    EXPECT_EQ(1, m_Track->segmentCount);

    RaceContext::inMenu = false;
    RaceContext::speedFactor = 0.5f;
    // 30 speed times 0.5 factor times 2 seconds is 30 units, from the 30 where the menu loop
    // stopped to 60.
    m_Track->MoveStep(2.0f);
    EXPECT_EQ(60.0f, m_Runner->get_transform()->get_localPosition().z);
}

TEST_F(TrackStreamerTest, RecentringMovesBackByTheSegmentsPassed)
{
    StartSong();
    Spawns(1);
    // With one segment spawned none has been passed, so recentring leaves everything in place.
    m_Track->Recenter();
    EXPECT_EQ(0.0f, m_Runner->get_transform()->get_localPosition().z);
    EXPECT_EQ(0.0f, m_Track->currentSegment->get_transform()->get_localPosition().z);

    // Set by hand to stand for a longer run. The spawn makes it 4, which puts the current segment
    // at 270 and the next at 360.
    m_Track->segmentCount = 3;
    Spawns(1);
    // 190 is two segment lengths plus 10, and the 10 is what must remain. The live segments return
    // to 0 and 90 and the count to 1, so later spawns are placed from the new origin.
    m_Runner->get_transform()->set_localPosition(Vector3{0.0f, 0.0f, 190.0f});
    m_Track->Recenter();
    EXPECT_EQ(1, m_Track->segmentCount);
    EXPECT_EQ(10.0f, m_Runner->get_transform()->get_localPosition().z);
    EXPECT_EQ(0.0f, m_Track->currentSegment->get_transform()->get_localPosition().z);
    EXPECT_EQ(90.0f, m_Track->nextSegment->get_transform()->get_localPosition().z);
}

TEST_F(TrackStreamerTest, ASongWithoutSegmentSpecsIsReportedAndSpawnsNothing)
{
    ReportCapture reports;
    // No specs are registered for song 7. It is set before StartSong because the list is built
    // from this value.
    RaceContext::songId = 7;
    StartSong();
    EXPECT_EQ(0, m_Track->segments->get_Count());
    EXPECT_EQ(1, reports.CountContaining("No track segments for song 7"));
    // With an empty list the call must still return cleanly: it leaves no current segment and
    // makes the pool report the request once.
    m_Track->SpawnNextSegment();
    EXPECT_EQ(nullptr, m_Track->currentSegment);
    EXPECT_EQ(1, reports.CountContaining("Segment pool has nothing for"));
}

// A spawned slab's child meshes are batched with the slab as the root: all
// of them on a low-end device, otherwise only those on the batching layer
// (which this scene does not name, so none).
TEST_F(TrackStreamerTest, ASpawnedSlabIsStaticallyBatchedOnALowEndDevice)
{
    // The combined mesh goes to a device that keeps its buffers in memory.
    MemoryBufferGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // Runs on any way out of the test, a failed ASSERT included. It is declared after the device
    // and so is destroyed before it, which means the global pointers are cleared while the device
    // still exists.
    struct DeviceReset
    {
        ~DeviceReset()
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            ResetDeviceCaps();
        }
    } reset;
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    // One triangle. Vertex 0 and index 0 are not written and rely on the new arrays being zeroed.
    auto* vertices = ScriptArrayNew<Vector3>(3);
    vertices->At(1) = Vector3{1.0f, 0.0f, 0.0f};
    vertices->At(2) = Vector3{0.0f, 0.0f, 1.0f};
    mesh->set_vertices(vertices);
    auto* triangles = ScriptArrayNew<std::int32_t>(3);
    triangles->At(1) = 1;
    triangles->At(2) = 2;
    mesh->set_triangles(triangles);
    struct Case
    {
        bool lowEnd;
        bool batched;
    };
    for (const Case& c : {Case{false, false}, Case{true, true}})
    {
        DeviceProfile::lowEndDevice = c.lowEnd;
        GameObject* slab = Keep(Make("SlabA", nullptr, false));
        for (int i = 0; i < 2; ++i)
        {
            GameObject* tile = Make("Tile", slab->get_transform());
            tile->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
            tile->AddComponent<OrvixEngine::MeshRenderer>();
        }
        // Given back to the pool under the name SlabA, the slab goes to the end of family 0's free
        // list. The loop below drops entries from the front until it is the last one left.
        PrefabPool::instance->DespawnSegment(slab);
        // The new slab is the one spawned first.
        while (PrefabPool::instance->segmentFree->At(0)->get_Count() > 1)
            PrefabPool::instance->segmentFree->At(0)->RemoveAt(0);
        StartSong();
        Spawns(1);
        ASSERT_EQ(slab, m_Track->currentSegment) << c.lowEnd;
        auto* renderers = slab->GetComponentsInChildren<OrvixEngine::MeshRenderer>();
        ASSERT_EQ(2, renderers->Length());
        for (std::int32_t i = 0; i < renderers->Length(); ++i)
            EXPECT_EQ(c.batched, renderers->At(i)->get_staticBatchIndex() != 0) << c.lowEnd;
        // The combined mesh goes with the device.
        auto* filter = renderers->At(0)->GetComponent<OrvixEngine::MeshFilter>();
        // An unbatched tile still holds the source mesh, which the second case needs again, so a
        // mesh is destroyed here only if it is a different one.
        if (filter->get_sharedMesh() != mesh)
            OrvixEngine::Object::DestroyImmediate(filter->get_sharedMesh());
        m_Track->DespawnSegmentsNamed(ORVIX_STR("Slab"), false);
        // Giving the segments back put the slab on the free list again. It is taken off before it
        // is destroyed so that the pool cannot hand out a dead object in the next case.
        PrefabPool::instance->segmentFree->At(0)->Remove(slab);
        OrvixEngine::Object::DestroyImmediate(slab);
    }
    OrvixEngine::Object::DestroyImmediate(mesh);
    // The flag is static and would otherwise stay on for later tests.
    DeviceProfile::lowEndDevice = false;
}

// Covers the board's choice of song: mode 1 shows the current song, clamped to the catalogue, and
// mode 0 the one before it.
TEST_F(TrackStreamerTest, TheBoardShowsTheClampedSongAndAnEmptyListLeavesItsText)
{
    GameObject* bootObject = Keep(Make("Boot", nullptr, false));
    BootLoader::instance = bootObject->AddComponent<BootLoader>();
    auto* catalogue = ScriptNew<ShopCatalogue>();
    catalogue->tracks = ScriptNew<RecordList<TrackItem*>>();
    BootLoader::instance->dataTable3 = catalogue;

    GameObject* boardObject = Keep(Make("Board"));
    GameObject* text = Make("Text", boardObject->get_transform());
    auto* mesh = text->AddComponent<OrvixEngine::TextMesh>();
    ASSERT_NE(nullptr, mesh);
    mesh->set_text(ORVIX_STR("before"));
    auto* board = boardObject->AddComponent<SongBoard>();
    board->textRoot = text;
    board->boardMode = 1;
    RaceContext::songId = 9;
    // The catalogue has no tracks yet, so there is nothing to clamp song 9 to and the text must
    // stay as it was.
    board->Setup();
    EXPECT_EQ("before", ScriptStringToUTF8(mesh->get_text()));

    for (int i = 1; i <= 8; ++i)
    {
        auto* track = ScriptNew<TrackItem>();
        track->title = ScriptStringNew(("Title " + std::to_string(i)).c_str());
        track->artist = ScriptStringNew(("Artist " + std::to_string(i)).c_str());
        catalogue->tracks->Add(track);
    }
    board->Setup();
    // Song 9 is clamped to the eighth and last track. The catalogue has "Title 8" and the board
    // shows it in lower case, encoded after lowering. The fixed parts are taken from SongBoard, so
    // the check is about their order and the two encoded names.
    System::String* expected =
        System::String::Concat(SongBoard::SongBoardTextPrefix(),
                               GlyphOffsetEncoder::EncodeRange30000(ORVIX_STR("title 8")),
                               SongBoard::SongBoardTextMiddleA(), SongBoard::SongBoardTextMiddleB(),
                               GlyphOffsetEncoder::EncodeRange30000(ORVIX_STR("artist 8")),
                               SongBoard::SongBoardTextSuffix());
    EXPECT_EQ(ScriptStringToUTF8(expected), ScriptStringToUTF8(mesh->get_text()));

    // The gate board in mode 0 (not all done) shows the song before and
    // says the song is ready.
    EventMessenger<std::int32_t>::AddListener(
        EventNames::TrackSongReady(), NewRecorder("Ready", m_Log)->Callback<std::int32_t>());
    board->boardMode = 0;
    // Mode 0 shows the song before this one, so song 3 gives "title 2", while the event carries 3,
    // the song that is ready.
    RaceContext::songId = 3;
    board->Setup();
    EXPECT_NE(
        std::string::npos,
        ScriptStringToUTF8(mesh->get_text())
            .find(ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange30000(ORVIX_STR("title 2")))));
    EXPECT_EQ((Strings{"Ready(3)"}), Texts(m_Log));
}

// One gate segment serves every gate: after the last song of mode 0 its
// trigger is the finish, otherwise the loop gate that starts the next song.
TEST_F(TrackStreamerTest, TheGateBoardMakesItsTriggerTheFinishOnlyAfterTheLastSongOfModeZero)
{
    GameObject* boardObject = Keep(Make("Board"));
    GameObject* gateObject = Make("Gate", boardObject->get_transform());
    auto* gate = gateObject->AddComponent<GateTrigger>();
    ASSERT_NE(nullptr, gate);
    auto* board = boardObject->AddComponent<SongBoard>();
    // Stays 0 in all the cases. The mode that varies below is RaceContext::mode, a separate value.
    board->boardMode = 0;
    board->gateObject = gateObject;
    struct Case
    {
        int mode;
        bool allSongsDone;
        const char* tag;
    };
    // The finish case comes second on purpose: the cases after it show that Setup writes the tag
    // each time and turns a finish gate back into a loop gate, both when the mode is 1 and when
    // songs remain.
    for (const Case& c : {Case{0, false, "LoopGate"}, Case{0, true, "FinishGate"},
                          Case{1, true, "LoopGate"}, Case{0, false, "LoopGate"}})
    {
        RaceContext::mode = c.mode;
        RaceContext::allSongsDone = c.allSongsDone;
        board->Setup();
        EXPECT_EQ(c.tag, ScriptStringToUTF8(gate->tag)) << c.mode << " " << c.allSongsDone;
    }
}
} // namespace
