/*
 * Feeds hand-written blocks of 32-bit words to the five block readers and checks the records, the
 * bytes written back, the error codes and the memory traffic. Bytes turns words into a byte
 * stream, a MemoryGeoStream serves it, and a reader returns either a record or null with an error.
 * The kKinds table gives the five readers one signature, so the failure tests can loop over them.
 * The allocator is a global setting of the kit, so a block must be released while the allocator
 * that supplied it is still installed.
 */
#include "Platform/Enlighten/GeoData.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Enlighten;

namespace
{
// Hand-written blocks, one little-endian 32-bit word at a time.
constexpr std::uint32_t kOne = 0x3F800000;     // 1.0f
constexpr std::uint32_t kHalf = 0x3F000000;    // 0.5f
constexpr std::uint32_t kQuarter = 0x3E800000; // 0.25f
// Marks both "no point" in a radiosity core and "no instance" in a texture-albedo block.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Seven header words: magic, version, four words of identifier, point count. Then eight words per
// point: position, normal, uv. Point 0 therefore starts at word 7, the last one on the first row,
// and its normal is words 10 to 12. The corruption cases depend on these positions.
const std::vector<std::uint32_t> kInputWorkspaceWords = {
    0x5357494F, 1, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 2,        0,
    0,          0, 0,          kOne,       0,          kQuarter,   kQuarter,            // point 0
    kOne,       0, 0,          0,          kOne,       0,          kHalf,    kQuarter}; // point 1
// Magic, version and count, then one visibility value per point in words 3 and 4.
const std::vector<std::uint32_t> kVisibilityWords = {0x5349564F, 1, 2, kOne, kHalf};
// Here the identifier comes first and the magic is word 4. Version, output width and height, and
// albedo width and height follow, then one point index per output texel: 2 x 1 gives words 10 and
// 11.
const std::vector<std::uint32_t> kRadiosityCoreWords = {
    0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x4F43524F, 1, 2, 1, 1, 1, 0, kNone};
// Magic, version, width, height and instance count, then one instance index per texel from word 5.
const std::vector<std::uint32_t> kTextureAlbedoWords = {0x5741544F, 1, 2, 1, 1, 0, kNone};
// The identifier again precedes the magic. The probe count is word 6, and the single probe uses
// the eight-word point layout from word 7, with its uv in words 13 and 14.
const std::vector<std::uint32_t> kProbeSetWords = {
    0x55555555, 0x66666666, 0x77777777, 0x88888888, 0x4353504F, 1, 1, 0, kOne, 0, 0, kOne, 0, 0, 0};

// Emits the low byte first whatever the host's byte order: 0x3F800000 becomes 00 00 80 3F.
std::vector<std::uint8_t> Bytes(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(std::uint8_t(word >> shift));
    return bytes;
}

// Reads one kind and releases it; the error the reader gave.
using KindReader = GeoReadError (*)(MemoryGeoStream&);
// The reader and release function are template arguments, so each instance is a plain function
// that fits KindReader and can sit in a table.
template <class T, T* (*Read)(Geo::IGeoStream&, GeoReadError*), void (*Release)(T*)>
GeoReadError ReadAndRelease(MemoryGeoStream& stream)
{
    // Preset to an error, so a successful reader must store kGeoReadOK itself to pass the check
    // below.
    GeoReadError error = kGeoReadMemory;
    T* block = Read(stream, &error);
    // A null block and an error must go together, in both directions. After a failure the release
    // function is still called, with null, so it has to accept that.
    EXPECT_EQ(block == nullptr, error != kGeoReadOK);
    Release(block);
    return error;
}

struct Kind
{
    const char* name;
    const std::vector<std::uint32_t>* words;
    KindReader read;
};
// The corruption cases pick a kind by its index here, 0 to 4, so reordering the rows would apply
// their word changes to the wrong block.
const Kind kKinds[] = {
    {"input workspace", &kInputWorkspaceWords,
     &ReadAndRelease<InputWorkspace, &ReadInputWorkspace, &ReleaseInputWorkspace>},
    {"visibility", &kVisibilityWords,
     &ReadAndRelease<ClusteredVisibility, &ReadClusteredVisibility, &ReleaseClusteredVisibility>},
    {"radiosity core", &kRadiosityCoreWords,
     &ReadAndRelease<RadiosityCore, &ReadRadiosityCore, &ReleaseRadiosityCore>},
    {"texture albedo", &kTextureAlbedoWords,
     &ReadAndRelease<TextureAlbedoWorkspace, &ReadTextureAlbedoWorkspace,
                     &ReleaseTextureAlbedoWorkspace>},
    {"probe set core", &kProbeSetWords,
     &ReadAndRelease<ProbeSetCore, &ReadProbeSetCore, &ReleaseProbeSetCore>},
};

// Counts what the kit allocates and frees; can be told to refuse.
class CountingAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* Allocate(std::size_t size, std::size_t alignment) override
    {
        // A refused request is not counted, because nothing will be freed for it.
        if (refuse)
            return nullptr;
        ++allocations;
        // Keeps the largest single request, not a total, to expose a reader that trusts a huge
        // count.
        largest = size > largest ? size : largest;
        return m_Ansi.Allocate(size, alignment);
    }
    void Free(void* block) override
    {
        // Counts each call, even one with null, so matching totals also mean that no stray free
        // arrived.
        ++frees;
        m_Ansi.Free(block);
    }
    int allocations = 0;
    int frees = 0;
    std::size_t largest = 0;
    bool refuse = false;

private:
    Geo::AnsiAllocator m_Ansi;
};

