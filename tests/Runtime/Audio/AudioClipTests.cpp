// Audio clips: how each setting opens the sound, the on-request load and
// unload rules, voices with a DSP-clock start, and a clip loaded from a
// serialized file playing its resource through the manual output.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cmath>
#include <filesystem>

using namespace AudioTestSupport;

namespace
{
// Base fixture that supplies bare clips. Unlike a clip from MakeClip, one from NewClip has not
// been through OnAfterLoad, so a test can set its fields first and decide itself when, or whether,
// a sound is opened.
class AudioClipTest : public AudioTest
{
protected:
    AudioClip& NewClip()
    {
        // Reset gives the new object its default field values; creation alone is not relied on for
        // that.
        auto* clip = static_cast<AudioClip*>(Object::CreateByClassID(
            AudioClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        return *clip;
    }
};

// GetLoadRequest turns the clip's fields into an open mode and creation flags without opening a
// sound, so this runs without a manager. Each row sets all six input fields, which lets one clip
// serve for the whole table with nothing carried over.
TEST_F(AudioClipTest, LoadTypeChannelsLengthAndFormatChooseTheOpening)
{
    struct Case
    {
        const char* what;
        int channels;
        float length;
        int loadType;
        int format;
        bool tracker;
        bool background;
        AudioKit::Mode mode;
        std::uint32_t flags;
    };
    // The two base modes share bits 0x10 and 0x02 and differ in 0x40 against 0x20. Of the rows
    // below, only the one with format 5 expects the second base.
    constexpr AudioKit::Mode kSoft = 0x52;
    constexpr AudioKit::Mode kHard = 0x32;
    // Neighbouring rows differ in few fields, to pin down one rule at a time. The first two change
    // only the length: 0.3 gives 0x52 | 0x200 = 0x252 with flags 0, while 0.6 gives 0x52 | 0x80 =
    // 0xD2 with flags 2. The background row adds 0x10000, but the tracker row that also asks for
    // background loading does not get it.
    const Case cases[] = {
        {"short mono stream", 1, 0.3f, 2, 0, false, false, kSoft | 0x200, 0},
        {"long mono stream", 1, 0.6f, 2, 0, false, false, kSoft | 0x80, 2},
        {"6 channels compressed format 1", 6, 2.0f, 1, 1, false, false, kSoft | 0x80, 2},
        {"6 channels compressed PCM", 6, 2.0f, 1, 0, false, false, kSoft | 0x200, 0},
        {"format 5", 2, 2.0f, 0, 5, false, false, kHard | 0x100, 0},
        {"format 3", 2, 2.0f, 0, 3, false, false, kSoft | 0x100, 0},
        {"background", 2, 2.0f, 0, 3, false, true, kSoft | 0x100 | 0x10000, 0},
        {"tracker compressed", 2, 2.0f, 1, 0, true, true, kSoft | 0x4000 | 0x200, 2},
        {"tracker decompressed", 2, 2.0f, 0, 0, true, false, kSoft | 0x4000 | 0x100, 0},
    };
    AudioClip& clip = NewClip();
    for (const Case& c : cases)
    {
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_LoadType = c.loadType;
        clip.m_CompressionFormat = c.format;
        clip.m_IsTrackerFormat = c.tracker;
        clip.m_LoadInBackground = c.background;
        AudioKit::Mode mode = 0;
        // 99 is not an expected result in any row, so a call that forgot to write the flags would
        // be noticed.
        std::uint32_t flags = 99;
        ASSERT_TRUE(clip.GetLoadRequest(mode, flags)) << c.what;
        EXPECT_EQ(c.mode, mode) << c.what;
        EXPECT_EQ(c.flags, flags) << c.what;
    }
    // The tracker flag is cleared along with setting the unknown type, so the refusal is checked
    // on an ordinary clip.
    clip.m_LoadType = 3;
    clip.m_IsTrackerFormat = false;
    AudioKit::Mode mode = 0;
    std::uint32_t flags = 0;
    EXPECT_FALSE(clip.GetLoadRequest(mode, flags)) << "an unknown load type opens nothing";
}

// Tracker data cannot be opened in the background here: the clip logs a message and falls back to
// a blocking open. The recorded createSound call proves the mode that really reached the kit.
TEST_F(AudioClipTest, BackgroundTrackerReportsAndOpensBlocking)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    StartManager();
    // The journal has to be on before OnAfterLoad, because that call opens the sound. The clip's
    // entry is the last createSound recorded, hence back() below.
    AudioKitTest::SetJournalEnabled(true);
    AudioClip& clip = NewClip();
    clip.m_IsTrackerFormat = true;
    clip.m_LoadInBackground = true;
    clip.m_Resource.m_Source = "bell.oga";
    clip.OnAfterLoad(kAfterLoadDefault);
    EXPECT_EQ(1, CountMessages("At present background loading of tracked music files is not "
                               "supported and will therefore block the system."));
    const auto creates = EntriesNamed("System::createSound");
    ASSERT_FALSE(creates.empty());
    const auto mode = static_cast<AudioKit::Mode>(creates.back().arguments[0]);
    EXPECT_TRUE(mode & AudioKit::kModeAccurateTime);
    EXPECT_FALSE(mode & AudioKit::kModeNonBlocking);
    // No update runs between OnAfterLoad and this check, so the state can only be Loaded if the
    // open blocked until it was done.
    EXPECT_EQ(SoundHandle::Loaded, clip.GetLoadState()) << "opened at once";
}

// LoadAudioData and UnloadAudioData answer true when they did something and false when there was
// nothing to do or the clip may not be unloaded. The steps build on each other, so their order
// matters.
TEST_F(AudioClipTest, OnRequestLoadAndUnloadRules)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    AudioManager& manager = StartManager();
    AudioClip& preloaded = MakeClip("bell.oga");
    EXPECT_TRUE(preloaded.GetSoundHandle());
    // A preloaded clip already has its sound, so loading is a plain false. Unloading is refused
    // with a message and the sound stays.
    EXPECT_FALSE(preloaded.LoadAudioData());
    EXPECT_FALSE(preloaded.UnloadAudioData());
    EXPECT_EQ(1, CountMessages("Currently only clips that are not pre-loaded can be unloaded via "
                               "UnloadAudioData()."));

