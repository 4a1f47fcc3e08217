// The web-stream reader fed directly: hand-written streams in pieces of any
// size, the decompression thread, levels, the CRC, the cache and its
// fallback to memory, bad and hostile input, the chunk limit, release during
// a download and the shut-down stop.
#include "Runtime/Services/DownloadCache/WebStream.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/WWW/LzmaAllocator.h"
#include "tests/Runtime/Services/DownloadCache/DownloadCacheTestSupport.h"
#include "tests/Runtime/Services/DownloadCache/WebStreamFixtures.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// kStoredStream as format version 1: no complete size, a 47-byte header.
constexpr const char kVersion1Stream[] = R"(
    "OrvixRaw" 00  00000001  00 00  00000000  0000002f
    00000002 00000002  00000000 00000035  00000000 0000003b
    00000002  "CAB-0f2c" 00 0000002b 0000000a  "CAB-0f2c.resS" 00 00000035 00000006
    "0123456789" "abcdef"
)";
// A stored stream without levels: one file "x" of 3 bytes.
constexpr const char kNoLevelStream[] = R"(
    "OrvixRaw" 00  00000002  00 00  00000000  00000023   # header: 35 bytes
    00000000 00000000                                    # no levels
    00000034                                             # 52 bytes in all
    00000001  "x" 00 0000000e 00000003  "abc"            # 17 bytes of body
)";
// Several tests size their files in multiples of the reader's own chunk, so a file of 2 * kChunk
// bytes crosses chunk borders whatever value the constant has.
constexpr std::size_t kChunk = WebStream::kChunkBytes;

std::vector<std::uint8_t> StreamBytes(const char* hex)
{
    return ParseHexFixture(hex);
}

// `from` counts from the first file's first byte, not from the start of the file being checked,
// because BigStoredStream runs one pattern through both files. With a first file of 1000 bytes,
// "b.bin" therefore starts at pattern index 1000.
std::string StreamPatternText(std::size_t from, std::size_t count)
{
    std::string text;
    for (std::size_t i = from; i < from + count; ++i)
        text.push_back(static_cast<char>(StreamPatternByte(i)));
    return text;
}

std::string ReadMemoryFile(const std::string& path)
{
    std::string text;
    // A failed read is not reported here; the caller's comparison with the expected text has to
    // catch it.
    ReadWholeFile(text, path.c_str());
    return text;
}

// Waits for a state the decompression thread reaches; fails after 20 s.
bool WaitForStreamState(const std::function<bool()>& reached)
{
    // The steady clock keeps the limit right when the system time is changed during a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The state is tested before the deadline, so it is tested at least once, and a state reached
    // late still counts as success. The callback runs on the calling thread about once per
    // millisecond, so what it reads must be readable while the decompression thread works.
    while (!reached())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The stream's one reference, released at the end of the scope.
class StreamRef
{
public:
    // The CRC comes before the hash halves here but last in WebStream's constructor, so a test can
    // give a CRC without a hash. Keep the two orders in mind when adding an argument: the integers
    // convert silently when swapped.
    explicit StreamRef(const char* cacheUrl = nullptr, std::uint32_t crc = 0,
                       std::uint64_t hashLow = 0, std::uint64_t hashHigh = 0)
        : m_Stream(new WebStream(cacheUrl, hashLow, hashHigh, crc))
    {
        // This is the reference that Reset gives back; the tests never delete a stream themselves.
        m_Stream->AddRef();
    }
    ~StreamRef() { Reset(); }
    // A copy would release the same single reference a second time.
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;

    WebStream* operator->() const { return m_Stream; }
    WebStream& operator*() const { return *m_Stream; }
    // Tests call this early to look at what the release leaves behind. Clearing the pointer makes
    // the destructor's later call do nothing; after a Reset, the -> and * operators must not be
    // used.
    void Reset()
    {
        if (m_Stream != nullptr)
            m_Stream->Release();
        m_Stream = nullptr;
    }

private:
    WebStream* m_Stream;
};

// Feeds the bytes in pieces of `piece` bytes, the last with finished.
void FeedStreamInPieces(WebStream& stream, const std::vector<std::uint8_t>& bytes, std::size_t piece,
                  bool finish = true)
{
    std::size_t at = 0;
    // The body runs once even for an empty vector, so the finished flag is still delivered.
    // `piece` must be at least 1, since a piece of 0 would never advance `at`. The 110 bytes of
    // kStoredStream in pieces of 50 go in as 50, 50 and 10, and only the 10 carry the flag.
    do
    {
        const std::size_t count = std::min(piece, bytes.size() - at);
        const bool last = at + count == bytes.size();
        stream.Feed(bytes.data() + at, count, finish && last);
        at += count;
    } while (at < bytes.size());
}

class WebStreamTest : public DownloadCacheTest
{
protected:
    void TearDown() override
    {
        // The factory is static, so without this a gated stream set by one test would also serve
        // the tests after it.
        WebStream::SetFileStreamFactory(nullptr);
        // The caching manager goes before the base fixture's own teardown, the reverse of the
        // order in which the fixtures are built.
        DestroyCachingManager();
        DownloadCacheTest::TearDown();
    }
};
} // namespace

