// One player frame of a race on the race test scene (song 1 playing, the
// beat objects placed ahead, the track streaming, the energy draining)
// beside the same scene's frame with the game's behaviours switched off and
// their routines stopped: what the engine's own frame costs for the same
// objects. The player starts once per process, so the race runs first and
// the baseline after it. The frames are paced at 60 a second in real time,
// outside the timing, so the music, the beats and the track keep their race
// pace; the times are the process's CPU time, the engine's threads included.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/Shell/PlayerPreferences.h"
#include "Platform/EAGL/GLContext.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using namespace Kelvandor;

constexpr int kSongId = 1;
constexpr float kSpawnDistance = 200.0f;
constexpr auto kFramePace = std::chrono::microseconds(16667);

std::string s_Folder;
GLContextHandle s_Context = 0;
int s_ExitStatus = -1;
RaceController* s_Controller = nullptr;
BeatObjectSpawner* s_Spawner = nullptr;
std::string s_Error;

bool Fail(const char* what)
{
    s_Error = what;
    return false;
}

void RecordExit(int status)
{
    s_ExitStatus = status;
}

void ReleaseContext()
{
    DestroyGLContext(s_Context);
    s_Context = 0;
}

System::Object* FindInstance(const char* gameObjectName, ScriptClass* klass)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        const Orvix::GameObject* owner = behaviour->GetGameObjectPtr();
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (owner != nullptr && instance != nullptr && behaviour->GetClass() == klass &&
            std::strcmp(owner->GetName(), gameObjectName) == 0)
            return reinterpret_cast<System::Object*>(instance);
    }
    return nullptr;
}

template <class T> T* Find(const char* gameObjectName)
{
    return static_cast<T*>(FindInstance(gameObjectName, ScriptClassOf<T>()));
}

// The race test scene's two slabs, the song's segment list.
ScriptArray<SegmentSpec*>* SongSpecs()
{
    auto* specs = ScriptArrayNew<SegmentSpec*>(2);
    const char* names[2] = {"SlabA", "SlabB"};
    for (std::int32_t i = 0; i < 2; ++i)
    {
        specs->At(i) = ScriptNew<SegmentSpec>();
        specs->At(i)->prefabName = ScriptStringNew(names[i]);
        specs->At(i)->count = 2 - i;
    }
    return specs;
}

// The player on the race test scene, then what the boot and the content
// loading give a race (as the race flow player test sets them), then the
// race's state: false with s_Error set when a step failed.
bool StartRace()
{
    char pattern[] = "/tmp/orvix-bench-race-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return Fail("no temporary folder");
    s_Folder = pattern;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetPlayerExitFunction(&RecordExit);
    SetReleaseDisplaysFunction(&ReleaseContext);
    const char* const arguments[] = {"bench_race_frame"};
    PlayerPreInit(1, arguments);
    if (!InstallPlayerPreferences(s_Folder + "/PlayerPreferences"))
        return Fail("no preferences");
    PlayerInitNoGraphics(ORVIX_RACE_SCENE_BUNDLE);
    GLContextDesc desc;
    desc.width = 64;
    desc.height = 48;
    s_Context = CreateGLContext(desc);
    if (s_ExitStatus != -1 || s_Context == 0 || !SetCurrentGLContext(s_Context))
        return Fail("the player did not start");
    PlayerInitGraphics();
    SetScreenSize(desc.width, desc.height);
    PlayerLoadFirstScene();
    if (s_ExitStatus != -1)
        return Fail("the race scene did not load");
    PlayerRunFrame();

    auto* flow = Find<GameFlow>("GameFlow");
    auto* progress = Find<ProgressManager>("Progress");
    s_Spawner = Find<BeatObjectSpawner>("BeatSpawner");
    if (flow == nullptr || progress == nullptr || s_Spawner == nullptr || flow->musicSource == nullptr ||
        flow->trackBuilder == nullptr || flow->songPlayer == nullptr || flow->racer == nullptr ||
        PrefabPool::instance == nullptr)
        return Fail("the race scene lacks its race objects");

    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Race"));
    auto* store = holder->AddComponent<SaveStore>();
    store->data = ScriptNew<TrackSaveData>();
    store->data->entries = ScriptNew<RecordList<TrackEntry*>>();
    auto* entry = ScriptNew<TrackEntry>();
    entry->name = ScriptStringNew("Level1");
    entry->record0 = ScriptNew<TrackResult>();
    entry->record1 = ScriptNew<TrackResult>();
    // The converted chart's densest band.
    entry->record0->beatMapNumber = 4;
    store->data->entries->Add(entry);
    s_Controller = holder->AddComponent<RaceController>();
    auto* racerEntry = ScriptNew<RacerEntry>();
    racerEntry->id = ScriptStringNew("0");
    racerEntry->definition = ScriptNew<RacerDefinition>();
    racerEntry->definition->speed = 0.5f;
    racerEntry->definition->speedScale = 1.0f;
    racerEntry->definition->handling = 0.3f;
    s_Controller->racerEntries = ScriptNew<RecordList<RacerEntry*>>();
    s_Controller->racerEntries->Add(racerEntry);
    auto* bootHolder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Boot"));
    bootHolder->SetActive(false);
    BootLoader::instance = bootHolder->AddComponent<BootLoader>();
    BootLoader::instance->dataTable4 = ScriptNew<EffectsTable>();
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
    if (progress->data == nullptr)
        return Fail("the progress manager has no data");
    if (progress->data->racers == nullptr)
        progress->data->racers = ScriptNew<RecordList<RacerRecord*>>();
    progress->data->racers->Add(record);

    GameAudio* audio = flow->musicSource;
    audio->RegisterSongClip(kSongId, audio->raceMusicSource->get_clip());
    TrackStreamer* track = flow->trackBuilder;
    track->RegisterSongSegments(kSongId, SongSpecs());
    PrefabPool* pool = PrefabPool::instance;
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
    RaceContext::mode = 0;
    RaceContext::songId = kSongId;
    InstallIPhoneWWWFactory();
    player->LoadBeatMap(kSongId);
    const auto readBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player->beatMapTexts->ContainsKey(kSongId) && std::chrono::steady_clock::now() < readBy)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        PlayerRunFrame();
    }
    if (!player->beatMapTexts->ContainsKey(kSongId))
        return Fail("the beat map was not read");
    // The published instances, written from this program's copies.
    RacerController::instance = flow->racer;
    ProgressManager::Instance = progress;
    TrackStreamer::instance = track;
    PrefabPool::instance = pool;
    GameFlow::instance = flow;
    RaceContext::raceController = s_Controller;
    SaveStore::Instance = store;
    SeedRandomState(GetGlobalRandomState(), 7);
    // The beats placed further ahead than the scene's 50 m, so that about
    // 40 beat objects are live at once, as on a busy song.
    RaceContext::spawnDistance = kSpawnDistance;
    flow->SwitchToState(2);
    if (RaceContext::stateId != 2)
        return Fail("the race state did not start");
    return true;
}

