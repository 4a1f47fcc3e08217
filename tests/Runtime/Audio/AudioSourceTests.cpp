// Audio sources on the kit's manual output (48 kHz): settings pushed to the
// voices, playback on the DSP clock, pause, time, one-shots, routing and the
// 3-D update, with a stand-in rigid body class behind the physics interface.
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "tests/Runtime/Audio/AudioSceneSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace AudioTestSupport;

namespace
{
// Plays sources without a sound card and checks what arrives at each stage: the source's own
// fields, the parameter buffers of its voices, the kit's channels and groups, and finally the
// samples. Play makes a main voice and puts the source on the scheduled list, the manager's Update
// starts the voice and puts the source on the active list, BindVoices gives voices their kit
// channels, and Mix moves the DSP clock on in blocks. Tests follow that order and stop short of a
// step when they look at the state before it.
class AudioSourceTest : public AudioSceneTest
{
};

// ---------------------------------------------------------------------------
// Settings

TEST_F(AudioSourceTest, NewSourceIs3DAndResetSourceIs2D)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    // Ends the test here if the curve has no key, because GetKey(0) in the next check relies on
    // one.
    ASSERT_EQ(1, source.GetSpatialBlendCurve().GetKeyCount());
    EXPECT_EQ(1.0f, source.GetSpatialBlendCurve().GetKey(0).value);
    EXPECT_EQ(0, source.GetRolloffCurve().GetKeyCount()) << "a new source has no rolloff keys";
    // Moved away from 1 first, so that the 1 read after Reset must come from Reset.
    source.m_Volume = 0.2f;
    source.Reset();
    EXPECT_EQ(0.0f, source.GetSpatialBlendCurve().GetKey(0).value);
    EXPECT_EQ(1.0f, source.m_Volume);
    EXPECT_EQ(2, source.GetRolloffCurve().GetKeyCount());
    EXPECT_EQ(1.0f, source.GetReverbZoneMixCurve().GetKey(0).value);
}

TEST_F(AudioSourceTest, RunTimeSettersApplyTheirOwnLimits)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    source.SetMinDistance(10.0f);
    // The maximum asked for lies below the minimum of 10, so it is raised to 10 instead of being
    // kept at 5.
    source.SetMaxDistance(5.0f);
    EXPECT_EQ(10.0f, source.GetMaxDistance()) << "at least the minimum, nothing added";
    source.SetMinDistance(-1.0f);
    EXPECT_EQ(0.0f, source.GetMinDistance());
    // Pitch keeps a value that large, while the setters below hold theirs to a range: volume 2
    // becomes 1 and Doppler level 9 becomes 5.
    source.SetPitch(4.0f);
    EXPECT_EQ(4.0f, source.GetPitch()) << "no upper limit at run time";
    // Priorities are held to 0 to 256 with both ends included, so 300 becomes 256 and -3 becomes
    // 0.
    source.SetPriority(300);
    EXPECT_EQ(256, source.GetPriority());
    source.SetPriority(-3);
    EXPECT_EQ(0, source.GetPriority());
    source.SetVolume(2.0f);
    EXPECT_EQ(1.0f, source.GetVolume());
    source.SetDopplerLevel(9.0f);
    EXPECT_EQ(5.0f, source.GetDopplerLevel());
}

TEST_F(AudioSourceTest, RefusedPitchesWarnEachWithItsOwnText)
{
    AudioClip& clip = StartWithBell();
    // With this format and kCompressedInMemory the clip cannot be played backwards, so a pitch of
    // -1 is refused while it is set. Changing the load type alone, at the end of the test, is
    // enough to have the same pitch accepted.
    clip.m_CompressionFormat = 2;
    clip.m_LoadType = SampleClip::kCompressedInMemory;
    struct Case
    {
        float pitch;
        AudioClip* clip;
        const char* warning;
    };
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), nullptr, "pitch to infinite value in AudioSource::SetPitch"},
        {-std::numeric_limits<float>::infinity(), nullptr, "pitch to infinite value in AudioSource::SetPitch"},
        {std::nanf(""), nullptr, "pitch to NaN value in AudioSource::SetPitch"},
        {-1.0f, &clip, "pitch to a negative value in AudioSource::SetPitch ignored! This is only supported"},
        {-1.0f, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        AudioSource& source = MakeSource(c.clip);
        // Gives the source a valid pitch to fall back on: a refused value must leave 1.5 in place,
        // and the accepted -1 must replace it.
        source.SetPitch(1.5f);
        const std::size_t logged = m_Log.Messages().size();
        // Messages of earlier cases stay in the log, so the check is for one more than before. The
        // two infinities share a text, and the second of them takes the count from 1 to 2.
        const int warned = c.warning != nullptr ? CountMessages(c.warning) : 0;
        source.SetPitch(c.pitch);
        if (c.warning != nullptr)
        {
            EXPECT_EQ(warned + 1, CountMessages(c.warning)) << c.pitch;
            EXPECT_EQ(1.5f, source.GetPitch()) << "refused";
        }
        else
        {
            EXPECT_EQ(logged, m_Log.Messages().size());
            EXPECT_EQ(c.pitch, source.GetPitch()) << "a negative pitch without a clip applies";
        }
    }
    clip.m_LoadType = SampleClip::kDecompressOnLoad;
    AudioSource& decoded = MakeSource(&clip);
    decoded.SetPitch(-1.0f);
    EXPECT_EQ(-1.0f, decoded.GetPitch()) << "decompressed at load: backwards works";
}

