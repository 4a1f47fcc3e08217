/*
 * Decodes the parts of a web stream: the outer header, the LZMA header of a compressed body, the
 * directory of files, and the CRC over those files. Header parsing can be repeated as a download
 * grows and tells "not enough bytes yet" apart from "not a web stream", while the LZMA and
 * directory readers treat missing bytes as an error with a text. Counts and sizes read from the
 * data are checked against the bytes present, or capped, before they size memory. The directory's
 * file ranges are checked against the body only in ComputeWebStreamCRC.
 */
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include "Platform/LZMA/LzmaDecoder.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/WWW/LzmaAllocator.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr char kCompressedWebStreamSignature[] = "OrvixWeb";
constexpr char kStoredWebStreamSignature[] = "OrvixRaw";
// Both signatures have this length, then their NUL.
constexpr std::size_t kWebStreamSignatureLength = 8;

// Reads big-endian words and NUL-terminated texts from [position, end); every
// read answers false when it would run past the end.
class WebStreamCursor
{
public:
    // Borrows the range, which must outlive the cursor; begin must not lie past end.
    WebStreamCursor(const std::uint8_t* begin, const std::uint8_t* end)
        : m_Position(begin), m_End(end)
    {
    }

    bool ReadWord(std::uint32_t& value)
    {
        // Compares the distance left instead of advancing first, so no pointer past the end is
        // formed. A failed read changes neither the value nor the position.
        if (m_End - m_Position < 4)
            return false;
        // The bytes 00 00 01 02 give 258. Each byte is widened to unsigned before its shift, since
        // shifting a promoted signed int by 24 could overflow.
        value = (std::uint32_t(m_Position[0]) << 24) | (std::uint32_t(m_Position[1]) << 16) |
                (std::uint32_t(m_Position[2]) << 8) | std::uint32_t(m_Position[3]);
        m_Position += 4;
        return true;
    }

    bool ReadText(std::string& text)
    {
        // An immediate NUL is a valid empty text and takes one byte. Without a NUL before the end,
        // nothing is consumed.
        const std::uint8_t* nul = std::find(m_Position, m_End, std::uint8_t(0));
        if (nul == m_End)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Position), nul - m_Position);
        m_Position = nul + 1;
        return true;
    }

    std::size_t Remaining() const { return static_cast<std::size_t>(m_End - m_Position); }

private:
    const std::uint8_t* m_Position;
    const std::uint8_t* m_End;
};

// kWebStreamHeaderParsed when the bytes start with a signature and its NUL;
// kWebStreamNotAWebStream as soon as a byte (the NUL included) differs from
// both; else kWebStreamNeedsMoreData.
int MatchWebStreamSignature(const std::uint8_t* begin, const std::uint8_t* end, bool& compressed)
{
    // Both signatures are followed at once. They share their first five bytes, so "Orvix" leaves
    // both possible and the sixth byte, W or R, decides.
    bool maybeCompressed = true;
    bool maybeStored = true;
    const std::size_t available = static_cast<std::size_t>(end - begin);
    const std::size_t checked = std::min(available, kWebStreamSignatureLength + 1);
    for (std::size_t i = 0; i < checked; ++i)
    {
        const char byte = static_cast<char>(begin[i]);
        // Index kWebStreamSignatureLength compares the terminating NULs.
        maybeCompressed = maybeCompressed && byte == kCompressedWebStreamSignature[i];
        maybeStored = maybeStored && byte == kStoredWebStreamSignature[i];
        if (!maybeCompressed && !maybeStored)
            return kWebStreamNotAWebStream;
    }
    // Reached with every available byte matching but fewer than nine of them: eight matching bytes
    // still lack the NUL.
    if (checked <= kWebStreamSignatureLength)
        return kWebStreamNeedsMoreData;
    // The signatures differ, so at most one candidate survives, and a false value here means the
    // stored form.
    compressed = maybeCompressed;
    return kWebStreamHeaderParsed;
}
} // namespace

