// Set-up shared by the sound layer's tests: a kit system on the manual output
// with a SoundManager on it, the log captured, the Debian sound files, a clip
// the manager can resolve, and a recording owner for voices.
#pragma once

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Objects/Object.h"
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SoundTestSupport
{
using AudioKitTestSupport::kFreedesktop;
using AudioKitTestSupport::kSoundIcons;

inline StreamedResource Resource(const std::string& path)
{
    StreamedResource resource;
    resource.m_Source = path;
    return resource;
}

inline std::string IconPath(const char* name)
{
    return std::string(kSoundIcons) + name;
}

inline std::string OgaPath(const char* name)
{
    return std::string(kFreedesktop) + name;
}

// Three Ogg streams chained in one file: a bank of three sub-sounds.
inline std::string WriteThreeStreamBank()
{
    using AudioKitTestSupport::ReadBytes;
    return AudioKitTestSupport::WriteTempFile(
        "sound_bank.oga", ReadBytes(OgaPath("bell.oga")) + ReadBytes(OgaPath("message.oga")) +
                              ReadBytes(OgaPath("complete.oga")));
}

inline std::string WriteConstantWav()
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Constant16.hex");
    return AudioKitTestSupport::WriteTempFile("sound_constant.wav",
                                              std::string(bytes.begin(), bytes.end()));
}

// A clip the manager resolves through the object registry.
class TestClip : public Object, public SoundManagerClip
{
public:
    TestClip() : Object(kMemAudio) { AllocateInstanceID(); }
    ~TestClip() override { UnregisterForDestruction(); }

    int GetCompressionFormat() const override { return m_Format; }
    float GetLength() const override { return m_Length; }
    int GetFrequency() const override { return m_Frequency; }
    bool IsPreloaded() const override { return m_Preloaded; }
    bool IsAudioDataLoaded() const override { return m_DataLoaded; }
    bool UnloadAudioData() override
    {
        ++m_Unloads;
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadDynamicClip(this);
        m_DataLoaded = false;
        return true;
    }
    SoundHandle GetSoundHandle() const override { return m_Handle; }

    int m_Format = 0;
    float m_Length = 0.0f;
    int m_Frequency = 0;
    bool m_Preloaded = false;
    bool m_DataLoaded = true;
    int m_Unloads = 0;
    SoundHandle m_Handle;
};

// The source of a voice, recording what the voice tells it.
class RecordingOwner : public SoundChannelOwner
{
public:
    void RemoveChannel(const SoundChannel& channel) override { m_Removed.push_back(channel.Get()); }
    std::vector<SoundChannelInstance*> m_Removed;
};

class SoundTest : public ::testing::Test
{
protected:
    ~SoundTest() override
    {
        AudioKitTest::SetJournalEnabled(false);
        AudioKitTest::ClearJournal();
        AudioKitTest::ClearForcedResults();
    }

    // One frame: the sound manager's update, then the kit's.
    void Frame()
    {
        manager.Update();
        kit.system.update();
    }

    // Frames until the handle's sound has loaded (the loader thread opens it).
    void FramesUntilLoaded(const SoundHandle& handle)
    {
        for (int i = 0; i < 2000 && handle.GetLoadState() != SoundHandle::Loaded; ++i)
        {
            Frame();
            if (handle.GetLoadState() != SoundHandle::Loaded)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(SoundHandle::Loaded, handle.GetLoadState());
    }

    int CountMessages(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    // The journal's operation names for one kit object, in call order.
    static std::vector<std::string> OperationsFor(std::uint64_t handle)
    {
        std::vector<std::string> names;
        for (const AudioKitTest::JournalEntry& entry : AudioKitTest::GetJournalFor(handle))
            names.push_back(entry.operation);
        return names;
    }

    static std::vector<AudioKitTest::JournalEntry> EntriesNamed(const char* operation)
    {
        std::vector<AudioKitTest::JournalEntry> entries;
        for (const AudioKitTest::JournalEntry& entry : AudioKitTest::GetJournal())
            if (std::string(entry.operation) == operation)
                entries.push_back(entry);
        return entries;
    }

    AudioKitTestSupport::ManualSystem kit{48000, 1024, 64, 64};
    SoundManager manager{kit.system};
    LogTypeCapture log;
};
} // namespace SoundTestSupport
