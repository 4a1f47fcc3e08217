// Sounds: the WAV encodings, Ogg Vorbis as sample, compressed sample and
// stream against libvorbisfile's own decode, banks of chained streams, the
// file callbacks, non-blocking opens, and the answers to bad input.
#include "tests/Platform/AudioKit/AudioKitTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace AudioKitTestSupport;
using AudioKit::Channel;
using AudioKit::Sound;

namespace
{
// The file callbacks a caller installs: plain stdio, counting their calls.
// An open may be held at a gate to catch a non-blocking open in the act.
struct FileCallLog
{
    // The counters and flags are atomic because a non-blocking open runs these callbacks on the
    // loader's thread while the test reads them on its own.
    std::atomic<int> opens{0};
    std::atomic<int> reads{0};
    std::atomic<int> closes{0};
    // These two form a handshake. The test raises holdOpens and waits for openHeld, which says
    // that an open is now waiting inside the callback; lowering holdOpens lets it go on.
    std::atomic<bool> holdOpens{false};
    std::atomic<bool> openHeld{false};
};
FileCallLog s_Files;

// Counts the call before waiting at the gate, so a held open is already included. It polls without
// a time limit, and an open made on the test's own thread while the gate is up would never return.
AudioKit::Result TestFileOpen(const char* name, unsigned* size, void** handle)
{
    s_Files.opens.fetch_add(1);
    while (s_Files.holdOpens.load())
    {
        // Nothing in the callbacks lowers this flag again, so a test that uses the gate has to
        // clear it first.
        s_Files.openHeld.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return StdioFileOpen(name, size, handle);
}

AudioKit::Result TestFileClose(void* handle)
{
    s_Files.closes.fetch_add(1);
    return StdioFileClose(handle);
}

// A count above zero shows that a sound's bytes came through the installed callbacks and not
// through some other route to the file.
AudioKit::Result TestFileRead(void* handle, void* buffer, unsigned size, unsigned* read)
{
    s_Files.reads.fetch_add(1);
    return StdioFileRead(handle, buffer, size, read);
}

// Call it before opening sounds, since it resets the three counters as well as installing the
// callbacks. It leaves the gate flags alone. Seeks go straight to the stdio version and are not
// counted.
void InstallTestFiles(AudioKit::System system)
{
    s_Files.opens = 0;
    s_Files.reads = 0;
    s_Files.closes = 0;
    ASSERT_EQ(AudioKit::kResultOK,
              system.setFileSystem(TestFileOpen, TestFileClose, TestFileRead, StdioFileSeek));
}

// The samples are interleaved, so a stereo case lists left and right in turn and its frame count
// is half the number of values.
struct WavCase
{
    const char* fixture;
    int channels;
    int rate;
    std::vector<float> samples;
};

// Each encoding read back through the mix: played at the mixer's rate with
// its frequency set to the mixer's, every output frame is one input frame.
TEST(AudioKitSound, WavEncodingsDecodeToTheirValues)
{
    // Integers are divided by the magnitude of their lowest value: 32,767 stays just below 1.0
    // while the lowest value is exactly -1.0. For 24 bits the divisor is 8,388,608, and the last
    // two values are the smallest steps either side of zero. In 258, or 0x0102, the two bytes
    // differ, so swapping them would read 513. Floats pass through unchanged.
    const WavCase cases[] = {
        {"Mono16.hex", 1, 16000,
         {0.0f, 1000 / 32768.0f, -1000 / 32768.0f, 32767 / 32768.0f, -1.0f, 0.5f, -0.5f, 258 / 32768.0f}},
        {"Stereo24.hex", 2, 44100, {8388607 / 8388608.0f, -1.0f, 0.5f, -0.5f, 1 / 8388608.0f, -1 / 8388608.0f}},
        {"Float32.hex", 1, 48000, {0.25f, -0.5f, 1.0f, 0.125f}},
    };
    for (const WavCase& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        for (const AudioKit::Mode mode : {AudioKit::kModeCreateSample, AudioKit::kModeCreateCompressedSample})
        {
            ManualSystem kit;
            const Sound sound = kit.Open(WriteHexFixture(c.fixture), mode);
            float frequency = 0.0f;
            ASSERT_EQ(AudioKit::kResultOK, sound.getDefaults(&frequency, nullptr, nullptr, nullptr));
            // A sound's default frequency is the rate of its file, not the rate of the mixer.
            EXPECT_EQ(static_cast<float>(c.rate), frequency);
            unsigned length = 0;
            ASSERT_EQ(AudioKit::kResultOK, sound.getLength(&length, AudioKit::kTimeUnitPCM));
            // Length is counted in frames. The stereo fixture's six values are three frames.
            const std::size_t frames = c.samples.size() / static_cast<std::size_t>(c.channels);
            EXPECT_EQ(frames, length);
            // The channel stays paused until its frequency is set, so no output is made at the
            // file's own rate, where neighbouring values would be interpolated.
            const Channel channel = kit.Play(sound, true);
            ASSERT_EQ(AudioKit::kResultOK, channel.setFrequency(48000.0f));
            ASSERT_EQ(AudioKit::kResultOK, channel.setPaused(false));
            const std::vector<float> out = kit.Mix(1);
            for (std::size_t frame = 0; frame < frames; ++frame)
            {
                for (int side = 0; side < 2; ++side)
                {
                    // Mono feeds its one value to both sides, while stereo picks by side. In a
                    // stereo case, frame 1 on side 1 reads sample 3.
                    const float expected = c.samples[frame * c.channels + (c.channels == 2 ? side : 0)];
                    EXPECT_FLOAT_EQ(expected, out[frame * 2 + side]) << "frame " << frame << " side " << side;
                }
            }
        }
    }
}

// bell.oga at 44.1 kHz is stereo at the mixer's rate: the mix is exactly
// what ov_read_float gives, whichever way the sound is kept. The stream
// reads it from inside a larger file, through the caller's file callbacks.
TEST(AudioKitSound, OggVorbisPlaysWhatVorbisfileDecodes)
{
    const std::string bell = std::string(kFreedesktop) + "bell.oga";
    const VorbisReference reference = DecodeWithVorbisfile(bell);
    ASSERT_EQ(2, reference.channels);
    ASSERT_EQ(44100, reference.rate);
    const std::string bellBytes = ReadBytes(bell);
    // The leading filler makes a reader that ignores the offset start in the wrong place, and the
    // trailing filler gives one that ignores the length bytes that are not Ogg.
    const std::string padded = std::string(3001, 'x') + bellBytes + std::string(517, 'y');
    const std::string paddedPath = WriteTempFile("padded_bell.bin", padded);
    struct Case
    {
        AudioKit::Mode mode;
        bool insideLargerFile;
    };
    for (const Case c : {Case{AudioKit::kModeCreateSample, false}, Case{AudioKit::kModeCreateCompressedSample, false},
                         Case{AudioKit::kModeCreateStream, true}})
    {
        SCOPED_TRACE(c.mode);
        // With the mixer at the file's own 44.1 kHz nothing is resampled, so output and reference
        // can be compared sample by sample.
        ManualSystem kit(44100);
        Sound sound;
        if (c.insideLargerFile)
        {
            InstallTestFiles(kit.system);
            AudioKit::CreateSoundInfo info;
            // The offset equals the length of the leading filler, and the length is that of the
            // Ogg data alone.
            info.fileOffset = 3001;
            info.length = static_cast<unsigned>(bellBytes.size());
            sound = kit.Open(paddedPath, c.mode, &info);
        }
        else
        {
            sound = kit.Open(bell, c.mode);
        }
        kit.Play(sound);
        const std::size_t frames = reference.samples.size() / 2;
        // Two blocks beyond the rounded-down count cover the whole sound and leave at least one
        // full block of silence for the second loop.
        const std::vector<float> out = kit.Mix(static_cast<int>(frames / 1024) + 2);
        // The reference is interleaved stereo like the mix, so one index addresses both.
        for (std::size_t k = 0; k < reference.samples.size(); ++k)
            ASSERT_NEAR(reference.samples[k], out[k], 1e-6) << "sample " << k;
        for (std::size_t k = reference.samples.size(); k < out.size(); ++k)
            ASSERT_EQ(0.0f, out[k]);
        if (c.insideLargerFile)
        {
            // These checks apply to the stream case, the one that installed the callbacks. Correct
            // audio alone would not show which route the reads took.
            EXPECT_GT(s_Files.opens.load(), 0);
            EXPECT_GT(s_Files.reads.load(), 0);
        }
    }
}

// Ogg files joined end to end form one valid chained file. Opened as a bank, each link becomes a
// sub-sound with its own handle, whose life is tied to the bank.
TEST(AudioKitSound, ChainedOggStreamsAreABankOfSubSounds)
{
    const std::string bank = WriteTempFile("bank.oga", ReadBytes(std::string(kFreedesktop) + "bell.oga") +
                                                           ReadBytes(std::string(kFreedesktop) + "message.oga") +
                                                           ReadBytes(std::string(kFreedesktop) + "complete.oga"));
    const VorbisReference message = DecodeWithVorbisfile(std::string(kFreedesktop) + "message.oga");
    for (const AudioKit::Mode mode : {AudioKit::kModeCreateSample, AudioKit::kModeCreateCompressedSample,
                                      AudioKit::kModeCreateStream})
    {
        SCOPED_TRACE(mode);
        ManualSystem kit(44100);
        AudioKit::CreateSoundInfo info;
        // The bank type has to be requested to have the links presented as sub-sounds.
        info.suggestedType = AudioKit::kSoundTypeBank;
        const Sound sound = kit.Open(bank, mode, &info);
        int count = 0;
        ASSERT_EQ(AudioKit::kResultOK, sound.getNumSubSounds(&count));
        ASSERT_EQ(3, count);
        Channel refused;
        // The bank itself cannot be played; only its sub-sounds can.
        EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.playSound(-1, sound, false, &refused));
        Sound second;
        // Sub-sounds are numbered from zero in file order, so index 1 is message.oga.
        ASSERT_EQ(AudioKit::kResultOK, sound.getSubSound(1, &second));
        EXPECT_EQ(AudioKit::kResultInvalidParam, second.release()); // links go with their bank
        // The middle link shows both limits: its audio must start without any of the first link
        // and match its own separate decode to the last sample.
        kit.Play(second);
        // Half the number of values is the frame count. The division rounds down and one more
        // block covers the rest.
        const std::vector<float> out = kit.Mix(static_cast<int>(message.samples.size() / 2 / 1024) + 1);
        for (std::size_t k = 0; k < message.samples.size(); ++k)
            ASSERT_NEAR(message.samples[k], out[k], 1e-6) << "sample " << k;
        ASSERT_EQ(AudioKit::kResultOK, sound.release());
        // Releasing the bank makes the handles of its sub-sounds stale too.
        EXPECT_EQ(AudioKit::kResultInvalidHandle, second.getNumSubSounds(&count));
    }
    ManualSystem kit(44100);
    const Sound plain = kit.Open(std::string(kFreedesktop) + "bell.oga", AudioKit::kModeCreateSample);
    // The count starts at -1, so reading zero shows that the call wrote it. An ordinary sound has
    // no sub-sounds, and asking is not an error.
    int count = -1;
    ASSERT_EQ(AudioKit::kResultOK, plain.getNumSubSounds(&count));
    EXPECT_EQ(0, count);
    AudioKit::CreateSoundInfo bankOnly;
    // A file with a single link is not accepted as a bank: the request fails as a format error and
    // leaves the handle empty.
    bankOnly.suggestedType = AudioKit::kSoundTypeBank;
    Sound refused;
    EXPECT_EQ(AudioKit::kResultFormat,
              kit.system.createSound((std::string(kFreedesktop) + "bell.oga").c_str(), AudioKit::kModeCreateSample,
                                     &bankOnly, &refused));
    EXPECT_FALSE(refused);
}

TEST(AudioKitSound, NonBlockingOpenRunsOnTheLoaderThroughTheFileCallbacks)
{
    ManualSystem kit;
    InstallTestFiles(kit.system);
    // The flag is cleared before the gate goes up. A leftover true would let the wait below pass
    // before the loader had reached the callback.
    s_Files.openHeld = false;
    s_Files.holdOpens = true;
    // The gate is already up, so the file cannot finish opening early. That this call returns at
    // all shows the file is being opened on another thread.
    const Sound sound =
        kit.Open(std::string(kFreedesktop) + "audio-test-signal.oga", AudioKit::kModeCreateSample | AudioKit::kModeNonBlocking);
    while (!s_Files.openHeld.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Starting from Ready means that Loading can only have come from the call.
    AudioKit::OpenState state = AudioKit::kOpenStateReady;
    ASSERT_EQ(AudioKit::kResultOK, sound.getOpenState(&state));
    EXPECT_EQ(AudioKit::kOpenStateLoading, state);
    Channel channel;
    // The handle is valid while the sound loads, but playing it answers NotReady; the call neither
    // waits nor queues the play.
    EXPECT_EQ(AudioKit::kResultNotReady, kit.system.playSound(-1, sound, false, &channel));
    EXPECT_STREQ("Operation could not be performed because specified sound/DSP connection is not ready.",
                 AudioKit::ResultString(AudioKit::kResultNotReady));
    s_Files.holdOpens = false;
    // The wait sleeps up to 5,000 times for a millisecond, so a load that hangs fails the test
    // after some seconds and does not block it for good.
    for (int i = 0; i < 5000 && state == AudioKit::kOpenStateLoading; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(AudioKit::kResultOK, sound.getOpenState(&state));
    }
    EXPECT_EQ(AudioKit::kOpenStateReady, state);
    // The file's own properties can be read through the same handle once loading is done, and the
    // play refused above now succeeds.
    float frequency = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, sound.getDefaults(&frequency, nullptr, nullptr, nullptr));
    EXPECT_EQ(48000.0f, frequency);
    EXPECT_EQ(AudioKit::kResultOK, kit.system.playSound(-1, sound, false, &channel));
}

// Every code a caller tests, each in its case.
TEST(AudioKitSound, CodesForEachFailure)
{
    const std::string constant = WriteHexFixture("Constant16.hex");
    {
        // The last argument caps the channels that exist at all. Two looping plays hold both, so
        // the third fails outright, unlike channels beyond the software count, which play on
        // unheard.
        ManualSystem kit(48000, 1024, 64, /*maxChannels*/ 2);
        const Sound sound = kit.Open(constant, AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal);
        kit.Play(sound);
        kit.Play(sound);
        Channel third;
        EXPECT_EQ(AudioKit::kResultChannelAlloc, kit.system.playSound(-1, sound, false, &third));
        EXPECT_STREQ("Error trying to allocate a channel.", AudioKit::ResultString(AudioKit::kResultChannelAlloc));
    }
    ManualSystem kit;
    Sound sound;
    EXPECT_EQ(AudioKit::kResultFileNotFound,
              kit.system.createSound("/nonexistent/audio.wav", AudioKit::kModeCreateSample, nullptr, &sound));
    // The explicit length of 16 keeps the zero bytes inside the literal; a string built from the
    // bare pointer would stop at the first of them.
    const std::string png = WriteTempFile("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0'));
    EXPECT_EQ(AudioKit::kResultFormat, kit.system.createSound(png.c_str(), AudioKit::kModeCreateSample, nullptr, &sound));
    EXPECT_STREQ("Unsupported file or audio format.", AudioKit::ResultString(AudioKit::kResultFormat));
    // A number without a text of its own gets a general message.
    EXPECT_STREQ("Unknown error.", AudioKit::ResultString(static_cast<AudioKit::Result>(96)));

    // The sound lasts 24 output frames and ends within the block. The update() that follows
    // retires the channel, so its handle answers as stale and not as a stopped channel.
    const Channel ended = kit.Play(kit.Open(WriteHexFixture("Mono16.hex"), AudioKit::kModeCreateSample));
    kit.Mix(1);
    ASSERT_EQ(AudioKit::kResultOK, kit.system.update());
    bool playing = false;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, ended.isPlaying(&playing));

    // This system is created but not initialized. Its settings are already checked in that state,
    // while creating a sound has to wait for initialization.
    AudioKit::System fresh;
    ASSERT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&fresh));
    EXPECT_EQ(AudioKit::kResultInvalidParam,
              fresh.setSoftwareFormat(4000, AudioKit::kSoundFormatPCMFloat, 0, 8, AudioKit::kResampleLinear));
    // The two codes differ: 7 is a speaker mode that is not supported, while 0 is not accepted as
    // a mode at all.
    EXPECT_EQ(AudioKit::kResultUnsupported, fresh.setSpeakerMode(static_cast<AudioKit::SpeakerMode>(7)));
    EXPECT_EQ(AudioKit::kResultInvalidParam, fresh.setSpeakerMode(static_cast<AudioKit::SpeakerMode>(0)));
    EXPECT_EQ(AudioKit::kResultNotInitialized,
              fresh.createSound(constant.c_str(), AudioKit::kModeCreateSample, nullptr, &sound));
    ASSERT_EQ(AudioKit::kResultOK, fresh.release());
    // After release() the system handle is stale like the handle of any released object.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, fresh.update());
}

