/*
 * Tests the in-memory file system behind "mem:" paths on three levels: through accessors, entries
 * and whole-file helpers, through the handler, and directly on the two kinds of data object,
 * without a path. Files and folders are nodes found by a normalized key, and a file's content is a
 * reference-counted object that an open accessor can keep after the node has received new data.
 * The limits checked at the data level, such as gaps, shrinking and borrowed blocks, therefore
 * decide what the paths above show.
 */
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/Internal/LabelledNew.h"
#include "Runtime/Base/Files/Memory/MemoryFile.h"
#include "Runtime/Base/Files/Memory/MemoryFileData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
class MemoryFiles : public FileSystemTest
{
protected:
    // The base version must run first, since it creates the FileSystem on which the memory handler
    // is mounted. Each test thus starts without nodes.
    void SetUp() override
    {
        FileSystemTest::SetUp();
        GetFileSystem()->MountMemoryFileSystem();
    }
    MemoryFileSystem& Memory() { return *GetFileSystem()->GetMemoryHandler(); }

    // Collects the paths in a set, so the order of the listing does not matter and duplicates
    // would go unnoticed. A failed Enumerate marks the test as failed but still returns a set.
    std::set<std::string> List(const char* path, bool recursive, int skipFlags = 0)
    {
        FolderEntryList listing;
        EXPECT_TRUE(GetFileSystem()->Enumerate(path, listing, recursive, skipFlags));
        std::set<std::string> paths;
        for (const FolderEntryInfo& info : listing)
            paths.insert(info.entry.Path());
        return paths;
    }
};

// Releases the creator's reference at scope end.
struct DataReference
{
    MemoryFileData* data;
    // The data is given up through its reference count, not deleted, and with the same label it
    // was created with.
    ~DataReference() { data->Release(kMemFile); }
};
} // namespace

TEST_F(MemoryFiles, KeysIgnoreCaseAndOneTrailingSlash)
{
    EXPECT_EQ(Memory().MakeKey("mem:/Music/A.bin"), "music/a.bin");
    EXPECT_EQ(Memory().MakeKey("mem:/music/a.bin/"), "music/a.bin");
    // Everything up to and including "mem:" is dropped, even when other text precedes it, along
    // with the slashes that follow.
    EXPECT_EQ(Memory().MakeKey("/tmp/mem://x"), "x");
    ASSERT_TRUE(WriteWholeFile("abc", 3, "mem:/Dir/File.txt"));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "mem:/dir/file.txt"));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(FileSystemEntry("mem:/a").MakeDirectory());
    EXPECT_TRUE(FileSystemEntry("mem:/a/").IsExistingDirectory());
    // Both spellings give the key "a", and MakeDirectory fails for a node that already exists.
    EXPECT_FALSE(FileSystemEntry("mem:/A").MakeDirectory()); // the same node
}

TEST_F(MemoryFiles, FilesNeedNoParentFolderAndListingsShowKeys)
{
    // Only the key "x/y" is stored; no node for "x" is made. That is why the plain listing of the
    // root is empty while the recursive one finds the file.
    ASSERT_TRUE(WriteWholeFile("y", 1, "mem:/x/y"));
    EXPECT_FALSE(FileSystemEntry("mem:/x").Exists());
    EXPECT_EQ(List("mem:/", false), std::set<std::string>{});
    EXPECT_EQ(List("mem:/", true), std::set<std::string>{"mem:/x/y"});
    EXPECT_EQ(List("mem:", true), std::set<std::string>{"mem:/x/y"}); // the root, not itself

    FolderEntryList listing;
    // Listing an unknown folder fails, which keeps it apart from an existing folder that is empty.
    EXPECT_FALSE(GetFileSystem()->Enumerate("mem:/missing", listing, false, 0));
}

TEST_F(MemoryFiles, RecursiveDeleteOfAFolderKeepsItsNamesake)
{
    ASSERT_TRUE(FileSystemEntry("mem:/a").MakeDirectory());
    ASSERT_TRUE(FileSystemEntry("mem:/a/b").CreateFile());
    // "ab" begins with the same letter as the folder "a". Children have to be matched by "a/", not
    // by "a", or the recursive delete would take this file too.
    ASSERT_TRUE(FileSystemEntry("mem:/ab").CreateFile());
    EXPECT_EQ(List("mem:/a", false), std::set<std::string>{"mem:/a/b"});
    // Skipping files leaves only the folder and skipping directories leaves only the file;
    // "mem:/a/b" shows up in neither, as it lies one level deeper.
    EXPECT_EQ(List("mem:/", false, kSkipVisibleFiles), std::set<std::string>{"mem:/a"});
    EXPECT_EQ(List("mem:/", false, kSkipVisibleDirectories), std::set<std::string>{"mem:/ab"});

    EXPECT_FALSE(Memory().Delete("mem:/a", false)); // not empty
    EXPECT_FALSE(Memory().Delete("mem:/", true));   // the root stays
    EXPECT_TRUE(Memory().Delete("mem:/a", true));
    EXPECT_FALSE(Memory().Exists("mem:/a/b"));
    EXPECT_FALSE(Memory().Exists("mem:/a"));
    EXPECT_TRUE(Memory().Exists("mem:/ab"));
}