int WebStreamHeader::Parse(const std::uint8_t* begin, const std::uint8_t* end)
{
    // Cleared first, so an early return never leaves an earlier success standing. Other fields may
    // then be half filled; they count only while parsed is true.
    parsed = false;
    if (begin == nullptr || end < begin)
        return kWebStreamNeedsMoreData;
    const int signature = MatchWebStreamSignature(begin, end, compressed);
    if (signature != kWebStreamHeaderParsed)
        return signature;

    // Starts behind the signature and its NUL, nine bytes in. Each call reads the fields again
    // from here, so nothing has to be remembered between attempts.
    WebStreamCursor cursor(begin + kWebStreamSignatureLength + 1, end);
    if (!cursor.ReadWord(formatVersion) || !cursor.ReadText(headerText1) ||
        !cursor.ReadText(headerText2) || !cursor.ReadWord(headerValue) ||
        !cursor.ReadWord(headerSize))
        return kWebStreamNeedsMoreData;
    // headerSize counts from the first signature byte. A declared size of 60 with 59 bytes present
    // waits for the next piece.
    if (static_cast<std::size_t>(end - begin) < headerSize)
        return kWebStreamNeedsMoreData;

    std::uint32_t levelCount = 0;
    if (!cursor.ReadWord(requiredLevelCount) || !cursor.ReadWord(levelCount))
        return kWebStreamNeedsMoreData;
    // More bytes can't mend a list shorter than the number of levels it requires, so this is a
    // final refusal, not a wait.
    if (levelCount < requiredLevelCount)
        return kWebStreamNotAWebStream;
    // The whole list must be present before any of it is kept: a count from
    // the bytes never sizes memory the bytes do not back.
    if (cursor.Remaining() / 8 < levelCount)
        return kWebStreamNeedsMoreData;
    levels.clear();
    levels.reserve(levelCount);
    for (std::uint32_t i = 0; i < levelCount; ++i)
    {
        std::uint32_t first = 0;
        std::uint32_t levelEnd = 0;
        // The check above guarantees eight bytes for each level, so these two reads can't fail and
        // their answers are not tested.
        cursor.ReadWord(first);
        cursor.ReadWord(levelEnd);
        levels.emplace_back(first, levelEnd);
    }
    // Format 1 has no such word and reports 0; the reset also drops a value left from an earlier
    // parse.
    completeFileSize = 0;
    if (formatVersion >= 2 && !cursor.ReadWord(completeFileSize))
        return kWebStreamNeedsMoreData;
    // From format 3 on, one more word must be present, but its value is not kept.
    std::uint32_t reserved = 0;
    if (formatVersion >= 3 && !cursor.ReadWord(reserved))
        return kWebStreamNeedsMoreData;
    parsed = true;
    return kWebStreamHeaderParsed;
}

bool ReadLzmaStreamHeader(const std::uint8_t* body, std::size_t size, LzmaDecoder& decoder,
                          std::uint32_t& uncompressedSize, std::string& error)
{
    // The header holds five property bytes followed by an eight-byte size.
    if (body == nullptr || size < kLzmaStreamHeaderSize)
    {
        error = FormatString("Invalid Orvix Web File (LZMA header to short, got %d, needed %d).",
                             body == nullptr ? 0 : static_cast<int>(size),
                             static_cast<int>(kLzmaStreamHeaderSize));
        return false;
    }
    std::uint8_t properties[kLzmaPropertiesSize];
    std::memcpy(properties, body, kLzmaPropertiesSize);
    // Little-endian; the high word (bytes 9 to 12) is not used.
    const std::uint32_t bodySize = std::uint32_t(body[5]) | (std::uint32_t(body[6]) << 8) |
                                   (std::uint32_t(body[7]) << 16) |
                                   (std::uint32_t(body[8]) << 24);
    // No match reaches back past the start of the body, so a dictionary
    // larger than the body (and the shared 8 MiB block) is never used: the
    // downloaded properties do not size memory beyond that.
    std::uint8_t allocated[kLzmaPropertiesSize];
    // The decoder gets this copy, whose dictionary size may be lowered; the original bytes stay
    // for the error text.
    std::memcpy(allocated, properties, kLzmaPropertiesSize);
    // The first property byte is skipped; the dictionary size is the little-endian word after it.
    const std::uint32_t dictionary = std::uint32_t(properties[1]) |
                                     (std::uint32_t(properties[2]) << 8) |
                                     (std::uint32_t(properties[3]) << 16) |
                                     (std::uint32_t(properties[4]) << 24);
    // For a 1 MiB body that declares a 64 MiB dictionary, the limit is 8 MiB and bytes 1 to 4
    // become 00 00 80 00. A 20 MiB body raises the limit to 20 MiB. Smaller dictionaries pass
    // unchanged.
    const std::uint32_t largest =
        std::max<std::uint32_t>(bodySize, static_cast<std::uint32_t>(kLzmaSharedBlockBytes));
    if (dictionary > largest)
    {
        for (int i = 0; i < 4; ++i)
            allocated[1 + i] = static_cast<std::uint8_t>(largest >> (8 * i));
    }
    const LzmaAllocatorFunctions allocator = {&LzmaAlloc, &LzmaFree};
    // LzmaAlloc may answer null, so a refused allocation also arrives here as a result other than
    // OK.
    const int result = decoder.Allocate(allocated, allocator);
    if (result != kLzmaResultOK)
    {
        error = FormatString(
            "Invalid Orvix Web File (Couldn't Decode LZMA Header, Error %d, props: "
            "%02x%02x%02x%02x%02x)",
            result, properties[0], properties[1], properties[2], properties[3], properties[4]);
        return false;
    }
    // Written only on success; after a failure the caller's value is untouched.
    uncompressedSize = bodySize;
    return true;
}

