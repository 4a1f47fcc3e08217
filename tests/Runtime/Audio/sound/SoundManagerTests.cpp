// The sound manager and sound handles: blocking, bank and background loads,
// sharing, voices waiting for their sound, disposal and unloading, the three
// mended faults, and the two ways the process is ended on purpose.
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Sync/Clock.h"
#include "tests/Runtime/Audio/sound/SoundTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace SoundTestSupport;

namespace
{
// Without file callbacks the kit reads through the engine's file system,
// which the engine's start-up creates.
class SoundFileSystemEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }
};
::testing::Environment* const s_SoundFileSystem =
    ::testing::AddGlobalTestEnvironment(new SoundFileSystemEnvironment);

constexpr AudioKit::Mode kSample = AudioKit::kModeCreateSample;
constexpr AudioKit::Mode kBackground = AudioKit::kModeCreateSample | AudioKit::kModeNonBlocking;

// A record's tag says what type its untyped owner pointer has. GetOwner compares the tag first and
// gives null on a mismatch, so a callback can't take a sound for a voice. The two values are
// pinned as literals, so a changed type text shows up here.
TEST(SoundUserData, TagsAreTheCrcOfTheTypeTexts)
{
    EXPECT_EQ(0xb063b0dau, SoundUserDataGeneric::GetTag<SoundChannelInstance>());
    EXPECT_EQ(0x56b3ecb8u, SoundUserDataGeneric::GetTag<SoundHandle::Instance>());
    int owner = 0;
    const SoundUserDataGeneric record{SoundUserDataGeneric::GetTag<SoundHandle::Instance>(), &owner,
                                      "other"};
    EXPECT_EQ(nullptr, SoundUserDataGeneric::GetOwner<SoundChannelInstance>(&record));
    EXPECT_EQ(static_cast<void*>(&owner),
              SoundUserDataGeneric::GetOwner<SoundHandle::Instance>(&record));
    EXPECT_EQ(nullptr, SoundUserDataGeneric::GetOwner<SoundHandle::Instance>(nullptr));
}

TEST(SoundChecks, KitErrorsReadWithPlaceCallAndText)
{
    LogTypeCapture log;
    // The expected message is the place, the line in brackets, the call text and the kit's own
    // text for the result, so ResultString is asked and its wording is not copied here.
    ReportFMODCallError("Runtime/Audio/sound/SoundChannel", 42, "m_FMODChannel->setPan(pan)",
                        AudioKit::kResultInvalidHandle);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(
        std::string(
            "Runtime/Audio/sound/SoundChannel(42) : Error executing m_FMODChannel->setPan(pan) (") +
            AudioKit::ResultString(AudioKit::kResultInvalidHandle) + ")",
        log.Messages()[0]);
    // The cast makes a result that has no text of its own; such codes must still give a string.
    EXPECT_STREQ("Unknown error.", FMODErrorString(static_cast<AudioKit::Result>(96)));
}

// ---------------------------------------------------------------------------
// Loading

class SoundManagerLoading : public SoundTest
{
};

TEST_F(SoundManagerLoading, BlockingWavIsLoadedAfterTheRetryWithoutBankOrMessage)
{
    AudioKitTest::SetJournalEnabled(true);
    const SoundHandle handle = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample,
                                                 SoundHandle::Shareable, {}, false);
    ASSERT_TRUE(handle);
    const SoundHandle::Instance* instance = handle.GetInstance();
    EXPECT_EQ(SoundHandle::Loaded, handle->GetLoadState());
    EXPECT_FALSE(instance->m_FSB);
    EXPECT_TRUE(instance->m_Sound);
    // Asked as a bank first (answered 25), then opened by content.
    const std::vector<AudioKitTest::JournalEntry> creates = EntriesNamed("System::createSound");
    ASSERT_EQ(2u, creates.size());
    EXPECT_EQ(AudioKit::kResultFormat, creates[0].result);
    EXPECT_EQ(AudioKit::kResultOK, creates[1].result);
    // The first refusal is an expected step of the blocking path, so it must not reach the log.
    EXPECT_TRUE(log.Messages().empty());
    // The kit sound carries the instance's user data.
    void* userData = nullptr;
    ASSERT_EQ(AudioKit::kResultOK, instance->m_Sound.getUserData(&userData));
    EXPECT_EQ(instance, SoundUserDataGeneric::GetOwner<SoundHandle::Instance>(userData));
    // Shared while loaded and shareable; a forced request opens another.
    const SoundHandle shared = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample,
                                                 SoundHandle::Shareable, {}, false);
    EXPECT_EQ(instance, shared.GetInstance());
    const SoundHandle forced = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample,
                                                 SoundHandle::Shareable, {}, true);
    EXPECT_NE(instance, forced.GetInstance());
}