    AudioClip& onRequest = NewClip();
    // Preloading has to be switched off before OnAfterLoad, which would otherwise open the sound
    // at once.
    onRequest.m_PreloadAudioData = false;
    onRequest.m_Resource.m_Source = "bell.oga";
    onRequest.OnAfterLoad(kAfterLoadDefault);
    EXPECT_FALSE(onRequest.GetSoundHandle()) << "not preloaded: no sound yet";
    EXPECT_TRUE(onRequest.LoadAudioData());
    EXPECT_TRUE(onRequest.GetSoundHandle());
    EXPECT_TRUE(onRequest.IsAudioDataLoaded());
    // A load on request puts the clip on the sound manager's list of modified clips, and the
    // unload takes it off again. An entry left behind would outlast the loaded data it stands for.
    EXPECT_EQ(&onRequest, manager.GetSoundManager()->GetModifiedClips().Front());
    EXPECT_FALSE(onRequest.LoadAudioData());
    EXPECT_TRUE(onRequest.UnloadAudioData());
    EXPECT_FALSE(onRequest.IsAudioDataLoaded());
    EXPECT_TRUE(manager.GetSoundManager()->GetModifiedClips().IsEmpty());
    // The second unload returns false quietly. It must not be mistaken for the refusal given to
    // preloaded clips.
    EXPECT_FALSE(onRequest.UnloadAudioData()) << "nothing left to unload";
    EXPECT_EQ(0, CountMessages("Dynamically unloading"));