// Installs the counting allocator for one scope. The destructor body runs before the member is
// destroyed, so the kit lets go of the allocator while it still exists.
class InstalledAllocator
{
public:
    InstalledAllocator() { Geo::SetMemoryAllocator(&allocator); }
    ~InstalledAllocator() { Geo::SetMemoryAllocator(nullptr); }
    CountingAllocator allocator;
};
} // namespace

TEST(GeoData, ReadsTheHandWrittenBlocks)
{
    // Each half joins two stream words, the first being the low one: 0x11111111 and 0x22222222
    // give 0x2222222211111111.
    const Geo::GeoGuid guid{0x2222222211111111ull, 0x4444444433333333ull};
    {
        MemoryGeoStream stream(Bytes(kInputWorkspaceWords));
        InputWorkspace* block = ReadInputWorkspace(stream);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->systemId, guid);
        ASSERT_EQ(block->pointCount, 2u);
        EXPECT_EQ(block->points[1].position[0], 1.0f);
        EXPECT_EQ(block->points[1].normal[1], 1.0f);
        EXPECT_EQ(block->points[1].uv[0], 0.5f);
        EXPECT_EQ(block->points[1].uv[1], 0.25f);
        ReleaseInputWorkspace(block);
    }
    {
        MemoryGeoStream stream(Bytes(kVisibilityWords));
        ClusteredVisibility* block = ReadClusteredVisibility(stream);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->pointCount, 2u);
        EXPECT_EQ(block->skyVisibility[0], 1.0f);
        EXPECT_EQ(block->skyVisibility[1], 0.5f);
        ReleaseClusteredVisibility(block);
    }
    {
        MemoryGeoStream stream(Bytes(kRadiosityCoreWords));
        RadiosityCore* block = ReadRadiosityCore(stream);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->systemId, guid);
        EXPECT_EQ(block->outputWidth, 2u);
        EXPECT_EQ(block->outputHeight, 1u);
        EXPECT_EQ(block->albedoWidth, 1u);
        EXPECT_EQ(block->albedoHeight, 1u);
        EXPECT_EQ(block->texelPoints[0], 0u);
        EXPECT_EQ(block->texelPoints[1], kNoInputPoint);
        ReleaseRadiosityCore(block);
    }
    {
        MemoryGeoStream stream(Bytes(kTextureAlbedoWords));
        TextureAlbedoWorkspace* block = ReadTextureAlbedoWorkspace(stream);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->width, 2u);
        EXPECT_EQ(block->instanceCount, 1u);
        EXPECT_EQ(block->texelInstances[0], 0u);
        EXPECT_EQ(block->texelInstances[1], kNoInstance);
        ReleaseTextureAlbedoWorkspace(block);
    }
    {
        MemoryGeoStream stream(Bytes(kProbeSetWords));
        ProbeSetCore* block = ReadProbeSetCore(stream);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->probeSetId, (Geo::GeoGuid{0x6666666655555555ull, 0x8888888877777777ull}));
        ASSERT_EQ(block->probeCount, 1u);
        EXPECT_EQ(block->probes[0].position[1], 1.0f);
        ReleaseProbeSetCore(block);
    }
}