TEST_F(SoundManagerLoading, BankKeepsTheBankAndPlaysTheSubSoundAndReleasesOnlyTheBank)
{
    const std::string bank = WriteThreeStreamBank();
    // Sub-sound indexes count from 0, so 1 picks the second of the bank's three streams.
    SoundHandle handle = manager.GetHandle(Resource(bank), 1, kSample, 0, {}, false);
    ASSERT_TRUE(handle);
    const SoundHandle::Instance* instance = handle.GetInstance();
    ASSERT_TRUE(instance->m_FSB);
    ASSERT_TRUE(instance->m_Sound);
    AudioKit::Sound second;
    ASSERT_EQ(AudioKit::kResultOK, instance->m_FSB.getSubSound(1, &second));
    EXPECT_EQ(second, instance->m_Sound);
    const AudioKit::Sound fsb = instance->m_FSB;

    AudioKitTest::SetJournalEnabled(true);
    // Dropping the last handle only queues the sound; the kit release happens in the next update.
    handle.Release();
    EXPECT_FALSE(manager.GetDisposedSounds().IsEmpty());
    Frame();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    const std::vector<AudioKitTest::JournalEntry> releases = EntriesNamed("Sound::release");
    // The sub-sound belongs to its bank, so releasing the bank is enough. A second release entry
    // would mean m_Sound had been released on its own as well.
    ASSERT_EQ(1u, releases.size());
    EXPECT_EQ(fsb.GetId(), releases[0].handle);
    EXPECT_EQ(AudioKit::kResultOK, releases[0].result);
}

TEST_F(SoundManagerLoading, EarlyVoiceOnABackgroundOggStartsWithItsBufferedValues)
{
    SoundHandle handle =
        manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(manager.GetLoadingSounds().IsEmpty());
    // Asked before any update saw the sound loaded: a waiting voice at once.
    const SoundChannel voice = handle.CreateChannel(false);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->IsWaiting());
    EXPECT_FALSE(voice->GetFMODChannel());
    voice->setPan(-0.5f);
    // Written straight to the field while no kit channel exists; the 0.75 read back further down
    // shows that binding sends it.
    voice->m_Volume = 0.75f;
    FramesUntilLoaded(handle);
    ASSERT_TRUE(voice);
    ASSERT_TRUE(voice->GetFMODChannel());
    EXPECT_FALSE(voice->IsWaiting());
    float pan = 0.0f;
    float volume = 0.0f;
    bool paused = true;
    ASSERT_EQ(AudioKit::kResultOK, voice->GetFMODChannel().getPan(&pan));
    ASSERT_EQ(AudioKit::kResultOK, voice->GetFMODChannel().getVolume(&volume));
    ASSERT_EQ(AudioKit::kResultOK, voice->GetFMODChannel().getPaused(&paused));
    EXPECT_FLOAT_EQ(-0.5f, pan);
    EXPECT_FLOAT_EQ(0.75f, volume);
    // The false passed to CreateChannel is remembered through the wait, so the voice starts
    // unpaused.
    EXPECT_FALSE(paused);
    // The instance moves from the loading list to the loaded list in the update that sees it
    // ready.
    EXPECT_TRUE(manager.GetLoadingSounds().IsEmpty());
    EXPECT_FALSE(manager.GetLoadedSounds().IsEmpty());
}