    // Disabled audio answers true to both and opens nothing.
    manager.EditSettings().m_DisableAudio = true;
    EXPECT_TRUE(onRequest.LoadAudioData());
    EXPECT_TRUE(onRequest.UnloadAudioData());
    EXPECT_EQ(0, onRequest.GetLoadState());
}

// A level load deletes the old scene's clips on the batch-delete thread: the
// sound goes on the main thread beforehand, and the destructor there touches
// no main-thread-only handle (it used to end the process).
TEST_F(AudioClipTest, AClipWithASoundIsDeletedOnTheBatchDeleteThread)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    StartManager();
    AudioClip& clip = MakeClip("bell.oga");
    ASSERT_TRUE(clip.GetSoundHandle());
    // The id is taken while the clip still exists; after the commit the reference may no longer be
    // used, and the id is the only way left to ask for the object.
    const InstanceID id = clip.GetInstanceID();
    ASSERT_TRUE(StartBatchDeleteThread());
    BatchDelete batch = BatchDeleteBegin(1);
    BatchDeleteAdd(batch, &clip);
    BatchDeleteCommit(batch);
    // The thread is stopped before the lookup, so the check does not race with the deletion.
    StopBatchDeleteThread();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(id));
}

// An empty source is a valid state and not an error, so no message appears. Without a sound,
// length and frequency are answered from the clip's own fields.
TEST_F(AudioClipTest, EmptyPathOpensNothingAndSaysNothing)
{
    StartManager();
    AudioClip& clip = MakeClip("");
    EXPECT_FALSE(clip.GetSoundHandle());
    EXPECT_EQ(0, clip.GetLoadState());
    EXPECT_TRUE(m_Log.Messages().empty());
    clip.m_Length = 2.5f;
    clip.m_Frequency = 22050;
    EXPECT_EQ(2.5f, clip.GetLength());
    EXPECT_EQ(22050, clip.GetFrequency());
}

// A source that is named but cannot be opened is reported once, and the clip lives on with an
// empty handle. Asking it for a voice then gives an empty voice and no crash.
TEST_F(AudioClipTest, MissingResourceLeavesAnEmptyHandleAndNoVoice)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    StartManager();
    AudioClip& clip = MakeClip("missing.oga");
    EXPECT_FALSE(clip.GetSoundHandle());
    EXPECT_EQ(1, CountMessages("Cannot create FMOD::Sound instance for resource missing.oga"));
    EXPECT_FALSE(clip.CreateChannel(false, 0));
}

