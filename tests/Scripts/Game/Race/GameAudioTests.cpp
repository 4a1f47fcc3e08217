// The game audio's routing of every sound id, the effect loop, the timed
// loop's end, the music fades, song clips, the sound switch and the sounds
// of a gate passed and of the racer, over the audio module on the kit's
// manual output with the Debian sound files.
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GateTrigger.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"
#include "tests/Scripts/Game/Support/GameAudioSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::GameAudio;
using Kelvandor::RaceContext;
using ScriptClip = OrvixEngine::AudioClip;
using ScriptSource = OrvixEngine::AudioSource;

// Runs the game audio on an output that the tests step themselves, through ManualAudio. A test
// plays a sound, updates the manager and then reads the sources.
class GameAudioTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The kit opens the sound files through the engine's file system;
        // the sound theme's folder is the data folder.
        m_Sound.Start(kSoundThemeFolder);
        // A fatal assertion in a helper returns from that helper alone, so SetUp checks for it
        // here and stops before building on a sound system that did not start.
        ASSERT_FALSE(HasFatalFailure());
        // The running tweens are a static list that may hold some from an earlier test, which
        // could go on changing values during this one. The list can be null, hence the check.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        // Static and not otherwise reset in this fixture; left on, it would keep sound 22 from
        // starting.
        RaceContext::paused = false;
        m_Audio = MakeGameAudio(Keep(Make("Audio", nullptr, false)), m_Sound);
    }
    // The base goes first, so the objects that hold sources are destroyed while the sound system
    // is still running.
    void TearDown() override
    {
        GameScriptTest::TearDown();
        m_Sound.Stop();
    }

    ScriptClip* Clip(const char* file) { return m_Sound.Clip(file, 2, 1.0f); }

    ManualAudio m_Sound;
    GameAudio* m_Audio = nullptr;
};

