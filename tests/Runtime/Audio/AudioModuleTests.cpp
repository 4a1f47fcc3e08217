// The audio module as the player reaches it: published while it exists, the
// frame update starts the sources played since the last one, and the slots
// this player has no use for say so once.
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Services/SceneManager/LoadSceneOperation.h"
#include "tests/Runtime/Audio/AudioSceneSupport.h"

using namespace AudioTestSupport;

namespace
{
// Drives the audio module through the interface pointer that GetIAudio returns and reads the
// effect from the manager, the sources and their voices. SetUp runs the scene fixture first and
// then creates the module; TearDown goes the other way round, so the module is gone before what it
// was built on. The test that destroys the module creates it again, which leaves TearDown a module
// to destroy.
class AudioModuleTest : public AudioSceneTest
{
protected:
    void SetUp() override
    {
        AudioSceneTest::SetUp();
        AudioModule::Create();
    }
    void TearDown() override
    {
        AudioModule::Destroy();
        AudioSceneTest::TearDown();
    }
};

TEST_F(AudioModuleTest, FrameUpdateStartsScheduledSourcesAndBindsTheirVoices)
{
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    AudioClip& clip = StartWithBell();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    ASSERT_TRUE(source.GetMainChannel());
    audio->Update();
    EXPECT_TRUE(source.GetManagerLinks().m_ActiveNode.IsInList());
    const AudioKit::Channel channel = source.GetMainChannel()->GetFMODChannel();
    ASSERT_TRUE(channel);
    // Starts out true, so the false expected below must have been written by getPaused.
    bool paused = true;
    ASSERT_EQ(AudioKit::kResultOK, channel.getPaused(&paused));
    EXPECT_FALSE(paused) << "started by the frame update";

    audio->SetPlayerPause(true);
    EXPECT_TRUE(m_Manager->GetPlayerPause());
    EXPECT_TRUE(source.GetMainChannel()->m_Paused);
    audio->SetPlayerPause(false);
    EXPECT_FALSE(source.GetMainChannel()->m_Paused);
}

TEST_F(AudioModuleTest, UnavailableSlotsAnswerNothingAndReportOnce)
{
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    ClearLogMessagesOnce();
    // Both slots are called twice, so a message repeated by the second call would bring its count
    // to 2.
    EXPECT_EQ(nullptr, audio->CreateAudioClipFromStream(nullptr, 0));
    EXPECT_EQ(nullptr, audio->CreateAudioClipFromStream(nullptr, 0));
    EXPECT_FALSE(audio->CanStreamAudioType(2));
    EXPECT_FALSE(audio->CanStreamAudioType(2));
    EXPECT_EQ(1, CountMessages("Audio clips from streams are not available"));
    EXPECT_EQ(1, CountMessages("Streamed audio types are not available"));
    EXPECT_FALSE(audio->GetFilterDSP(nullptr));
    EXPECT_EQ(nullptr, audio->CreateAudioCustomFilter(nullptr));
    audio->DestroyAudioCustomFilter(nullptr);
}

TEST_F(AudioModuleTest, DestroyingTheModuleUnpublishesIt)
{
    EXPECT_NE(nullptr, GetSceneManagerHooks().notifyLevelChange) << "told when a scene replaces the current one";
    AudioModule::Destroy();
    EXPECT_EQ(nullptr, GetIAudio());
    // A cleared hook means that a later level change has no way into the destroyed module.
    EXPECT_EQ(nullptr, GetSceneManagerHooks().notifyLevelChange);
    // Puts the module back for TearDown, and shows that it can be published again after it was
    // withdrawn.
    AudioModule::Create();
    EXPECT_NE(nullptr, GetIAudio());
}
} // namespace
