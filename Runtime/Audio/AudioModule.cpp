#include "Runtime/Audio/AudioModule.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"

#include <memory>

namespace
{
std::unique_ptr<AudioModule> s_AudioModule;

void AudioModuleSecondary()
{
}

// A single-scene load is about to destroy the previous scene.
void AudioModuleLevelChange()
{
    if (IAudio* audio = GetIAudio())
        audio->ProcessRegistryOnSceneReplaced();
}
} // namespace

void AudioModule::SetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPause(pause);
}

void AudioModule::SetPlayerPause(bool pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPlayerPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManager())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    manager->Update();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

AudioClip* AudioModule::CreateAudioClipFromStream(void*, int)
{
    ReportLogMessageOnce("Audio clips from streams are not available in this player.", kLogModeError, 0);
    return nullptr;
}

bool AudioModule::CanStreamAudioType(int)
{
    ReportLogMessageOnce("Streamed audio types are not available in this player.", kLogModeError, 0);
    return false;
}

// Script filters come with the script filter component; until then no
// script component asks for one.
AudioKit::DSP AudioModule::GetOrCreateFilterDSP(AudioCustomFilter*)
{
    return AudioKit::DSP();
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(MonoBehaviour*)
{
    return nullptr;
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter*)
{
}

AudioKit::DSP AudioModule::GetFilterDSP(AudioCustomFilter*)
{
    return AudioKit::DSP();
}

void AudioModule::SetFilterBypass(AudioKit::DSP dsp, bool bypass)
{
    if (dsp)
        CheckFMODCall(dsp.setBypass(bypass), "Runtime/Audio/AudioModule", __LINE__, "dsp->setBypass(bypass)");
}

void AudioModule::ApplyAudioSettings(int mode)
{
    if (AudioManager* manager = GetAudioManager())
        manager->OnAfterLoad(mode);
}

void AudioModule::Create()
{
    if (s_AudioModule != nullptr)
        return;
    s_AudioModule = std::make_unique<AudioModule>();
    SetIAudio(s_AudioModule.get());
    GetSceneManagerHooks().notifyLevelChange = &AudioModuleLevelChange;
}

void AudioModule::Destroy()
{
    if (s_AudioModule == nullptr)
        return;
    if (GetSceneManagerHooks().notifyLevelChange == &AudioModuleLevelChange)
        GetSceneManagerHooks().notifyLevelChange = nullptr;
    SetIAudio(nullptr);
    s_AudioModule.reset();
}

void RegisterAudioModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &AudioModule::Create);
    RegisterGlobalCallback(lists.secondary, &AudioModuleSecondary);
    RegisterGlobalCallback(lists.cleanup, &AudioModule::Destroy);
}