// Each row names an entry method, an id, and the source and clip expected. Every row checks all
// six sources, so a sound on the wrong source, or on two, fails.
TEST_F(GameAudioTest, EverySoundIdGoesToItsSourceWithItsClipAndLoopFlag)
{
    // The entry method matters as much as the id: 13 plays through PlayRacerSound but not
    // PlaySound, and 21 through PlayLoopSound but not PlayGateSound.
    enum Op
    {
        Sound,
        Racer,
        Gate,
        Loop
    };
    // loop: -1 left as it was (set on beforehand), 0 off, 1 on; source null: nothing plays.
    struct Case
    {
        Op op;
        int id;
        // Pointers to members let the table name fields, which are looked up on the test's own
        // audio object when a row is checked.
        ScriptSource* GameAudio::*source;
        ScriptClip* GameAudio::*clip;
        int loop;
    };
    const Case cases[] = {
        {Sound, 0, &GameAudio::clickSource, &GameAudio::sound0Clip, -1},
        {Sound, 1, &GameAudio::clickSource, &GameAudio::sound1Clip, -1},
        {Sound, 2, &GameAudio::effectSource, &GameAudio::sound2Clip, 0},
        {Sound, 3, &GameAudio::effectSource, &GameAudio::sound3Clip, 0},
        {Sound, 4, nullptr, nullptr, 0},
        {Sound, 5, &GameAudio::screenSource, &GameAudio::sound5Clip, -1},
        {Sound, 6, &GameAudio::screenSource, &GameAudio::sound6Clip, -1},
        {Sound, 7, &GameAudio::effectSource, &GameAudio::sound7Clip, -1},
        {Sound, 9, nullptr, nullptr, 0},
        {Sound, 10, &GameAudio::screenSource, &GameAudio::sound10Clip, -1},
        {Sound, 11, &GameAudio::effectSource, &GameAudio::sound11Clip, 0},
        {Sound, 12, &GameAudio::effectSource, &GameAudio::sound12Clip, 0},
        {Sound, 13, nullptr, nullptr, 0},
        {Sound, 24, &GameAudio::effectSource, &GameAudio::sound24Clip, 0},
        {Sound, 25, &GameAudio::effectSource, &GameAudio::sound25Clip, 0},
        {Sound, 27, &GameAudio::effectSource, &GameAudio::sound27Clip, 0},
        {Sound, 28, &GameAudio::effectSource, &GameAudio::sound28Clip, 0},
        {Racer, 13, &GameAudio::effectSource, &GameAudio::sound13Clip, -1},
        {Racer, 14, &GameAudio::moveSource, &GameAudio::sound14Clip, -1},
        {Racer, 15, &GameAudio::moveSource, &GameAudio::sound15Clip, -1},
        {Racer, 16, &GameAudio::effectSource, &GameAudio::sound16Clip, -1},
        {Racer, 17, &GameAudio::effectSource, &GameAudio::sound17Clip, -1},
        {Racer, 18, &GameAudio::effectSource, &GameAudio::sound18Clip, -1},
        {Racer, 26, &GameAudio::moveSource, &GameAudio::sound26Clip, 0},
        {Racer, 19, nullptr, nullptr, 0},
        {Gate, 19, &GameAudio::gateSource, &GameAudio::sound19Clip, -1},
        {Gate, 20, &GameAudio::gateSource, &GameAudio::sound20Clip, -1},
        {Gate, 21, nullptr, nullptr, 0},
        {Loop, 21, &GameAudio::loopSource, &GameAudio::sound21Clip, 0},
        {Loop, 22, &GameAudio::loopSource, &GameAudio::sound22Clip, 1},
        {Loop, 23, &GameAudio::loopSource, &GameAudio::sound23Clip, 0},
        {Loop, 20, nullptr, nullptr, 0},
    };
    ScriptSource* all[] = {m_Audio->clickSource, m_Audio->screenSource, m_Audio->effectSource,
                           m_Audio->moveSource,  m_Audio->gateSource,   m_Audio->loopSource};
    for (const Case& c : cases)
    {
        // Names the failing row as method and id, so "3:22" is PlayLoopSound with 22.
        SCOPED_TRACE(std::to_string(c.op) + ":" + std::to_string(c.id));
        for (ScriptSource* source : all)
        {
            // Every source starts silent and without a clip, so nothing from the row before can
            // pass for this row's sound.
            source->Stop();
            source->set_clip(nullptr);
            // The flag starts as the opposite of what a row with 0 or 1 expects, so a method that
            // forgets to set it fails. For -1 it starts on and has to stay on.
            source->set_loop(c.loop != 1);
        }
        switch (c.op)
        {
        case Sound:
            m_Audio->PlaySound(c.id);
            break;
        case Racer:
            m_Audio->PlayRacerSound(c.id);
            break;
        case Gate:
            m_Audio->PlayGateSound(c.id);
            break;
        case Loop:
            m_Audio->PlayLoopSound(c.id);
            break;
        }
        // The manager is stepped by hand once between the call and the reads.
        m_Sound.Manager()->Update();
        for (ScriptSource* source : all)
        {
            // For a row with a null source this is false for all six, so each of them must be
            // silent and without a clip.
            const bool routed = c.source != nullptr && source == m_Audio->*c.source;
            EXPECT_EQ(routed, source->get_isPlaying());
            EXPECT_EQ(routed ? m_Audio->*c.clip : nullptr, source->get_clip());
            if (routed)
            {
                // -1 expects the true set beforehand, 0 expects it switched off, and 1 expects it
                // switched on from false.
                EXPECT_EQ(c.loop == -1 ? true : c.loop == 1, source->get_loop());
            }
        }
    }
}

TEST_F(GameAudioTest, SoundEightStartsLaterAndTwentyTwoWaitsOutThePause)
{
    // Whether a start is scheduled is read from the native source behind the script one, after a
    // manager update.
    auto scheduled = [this](ScriptSource* source)
    {
        m_Sound.Manager()->Update();
        return NativeFromScriptingWrapperChecked<::AudioSource>(source)
            ->GetManagerLinks()
            .m_HasScheduledStart;
    };
    // Sounds 7 and 8 share the effect source, so the check on 7 shows that the scheduled start
    // seen afterwards comes from 8.
    m_Audio->PlaySound(7);
    EXPECT_FALSE(scheduled(m_Audio->effectSource)) << "7 starts at once";
    m_Audio->PlaySound(8);
    EXPECT_EQ(m_Audio->sound8Clip, m_Audio->effectSource->get_clip());
    EXPECT_TRUE(scheduled(m_Audio->effectSource)) << "8 starts on the clock, later";

    RaceContext::paused = true;
    // While the race is paused the request leaves the loop source untouched: no clip is set and
    // the loop flag stays off.
    m_Audio->PlayLoopSound(22);
    EXPECT_EQ(nullptr, m_Audio->loopSource->get_clip());
    EXPECT_FALSE(m_Audio->loopSource->get_loop());
    // Static, so it is put back for whatever runs next.
    RaceContext::paused = false;
}

