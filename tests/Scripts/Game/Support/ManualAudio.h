// The audio module and an audio manager on the kit's manual output, over the
// sound files of one folder, for the game's audio tests; and clips made from
// those files. Start in SetUp, Stop in TearDown (after the scene's objects
// are gone). Test thread only.
#pragma once

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KelvandorTests
{
class ManualAudio
{
public:
    // Sound names are confined to the data folder: `folder` becomes it.
    void Start(const char* folder)
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        m_Folder = SetCurrentFolder(folder);
        AudioKitTest::SetManualOutputForNewSystems(true);
        if (GetIAudio() == nullptr)
        {
            AudioModule::Create();
            m_CreatedModule = true;
        }
        m_Manager = static_cast<AudioManager*>(Object::CreateByClassID(
            AudioManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        m_Manager->CheckConsistency();
        SetGlobalManager(kManagerAudioManager, m_Manager);
        m_Manager->OnAfterLoad(kAfterLoadDefault);
        ASSERT_TRUE(m_Manager->IsRunning());
    }

    void Stop()
    {
        for (::AudioClip* clip : m_Clips)
            DestroyObjectNow(clip);
        m_Clips.clear();
        SetGlobalManager(kManagerAudioManager, nullptr);
        DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
        if (m_CreatedModule)
            AudioModule::Destroy();
        m_CreatedModule = false;
        AudioKitTest::SetManualOutputForNewSystems(false);
        SetCurrentFolder(m_Folder.c_str());
    }

    // A clip of a file in the folder, decompressed on load; destroyed by Stop.
    OrvixEngine::AudioClip* Clip(const char* file, int channels, float seconds, int frequency = 0)
    {
        auto* clip = static_cast<::AudioClip*>(Object::CreateByClassID(
            ::AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->m_Resource.m_Source = file;
        clip->m_LoadType = SampleClip::kDecompressOnLoad;
        clip->m_Channels = channels;
        if (frequency > 0)
            clip->m_Frequency = frequency;
        clip->m_Length = seconds;
        clip->OnAfterLoad(kAfterLoadDefault);
        m_Clips.push_back(clip);
        return WrapperOf<OrvixEngine::AudioClip>(clip);
    }

    AudioManager* Manager() const { return m_Manager; }

private:
    AudioManager* m_Manager = nullptr;
    bool m_CreatedModule = false;
    std::string m_Folder;
    std::vector<::AudioClip*> m_Clips;
};
} // namespace KelvandorTests
