// Voices: the parameter buffer and its order at binding, the direct path's
// clamps, the position requests, the volume, the end callback's checks and
// stopping a waiting voice.
#include "tests/Runtime/Audio/sound/SoundTestSupport.h"

#include <chrono>
#include <thread>

using namespace SoundTestSupport;

namespace
{
constexpr AudioKit::Mode kSample3D = AudioKit::kModeCreateSample | AudioKit::kMode3D;
// The non-blocking flag lets GetHandle return while the sound is still opening, which is what
// leaves a new voice waiting.
constexpr AudioKit::Mode kBackground3D = kSample3D | AudioKit::kModeNonBlocking;

// Both helpers overwrite m_Sound, so a second call drops the fixture's hold on the earlier sound,
// and BindByLoading follows only the newest one.
class SoundChannelTest : public SoundTest
{
protected:
    // A voice waiting on a sound that is still opening in the background.
    SoundChannel WaitingVoice()
    {
        m_Sound = manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground3D, 0, {}, false);
        SoundChannel voice = m_Sound.CreateChannel(false);
        EXPECT_TRUE(voice && voice->IsWaiting());
        return voice;
    }
    // A voice bound at once on a loaded sound, started paused.
    SoundChannel BoundVoice(const std::string& path = IconPath("xylofon.wav"),
                            AudioKit::Mode mode = kSample3D)
    {
        m_Sound = manager.GetHandle(Resource(path), -1, mode, 0, {}, false);
        // Starting paused keeps the voice from playing to its end before a test has looked at it.
        SoundChannel voice = m_Sound.CreateChannel(true);
        EXPECT_TRUE(voice && voice->GetFMODChannel());
        return voice;
    }
    // The updates run here are what bind the waiting voice, since it gets its kit channel once its
    // sound is seen loaded.
    void BindByLoading() { FramesUntilLoaded(m_Sound); }

    SoundHandle m_Sound;
};

// Setters on a waiting voice answer OK and only fill the parameter buffer; binding then sends the
// values in its own order. The test calls the position setter first and mute fifth, yet expects
// mute ahead of the position.
TEST_F(SoundChannelTest, BufferedValuesReachTheKitInBindingOrder)
{
    const SoundChannel voice = WaitingVoice();
    AudioKit::ChannelGroup group;
    ASSERT_EQ(AudioKit::kResultOK, kit.system.createChannelGroup("voices", &group));
    const AudioKit::Vector position{1.0f, 2.0f, 3.0f};
    const AudioKit::Vector velocity{0.5f, 0.0f, 0.0f};
    EXPECT_EQ(AudioKit::kResultOK, voice->set3DAttributes(&position, &velocity));
    EXPECT_EQ(AudioKit::kResultOK, voice->set3DMinMaxDistance(2.0f, 40.0f));
    EXPECT_EQ(AudioKit::kResultOK, voice->setChannelGroup(group));
    EXPECT_EQ(AudioKit::kResultOK, voice->setPan(0.25f));
    EXPECT_EQ(AudioKit::kResultOK, voice->setMute(true));
    EXPECT_EQ(AudioKit::kResultOK, voice->SetLoop(true));
    EXPECT_NE(0,
              voice->GetParameterBuffer().dirty & SoundChannelInstance::ParameterBuffer::kPending);

    AudioKitTest::SetJournalEnabled(true);
    BindByLoading();
    ASSERT_TRUE(voice && voice->GetFMODChannel());
    // The pause state comes last, so the voice is not heard before its other settings are in
    // place. The mode call is there because of SetLoop.
    const std::vector<std::string> expected = {
        "Channel::setUserData", "Channel::setCallback",     "Channel::getFrequency",
        "Channel::setMute",     "Channel::setMode",         "Channel::setChannelGroup",
        "Channel::setPan",      "Channel::set3DAttributes", "Channel::set3DMinMaxDistance",
        "Channel::setVolume",   "Channel::setFrequency",    "Channel::setPaused"};
    std::vector<std::string> operations = OperationsFor(voice->GetFMODChannel().GetId());
    ASSERT_GE(operations.size(), expected.size());
    // Calls made after binding are allowed, so only the first twelve are compared; the check above
    // keeps resize from padding a short list with empty strings.
    operations.resize(expected.size());
    EXPECT_EQ(expected, operations);
    EXPECT_EQ(0, voice->GetParameterBuffer().dirty);
    EXPECT_TRUE(log.Messages().empty());
}