TEST_F(WebStreamTest, StoredStreamFedInAnyPiecesLandsInMemoryWithItsLevels)
{
    const std::vector<std::uint8_t> bytes = StreamBytes(kStoredStream);
    // The sizes 50, 51 and 52 surround the 51-byte header: the first piece ends one byte before
    // the header does, exactly with it, or one byte into the body. The last size delivers
    // everything in one call.
    for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(50),
                              std::size_t(51), std::size_t(52), bytes.size()})
    {
        SCOPED_TRACE(piece);
        // Declared outside the inner scope because the folder is looked up again after the stream,
        // and the file stream that knows its name, are gone.
        std::string folder;
        {
            StreamRef stream;
            EXPECT_TRUE(stream->IsRegistered());
            EXPECT_FALSE(stream->IsDone());
            FeedStreamInPieces(*stream, bytes, piece);
            stream->WaitAndIntegrate();
            ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
            EXPECT_TRUE(stream->IsFinished());
            EXPECT_EQ(stream->GetLevelsIntegrated(), 2);
            EXPECT_TRUE(stream->AllLevelsReady());
            EXPECT_TRUE(stream->IsDone());
            // Every level in: no longer visited once per frame.
            EXPECT_FALSE(stream->IsRegistered());
            // Only body bytes count as processed: 110 bytes in all less the 51 of the header.
            EXPECT_EQ(stream->GetProcessedBytes(), 59u);
            EXPECT_FALSE(stream->WritesToCache());
            const std::vector<FileEntry> files = stream->GetFileStream()->GetFiles();
            ASSERT_EQ(files.size(), 2u);
            EXPECT_EQ(files[0].path, "mem:/CAB-0f2c/CAB-0f2c");
            EXPECT_EQ(ReadMemoryFile(files[0].path), "0123456789");
            EXPECT_EQ(ReadMemoryFile(files[1].path), "abcdef");
            folder = stream->GetFileStream()->GetStorageFolder();
        }
        // The in-memory files go with the stream.
        EXPECT_FALSE(IsDirectoryCreated(folder.c_str()));
    }
    EXPECT_EQ(WebStream::GetRegisteredCount(), 0u);
}