bool RaceRunning()
{
    static const bool started = StartRace();
    return started;
}

// Kept above empty so the drain runs every frame and never ends the race.
void TopUpEnergy()
{
    RaceContext::energy = s_Controller->energyMax > 0.0f ? s_Controller->energyMax : 1.0f;
}

void PacedFrames(benchmark::State& state)
{
    auto next = std::chrono::steady_clock::now();
    std::int64_t liveObjects = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        TopUpEnergy();
        next += kFramePace;
        std::this_thread::sleep_until(next);
        liveObjects += s_Spawner->spawnRoot->get_transform()->get_childCount();
        state.ResumeTiming();
        PlayerRunFrame();
    }
    state.counters["beat_objects"] =
        benchmark::Counter(static_cast<double>(liveObjects), benchmark::Counter::kAvgIterations);
    state.counters["music_time"] = RaceContext::musicTime.Get();
}

void BM_RaceFrame(benchmark::State& state)
{
    if (!RaceRunning())
    {
        state.SkipWithError(s_Error.c_str());
        return;
    }
    PacedFrames(state);
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Every behaviour of the game switched off, its routines and delayed calls
// stopped; the objects, the renderers and the playing song stay.
void SwitchOffGameBehaviours()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        ScriptingClassPtr klass = behaviour->GetClass();
        if (behaviour->GetInstance() == nullptr || klass == nullptr ||
            std::strcmp(klass->namespaceName, kGameNamespace) != 0)
            continue;
        auto* script = reinterpret_cast<OrvixEngine::MonoBehaviour*>(behaviour->GetInstance());
        script->StopAllCoroutines();
        script->CancelInvoke();
        script->set_enabled(false);
    }
}

void BM_EngineFrameBaseline(benchmark::State& state)
{
    if (!RaceRunning())
    {
        state.SkipWithError(s_Error.c_str());
        return;
    }
    static const bool switchedOff = (SwitchOffGameBehaviours(), true);
    (void)switchedOff;
    PacedFrames(state);
}
BENCHMARK(BM_EngineFrameBaseline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The player quits as the shell quits it, so no engine thread outlives
    // what the exit-time destructors free.
    if (IsEngineInitialised())
    {
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        PlayerShutdown();
    }
    if (!s_Folder.empty())
        std::system(("rm -rf '" + s_Folder + "'").c_str());
    return 0;
}