TEST_F(AudioSourceTest, SettersReachTheMainVoiceAndEveryOneShot)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    source.PlayOneShot(clip, 0.5f);
    ASSERT_TRUE(source.GetMainChannel());
    ASSERT_EQ(1, source.GetOneShotCount());
    const SoundChannel& main = source.GetMainChannel();
    const SoundChannel& oneShot = source.GetOneShotChannel(0);
    source.SetVolume(0.3f);
    source.SetPitch(2.0f);
    source.SetLoop(true);
    source.SetMute(true);
    source.SetPriority(7);
    source.SetDopplerLevel(2.0f);
    source.SetMaxDistance(40.0f);
    // No manager update runs between the setters and these reads, so the values must have been
    // pushed to both voices by the setters themselves.
    for (const SoundChannel* voice : {&main, &oneShot})
    {
        EXPECT_EQ(0.3f, (*voice)->m_Volume);
        EXPECT_EQ(2.0f, (*voice)->m_Pitch);
        const SoundChannelInstance::ParameterBuffer& buffer = (*voice)->GetParameterBuffer();
        EXPECT_TRUE(buffer.mute);
        EXPECT_EQ(7, buffer.priority);
        EXPECT_EQ(2.0f, buffer.dopplerlevel);
        EXPECT_EQ(40.0f, buffer.maxDist);
        // The minimum distance is not set in this test and must stay at 1 while the maximum
        // changes.
        EXPECT_EQ(1.0f, buffer.minDist);
    }
    EXPECT_TRUE(main->GetParameterBuffer().loop);
    EXPECT_FALSE(oneShot->GetParameterBuffer().loop) << "one-shots never loop";
    // The one-shot's own scale is kept apart from the source's volume: the voice holds 0.3 as
    // volume and 0.5 as scale, so SetVolume does not overwrite what PlayOneShot was given.
    EXPECT_EQ(0.5f, oneShot->m_OneShotVolumeScale);
    EXPECT_EQ(1u, oneShot->m_Flags & 1u);
}

// ---------------------------------------------------------------------------
// Playback

TEST_F(AudioSourceTest, PlayingFromPlayOnUnlessPausedAndWhileAOneShotExists)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    EXPECT_FALSE(source.IsPlaying());
    source.Play();
    EXPECT_TRUE(source.IsPlaying()) << "before the manager's update";
    // Play has only queued the source so far. IsPlaying does not wait for the update that starts
    // the voice.
    EXPECT_TRUE(source.GetManagerLinks().m_ScheduledNode.IsInList());
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    source.UnPause();
    m_Manager->Update();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.GetManagerLinks().m_ActiveNode.IsInList());
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());
    source.PlayOneShot(clip, 1.0f);
    // PlayOneShot makes no main voice after the full stop, so the IsPlaying below rests on the
    // one-shot alone.
    EXPECT_FALSE(source.GetMainChannel());
    EXPECT_TRUE(source.IsPlaying()) << "a one-shot record exists";
}

TEST_F(AudioSourceTest, DelayedStartsBeginTheirTicksAfterTheUpdatesClock)
{
    AudioClip& clip = StartWithBell();
    struct Case
    {
        double delay;
        std::uint64_t ticks;
        bool scheduled;
    };
    // A negative delay counts in seconds, and its size times 48000 gives the ticks: -1.0 becomes
    // 48000 and -0.5 becomes 24000. A delay of 0 sets no start tick, so StartTick reads 0 for it.
    const Case cases[] = {{-1.0, 48000, true}, {-0.5, 24000, true}, {0.0, 0, false}};
    for (const Case& c : cases)
    {
        AudioSource& source = MakeSource(&clip);
        source.Play(c.delay);
        // Moves the clock between Play and the update. A start counted from the Play call would
        // come out 2 * 1024 = 2048 ticks too early, so this tells the two clocks apart.
        Mix(2);
        const std::uint64_t clock = m_Manager->GetDSPClock();
        m_Manager->Update();
        ASSERT_TRUE(source.GetMainChannel());
        EXPECT_EQ(c.scheduled, source.GetManagerLinks().m_HasScheduledStart) << c.delay;
        EXPECT_EQ(c.scheduled ? clock + c.ticks : 0u, StartTick(source.GetMainChannel())) << c.delay;
        EXPECT_TRUE(source.GetManagerLinks().m_ActiveNode.IsInList()) << "joins the active list";
        EXPECT_FALSE(source.GetMainChannel()->m_Paused) << "started by the update";
        source.Stop(true);
    }
}

