/*
 * Feeds small byte fixtures to the web stream readers and checks what they return at the edges of
 * their input. A stream is read in stages: the stream header first, then for compressed bodies a
 * 13-byte LZMA header, then the directory inside the body, whose entries in turn drive the CRC.
 * The stream header reader can answer that it needs more data, so its tests cut the input at many
 * lengths, while the other readers return false and most of them also give an error text. The LZMA
 * allocator keeps one block for the whole process, so its test depends on the order of allocations
 * and frees.
 */
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include "Platform/LZMA/LzmaDecoder.h"
#include "Runtime/Services/WWW/LzmaAllocator.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Version 2, stored, one level required of two, texts "t1" and "t2"; 55 bytes.
constexpr const char kStoredHeaderVersion2[] = R"(
    "OrvixRaw" 00        # signature
    00000002             # format version
    "t1" 00 "t2" 00      # the two texts
    0000002a             # header value
    00000037             # header size
    00000001             # required levels
    00000002             # level count
    00000007 00000100    # level 0: kept value, end
    00000008 00000200    # level 1
    00000300             # complete file size
)";

struct HeaderCase
{
    const char* name;
    // Fixture notation rather than raw bytes; ParseHexFixture turns it into bytes before length is
    // applied.
    std::string hex;
    // Bytes of the fixture given to the parser; -1: all.
    int length;
    int result;
    // Compared only when result is kWebStreamHeaderParsed; the other cases carry 0 as a filler.
    std::uint32_t completeFileSize;
};

// Builds a compressed-stream header with one level. The version must be a single digit, since it
// completes an eight-digit hex word. Without a tail the header takes 43 bytes (9 signature, 4
// version, 6 texts, 4 value, 4 size, 8 counts, 8 level), which is the 0000002b passed for version
// 1; each word in the tail adds 4.
std::string Version(int version, const char* headerSize, const char* tail)
{
    return std::string(R"("OrvixWeb" 00 0000000)") + char('0' + version) +
           R"( "t1" 00 "t2" 00 00000000 )" + headerSize + " 00000001 00000001 00000000 00000040 " +
           tail;
}
} // namespace

TEST(WebStreamHeader, ParsesFieldsOfAStoredHeader)
{
    const std::vector<std::uint8_t> bytes = ParseHexFixture(kStoredHeaderVersion2);
    // Checks the fixture itself first: the header states its own size as 0x37, so a fixture of
    // another length would make the later checks misleading.
    ASSERT_EQ(55u, bytes.size());
    WebStreamHeader header;
    ASSERT_EQ(kWebStreamHeaderParsed, header.Parse(bytes.data(), bytes.data() + bytes.size()));
    EXPECT_TRUE(header.parsed);
    EXPECT_FALSE(header.compressed);
    EXPECT_EQ(2u, header.formatVersion);
    EXPECT_EQ("t1", header.headerText1);
    EXPECT_EQ("t2", header.headerText2);
    // 0000002a read as a big-endian word; the sizes in the LZMA header further down are
    // little-endian.
    EXPECT_EQ(42u, header.headerValue);
    EXPECT_EQ(55u, header.headerSize);
    EXPECT_EQ(1u, header.requiredLevelCount);
    ASSERT_EQ(2u, header.levels.size());
    EXPECT_EQ(7u, header.levels[0].first);
    EXPECT_EQ(0x200u, header.levels[1].second);
    EXPECT_EQ(0x300u, header.completeFileSize);
}

