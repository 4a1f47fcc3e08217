#include "Runtime/Services/DownloadCache/CompressedFileStream.h"
#include "Runtime/Services/DownloadCache/UncompressedFileStream.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Services/DownloadCache/CacheInfoFiles.h"
#include "Runtime/Services/DownloadCache/DownloadCache.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "tests/Runtime/Services/DownloadCache/DownloadCacheTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// A body of two files: the directory (43 bytes), then "0123456789" and
// "abcdef"; 59 bytes.
constexpr const char kBodyInOrder[] = R"(
    00000002                                # two files
    "CAB-0f2c" 00       0000002b 0000000a   # at 43, 10 bytes
    "CAB-0f2c.resS" 00  00000035 00000006   # at 53, 6 bytes
    "0123456789" "abcdef"
)";
// The same files, listed out of offset order.
constexpr const char kBodyOutOfOrder[] = R"(
    00000002
    "CAB-0f2c.resS" 00  00000035 00000006
    "CAB-0f2c" 00       0000002b 0000000a
    "0123456789" "abcdef"
)";
// kBodyInOrder through `xz --format=lzma`, the unknown size patched to 59.
constexpr const char kBodyXz[] = R"(
    5d 00008000 3b00000000000000
    000067fee8e3d25f585603ea782133d7d1a3586dbcf4ea611bc86ea7081441766c6b7113cf
    eee035eb65f88d7b020e20ea27c3ffff72a00000
)";
// A 300020-byte body: one file "CAB-big" of 300000 bytes, byte i = i * 7 mod
// 251; through Python's lzma (FORMAT_ALONE, preset 1), the unknown size
// patched. Its output needs two decoder windows.
constexpr const char kBigBodyPythonLzma[] = R"(
    5d 00000100 f493040000000000   # 64 KiB dictionary; 300020 bytes
    000067fea8e4d25f58cd965e3d99b68b7b44cebae40e1295836e16137b062ac375cbdbcd9cff
    93ed36ad72b3d1ca95d0d1e4e3f83e0858e25c86240e1448fabecf23da2eedf32ca41a935a51
    aba5a088f47848e535d5ca541431113bdef4b036897adf8de5f55b1155b771648ca85c17d33c
    3aa1c426cb9ac7a64c9475b5067c553723a473b052d7da1f85d75204361604ee76d140007d23
    2a8f93f246afd721419b26cd3af5ea1838674c09747611555a3b028d881044e0eb807503186f
    00b69b1e8be3650809add55a0e5f5f7d19ec1c1086fe73f399624b0fc25cc619d00050eb902e
    780ada1b32558ed883fe694e51e2d075c12da7c7ba22b8c3e991e3a23fe231761b0b9552dd95
    d92bbcdcba89bf49a0372ce29e70d495a928dc788c5b09508f5fe9d900fc40e18c0126d76676
    df004604852922c7b2fcd2810d84ee0d335e9ebc579a6acfbc2e6af1130f28cfb99e63f25789
    d7a3c8c43ee30489870eff1093f8717859f80bcdfe964bb369fffffc3f4c00
)";
constexpr std::uint32_t kBigFileCrc = 0xb825ca3e;
// zlib's CRC-32 of "0123456789abcdef".
constexpr std::uint32_t kFilesCrc = 0x68c4f033;
constexpr char kDirectoryError[] = "Invalid Orvix Web File (Can't read Directory).";

std::vector<std::uint8_t> Bytes(const char* hex)
{
    return ParseHexFixture(hex);
}

std::string ReadEngineFile(const std::string& path)
{
    std::string text;
    ReadWholeFile(text, path.c_str());
    return text;
}

std::unique_ptr<UncompressedFileStream> StoredStream(std::size_t bodySize)
{
    auto stream = std::make_unique<UncompressedFileStream>();
    stream->SetExpectedSize(bodySize);
    return stream;
}

// Feeds the body in pieces that end at the given offsets (and at its end).
void FeedInPieces(FileStream& stream, const std::vector<std::uint8_t>& body,
                  const std::vector<std::size_t>& cuts)
{
    std::size_t start = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(body.size());
    for (std::size_t end : ends)
    {
        stream.Process(body.data() + start, end - start);
        start = end;
    }
}

// The downloads in progress left in the cache's "Temp" folder.
std::set<std::string> ListCacheTemp()
{
    std::set<std::string> items;
    const std::string temp = GetCacheRoot() + "/Temp";
    if (IsDirectoryCreated(temp.c_str()))
        ListFolderEntries(temp.c_str(), items);
    return items;
}

