// Small in-memory pixel buffers for the blitter tests: bytes written by hand,
// optional padding after each row (filled with a sentinel so stray writes
// show), and typed reads of single pixels.
#pragma once

#include "Runtime/GfxDevice/image/PixelBuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A stray write of this same value goes unnoticed, so test data should avoid it where untouched
// bytes matter.
constexpr std::uint8_t kSentinel = 0xCD;

// Owns the pixel bytes and a PixelBuffer that describes them. Resizing m_Bytes after construction
// would leave m_Buffer pointing at freed memory.
struct TestPixels
{
    std::vector<std::uint8_t> m_Bytes;
    PixelBuffer m_Buffer;

    TestPixels(std::uint64_t width, std::uint64_t height, PixelLayout layout,
               std::uint64_t paddingBytes = 0)
    {
        const std::uint64_t rowBytes =
            width * GetPixelLayoutInfo(layout).GetBytesPerPixel() + paddingBytes;
        // The storage gets its final size before Init receives its address.
        m_Bytes.assign(rowBytes * height, kSentinel);
        m_Buffer.Init(width, height, std::int64_t(rowBytes), layout, m_Bytes.data());
    }
    // Rows of packed pixel bytes; padding stays at the sentinel.
    TestPixels(std::uint64_t width, std::uint64_t height, PixelLayout layout,
               const std::vector<std::uint8_t>& packed, std::uint64_t paddingBytes = 0)
        : TestPixels(width, height, layout, paddingBytes)
    {
        // packed must hold at least height * packedRow bytes, as the copy below does not check its
        // size.
        const std::uint64_t packedRow = width * GetPixelLayoutInfo(layout).GetBytesPerPixel();
        for (std::uint64_t y = 0; y < height; ++y)
            std::memcpy(m_Buffer.GetRow(y), packed.data() + y * packedRow, packedRow);
    }
    // A member-wise copy would have its m_Buffer point into the other object's bytes.
    TestPixels(const TestPixels&) = delete;
    TestPixels& operator=(const TestPixels&) = delete;

    // Lets a TestPixels be passed straight to the blitter functions, as source or as destination.
    operator const PixelBuffer&() const { return m_Buffer; }

    std::uint8_t* Pixel(std::uint64_t x, std::uint64_t y)
    {
        return m_Buffer.GetRow(y) + x * GetPixelLayoutInfo(m_Buffer.m_Layout).GetBytesPerPixel();
    }
    std::vector<std::uint8_t> PixelBytes(std::uint64_t x, std::uint64_t y)
    {
        const std::uint8_t* p = Pixel(x, y);
        return std::vector<std::uint8_t>(
            p, p + GetPixelLayoutInfo(m_Buffer.m_Layout).GetBytesPerPixel());
    }
    std::vector<float> Floats(std::uint64_t x, std::uint64_t y)
    {
        // One value per four bytes of pixel, so a 16-byte float pixel gives four. Use it only with
        // layouts whose channels are 32-bit floats.
        std::vector<float> values(GetPixelLayoutInfo(m_Buffer.m_Layout).GetBytesPerPixel() / 4);
        std::memcpy(values.data(), Pixel(x, y), values.size() * 4);
        return values;
    }
    std::vector<std::uint16_t> Halves(std::uint64_t x, std::uint64_t y)
    {
        // As in Floats, but with two bytes per value, and the raw bits are returned without
        // conversion to float.
        std::vector<std::uint16_t> values(GetPixelLayoutInfo(m_Buffer.m_Layout).GetBytesPerPixel() /
                                          2);
        std::memcpy(values.data(), Pixel(x, y), values.size() * 2);
        return values;
    }
    bool IsUntouched() const
    {
        // Padding is checked along with the pixels.
        for (std::uint8_t byte : m_Bytes)
        {
            if (byte != kSentinel)
                return false;
        }
        return true;
    }
};

inline std::vector<std::uint8_t> FloatBytes(const std::vector<float>& values)
{
    // The bytes come out in the machine's own order, matching what Floats reads back.
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

inline std::vector<std::uint8_t> HalfBytes(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
