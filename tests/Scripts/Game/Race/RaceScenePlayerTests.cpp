// The race test scene in the whole player: the described pool entries read
// back with their prefabs and fill the pool on wake, a pooled hit effect
// gives itself back after its delay of frames, and the game audio, wired to
// its sources and clips by the description, plays the menu music into SDL's
// disk device and a registered song clip on the race music source; the gate
// segment carries the loop gate's trigger, which the racer passes.
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GateTrigger.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/Game/Race/TextureSheetAnimator.h"
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Kelvandor::GameAudio;
using Kelvandor::PrefabPool;
using OrvixEngine::GameObject;

// A null string becomes "(null)", so a missing name fails the comparison with readable text
// instead of reaching the UTF-8 conversion.
std::string Text(System::String* text)
{
    return text == nullptr ? std::string("(null)") : ScriptStringToUTF8(text);
}

// A stored asset, not a scene object.
bool IsStoredAsset(OrvixEngine::Object* object)
{
    // The answer comes from the native object, found through the instance ID that both sides
    // share. An ID with no entry in the map counts as not stored.
    Object* native = FindObjectInInstanceIDMap(ScriptNullCheck(object)->GetInstanceID());
    return native != nullptr && native->IsPersistent();
}

// The quit request only sets a flag, so one more frame has to run for the player to act on it
// before its state is forgotten. Scene objects must not be used after this call; the tests then
// touch only their own locals and the output file.
void Quit()
{
    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}
} // namespace