TEST_F(MemoryFiles, OneWriterAtATimeAndNoReadersWhileWriting)
{
    ASSERT_TRUE(FileSystemEntry("mem:/f").CreateFile());
    FileAccessor reader;
    ASSERT_TRUE(reader.Open("mem:/f", kFileModeRead));
    FileAccessor writer;
    // The rule is one-sided: a writer may join an open reader, but as long as it is open further
    // readers and writers are refused.
    ASSERT_TRUE(writer.Open("mem:/f", kFileModeWrite)); // a reader does not block a writer
    EXPECT_TRUE(IsFileInUse("mem:/f"));

    FileAccessor second;
    EXPECT_FALSE(second.Open("mem:/f", kFileModeRead));
    EXPECT_FALSE(second.Open("mem:/f", kFileModeAppend));
    // Closing the reader must not clear the mark that the writer set.
    EXPECT_TRUE(reader.Close());
    EXPECT_TRUE(IsFileInUse("mem:/f")); // the writer still holds it
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(IsFileInUse("mem:/f"));
    // The same accessor works after two failed opens, so a failure leaves nothing behind that
    // would block it.
    EXPECT_TRUE(second.Open("mem:/f", kFileModeRead));

    // A folder node cannot be opened for writing.
    ASSERT_TRUE(FileSystemEntry("mem:/folder").MakeDirectory());
    FileAccessor folder;
    EXPECT_FALSE(folder.Open("mem:/folder", kFileModeWrite));
}

TEST_F(MemoryFiles, ReadAndWriteModesAndSeekFromTheEnd)
{
    ASSERT_TRUE(WriteWholeFile("0123456789", 10, "mem:/f"));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/f", kFileModeAppend));
    char buffer[16];
    std::uint64_t count = 0;
    EXPECT_FALSE(writer.ReadAt(0, 4, buffer, &count)); // not in append mode
    std::uint64_t written = 0;
    EXPECT_TRUE(writer.Write(2, "ab", &written)); // appended
    writer.Close();

    FileAccessor reader;
    ASSERT_TRUE(reader.Open("mem:/f", kFileModeRead));
    // The ten digits plus the appended "ab".
    EXPECT_EQ(reader.Size(), 12u);
    EXPECT_FALSE(reader.Write(1, "x", &written));
    EXPECT_TRUE(reader.ReadAt(12, 4, buffer, &count)); // at the length
    EXPECT_EQ(count, 0u);
    FileSystemHandler* handler = reader.Entry().Handler();
    // 12 - 5 = 7. The next two seeks would land at -1 and 13, outside the range from 0 to the
    // length; they fail and leave the position at 7.
    EXPECT_TRUE(reader.Seek(-5, kSeekEnd));
    EXPECT_EQ(handler->Position(reader.Entry()), 7u);
    EXPECT_FALSE(reader.Seek(-13, kSeekEnd));
    EXPECT_FALSE(reader.Seek(1, kSeekEnd));
    EXPECT_EQ(handler->Position(reader.Entry()), 7u);
    // Sixteen bytes are asked for but only 12 - 7 = 5 remain, and a short read still counts as
    // success.
    EXPECT_TRUE(reader.Read(16, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "789ab");
}

TEST_F(MemoryFiles, MultiBlockDataLeavesUnwrittenBlocksEmpty)
{
    DataReference data{NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile)};
    MultiBlocksMemoryFileData& blocks = static_cast<MultiBlocksMemoryFileData&>(*data.data);
    const char one = 'x';
    // Byte 20000 falls into the third slot, so a block holds between 6667 and 10000 bytes. Only
    // that block gets memory; the two before it stay empty slots.
    EXPECT_EQ(blocks.Write(20000, 1, &one), 1u);
    EXPECT_EQ(blocks.Length(), 20001u);
    EXPECT_EQ(blocks.BlockSlotCount(), 3u);
    EXPECT_FALSE(blocks.IsBlockAllocated(0));
    EXPECT_FALSE(blocks.IsBlockAllocated(1));
    EXPECT_TRUE(blocks.IsBlockAllocated(2));
    // The filler 'q' proves that Read writes zeros for blocks without memory and does not just
    // skip them.
    std::vector<char> all(20001, 'q');
    EXPECT_EQ(blocks.Read(0, all.size(), all.data()), 20001u);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\0'), 20000); // zeros, also inside block 2
    EXPECT_EQ(all.back(), 'x');

    const std::uint8_t* view = nullptr;
    // LockData presents the separate blocks as one continuous view, so index 20000 can be used
    // directly. The view goes back through UnlockData.
    blocks.LockData(&view);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[20000], 'x');
    blocks.UnlockData(view);
}