// The values passed in are first and second. A bound voice must send sentFirst and sentSecond
// instead, while a waiting voice must send first and second as they are.
struct ClampCase
{
    const char* name;
    float first;
    float second;
    const char* operation;
    double sentFirst;  // on a bound voice
    double sentSecond; // (distances only)
};

// Names other than the two tested fall through to set3DSpread, so a case for a further operation
// needs its own branch here.
AudioKit::Result ApplyClampCase(SoundChannelInstance& voice, const ClampCase& c)
{
    const std::string operation = c.operation;
    if (operation == "Channel::set3DMinMaxDistance")
        return voice.set3DMinMaxDistance(c.first, c.second);
    if (operation == "Channel::set3DPanLevel")
        return voice.set3DPanLevel(c.first);
    return voice.set3DSpread(c.first);
}

TEST_F(SoundChannelTest, BoundVoiceClampsWhatAWaitingVoiceSendsUnchanged)
{
    // Take 10 and 5: the bound voice raises the maximum to the minimum and sends 10 and 10, while
    // the waiting voice sends 10 and 5 once bound.
    const ClampCase cases[] = {
        {"negative minimum", -1.0f, 5.0f, "Channel::set3DMinMaxDistance", 0.0, 5.0},
        {"maximum below minimum", 10.0f, 5.0f, "Channel::set3DMinMaxDistance", 10.0, 10.0},
        {"pan level above 1", 2.0f, 0.0f, "Channel::set3DPanLevel", 1.0, 0.0},
        {"spread above 360", 400.0f, 0.0f, "Channel::set3DSpread", 360.0, 0.0},
    };
    for (const ClampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SoundChannel bound = BoundVoice();
        AudioKitTest::ClearJournal();
        AudioKitTest::SetJournalEnabled(true);
        ApplyClampCase(*bound.Get(), c);
        std::vector<AudioKitTest::JournalEntry> sent = EntriesNamed(c.operation);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.sentFirst, sent[0].arguments[0]);
        // Only entries with a second argument are compared with sentSecond; the pan level and
        // spread setters pass a single value.
        if (sent[0].argumentCount > 1)
        {
            EXPECT_EQ(c.sentSecond, sent[0].arguments[1]);
        }
        AudioKitTest::SetJournalEnabled(false);

        const SoundChannel waiting = WaitingVoice();
        EXPECT_EQ(AudioKit::kResultOK, ApplyClampCase(*waiting.Get(), c));
        AudioKitTest::ClearJournal();
        AudioKitTest::SetJournalEnabled(true);
        BindByLoading();
        sent = EntriesNamed(c.operation);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(static_cast<double>(c.first), sent[0].arguments[0]);
        if (sent[0].argumentCount > 1)
        {
            EXPECT_EQ(static_cast<double>(c.second), sent[0].arguments[1]);
        }
        AudioKitTest::SetJournalEnabled(false);
    }
}