TEST_F(SoundManagerLoading, WaitingVoiceStoppedBeforeTheLoadNeverStartsAndItsSoundGoes)
{
    SoundHandle handle =
        manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
    const SoundChannel voice = handle.CreateChannel(false);
    ASSERT_TRUE(voice);
    voice->Stop();
    EXPECT_TRUE(voice->m_StopRequested);
    AudioKitTest::SetJournalEnabled(true);
    // The handle itself is the exit condition: it turns null when the sound is destroyed, though
    // the test never released it. The 2000 rounds of at least 1 ms give the background open two
    // seconds or more before the checks below fail.
    for (int i = 0; i < 2000 && handle; ++i)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The update that saw it loaded disposed and destroyed it.
    EXPECT_FALSE(handle);
    EXPECT_FALSE(voice);
    // No playSound entry shows that the voice was dropped unstarted, and not started and then
    // stopped.
    EXPECT_TRUE(EntriesNamed("System::playSound").empty());
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(manager.GetAllChannels().IsEmpty());
}

TEST_F(SoundManagerLoading, RefusedFileLogsAndGivesNullHandle)
{
    const SoundHandle handle =
        manager.GetHandle(Resource("/nonexistent/nothing.wav"), -1, kSample, 0, {}, false);
    EXPECT_FALSE(handle);
    EXPECT_EQ(
        1,
        CountMessages(
            "Error: Cannot create FMOD::Sound instance for resource /nonexistent/nothing.wav, ("));
    EXPECT_TRUE(manager.GetLoadedSounds().IsEmpty());
    // createSound is a second route to the same failure: it returns a result the caller can test,
    // and leaves the handle null.
    SoundHandle created;
    EXPECT_NE(AudioKit::kResultOK,
              manager.createSound("/nonexistent/nothing.wav", kSample, nullptr, created, 0, {}));
    EXPECT_FALSE(created);
    EXPECT_TRUE(manager.GetLoadedSounds().IsEmpty());
}

// ---------------------------------------------------------------------------
// Lifetime and queries

class SoundManagerLifetime : public SoundTest
{
};

// With SoundPerChannel a sound serves one voice. The first voice takes the sound already there;
// the second makes CreateChannel open another, link both in a ring and move the handle to it.
TEST_F(SoundManagerLifetime, SoundPerChannelMakesARingThatUnloadsAsOne)
{
    const AudioKit::Mode stream = AudioKit::kModeCreateStream;
    SoundHandle handle = manager.GetHandle(Resource(OgaPath("bell.oga")), -1, stream,
                                           SoundHandle::SoundPerChannel, {}, false);
    ASSERT_TRUE(handle);
    SoundHandle::Instance* first = handle.GetInstance();
    const SoundChannel one = handle.CreateChannel(true);
    ASSERT_TRUE(one);
    EXPECT_EQ(first, handle.GetInstance());
    // Stays on the first instance when handle moves on, so the unload can be checked through
    // handles to both members.
    const SoundHandle kept = handle;
    const SoundChannel two = handle.CreateChannel(true);
    ASSERT_TRUE(two);
    SoundHandle::Instance* second = handle.GetInstance();
    ASSERT_NE(first, second);
    EXPECT_TRUE(two->GetFMODChannel());
    EXPECT_EQ(second, first->GetRingNext());
    EXPECT_EQ(first, second->GetRingNext());

    // Unloading is given one member and takes the whole ring, with the voices of both and the
    // handles to them.
    manager.DynamicUnload(second);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(kept);
    EXPECT_FALSE(one);
    EXPECT_FALSE(two);
    Frame();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(manager.GetLoadedSounds().IsEmpty());
}

