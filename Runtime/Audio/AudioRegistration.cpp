// The engine classes the audio library implements: AudioManager (11),
// SampleClip (271), AudioClip (83), AudioBehaviour (180, abstract),
// AudioSource (82) and AudioListener (81). Only the source has post-init and
// clean-up functions: its "OnDidAddComponent" handler and the kit's rolloff
// answer.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"

namespace
{
// One template serves the concrete classes below; each instantiation has the plain function
// signature that RegisterClassInfo takes as its factory.
template <class T> Object* AudioClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterAudioManagerClass()
{
    // The base class is ensured first because the next call names it by ID as the parent. All six
    // register functions keep this order, so a new class here should do the same with its direct
    // base.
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
    // SampleClip is itself registered in this file, so the chain runs NamedObject, SampleClip,
    // AudioClip, and this function asks only for its direct parent.
    EnsureClassRegistered(SampleClip::kClassID);
    RegisterClassInfo(AudioClip::kClassID, SampleClip::kClassID, "AudioClip", sizeof(AudioClip),
                      &AudioClassFactory<AudioClip>, false);
}

// Stands in where a factory is required for a class that cannot be instantiated; whoever calls it
// gets null instead of an object.
Object* AbstractAudioClassFactory(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

void RegisterAudioBehaviourClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    // The last argument is true only here and marks the class as abstract; the five concrete
    // classes pass false.
    RegisterClassInfo(AudioBehaviour::kClassID, Behaviour::kClassID, "AudioBehaviour", sizeof(AudioBehaviour),
                      &AbstractAudioClassFactory, true);
}

void RegisterAudioSourceClass()
{
    EnsureClassRegistered(AudioBehaviour::kClassID);
    RegisterClassInfo(AudioSource::kClassID, AudioBehaviour::kClassID, "AudioSource", sizeof(AudioSource),
                      &AudioClassFactory<AudioSource>, false);
}

void RegisterAudioListenerClass()
{
    EnsureClassRegistered(AudioBehaviour::kClassID);
    RegisterClassInfo(AudioListener::kClassID, AudioBehaviour::kClassID, "AudioListener", sizeof(AudioListener),
                      &AudioClassFactory<AudioListener>, false);
}

// A filter component added later joins the source's wet group at once.
void AudioSourceOnDidAddComponent(Object* receiver, int, MessageData&)
{
    // The cast holds because this handler is registered under AudioSource's class ID. The
    // message's data is not read: ApplyFilters works from the source itself.
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

void PostInitAudioSourceClass()
{
    MessageDispatchTable::RegisterNativeHandler(AudioSource::kClassID, kMessageOnDidAddComponent,
                                                &AudioSourceOnDidAddComponent, kMessageParameterNone);
    // The installed function takes a SoundChannelOwner, the base through which a voice refers to
    // its source, so its caller needs no knowledge of AudioSource.
    SetSourceAttenuationFunction(&AudioSourceAttenuationForVoiceOwner);
}

void CleanupAudioSourceClass()
{
    // Clears what the post-init function installed, so no attenuation request reaches this class
    // after its clean-up.
    SetSourceAttenuationFunction(nullptr);
}

// These namespace-scope constants hand over their function pointers when they are constructed
// during static initialisation, so no code here has to call the register functions. A null pointer
// means the class has no function for that step.
const EngineClassRegistration s_AudioManager(AudioManager::kClassID, &RegisterAudioManagerClass,
                                             nullptr, nullptr, nullptr);
const EngineClassRegistration s_SampleClip(SampleClip::kClassID, &RegisterSampleClipClass, nullptr,
                                           nullptr, nullptr);
const EngineClassRegistration s_AudioClip(AudioClip::kClassID, &RegisterAudioClipClass, nullptr,
                                          nullptr, nullptr);
const EngineClassRegistration s_AudioBehaviour(AudioBehaviour::kClassID, &RegisterAudioBehaviourClass, nullptr,
                                               nullptr, nullptr);
// After the class ID come the register function and the post-init function; the clean-up function
// is the last argument. Swapping the pointers would still compile if their types match, so keep
// the positions.
const EngineClassRegistration s_AudioSource(AudioSource::kClassID, &RegisterAudioSourceClass,
                                            &PostInitAudioSourceClass, nullptr, &CleanupAudioSourceClass);
const EngineClassRegistration s_AudioListener(AudioListener::kClassID, &RegisterAudioListenerClass, nullptr,
                                              nullptr, nullptr);
} // namespace