TEST_F(SoundChannelTest, LatestPositionWinsWhateverItsUnit)
{
    const SoundChannel voice = WaitingVoice();
    // The voice keeps one pending position: the 4410 samples are dropped when the 250 ms arrive,
    // and are not sent as well.
    voice->SetPositionPCM(4410);
    voice->SetPositionMS(250);
    std::uint32_t ms = 0;
    ASSERT_EQ(AudioKit::kResultOK, voice->GetPositionMS(&ms));
    EXPECT_EQ(250u, ms);
    AudioKitTest::SetJournalEnabled(true);
    BindByLoading();
    const std::vector<AudioKitTest::JournalEntry> positions = EntriesNamed("Channel::setPosition");
    ASSERT_EQ(1u, positions.size());
    EXPECT_EQ(250.0, positions[0].arguments[0]);
    EXPECT_EQ(static_cast<double>(AudioKit::kTimeUnitMS), positions[0].arguments[1]);
}

TEST_F(SoundChannelTest, NotReadyPositionIsRetriedEachFrameWithoutAMessage)
{
    const SoundChannel voice = BoundVoice();
    AudioKitTest::SetJournalEnabled(true);
    // The forced answer covers one call, here the setPosition made inside SetPositionPCM. The
    // refusal is not passed on: the caller gets OK and the voice keeps the request for later
    // frames.
    AudioKitTest::ForceNextResult("Channel::setPosition", AudioKit::kResultNotReady);
    EXPECT_EQ(AudioKit::kResultOK, voice->SetPositionPCM(1000));
    AudioKitTest::ForceNextResult("Channel::setPosition", AudioKit::kResultNotReady);
    Frame(); // refused again
    Frame(); // accepted
    Frame(); // nothing left to send
    const std::vector<AudioKitTest::JournalEntry> positions = EntriesNamed("Channel::setPosition");
    // Three entries: the direct call and the first frame's retry are refused, the second frame's
    // is accepted, and the third frame adds none because no request is left.
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ(AudioKit::kResultOK, positions[2].result);
    EXPECT_EQ(1000.0, positions[2].arguments[0]);
    EXPECT_EQ(static_cast<double>(AudioKit::kTimeUnitPCM), positions[2].arguments[1]);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(SoundChannelTest, OneShotScaleMultipliesTheVolumeInTheMix)
{
    const SoundChannel voice =
        BoundVoice(WriteConstantWav(), AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal);
    voice->m_Volume = 0.5f;
    voice->m_OneShotVolumeScale = 0.5f;
    // Bit 0 of m_Flags makes UpdateVolume apply the one-shot scale: 0.5 * 0.5 gives 0.25, and the
    // wave's constant 0.5 leaves the mix as 0.125. With the bit cleared further down, the scale is
    // ignored and the kit gets 0.5.
    voice->m_Flags |= 1u;
    voice->UpdateVolume();
    voice->m_Paused = false;
    voice->UpdatePauseState();
    const std::vector<float> out = kit.Mix(1);
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(0.5f * 0.25f, out[0]); // the constant 0.5 at 0.25
    voice->m_Flags = 0;
    voice->UpdateVolume();
    float volume = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, voice->GetFMODChannel().getVolume(&volume));
    EXPECT_FLOAT_EQ(0.5f, volume);
}

TEST_F(SoundChannelTest, EndCallbackIgnoresOtherTagsTypesAndNullOwners)
{
    const SoundChannel voice = BoundVoice();
    const AudioKit::Channel channel = voice->GetFMODChannel();
    SoundHandle::Instance* sound = m_Sound.GetInstance();
    SoundUserDataGeneric otherType = SoundUserDataGeneric::Make(sound);
    SoundUserDataGeneric nullOwner = voice->m_UserData;
    nullOwner.m_Owner = nullptr;
    struct Case
    {
        const char* name;
        void* userData;
        int type;
    };
    const Case cases[] = {
        {"another tag", &otherType, AudioKit::kChannelCallbackEnd},
        {"another type", &voice->m_UserData, 1},
        {"null owner", &nullOwner, AudioKit::kChannelCallbackEnd},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(AudioKit::kResultOK, channel.setUserData(c.userData));
        EXPECT_EQ(
            AudioKit::kResultOK,
            SoundChannelInstance::FMODChannelCallback(
                channel, static_cast<AudioKit::ChannelCallbackType>(c.type), nullptr, nullptr));
        EXPECT_TRUE(voice);
    }
    // The voice's own record has to be back in place, or the end callback raised by Stop would not
    // find the voice to destroy.
    ASSERT_EQ(AudioKit::kResultOK, channel.setUserData(&voice->m_UserData));
    RecordingOwner owner;
    voice->m_Source = &owner;
    // Taken beforehand because the handle reads null after Stop; the pointer is then only
    // compared, never followed.
    SoundChannelInstance* const target = voice.Get();
    voice->Stop(); // the kit's end callback destroys the voice inside stop()
    EXPECT_FALSE(voice);
    ASSERT_EQ(1u, owner.m_Removed.size());
    EXPECT_EQ(target, owner.m_Removed[0]);
}