TEST_F(SoundManagerLifetime, LastHandleQueuesALoadedSoundButNotALoadingOne)
{
    SoundHandle loaded =
        manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0, {}, false);
    SoundHandle copy = loaded;
    copy.Release();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    // Assigning an empty handle gives up the last reference just as Release does, while the copy's
    // release above left one and queued nothing.
    loaded = SoundHandle();
    EXPECT_FALSE(manager.GetDisposedSounds().IsEmpty());
    Frame();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());

    SoundHandle loading =
        manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
    const SoundHandle::Instance* instance = loading.GetInstance();
    // A sound still opening is not queued when its last handle goes; it stays in the loading list,
    // where later updates can find it.
    loading.Release();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    EXPECT_FALSE(manager.GetLoadingSounds().IsEmpty());
    EXPECT_EQ(instance, manager.GetLoadingSounds().Front());
}

TEST_F(SoundManagerLifetime, LengthAndFrequencyAreZeroUntilLoaded)
{
    const SoundHandle handle =
        manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
    EXPECT_EQ(SoundHandle::LoadingBank, handle->GetLoadState());
    EXPECT_EQ(0.0f, handle->GetLengthMS());
    EXPECT_EQ(0.0f, handle->GetFrequency());
    FramesUntilLoaded(handle);
    const AudioKitTestSupport::VorbisReference bell =
        AudioKitTestSupport::DecodeWithVorbisfile(OgaPath("bell.oga"));
    EXPECT_EQ(static_cast<float>(bell.rate), handle->GetFrequency());
    // Samples are counted across all channels, so dividing by the channel count gives frames;
    // 22050 frames at 44100 Hz, for instance, make 500 ms. One millisecond of slack in the
    // comparison covers rounding.
    const float expectedMs =
        std::floor(1000.0f * static_cast<float>(bell.samples.size() / bell.channels) /
                   static_cast<float>(bell.rate));
    EXPECT_NEAR(expectedMs, handle->GetLengthMS(), 1.0f);
    EXPECT_EQ(0, SoundHandle().GetLoadState());
    EXPECT_TRUE(log.Messages().empty());
}

// Unlike a not-ready answer, which defers the voice, these refusals are final: the new voice is
// thrown away before CreateChannel returns and must be in neither list.
TEST_F(SoundManagerLifetime, RefusedStartsOnALoadedSoundGiveNoVoiceAndSayWhy)
{
    struct Case
    {
        AudioKit::Result answer;
        const char* message;
    };
    const Case cases[] = {
        {AudioKit::kResultChannelAlloc, "Ran out of virtual channels. Sound will not be played."},
        {AudioKit::kResultInvalidParam, "Sound could not be played. FMOD Error: "},
    };
    TestClip clip;
    SoundHandle handle = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0,
                                           PPtr<SampleClip>(clip.GetInstanceID()), false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        AudioKitTest::ForceNextResult("System::playSound", c.answer);
        EXPECT_FALSE(handle.CreateChannel(false));
        EXPECT_EQ(1, CountMessages(c.message));
        EXPECT_TRUE(manager.GetAllChannels().IsEmpty());
        EXPECT_TRUE(handle.GetInstance()->m_Channels.IsEmpty());
    }
    EXPECT_TRUE(handle.CreateChannel(false));
}

