/*
 * Exercises the whole-file helpers, the bare FileAccessor and the File wrapper against two back
 * ends: real files in a temporary folder, and a fake handler that answers for "fake:" paths. The
 * fixture mounts the fake during set-up, so a test first sets the fake's switches and then opens a
 * "fake:" path to reach it. Outcomes are judged by return values, by the position File keeps, by
 * the fake's open counter and by the messages the log captured.
 */
#include "Runtime/Base/Files/Accessor/FileAccessor.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Accessor/File.h"
#include "Runtime/Base/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Base/Files/FileSystem/FileSystemHandler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Serves "fake:" paths: counts opens, optionally fails them, writes at most
// `writeLimit` bytes per call and can fail its close.
class FakeHandler : public FileSystemHandler
{
public:
    int opens = 0;
    bool failOpen = false;
    bool failClose = false;
    // With every bit set, the minimum taken in Write is the requested count, so writes are
    // complete until a test lowers this.
    std::uint64_t writeLimit = ~0ull;
    int token = 0;

    bool CanHandle(const char* path) override { return std::strncmp(path, "fake:", 5) == 0; }
    const char* Name() override { return "Fake"; }
    bool Open(FileSystemEntry& entry, int, int) override
    {
        ++opens;
        if (failOpen)
            return false;
        // The address of token merely serves as a non-null file handle. Write tests it against
        // null and Close clears it; token itself is not read.
        entry.SetFile(&token);
        entry.SetHandlers(this, this);
        return true;
    }
    bool Write(FileSystemEntry& entry, std::uint64_t count, const void*,
               std::uint64_t* outWritten) override
    {
        *outWritten = std::min(count, writeLimit);
        // A short write still answers true here: with a limit of 6 and a count of 10 it stores 6
        // and succeeds. File therefore has to compare the two counts itself to notice.
        return entry.File() != nullptr;
    }
    bool WriteAt(FileSystemEntry& entry, std::uint64_t, std::uint64_t count, const void* source,
                 std::uint64_t* outWritten) override
    {
        return Write(entry, count, source, outWritten);
    }
    bool Close(FileSystemEntry& entry) override
    {
        // The handle goes before the failure is returned, so even a failed close leaves the entry
        // without a file.
        entry.SetFile(nullptr);
        return !failClose;
    }
};

class FileAccessorTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        RegisterFileSystemHandler(&m_Fake);
    }
    FakeHandler m_Fake;
};
} // namespace

TEST_F(FileAccessorTest, ReadWholeFileAllOrNothing)
{
    const std::string path = TempPath("f");
    WriteTextFile(path, "content");
    std::string text = "old";
    EXPECT_TRUE(ReadWholeFile(text, path.c_str()));
    EXPECT_EQ(text, "content");

    WriteTextFile(TempPath("empty"), "");
    EXPECT_TRUE(ReadWholeFile(text, TempPath("empty").c_str()));
    EXPECT_EQ(text, "");

    // A failed read must leave the caller's string alone, whereas the empty file above succeeded
    // and replaced the old text with "".
    text = "untouched";
    EXPECT_FALSE(ReadWholeFile(text, TempPath("missing").c_str()));
    EXPECT_EQ(text, "untouched");
}

TEST_F(FileAccessorTest, WriteWholeFileAndRangesThatMustBeComplete)
{
    const std::string path = TempPath("f");
    EXPECT_TRUE(WriteWholeFile("0123456789", 10, path.c_str()));
    EXPECT_EQ(ReadTextFile(path), "0123456789");
    EXPECT_FALSE(WriteWholeFile("x", 1, TempPath("missing/f").c_str()));

    char buffer[100] = {};
    // Offset comes before count: 4 bytes from offset 3 of "0123456789" are "3456".
    EXPECT_TRUE(ReadFileRange(path.c_str(), buffer, 3, 4));
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // 40 of 100 bytes: a short range is a failure, not a half-filled success.
    EXPECT_FALSE(ReadFileRange(path.c_str(), buffer, 6, 100));
    EXPECT_FALSE(ReadFileRange(TempPath("missing").c_str(), buffer, 0, 1));
}

TEST_F(FileAccessorTest, AccessorWithoutHandlerFailsEverything)
{
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close()); // nothing was opened
    const std::string tooLong(kMaxPathLength + 5, 'x');
    EXPECT_FALSE(accessor.Open(tooLong.c_str(), kFileModeRead));
    char byte;
    std::uint64_t count = 0;
    EXPECT_FALSE(accessor.Read(1, &byte, &count));
    EXPECT_FALSE(accessor.Seek(0, kSeekBegin));
    EXPECT_EQ(accessor.Size(), 0u);
    // Close was true on the fresh accessor and is false after the refused Open, so its result
    // depends on whether an open was attempted.
    EXPECT_FALSE(accessor.Close());
}

TEST_F(FileAccessorTest, FileOpenRetriesUnlessAskedNotTo)
{
    m_Fake.failOpen = true;
    File file;
    EXPECT_FALSE(file.Open("fake:/x", kFileModeRead, kFileOpenNoRetry));
    EXPECT_EQ(m_Fake.opens, 1);
    EXPECT_FALSE(file.IsOpen());

    // The fake's counter accumulates, so it restarts here to count just the retried open: one
    // attempt plus one after each pause makes 3.
    m_Fake.opens = 0;
    EXPECT_FALSE(file.Open("fake:/x", kFileModeRead)); // two 0.2 s pauses
    EXPECT_EQ(m_Fake.opens, 3);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(m_Log.Messages().empty()); // the File itself reports nothing
}

TEST_F(FileAccessorTest, ShortWriteAnswersFalseAndAdvancesByWhatWasWritten)
{
    m_Fake.writeLimit = 6;
    File file;
    ASSERT_TRUE(file.Open("fake:/x", kFileModeWrite));
    EXPECT_FALSE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 6u);
    // WriteAt moves the position to its offset and leaves it past what was written: 100 + 6 = 106,
    // with nothing restored from the earlier 6.
    EXPECT_FALSE(file.WriteAt(100, "0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 106u);
}

TEST_F(FileAccessorTest, FailedCloseIsReportedWithThePath)
{
    m_Fake.failClose = true;
    File file;
    ASSERT_TRUE(file.Open("fake:/x", kFileModeWrite));
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(m_Log.HasMessage("Closing file fake:/x", kLogModeError));
}

TEST_F(FileAccessorTest, FileTracksItsPosition)
{
    const std::string path = TempPath("f");
    WriteTextFile(path, "abcdefgh");
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileModeRead));
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(file.GetPosition(), 3u);
    // Only 2 of the 8 requested bytes exist from offset 6, and the position ends at 6 + 2 = 8.
    EXPECT_EQ(file.ReadAt(6, buffer, 8), 2u);
    EXPECT_EQ(std::string(buffer, 2), "gh");
    EXPECT_EQ(file.GetPosition(), 8u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetPosition(), 8u);

    EXPECT_TRUE(file.Open(path.c_str(), kFileModeRead)); // reopening starts over
    EXPECT_EQ(file.GetPosition(), 0u);
    // The File is still open at this point. A failed reopen must not leave the earlier file
    // attached, so IsOpen turns false.
    EXPECT_FALSE(file.Open(TempPath("missing").c_str(), kFileModeRead, kFileOpenNoRetry));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(m_Log.Messages().empty());
}