TEST_F(SoundChannelTest, StoppingAWaitingVoiceTellsItsSourceOnceWithoutKitCalls)
{
    const SoundChannel voice = WaitingVoice();
    RecordingOwner owner;
    voice->m_Source = &owner;
    AudioKitTest::SetJournalEnabled(true);
    voice->Stop();
    EXPECT_TRUE(AudioKitTest::GetJournal().empty());
    // The voice object outlives Stop here: it is only marked, and goes when an update sees its
    // sound loaded.
    EXPECT_TRUE(voice->m_StopRequested);
    // Clearing the source is what keeps the second Stop from reporting the removal again.
    EXPECT_EQ(nullptr, voice->m_Source);
    ASSERT_EQ(1u, owner.m_Removed.size());
    EXPECT_EQ(voice.Get(), owner.m_Removed[0]);
    voice->Stop();
    EXPECT_EQ(1u, owner.m_Removed.size());
}

TEST_F(SoundChannelTest, GettersAnswerFromTheBufferWhileWaiting)
{
    const SoundChannel voice = WaitingVoice();
    // Starts as true, like the 7 in ms below, so the test fails if a getter returns OK without
    // writing its result.
    bool playing = true;
    EXPECT_EQ(AudioKit::kResultOK, voice->isPlaying(&playing));
    EXPECT_FALSE(playing);
    std::uint32_t ms = 7;
    EXPECT_EQ(AudioKit::kResultOK, voice->GetPositionMS(&ms));
    EXPECT_EQ(0u, ms);
    AudioKit::ReverbChannelProperties reverb;
    reverb.room = -1000;
    EXPECT_EQ(AudioKit::kResultOK, voice->setReverbProperties(&reverb));
    AudioKit::ReverbChannelProperties read;
    EXPECT_EQ(AudioKit::kResultOK, voice->getReverbProperties(&read));
    EXPECT_EQ(-1000, read.room);
    EXPECT_EQ(AudioKit::kResultOK, voice->setDelay(AudioKit::kDelayDSPClockStart, 1, 2));
    BindByLoading();
    // Still the buffered delay once bound.
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    EXPECT_EQ(AudioKit::kResultOK, voice->getDelay(AudioKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(1u, high);
    EXPECT_EQ(2u, low);
}

TEST_F(SoundChannelTest, VoiceEndedByTheKitReadsNullAndLeavesEveryList)
{
    // Without a loop flag the wave runs out, which is what makes the kit end the voice.
    const SoundChannel voice = BoundVoice(WriteConstantWav(), AudioKit::kModeCreateSample);
    voice->m_Paused = false;
    voice->UpdatePauseState();
    kit.Mix(1);
    Frame(); // the kit delivers the end callback in its update
    EXPECT_FALSE(voice);
    // The ended voice must leave both the manager's list and its sound's list; the sound itself
    // stays because m_Sound still holds it.
    EXPECT_TRUE(manager.GetAllChannels().IsEmpty());
    EXPECT_TRUE(m_Sound.GetInstance()->m_Channels.IsEmpty());
}
} // namespace
