// Row-level machinery shared by the blitter's files: the row job that every
// converter, scaler and filter takes, and RowConversion, which converts one
// row between two integer layouts directly or in two steps through BGRA32.
#pragma once

#include "Runtime/GfxDevice/image/PixelLayout.h"

#include <cstdint>
#include <memory>

// Positions are 16.16 fixed point in source pixels. They are kept in 64 bits
// so sources wider than 65535 pixels cannot wrap a position back into a
// wrong column.
struct RowJob
{
    void* m_Destination;
    const void* m_Source;
    const void* m_Source2; // second source row (row filters only)
    std::uint64_t m_Count; // destination pixels
    std::uint64_t m_XStart;
    std::uint64_t m_XStep;
    std::uint32_t m_YFraction;   // low 16 bits: weight of the second source row
    std::uint64_t m_SourceWidth; // scalers and filters never read past it
};

typedef void (*RowFunction)(const RowJob& job);

class RowConversion
{
public:
    // False when no conversion exists between the two layouts (float, half,
    // RG16 or None on either side, unless both are the same layout).
    bool Init(PixelLayout source, PixelLayout destination);
    void Convert(void* destination, const void* source, std::uint64_t count);

private:
    bool m_IsTwoStep = false;
    RowFunction m_First = nullptr;
    RowFunction m_Second = nullptr;
    std::unique_ptr<std::uint8_t[]> m_Temporary; // one BGRA32 row, kept for the whole blit
    std::uint64_t m_TemporaryCapacity = 0;       // pixels
    std::uint32_t m_IntermediateBytes = 0;       // bytes per pixel of BGRA32
};

// Raw-byte nearest scaler for pixels of 1 to 4 bytes; null otherwise.
RowFunction GetNearestRowScaler(std::uint32_t bytesPerPixel);
// Bilinear row filter of an integer layout; null for layouts without one.
RowFunction GetBilinearRowFilter(PixelLayout layout);