TEST_F(MemoryFiles, ShrinkingKeepsLeadingBytesAndForgetsTheRest)
{
    DataReference data{NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile)};
    MemoryFileData& blocks = *data.data;
    std::vector<char> bytes(9000);
    // The repeating alphabet makes bytes that end up at a wrong offset visible, which a constant
    // fill would not.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    blocks.Write(0, bytes.size(), bytes.data());
    blocks.SetLength(100);
    EXPECT_EQ(static_cast<MultiBlocksMemoryFileData&>(blocks).BlockSlotCount(), 1u);
    std::vector<char> back(200, 'q');
    EXPECT_EQ(blocks.Read(0, 200, back.data()), 100u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 100, bytes.begin()));

    // Bytes 100 to 299 lie in the first block, which was kept when shrinking. Their old letters
    // must be cleared, or growing again would bring them back.
    blocks.SetLength(300); // the cut bytes do not come back
    EXPECT_EQ(blocks.Read(100, 200, back.data()), 200u);
    EXPECT_EQ(std::count(back.begin(), back.end(), '\0'), 200);
}

// Ends and lengths past the largest file position used to wrap around (a
// write landing at offset 0, a slot index of -1) or crash on a null block.
TEST_F(MemoryFiles, SizesAndOffsetsPastTheLargestPositionAreRefusedAndChangeNothing)
{
    const std::uint64_t kMax = ~std::uint64_t(0);
    const char* paths[] = {"mem:/blocks", "mem:/single"};
    // The same limits are checked for a file written through the file system and for one that was
    // handed a ready block. That block comes from MemoryAllocate because ownership passes to the
    // file.
    ASSERT_TRUE(WriteWholeFile("0123456789", 10, paths[0]));
    void* block = MemoryAllocate(10, kMemFile, 16, "", __LINE__);
    std::memcpy(block, "0123456789", 10);
    ASSERT_TRUE(Memory().SetFileData(paths[1], block, 10, true));

    for (const char* path : paths)
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open(path, kFileModeReadWrite));
        // In 64 bits the sums wrap: kMax + 4 gives 3, kMax - 1 + 4 gives 2, and 4 + (kMax - 1)
        // gives 2 as well. 2^63 + 4 does not wrap but exceeds the largest signed position. The
        // last count is far larger than the source text, so the refusal must come before any byte
        // is copied.
        const std::pair<std::uint64_t, std::uint64_t> writes[] = {
            {kMax, 4}, {kMax - 1, 4}, {std::uint64_t(1) << 63, 4}, {4, kMax - 1}};
        for (auto [offset, count] : writes)
        {
            // Cleared for each case so that a message from the previous one cannot satisfy the
            // check.
            m_Log.Clear();
            std::uint64_t written = 99;
            EXPECT_FALSE(file.WriteAt(offset, count, "abcd", &written)) << path << " " << offset;
            EXPECT_EQ(written, 0u);
            EXPECT_TRUE(m_Log.HasMessage("past the largest file position")) << path;
        }
        FileSystemHandler* handler = file.Entry().Handler();
        for (std::uint64_t length : {kMax, std::uint64_t(1) << 63})
        {
            m_Log.Clear();
            EXPECT_FALSE(handler->SetLength(file.Entry(), length)) << path;
            EXPECT_TRUE(m_Log.HasMessage("past the largest file position")) << path;
        }
        EXPECT_EQ(file.Size(), 10u) << path;
        // The file must be closed before it is read back, since a writer shuts out readers.
        file.Close();
        std::string text;
        EXPECT_TRUE(ReadWholeFile(text, path));
        EXPECT_EQ(text, "0123456789") << path;
    }
}