TEST(GeoData, WritersReproduceTheHandWrittenBytes)
{
    auto check = [](auto* block, auto write, auto release, const std::vector<std::uint32_t>& words)
    {
        // A failed assertion returns from the lambda only, so the remaining kinds are still
        // checked.
        ASSERT_NE(block, nullptr);
        MemoryGeoStream out;
        EXPECT_TRUE(write(out, *block));
        // The output stream starts empty and is compared whole, so a missing, extra or reordered
        // header word fails as surely as a wrong value.
        EXPECT_EQ(out.Bytes(), Bytes(words));
        release(block);
    };
    MemoryGeoStream a(Bytes(kInputWorkspaceWords)), b(Bytes(kVisibilityWords)),
        c(Bytes(kRadiosityCoreWords)), d(Bytes(kTextureAlbedoWords)), e(Bytes(kProbeSetWords));
    check(ReadInputWorkspace(a), &WriteInputWorkspace, &ReleaseInputWorkspace,
          kInputWorkspaceWords);
    check(ReadClusteredVisibility(b), &WriteClusteredVisibility, &ReleaseClusteredVisibility,
          kVisibilityWords);
    check(ReadRadiosityCore(c), &WriteRadiosityCore, &ReleaseRadiosityCore, kRadiosityCoreWords);
    check(ReadTextureAlbedoWorkspace(d), &WriteTextureAlbedoWorkspace,
          &ReleaseTextureAlbedoWorkspace, kTextureAlbedoWords);
    check(ReadProbeSetCore(e), &WriteProbeSetCore, &ReleaseProbeSetCore, kProbeSetWords);
}