class FileStreamTest : public DownloadCacheTest
{
protected:
    void TearDown() override
    {
        DestroyCachingManager();
        DownloadCacheTest::TearDown();
    }
};
} // namespace

TEST_F(FileStreamTest, CompressedBodyLandsInMemoryFolderNamedAfterTheFirstFile)
{
    CompressedFileStreamMemory stream;
    const std::vector<std::uint8_t> body = Bytes(kBodyXz);
    stream.SetExpectedCrc(kFilesCrc);
    stream.Process(body.data(), body.size());
    stream.Finish();
    ASSERT_EQ(stream.GetError(), "");
    EXPECT_EQ(stream.GetKind(), kFileStreamCompressedMemory);
    EXPECT_EQ(stream.GetTotalSize(), 59u);
    EXPECT_EQ(stream.GetProcessedSize(), 59u);
    EXPECT_EQ(stream.GetStorageFolder(), "mem:/CAB-0f2c");
    const std::vector<FileEntry> files = stream.GetFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "mem:/CAB-0f2c/CAB-0f2c");
    EXPECT_EQ(ReadEngineFile(files[0].path), "0123456789");
    EXPECT_EQ(ReadEngineFile(files[1].path), "abcdef");

    // A second stream of the same first name, while the first exists.
    CompressedFileStreamMemory second;
    second.Process(body.data(), body.size());
    second.Finish();
    EXPECT_EQ(second.GetStorageFolder(), "mem:/OrvixWebStream-1");
    EXPECT_EQ(ReadEngineFile("mem:/OrvixWebStream-1/CAB-0f2c.resS"), "abcdef");
}

TEST_F(FileStreamTest, BodyLargerThanOneDecoderWindowArrivesWhole)
{
    const std::vector<std::uint8_t> body = Bytes(kBigBodyPythonLzma);
    ASSERT_EQ(body.size(), 386u);
    CompressedFileStreamMemory stream;
    stream.SetExpectedCrc(kBigFileCrc);
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 13; cut < body.size(); cut += 50)
        cuts.push_back(cut);
    FeedInPieces(stream, body, cuts);
    stream.Finish();
    ASSERT_EQ(stream.GetError(), "");
    EXPECT_EQ(stream.GetProcessedSize(), 300020u);
    const std::string file = ReadEngineFile("mem:/CAB-big/CAB-big");
    ASSERT_EQ(file.size(), 300000u);
    bool same = true;
    for (std::size_t i = 0; i < file.size(); ++i)
        same = same && static_cast<std::uint8_t>(file[i]) == (i * 7) % 251;
    EXPECT_TRUE(same);
}

TEST_F(FileStreamTest, MemoryFilesGoWithTheirStream)
{
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    {
        auto stream = StoredStream(body.size());
        stream->Process(body.data(), body.size());
        stream->Finish();
        ASSERT_TRUE(IsFileCreated("mem:/CAB-0f2c/CAB-0f2c"));
    }
    EXPECT_FALSE(IsFileCreated("mem:/CAB-0f2c/CAB-0f2c"));
    EXPECT_FALSE(IsDirectoryCreated("mem:/CAB-0f2c"));
}

TEST_F(FileStreamTest, CompressedBodyBecomesAnIndexedCacheEntry)
{
    const std::string url = "https://user:secret@cdn.example/b/level1.bundle?x=1";
    const Hash128 hash = StringToHash128("0f2c0000000000000000000000000001");
    const std::string entry = GetEntryFolder(url, hash);
    ASSERT_EQ(entry.rfind(GetCachesPath(), 0), 0u) << entry;
    const std::vector<std::uint8_t> body = Bytes(kBodyXz);
    {
        // The hash as the WWW passes it: two words, low first.
        CompressedFileStreamDiskCache stream(url, hash.FirstHalf(), hash.SecondHalf());
        // Two pieces: the LZMA header and a little more, then the rest.
        stream.Process(body.data(), 20);
        stream.Process(body.data() + 20, body.size() - 20);
        EXPECT_TRUE(IsFileCreated(JoinPath(stream.GetStorageFolder(), "__lock").c_str()));
        stream.Finish();
        ASSERT_EQ(stream.GetError(), "");
        EXPECT_EQ(stream.GetKind(), kFileStreamCompressedDiskCache);
        EXPECT_EQ(stream.GetFiles()[1].path, JoinPath(entry, "CAB-0f2c.resS"));
    }
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c"), "0123456789");
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c.resS"), "abcdef");
    EXPECT_FALSE(PathExists(entry + "/__lock"));
    std::vector<std::string> names;
    ASSERT_TRUE(ReadEntryInfo(entry, nullptr, &names));
    EXPECT_EQ(names, (std::vector<std::string>{"CAB-0f2c", "CAB-0f2c.resS"}));
    EXPECT_TRUE(ListCacheTemp().empty());

    DownloadCache* cache = GetCachingManager().GetCache();
    cache->WaitForIndex();
    bool indexed = false;
    for (const CacheEntry& item : cache->GetIndex())
        indexed = indexed || item.path == entry;
    EXPECT_TRUE(indexed);
    EXPECT_TRUE(m_Log.HasConsoleLine("https://cdn.example/b/level1.bundle?x=1 cached to " + entry));
    EXPECT_FALSE(m_Log.HasConsoleLine("secret"));

    unsigned char flag = 0;
    if (getxattr(entry.c_str(), "user.com.apple.MobileBackup", &flag, 1) < 0 &&
        !SetPathNoBackupFlag(entry.c_str(), 1))
        GTEST_SKIP() << "this file system keeps no user attributes";
    flag = 0;
    EXPECT_EQ(getxattr((entry + "/CAB-0f2c").c_str(), "user.com.apple.MobileBackup", &flag, 1), 1);
    EXPECT_EQ(flag, 1);
}

