// Serialized files on disk: the block cache over the read manager, opening a
// file by path, and its companion resource images.
#include "Runtime/Core/SerializedFile/FileCacherRead.h"

#include "Runtime/Core/SerializedFile/ResourceImageFiles.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "SerializedFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
// Gives each test a file system, a read manager and a fresh temporary folder. TearDown takes them
// down in the reverse order of creation, the read manager before the file system.
class FilesOnDisk : public SerializedFileTest
{
protected:
    void SetUp() override
    {
        SerializedFileTest::SetUp();
        CreateFileSystem();
        AsyncReadManagerCreate();
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/orvix-serialization-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        AsyncReadManagerDestroy();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        SerializedFileTest::TearDown();
    }
    // Uses EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
    // returns void.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
    std::string m_Folder;
};

TEST_F(FilesOnDisk, LastBlockOfA10000ByteFileHolds2832Bytes)
{
    std::vector<std::uint8_t> bytes(10000);
    // The cast keeps the low 8 bits: byte 100 is 700 mod 256 = 188.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string path = WriteFile("blocks.bin", bytes);
    FileCacherRead cache(path.c_str(), 7168);
    EXPECT_EQ(10000u, cache.GetFileLength());
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    // Block 1 covers offsets 7168 to 9999, and 10000 - 7168 = 2832. The end pointer is one past
    // the last byte, so end[-1] is byte 9999. Every lock here is paired with an unlock of the same
    // block.
    cache.LockCacheBlock(1, &begin, &end);
    ASSERT_EQ(2832, end - begin);
    EXPECT_EQ(bytes[7168], begin[0]);
    EXPECT_EQ(bytes[9999], end[-1]);
    cache.UnlockCacheBlock(1);
    cache.LockCacheBlock(0, &begin, &end);
    EXPECT_EQ(7168, end - begin);
    EXPECT_EQ(bytes[100], begin[100]);
    cache.UnlockCacheBlock(0);
    // Past the end: no bytes.
    cache.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(0, end - begin);
    cache.UnlockCacheBlock(2);

    BufferedFileReader window;
    // The window starts at 7000, so a single read takes the last 168 bytes of block 0 and then the
    // 2832 of block 1, together 3000.
    window.Open(cache, 7000, 3000);
    std::vector<std::uint8_t> across(3000);
    window.Read(across.data(), across.size());
    EXPECT_TRUE(std::equal(across.begin(), across.end(), bytes.begin() + 7000));
    window.Close();
}

TEST_F(FilesOnDisk, FileOpenedByPathReadsItsObjectsAndResourceImages)
{
    TestAsset* source = NewTestObject<TestAsset>();
    source->SetName("On disk");
    source->m_Text.assign(9000, 'z'); // crosses cache blocks
    SerializedFileWriter writer(SerializedFileWriterSettings{});
    ASSERT_TRUE(writer.AddObject(*source, 3));
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    const std::string path = WriteFile("level0", ToVector(bytes));
    WriteFile("level0.resG", {1, 2, 3});
    WriteFile("level0.resS", {4, 5});

    ResourceImageSet images;
    // Two companions exist, .resG and .resS, and the result counts both. The first is loaded into
    // slot 0, the second only leaves its path in slot 2, and slot 1 has no file and stays empty.
    EXPECT_EQ(2, OpenCompanionResourceImages(path.c_str(), images));
    EXPECT_EQ(3u, images.images[0].GetSize());
    EXPECT_EQ(3, images.images[0].GetData()[2]);
    EXPECT_FALSE(images.images[1].HasData());
    EXPECT_TRUE(images.images[1].GetPath().empty());
    EXPECT_FALSE(images.images[2].HasData()) << "streamed: the path only";
    EXPECT_EQ(path + ".resS", images.images[2].GetPath());

    AssetFileRef file(AssetFile::Create());
    // The images are moved into the file, so from here on they are checked through
    // GetResourceImages and no longer through the local set.
    ASSERT_EQ(kAssetFileOpened,
              file->InitializeRead(path.c_str(), std::move(images), 7168, 0, 0, 0xFFFFFFFFu));
    EXPECT_EQ(path, file->GetPathName());
    EXPECT_EQ(3u, file->GetResourceImages().images[0].GetSize());
    TestAsset* read = NewTestObject<TestAsset>();
    // 3 is the path ID under which AddObject stored the source. The 9000 characters of its text
    // are more than one 7168-byte block can hold.
    file->ReadObject(3, 1, true, nullptr, nullptr, *read);
    EXPECT_STREQ("On disk", read->GetName());
    EXPECT_EQ(source->m_Text, read->m_Text);
}

// The path lies in the folder just created for this test, so no such file can exist by chance. The
// failure comes back as a result code.
TEST_F(FilesOnDisk, MissingFileFailsToOpen)
{
    AssetFileRef file(AssetFile::Create());
    EXPECT_EQ(kAssetFileInvalid, file->InitializeRead((m_Folder + "/missing").c_str(),
                                                      ResourceImageSet(), 7168, 0, 0, 0xFFFFFFFFu));
}
} // namespace