TEST_F(MemoryFiles, SingleBlockDataOverACallersBlock)
{
    // The array is declared before the data object that borrows it, so it is still there when that
    // object is released. With false as the last argument the object does not free it.
    char callers[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    DataReference borrowed{
        NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, callers, 8, false)};
    MemoryFileData& data = *borrowed.data;
    // 6 + 4 = 10 passes the 8 bytes available, so two are written and the count says so. Borrowed
    // memory is not enlarged.
    EXPECT_EQ(data.Write(6, 4, "WXYZ"), 2u); // cut at the caller's block
    EXPECT_EQ(std::string(callers, 8), "abcdefWX");
    EXPECT_EQ(data.Write(8, 1, "!"), 0u);

    // With a null block the size is only a reservation: the capacity is 64 but the length is 0.
    // Unlike the borrowed array, this storage can grow, here to 70 + 2 = 72 bytes.
    DataReference reserved{
        NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, nullptr, 64, false)};
    auto& empty = static_cast<SingleBlockMemoryFileData&>(*reserved.data);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Capacity(), 64u);
    EXPECT_EQ(empty.Write(70, 2, "zz"), 2u); // grows; the gap reads as zeros
    char gap[72];
    EXPECT_EQ(empty.Read(0, 72, gap), 72u);
    EXPECT_EQ(std::count(gap, gap + 70, '\0'), 70);
}

TEST_F(MemoryFiles, SetFileDataWithOwnershipFreesTheBlockWithTheNode)
{
    // The node will free this block, so it has to come from MemoryAllocate. The text is exactly 16
    // characters and is copied without its terminating null.
    void* block = MemoryAllocate(16, kMemFile, 16, "", __LINE__);
    std::memcpy(block, "downloaded bytes", 16);
    ASSERT_TRUE(Memory().SetFileData("mem:/cache/data", block, 16, true));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "mem:/cache/data"));
    EXPECT_EQ(text, "downloaded bytes");
    EXPECT_TRUE(FileSystemEntry("mem:/cache/data").Delete()); // frees the block (ASan checks)
}

TEST_F(MemoryFiles, OpenFilesKeepReplacedDataUntilTheyClose)
{
    ASSERT_TRUE(WriteWholeFile("first", 5, "mem:/f"));
    FileAccessor reader;
    ASSERT_TRUE(reader.Open("mem:/f", kFileModeRead));
    char second[] = "second";
    // The node gets new data while the reader still holds the old. The reader goes on seeing
    // "first", and only a later open finds "second".
    Memory().SetFileData("mem:/f", second, 6, false);
    char buffer[8];
    std::uint64_t count = 0;
    EXPECT_TRUE(reader.ReadAt(0, 8, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "first");
    reader.Close();
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "mem:/f"));
    EXPECT_EQ(text, "second");
}

TEST_F(MemoryFiles, RenameMovesDataAndRefusesFolders)
{
    ASSERT_TRUE(WriteWholeFile("data", 4, "mem:/a"));
    ASSERT_TRUE(FileSystemEntry("mem:/dir").MakeDirectory());
    FileSystemEntry a("mem:/a");
    FileSystemEntry b("mem:/b");
    FileSystemEntry dir("mem:/dir");
    EXPECT_FALSE(Memory().Rename(dir, b)); // folders are not renamed
    EXPECT_FALSE(Memory().Rename(a, dir)); // nor replaced
    // Renaming a file onto itself is refused as well, and the data is still there for the real
    // rename below.
    EXPECT_FALSE(Memory().Rename(a, a));
    EXPECT_TRUE(Memory().Rename(a, b));
    EXPECT_FALSE(Memory().Exists("mem:/a"));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, "mem:/b"));
    EXPECT_EQ(text, "data");
    // Copying fails although the source is a file and the name "mem:/a" is free again.
    EXPECT_FALSE(Memory().CopyFile(b, a));
}

TEST_F(MemoryFiles, ParentQueriesAndPathForms)
{
    ASSERT_TRUE(FileSystemEntry("mem:/p").MakeDirectory());
    std::string parent;
    // The parent is looked up as a node: "mem:/p" exists, so the call succeeds even though the
    // child does not. For "mem:/q/child" there is no such node and the answer is false.
    EXPECT_TRUE(Memory().GetParent("mem:/p/child", parent));
    EXPECT_EQ(parent, "mem:/p");
    EXPECT_FALSE(Memory().GetParent("mem:/q/child", parent));
    EXPECT_EQ(Memory().ToAbsolutePath("x"), "mem:/x");
    EXPECT_TRUE(Memory().IsAbsolutePath("mem:/x"));
    // "mem:" must stand at the start here, whereas MakeKey also finds it further in.
    EXPECT_FALSE(Memory().IsAbsolutePath("/tmp/mem:x"));
    // A zero time is the answer even for an existing folder, so it does not tell whether the node
    // exists.
    EXPECT_TRUE(Memory().ModificationTime("mem:/p").IsZero());
    EXPECT_FALSE(Memory().SetFlags("mem:/p", 1, 1));
}