// Truncated or corrupt content answers kResultFormat (an error open state
// for a non-blocking open); a window past the file's end answers the read's
// kResultFileEOF.
TEST(AudioKitSound, BadContentIsRefused)
{
    ManualSystem kit;
    InstallTestFiles(kit.system);
    const std::string bellBytes = ReadBytes(std::string(kFreedesktop) + "bell.oga");
    // Cutting at half the length takes no account of page borders, so the last page may be
    // incomplete.
    const std::string cutOgg = WriteTempFile("cut.oga", bellBytes.substr(0, bellBytes.size() / 2));
    // This cut falls where the next page marker begins. The pages before it are whole, and the
    // missing end shows only because the stream stops without its final page.
    const std::string cutAtPage = WriteTempFile("cut_page.oga", bellBytes.substr(0, bellBytes.find("OggS", bellBytes.size() / 2)));
    const std::string dataPastEnd = WriteHexFixture("DataPastEnd.hex");
    // The 16 bytes are a RIFF header followed by a chunk name with nothing behind it, so there is
    // neither a format nor any data. The length is given because the literal contains zeros.
    const std::string garbage = WriteTempFile("garbage.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    struct Case
    {
        std::string path;
        AudioKit::Mode mode;
    };
    const Case cases[] = {
        {dataPastEnd, AudioKit::kModeCreateSample}, {dataPastEnd, AudioKit::kModeCreateStream},
        {cutOgg, AudioKit::kModeCreateSample},      {cutAtPage, AudioKit::kModeCreateCompressedSample},
        {cutOgg, AudioKit::kModeCreateStream},      {garbage, AudioKit::kModeCreateSample},
    };
    // Each case is opened twice. The blocking open returns the error and no handle; the
    // non-blocking one succeeds at first, and the same failure appears later in the open state.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        Sound sound;
        EXPECT_EQ(AudioKit::kResultFormat, kit.system.createSound(c.path.c_str(), c.mode, nullptr, &sound));
        EXPECT_FALSE(sound);
        // OK means here only that the load was started. The handle must be kept, since it is the
        // way to learn the outcome.
        ASSERT_EQ(AudioKit::kResultOK, kit.system.createSound(c.path.c_str(), c.mode | AudioKit::kModeNonBlocking,
                                                              nullptr, &sound));
        AudioKit::OpenState state = AudioKit::kOpenStateLoading;
        for (int i = 0; i < 5000 && state == AudioKit::kOpenStateLoading; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(AudioKit::kResultOK, sound.getOpenState(&state));
        }
        EXPECT_EQ(AudioKit::kOpenStateError, state);
        Channel channel;
        // Playing a sound whose load failed repeats the load's own error, not NotReady, so a
        // caller can tell a failure from a load still under way.
        EXPECT_EQ(AudioKit::kResultFormat, kit.system.playSound(-1, sound, false, &channel));
        // A failed sound still occupies its handle and is released like a good one.
        EXPECT_EQ(AudioKit::kResultOK, sound.release());
    }
    const std::string wav = WriteHexFixture("Mono16.hex");
    // A window of 30 bytes ends at byte 130 or byte 70, both beyond the fixture. The first starts
    // further out than the second, and both must give the same answer.
    for (const unsigned offset : {100u, 40u})
    {
        AudioKit::CreateSoundInfo past;
        past.fileOffset = offset;
        past.length = 30;
        Sound sound;
        EXPECT_EQ(AudioKit::kResultFileEOF, kit.system.createSound(wav.c_str(), AudioKit::kModeCreateSample, &past, &sound));
        ASSERT_EQ(AudioKit::kResultOK, kit.system.createSound(wav.c_str(), AudioKit::kModeCreateSample | AudioKit::kModeNonBlocking, &past, &sound));
        AudioKit::OpenState state = AudioKit::kOpenStateLoading;
        for (int i = 0; i < 5000 && state == AudioKit::kOpenStateLoading; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(AudioKit::kResultOK, sound.getOpenState(&state));
        }
        EXPECT_EQ(AudioKit::kOpenStateError, state);
    }
    // Every file the kit opened was closed again.
    EXPECT_EQ(s_Files.opens.load(), s_Files.closes.load());
}

