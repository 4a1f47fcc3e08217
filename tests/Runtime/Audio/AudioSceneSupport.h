// Scenes for the audio component tests: sources and listeners on active game
// objects, rigid bodies of the physics module (whose velocity the sources
// read through it), and a time manager stepping 0.02 s frames.
#pragma once

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"

namespace AudioTestSupport
{
class AudioSceneTest : public AudioTest
{
protected:
    void TearDown() override
    {
        DestroyPhysicsModule();
        if (m_Time != nullptr)
        {
            SetGlobalManager(kManagerTimeManager, nullptr);
            DestroyObjectNow(m_Time);
            m_Time = nullptr;
        }
        AudioTest::TearDown();
    }

    Orvix::GameObject& MakeGameObject(const char* name)
    {
        return *CreateGameObjectWithComponents(name, {"Transform"});
    }

    // A source on a new active game object; not playing on awake unless asked.
    AudioSource& MakeSource(AudioClip* clip, bool playOnAwake = false, const char* name = "Speaker")
    {
        Orvix::GameObject& gameObject = MakeGameObject(name);
        auto& source = *static_cast<AudioSource*>(
            Object::CreateByClassID(AudioSource::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        source.m_audioClip = PPtr<AudioClip>(clip);
        source.m_PlayOnAwake = playOnAwake;
        AttachComponent(gameObject, source);
        return source;
    }

    AudioListener& AddListener(Orvix::GameObject& gameObject)
    {
        auto& listener = *static_cast<AudioListener*>(Object::CreateByClassID(
            AudioListener::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        AttachComponent(gameObject, listener);
        return listener;
    }

    // A rigid body of the physics module; the first one starts the physics
    // manager and the module.
    Rigidbody& AddRigidbody(Orvix::GameObject& gameObject)
    {
        if (GetPhysicsManager() == nullptr)
            StartPhysicsManagerForTest();
        CreatePhysicsModule();
        return *static_cast<Rigidbody*>(AddComponentByName(gameObject, "Rigidbody", nullptr));
    }

    // A time manager whose frames (and fixed steps) last 0.02 s; the first
    // Advance moves no time, as the engine's first frame.
    TimeManager& MakeTime()
    {
        m_Time = static_cast<TimeManager*>(
            Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->OnAfterLoad(kAfterLoadDefault);
        m_Time->SetCaptureFramerate(50);
        SetGlobalManager(kManagerTimeManager, m_Time);
        return *m_Time;
    }

    // A started manager and the bell, from the sound theme.
    AudioClip& StartWithBell()
    {
        StartManager();
        return MakeClip("bell.oga");
    }

    static std::uint64_t StartTick(const SoundChannel& voice)
    {
        std::uint32_t high = 0;
        std::uint32_t low = 0;
        EXPECT_EQ(AudioKit::kResultOK, voice->getDelay(AudioKit::kDelayDSPClockStart, &high, &low));
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }

    // The voices get their kit channels, as the module's frame update does.
    void BindVoices() { m_Manager->GetSoundManager()->Update(); }

    TimeManager* m_Time = nullptr;
    ScopedCurrentFolder m_Sounds{kFreedesktop};
};
} // namespace AudioTestSupport