TEST_F(AudioSourceTest, PauseShiftsAScheduledStartByThePausedTicks)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play(-1.0);
    Mix(1);
    m_Manager->Update();
    const std::uint64_t start = StartTick(source.GetMainChannel());
    // A clock of 0 would mean "no pause seen".
    ASSERT_NE(0u, m_Manager->GetDSPClock());
    m_Manager->SetPlayerPause(true);
    EXPECT_TRUE(source.GetMainChannel()->m_Paused);
    Mix(3);
    m_Manager->SetPlayerPause(false);
    // Three blocks of 1024 frames were mixed during the pause, so the start moves back by 3072
    // ticks and the wait that was left before it stays the same.
    EXPECT_EQ(start + 3 * 1024, StartTick(source.GetMainChannel()));
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);

    // The shift carries from the low word into the high word.
    SoundChannelInstance& voice = *source.GetMainChannel().Get();
    // The low word 0xfffffc00 is 1024 short of 2^32. The two blocks mixed during the pause add
    // 2048, so the low word wraps to 0x400 and the high word goes from 0 to 1. Adding to the low
    // word alone would lose that carry and put the start far in the past.
    voice.setDelay(AudioKit::kDelayDSPClockStart, 0, 0xfffffc00u);
    m_Manager->SetPlayerPause(true);
    Mix(2);
    m_Manager->SetPlayerPause(false);
    EXPECT_EQ(0xfffffc00ull + 2 * 1024, StartTick(source.GetMainChannel()));
}

TEST_F(AudioSourceTest, PlayRestartsAPlayingSourceAndResumesAPausedOne)
{
    AudioClip& clip = StartWithBell();
    // Fixes the rate that SetTime converts with: 0.25 s at 48000 is sample 12000, the start
    // position expected after the restart below.
    clip.m_Frequency = 48000;
    AudioSource& source = MakeSource(&clip);
    source.PlayOneShot(clip, 1.0f);
    source.SetTime(0.25f);
    source.Play();
    // Copies the handle, not the voice. It turns false once its voice is stopped, which is how the
    // test later sees that Play replaced the voice.
    const SoundChannel first = source.GetMainChannel();
    // A second Play before the update finds the voice not started: it resumes.
    source.Play(-1.0);
    EXPECT_EQ(first, source.GetMainChannel());
    // After the update and BindVoices the main voice is really playing, so the next Play takes the
    // restart path, where the Play before met a voice that was not started and kept it.
    m_Manager->Update();
    BindVoices();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->m_Paused);

    source.Play();
    EXPECT_FALSE(first) << "the playing main voice was stopped";
    ASSERT_TRUE(source.GetMainChannel());
    // The start sample set before the first Play still holds for the restart; the voice does not
    // go on from where the old one was.
    EXPECT_EQ(12000u, source.GetMainChannel()->GetParameterBuffer().position_pcm) << "from the start sample";
    EXPECT_EQ(1, source.GetOneShotCount()) << "one-shots continue";

    m_Manager->Update();
    BindVoices();
    const SoundChannel second = source.GetMainChannel();
    // Pausing first sends the next Play down the resume path: the same voice goes on, where the
    // Play above replaced it.
    source.Pause();
    source.Play();
    EXPECT_EQ(second, source.GetMainChannel()) << "a paused voice resumes";
    EXPECT_FALSE(source.GetManagerLinks().m_ScheduledNode.IsInList()) << "and is not scheduled again";
    EXPECT_FALSE(second->m_Paused);
}

