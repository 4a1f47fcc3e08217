// The engine classes the audio library implements: AudioManager (11),
// SampleClip (271) and AudioClip (83), without init, post-init,
// graphics-init or clean-up functions.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"

namespace
{
template <class T> Object* AudioClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterAudioManagerClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(AudioManager::kClassID, GlobalGameManager::kClassID, "AudioManager",
                      sizeof(AudioManager), &AudioClassFactory<AudioManager>, false);
}

void RegisterSampleClipClass()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(SampleClip::kClassID, NamedObject::kClassID, "SampleClip", sizeof(SampleClip),
                      &AudioClassFactory<SampleClip>, false);
}

void RegisterAudioClipClass()
{
    EnsureClassRegistered(SampleClip::kClassID);
    RegisterClassInfo(AudioClip::kClassID, SampleClip::kClassID, "AudioClip", sizeof(AudioClip),
                      &AudioClassFactory<AudioClip>, false);
}

const EngineClassRegistration s_AudioManager(AudioManager::kClassID, &RegisterAudioManagerClass,
                                             nullptr, nullptr, nullptr);
const EngineClassRegistration s_SampleClip(SampleClip::kClassID, &RegisterSampleClipClass, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_AudioClip(AudioClip::kClassID, &RegisterAudioClipClass, nullptr,
                                          nullptr, nullptr);
} // namespace