TEST(WebStreamHeader, ResultsForTruncationOtherTextsCountsAndVersions)
{
    const std::string stored = kStoredHeaderVersion2;
    // The cut lengths follow the fixture's layout: the signature with its NUL fills bytes 0 to 8,
    // the version ends at 13, the texts at 19 and the header size field spans 23 to 26. So 15
    // stops before the NUL of "t1", 25 stops halfway through the size field, and 54 is one byte
    // short of the stated 55.
    const HeaderCase cases[] = {
        {"empty", "", -1, kWebStreamNeedsMoreData, 0},
        {"inside the signature", stored, 5, kWebStreamNeedsMoreData, 0},
        {"signature without its NUL", stored, 8, kWebStreamNeedsMoreData, 0},
        {"inside a header text", stored, 15, kWebStreamNeedsMoreData, 0},
        {"before the header size field ends", stored, 25, kWebStreamNeedsMoreData, 0},
        {"fewer bytes than the header size", stored, 54, kWebStreamNeedsMoreData, 0},
        {"other signature, at its NUL", R"("Orvix" 00 00000001)", -1, kWebStreamNotAWebStream, 0},
        {"other signature, before its NUL", R"("OrvixZip")", -1, kWebStreamNotAWebStream, 0},
        {"signature with a longer text", R"("OrvixWebs" 00)", -1, kWebStreamNotAWebStream, 0},
        {"plain text", R"("beat map 0:01")", -1, kWebStreamNotAWebStream, 0},
        {"fewer levels than required",
         R"("OrvixRaw" 00 00000001 00 00 00000000 0000001f 00000002 00000001 00000000 00000001)",
         -1, kWebStreamNotAWebStream, 0},
        {"level count past the bytes",
         R"("OrvixRaw" 00 00000001 00 00 00000000 00000017 00000000 10000000 00000000)", -1,
         kWebStreamNeedsMoreData, 0},
        {"version 1 has no file size", Version(1, "0000002b", ""), -1, kWebStreamHeaderParsed, 0},
        {"version 2 has the file size", Version(2, "0000002f", "00001000"), -1,
         kWebStreamHeaderParsed, 0x1000},
        {"version 2 without the file size", Version(2, "0000002b", ""), -1,
         kWebStreamNeedsMoreData, 0},
        {"version 3 has a word after it", Version(3, "00000033", "00001000 ffffffff"), -1,
         kWebStreamHeaderParsed, 0x1000},
        {"version 3 without that word", Version(3, "0000002f", "00001000"), -1,
         kWebStreamNeedsMoreData, 0},
    };
    for (const HeaderCase& c : cases)
    {
        const std::vector<std::uint8_t> bytes = ParseHexFixture(c.hex);
        const std::size_t length = c.length < 0 ? bytes.size() : std::size_t(c.length);
        // A cut longer than the fixture would hand the parser an end pointer outside the vector.
        ASSERT_LE(length, bytes.size()) << c.name;
        WebStreamHeader header;
        EXPECT_EQ(c.result, header.Parse(bytes.data(), bytes.data() + length)) << c.name;
        // The flag must agree with the return value, so a header that stopped early never claims
        // to be parsed.
        EXPECT_EQ(c.result == kWebStreamHeaderParsed, header.parsed) << c.name;
        if (c.result == kWebStreamHeaderParsed)
        {
            EXPECT_EQ(c.completeFileSize, header.completeFileSize) << c.name;
        }
    }
}

TEST(WebStreamHeader, AnyOtherTextIsDecidedAtItsFirstDifferingByte)
{
    // Every prefix of a signature still needs more bytes; the first byte that
    // differs from both decides, whatever follows.
    const std::string text = "OrvixWax";
    // Starts at zero bytes and includes the whole text. "OrvixW" still fits the compressed
    // signature, so lengths 0 to 6 need more data. The seventh byte, 'a', differs from the 'e'
    // expected there; the stored signature has an 'a' at that place but was already ruled out by
    // the 'W'.
    for (std::size_t length = 0; length <= text.size(); ++length)
    {
        WebStreamHeader header;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        EXPECT_EQ(length < 7 ? kWebStreamNeedsMoreData : kWebStreamNotAWebStream,
                  header.Parse(bytes, bytes + length))
            << length;
    }
}

TEST(WebStreamLzmaHeader, ReadsPropertiesAndSizeOrNamesTheFault)
{
    LzmaDecoder decoder;
    std::uint32_t size = 0;
    std::string error;
    // One byte short of the 13 needed: 5 property bytes plus an 8-byte size.
    const std::vector<std::uint8_t> twelve(12, 0x5d);
    EXPECT_FALSE(ReadLzmaStreamHeader(twelve.data(), twelve.size(), decoder, size, error));
    EXPECT_EQ("Invalid Orvix Web File (LZMA header to short, got 12, needed 13).", error);

    // The first LZMA property byte must be below 9 * 5 * 5 = 225, and 0xe1 is 225, the lowest
    // value that fails. The error text repeats the five property bytes without spaces.
    const std::vector<std::uint8_t> bad = ParseHexFixture("e1 00 00 01 00  10 00 00 00 00 00 00 00");
    EXPECT_FALSE(ReadLzmaStreamHeader(bad.data(), bad.size(), decoder, size, error));
    EXPECT_EQ("Invalid Orvix Web File (Couldn't Decode LZMA Header, Error 4, props: e100000100)",
              error);
    EXPECT_FALSE(decoder.IsAllocated());

    // Size 0x12345678 little-endian; the high word is ignored.
    const std::vector<std::uint8_t> good =
        ParseHexFixture("5d 00 00 01 00  78 56 34 12 ff ff ff ff  aa");
    // Drops the text of the failed call, so that the assertion below can print only what this call
    // reports.
    error.clear();
    ASSERT_TRUE(ReadLzmaStreamHeader(good.data(), good.size(), decoder, size, error)) << error;
    EXPECT_EQ(0x12345678u, size);
    EXPECT_TRUE(decoder.IsAllocated());
    // Property bytes 1 to 4 are 00 00 01 00, little-endian 0x00010000. This is below the body
    // size, so it is kept as it stands.
    EXPECT_EQ(65536u, decoder.GetDictionarySize());

    // A dictionary larger than both the body and 8 MiB is cut to the larger
    // of the two: downloaded properties never size gigabytes.
    for (const char* hex : {"5d 00 00 00 f0  00 10 00 00 00000000", // 4 KiB body
                            "5d ff ff ff ff  00 00 00 01 00000000"}) // 16 MiB body
    {
        const std::vector<std::uint8_t> huge = ParseHexFixture(hex);
        ASSERT_TRUE(ReadLzmaStreamHeader(huge.data(), huge.size(), decoder, size, error)) << error;
        // The 4 KiB body gives max(4096, 8388608), so 8 MiB; the 16 MiB body gives 16777216. The
        // decoder is reused while still allocated, so reading a new header must also replace the
        // earlier dictionary size.
        EXPECT_EQ(std::max<std::uint32_t>(size, 8388608u), decoder.GetDictionarySize()) << hex;
    }
}

