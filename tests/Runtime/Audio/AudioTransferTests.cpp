// The stored forms of the audio manager and of audio clips: hand-written
// fixtures in both byte orders, the clamps on load, the type trees.
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"

using namespace AudioTestSupport;

namespace
{
class AudioTransfer : public AudioTest
{
protected:
    // The cast is unchecked, so T must be the class registered under T::kClassID. The fixture
    // keeps no pointer to the object, which is why the tests end with DestroyObjectNow for what
    // they made.
    template <class T> T& Create()
    {
        return *static_cast<T*>(Object::CreateByClassID(T::kClassID, kInstanceIDNone,
                                                        kMemBaseObject, kCreateObjectDefault));
    }
};

// One set of expected values serves both byte orders. The floats 0.5, 2 and 0.25 have exact binary
// forms, so plain equality is right here.
void ExpectStoredSettings(const AudioManager::Settings& s)
{
    EXPECT_EQ(0.5f, s.m_Volume);
    EXPECT_EQ(2.0f, s.m_RolloffScale);
    EXPECT_EQ(0.25f, s.m_DopplerFactor);
    EXPECT_EQ(5, s.m_DefaultSpeakerMode);
    EXPECT_EQ(44100, s.m_SampleRate);
    EXPECT_EQ(512, s.m_DSPBufferSize);
    EXPECT_EQ(100, s.m_VirtualVoiceCount);
    EXPECT_EQ(16, s.m_RealVoiceCount);
    EXPECT_EQ("Space", s.m_SpatializerPlugin);
    EXPECT_TRUE(s.m_DisableAudio);
}

TEST_F(AudioTransfer, ManagerSettingsReadInEitherByteOrderAndWriteBackAlike)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/AudioManager.hex");
    AudioManager& plain = Create<AudioManager>();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectStoredSettings(plain.GetSettings());
    // Compares the written bytes rather than the values, so a reordered or resized field fails
    // here even when every setting reads back correctly.
    EXPECT_EQ(fixture, Written(plain));

    AudioManager& swapped = Create<AudioManager>();
    ASSERT_TRUE(ReadSwapped(swapped, ReadHexFixture("Fixtures/AudioManagerSwapped.hex")));
    ExpectStoredSettings(swapped.GetSettings());
    // Disabled audio: loading starts nothing.
    swapped.OnAfterLoad(kAfterLoadDefault);
    EXPECT_FALSE(swapped.GetFMODSystem());
    DestroyObjectNow(&plain);
    DestroyObjectNow(&swapped);
}

TEST_F(AudioTransfer, OutOfRangeSettingsAreClampedWhenLoaded)
{
    AudioManager& manager = Create<AudioManager>();
    ASSERT_TRUE(ReadPlain(manager, ReadHexFixture("Fixtures/AudioManagerOutOfRange.hex")));
    // The limits below are expected after this call, not straight after the read. Most settings
    // end on their upper bound; the rolloff scale ends on its lower one, 0.
    manager.CheckConsistency();
    const AudioManager::Settings& s = manager.GetSettings();
    EXPECT_EQ(1.0f, s.m_Volume);
    EXPECT_EQ(0.0f, s.m_RolloffScale);
    EXPECT_EQ(7, s.m_DefaultSpeakerMode);
    EXPECT_EQ(96000, s.m_SampleRate);
    EXPECT_EQ(8192, s.m_DSPBufferSize);
    EXPECT_EQ(4095, s.m_VirtualVoiceCount);
    EXPECT_EQ(255, s.m_RealVoiceCount);
    DestroyObjectNow(&manager);
}

TEST_F(AudioTransfer, ManagerTypeTreeNamesTheTenSettingsWithTheVolumeFlag)
{
    AudioManager& manager = Create<AudioManager>();
    TypeTree tree;
    GenerateTypeTree(manager, tree, kTransferNoFlags);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("AudioManager", root.Type());
    // This has to be an assertion that stops the test: the loop below steps through ten siblings
    // and would walk past the last child of a shorter tree.
    ASSERT_EQ(10, root.CountChildren());
    const char* names[] = {"m_Volume",          "Rolloff Scale",    "Doppler Factor",
                           "Default Speaker Mode", "m_SampleRate",  "m_DSPBufferSize",
                           "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin",
                           "m_DisableAudio"};
    TypeTreeCursor field = root.Children();
    // Names are matched in sibling order, so swapping two settings fails even though the count
    // stays ten. The mix of spaced names and m_ names is part of the stored form and is compared
    // literally.
    for (const char* name : names)
    {
        EXPECT_STREQ(name, field.Name());
        field = field.Next();
    }
    // Children() yields the first child, which the loop has just shown to be m_Volume; the flag is
    // not checked on the other nine.
    EXPECT_TRUE(root.Children().GetNode().m_MetaFlag & 0x800);
    DestroyObjectNow(&manager);
}

void ExpectStoredClip(const AudioClip& clip)
{
    EXPECT_STREQ("bell", clip.GetName());
    EXPECT_EQ(1, clip.m_LoadType);
    EXPECT_EQ(2, clip.m_Channels);
    EXPECT_EQ(44100, clip.GetFrequency());
    EXPECT_EQ(16, clip.m_BitsPerSample);
    EXPECT_EQ(0.75f, clip.GetLength());
    EXPECT_FALSE(clip.m_IsTrackerFormat);
    EXPECT_EQ(3, clip.m_SubsoundIndex);
    EXPECT_TRUE(clip.m_PreloadAudioData);
    EXPECT_FALSE(clip.m_LoadInBackground);
    EXPECT_TRUE(clip.m_Legacy3D);
    // The clip stores where its sound data lies, so source, offset and size are compared, not the
    // sound itself.
    EXPECT_EQ("sounds.resource", clip.m_Resource.m_Source);
    EXPECT_EQ(8192u, clip.m_Resource.m_Offset);
    EXPECT_EQ(4000u, clip.m_Resource.m_Size);
    EXPECT_EQ(5, clip.GetCompressionFormat());
}

TEST_F(AudioTransfer, ClipReadsInEitherByteOrderAndWritesBackAlike)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/AudioClip.hex");
    AudioClip& plain = Create<AudioClip>();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectStoredClip(plain);
    // Must come out as the same bytes that went in, so the writer has to keep the reader's field
    // order and widths.
    EXPECT_EQ(fixture, Written(plain));

    AudioClip& swapped = Create<AudioClip>();
    ASSERT_TRUE(ReadSwapped(swapped, ReadHexFixture("Fixtures/AudioClipSwapped.hex")));
    ExpectStoredClip(swapped);

    TypeTree tree;
    GenerateTypeTree(plain, tree, kTransferNoFlags);
    EXPECT_STREQ("AudioClip", tree.Root().Type());
    // The count fits the fields checked in ExpectStoredClip when m_Resource, with its source,
    // offset and size, counts as a single child: the name, eleven plain fields and the resource.
    EXPECT_EQ(13, tree.Root().CountChildren()) << "m_Name and twelve fields";
    DestroyObjectNow(&plain);
    DestroyObjectNow(&swapped);
}
} // namespace