TEST_F(SoundManagerLifetime, ResourceInsideALargerFileOpensFromItsOffset)
{
    const std::string icon = AudioKitTestSupport::ReadBytes(IconPath("xylofon.wav"));
    // 100 filler bytes come before the wave and 4 after it, so both the offset and the length
    // differ from those of the whole file.
    StreamedResource resource =
        Resource(AudioKitTestSupport::WriteTempFile("sound_packed.bin", std::string(100, 'x') + icon + "tail"));
    resource.m_Offset = 100;
    resource.m_Size = icon.size();
    AudioKitTest::SetJournalEnabled(true);
    const SoundHandle handle = manager.GetHandle(resource, -1, kSample, 0, {}, false);
    ASSERT_TRUE(handle);
    // Opened after the packed one, so its own createSound entries follow and creates[0] still
    // belongs to the packed resource.
    const SoundHandle plain = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0, {}, false);
    EXPECT_EQ(plain->GetLengthMS(), handle->GetLengthMS());
    const std::vector<AudioKitTest::JournalEntry> creates = EntriesNamed("System::createSound");
    ASSERT_FALSE(creates.empty());
    // mode, file offset, length, suggested type (a bank, on the blocking path)
    EXPECT_EQ(100.0, creates[0].arguments[1]);
    EXPECT_EQ(static_cast<double>(icon.size()), creates[0].arguments[2]);
    EXPECT_EQ(static_cast<double>(AudioKit::kSoundTypeBank), creates[0].arguments[3]);
}

TEST_F(SoundManagerLifetime, DisposedSoundLogsAndGivesNoVoice)
{
    SoundHandle handle =
        manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0, {}, false);
    // Disposed by hand while the handle is still held, and no Frame runs, so the instance is
    // queued but not yet destroyed. CreateChannel must turn it down in that gap.
    manager.DisposeSound(handle.GetInstance());
    EXPECT_FALSE(handle.CreateChannel(false));
    EXPECT_EQ(1, CountMessages("Error: Trying to play disposed sound!\n"));
}

TEST_F(SoundManagerLifetime, CreateSoundAndKitSoundsAreLoadedFromTheStart)
{
    SoundHandle created;
    AudioKit::CreateSoundInfo info;
    ASSERT_EQ(AudioKit::kResultOK,
              manager.createSound(IconPath("xylofon.wav").c_str(), kSample, &info, created, 0, {}));
    ASSERT_TRUE(created);
    EXPECT_EQ(SoundHandle::Loaded, created.GetLoadState());
    // createSound fills in the caller's info, pointing userData at the instance's own record, so
    // code given the kit sound can get back to its instance.
    EXPECT_EQ(&created.GetInstance()->m_UserData, info.userData);

    const AudioKit::Sound outside = kit.Open(IconPath("xylofon.wav"), kSample);
    const SoundHandle wrapped = manager.GetHandleFromFMODSound(outside, 0, {});
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(kSample, wrapped.GetInstance()->m_Mode);
    // Wrapping the same kit sound again finds the existing instance and does not make a second
    // one.
    EXPECT_EQ(wrapped.GetInstance(), manager.GetHandleFromFMODSound(outside, 0, {}).GetInstance());
    EXPECT_FALSE(manager.GetHandleFromFMODSound(AudioKit::Sound(), 0, {}));
    EXPECT_TRUE(created.CreateChannel(false));
}

TEST_F(SoundManagerLifetime, ExitPlayModeUnloadsClipsLoadedOnRequest)
{
    TestClip onRequest;
    TestClip preloaded;
    preloaded.m_Preloaded = true;
    onRequest.m_Handle = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0,
                                           PPtr<SampleClip>(onRequest.GetInstanceID()), false);
    ASSERT_TRUE(onRequest.m_Handle);
    // Both clips are registered, but only the one without m_Preloaded is unloaded. The list is
    // emptied all the same, so neither clip stays registered after the exit.
    manager.RegisterModifiedClip(&onRequest);
    manager.RegisterModifiedClip(&preloaded);
    manager.OnExitPlayMode();
    EXPECT_EQ(1, onRequest.m_Unloads);
    EXPECT_EQ(0, preloaded.m_Unloads);
    EXPECT_FALSE(onRequest.m_Handle);
    EXPECT_TRUE(manager.GetModifiedClips().IsEmpty());
}

// ---------------------------------------------------------------------------
// The mended faults

class SoundManagerMends : public SoundTest
{
};

