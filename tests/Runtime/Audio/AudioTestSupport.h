// Set-up shared by the audio module's tests: every kit system the audio
// manager makes starts on the manual output (blocks mixed on the test's
// thread), a fresh object model per test with an audio manager in slot 3,
// the log captured, and the Debian sound files.
#pragma once

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AudioTestSupport
{
using AudioKitTestSupport::kFreedesktop;

// Clip names are relative to the data folder; tests make a folder current.
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder(const std::string& folder)
        : m_Previous(SetCurrentFolder(folder.c_str()))
    {
    }
    ~ScopedCurrentFolder() { SetCurrentFolder(m_Previous.c_str()); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string m_Previous;
};

class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
        StopEngineObjectsForTest();
        AudioKitTest::SetJournalEnabled(false);
        AudioKitTest::ClearJournal();
        AudioKitTest::ClearForcedResults();
    }

    // A manager in slot 3 with the settings `edit` gives it, not started.
    template <class Edit> AudioManager& MakeManager(Edit&& edit)
    {
        m_Manager = static_cast<AudioManager*>(Object::CreateByClassID(
            AudioManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        edit(m_Manager->EditSettings());
        m_Manager->CheckConsistency();
        SetGlobalManager(kManagerAudioManager, m_Manager);
        return *m_Manager;
    }
    AudioManager& MakeManager()
    {
        return MakeManager([](AudioManager::Settings&) {});
    }
    // As the loader applies the settings.
    AudioManager& StartManager()
    {
        AudioManager& manager = MakeManager();
        manager.OnAfterLoad(kAfterLoadDefault);
        return manager;
    }

    // A preloaded clip of the resource, its sound opened as a load does.
    AudioClip& MakeClip(const std::string& source, int loadType = SampleClip::kDecompressOnLoad)
    {
        auto* clip = static_cast<AudioClip*>(Object::CreateByClassID(
            AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->m_Resource.m_Source = source;
        clip->m_LoadType = loadType;
        clip->m_Channels = 2;
        clip->m_Length = 1.0f;
        clip->OnAfterLoad(kAfterLoadDefault);
        return *clip;
    }

    std::vector<float> Mix(int blocks)
    {
        std::vector<float> out;
        EXPECT_EQ(AudioKit::kResultOK, AudioKitTest::MixBlocks(m_Manager->GetFMODSystem(), blocks, &out));
        return out;
    }

    int CountMessages(const std::string& part) const
    {
        int count = 0;
        for (const std::string& message : m_Log.Messages())
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    static std::vector<AudioKitTest::JournalEntry> EntriesNamed(const char* operation)
    {
        std::vector<AudioKitTest::JournalEntry> entries;
        for (const AudioKitTest::JournalEntry& entry : AudioKitTest::GetJournal())
            if (std::string(entry.operation) == operation)
                entries.push_back(entry);
        return entries;
    }

    AudioManager* m_Manager = nullptr;
    LogTypeCapture m_Log;
};
} // namespace AudioTestSupport
