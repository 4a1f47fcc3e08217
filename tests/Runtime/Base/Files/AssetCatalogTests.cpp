/*
 * Exercises a read-only handler that serves "res:" names from a folder on disk. The fixture builds
 * a small catalog in the temporary folder, points the handler at it and registers it, after which
 * ordinary entries and accessors reach the data through the prefix. The tests cover lookup and
 * reading, refused changes, and seeking that agrees with the memory and local handlers.
 */
#include "Runtime/Base/Files/AssetCatalog/AssetCatalogFileSystemHandler.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

namespace
{
class AssetCatalog : public FileSystemTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the paths and the registration below build on it.
        // TearDown runs in the opposite order, so the handler is unregistered before the base is
        // torn down.
        FileSystemTest::SetUp();
        mkdir(TempPath("catalog").c_str(), 0755);
        mkdir(TempPath("catalog/Levels").c_str(), 0755);
        WriteTextFile(TempPath("catalog/Levels/One"), "level one data");
        m_Catalog.SetRootFolder(TempPath("catalog").c_str());
        RegisterFileSystemHandler(&m_Catalog);
    }
    void TearDown() override
    {
        UnregisterFileSystemHandler(&m_Catalog);
        FileSystemTest::TearDown();
    }
    AssetCatalogFileSystemHandler m_Catalog{""};
};
} // namespace

TEST_F(AssetCatalog, DataAssetsAreReadFromTheCatalogFolder)
{
    FileSystemEntry entry("res:Levels/One");
    EXPECT_EQ(entry.Handler(), &m_Catalog);
    EXPECT_TRUE(entry.Exists());
    // "level one data" is 14 bytes long.
    EXPECT_EQ(entry.Size(), 14u);
    EXPECT_TRUE(PathIsAbsolute("res:Levels/One"));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "res:Levels/One"));
    EXPECT_EQ(text, "level one data");
    EXPECT_TRUE(ReadWholeFile(text, "res:/Levels/One")); // slashes after the prefix are skipped

    EXPECT_FALSE(FileSystemEntry("res:Levels/Two").Exists());
    EXPECT_FALSE(FileSystemEntry("res:Levels").Exists());               // folders are no assets
    EXPECT_FALSE(FileSystemEntry("res:Levels/../Levels/One").Exists()); // names, not paths
}

TEST_F(AssetCatalog, ReadOnlyAndWithoutFolderOperations)
{
    FileAccessor writer;
    EXPECT_FALSE(writer.Open("res:Levels/New", kFileModeWrite));
    FileSystemEntry entry("res:Levels/One");
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.MakeDirectory());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.Delete());
    // The refused Delete must also have left the real file on disk.
    EXPECT_TRUE(PathExists(TempPath("catalog/Levels/One")));
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("res:Levels/Two", kFileModeRead));
    // The entry's error tells a missing asset from other failures to open.
    EXPECT_EQ(missing.Entry().Error(), kFileErrorNotFound);
}

// Seeking from the end means "offset added to the length" in every handler,
// so the same call lands on the same byte everywhere.
TEST_F(AssetCatalog, SeekFromTheEndMeansTheSameInEveryHandler)
{
    GetFileSystem()->MountMemoryFileSystem();
    const std::string bytes = "level one data";
    ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size(), "mem:/one"));
    WriteTextFile(TempPath("one"), bytes);
    // The same 14 bytes are reachable through the catalog, memory and local handlers.
    for (const std::string& path :
         {std::string("res:Levels/One"), std::string("mem:/one"), TempPath("one")})
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(path.c_str(), kFileModeRead)) << path;
        // 14 - 4 puts the position at byte 10, the "d" of "data".
        ASSERT_TRUE(accessor.Seek(-4, kSeekEnd)) << path;
        char tail[8];
        std::uint64_t read = 0;
        // Asks for 8 bytes where 4 remain: the read still succeeds and reports the 4 it got.
        EXPECT_TRUE(accessor.Read(8, tail, &read)) << path;
        EXPECT_EQ(std::string(tail, read), "data") << path;
        EXPECT_TRUE(accessor.Seek(0, kSeekEnd)) << path;
        // A value Read would not produce here, so the zero below must have been written by the
        // call. Its return value is not checked.
        read = 99;
        accessor.Read(8, tail, &read);
        EXPECT_EQ(read, 0u) << path; // nothing at the end
    }
}
