// What the boot and the content loading give a race on the race test scene,
// shared by the player tests that start one from its state: the save
// store's record of the song, the race controller with one racer, the
// effects table and the shop catalogue's racer, the song's clip, beat map
// (read through the shell's transport) and segments, the segment family
// filled, and the game's published instances. Inline, so the instances are
// written into the test program's copies of those class-wide fields, the
// ones some of the game's code reads in this process. Main thread, after
// the scene's first frame.
#pragma once

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace KelvandorTests
{
struct RaceOnTestScene
{
    // Given: the scene's game flow.
    Kelvandor::GameFlow* flow = nullptr;
    Kelvandor::ProgressManager* progress = nullptr;
    Kelvandor::SaveStore* store = nullptr;
    Kelvandor::TrackEntry* entry = nullptr;
    Kelvandor::RaceController* controller = nullptr;
    Kelvandor::RacerEntry* racerEntry = nullptr;
    // Only on a first start (StartTutorialOnTestScene).
    Kelvandor::PlayerStore* players = nullptr;
};

// The race test scene's two slabs, the song's segment list.
inline ScriptArray<Kelvandor::SegmentSpec*>* RaceSceneSongSpecs()
{
    auto* specs = ScriptArrayNew<Kelvandor::SegmentSpec*>(2);
    const char* names[2] = {"SlabA", "SlabB"};
    for (std::int32_t i = 0; i < 2; ++i)
    {
        specs->At(i) = ScriptNew<Kelvandor::SegmentSpec>();
        specs->At(i)->prefabName = ScriptStringNew(names[i]);
        specs->At(i)->count = 2 - i;
    }
    return specs;
}

// The race controller's theme and effect colours, the same as the game
// scene's: each differs from the others and from white, the tints' alphas
// low so the overlay's resting tint leaves the race visible. The race test
// scene's controller is made here, so its colours are set here too.
inline void ApplySceneColors(Kelvandor::RaceController& controller)
{
    using OrvixEngine::Color;
    const Color tints[3] = {{0.2f, 0.55f, 1.0f, 0.15f}, {1.0f, 0.35f, 0.8f, 0.15f}, {1.0f, 0.8f, 0.1f, 0.15f}};
    const Color texts[3] = {{0.35f, 0.85f, 1.0f, 1.0f}, {1.0f, 0.4f, 0.75f, 1.0f}, {1.0f, 0.85f, 0.25f, 1.0f}};
    controller.tintColors = ScriptArrayNew<Color>(3);
    controller.textColors = ScriptArrayNew<Color>(3);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        controller.tintColors->At(i) = tints[i];
        controller.textColors->At(i) = texts[i];
    }
    controller.baseColor = {0.6f, 1.0f, 0.7f, 0.8f};
    controller.obstacleFlashColor = {1.0f, 0.15f, 0.1f, 1.0f};
    controller.powerOverlayColor = {0.25f, 0.3f, 1.0f, 1.0f};
    controller.burstColor = {1.0f, 0.6f, 0.1f, 1.0f};
    controller.sparkColor = {0.85f, 0.45f, 1.0f, 1.0f};
    controller.shieldColor = {1.0f, 0.3f, 0.6f, 1.0f};
    controller.selectColour = {0.2f, 0.3f, 0.9f, 1.0f};
    controller.fullSegmentColour = {1.0f, 0.55f, 0.1f, 1.0f};
}