bool WebStreamDirectory::Parse(const std::uint8_t* begin, const std::uint8_t* end,
                               std::vector<WebStreamDirectoryEntry>& entries, std::string& error)
{
    entries.clear();
    // Answers false itself, so each failing path below can clear, report and return in one
    // statement.
    const auto fail = [&error, &entries] {
        // No half directory is handed on.
        entries.clear();
        error = "Invalid Orvix Web File (Can't read Directory).";
        return false;
    };
    if (begin == nullptr || end < begin)
        return fail();
    WebStreamCursor cursor(begin, end);
    // The count is tested against nine bytes per entry before the loop: 18 bytes left admit two
    // entries at most, so a huge count fails at once.
    std::uint32_t fileCount = 0;
    if (!cursor.ReadWord(fileCount))
        return fail();
    // Each entry takes at least its name's NUL and two words.
    if (cursor.Remaining() / 9 < fileCount)
        return fail();
    std::string name;
    for (std::uint32_t i = 0; i < fileCount; ++i)
    {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        if (!cursor.ReadText(name) || !cursor.ReadWord(offset) || !cursor.ReadWord(size))
            return fail();
        WebStreamDirectoryEntry entry;
        entry.name = CanonicalizePath(name, true);
        entry.offset = offset;
        // Added in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and look like
        // a small range.
        entry.end = std::uint64_t(offset) + size;
        entries.push_back(std::move(entry));
    }
    return true;
}

bool ComputeWebStreamCRC(const std::uint8_t* body, std::size_t bodySize,
                         const std::vector<WebStreamDirectoryEntry>& entries, std::uint32_t& crc)
{
    // Sorting pointers leaves the caller's directory order as it is.
    std::vector<const WebStreamDirectoryEntry*> ordered;
    ordered.reserve(entries.size());
    for (const WebStreamDirectoryEntry& entry : entries)
    {
        // All ranges are checked before the first byte is hashed, so a bad entry reads nothing
        // outside the body and leaves crc unchanged.
        if (entry.end > bodySize || entry.end < entry.offset)
            return false;
        ordered.push_back(&entry);
    }
    // The CRC depends on byte order, and the directory need not list files by position: entries at
    // offsets 200 and 64 are hashed with 64 first. Files with equal offsets keep their directory
    // order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const WebStreamDirectoryEntry* a, const WebStreamDirectoryEntry* b) {
                         return a->offset < b->offset;
                     });
    std::uint32_t state = CRC32Begin();
    // One running state spans all files, so the result is a single CRC over their joined contents.
    // Body bytes that belong to no file, such as the directory or gaps, do not enter it.
    for (const WebStreamDirectoryEntry* entry : ordered)
        state = CRC32Update(state, body + entry->offset,
                            static_cast<std::size_t>(entry->end - entry->offset));
    crc = CRC32Finish(state);
    return true;
}