TEST(RaceScenePlayer, DescribedPoolEntriesReadBackWithTheirPrefabsAndFillThePoolOnWake)
{
    // The player starts once per process, so each of these tests needs a process of its own. When
    // several run in one process, those after the first are skipped rather than failed.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    KelvandorTests::StartOnRaceScene();
    // A fatal assertion inside a helper returns only from that helper, so the test has to ask for
    // it here or it would go on without a scene.
    ASSERT_FALSE(HasFatalFailure());
    // Each frame now advances the game time by 1/30 s whatever the real clock does, so the frame
    // counts below stand for exact times.
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(2);

    auto* pool = KelvandorTests::FindBehaviour<PrefabPool>("PrefabPool");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(pool, PrefabPool::instance);
    ASSERT_NE(nullptr, pool->poolRoot);
    EXPECT_EQ(pool->get_gameObject(), pool->poolRoot);
    // The table is compared by index, so its order must match the scene's entries. Keys do not
    // identify a row: "tap" and "hold" each stand twice, with different prefabs. `count` is what
    // the entry asks for and `built` is what lies parked after waking; they differ only for
    // "bomb", which asks for 0 and gets 3.
    const struct
    {
        const char* key;
        const char* prefab;
        int count;
        int built;
    } entries[] = {
        {"tap", "BeatTap", 4, 4},
        {"hold", "BeatHold", 2, 2},
        {"swipe", "BeatSwipe", 2, 2},
        {"bomb", "BeatBomb", 0, 3},
        {"hit", "HitEffect", 3, 3},
        {"miss", "MissEffect", 2, 2},
        {"tap", "Beat_tap", 4, 4},
        {"hold", "Beat_hold", 4, 4},
        {"block", "Beat_block", 4, 4},
        {"wall", "Beat_wall", 4, 4},
        {"HitEffect_block", "HitEffect_block", 1, 1},
        {"HitEffect_wall", "HitEffect_wall", 1, 1},
        {"ComboPopup", "ComboPopup", 1, 1},
        {"gate", "GateSegment", 2, 2},
        {"tutorial", "TutorialSegment", 2, 2},
        {"runout", "GateSegmentRunout", 2, 2},
        {"SparkPrefab", "SparkPrefab", 2, 2},
        // The beat recorder's markers.
        {"HitEffect_tap", "HitEffect_tap", 2, 2},
        {"HitEffect_hold", "HitEffect_hold", 2, 2},
    };
    constexpr int kEntries = static_cast<int>(sizeof(entries) / sizeof(entries[0]));
    ASSERT_NE(nullptr, pool->generalEntries);
    // This and the length check on the free lists are fatal because the loop indexes both arrays
    // up to kEntries.
    ASSERT_EQ(kEntries, pool->generalEntries->Length());
    ASSERT_NE(nullptr, pool->generalFree);
    ASSERT_EQ(kEntries, pool->generalFree->Length());
    for (int i = 0; i < kEntries; ++i)
    {
        SCOPED_TRACE(entries[i].key);
        Kelvandor::PoolEntry* entry = pool->generalEntries->At(i);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(entries[i].key, Text(entry->key));
        EXPECT_EQ(entries[i].count, entry->count);
        ASSERT_TRUE(OrvixEngine::Object::op_Implicit(entry->prefab));
        EXPECT_EQ(entries[i].prefab, Text(entry->prefab->get_name()));
        EXPECT_TRUE(IsStoredAsset(entry->prefab)) << "the entry holds the prefab itself";
        PrefabPool::FreeList* parked = pool->generalFree->At(i);
        ASSERT_NE(nullptr, parked);
        ASSERT_EQ(entries[i].built, parked->get_Count());
        // A parked instance bears the prefab's plain name, is switched off, is a scene object
        // unlike the prefab in its entry, and hangs under the pool's root.
        for (GameObject* instance : *parked)
        {
            EXPECT_EQ(entries[i].prefab, Text(instance->get_name()));
            EXPECT_FALSE(instance->get_activeSelf());
            EXPECT_FALSE(IsStoredAsset(instance));
            EXPECT_EQ(pool->poolRoot->get_transform(), instance->get_transform()->get_parent());
        }
    }
    // The track's slabs: their lists start empty, filled by what is given back.
    ASSERT_NE(nullptr, pool->segmentEntries);
    EXPECT_EQ(2, pool->segmentEntries->Length());
    // Fatal, unlike the check above it, because the loop below indexes this array.
    ASSERT_EQ(2, pool->segmentFree->Length());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(0, pool->segmentFree->At(i)->get_Count());

    // The described TimedDespawn of the hit effect: back in its list after
    // its second of frames.
    GameObject* hit = pool->Spawn(ScriptStringNew("HitEffect"), false);
    ASSERT_NE(nullptr, hit);
    EXPECT_TRUE(hit->get_activeSelf());
    // Spawn was given the prefab's name, "HitEffect", while the entry's key is "hit". That entry
    // is index 4 of the table: it had 3 parked and one is now out, which leaves 2.
    EXPECT_EQ(2, pool->generalFree->At(4)->get_Count());
    KelvandorTests::StepFrames(29);
    EXPECT_TRUE(hit->get_activeSelf()) << "29 frames: 0.967 s";
    // 31 frames in all make 1.033 s. Going one frame beyond the 30 that make exactly one second
    // keeps float rounding from deciding the result.
    KelvandorTests::StepFrames(2);
    EXPECT_FALSE(hit->get_activeSelf());
    EXPECT_EQ(3, pool->generalFree->At(4)->get_Count());
    Quit();
}