// The second argument of CreateChannel is a 64-bit start tick, which the kit stores as two 32-bit
// halves. Zero means no delay.
TEST_F(AudioClipTest, StartTickDelaysTheVoiceOnTheDSPClock)
{
    ScopedCurrentFolder sounds(kFreedesktop);
    StartManager();
    AudioClip& clip = MakeClip("bell.oga");
    // Dropping the sound first makes CreateChannel take the path where it has to reopen it.
    clip.ReleaseSound();
    // Without a sound the clip opens it first.
    const SoundChannel voice = clip.CreateChannel(false, (5ull << 32) | 7);
    ASSERT_TRUE(voice);
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    ASSERT_EQ(AudioKit::kResultOK, voice->getDelay(AudioKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(5u, high);
    EXPECT_EQ(7u, low);
    const SoundChannel undelayed = clip.CreateChannel(true, 0);
    ASSERT_TRUE(undelayed);
    // high and low still hold 5 and 7 from the first voice, so the zeros below must come from this
    // call.
    undelayed->getDelay(AudioKit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(0u, high);
    EXPECT_EQ(0u, low);
}

// A clip stored in a serialized file, its data inside a resource file at an
// offset.
class AudioClipFromFile : public AudioClipTest
{
protected:
    // Prepares a private folder, makes it the current one and creates the managers needed for
    // reading. The folder is current before the persistent manager exists, so relative names such
    // as clip.assets and sounds.resource resolve inside it. mkdtemp rewrites its argument in
    // place, hence the local array.
    void SetUp() override
    {
        AudioClipTest::SetUp();
        AsyncReadManagerCreate();
        char pattern[] = "/tmp/orvix-audio-clip-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_Current = std::make_unique<ScopedCurrentFolder>(m_Folder);
        ASSERT_NE(nullptr, CreatePersistentManager());
    }
    // Takes things down from user to provider: the audio manager, the remaining objects, the
    // persistent manager, then the async reader they read through. The pointer is cleared so that
    // the base teardown does not meet a destroyed manager.
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
        m_Manager = nullptr;
        DestroyAllObjectsForTest();
        DestroyPersistentManager();
        AsyncReadManagerDestroy();
        // The previous current folder comes back before the temporary one is deleted, so the
        // process is not left standing in a removed directory.
        m_Current.reset();
        std::filesystem::remove_all(m_Folder);
        AudioClipTest::TearDown();
    }

    std::string m_Folder;
    std::unique_ptr<ScopedCurrentFolder> m_Current;
};

// A round trip: a clip is written to a serialized file, destroyed, read back through the
// persistent manager and played, then opened once more after the audio system restarts.
TEST_F(AudioClipFromFile, ClipPlaysItsResourceAndIsReadAgainOnReinitialisation)
{
    const std::string bell = AudioKitTestSupport::ReadBytes(std::string(kFreedesktop) + "bell.oga");
    ASSERT_FALSE(bell.empty());
    // Filler on both sides of the bell makes offset and size count. The bell starts at byte 4096,
    // and reading from 0 or past the end would bring in bytes that are not sound data.
    const std::string padding(4096, '\x5a');
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(m_Folder + "/sounds.resource", std::ios::binary) << padding << bell << padding;

    AudioManager& manager = StartManager();
    AudioClip& stored = NewClip();
    stored.SetName("bell");
    stored.m_Channels = 2;
    stored.m_Frequency = 44100;
    stored.m_Length = 1.0f;
    stored.m_Resource.m_Source = "sounds.resource";
    stored.m_Resource.m_Offset = padding.size();
    stored.m_Resource.m_Size = bell.size();
    {
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        // The 1 is the object's id within the file and has to match the one in the lookup below.
        ASSERT_TRUE(writer.AddObject(stored, 1));
        ASSERT_TRUE(writer.WriteToFile((m_Folder + "/clip.assets").c_str()));
    }
    // With the original gone, the object found below can only have been built from the file.
    DestroyObjectNow(&stored);

    auto* loaded = dynamic_cast<AudioClip*>(
        DereferencePPtr(GetPersistentManager().PathAndPathIDToInstanceID("clip.assets", 1)));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ("sounds.resource", loaded->m_Resource.m_Source);
    ASSERT_EQ(SoundHandle::Loaded, loaded->GetLoadState()) << "preloaded when read";
    SoundChannel voice = loaded->CreateChannel(false, 0);
    ASSERT_TRUE(voice);
    // The voice is put into the effects group so that its output reaches the mix examined below.
    ASSERT_EQ(AudioKit::kResultOK, voice->setChannelGroup(manager.GetChannelGroup_FX_UseVolume()));
    manager.GetSoundManager()->Update();
    const std::vector<float> out = Mix(8);
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::fabs(sample));
    // The threshold only separates sound from silence; it says nothing about the level of the
    // bell.
    EXPECT_GT(peak, 0.01f) << "the bell is heard";

    // A full re-initialisation re-reads the clip (and tells scripts false).
    manager.EditSettings().m_RealVoiceCount = 8;
    // Running OnAfterLoad again with a changed voice count closes and reopens the system. The clip
    // object survives, but voices made earlier are lost and have to be created anew.
    manager.OnAfterLoad(kAfterLoadDefault);
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_FALSE(voice) << "voices go with the closed system";
    EXPECT_EQ(SoundHandle::Loaded, loaded->GetLoadState()) << "opened again from its file";
    EXPECT_TRUE(loaded->CreateChannel(false, 0));
}
} // namespace