// Before: the loop points went to the bank slot, null after a single-sound
// load (and still opening in the background), so the padding stayed in every
// loop.
TEST_F(SoundManagerMends, PaddedClipLoopsSkipThePaddingOnceThePlayableSoundExists)
{
    // Loop points count samples: 0.5 s at 22050 Hz is 11025, and skipping 2112 of padding shifts
    // the loop to 2112 through 13137. The values come from the clip and not from the file opened
    // here.
    TestClip clip;
    clip.m_Format = 7;
    clip.m_Frequency = 22050;
    clip.m_Length = 0.5f;
    // Blocking loads have the playable sound when GetHandle returns, background ones only after
    // some updates, so the loop points must be set on both paths.
    for (const AudioKit::Mode mode : {kSample, kBackground})
    {
        SCOPED_TRACE(mode);
        const SoundHandle handle = manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, mode, 0,
                                                     PPtr<SampleClip>(clip.GetInstanceID()), true);
        ASSERT_TRUE(handle);
        FramesUntilLoaded(handle);
        unsigned start = 0;
        unsigned end = 0;
        ASSERT_EQ(AudioKit::kResultOK,
                  handle.GetInstance()->m_Sound.getLoopPoints(&start, AudioKit::kTimeUnitPCM, &end,
                                                              AudioKit::kTimeUnitPCM));
        EXPECT_EQ(2112u, start);
        EXPECT_EQ(static_cast<unsigned>(0.5f * 22050.0f + 2112.0f), end);
    }
}

// The kit's opens wait here while `s_HoldOpens` is set.
std::atomic<bool> s_HoldOpens{false};
// Tells the test that the kit has really entered an open, which s_HoldOpens alone cannot show.
std::atomic<bool> s_OpenHeld{false};

// Called by the kit, on another thread for a background open, so the two flags are atomic. It
// polls until the hold is lifted and then opens the file as usual.
AudioKit::Result HeldOpen(const char* name, unsigned* size, void** handle)
{
    while (s_HoldOpens.load())
    {
        s_OpenHeld.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return AudioKitTestSupport::StdioFileOpen(name, size, handle);
}

// Before: the disposal pass skipped the loading sound and emptied the list,
// so the kit sound and the instance leaked.
TEST_F(SoundManagerMends, DisposedSoundStillLoadingIsDestroyedOnceLoaded)
{
    ASSERT_EQ(AudioKit::kResultOK,
              kit.system.setFileSystem(HeldOpen, AudioKitTestSupport::StdioFileClose,
                                       AudioKitTestSupport::StdioFileRead,
                                       AudioKitTestSupport::StdioFileSeek));
    // Cleared before the hold is set: a value left over from an earlier hold would end the wait
    // below too soon.
    s_OpenHeld = false;
    s_HoldOpens = true;
    SoundHandle handle =
        manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
    ASSERT_TRUE(handle);
    const AudioKit::Sound fsb = handle.GetInstance()->m_FSB;
    // Waiting here makes sure the unload meets a sound in the middle of opening, and not one still
    // unopened or finished.
    while (!s_OpenHeld.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The handle goes null at once, but the instance stays queued, because its kit sound is not
    // released while the open is running.
    manager.DynamicUnload(handle.GetInstance());
    EXPECT_FALSE(handle);
    Frame();
    EXPECT_FALSE(manager.GetDisposedSounds().IsEmpty()); // still opening: kept
    // The hold has to be lifted before the flush, which loops until the list is empty and would
    // otherwise wait on the held open.
    s_HoldOpens = false;
    manager.FlushDisposedSounds();
    EXPECT_TRUE(manager.GetDisposedSounds().IsEmpty());
    AudioKit::OpenState state = AudioKit::kOpenStateReady;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, fsb.getOpenState(&state)); // released
}

// Before: a voice whose start was deferred on a loaded sound was never
// visited again, while its source believed it played.
TEST_F(SoundManagerMends, VoiceDeferredOnALoadedSoundStartsOnTheNextUpdate)
{
    SoundHandle handle =
        manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0, {}, false);
    // Not ready is a passing condition, so CreateChannel still returns a voice: it waits, although
    // its sound is already loaded, and the next update tries again.
    AudioKitTest::ForceNextResult("System::playSound", AudioKit::kResultNotReady);
    const SoundChannel voice = handle.CreateChannel(false);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->IsWaiting());
    EXPECT_EQ(1, CountMessages("Streaming system overload -- deferring playback. FMOD Error: "));
    Frame();
    ASSERT_TRUE(voice);
    EXPECT_FALSE(voice->IsWaiting());
    ASSERT_TRUE(voice->GetFMODChannel());
    bool playing = false;
    ASSERT_EQ(AudioKit::kResultOK, voice->isPlaying(&playing));
    EXPECT_TRUE(playing);
}

