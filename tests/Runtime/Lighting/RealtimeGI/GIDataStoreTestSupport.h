// The GI data tests' world: the in-memory "gi:/" files, a kit allocator that
// counts the blocks it holds, the engine log captured, and hashes made from
// the generated scene's identifiers.
#pragma once

#include "Platform/Enlighten/GeoCore.h"
#include "Runtime/Base/Strings/Hash128.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/Lighting/RealtimeGI/GIFileTestSupport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Forwards to the built-in allocator; counts what is live and the largest
// request. The kit allocates from its worker threads too.
class CountingGeoAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* Allocate(std::size_t size, std::size_t alignment) override
    {
        std::size_t seen = largest.load();
        while (size > seen && !largest.compare_exchange_weak(seen, size))
        {
        }
        void* block = m_Base.Allocate(size, alignment);
        if (block != nullptr)
            ++live;
        return block;
    }
    void Free(void* block) override
    {
        --live;
        m_Base.Free(block);
    }

    std::atomic<long> live{0};
    std::atomic<std::size_t> largest{0};

private:
    Geo::AnsiAllocator m_Base;
};

class GIDataTest : public GIFileStream
{
protected:
    void SetUp() override
    {
        GIFileStream::SetUp();
        Geo::SetMemoryAllocator(&m_Allocator);
        m_Log = std::make_unique<LogTypeCapture>();
    }
    void TearDown() override
    {
        m_Log.reset();
        EXPECT_EQ(m_Allocator.live, 0) << "kit blocks left behind";
        Geo::SetMemoryAllocator(nullptr);
        GIFileStream::TearDown();
    }

    // A file of little-endian 32-bit words.
    static void WriteWords(const char* path, std::initializer_list<std::uint32_t> words)
    {
        std::vector<std::uint32_t> bytes(words);
        ASSERT_TRUE(WriteWholeFile(bytes.data(), bytes.size() * 4, path)) << path;
    }
    const std::vector<std::string>& Messages() const { return m_Log->Messages(); }

    CountingGeoAllocator m_Allocator;
    std::unique_ptr<LogTypeCapture> m_Log;
};

// The hash whose sixteen bytes are 0x00, 0x11, ... 0xff.
inline Hash128 SteppedHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.bytes[i] = std::uint8_t(i * 0x11);
    return hash;
}

inline Hash128 HashOfByte(std::uint8_t first)
{
    Hash128 hash;
    hash.bytes[0] = first;
    return hash;
}
