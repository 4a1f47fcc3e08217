// What the audio manager hands the kit: memory labels by type word, the file
// callbacks (confined to the data), the rolloff callback and attenuation.
#include "Runtime/Audio/AudioKitCallbacks.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <cstdint>
#include <filesystem>

using namespace AudioTestSupport;

namespace
{
// Checks the two halves of the kit's memory hooks: the label chosen for a type word, and a block's
// path through allocate, grow and free.
TEST(AudioKitMemory, TypeWordsChooseTheKitLabels)
{
    struct Case
    {
        unsigned type;
        MemoryLabel label;
    };
    // The choice is not a plain bit test: 1 and 2 each give the stream label, but 3, with both
    // bits set, falls back to the general one. The high bit in 0x10004 is ignored, so it counts as
    // 4.
    const Case cases[] = {{0, kMemFMOD},          {1, kMemFMODStream},    {2, kMemFMODStream},
                          {3, kMemFMOD},          {4, kMemFMODSample},    {8, kMemFMODExtraDSP},
                          {0x10004, kMemFMODSample}, {16, kMemFMOD}};
    for (const Case& c : cases)
        EXPECT_EQ(c.label, AudioMemoryLabelForType(c.type)) << c.type;

    void* block = AudioKitAllocate(24, AudioKit::kMemoryTypeSample);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % 16);
    std::memset(block, 0x5A, 24);
    // Growing may move the block, so the old pointer is replaced at once. Byte 23 is the last of
    // the original 24 and shows that the whole old content came along.
    block = AudioKitReallocate(block, 4096, AudioKit::kMemoryTypeSample);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0x5A, static_cast<unsigned char*>(block)[23]);
    AudioKitFree(block, AudioKit::kMemoryTypeSample);
}

class AudioFileCallbacks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvix-audio-files-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        std::filesystem::create_directory(m_Folder + "/data");
        std::ofstream(m_Folder + "/data/ten.bin", std::ios::binary) << "0123456789";
        // This file really exists next to the data folder, so a name that climbs out is refused
        // for leaving the data and not because nothing is there.
        std::ofstream(m_Folder + "/secret.bin", std::ios::binary) << "secret";
        m_Current = std::make_unique<ScopedCurrentFolder>(m_Folder + "/data");
    }
    void TearDown() override
    {
        // The scope on the data folder ends before that folder is deleted.
        m_Current.reset();
        std::filesystem::remove_all(m_Folder);
    }

    std::string m_Folder;
    std::unique_ptr<ScopedCurrentFolder> m_Current;
};

TEST_F(AudioFileCallbacks, ReadPastTheEndGivesTheBytesThereAreAndEndOfFile)
{
    unsigned size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioKit::kResultOK, AudioFileOpen("ten.bin", &size, &handle));
    EXPECT_EQ(10u, size);
    ASSERT_EQ(AudioKit::kResultOK, AudioFileSeek(handle, 6));
    char buffer[16] = {};
    unsigned read = 0;
    // From offset 6 of 10 bytes only 4 are left, so a request for 8 delivers those 4 and still
    // reports end of file. Callers must use the count, not just the result.
    EXPECT_EQ(AudioKit::kResultFileEOF, AudioFileRead(handle, buffer, 8, &read));
    EXPECT_EQ(4u, read);
    EXPECT_EQ("6789", std::string(buffer, 4));
    // Reaching the end is not final: after seeking back, the same handle reads normally.
    ASSERT_EQ(AudioKit::kResultOK, AudioFileSeek(handle, 0));
    EXPECT_EQ(AudioKit::kResultOK, AudioFileRead(handle, buffer, 3, &read));
    EXPECT_EQ(3u, read);
    EXPECT_EQ(AudioKit::kResultOK, AudioFileClose(handle));
}

TEST_F(AudioFileCallbacks, NullHandlesMissingFilesAndNamesLeavingTheDataAreRefused)
{
    char buffer[4];
    // Starts at 7 so that the 0 below proves the failing read writes the count.
    unsigned read = 7;
    EXPECT_EQ(AudioKit::kResultInternal, AudioFileRead(nullptr, buffer, 4, &read));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(AudioKit::kResultInternal, AudioFileSeek(nullptr, 0));
    EXPECT_EQ(AudioKit::kResultFileBad, AudioFileClose(nullptr));

    const std::string absolute = m_Folder + "/data/ten.bin";
    // The absolute name points at a file inside the data and is refused all the same.
    const std::string names[] = {"missing.bin", "../secret.bin", "sub/../../secret.bin",
                                 absolute, "", "..\\secret.bin"};
    for (const std::string& name : names)
    {
        // A non-null start value shows that a failed open clears the handle.
        void* handle = reinterpret_cast<void*>(1);
        unsigned size = 0;
        EXPECT_EQ(AudioKit::kResultFileNotFound, AudioFileOpen(name.c_str(), &size, &handle)) << name;
        EXPECT_EQ(nullptr, handle) << name;
    }
    // A dotted name that is no parent reference stays allowed.
    std::ofstream(m_Folder + "/data/..ten", std::ios::binary) << "x";
    void* handle = nullptr;
    unsigned size = 0;
    ASSERT_EQ(AudioKit::kResultOK, AudioFileOpen("..ten", &size, &handle));
    EXPECT_EQ(AudioKit::kResultOK, AudioFileClose(handle));
}

float HalfCurve(const void*, float ratio)
{
    return 1.0f - ratio;
}

TEST(AudioRolloff, ThreeModesScaleAndClamp)
{
    struct Case
    {
        int mode;
        float distance;
        float minDistance;
        float maxDistance;
        float scale;
        float gain;
    };
    // Mode 0 gives minimum / distance, so 1 / 2 = 0.5; the scale stretches only the part beyond
    // the minimum, 1 + 2 * (2 - 1) = 3. Mode 1 falls in a line, (11 - 6) / (11 - 1) = 0.5, and
    // equal limits give 1 instead of dividing by zero. Mode 2 asks the curve at distance /
    // maximum, 5 / 10. An unknown mode leaves the gain at 1.
    const Case cases[] = {
        {0, 0.5f, 1.0f, 500.0f, 1.0f, 1.0f},        // clamped
        {0, 2.0f, 1.0f, 500.0f, 1.0f, 0.5f},
        {0, 2.0f, 1.0f, 500.0f, 2.0f, 1.0f / 3.0f}, // scaled distance 3
        {0, 0.0f, 0.0f, 500.0f, 1.0f, 0.0f},        // min 0: silent, not NaN
        {1, 6.0f, 1.0f, 11.0f, 1.0f, 0.5f},
        {1, 12.0f, 1.0f, 11.0f, 1.0f, 0.0f},
        {1, 6.0f, 4.0f, 4.0f, 1.0f, 1.0f},
        {2, 5.0f, 1.0f, 0.0f, 1.0f, 1.0f},          // max 0: whatever the curve
        {2, 5.0f, 1.0f, 10.0f, 1.0f, 0.5f},
        {7, 5.0f, 1.0f, 10.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.gain, EvaluateRolloff(c.mode, c.distance, c.minDistance, c.maxDistance,
                                                c.scale, &HalfCurve, nullptr))
            << c.mode << " at " << c.distance;
}
} // namespace