TEST_F(SoundManagerMends, StoppedVoiceDeferredOnALoadedSoundGoesWithoutStarting)
{
    SoundHandle handle =
        manager.GetHandle(Resource(IconPath("xylofon.wav")), -1, kSample, 0, {}, false);
    AudioKitTest::ForceNextResult("System::playSound", AudioKit::kResultNotReady);
    const SoundChannel voice = handle.CreateChannel(false);
    // With no kit channel to stop, this marks the voice, and the next update removes it where it
    // would have started it.
    voice->Stop();
    AudioKitTest::SetJournalEnabled(true);
    Frame();
    EXPECT_FALSE(voice);
    EXPECT_TRUE(EntriesNamed("System::playSound").empty());
    EXPECT_TRUE(handle); // the clip's sound stays
}

// ---------------------------------------------------------------------------
// Ending the process on purpose

TEST(SoundManagerDeathTest, CallFromAnotherThreadEndsTheProcess)
{
    // The threadsafe style runs the test program afresh in a child process, which matters here
    // because other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Death tests match only standard error, so dup2 sends standard output there. The manager is
    // built on the test's thread, and Update then runs on another, which is the call that must end
    // the process.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the log's console lines
            AudioKitTestSupport::ManualSystem kit;
            SoundManager manager(kit.system);
            std::thread other([&] { manager.Update(); });
            other.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
}

// Each reading of this clock is 20 s after the one before.
class LeapingClock : public ClockSource
{
public:
    // Adds before returning, so the readings are 20 s, 40 s, 60 s: any two are further apart than
    // the fifteen-second limit, and the test needs no real wait of that length.
    std::uint64_t MonotonicNanoseconds() override { return m_Now += 20'000'000'000ull; }
    std::int64_t RealTimeNanoseconds() override { return 0; }

private:
    std::uint64_t m_Now = 0;
};

TEST(SoundManagerDeathTest, LoopStuckPastFifteenSecondsEndsWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The held open keeps the disposed sound from ever finishing, so the flush keeps looping until
    // the leaping clock shows more than fifteen seconds. The hold is set in the child process
    // alone, so the other tests don't see it. The pattern takes any line number, and
    // ExitedWithCode wants a normal exit with status 1, not a signal.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the log's console lines
            AudioKitTestSupport::ManualSystem kit;
            ASSERT_EQ(AudioKit::kResultOK,
                      kit.system.setFileSystem(HeldOpen, AudioKitTestSupport::StdioFileClose,
                                               AudioKitTestSupport::StdioFileRead,
                                               AudioKitTestSupport::StdioFileSeek));
            s_HoldOpens = true;
            SoundManager manager(kit.system);
            SoundHandle handle =
                manager.GetHandle(Resource(OgaPath("bell.oga")), -1, kBackground, 0, {}, false);
            manager.DynamicUnload(handle.GetInstance());
            LeapingClock clock;
            SetClockSource(&clock);
            manager.FlushDisposedSounds(); // the open never ends
        },
        ::testing::ExitedWithCode(1),
        "Stuck in loop at Runtime/Audio/sound/SoundManager line [0-9]+");
}
} // namespace