TEST_F(WebStreamTest, XzStreamDecodesThroughTheSharedDictionaryBlockIntoMemoryAndTheCache)
{
    const std::vector<std::uint8_t> bytes = StreamBytes(kXzStream);
    {
        // The CRC covers the decoded bytes of the two files, not the compressed data and not the
        // directory in front of them.
        StreamRef stream(nullptr, kStreamFilesCrc);
        // The LZMA header takes up bytes 51 to 63, so pieces of 5 spread it over three calls,
        // those starting at 50, 55 and 60.
        FeedStreamInPieces(*stream, bytes, 5);
        stream->WaitAndIntegrate();
        ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_EQ(stream->GetFileStream()->GetKind(), kFileStreamCompressedMemory);
        EXPECT_EQ(ReadMemoryFile("mem:/CAB-0f2c/CAB-0f2c.resS"), "abcdef");
    }
    // The 8 MiB dictionary came from the shared block, given back when done.
    EXPECT_TRUE(LzmaSharedBlockExists());
    // The dictionary block is shared between streams, so it has to outlive the stream that used it
    // and yet be free for the next one.
    EXPECT_FALSE(IsLzmaSharedBlockInUse());

    const std::string url = "http://127.0.0.1/level1.bundle";
    const Hash128 hash = StringToHash128("0f2c0000000000000000000000000001");
    // The entry folder is worked out from the same URL and hash that the stream gets below; if the
    // two differed, the reads at the end would look in the wrong place.
    const std::string entry = GetEntryFolder(url, hash);
    {
        StreamRef stream(url.c_str(), 0, hash.FirstHalf(), hash.SecondHalf());
        EXPECT_TRUE(stream->WritesToCache());
        FeedStreamInPieces(*stream, bytes, 3);
        stream->WaitAndIntegrate();
        ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_TRUE(stream->WritesToCache());
        EXPECT_EQ(stream->GetFileStream()->GetKind(), kFileStreamCompressedDiskCache);
    }
    // These reads come after the stream's release on purpose: files in the cache stay, while those
    // under "mem:/" go with their stream.
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c"), "0123456789");
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c.resS"), "abcdef");
}