TEST_F(AudioSourceTest, TimeIsTheStartSampleBeforePlayAndWholeMillisecondsAfter)
{
    AudioClip& clip = StartWithBell();
    clip.m_Frequency = 48000;
    AudioSource& source = MakeSource(&clip);
    source.SetTime(0.123456f);
    // The time is cut to a whole sample: 0.123456 s at 48 kHz is 5925.888, so sample 5925, and
    // GetTime then answers 5925 / 48000 = 0.1234375 s instead of the value passed in.
    const std::uint32_t sample = static_cast<std::uint32_t>(48000.0f * 0.123456f);
    EXPECT_EQ(static_cast<float>(sample) / 48000.0f, source.GetTime());
    source.Play();
    EXPECT_EQ(sample, source.GetMainChannel()->GetParameterBuffer().position_pcm);
    m_Manager->Update();
    BindVoices();
    Mix(10);
    const float time = source.GetTime();
    EXPECT_GT(time, 0.123f);
    // Rounding to three decimals must change nothing. The 0.1234375 s read before Play would fail
    // this, since it rounds to 0.123.
    EXPECT_FLOAT_EQ(std::round(time * 1000.0f) / 1000.0f, time) << "whole milliseconds";

    source.SetTime(-1.0f);
    // Starts at 1, so the 0 expected below must have been written by GetPositionMS.
    std::uint32_t ms = 1;
    ASSERT_EQ(AudioKit::kResultOK, source.GetMainChannel()->GetPositionMS(&ms));
    EXPECT_EQ(0u, ms) << "a negative time positions at 0";

    AudioSource& silent = MakeSource(nullptr);
    EXPECT_EQ(0.0f, silent.GetTime()) << "no clip, no voice";
}

TEST_F(AudioSourceTest, OneShotsStopAndRemovalFollowTheirRecords)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    m_Manager->Update();
    source.Pause();
    source.PlayOneShot(clip, 1.0f);
    EXPECT_FALSE(source.GetMainChannel()->m_Paused) << "a one-shot resumes the paused main voice";

    // Stop(false) ends the main voice alone, and the source keeps its place on the active list
    // while the one-shot goes on. Stop(true) further down ends both and takes the source off both
    // lists.
    source.Stop(false);
    EXPECT_FALSE(source.GetMainChannel());
    EXPECT_EQ(1, source.GetOneShotCount()) << "one-shots keep playing";
    EXPECT_TRUE(source.GetManagerLinks().m_ActiveNode.IsInList());

    source.SetAudioClip(&clip);
    EXPECT_EQ(1, source.GetOneShotCount()) << "the same clip stops nothing";

    source.Stop(true);
    EXPECT_EQ(0, source.GetOneShotCount());
    EXPECT_FALSE(source.GetManagerLinks().m_ActiveNode.IsInList());
    EXPECT_FALSE(source.GetManagerLinks().m_ScheduledNode.IsInList());

    source.PlayOneShot(clip, 1.0f);
    // Null differs from the clip that is set, so it counts as a change of clip and stops the
    // one-shot too, although that was started with a clip of its own.
    source.SetAudioClip(nullptr);
    EXPECT_EQ(0, source.GetOneShotCount()) << "another clip stops everything";
}

TEST_F(AudioSourceTest, EndedVoicesLeaveTheSourceInTheActiveList)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    m_Manager->Update();
    BindVoices();
    const float seconds = clip.GetLength() + 0.5f;
    // Turns the clip's length plus half a second into blocks of 1024 frames. The cast drops a part
    // of a block, at most about 21 ms, which the extra half second covers, so both voices have run
    // out before the update.
    Mix(static_cast<int>(seconds * 48000.0f / 1024.0f));
    m_Manager->Update();
    EXPECT_FALSE(source.GetMainChannel());
    EXPECT_EQ(0, source.GetOneShotCount());
    // Running out differs from Stop(true): the voice records are gone, but the source stays on the
    // active list.
    EXPECT_TRUE(source.GetManagerLinks().m_ActiveNode.IsInList());
}

TEST_F(AudioSourceTest, PlayWarnsForADisabledSourceAndForNothingToPlay)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.SetEnabled(false);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    // One warning comes from Play and one from PlayOneShot, so both have to check the enabled
    // state.
    EXPECT_EQ(2, CountMessages("Can not play a disabled audio source"));
    EXPECT_FALSE(source.IsPlaying());

    // The source gets a name of its own because the warning quotes the object's name in brackets.
    AudioSource& empty = MakeSource(nullptr, false, "Empty");
    empty.Play();
    EXPECT_EQ(1, CountMessages("Only custom filters can be played. Please add a custom filter or an audioclip "
                               "to the audiosource (Empty)."));
    EXPECT_FALSE(empty.IsPlaying());
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenEnabledAndDisablingReleasesTheGroups)
{
    AudioClip& clip = StartWithBell();
    // No Play is called here: attaching the component to an active game object is enough to start
    // a source that plays on awake, and its groups are made along the way.
    AudioSource& source = MakeSource(&clip, true);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.GetDryGroup());
    source.SetEnabled(false);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.GetDryGroup());
    EXPECT_FALSE(source.GetWetGroup());
    EXPECT_FALSE(source.GetManagerLinks().m_ActiveNode.IsInList());
}