TEST(AudioKitSound, BadArgumentsAndStaleHandlesChangeNothing)
{
    ManualSystem kit;
    const std::string wav = WriteHexFixture("Mono16.hex");
    AudioKit::CreateSoundInfo wrongSize;
    // The size field has to match the structure, so a caller's structure with another size is
    // refused before the sound is opened.
    wrongSize.size = 100;
    Sound sound;
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.createSound(wav.c_str(), AudioKit::kModeCreateSample, &wrongSize, &sound));
    // Sample and stream are two ways of keeping the same sound and exclude each other.
    EXPECT_EQ(AudioKit::kResultInvalidParam,
              kit.system.createSound(wav.c_str(), AudioKit::kModeCreateSample | AudioKit::kModeCreateStream, nullptr, &sound));
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.createSound(wav.c_str(), AudioKit::kModeCreateSample, nullptr, nullptr));
    // The loop keeps the channel alive through the checks below, so each refusal is about its
    // argument and not about an ended channel.
    sound = kit.Open(wav, AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal);
    const Channel channel = kit.Play(sound);
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.getVolume(nullptr));
    // Delay types come from a fixed set, and a number outside it is refused.
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setDelay(static_cast<AudioKit::DelayType>(4), 0, 1));
    // NaN is refused, although a group's volume that is merely too large is clamped.
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setVolume(std::nanf("")));
    // The minimum distance may not exceed the maximum. The next three calls each pass a value
    // above the range of their setting.
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.set3DMinMaxDistance(10.0f, 5.0f));
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.set3DPanLevel(2.0f));
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.set3DSpread(400.0f));
    EXPECT_EQ(AudioKit::kResultInvalidParam, channel.setPriority(300));
    EXPECT_EQ(AudioKit::kResultInvalidParam, kit.system.getDSPClock(nullptr, nullptr));
    // The block size can be set only before the system is initialized.
    EXPECT_EQ(AudioKit::kResultAlreadyInitialized, kit.system.setDSPBufferSize(512, 2));

    // Released sound: its channels ended first, both handles are stale.
    ASSERT_EQ(AudioKit::kResultOK, sound.release());
    float volume = 0.0f;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, channel.getVolume(&volume));
    // The handle is checked before the arguments: a null result pointer on a live object answers
    // InvalidParam, but on a stale one the answer is InvalidHandle.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, sound.getLength(nullptr, AudioKit::kTimeUnitPCM));
    Channel none;
    EXPECT_EQ(AudioKit::kResultInvalidHandle, kit.system.playSound(-1, sound, false, &none));
    EXPECT_FALSE(none);
    // The slots are used again; the old handles still answer stale.
    const Sound again = kit.Open(wav, AudioKit::kModeCreateSample);
    kit.Play(again);
    // A handle made of the slot number alone would now reach the new channel. The old one must
    // stay stale however often its slot is reused.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, channel.getVolume(&volume));
    // A default-constructed handle refers to nothing and answers like a released one.
    EXPECT_EQ(AudioKit::kResultInvalidHandle, Sound().release());
}