TEST_F(WebStreamTest, BadStreamsEndInTheirErrorAndLeaveNoFiles)
{
    std::vector<std::uint8_t> garbled = StreamBytes(kXzStream);
    // Index 64 is the first byte of compressed data: 51 bytes of web-stream header, then 13 of
    // LZMA header (one property byte, four of dictionary size, eight of decoded size).
    garbled[51 + 13] = 0xff; // the range coder's first byte must be 0
    std::vector<std::uint8_t> xzCut = StreamBytes(kXzStream);
    // This leaves 91 of 121 bytes: both headers whole and 27 of the 57 compressed bytes. The
    // failure thus comes from the missing data and not from a header.
    xzCut.resize(xzCut.size() - 30);
    std::vector<std::uint8_t> storedCut = StreamBytes(kStoredStream);
    storedCut.pop_back();
    std::vector<std::uint8_t> storedLong = StreamBytes(kStoredStream);
    storedLong.push_back('!');
    // The header says 200000 bytes: more than the first chunk holds.
    std::vector<std::uint8_t> longHeader =
        StreamBytes(R"("OrvixRaw" 00 00000002 00 00 00000000 00030d40 00000000 00000000)");
    // The buffer is longer than the 200000 bytes claimed for the header, so the stream cannot fail
    // merely because the download ended too early.
    longHeader.resize(200100, 0);
    // A directory that promises more entries than the body can hold.
    const std::vector<std::uint8_t> hugeDirectory = StreamBytes(R"(
        "OrvixRaw" 00 00000002 00 00 00000000 00000023 00000000 00000000 00000033
        7fffffff "abcdefghijklmnop")");
    // An entry reaching past the body.
    const std::vector<std::uint8_t> pastTheBody = StreamBytes(R"(
        "OrvixRaw" 00 00000002 00 00 00000000 00000023 00000000 00000000 00000037
        00000001 "x" 00 0000000e 00001000 "abcdef")");
    // After the 35-byte header come one property byte, four of dictionary size and only four of
    // the eight size bytes, which gives the 9 in the expected error.
    const std::vector<std::uint8_t> xzHeaderShort =
        StreamBytes(R"("OrvixWeb" 00 00000002 00 00 00000000 00000023 00000000 00000000 00000000
                 5d 00008000 3b000000)");

    // A version 1 header has no complete size, and a stored stream with such a header is expected
    // to fail this check even though its body is whole.
    const char* const kBadLength = "Bad file length.";
    const char* const kDirectory = "Invalid Orvix Web File (Can't read Directory).";
    struct BadCase
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"stored, one byte short", storedCut, kBadLength},
        {"stored, one byte too long", storedLong, kBadLength},
        {"stored version 1 header", StreamBytes(kVersion1Stream), kBadLength},
        {"xz, cut short", xzCut, kBadLength},
        {"garbled LZMA data", garbled, "Invalid Orvix Web File (Decompression Failure)."},
        {"LZMA header cut short", xzHeaderShort,
         "Invalid Orvix Web File (LZMA header to short, got 9, needed 13)."},
        {"header longer than a chunk", longHeader, "Invalid Orvix Web File (Can't parse header)."},
        {"not a web stream", std::vector<std::uint8_t>(300, 'a'),
         "Invalid Orvix Web File (Can't parse header)."},
        {"header cut short", StreamBytes(R"("OrvixRaw" 00 00000002)"),
         "Invalid Orvix Web File (Can't parse header)."},
        {"no body", StreamBytes(R"("OrvixRaw" 00 00000002 00 00 00000000 00000023 00000000 00000000
                             00000023)"),
         kBadLength},
        {"directory larger than its body", hugeDirectory, kDirectory},
        {"entry past the body", pastTheBody, kDirectory},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Pieces of 3 split every field group across calls. With kChunk, all cases but the
        // 200100-byte one arrive in a single call, already marked finished.
        for (std::size_t piece : {std::size_t(3), kChunk})
        {
            StreamRef stream;
            FeedStreamInPieces(*stream, c.bytes, piece);
            stream->WaitAndIntegrate();
            EXPECT_TRUE(stream->HasFailed());
            EXPECT_EQ(stream->GetError(), c.error);
            EXPECT_TRUE(stream->IsDone());
            // The stored stream that is one byte short still holds its whole first level, which
            // ends at 53 of the 58 body bytes present. The failure must keep even that level from
            // being integrated.
            EXPECT_EQ(stream->GetLevelsIntegrated(), 0);
            // The release has to come before the folder checks, because the in-memory files belong
            // to the stream.
            stream.Reset();
            // Nothing half-written stays behind.
            EXPECT_FALSE(IsDirectoryCreated("mem:/CAB-0f2c"));
            EXPECT_FALSE(IsDirectoryCreated("mem:/OrvixWebStream-1"));
        }
    }
    EXPECT_EQ(WebStream::GetRegisteredCount(), 0u);
}

