// Set-up shared by the mixer tests: a started audio manager on the manual
// output, mixers made from the hand-written constants in mixer/Fixtures and
// registered in the manager's mixer list, and a sound-icons WAV to play.
#pragma once

#include "Runtime/Audio/mixer/audiomixerruntime.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace AudioMixerTestSupport
{
// Opened through the engine's file system, relative to the current folder.
inline const char* const kMixerSignalFolder = "/usr/share/sounds/sound-icons/";
inline const char* const kMixerSignalName = "xylofon.wav";

// Puts the number in the first of the four words. The fixtures number their groups from 1, so
// group index 1 is GroupGUID(2).
inline AudioMixerGUID GroupGUID(std::uint32_t number)
{
    return AudioMixerGUID{{number, 0, 0, 0}};
}

inline std::vector<std::uint8_t> ReadMixerFixture(const std::string& name)
{
    return ReadHexFixture("mixer/Fixtures/" + name);
}

class AudioMixerTest : public AudioTestSupport::AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        StartManager();
        system = m_Manager->GetFMODSystem();
    }
    // The sound and the mixers go before the base class shuts the audio down: the sound belongs to
    // the system, and the mixers are linked into the manager's list.
    void TearDown() override
    {
        if (m_Sound)
            m_Sound.release();
        m_Mixers.clear();
        AudioTest::TearDown();
    }

    // Only sets the mixer up; its runtime is built at the first use, so a test can still change
    // settings on the result. The fixture owns the mixer through a unique_ptr, so the reference
    // stays valid when later calls make the vector grow.
    AudioMixer& MakeMixer(std::vector<std::uint8_t> bytes, const std::string& name = "Mixer",
                          bool enableSuspend = false, int initialSnapshot = 0)
    {
        m_Mixers.push_back(std::make_unique<AudioMixer>(name, std::move(bytes)));
        AudioMixer& mixer = *m_Mixers.back();
        mixer.SetEnableSuspend(enableSuspend);
        mixer.SetInitialSnapshot(initialSnapshot);
        m_Manager->GetMixers().PushBack(mixer.GetManagerNode());
        return mixer;
    }
    AudioMixer& MakeMixer(const char* fixture, const std::string& name = "Mixer", bool enableSuspend = false,
                          int initialSnapshot = 0)
    {
        return MakeMixer(ReadMixerFixture(fixture), name, enableSuspend, initialSnapshot);
    }

    // Plays the test signal, looping, on `group`.
    AudioKit::Channel PlayOn(AudioKit::ChannelGroup group)
    {
        // The sound is created once per test and shared by later calls. The current folder is
        // changed only while the file is being opened.
        if (!m_Sound)
        {
            AudioTestSupport::ScopedCurrentFolder sounds(kMixerSignalFolder);
            EXPECT_EQ(AudioKit::kResultOK,
                      system.createSound(kMixerSignalName, AudioKit::kModeLoopNormal, nullptr, &m_Sound));
        }
        AudioKit::Channel channel;
        // Started paused, so that the channel is in its group before a sample is mixed. Otherwise
        // the beginning could be heard through the default group.
        EXPECT_EQ(AudioKit::kResultOK, system.playSound(-1, m_Sound, true, &channel));
        EXPECT_EQ(AudioKit::kResultOK, channel.setChannelGroup(group));
        EXPECT_EQ(AudioKit::kResultOK, channel.setPaused(false));
        return channel;
    }

    int OutputRate()
    {
        int rate = 0;
        system.getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }
    unsigned BlockLength()
    {
        unsigned length = 0;
        system.getDSPBufferSize(&length, nullptr);
        return length;
    }

    AudioKit::System system;
    AudioKit::Sound m_Sound;
    std::vector<std::unique_ptr<AudioMixer>> m_Mixers;
};
} // namespace AudioMixerTestSupport
