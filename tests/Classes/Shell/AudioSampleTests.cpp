// The sample's music in the whole player: the source plays its looping clip
// on awake, the audio module runs in the frame, and the playback time the
// race reads as its music time moves once the kit has mixed a few blocks.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
template <class T> T* FindSampleObject(int classID, const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(classID, objects, false);
    for (Object* object : objects)
    {
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<T*>(object);
    }
    return nullptr;
}
} // namespace

TEST(AudioSample, MusicPlaysOnAwakeAndItsTimeAdvancesWithTheFrames)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, GetIAudio());
    AudioManager* manager = GetAudioManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_TRUE(manager->IsRunning());
    AudioSource* music = FindSampleObject<AudioSource>(AudioSource::kClassID, "Music");
    ASSERT_NE(nullptr, music);
    EXPECT_TRUE(music->GetLoop());
    ASSERT_NE(nullptr, music->GetAudioClip());
    EXPECT_STREQ("Ringtone", music->GetAudioClip()->GetName());
    EXPECT_NE(nullptr, FindSampleObject<AudioListener>(AudioListener::kClassID, "Main Camera"));
    EXPECT_NE(nullptr, manager->GetAudioListener()) << "the camera's listener is current";
    EXPECT_TRUE(music->IsPlaying());

    // The kit mixes on its own thread at the device's pace; the frames give
    // it time for several blocks.
    float time = 0.0f;
    for (int frame = 0; frame < 100 && time <= 0.0f; ++frame)
    {
        PlayerRunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        time = music->GetTime();
    }
    EXPECT_GT(time, 0.0f);
    EXPECT_TRUE(music->IsPlaying());
    InProcessPlayer::Forget();
}