TEST_F(FileStreamTest, ExistingEntryIsReplaced)
{
    const std::string url = "http://h/level1.bundle";
    const std::string entry = GetEntryFolder(url, Hash128());
    CreateDirectoryRecursive(entry);
    WriteTextFile(entry + "/stale", "old");
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    UncompressedFileStreamDiskCache stream(url, Hash128());
    stream.SetExpectedSize(body.size());
    stream.Process(body.data(), body.size());
    EXPECT_FALSE(PathExists(entry + "/stale"));
    stream.Finish();
    ASSERT_EQ(stream.GetError(), "");
    EXPECT_EQ(stream.GetKind(), kFileStreamStoredDiskCache);
    EXPECT_EQ(ReadTextFile(entry + "/CAB-0f2c"), "0123456789");
}

// Each file is written once, whole, whatever the piece boundaries and the
// directory order: the CRC (which would count a part written twice) holds.
TEST_F(FileStreamTest, PiecesSplitAnywhereWriteEveryFileOnce)
{
    const std::vector<std::vector<std::size_t>> cutSets = {
        {},         // one piece
        {10},       // inside the directory
        {48},       // inside the first file
        {50, 56},   // across the two files
        {43, 53},   // on the boundaries
        {20, 45, 58},
    };
    for (const char* fixture : {kBodyInOrder, kBodyOutOfOrder})
    {
        const std::vector<std::uint8_t> body = Bytes(fixture);
        std::vector<std::vector<std::size_t>> sets = cutSets;
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < body.size(); ++i)
            everyByte.push_back(i);
        sets.push_back(everyByte);
        for (const std::vector<std::size_t>& cuts : sets)
        {
            auto stream = StoredStream(body.size());
            stream->SetExpectedCrc(kFilesCrc);
            FeedInPieces(*stream, body, cuts);
            stream->Finish();
            SCOPED_TRACE(testing::Message() << (fixture == kBodyInOrder ? "in order" : "out of order")
                                            << ", " << cuts.size() << " cuts");
            ASSERT_EQ(stream->GetError(), "");
            EXPECT_EQ(stream->GetWrittenBytes(), 16u);
            EXPECT_EQ(ReadEngineFile(stream->GetStorageFolder() + "/CAB-0f2c"), "0123456789");
            EXPECT_EQ(ReadEngineFile(stream->GetStorageFolder() + "/CAB-0f2c.resS"), "abcdef");
        }
    }
}

// A cache stream that cannot get its folder, room or entry fails with the
// cache's error and leaves neither an entry nor a download in progress.
TEST_F(FileStreamTest, CacheStorageFailuresLeaveNothingBehind)
{
    struct StorageCase
    {
        const char* name;
        const char* fileInTheWay; // below the cache root
        std::uint64_t expectedSize; // 0: the body's size
        const char* error;
    } cases[] = {
        {"no temporary folder", "Temp", 0, "Couldn't create cache directory!"},
        {"no room", nullptr, 9223372036854775808ull, "Not enough space in cache to write file."},
        {"no cache folder", "Shared", 0, "Couldn't move cache data into place."},
    };
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    const std::string url = "http://h/level1.bundle";
    for (const StorageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetFileSystem()->DeleteFileOrDirectory(GetCacheRoot().c_str());
        CreateDirectoryRecursive(GetCacheRoot());
        if (c.fileInTheWay != nullptr)
            WriteTextFile(JoinPath(GetCacheRoot(), c.fileInTheWay), "");
        DestroyCachingManager();
        {
            UncompressedFileStreamDiskCache stream(url, Hash128());
            stream.SetExpectedSize(c.expectedSize != 0 ? c.expectedSize : body.size());
            stream.Process(body.data(), body.size());
            stream.Finish();
            EXPECT_EQ(stream.GetError(), c.error);
        }
        EXPECT_FALSE(PathExists(GetEntryFolder(url, Hash128())));
        EXPECT_TRUE(ListCacheTemp().empty());
    }
}