TEST(GeoData, EveryTruncationIsRefusedAndFreesWhatItTook)
{
    InstalledAllocator installed;
    for (const Kind& kind : kKinds)
    {
        const std::vector<std::uint8_t> whole = Bytes(*kind.words);
        // Cuts at each byte, not just at word borders, and stops short of the full length. The 23
        // words of the input workspace alone give 92 cuts, from an empty stream to one byte
        // missing.
        for (std::size_t length = 0; length < whole.size(); ++length)
        {
            MemoryGeoStream stream(
                std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
            EXPECT_EQ(kind.read(stream), kGeoReadTruncated) << kind.name << " cut at " << length;
        }
    }
    // Without this, the balance below would also hold if the readers had never used the installed
    // allocator, as 0 equals 0.
    EXPECT_GT(installed.allocator.allocations, 0);
    EXPECT_EQ(installed.allocator.allocations, installed.allocator.frees);
}

TEST(GeoData, CorruptedFieldsAreRefused)
{
    constexpr std::uint32_t kTwo = 0x40000000; // 2.0f
    constexpr std::uint32_t kNaN = 0x7FC00000;
    struct Case
    {
        std::size_t kind;
        std::size_t word;
        std::uint32_t value;
        GeoReadError expected;
    };
    // Each case changes one word of a valid block, so the expected error has a single cause. The
    // counts show the order of the checks: 1 << 25 fails the limit before any data is missed,
    // while 1 << 20 is within it and fails only because the stream holds two points. Likewise a
    // width of 4096 is accepted and then runs out of texels, but 4097 is over the limit.
    const Case cases[] = {
        {0, 0, 0x5357494E, kGeoReadMagic}, // another magic
        {0, 1, 2, kGeoReadVersion},
        {0, 6, 1u << 25, kGeoReadInconsistent}, // past the element limit
        {0, 6, 1u << 20, kGeoReadTruncated},    // more points than the stream holds
        {0, 11, kTwo, kGeoReadInconsistent},    // normal not unit length
        {0, 10, kNaN, kGeoReadInconsistent},
        {0, 13, kTwo, kGeoReadInconsistent}, // uv outside [0, 1]
        {1, 4, kTwo, kGeoReadInconsistent},  // visibility above 1
        {1, 2, 1000000, kGeoReadTruncated},
        {2, 4, 0x5741544F, kGeoReadMagic},  // the texture-albedo magic
        {2, 6, 0, kGeoReadInconsistent},    // zero output width
        {2, 9, 4097, kGeoReadInconsistent}, // albedo height past the limit
        {2, 6, 4096, kGeoReadTruncated},
        {2, 10, 1u << 24, kGeoReadInconsistent}, // texel point past the limit
        {3, 5, 1, kGeoReadInconsistent},         // texel instance not below the count
        {3, 2, 0, kGeoReadInconsistent},
        {4, 4, 0x5357494F, kGeoReadMagic},
        {4, 11, 0, kGeoReadInconsistent},    // zero normal
        {4, 13, kOne, kGeoReadInconsistent}, // a probe's unused uv not zero
    };
    InstalledAllocator installed;
    for (const Case& test : cases)
    {
        // A copy, so that one case's damage does not carry over to the next.
        std::vector<std::uint32_t> words = *kKinds[test.kind].words;
        words[test.word] = test.value;
        MemoryGeoStream stream(Bytes(words));
        EXPECT_EQ(kKinds[test.kind].read(stream), test.expected)
            << kKinds[test.kind].name << " word " << test.word << " = " << test.value;
    }
    EXPECT_EQ(installed.allocator.allocations, installed.allocator.frees);
    // A count far beyond the stream never allocates beyond the bytes there.
    EXPECT_LE(installed.allocator.largest, std::size_t(64 * 1024));
}

TEST(GeoData, ReadersAllocateThroughTheInstalledAllocator)
{
    InstalledAllocator installed;
    MemoryGeoStream stream(Bytes(kInputWorkspaceWords));
    InputWorkspace* block = ReadInputWorkspace(stream);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(installed.allocator.allocations, 2); // the record and its points
    ReleaseInputWorkspace(block);
    EXPECT_EQ(installed.allocator.frees, 2);

    // The streams below are complete and valid, so the refusal is the only thing that can go
    // wrong.
    installed.allocator.refuse = true;
    for (const Kind& kind : kKinds)
    {
        MemoryGeoStream refused(Bytes(*kind.words));
        EXPECT_EQ(kind.read(refused), kGeoReadMemory) << kind.name;
    }
    // Still the two from the release above: a reader that got no memory has nothing to give back.
    EXPECT_EQ(installed.allocator.frees, 2);
    EXPECT_STREQ(GeoReadErrorText(kGeoReadMemory), "out of memory");
}

TEST(GeoData, GuidsCompareFirstWordFirstAndKeepTheirBytes)
{
    // The second halves are ordered the other way round, 9 against 0, so comparing them first
    // would reverse the result.
    const Geo::GeoGuid low{1, 9}, high{2, 0};
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_NE(low, high);
    std::uint8_t bytes[16];
    high.ToBytes(bytes);
    // The first half comes first and low byte first, so its value 2 lands in byte 0.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(Geo::GeoGuid::FromBytes(bytes), high);
    EXPECT_TRUE(Geo::GeoGuid{}.IsZero());
}