TEST(RaceScenePlayer, MenuMusicReachesTheDiskDeviceAndARegisteredSongPlaysOnTheRaceSource)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    // The process ID keeps test processes that run at the same time from writing to the same file.
    const std::string output =
        ::testing::TempDir() + "race_scene_audio_" + std::to_string(getpid()) + ".raw";
    // Both variables must be set before the player starts, since SDL reads them when it opens the
    // audio device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    KelvandorTests::StartOnRaceScene();
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(1);

    auto* audio = KelvandorTests::FindBehaviour<GameAudio>("GameAudio");
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ(audio, GameAudio::instance);
    // Each source field holds the source of its child.
    const std::pair<OrvixEngine::AudioSource*, const char*> sources[] = {
        {audio->menuMusicSource, "MenuMusic"},
        {audio->raceMusicSource, "RaceMusic"},
        {audio->clickSource, "Click"},
        {audio->screenSource, "Screen"},
        {audio->effectSource, "Effect"},
        {audio->timedLoopSource, "TimedLoop"},
        {audio->moveSource, "Move"},
        {audio->gateSource, "Gate"},
        {audio->loopSource, "Loop"}};
    // Comparing the name of each source's object catches two fields wired to each other's source,
    // which a null check would let through.
    for (const auto& [source, name] : sources)
    {
        ASSERT_TRUE(OrvixEngine::Object::op_Implicit(source)) << name;
        EXPECT_EQ(name, Text(source->get_gameObject()->get_name()));
    }
    ASSERT_NE(nullptr, audio->allSources);
    EXPECT_EQ(9, audio->allSources->Length());
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(audio->menuMusicClip));
    EXPECT_EQ("alarm-clock-elapsed", Text(audio->menuMusicClip->get_name()));
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(audio->sound12Clip));
    EXPECT_EQ("complete", Text(audio->sound12Clip->get_name()));

    audio->FadeToMenuMusic();
    OrvixEngine::AudioSource* menu = audio->menuMusicSource;
    float menuTime = 0.0f;
    // Two clocks are waited for. At least 13 frames, 0.433 s of game time, carry the fade past its
    // 0.4 s; after that the loop goes on only until the source's play time has moved, for at most
    // 100 frames.
    for (int frame = 0; frame < 100 && (frame < 13 || menuTime <= 0.0f); ++frame)
    {
        PlayerRunFrame();
        // The play time moves as the audio device takes samples in real time, so every frame gives
        // it 10 ms, or about a second over the full 100 frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        menuTime = menu->get_time();
    }
    EXPECT_TRUE(menu->get_isPlaying());
    EXPECT_EQ(audio->menuMusicClip, menu->get_clip());
    EXPECT_GT(menuTime, 0.0f);
    EXPECT_FLOAT_EQ(0.8f, menu->get_volume()) << "faded in after 0.4 s";

    // A song's clip, registered, put on the race source and played.
    Kelvandor::RaceContext::songId = 7;
    audio->RegisterSongClip(7, audio->sound12Clip);
    // SetSongClip takes no argument: it finds the clip by RaceContext::songId, so the ID and the
    // registration under the same number must both come first.
    audio->SetSongClip();
    EXPECT_EQ(7, audio->GetCurrentSongId());
    OrvixEngine::AudioSource* race = audio->raceMusicSource;
    EXPECT_EQ(audio->sound12Clip, race->get_clip());
    audio->FadeToRaceMusic();
    race->Play();
    float raceTime = 0.0f;
    // The same wait as for the menu music: 13 frames for the fade, then on until the race source's
    // time moves.
    for (int frame = 0; frame < 100 && (frame < 13 || raceTime <= 0.0f); ++frame)
    {
        PlayerRunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        raceTime = race->get_time();
    }
    EXPECT_TRUE(race->get_isPlaying());
    EXPECT_GT(raceTime, 0.0f);
    EXPECT_FLOAT_EQ(0.8f, race->get_volume());
    EXPECT_FLOAT_EQ(0.0f, menu->get_volume()) << "the menu music faded out";
    // The player quits before the file is read, so the device is no longer writing to it.
    Quit();

    // The device wrote the mix as float samples: the music was heard.
    std::vector<float> heard;
    if (std::FILE* file = std::fopen(output.c_str(), "rb"))
    {
        float sample = 0.0f;
        // Reading stops at the end of the file and drops a last sample that is cut short. If the
        // file could not be opened, `heard` stays empty and the check below fails.
        while (std::fread(&sample, sizeof(sample), 1, file) == 1)
            heard.push_back(sample);
        std::fclose(file);
    }
    // The file and the variables are cleared before the assertions, so a failing one leaves
    // neither behind.
    std::remove(output.c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_FALSE(heard.empty());
    float loudest = 0.0f;
    for (float sample : heard)
        loudest = std::max(loudest, std::abs(sample));
    // A file full of zeros would pass the check for emptiness; this one asks for a peak above one
    // hundredth of full scale.
    EXPECT_GT(loudest, 0.01f);
}