// "a" written as a file leaves no folder for "a/b": the stream fails with
// the open error and the download leaves nothing in the cache.
TEST_F(FileStreamTest, FileThatCannotBeOpenedFailsTheStream)
{
    const std::vector<std::uint8_t> body = Bytes(R"(
        00000002
        "a" 00   0000001a 00000001
        "a/b" 00 0000001b 00000001
        "xy"
    )");
    const std::string url = "http://h/level1.bundle";
    {
        UncompressedFileStreamDiskCache stream(url, Hash128());
        stream.SetExpectedSize(body.size());
        stream.Process(body.data(), body.size());
        stream.Finish();
        EXPECT_EQ(stream.GetError(), "Couldn't open the cache file!");
    }
    EXPECT_FALSE(PathExists(GetEntryFolder(url, Hash128())));
    EXPECT_TRUE(ListCacheTemp().empty());
}

// A body that ends before its directory (a size of 0 in the header passes
// the web stream's length check) has no folder to commit: it fails instead
// of writing "__info" into the working folder and moving that into the cache.
TEST_F(FileStreamTest, BodyEndingBeforeItsDirectoryFails)
{
    const std::string url = "http://h/level1.bundle";
    const std::string work = TempPath("work");
    CreateDirectoryRecursive(work);
    WriteTextFile(work + "/mine", "x");
    SetCurrentFolder(work.c_str());
    std::vector<std::uint8_t> emptyLzma = Bytes(kBodyXz);
    emptyLzma.resize(13);
    std::fill(emptyLzma.begin() + 5, emptyLzma.end(), 0); // uncompressed size 0

    std::vector<std::unique_ptr<FileStream>> streams;
    streams.push_back(std::make_unique<UncompressedFileStreamDiskCache>(url, Hash128()));
    streams.push_back(std::make_unique<CompressedFileStreamDiskCache>(url, Hash128()));
    streams.push_back(std::make_unique<UncompressedFileStream>());
    streams[1]->Process(emptyLzma.data(), emptyLzma.size());
    for (std::unique_ptr<FileStream>& stream : streams)
    {
        SCOPED_TRACE(stream->GetKind());
        EXPECT_EQ(stream->GetTotalSize(), 0u);
        stream->Finish();
        EXPECT_EQ(stream->GetError(), kDirectoryError);
    }
    streams.clear();
    EXPECT_FALSE(PathExists(GetEntryFolder(url, Hash128())));
    EXPECT_TRUE(PathExists(work + "/mine"));
    EXPECT_FALSE(PathExists(work + "/__info"));
}

TEST_F(FileStreamTest, CrcZeroChecksNothingAndAWrongCrcCommitsNothing)
{
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    {
        auto stream = StoredStream(body.size());
        stream->Process(body.data(), body.size());
        stream->Finish();
        EXPECT_EQ(stream->GetError(), "");
    }
    const std::string url = "http://h/level1.bundle";
    const std::string entry = GetEntryFolder(url, Hash128());
    {
        UncompressedFileStreamDiskCache stream(url, Hash128());
        stream.SetExpectedSize(body.size());
        stream.SetExpectedCrc(1);
        stream.Process(body.data(), body.size());
        stream.Finish();
        EXPECT_EQ(stream.GetError(), "CRC Mismatch. Provided 1, calculated 68c4f033 from "
                                     "downloaded data. Will not load AssetBundle");
    }
    EXPECT_FALSE(PathExists(entry));
    EXPECT_TRUE(ListCacheTemp().empty());
}