// The record's beat map 2 of song `songId` in mode 0, the racer's speed 0.5
// at scale 1 (a race speed of 20 + 20 x 0.5 x 1 = 30), no energy drain; the
// random state seeded with 7. Failures are fatal: check HasFatalFailure
// after the call.
inline void PrepareRaceOnTestScene(std::int32_t songId, RaceOnTestScene& race)
{
    using namespace Kelvandor;
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Race"));
    auto* store = holder->AddComponent<SaveStore>();
    SaveStore::Instance = store;
    store->data = ScriptNew<TrackSaveData>();
    store->data->entries = ScriptNew<RecordList<TrackEntry*>>();
    auto* entry = ScriptNew<TrackEntry>();
    entry->name = ScriptStringNew("Level1");
    entry->record0 = ScriptNew<TrackResult>();
    entry->record1 = ScriptNew<TrackResult>();
    entry->record0->beatMapNumber = 2;
    store->data->entries->Add(entry);
    auto* controller = holder->AddComponent<RaceController>();
    controller->noDrain = true;
    ApplySceneColors(*controller);
    // The chosen racer (catalogue index 0) and its tuning entry: the race
    // speed is 20 + 20 x 0.5 x 1 = 30.
    auto* progress = FindBehaviour<ProgressManager>("Progress");
    ASSERT_NE(nullptr, progress);
    auto* racerEntry = ScriptNew<RacerEntry>();
    racerEntry->id = ScriptStringNew("0");
    racerEntry->definition = ScriptNew<RacerDefinition>();
    racerEntry->definition->speed = 0.5f;
    racerEntry->definition->speedScale = 1.0f;
    racerEntry->definition->handling = 0.3f;
    controller->racerEntries = ScriptNew<RecordList<RacerEntry*>>();
    controller->racerEntries->Add(racerEntry);
    auto* bootHolder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Boot"));
    bootHolder->SetActive(false);
    BootLoader::instance = bootHolder->AddComponent<BootLoader>();
    BootLoader::instance->dataTable4 = ScriptNew<EffectsTable>();
    // The catalogue's racer list, whose first item is the chosen one.
    auto* catalogue = ScriptNew<ShopCatalogue>();
    catalogue->racers = ScriptNew<RecordList<RacerItem*>>();
    catalogue->racers->Add(ScriptNew<RacerItem>());
    catalogue->racers->get_Item(0)->id = ScriptStringNew("rcr_alpha");
    BootLoader::instance->dataTable3 = catalogue;
    // Its progress record, owned and selected as the boot's sync leaves it:
    // the carousel's index reaches the shop at the race start.
    auto* record = ScriptNew<RacerRecord>();
    record->id = catalogue->racers->get_Item(0)->id;
    record->owned = true;
    record->selected = true;
    ASSERT_NE(nullptr, progress->data);
    if (progress->data->racers == nullptr)
        progress->data->racers = ScriptNew<RecordList<RacerRecord*>>();
    progress->data->racers->Add(record);

    GameFlow* flow = race.flow;
    ASSERT_NE(nullptr, flow);
    auto* audio = flow->musicSource;
    ASSERT_NE(nullptr, audio);
    audio->RegisterSongClip(songId, audio->raceMusicSource->get_clip());
    TrackStreamer* track = flow->trackBuilder;
    ASSERT_NE(nullptr, track);
    track->RegisterSongSegments(songId, RaceSceneSongSpecs());
    PrefabPool* pool = PrefabPool::instance;
    ASSERT_NE(nullptr, pool);
    for (std::int32_t i = 0; i < pool->segmentEntries->Length(); ++i)
    {
        OrvixEngine::GameObject* prefab = pool->segmentEntries->At(i)->prefab;
        for (int n = 0; n < 2; ++n)
        {
            OrvixEngine::GameObject* copy = OrvixEngine::Object::Instantiate(prefab);
            copy->set_name(prefab->get_name());
            pool->DespawnSegment(copy);
        }
    }
    SongPlayer* player = flow->songPlayer;
    ASSERT_NE(nullptr, player);
    RaceContext::mode = 0;
    RaceContext::songId = songId;
    InstallIPhoneWWWFactory();
    player->LoadBeatMap(songId);
    const auto readBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player->beatMapTexts->ContainsKey(songId) && std::chrono::steady_clock::now() < readBy)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        StepFrames(1);
    }
    ASSERT_TRUE(player->beatMapTexts->ContainsKey(songId)) << "the beat map was not read";
    RacerController* racer = flow->racer;
    ASSERT_NE(nullptr, racer);
    // The published instances, written again from here: the test program's
    // copies of these class-wide fields are the ones some of the game's
    // code reads in this process.
    RacerController::instance = racer;
    ProgressManager::Instance = progress;
    TrackStreamer::instance = track;
    PrefabPool::instance = pool;
    GameFlow::instance = flow;
    RaceContext::raceController = controller;
    SaveStore::Instance = store;
    SeedRandomState(GetGlobalRandomState(), 7);
    race.progress = progress;
    race.store = store;
    race.entry = entry;
    race.controller = controller;
    race.racerEntry = racerEntry;
}

// The tutorial test scene: the race test scene started as on a first start.
// The race is prepared as above with what a new player races: the first
// racer of the game's tuning table (speed 0, a race speed of 20) and the
// game's meter tuning (three steps of 100, 10 per hit). The player store
// loads its record from the player's fresh preference folder (no first run
// done), and the game flow starts as the boot's hand-over starts it, which
// enters the tutorial race (state 0) and opens the tutorial panel. Failures
// are fatal.
inline void StartTutorialOnTestScene(std::int32_t songId, RaceOnTestScene& race)
{
    using namespace Kelvandor;
    PrepareRaceOnTestScene(songId, race);
    if (::testing::Test::HasFatalFailure())
        return;
    race.racerEntry->definition->speed = 0.0f;
    // The boot's race tuning table holds the meter section the hit effects
    // read (the combo popup's milestones); the race controller's copy of it.
    auto* meter = ScriptNew<MeterTuning>();
    meter->meterPerHit = 10;
    meter->multiplierStep = 0.1f;
    meter->comboPerLevel = 5;
    meter->comboMilestoneStep = 10;
    meter->meterLevels = ScriptNew<RecordList<std::int32_t>>();
    for (int i = 0; i < 3; ++i)
        meter->meterLevels->Add(100);
    meter->meterGrowth = 0.1f;
    meter->missPenaltyPercent = 2.0f;
    meter->obstaclePenaltyPercent = 50.0f;
    BootLoader::instance->dataTable2 = ScriptNew<RaceTuningTable>();
    BootLoader::instance->dataTable2->meter = meter;
    race.controller->unscaledMeterLevels = ScriptNew<RecordList<std::int32_t>>();
    race.controller->unscaledMeterLevels->AddRange(meter->meterLevels);
    RaceContext::meterPerHit = meter->meterPerHit;
    RaceContext::multiplierStep = meter->multiplierStep;
    RaceContext::comboPerLevel = meter->comboPerLevel;
    RaceContext::meterGrowth = meter->meterGrowth;
    RaceContext::missPenaltyPercent = meter->missPenaltyPercent;
    RaceContext::obstaclePenaltyPercent = meter->obstaclePenaltyPercent;
    auto* players = race.controller->get_gameObject()->AddComponent<PlayerStore>();
    ASSERT_NE(nullptr, players);
    PlayerStore::Instance = players;
    players->Load();
    ASSERT_NE(nullptr, players->data);
    ASSERT_FALSE(players->data->flagB) << "a first start has no first run done";
    race.players = players;
    race.flow->StartGame(!players->data->flagB);
}
} // namespace KelvandorTests