// The gate segment as the track streamer spawns it: its board enables the
// gate's trigger, whose loop tag starts the song again; the racer carried
// through it is accepted once.
TEST(RaceScenePlayer, TheGateSegmentCarriesTheLoopGateTriggerThatTheRacerPasses)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    // SDL's dummy driver discards the sound, so the test needs no audio hardware and writes no
    // file.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KelvandorTests::StartOnRaceScene();
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(2);

    PrefabPool* pool = PrefabPool::instance;
    ASSERT_NE(nullptr, pool);
    GameObject* segment = pool->Spawn(ScriptStringNew("GateSegment"), false);
    ASSERT_NE(nullptr, segment);
    auto* board = segment->GetComponent<Kelvandor::SongBoard>();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(board));
    board->Setup();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(board->gateObject));
    EXPECT_EQ("Gate", Text(board->gateObject->get_name()));
    // The gate must be the child of this very instance; a reference still pointing into the prefab
    // would fail here.
    EXPECT_EQ(segment->get_transform(), board->gateObject->get_transform()->get_parent());
    auto* collider = board->gateObject->GetComponent<OrvixEngine::Collider>();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(collider));
    EXPECT_TRUE(collider->get_enabled());
    EXPECT_TRUE(collider->get_isTrigger());
    auto* gate = board->gateObject->GetComponent<Kelvandor::GateTrigger>();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(gate));
    // The tags are compared as text, so two separate string objects with the same content count as
    // equal.
    EXPECT_EQ(Text(Kelvandor::GateTrigger::LoopTag()), Text(gate->tag));

    // The gate 20 m ahead of the racer, which its runner carries through at
    // a metre a frame.
    auto* racer = KelvandorTests::FindBehaviour<Kelvandor::RacerController>("RacerBody");
    ASSERT_NE(nullptr, racer);
    OrvixEngine::Transform* runner = racer->get_transform()->get_parent();
    ASSERT_NE(nullptr, runner);
    const OrvixEngine::Vector3 start = racer->get_transform()->get_position();
    // The gate lies 80 m along its segment, so the segment goes 80 m behind the spot meant for the
    // gate. With the racer at z = 0 the segment stands at -60 and its gate at 20.
    segment->get_transform()->set_position(OrvixEngine::Vector3{0.0f, 0.0f, start.z + 20.0f - 80.0f});
    Kelvandor::RaceContext::paused = false;
    Kelvandor::RaceContext::raceOver = false;
    // Zero means "not passed yet", and the loop below relies on that to spot the first entry.
    EXPECT_EQ(0.0f, gate->lastTriggerTime);
    float acceptedAt = 0.0f;
    // The gate is 20 m away, so 40 steps of 1 m reach it about halfway and leave room for the
    // racer to come out behind it.
    for (int frame = 1; frame <= 40; ++frame)
    {
        OrvixEngine::Vector3 p = runner->get_position();
        p.z += 1.0f;
        runner->set_position(p);
        KelvandorTests::StepFrames(1);
        // Only the first accepted time is kept. A second accepted entry would move lastTriggerTime
        // on but not this copy, and the comparison after the loop would fail.
        if (acceptedAt == 0.0f && gate->lastTriggerTime > 0.0f)
            acceptedAt = gate->lastTriggerTime;
    }
    EXPECT_GT(acceptedAt, 0.0f) << "the racer passed the gate";
    EXPECT_EQ(acceptedAt, gate->lastTriggerTime) << "its two parts within 0.5 s: one entry";
    Quit();
}