TEST_F(FileStreamTest, UnsafeNamesAndOversizeRangesAreRefusedBeforeAnyFile)
{
    struct DirectoryCase
    {
        const char* name;
        const char* body;
    } cases[] = {
        {"empty name", R"(00000001 00 0000000d 00000001 "x")"},
        {"name that normalises to nothing", R"(00000001 "a/.." 00 00000011 00000001 "x")"},
        {"line feed", R"(00000001 "a" 0a "b" 00 00000012 00000001 "x")"},
        {"carriage return", R"(00000001 "a" 0d "b" 00 00000012 00000001 "x")"},
        {"range past the body", R"(00000001 "a" 00 0000000e 00000002 "x")"},
        {"huge range", R"(00000001 "a" 00 0000000e ffffffff "x")"},
        {"overlap", R"(00000002 "a" 00 00000017 00000002 "b" 00 00000018 00000001 "xy")"},
        {"same file twice", R"(00000002 "a" 00 00000017 00000001 "A" 00 00000018 00000001 "xy")"},
    };
    for (const DirectoryCase& c : cases)
    {
        const std::vector<std::uint8_t> body = Bytes(c.body);
        auto stream = StoredStream(body.size());
        stream->Process(body.data(), body.size());
        EXPECT_EQ(stream->GetError(), kDirectoryError) << c.name;
        EXPECT_EQ(stream->GetStorageFolder(), "") << c.name;
    }
    // "..", absolute names and handler prefixes normalise to names inside
    // the folder.
    const std::vector<std::uint8_t> body = Bytes(R"(
        00000003
        "../../up" 00 00000033 00000001
        "/abs" 00     00000034 00000001
        "x/mem:/c" 00 00000035 00000001
        "xyz"
    )");
    auto stream = StoredStream(body.size());
    stream->Process(body.data(), body.size());
    ASSERT_EQ(stream->GetError(), "");
    const std::vector<FileEntry> files = stream->GetFiles();
    EXPECT_EQ(files[0].path, "mem:/OrvixWebStream-1/up");
    EXPECT_EQ(files[1].path, "mem:/OrvixWebStream-1/abs");
    EXPECT_EQ(files[2].path, "mem:/OrvixWebStream-1/c");
}

TEST_F(FileStreamTest, CompressedHeaderAndDataErrors)
{
    const std::vector<std::uint8_t> body = Bytes(kBodyXz);
    {
        CompressedFileStreamMemory stream;
        stream.Process(body.data(), 12);
        EXPECT_EQ(stream.GetError(),
                  "Invalid Orvix Web File (LZMA header to short, got 12, needed 13).");
    }
    {
        std::vector<std::uint8_t> corrupt = body;
        corrupt[13] = 0xff;
        CompressedFileStreamMemory stream;
        stream.Process(corrupt.data(), corrupt.size());
        EXPECT_EQ(stream.GetError(), "Invalid Orvix Web File (Decompression Failure).");
    }
    {
        std::vector<std::uint8_t> badProperties = body;
        badProperties[0] = 225;
        CompressedFileStreamMemory stream;
        stream.Process(badProperties.data(), badProperties.size());
        EXPECT_EQ(stream.GetError(), "Invalid Orvix Web File (Couldn't Decode LZMA Header, Error 4, "
                                     "props: e100008000)");
    }
}

TEST_F(FileStreamTest, StoredStreamLogsBytesPastTheExpectedSize)
{
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    auto stream = StoredStream(body.size() - 2);
    stream->Process(body.data(), body.size());
    stream->Process(body.data(), 1);
    EXPECT_TRUE(m_Log.HasMessage("Processing more than expected, 57 < 59"));
    EXPECT_EQ(stream->GetProcessedSize(), 59u);
}

TEST_F(FileStreamTest, CancelStopsWritingAndCleansUp)
{
    const std::vector<std::uint8_t> body = Bytes(kBodyInOrder);
    std::string folder;
    {
        UncompressedFileStreamDiskCache stream("http://h/level1.bundle", Hash128());
        stream.SetExpectedSize(body.size());
        stream.Process(body.data(), 48);
        folder = stream.GetStorageFolder();
        ASSERT_TRUE(PathExists(folder + "/CAB-0f2c"));
        stream.Cancel();
        stream.Process(body.data() + 48, body.size() - 48);
        stream.Finish();
        EXPECT_EQ(stream.GetProcessedSize(), 48u);
    }
    EXPECT_FALSE(PathExists(folder));
    EXPECT_FALSE(PathExists(GetEntryFolder("http://h/level1.bundle", Hash128())));
}

TEST(FileStreamUrl, CredentialsAreLeftOutOfTheLog)
{
    EXPECT_EQ(UrlWithoutCredentials("http://u:p@h.example/a@b"), "http://h.example/a@b");
    EXPECT_EQ(UrlWithoutCredentials("https://u@h/x?y=@"), "https://h/x?y=@");
    EXPECT_EQ(UrlWithoutCredentials("http://h/x"), "http://h/x");
    EXPECT_EQ(UrlWithoutCredentials("file:///a/b"), "file:///a/b");
    EXPECT_EQ(UrlWithoutCredentials("plain"), "plain");
}