TEST(LzmaAllocator, EightMiBDecodersShareOneBlockWhileOnlyOneRunsAtATime)
{
    // An 8 MiB dictionary, as `xz --format=lzma` writes it.
    const std::uint8_t properties[kLzmaPropertiesSize] = {0x5d, 0x00, 0x00, 0x80, 0x00};
    const LzmaAllocatorFunctions allocator = {&LzmaAlloc, &LzmaFree};
    {
        LzmaDecoder first;
        ASSERT_EQ(kLzmaResultOK, first.Allocate(properties, allocator));
        EXPECT_TRUE(IsLzmaSharedBlockInUse());
        // A second decoder at the same time gets a block of its own.
        LzmaDecoder second;
        ASSERT_EQ(kLzmaResultOK, second.Allocate(properties, allocator));
        // The first decoder still holds the shared block, so this request must be met from
        // elsewhere.
        void* third = LzmaAlloc(kLzmaSharedBlockBytes);
        ASSERT_NE(nullptr, third);
        LzmaFree(third);
    }
    // Both decoders were destroyed at the end of the scope above, which returned their memory; the
    // shared block is now free but still exists.
    EXPECT_FALSE(IsLzmaSharedBlockInUse());
    EXPECT_TRUE(LzmaSharedBlockExists());
    // Kept: the next 8 MiB request gets the same block back.
    void* again = LzmaAlloc(kLzmaSharedBlockBytes);
    void* other = LzmaAlloc(kLzmaSharedBlockBytes);
    EXPECT_TRUE(IsLzmaSharedBlockInUse());
    EXPECT_NE(again, other);
    // Freed in this order on purpose: releasing the separate block must leave the shared one
    // marked as used until its own pointer comes back.
    LzmaFree(other);
    EXPECT_TRUE(IsLzmaSharedBlockInUse());
    LzmaFree(again);
    EXPECT_FALSE(IsLzmaSharedBlockInUse());
    void* small = LzmaAlloc(100);
    ASSERT_NE(nullptr, small);
    LzmaFree(small);
    EXPECT_FALSE(IsLzmaSharedBlockInUse());
}

TEST(WebStreamDirectory, ReadsNormalisedEntriesAndFailsUntilComplete)
{
    // Offsets count from the start of the body. The count takes 4 bytes, the first entry 19 + 8
    // and the second 5 + 8, so the directory ends at 44; five bytes of data and a 24-byte gap put
    // the second file at 73.
    const std::vector<std::uint8_t> body = ParseHexFixture(R"(
        00000002                                 # two files
        "CAB-a//./x/../data" 00 0000002c 00000005 # at 44, after the directory
        "../b" 00               00000049 00000004 # at 73, after a gap
        "12345" 00000000 00000000 00000000 "abc" 00 00000000 00000000 "6789"
    )");
    std::vector<WebStreamDirectoryEntry> entries;
    std::string error;
    ASSERT_TRUE(WebStreamDirectory::Parse(body.data(), body.data() + body.size(), entries, error));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("CAB-a/data", entries[0].name);
    EXPECT_EQ(44u, entries[0].offset);
    EXPECT_EQ(49u, entries[0].end);
    EXPECT_EQ("b", entries[1].name); // never above the stream's root

    // The CRC covers the entries' bytes only: "123456789".
    std::uint32_t crc = 0;
    ASSERT_TRUE(ComputeWebStreamCRC(body.data(), body.size(), entries, crc));
    EXPECT_EQ(0xCBF43926u, crc);
    // The body is 77 bytes long and the last entry ends exactly there, so 78 is the smallest end
    // that lies outside.
    entries[1].end = body.size() + 1;
    EXPECT_FALSE(ComputeWebStreamCRC(body.data(), body.size(), entries, crc));

    // Every truncation inside the directory fails, leaving no entries behind.
    for (std::size_t length : {0u, 3u, 10u, 27u, 34u})
    {
        error.clear();
        EXPECT_FALSE(WebStreamDirectory::Parse(body.data(), body.data() + length, entries, error))
            << length;
        // With 34 bytes the first entry is complete and the second name is cut, so entries already
        // read must be dropped again.
        EXPECT_TRUE(entries.empty()) << length;
        EXPECT_EQ("Invalid Orvix Web File (Can't read Directory).", error) << length;
    }
    // A count the bytes cannot hold fails at once.
    const std::vector<std::uint8_t> huge = ParseHexFixture("ffffffff 00 00000000 00000000");
    EXPECT_FALSE(WebStreamDirectory::Parse(huge.data(), huge.data() + huge.size(), entries, error));
}