TEST_F(GameAudioTest, EffectLoopLeavesAPlayingSoundAndTimedLoopFollowsTheLastCall)
{
    // The effect loop shares its source with the one-shot effects, so starting it must not cut off
    // a sound that is still playing there.
    m_Audio->PlaySound(7);
    m_Audio->StartEffectLoop();
    EXPECT_EQ(m_Audio->sound7Clip, m_Audio->effectSource->get_clip());
    // Stops the source even though sound 7 and not the loop was on it, which leaves it free for
    // the next StartEffectLoop.
    m_Audio->StopEffectLoop();
    m_Sound.Manager()->Update();
    m_Audio->StartEffectLoop();
    EXPECT_EQ(m_Audio->effectLoopClip, m_Audio->effectSource->get_clip());
    EXPECT_TRUE(m_Audio->effectSource->get_loop());

    // Both calls use one source, and the later one decides the end. At 1.0 s the first call's 0.7
    // s has passed and the loop must still play; at 1.8 s the second's 1.7 s is over as well.
    m_Audio->PlayTimedLoop(0.7f);
    m_Audio->PlayTimedLoop(1.7f);
    RunSeconds(1.0);
    m_Sound.Manager()->Update();
    EXPECT_TRUE(m_Audio->timedLoopSource->get_isPlaying());
    EXPECT_TRUE(m_Audio->timedLoopSource->get_loop());
    RunSeconds(0.8);
    m_Sound.Manager()->Update();
    EXPECT_FALSE(m_Audio->timedLoopSource->get_isPlaying());
    // The end also clears the loop flag and does not merely stop the source.
    EXPECT_FALSE(m_Audio->timedLoopSource->get_loop());
}

TEST_F(GameAudioTest, FadesEndAfterTheirTime)
{
    // Both tracks start silent, so the fade to the menu music has nothing to fade out.
    m_Audio->raceMusicSource->set_volume(0.0f);
    m_Audio->menuMusicSource->set_volume(0.0f);
    m_Audio->FadeToMenuMusic();
    // Race music out is skipped at volume 0: only the menu music is tweened.
    EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(m_Audio->raceMusicSource));
    EXPECT_EQ(m_Audio->menuMusicClip, m_Audio->menuMusicSource->get_clip());
    // Long enough for a whole fade; the music's full volume is 0.8, not 1.
    RunSeconds(0.42);
    EXPECT_FLOAT_EQ(0.8f, m_Audio->menuMusicSource->get_volume());
    m_Sound.Manager()->Update();
    EXPECT_TRUE(m_Audio->menuMusicSource->get_isPlaying());

    // Now both sides have work to do: the menu track falls from 0.8 to 0 while the race track
    // rises from 0 to 0.8, within the same time.
    m_Audio->FadeToRaceMusic();
    RunSeconds(0.42);
    EXPECT_FLOAT_EQ(0.0f, m_Audio->menuMusicSource->get_volume());
    EXPECT_FLOAT_EQ(0.8f, m_Audio->raceMusicSource->get_volume());
}

TEST_F(GameAudioTest, SongClipsReplaceAndAMissingSongKeepsTheSourceClip)
{
    // Two clips under one id: the later registration replaces the earlier one, and SetSongClip
    // picks it up.
    ScriptClip* first = Clip("complete.oga");
    ScriptClip* second = Clip("message.oga");
    m_Audio->RegisterSongClip(3, first);
    m_Audio->RegisterSongClip(3, second);
    RaceContext::songId = 3;
    m_Audio->SetSongClip();
    EXPECT_EQ(3, m_Audio->GetCurrentSongId());
    EXPECT_EQ(second, m_Audio->raceMusicSource->get_clip());

    // Song 9 has no clip. The current song id still changes to 9, the source keeps the clip of
    // song 3, and one report names the missing id.
    ReportCapture reports;
    RaceContext::songId = 9;
    m_Audio->SetSongClip();
    EXPECT_EQ(9, m_Audio->GetCurrentSongId());
    EXPECT_EQ(second, m_Audio->raceMusicSource->get_clip());
    EXPECT_EQ(1, reports.CountContaining("9"));
    // The fixture does not reset the song id, so the test leaves it at 1.
    RaceContext::songId = 1;
}