TEST_F(WebStreamTest, WithACrcTheStreamIsDoneOnlyAtItsEndWithoutOneOnceTheRequiredLevelsAreIn)
{
    // "a.bin" ends inside the first chunk; "b.bin" in the third.
    const std::vector<std::uint8_t> bytes = BigStoredStream(1000, 2 * kChunk);
    // The files start at byte 83, after 51 bytes of header and a directory of 4 + 2 * (6 + 8) =
    // 32. "a.bin" and "b.bin" lie back to back, so one update over the rest covers both.
    std::uint32_t crc = CRC32Begin();
    crc = CRC32Finish(CRC32Update(crc, bytes.data() + 51 + 32, bytes.size() - 51 - 32));
    // A CRC of 0 turns the check off. Flipping the lowest bit of the right value gives one that is
    // sure to differ.
    struct CrcCase
    {
        std::uint32_t crc;
        bool doneBeforeTheEnd;
        const char* error;
    } cases[] = {
        {0, true, nullptr},
        {crc, false, nullptr},
        {crc ^ 1, false, "CRC Mismatch. Provided %x, calculated %x from downloaded data. "},
    };
    for (const CrcCase& c : cases)
    {
        SCOPED_TRACE(c.crc);
        StreamRef stream(nullptr, c.crc);
        // One full chunk: the thread takes it while the download runs.
        stream->Feed(bytes.data(), kChunk, false);
        ASSERT_TRUE(WaitForStreamState([&] { return stream->GetProcessedBytes() > 0; }));
        WebStream::IntegrateAll();
        // The first level ends 32 + 1000 = 1032 bytes into the body, inside the chunk just fed;
        // the second ends with the whole body.
        EXPECT_EQ(stream->GetLevelsIntegrated(), 1);
        // One integrated level is enough here because BigStoredStream marks just the first as
        // required. The stream stays registered all the same, since the optional second level is
        // still to come.
        EXPECT_TRUE(stream->AllLevelsReady());
        // With a CRC the stream may not count as done yet: the sum can only be compared once the
        // last byte is in, and a mismatch must still be able to fail it.
        EXPECT_EQ(stream->IsDone(), c.doneBeforeTheEnd);
        EXPECT_TRUE(stream->IsRegistered());
        stream->Feed(bytes.data() + kChunk, bytes.size() - kChunk, true);
        stream->WaitAndIntegrate();
        EXPECT_TRUE(stream->IsDone());
        if (c.error == nullptr)
        {
            ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
            EXPECT_EQ(stream->GetLevelsIntegrated(), 2);
            EXPECT_EQ(ReadMemoryFile("mem:/OrvixWebStream-1/b.bin"),
                      StreamPatternText(1000, 2 * kChunk));
        }
        else
        {
            EXPECT_TRUE(stream->HasFailed());
            // Only the start of the message is compared, because the rest contains the two CRC
            // values.
            EXPECT_EQ(stream->GetError().rfind("CRC Mismatch. Provided", 0), 0u)
                << stream->GetError();
        }
    }
}

TEST_F(WebStreamTest, ACacheThatFailsTheFirstPieceFallsBackToMemoryLaterItFailsTheStream)
{
    const std::string url = "http://127.0.0.1/level1.bundle";
    // A file where the cache's "Temp" folder goes: no download folder can be
    // made there.
    CreateDirectoryRecursive(GetCacheRoot());
    WriteTextFile(JoinPath(GetCacheRoot(), "Temp"), "");
    {
        StreamRef stream(url.c_str());
        FeedStreamInPieces(*stream, StreamBytes(kStoredStream), 11);
        stream->WaitAndIntegrate();
        ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        // The flag follows the fallback: it tells where the files really went, not what the URL
        // asked for.
        EXPECT_FALSE(stream->WritesToCache());
        EXPECT_EQ(stream->GetFileStream()->GetKind(), kFileStreamStoredMemory);
        EXPECT_EQ(ReadMemoryFile("mem:/CAB-0f2c/CAB-0f2c"), "0123456789");
    }
    EXPECT_FALSE(PathExists(GetEntryFolder(url, Hash128())));

    // A directory that ends in the second chunk: the cache fails on the
    // second piece, when the first has already gone to it.
    std::vector<std::uint8_t> bytes;
    // A name of a full chunk makes the directory larger than any one chunk, so it cannot be
    // complete when the first one is processed. No folder is needed until the directory is known,
    // which delays the cache failure to the second chunk.
    const std::string longName(kChunk, 'n');
    // Four bytes for the file count, the name with its closing zero, then four each for offset and
    // size.
    const std::uint32_t directorySize = 4 + std::uint32_t(longName.size()) + 1 + 8;
    PutStreamText(bytes, "OrvixRaw");
    PutStreamWord(bytes, 2);
    PutStreamText(bytes, "");
    PutStreamText(bytes, "");
    PutStreamWord(bytes, 0);
    PutStreamWord(bytes, 35);
    PutStreamWord(bytes, 0);
    PutStreamWord(bytes, 0);
    // The complete size counts the 35-byte header too, while the file's offset written below is
    // counted from the start of the body.
    PutStreamWord(bytes, 35 + directorySize + 3);
    PutStreamWord(bytes, 1);
    PutStreamText(bytes, longName);
    PutStreamWord(bytes, directorySize);
    PutStreamWord(bytes, 3);
    bytes.insert(bytes.end(), {'x', 'y', 'z'});
    {
        StreamRef stream(url.c_str());
        FeedStreamInPieces(*stream, bytes, 4096);
        stream->WaitAndIntegrate();
        EXPECT_TRUE(stream->HasFailed());
        EXPECT_EQ(stream->GetError(), "Couldn't create cache directory!");
        // Still true, because the stream failed in the cache instead of moving to memory: a fresh
        // memory stream would lack the bytes already handed over.
        EXPECT_TRUE(stream->WritesToCache());
    }
}

