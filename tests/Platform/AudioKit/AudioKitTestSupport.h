// Set-up shared by the audio kit's tests: a system on the manual output,
// files written for a test, the Debian sound files, and reference decodes
// (a plain WAV reader and libvorbisfile's own ov_read_float).
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "tests/Support/HexFixture.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace AudioKitTestSupport
{
// Both folders end in a slash, so a bare file name can be appended. One operand must be a
// std::string, as in std::string(kSoundIcons) + "xylofon.wav", because two char pointers can't be
// added.
inline const char* const kSoundIcons = "/usr/share/sounds/sound-icons/";
inline const char* const kFreedesktop = "/usr/share/sounds/freedesktop/stereo/";

// A path that can't be opened gives an empty string, since the stream iterator is then at its end
// from the start.
inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file in the test's temporary folder, unique to this process.
inline std::string WriteTempFile(const std::string& name, const std::string& bytes)
{
    // The process id keeps test processes that run side by side off each other's files. Two calls
    // with the same name in one process write the same path, and the later one replaces the
    // earlier.
    const std::string path = ::testing::TempDir() + "audiokit_" + std::to_string(getpid()) + "_" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. The bytes are therefore on disk before the path is returned and opened elsewhere.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string WriteHexFixture(const std::string& fixture)
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/" + fixture);
    return WriteTempFile(fixture + ".wav", std::string(bytes.begin(), bytes.end()));
}

// The samples of a 16-bit PCM WAV, as floats, read without the kit.
struct PlainWav
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

// Walks the RIFF chunks and stops at the first data chunk, so "fmt " must come before it for
// channels and rate to be set. The format tag and bit depth are not looked at: the caller must
// pass 16-bit PCM. A missing file gives zero channels, zero rate and no samples.
inline PlainWav ReadPlainWav16(const std::string& path)
{
    PlainWav wav;
    const std::string bytes = ReadBytes(path);
    // WAV numbers are little-endian. Each byte passes through unsigned char, or one of 0x80 and up
    // would sign-extend over the higher bits. Bytes 80 BB 00 00 give 0xBB80, which is 48000.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    };
    // The first chunk follows the 12 bytes of "RIFF", file size and "WAVE". The condition makes
    // sure a whole 8-byte chunk header can be read.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0)
        {
            // The channel count sits after the 8-byte chunk header and the 2-byte format tag. Its
            // low byte is enough for up to 255 channels.
            wav.channels = static_cast<unsigned char>(bytes[at + 10]);
            wav.rate = static_cast<int>(u32(at + 12));
        }
        if (bytes.compare(at, 4, "data") == 0)
        {
            // Bounded by both the declared chunk size and the bytes really there, so a cut-off
            // file yields the whole samples it has and an odd last byte is dropped.
            for (std::size_t i = 0; i + 1 < size && at + 8 + i + 1 < bytes.size(); i += 2)
            {
                const std::int16_t value = static_cast<std::int16_t>(
                    static_cast<unsigned char>(bytes[at + 8 + i]) | static_cast<unsigned char>(bytes[at + 9 + i]) << 8);
                // Maps the 16-bit range to -1.0 up to just under 1.0: -32768 becomes -1.0 and
                // 16384 becomes 0.5.
                wav.samples.push_back(value / 32768.0f);
            }
            break;
        }
        // Chunks are padded to an even length and the pad byte is not counted in size: a chunk of
        // size 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

// File callbacks over stdio; tests wrap them to count, hold or slow calls.
inline AudioKit::Result StdioFileOpen(const char* name, unsigned* size, void** handle)
{
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return AudioKit::kResultFileNotFound;
    std::fseek(file, 0, SEEK_END);
    *size = static_cast<unsigned>(std::ftell(file));
    // The size was measured by seeking to the end, so without this rewind the first read would
    // find nothing.
    std::fseek(file, 0, SEEK_SET);
    *handle = file;
    return AudioKit::kResultOK;
}

inline AudioKit::Result StdioFileClose(void* handle)
{
    return std::fclose(static_cast<FILE*>(handle)) == 0 ? AudioKit::kResultOK
                                                        : AudioKit::kResultFileBad;
}

inline AudioKit::Result StdioFileRead(void* handle, void* buffer, unsigned size, unsigned* read)
{
    *read = static_cast<unsigned>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    // A short read is reported as end of file with *read still holding what arrived: asking for
    // 100 bytes with 60 left gives 60 and EOF. Asking for exactly the 60 gives OK, and only the
    // next read gives EOF.
    return *read < size ? AudioKit::kResultFileEOF : AudioKit::kResultOK;
}

inline AudioKit::Result StdioFileSeek(void* handle, unsigned position)
{
    return std::fseek(static_cast<FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0
               ? AudioKit::kResultOK
               : AudioKit::kResultFileBad;
}

// What libvorbisfile decodes for a whole file, interleaved.
struct VorbisReference
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
};

inline VorbisReference DecodeWithVorbisfile(const std::string& path)
{
    VorbisReference reference;
    OggVorbis_File file;
    // A failed ov_fopen leaves nothing to clear, so the empty reference is returned without
    // ov_clear.
    if (ov_fopen(path.c_str(), &file) != 0)
        return reference;
    const vorbis_info* info = ov_info(&file, -1);
    reference.channels = info->channels;
    reference.rate = static_cast<int>(info->rate);
    for (;;)
    {
        float** planes = nullptr;
        int link = 0;
        // May return fewer than 4096 frames; zero is the end and a negative value an error, and
        // both stop the loop. The planes belong to libvorbisfile, so they are copied out before
        // the next call.
        const long read = ov_read_float(&file, &planes, 4096, &link);
        if (read <= 0)
            break;
        for (long frame = 0; frame < read; ++frame)
            for (int channel = 0; channel < reference.channels; ++channel)
                reference.samples.push_back(planes[channel][frame]);
    }
    // Also closes the file that ov_fopen opened.
    ov_clear(&file);
    return reference;
}

// A system on the manual output (no thread), inited for the test.
class ManualSystem
{
public:
    // The output, format, block size and channel count are set before init, which comes last.
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // doesn't allow; a failed step is recorded and the rest still runs.
    explicit ManualSystem(int rate = 48000, unsigned blockFrames = 1024, int softwareChannels = 64, int maxChannels = 64)
    {
        EXPECT_EQ(AudioKit::kResultOK, AudioKit::SystemCreate(&system));
        EXPECT_EQ(AudioKit::kResultOK, AudioKitTest::SelectManualOutput(system));
        EXPECT_EQ(AudioKit::kResultOK, system.setSoftwareFormat(rate, AudioKit::kSoundFormatPCMFloat, 0, 8,
                                                                AudioKit::kResampleLinear));
        EXPECT_EQ(AudioKit::kResultOK, system.setDSPBufferSize(blockFrames, 4));
        EXPECT_EQ(AudioKit::kResultOK, system.setSoftwareChannels(softwareChannels));
        EXPECT_EQ(AudioKit::kResultOK, system.init(maxChannels, 0, nullptr));
    }
    ~ManualSystem() { system.release(); }
    // A copy would release the same system a second time.
    ManualSystem(const ManualSystem&) = delete;
    ManualSystem& operator=(const ManualSystem&) = delete;

    // Returns just the blocks mixed by this call, interleaved: after Mix(2), Mix(1) gives the
    // third block alone.
    std::vector<float> Mix(int blocks)
    {
        std::vector<float> out;
        EXPECT_EQ(AudioKit::kResultOK, AudioKitTest::MixBlocks(system, blocks, &out));
        return out;
    }

    AudioKit::Sound Open(const std::string& path, AudioKit::Mode mode, AudioKit::CreateSoundInfo* info = nullptr)
    {
        AudioKit::Sound sound;
        EXPECT_EQ(AudioKit::kResultOK, system.createSound(path.c_str(), mode, info, &sound)) << path;
        return sound;
    }

    // Starting paused lets a test set the group, pan or volume before the first frame is mixed.
    AudioKit::Channel Play(AudioKit::Sound sound, bool paused = false)
    {
        AudioKit::Channel channel;
        EXPECT_EQ(AudioKit::kResultOK, system.playSound(-1, sound, paused, &channel));
        return channel;
    }

    std::uint64_t Clock()
    {
        unsigned high = 0;
        unsigned low = 0;
        EXPECT_EQ(AudioKit::kResultOK, system.getDSPClock(&high, &low));
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        return static_cast<std::uint64_t>(high) << 32 | low;
    }

    AudioKit::System system;
};

// The division turns a sample index into its frame: stereo sample 7 is in frame 3. With nothing
// but zeros the result is the number of samples, not frames, which is past any real frame.
inline std::size_t FirstNonZeroFrame(const std::vector<float>& out, int channels)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            return i / static_cast<std::size_t>(channels);
    return out.size();
}

// The mixer's linear resampling of a sound (interleaved frames) played from
// its start, `frames` output frames of `outChannels` (a mono sound on every
// side, a stereo one side by side): output frame n reads the sound at
// n x rate / outRate. A looping sound reads its first frame after its last;
// else it fades into silence over one frame and stops.
inline std::vector<float> ResampleAsTheMixerPlays(const std::vector<float>& samples, int channels,
                                                  int rate, int outRate, int outChannels,
                                                  std::size_t frames, bool loop)
{
    const std::int64_t length = static_cast<std::int64_t>(samples.size()) / channels;
    const double step = static_cast<double>(rate) / outRate;
    std::vector<float> out(frames * static_cast<std::size_t>(outChannels), 0.0f);
    // The position is kept as a whole index plus a fraction below 1, so the fraction doesn't lose
    // precision as the sound goes on.
    std::int64_t index = 0;
    double fraction = 0.0;
    for (std::size_t n = 0; n < frames && length > 0; ++n)
    {
        if (!loop && index >= length)
            break;
        const std::int64_t here = index % length;
        const std::int64_t next = index + 1;
        // With 4 frames and index 3, the next frame is 4: a looping sound blends towards frame 0,
        // any other towards silence.
        const bool silentNext = !loop && next >= length;
        const float t = static_cast<float>(fraction);
        for (int c = 0; c < outChannels; ++c)
        {
            const int source = channels == 1 ? 0 : c;
            if (source >= channels)
                continue;
            const float a = samples[static_cast<std::size_t>(here * channels + source)];
            const float b =
                silentNext ? 0.0f
                           : samples[static_cast<std::size_t>((next % length) * channels + source)];
            out[n * static_cast<std::size_t>(outChannels) + static_cast<std::size_t>(c)] =
                a + (b - a) * t;
        }
        // Carries whole frames into the index: a step of 2.5 on a fraction of 0.75 makes 3.25, so
        // the index moves by 3 and 0.25 stays.
        fraction += step;
        const std::int64_t whole = static_cast<std::int64_t>(fraction);
        index += whole;
        fraction -= static_cast<double>(whole);
    }
    return out;
}

// Compares what a device wrote with the expected mix, both from their first
// sound on, for `samples` samples; the first mismatch is named.
inline void ExpectSameSoundFromItsStart(const std::vector<float>& heard,
                                        const std::vector<float>& expected, int channels,
                                        std::size_t samples, float tolerance)
{
    // Rounded down to the start of a frame to keep the channels lined up: if the left side starts
    // at zero and stereo sample 7 is the first sound, the comparison starts at sample 6.
    const std::size_t heardStart =
        FirstNonZeroFrame(heard, channels) * static_cast<std::size_t>(channels);
    const std::size_t expectedStart =
        FirstNonZeroFrame(expected, channels) * static_cast<std::size_t>(channels);
    // A failed ASSERT leaves only this helper, so the calling test runs on after it.
    ASSERT_LT(heardStart, heard.size()) << "nothing was heard";
    ASSERT_GE(heard.size() - heardStart, samples);
    ASSERT_GE(expected.size() - expectedStart, samples);
    for (std::size_t k = 0; k < samples; ++k)
        ASSERT_NEAR(expected[expectedStart + k], heard[heardStart + k], tolerance)
            << "sample " << k;
}
} // namespace AudioKitTestSupport