TEST_F(GameAudioTest, WakeCollectsTheSourcesOfActiveChildren)
{
    EXPECT_EQ(m_Audio, static_cast<GameAudio*>(GameAudio::instance));
    ASSERT_NE(nullptr, m_Audio->allSources);
    // The click, screen, effect, move, gate, loop and timed loop sources and the two music sources
    // make nine.
    EXPECT_EQ(9, m_Audio->allSources->Length());
}
TEST_F(GameAudioTest, SoundSwitchMutesEverySourceAndIsSavedWithThePlayer)
{
    // Keeps the saved player in memory. It lives on this test's stack, so the global pointer to it
    // has to be cleared before the test returns.
    MemoryPreferences prefs;
    SetPreferenceStore(&prefs);
    // The store as the boot leaves it: woken, with its record.
    auto* store = Keep(Make("Store", nullptr, false))->AddComponent<Kelvandor::PlayerStore>();
    Kelvandor::PlayerStore::Instance = store;
    store->data = ScriptNew<Kelvandor::PlayerRecord>();
    // Reads the mute state from the native source, so the switch is checked where the sound is
    // played and not in the script object.
    auto muted = [this](std::int32_t index)
    {
        return NativeFromScriptingWrapperChecked<::AudioSource>(m_Audio->allSources->At(index))
            ->GetMute();
    };

    m_Audio->SetSoundEnabled(false);
    for (std::int32_t i = 0; i < m_Audio->allSources->Length(); ++i)
        EXPECT_TRUE(muted(i)) << i;
    // The record in memory and the stored text are both checked, as the switch has to save at once
    // and not leave that to a later save.
    EXPECT_FALSE(store->data->soundOn);
    EXPECT_NE(std::string::npos,
              ScriptStringToUTF8(Kelvandor::PlayerStore::ReadText()).find("\"soundOn\":false"));

    // A source un-muted behind the switch's back is muted again by a new song clip.
    m_Audio->allSources->At(3)->set_mute(false);
    m_Audio->RegisterSongClip(2, Clip("complete.oga"));
    EXPECT_TRUE(muted(3));

    m_Audio->SetSoundEnabled(true);
    EXPECT_FALSE(muted(0));
    EXPECT_TRUE(store->data->soundOn);
    // Both globals point at things that end with this test, the kept store and the local
    // preferences.
    Kelvandor::PlayerStore::Instance = nullptr;
    SetPreferenceStore(nullptr);
}

// A gate's trigger plays sound 18 for a racer part and sound 20 for another
// object, and no sound for another object while the shield is up.
TEST_F(GameAudioTest, ARacerPartPlaysEighteenAnotherObjectTwentyAndTheShieldSilencesTheOther)
{
    ReportCapture reports;
    auto* gate = Keep(Make("Gate"))->AddComponent<Kelvandor::GateTrigger>();
    gate->tag = Kelvandor::GateTrigger::LoopTag();
    // Both colliders are of the same type and stand on plain objects; the object's name is what
    // tells the racer's part from the chaser.
    auto* part = Keep(Make("RacerBody"))->AddComponent<OrvixEngine::BoxCollider>();
    auto* other = Keep(Make("Chaser"))->AddComponent<OrvixEngine::BoxCollider>();
    ASSERT_EQ(m_Audio, GameAudio::instance);
    // Past the first half second, which the trigger's guard measures from 0.
    RunSeconds(1.0);
    // Notes the answer first and then empties both sources, so the next check cannot be met by a
    // sound left from this one.
    auto heard = [this](ScriptSource* source, ScriptClip* clip)
    {
        m_Sound.Manager()->Update();
        const bool played = source->get_isPlaying() && source->get_clip() == clip;
        for (ScriptSource* s : {m_Audio->effectSource, m_Audio->gateSource})
        {
            s->Stop();
            s->set_clip(nullptr);
        }
        return played;
    };

    gate->OnTriggerEnter(part);
    EXPECT_TRUE(heard(m_Audio->effectSource, m_Audio->sound18Clip));
    // Lets more than the trigger's half second pass, so the next touch is not held back by its
    // guard. The same wait comes before the shielded touch.
    RunSeconds(0.6);
    gate->OnTriggerEnter(other);
    EXPECT_TRUE(heard(m_Audio->gateSource, m_Audio->sound20Clip));
    EXPECT_FALSE(m_Audio->effectSource->get_isPlaying());
    RunSeconds(0.6);
    RaceContext::shieldActive = true;
    // The same object as before with the shield up: the gate source stays silent where it has just
    // played sound 20.
    gate->OnTriggerEnter(other);
    EXPECT_FALSE(heard(m_Audio->gateSource, m_Audio->sound20Clip)) << "shielded: no gate sound";
    EXPECT_FALSE(m_Audio->gateSource->get_isPlaying());
    RaceContext::shieldActive = false;
}