TEST_F(WebStreamTest, AStreamWithoutLevelsIsReadyOnceItsFilesAreFinished)
{
    StreamRef stream;
    FeedStreamInPieces(*stream, StreamBytes(kNoLevelStream), 4);
    stream->WaitAndIntegrate();
    ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
    // With no levels to count, readiness hangs on the finished files alone.
    EXPECT_TRUE(stream->AllLevelsReady());
    EXPECT_TRUE(stream->IsDone());
    EXPECT_FALSE(stream->IsRegistered());
    EXPECT_EQ(ReadMemoryFile("mem:/OrvixWebStream-1/x"), "abc");
}

TEST_F(WebStreamTest, ALevelEndingPastTheFinishedBodyFailsItWhenRequiredElseIsGivenUp)
{
    // kStoredStream with its second level ending at 0x1000, past the body;
    // one or both levels required.
    for (const char* required : {"00000002", "00000001"})
    {
        SCOPED_TRACE(required);
        StreamRef stream;
        // The required count is spliced in as text before the fixture is parsed, directly in front
        // of the level count. The second level's end, 0x1000, is 4096, far beyond the 59 bytes of
        // body.
        FeedStreamInPieces(*stream, StreamBytes((std::string(R"(
            "OrvixRaw" 00 00000002 00 00 00000000 00000033 )") + required + R"( 00000002
            00000000 00000035  00000000 00001000  0000006e
            00000002  "CAB-0f2c" 00 0000002b 0000000a  "CAB-0f2c.resS" 00 00000035 00000006
            "0123456789" "abcdef")").c_str()),
                           9);
        stream->WaitAndIntegrate();
        EXPECT_TRUE(stream->IsDone());
        if (std::string(required) == "00000002")
        {
            EXPECT_EQ(stream->GetError(), "Bad file length.");
            // Level one ended at 53 and was fully there, but a failed stream integrates nothing.
            EXPECT_EQ(stream->GetLevelsIntegrated(), 0);
        }
        else
        {
            EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
            // The level that can never arrive is dropped without an error, and the stream leaves
            // the registry instead of being visited forever.
            EXPECT_EQ(stream->GetLevelsIntegrated(), 1);
            EXPECT_TRUE(stream->AllLevelsReady());
            EXPECT_FALSE(stream->IsRegistered());
        }
    }
}

TEST_F(WebStreamTest, TheLastReleaseDuringADownloadStopsTheThreadAndDeletesItsFiles)
{
    const std::vector<std::uint8_t> bytes = BigStoredStream(1000, 3 * kChunk);
    StreamRef stream;
    stream->Feed(bytes.data(), 2 * kChunk, false);
    // Two chunks were fed and 51 of those bytes are header, so this waits until the thread has
    // used up everything it was given.
    ASSERT_TRUE(WaitForStreamState([&] { return stream->GetProcessedBytes() >= 2 * kChunk - 51; }));
    // "a.bin" is complete, "b.bin" half written.
    EXPECT_EQ(ReadMemoryFile("mem:/OrvixWebStream-1/a.bin"), StreamPatternText(0, 1000));
    EXPECT_TRUE(IsFileCreated("mem:/OrvixWebStream-1/b.bin"));
    stream.Reset();
    EXPECT_FALSE(IsDirectoryCreated("mem:/OrvixWebStream-1"));
    EXPECT_FALSE(IsFileCreated("mem:/OrvixWebStream-1/b.bin"));
    EXPECT_EQ(WebStream::GetRegisteredCount(), 0u);
    // Chunks of an abandoned download may be kept for reuse, but only up to the pool's limit.
    EXPECT_LE(WebStream::GetPooledChunkCount(), std::size_t(WebStream::kMaxPooledChunks));
}

TEST_F(WebStreamTest, ShutDownStopsAndJoinsEveryDownloadingStream)
{
    const std::vector<std::uint8_t> bytes = BigStoredStream(1000, 3 * kChunk);
    StreamRef downloading;
    StreamRef waiting;
    downloading->Feed(bytes.data(), 2 * kChunk, false);
    // A hundred bytes are less than a chunk and the download is not finished, so this stream
    // covers the shut-down of one that is still waiting for data.
    waiting->Feed(bytes.data(), 100, false);
    ASSERT_TRUE(WaitForStreamState([&] { return downloading->GetProcessedBytes() > 0; }));
    EXPECT_EQ(WebStream::GetRegisteredCount(), 2u);
    WebStream::AbortAndJoinAll();
    EXPECT_EQ(WebStream::GetRegisteredCount(), 0u);
    // Being stopped is neither success nor failure, so a caller must not wait for IsDone after the
    // shut-down.
    EXPECT_FALSE(downloading->IsDone());
    // The references stay valid; their release deletes the partial files.
    downloading.Reset();
    waiting.Reset();
    EXPECT_FALSE(IsDirectoryCreated("mem:/OrvixWebStream-1"));
}

namespace
{
// A file stream whose Process waits at a gate the test opens, or fails.
class GatedFileStream : public FileStream
{
public:
    // The file stream is created through the factory, out of the test's reach, so the test steers
    // it through statics. They are atomic because the test, its opener thread and the
    // decompression thread use them, and they must be set anew for each round.
    static inline std::atomic<bool> s_GateOpen{false};
    static inline std::atomic<bool> s_FailOnProcess{false};
    static inline std::atomic<int> s_Processed{0};

    void Process(const std::uint8_t*, std::size_t length) override
    {
        while (!s_GateOpen.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The error is only recorded; the piece is still counted, and it is up to the stream to
        // notice the failure afterwards.
        if (s_FailOnProcess.load())
            SetError("gated stream failed");
        m_Processed += length;
        ++s_Processed;
    }
    // Nothing written, nothing to commit.
    void Finish() override {}
    int GetKind() const override { return kFileStreamStoredMemory; }
    std::uint64_t GetTotalSize() const override { return m_Processed; }
    std::uint64_t GetProcessedSize() const override { return m_Processed; }

protected:
    bool PrepareStorage() override { return true; }
    bool CommitFiles() override { return true; }

private:
    std::uint64_t m_Processed = 0;
};

std::unique_ptr<FileStream> MakeGatedFileStream(const WebStreamHeader&, const std::string&,
                                                std::uint64_t, std::uint64_t)
{
    return std::make_unique<GatedFileStream>();
}
} // namespace

TEST_F(WebStreamTest, AProducerAheadByNineChunksWaitsForTheThreadOrGivesUpOnceTheStreamFailed)
{
    WebStream::SetFileStreamFactory(&MakeGatedFileStream);
    const std::vector<std::uint8_t> bytes = BigStoredStream(1000, 12 * kChunk);
    for (bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        // The gate must be shut before the stream gets any data, or the first chunk could slip
        // through and the queue might never fill.
        GatedFileStream::s_GateOpen = false;
        GatedFileStream::s_FailOnProcess = fail;
        GatedFileStream::s_Processed = 0;
        StreamRef stream;
        std::atomic<bool> fed{false};
        std::atomic<bool> heldBack{false};
        std::thread opener([&] {
            // The thread holds chunk 1 at the gate, 8 more are queued: the
            // tenth waits for room.
            // Feed cannot return before the gate opens: its tenth chunk
            // needs one of the nine back.
            if (WaitForStreamState([&] { return stream->GetChunksInFlight() >= WebStream::kMaxChunksInFlight; }))
                heldBack = !fed.load() && GatedFileStream::s_Processed.load() == 0;
            // Opened even when the wait above timed out; otherwise Feed could stay blocked and the
            // test would hang instead of failing.
            GatedFileStream::s_GateOpen = true;
        });
        stream->Feed(bytes.data(), 10 * kChunk, false);
        fed = true;
        // The opener uses the stream and these locals by reference, so it has to end before they
        // go out of scope and before heldBack is read.
        opener.join();
        EXPECT_TRUE(heldBack);
        EXPECT_LE(stream->GetChunksInFlight(), WebStream::kMaxChunksInFlight);
        if (!fail)
        {
            stream->Feed(bytes.data() + 10 * kChunk, bytes.size() - 10 * kChunk, true);
            stream->WaitAndIntegrate();
            EXPECT_FALSE(stream->HasFailed()) << stream->GetError();
            // The count comes from the stream's own body bytes, and with all of them processed no
            // chunk may remain in flight.
            EXPECT_EQ(stream->GetProcessedBytes(), bytes.size() - 51);
            EXPECT_EQ(stream->GetChunksInFlight(), 0);
        }
        else
        {
            // The rest goes nowhere: the producer returns instead of waiting.
            stream->Feed(bytes.data() + 10 * kChunk, bytes.size() - 10 * kChunk, true);
            EXPECT_TRUE(stream->HasFailed());
            EXPECT_EQ(stream->GetError(), "gated stream failed");
            EXPECT_LE(stream->GetChunksInFlight(), WebStream::kMaxChunksInFlight);
        }
    }
    EXPECT_LE(WebStream::GetPooledChunkCount(), std::size_t(WebStream::kMaxPooledChunks));
}

// The race this exposes: the producer filling chunks, the thread taking them,
// integration reading the file stream and the registry, and status reads,
// all at once on one stream (run under ThreadSanitizer).
TEST_F(WebStreamTest, FeedingIntegratingAndReadingWhileTheThreadRunsAgree)
{
    // Neither file ends on a chunk border, so chunks hold parts of both the directory and the
    // files in changing proportions.
    const std::vector<std::uint8_t> bytes = BigStoredStream(70000, 5 * kChunk + 333);
    StreamRef stream(nullptr, 0);
    std::size_t at = 0;
    std::size_t piece = 977;
    while (at < bytes.size())
    {
        const std::size_t count = std::min(piece, bytes.size() - at);
        stream->Feed(bytes.data() + at, count, at + count == bytes.size());
        at += count;
        // Gives uneven sizes from 1 to 65521, never 0, so the loop always advances: 977, 2932,
        // 8797, 26392, then 79176 % 65521 + 1 = 13656.
        piece = piece * 3 % 65521 + 1;
        WebStream::IntegrateAll();
        (void)stream->IsDone();
        (void)stream->HasFailed();
    }
    // Unregistered once every level is in.
    ASSERT_TRUE(WaitForStreamState([&] {
        WebStream::IntegrateAll();
        // A failure ends the wait at once, so the error is reported below instead of a timeout.
        return !stream->IsRegistered() || stream->HasFailed();
    }));
    EXPECT_TRUE(stream->IsDone());
    ASSERT_FALSE(stream->HasFailed()) << stream->GetError();
    EXPECT_EQ(stream->GetLevelsIntegrated(), 2);
    EXPECT_EQ(ReadMemoryFile("mem:/OrvixWebStream-1/a.bin"), StreamPatternText(0, 70000));
    EXPECT_EQ(ReadMemoryFile("mem:/OrvixWebStream-1/b.bin"), StreamPatternText(70000, 5 * kChunk + 333));
}