// Each described track segment carries its animator over its two side rails
// and its sheet panel; the panel's material (the 2 x 2 sheet at half
// tiling) steps a cell at once when the pool hands the segment out, and a
// pulse stretches the rails.
TEST(RaceScenePlayer, TrackSegmentsPulseTheirRailsAndStepTheirSheetPanel)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KelvandorTests::StartOnRaceScene();
    ASSERT_FALSE(HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(2);

    PrefabPool* pool = PrefabPool::instance;
    ASSERT_NE(nullptr, pool);
    for (const char* name : {"SlabA", "SlabB"})
    {
        SCOPED_TRACE(name);
        GameObject* segment = pool->SpawnSegment(ScriptStringNew(name), true);
        ASSERT_NE(nullptr, segment);
        auto* animator = segment->GetComponent<Kelvandor::SegmentAnimator>();
        ASSERT_TRUE(OrvixEngine::Object::op_Implicit(animator));
        EXPECT_TRUE(animator->active) << "woken when handed out";
        ASSERT_NE(nullptr, animator->groups);
        ASSERT_EQ(1, animator->groups->Length());
        Kelvandor::ScaleGroup* group = animator->groups->At(0);
        ASSERT_EQ(2, group->targets->Length());
        for (std::int32_t i = 0; i < 2; ++i)
        {
            OrvixEngine::Transform* rail = group->targets->At(i);
            ASSERT_TRUE(OrvixEngine::Object::op_Implicit(rail));
            EXPECT_EQ(i == 0 ? "RailLeft" : "RailRight", Text(rail->get_name()));
            EXPECT_EQ(segment->get_transform(), rail->get_parent()) << "the instance's own rail";
        }
        ASSERT_EQ(1, animator->partEffects->Length());
        // The list holds a more general type; the cast gives null for an effect of another kind,
        // which the next line catches.
        auto* sheet = ScriptAs<Kelvandor::TextureSheetAnimator>(animator->partEffects->At(0));
        ASSERT_NE(nullptr, sheet);
        EXPECT_EQ(segment->get_transform(), sheet->get_transform()->get_parent());
        EXPECT_EQ(1, sheet->propertyCount);
        EXPECT_EQ(1, sheet->frame) << "the first cell at once";
        OrvixEngine::Material* material = sheet->sheetRenderer->get_sharedMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_NE(nullptr, material->GetTexture(ScriptStringNew("_MainTex"))) << "effect-2d.png";
        // The tiling is read from the native material's saved properties, where each texture slot
        // is filed under its property name's ID.
        auto* native =
            dynamic_cast<Orvix::Material*>(FindObjectInInstanceIDMap(material->GetInstanceID()));
        ASSERT_NE(nullptr, native);
        const auto& envs = native->GetSavedProperties().m_TexEnvs;
        const auto env = envs.find(GetPropertyNameID("_MainTex"));
        ASSERT_NE(envs.end(), env);
        EXPECT_EQ(0.5f, env->second.m_Scale.x) << "half tiling: one cell shown";
        EXPECT_EQ(0.5f, env->second.m_Scale.y);
        const OrvixEngine::Vector2 offset = material->GetTextureOffset(ScriptStringNew("_MainTex"));
        // Each cell of the 2 x 2 sheet is 0.5 wide, so frame 1 sits one cell across, 1 x 0.5 =
        // 0.5, with no vertical shift.
        EXPECT_EQ(0.5f, offset.x);
        EXPECT_EQ(0.0f, offset.y);

        animator->Pulse(0.2f, 1.0f);
        KelvandorTests::StepFrames(6); // 0.2 s: at the turn
        // Only the height grows at the turn, from 1 to 1.6, while the width stays at 1. The
        // tolerance covers the rounding of the summed frame times.
        EXPECT_NEAR(1.6f, group->targets->At(0)->get_localScale().y, 1e-3f) << "grow factor";
        EXPECT_EQ(1.0f, group->targets->At(0)->get_localScale().x);
        // 14 frames since the pulse, or 0.467 s, by which time the rail is back at its own height.
        // The first rail is checked at the turn and the second here, so both are seen to take
        // part.
        KelvandorTests::StepFrames(8);
        EXPECT_NEAR(1.0f, group->targets->At(1)->get_localScale().y, 1e-3f);
        EXPECT_NE(1, sheet->frame) << "the sheet went on stepping";
        pool->DespawnSegment(segment);
    }
    Quit();
}