TEST_F(AudioSourceTest, DestroyingAPlayingSourceStopsItsVoicesAndLeavesTheLists)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    // Builds up a source with a main voice, a one-shot and a delayed Play made after the update,
    // so that its destruction has both voices and list places to clear up.
    source.Play();
    m_Manager->Update();
    source.PlayOneShot(clip, 1.0f);
    source.Play(-1.0);
    // The handles are copied first because the source cannot be asked for them once it is
    // destroyed. They must turn false by themselves when their voices stop.
    const SoundChannel main = source.GetMainChannel();
    const SoundChannel oneShot = source.GetOneShotChannel(0);
    ASSERT_TRUE(main && oneShot);
    // Fetched before the destruction as well, since the source reference dangles afterwards while
    // the game object lives on.
    Orvix::GameObject& gameObject = *source.GetGameObjectPtr();
    DestroyObjectNow(&source);
    EXPECT_EQ(1, gameObject.GetComponentCount()) << "only the Transform is left";
    EXPECT_FALSE(main);
    EXPECT_FALSE(oneShot);
    EXPECT_TRUE(m_Manager->GetActiveSources().IsEmpty());
    EXPECT_TRUE(m_Manager->GetScheduledSources().IsEmpty());
    // One more update and two more blocks would run into the freed source if a list or a voice
    // still pointed to it.
    m_Manager->Update();
    Mix(2);
}

TEST_F(AudioSourceTest, OutputDataIsTheDryGroupsSignalAndZerosWithoutIt)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    // Filled with 5, so the zeros expected below must be written by GetOutputData and cannot be
    // left over from the start.
    std::vector<float> samples(256, 5.0f);
    source.GetOutputData(samples.data(), 256, 0);
    EXPECT_EQ(std::vector<float>(256, 0.0f), samples) << "no group yet";
    // Taking all keys from the blend curve and then calling CheckConsistency makes the source 2-D,
    // so the level measured below does not depend on a distance.
    source.GetSpatialBlendCurve().AssignKeys(nullptr, 0);
    source.CheckConsistency();
    source.Play();
    m_Manager->Update();
    // The group keeps its output from the first question on.
    source.GetOutputData(samples.data(), 256, 0);
    Mix(4);
    source.GetOutputData(samples.data(), 256, 1);
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.01f);
}

// ---------------------------------------------------------------------------
// Routing and 3-D

TEST_F(AudioSourceTest, SpatializeWarnsAtEveryEnsureAndApplyAndStillPlays3D)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    // Set on the field itself, so no setter runs and the first warning counted below comes from
    // EnsureChannelGroups.
    source.m_Spatialize = true;
    const char* const warning = "Failed to initialize spatializer. No plugin has been selected.";
    source.EnsureChannelGroups();
    EXPECT_EQ(1, CountMessages(warning));
    source.ApplySettings();
    EXPECT_EQ(2, CountMessages(warning));
    source.Play();
    // Play must add at least one warning to the two so far; how many it adds is left open.
    EXPECT_GE(CountMessages(warning), 3);
    EXPECT_EQ(1.0f, source.GetMainChannel()->GetParameterBuffer().panlevel) << "fully 3-D";
}