// Each value is written to the channel and read back through its getter. The final mix still gives
// the fixture's plain 0.5, so neither the reverb levels nor the distances change the sound.
TEST(AudioKitSound, ReverbAnd3DValuesAreStoredAndReadBack)
{
    ManualSystem kit;
    const Channel channel = kit.Play(kit.Open(WriteHexFixture("Constant16.hex"), AudioKit::kModeCreateSample | AudioKit::kModeLoopNormal));
    AudioKit::ReverbChannelProperties reverb;
    reverb.room = -602;
    reverb.direct = -100;
    ASSERT_EQ(AudioKit::kResultOK, channel.setReverbProperties(&reverb));
    AudioKit::ReverbChannelProperties read;
    ASSERT_EQ(AudioKit::kResultOK, channel.getReverbProperties(&read));
    EXPECT_EQ(-602, read.room);
    EXPECT_EQ(-100, read.direct);
    const AudioKit::Vector position{1.0f, 2.0f, 3.0f};
    // Position and velocity can be set separately, and a null pointer leaves that part as it was.
    ASSERT_EQ(AudioKit::kResultOK, channel.set3DAttributes(&position, nullptr));
    ASSERT_EQ(AudioKit::kResultOK, channel.set3DMinMaxDistance(2.0f, 50.0f));
    ASSERT_EQ(AudioKit::kResultOK, channel.set3DSpread(90.0f));
    ASSERT_EQ(AudioKit::kResultOK, channel.set3DPanLevel(0.25f));
    ASSERT_EQ(AudioKit::kResultOK, channel.set3DDopplerLevel(2.0f));
    AudioKit::Vector readPosition;
    // The nines are there to be overwritten. Reading zero shows that the getter wrote the
    // velocity, which was not set above.
    AudioKit::Vector readVelocity{9.0f, 9.0f, 9.0f};
    ASSERT_EQ(AudioKit::kResultOK, channel.get3DAttributes(&readPosition, &readVelocity));
    EXPECT_EQ(3.0f, readPosition.z);
    EXPECT_EQ(0.0f, readVelocity.x);
    float a = 0.0f;
    float b = 0.0f;
    ASSERT_EQ(AudioKit::kResultOK, channel.get3DMinMaxDistance(&a, &b));
    EXPECT_EQ(2.0f, a);
    EXPECT_EQ(50.0f, b);
    ASSERT_EQ(AudioKit::kResultOK, channel.get3DSpread(&a));
    EXPECT_EQ(90.0f, a);
    ASSERT_EQ(AudioKit::kResultOK, channel.get3DPanLevel(&a));
    EXPECT_EQ(0.25f, a);
    ASSERT_EQ(AudioKit::kResultOK, channel.get3DDopplerLevel(&a));
    EXPECT_EQ(2.0f, a);
    // Stored, not mixed: the channel plays as before.
    EXPECT_FLOAT_EQ(0.5f, kit.Mix(1)[20]);
}
} // namespace