// The racer's sounds on their sources: the lane move's 14 on the move
// source, an obstacle's 16 on the effect source, the boost's 21 and 1.4 s
// later the looping 22 on the loop source, which the boost's abort stops.
TEST_F(GameAudioTest, TheRacersLaneMoveObstacleAndBoostSoundsReachTheirSources)
{
    Kelvandor::RaceContext::inMenu = false;
    // Made inactive, so the collider, lane mover, boost hit box and definition are all in place
    // when SetActive wakes the racer.
    OrvixEngine::GameObject* holder = Keep(Make("Racer", nullptr, false));
    holder->AddComponent<OrvixEngine::BoxCollider>();
    holder->AddComponent<Kelvandor::PlayerLaneMover>();
    auto* racer = holder->AddComponent<Kelvandor::RacerController>();
    Make("RacerModel", holder->get_transform());
    racer->boostHitBox =
        Make("Boost", holder->get_transform())->AddComponent<OrvixEngine::BoxCollider>();
    racer->definition = ScriptNew<Kelvandor::RacerDefinition>();
    holder->SetActive(true);
    // Unlike the gate test's check, this one leaves the source running, because the boost's loop
    // source has to carry on from sound 21 to 22.
    auto heard = [this](ScriptSource* source, ScriptClip* clip)
    {
        m_Sound.Manager()->Update();
        return source->get_isPlaying() && source->get_clip() == clip;
    };

    racer->OnLaneLeft(0);
    EXPECT_TRUE(heard(m_Audio->moveSource, m_Audio->sound14Clip));
    auto* beat = ScriptNew<Kelvandor::BeatEvent>();
    // Kind 2 is what makes this touch an obstacle, answered with sound 16 on the effect source.
    beat->kind = 2;
    racer->OnBeatObjectTouched(Kelvandor::RacerParts::RacerPartA(), beat);
    EXPECT_TRUE(heard(m_Audio->effectSource, m_Audio->sound16Clip));

    racer->StartBoost();
    EXPECT_TRUE(heard(m_Audio->loopSource, m_Audio->sound21Clip));
    // Just past the 1.4 s after which the looping 22 takes over from 21 on the same source.
    RunSeconds(1.46);
    EXPECT_TRUE(heard(m_Audio->loopSource, m_Audio->sound22Clip));
    EXPECT_TRUE(m_Audio->loopSource->get_loop());
    // 22 loops and would not end by itself, so the abort has to stop it and clear the loop flag.
    racer->AbortBoost();
    EXPECT_FALSE(heard(m_Audio->loopSource, m_Audio->sound22Clip));
    EXPECT_FALSE(m_Audio->loopSource->get_loop());
    // The fixture's TearDown knows nothing of the racer, so its tweens, instance, listeners and
    // input handlers are cleared here, before the racer is destroyed.
    TweenKit::Tweens::KillTweensOf(racer->get_transform());
    Kelvandor::RacerController::instance = nullptr;
    Kelvandor::EventMessengerTable::listeners->Clear();
    Kelvandor::InputEvents::onLaneLeft = nullptr;
    Kelvandor::InputEvents::onLaneRight = nullptr;
    Kelvandor::InputEvents::onSwipeUp = nullptr;
    Kelvandor::InputEvents::onSwipeDown = nullptr;
    // Puts back the whole shared race state, including the menu flag cleared at the start.
    RaceContext::StaticCtor();
}
} // namespace