TEST_F(AudioSourceTest, CurvesAreReadAtDistanceOverMaxDistance)
{
    StartManager();
    AudioSource& source = MakeSource(nullptr);
    AnimationCurve line;
    line.AddKey(Keyframe(0.0f, 0.0f));
    line.AddKey(Keyframe(1.0f, 1.0f));
    AnimationCurve single;
    single.AddKey(Keyframe(0.3f, 0.7f));
    struct Case
    {
        AnimationCurve* curve;
        float maxDistance;
        float distance;
        float expected;
    };
    // The curve is read at distance / maximum, so 50 of 100 reads the line at 0.5. A single key
    // gives its 0.7 at both distances tried. For a maximum of 0 or below the line gives its start
    // value 0, where a plain 50 / 0 would run to the far end and give 1.
    const Case cases[] = {
        {&line, 100.0f, 0.0f, 0.0f},   {&line, 100.0f, 50.0f, 0.5f},  {&line, 100.0f, 100.0f, 1.0f},
        {&single, 100.0f, 0.0f, 0.7f},
        {&single, 100.0f, 80.0f, 0.7f}, {&line, 0.0f, 50.0f, 0.0f},    {&line, -1.0f, 50.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Written to the field because SetMaxDistance would raise 0 and -1 to the minimum
        // distance, and those cases would be lost.
        source.m_MaxDistance = c.maxDistance;
        EXPECT_NEAR(c.expected, source.ReadCurveAtDistance(*c.curve, c.distance), 1e-6f)
            << c.maxDistance << " " << c.distance;
    }
}

TEST_F(AudioSourceTest, ReverbMixAndSpreadBecomeRoomLevelsAndDegrees)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    SoundChannelInstance& voice = *source.GetMainChannel().Get();
    struct ReverbCase
    {
        float mix;
        bool bypass;
        int room;
    };
    // Levels are in hundredths of a decibel: a mix of 0.5 gives 2000 * log10(0.5), about -602, and
    // 1.0 gives 0. A mix of 0 has no logarithm and takes the floor of -10000, and so does a
    // bypassed source, even at full mix. The top mix of 1.1 gives 1000.
    const ReverbCase reverbCases[] = {
        {1.1f, false, 1000}, {1.0f, false, 0}, {0.5f, false, -602}, {0.0f, false, -10000}, {1.0f, true, -10000}};
    for (const ReverbCase& c : reverbCases)
    {
        // A single key makes the curve flat, so the distance of 3 passed below has no effect on
        // the result.
        const Keyframe key(0.0f, c.mix);
        source.GetReverbZoneMixCurve().AssignKeys(&key, 1);
        source.m_BypassReverbZones = c.bypass;
        source.ApplyReverbZoneMix(voice, 3.0f);
        EXPECT_EQ(c.room, voice.GetParameterBuffer().reverbproperties.room) << c.mix << " " << c.bypass;
    }
    struct SpreadCase
    {
        float value;
        float degrees;
    };
    // The curve's value is held to 0 to 1 and then multiplied by 360 degrees: 1.5 counts as 1 and
    // gives 360, -0.2 counts as 0, and 0.5 gives 180.
    const SpreadCase spreadCases[] = {{1.5f, 360.0f}, {-0.2f, 0.0f}, {0.5f, 180.0f}};
    for (const SpreadCase& c : spreadCases)
    {
        const Keyframe key(0.0f, c.value);
        source.GetSpreadCurve().AssignKeys(&key, 1);
        source.ApplySpatialBlend(voice, 3.0f);
        EXPECT_EQ(c.degrees, voice.GetParameterBuffer().spread) << c.value;
    }
    // The field takes -4 as it is; the limit of -1 is applied when the pan is passed on to the
    // voice.
    source.m_Pan2D = -4.0f;
    source.ApplySpatialBlend(voice, 0.0f);
    EXPECT_EQ(-1.0f, voice.GetParameterBuffer().pan);
}

TEST_F(AudioSourceTest, BypassEffectsMovesOnlyTheDryGroup)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    m_Manager->Update();
    const AudioKit::ChannelGroup dry = source.GetDryGroup();
    const AudioKit::ChannelGroup wet = source.GetWetGroup();
    auto parentOf = [](const AudioKit::ChannelGroup& group)
    {
        AudioKit::ChannelGroup parent;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and the lambda
        // has to return a group.
        EXPECT_EQ(AudioKit::kResultOK, group.getParentGroup(&parent));
        return parent;
    };
    // The normal chain runs from the dry group through the wet group to the manager's FX group.
    // Bypassing the source's effects hangs the dry group past the wet one. Bypassing the
    // listener's effects moves the wet group to the NoFX group instead, and the dry group goes
    // along as its child.
    EXPECT_EQ(wet, parentOf(dry));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parentOf(wet));

    source.m_BypassEffects = true;
    m_Manager->UpdateRouting();
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parentOf(dry));
    EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), parentOf(wet)) << "the wet group stays";

    source.m_BypassEffects = false;
    source.m_BypassListenerEffects = true;
    AudioKitTest::SetJournalEnabled(true);
    m_Manager->UpdateRouting();
    EXPECT_EQ(wet, parentOf(dry));
    EXPECT_EQ(m_Manager->GetChannelGroup_NoFX_UseVolume(), parentOf(wet));
    EXPECT_EQ(dry, source.GetDryGroup()) << "nothing recreated";
    // Drops the entries of the real move and of parentOf's own questions, so that what is counted
    // below comes from the second UpdateRouting alone: one parent question for the dry group and
    // one for the wet group.
    AudioKitTest::ClearJournal();
    m_Manager->UpdateRouting();
    EXPECT_TRUE(EntriesNamed("ChannelGroup::addGroup").empty()) << "right routing only asks the parents";
    EXPECT_EQ(2u, EntriesNamed("ChannelGroup::getParentGroup").size());
}

TEST_F(AudioSourceTest, VelocityComesFromTheBodyOrFromMovementOnTheFixedStep)
{
    AudioClip& clip = StartWithBell();
    TimeManager& time = MakeTime();
    // Two updates, because the first frame of this time manager moves no time; the second is the
    // first to last 0.02 s.
    time.Update();
    time.Update();

    // A body with a child: the source on the body takes the body's velocity,
    // the one on the child measures its movement; both on the fixed step.
    AudioSource& onBody = MakeSource(&clip, false, "Body");
    AddRigidbody(*onBody.GetGameObjectPtr()).SetVelocity(Vector3f(3.0f, 0.0f, 0.0f));
    AudioSource& onChild = MakeSource(&clip, false, "Child");
    onChild.GetTransformPtr()->SetParent(onBody.GetTransformPtr());
    AudioSource& free = MakeSource(&clip, false, "Free");
    for (AudioSource* source : {&onBody, &onChild, &free})
        source->Play();
    m_Manager->Update();
    EXPECT_EQ(AudioSource::kVelocityFixedStep, onBody.GetVelocityUpdateMode());
    EXPECT_EQ(AudioSource::kVelocityFixedStep, onChild.GetVelocityUpdateMode());
    // This source has no body on its own object or on a parent, so it follows the frames.
    EXPECT_EQ(AudioSource::kVelocityEveryFrame, free.GetVelocityUpdateMode());

    onChild.GetTransformPtr()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    free.GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    m_Manager->Update();
    // The child has already been moved to y = 2, but its voice keeps the old position until
    // FixedUpdate, while the free source's voice has its new position after the frame update.
    EXPECT_EQ(0.0f, onChild.GetMainChannel()->GetParameterBuffer().pos.y) << "not on the frame update";
    EXPECT_EQ(5.0f, free.GetMainChannel()->GetParameterBuffer().pos.z);

    ASSERT_TRUE(time.StepFixedTime());
    // Checked first because the velocity below rests on it: movement times the inverse step is 2 *
    // 50 = 100 units per second.
    ASSERT_FLOAT_EQ(50.0f, time.GetInvDeltaTime());
    m_Manager->FixedUpdate();
    const SoundChannelInstance::ParameterBuffer& child = onChild.GetMainChannel()->GetParameterBuffer();
    EXPECT_EQ(2.0f, child.pos.y);
    EXPECT_FLOAT_EQ(100.0f, child.vel.y) << "2 units in a 0.02 s step";
    // Nothing in the test moves the body's transform after Play, so a velocity measured from
    // movement would be 0 and the 3 has to come from the body.
    EXPECT_EQ(3.0f, onBody.GetMainChannel()->GetParameterBuffer().vel.x) << "the body's own velocity";
}

TEST_F(AudioSourceTest, RolloffCallbackAnswersTheSourcesAttenuationAtListenerDistanceZero)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.m_RolloffMode = AudioSource::kRolloffCustom;
    AnimationCurve& rolloff = source.GetRolloffCurve();
    // Leaves just the two keys added below, falling from 0.25 at distance 0 to 0 at the maximum.
    // The source stands 40 units from the origin, where the curve is lower, so reading 0.25 shows
    // that distance 0 was used.
    rolloff.RemoveKeys(0, rolloff.GetKeyCount());
    rolloff.AddKey(Keyframe(0.0f, 0.25f));
    rolloff.AddKey(Keyframe(1.0f, 0.0f));
    source.GetTransformPtr()->SetPosition(Vector3f(40.0f, 0.0f, 0.0f));
    EXPECT_NEAR(0.25f, source.GetDistanceAttenuation(), 1e-6f) << "no listener: distance 0";
    source.Play();
    m_Manager->Update();
    // The callback takes a kit channel, and the voice has one only after this call.
    BindVoices();
    const AudioKit::Channel channel = source.GetMainChannel()->GetFMODChannel();
    ASSERT_TRUE(channel);
    // The distance of 123 passed in must have no influence: the answer is the source's own
    // attenuation, still 0.25 without a listener.
    EXPECT_NEAR(0.25f, AudioRolloffCallback(channel, 123.0f), 1e-6f);
}

TEST_F(AudioSourceTest, ClosingTheSystemReleasesTheSourcesAndReloadReappliesThem)
{
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    m_Manager->Update();
    ASSERT_TRUE(source.GetDryGroup());
    m_Manager->EditSettings().m_RealVoiceCount = 8;
    // Takes up the edited voice count by closing the running system and starting another. The
    // source object outlives this, but its voice, its groups and its place on the active list go
    // with the old system.
    m_Manager->OnAfterLoad(kAfterLoadDefault);
    ASSERT_TRUE(m_Manager->IsRunning());
    EXPECT_FALSE(source.GetMainChannel());
    EXPECT_FALSE(source.GetDryGroup()) << "released with the old system";
    EXPECT_FALSE(source.GetManagerLinks().m_ActiveNode.IsInList());
    source.Play();
    EXPECT_TRUE(source.GetDryGroup()) << "made again on the new system";
    EXPECT_TRUE(source.IsPlaying());
}

// The music time a game reads every frame moves once per mixed block: the
// project's DSP buffer size sets the block, 256 frames for the finest steps.
TEST_F(AudioSourceTest, TimeMovesByTheProjectsDSPBlock)
{
    // A buffer size of 0 leaves the block at 1024 frames, which the expected step below is worked
    // out from.
    for (const int bufferSize : {0, 256})
    {
        SCOPED_TRACE(bufferSize);
        MakeManager([&](AudioManager::Settings& s) { s.m_DSPBufferSize = bufferSize; });
        m_Manager->OnAfterLoad(kAfterLoadDefault);
        ASSERT_TRUE(m_Manager->IsRunning());
        AudioClip& clip = MakeClip("bell.oga");
        AudioSource& source = MakeSource(&clip);
        source.Play();
        m_Manager->Update();
        BindVoices();
        Mix(2);
        const float before = source.GetTime();
        Mix(1);
        const float step = source.GetTime() - before;
        // Whole milliseconds of a block at 48 kHz: 1024 frames 21.3 ms, 256
        // frames 5.3 ms.
        const float block = (bufferSize == 0 ? 1024.0f : 256.0f) / 48000.0f;
        // The step is a difference of two whole-millisecond times, so it can be off by up to 1 ms:
        // 21.3 ms shows as 21 or 22, and 5.3 ms as 5 or 6. The tolerance covers that and a little
        // float error.
        EXPECT_NEAR(block, step, 0.0011f);
        // The manager goes at the end of the pass so that the next one can make its own with
        // another block size. The pointer is cleared so that nothing uses the destroyed manager.
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
    }
}

// SDL's disk device stands in for a sound card.
TEST_F(AudioSourceTest, AWavPlayedOnTheDiskDeviceReachesTheFile)
{
    // The process id keeps test runs that overlap from writing to the same file.
    const std::string output = ::testing::TempDir() + "audio_source_disk_" + std::to_string(getpid()) + ".raw";
    // Both variables have to be set before StartManager, because SDL looks at them when the audio
    // device is opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    // With manual output off, the device asks for the mix at its own pace. That is why the loop
    // below sleeps and does not call Mix. The setting applies to new systems, so it has to come
    // before StartManager, and it is turned back on afterwards for the tests that follow.
    AudioKitTest::SetManualOutputForNewSystems(false);
    {
        ScopedCurrentFolder icons(AudioKitTestSupport::kSoundIcons);
        StartManager();
        AudioClip& clip = MakeClip("prompt.wav");
        AudioSource& source = MakeSource(&clip);
        source.GetSpatialBlendCurve().AssignKeys(nullptr, 0);
        source.CheckConsistency();
        source.Play();
        // Thirty frames with 10 ms of sleep give the device at least 0.3 s of real time to take
        // samples from the mixer.
        for (int frame = 0; frame < 30; ++frame)
        {
            m_Manager->Update();
            BindVoices();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Ends the output before the file is read, so that the samples are complete and nothing is
        // written to the file any more.
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
    }
    AudioKitTest::SetManualOutputForNewSystems(true);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const std::string bytes = AudioKitTestSupport::ReadBytes(output);
    // Removed as soon as its bytes are in memory, so a check that fails further down leaves no
    // file behind.
    std::remove(output.c_str());
    // The file holds raw floats, with left and right taking turns. The division drops an
    // incomplete float at the end, and the copy is limited to the whole ones.
    std::vector<float> heard(bytes.size() / sizeof(float));
    std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
    // The 16 kHz mono prompt, as a 2-D source at full volume, on both sides
    // of the device's 48 kHz stereo mix.
    const AudioKitTestSupport::PlainWav prompt = AudioKitTestSupport::ReadPlainWav16(
        std::string(AudioKitTestSupport::kSoundIcons) + "prompt.wav");
    ASSERT_EQ(1, prompt.channels);
    // The length is given in output frames: 48000 / 16000 makes three for each sample of the
    // prompt. Multiplying before dividing keeps the integer division from cutting off a fraction
    // too early.
    const std::vector<float> expected = AudioKitTestSupport::ResampleAsTheMixerPlays(
        prompt.samples, 1, prompt.rate, 48000, 2, prompt.samples.size() * 48000 / prompt.rate,
        false);
    AudioKitTestSupport::ExpectSameSoundFromItsStart(heard, expected, 2, 8192 * 2, 1e-5f);
}
} // namespace
