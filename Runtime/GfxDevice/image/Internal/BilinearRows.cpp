// Bilinear row filters of the integer layouts. Each output channel is
//   h(row) = (a (W - fx) + b fx) / W   for both source rows, then
//   out    = (h0 (W - fy) + h1 fy) / W,
// truncated at each step, with W = 2^k and fx, fy the top k bits of the 16-bit
// fractions: k = 8 for byte channels, 5 for RGB565, 4 for the 4444 layouts.
// Channels are filtered at their own width, never expanded to 8 bits. Several
// channels share one 32-bit word, each in a lane wide enough that a weighted
// sum never carries into its neighbour, so the lanes give exactly the
// per-channel result.
#include "Runtime/GfxDevice/image/Internal/RowConversion.h"

#include "Runtime/GfxDevice/image/Internal/PixelWords.h"

#include <algorithm>

namespace
{
// A channel set spread into carry-free lanes, blended with k-bit weights.
template <int WeightBits, std::uint32_t LaneMask>
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    constexpr std::uint32_t kOne = 1u << WeightBits;
    return ((a * (kOne - weight) + b * weight) >> WeightBits) & LaneMask;
}

// Four bytes as two pairs of 16-bit lanes.
struct Bytes4
{
    static constexpr std::uint32_t kBytes = 4;
    static constexpr int kWeightBits = 8;
    static std::uint32_t Filter(std::uint32_t a0, std::uint32_t b0, std::uint32_t a1,
                                std::uint32_t b1, std::uint32_t fx, std::uint32_t fy)
    {
        constexpr std::uint32_t kLanes = 0x00FF00FF;
        const std::uint32_t rb0 = Blend<8, kLanes>(a0 & kLanes, b0 & kLanes, fx);
        const std::uint32_t rb1 = Blend<8, kLanes>(a1 & kLanes, b1 & kLanes, fx);
        const std::uint32_t ag0 = Blend<8, kLanes>((a0 >> 8) & kLanes, (b0 >> 8) & kLanes, fx);
        const std::uint32_t ag1 = Blend<8, kLanes>((a1 >> 8) & kLanes, (b1 >> 8) & kLanes, fx);
        return Blend<8, kLanes>(rb0, rb1, fy) | (Blend<8, kLanes>(ag0, ag1, fy) << 8);
    }
};

// One, two or three bytes, each filtered on its own.
template <std::uint32_t Bytes> struct BytesN
{
    static constexpr std::uint32_t kBytes = Bytes;
    static constexpr int kWeightBits = 8;
    static std::uint32_t Filter(std::uint32_t a0, std::uint32_t b0, std::uint32_t a1,
                                std::uint32_t b1, std::uint32_t fx, std::uint32_t fy)
    {
        std::uint32_t out = 0;
        for (std::uint32_t shift = 0; shift < Bytes * 8; shift += 8)
        {
            const std::uint32_t h0 = Blend<8, 0xFF>((a0 >> shift) & 0xFF, (b0 >> shift) & 0xFF, fx);
            const std::uint32_t h1 = Blend<8, 0xFF>((a1 >> shift) & 0xFF, (b1 >> shift) & 0xFF, fx);
            out |= Blend<8, 0xFF>(h0, h1, fy) << shift;
        }
        return out;
    }
};

// A 16-bit pixel whose fields are spread into carry-free lanes of one word,
// filtered there and gathered back.
template <int WeightBits, std::uint32_t Lanes, std::uint32_t (*Spread)(std::uint32_t),
          std::uint32_t (*Gather)(std::uint32_t)>
struct SpreadFields
{
    static constexpr std::uint32_t kBytes = 2;
    static constexpr int kWeightBits = WeightBits;
    static std::uint32_t Filter(std::uint32_t a0, std::uint32_t b0, std::uint32_t a1,
                                std::uint32_t b1, std::uint32_t fx, std::uint32_t fy)
    {
        const std::uint32_t h0 = Blend<WeightBits, Lanes>(Spread(a0), Spread(b0), fx);
        const std::uint32_t h1 = Blend<WeightBits, Lanes>(Spread(a1), Spread(b1), fx);
        return Gather(Blend<WeightBits, Lanes>(h0, h1, fy));
    }
};

// RGB565: R and B stay in place, G moves to bits 21-26; every field has five
// spare bits above it for the 5-bit weights.
constexpr std::uint32_t kRgb565Lanes = 0x07E0F81F;
constexpr std::uint32_t SpreadRgb565(std::uint32_t p)
{
    return (p | (p << 16)) & kRgb565Lanes;
}
constexpr std::uint32_t GatherRgb565(std::uint32_t v)
{
    return (v & 0xF81F) | ((v >> 16) & 0x07E0);
}
typedef SpreadFields<5, kRgb565Lanes, SpreadRgb565, GatherRgb565> Rgb565;

// ARGB4444 and RGBA4444 alike: four nibbles, each in its own byte lane.
constexpr std::uint32_t kNibbleLanes = 0x0F0F0F0F;
constexpr std::uint32_t SpreadNibbles(std::uint32_t p)
{
    return (p & 0x0F0F) | ((p & 0xF0F0) << 12);
}
constexpr std::uint32_t GatherNibbles(std::uint32_t v)
{
    return (v & 0x0F0F) | ((v >> 12) & 0xF0F0);
}
typedef SpreadFields<4, kNibbleLanes, SpreadNibbles, GatherNibbles> Nibbles4444;

// The right neighbour of the last column is the last column itself (its
// weight is zero there); nothing past the row is read.
template <typename Kernel> void BilinearRow(const RowJob& job)
{
    constexpr std::uint32_t kBytes = Kernel::kBytes;
    constexpr int kDrop = 16 - Kernel::kWeightBits;
    const std::uint8_t* row0 = static_cast<const std::uint8_t*>(job.m_Source);
    const std::uint8_t* row1 = static_cast<const std::uint8_t*>(job.m_Source2);
    std::uint8_t* destination = static_cast<std::uint8_t*>(job.m_Destination);
    const std::uint64_t lastColumn = job.m_SourceWidth - 1;
    const std::uint32_t fy = (job.m_YFraction & 0xFFFF) >> kDrop;
    std::uint64_t x = job.m_XStart;
    for (std::uint64_t i = 0; i < job.m_Count; ++i, x += job.m_XStep)
    {
        const std::uint64_t left = std::min(x >> 16, lastColumn);
        const std::uint64_t right = std::min(left + 1, lastColumn);
        const std::uint32_t fx = std::uint32_t(x & 0xFFFF) >> kDrop;
        const std::uint32_t out =
            Kernel::Filter(LoadPixelWord<kBytes>(row0 + left * kBytes),
                           LoadPixelWord<kBytes>(row0 + right * kBytes),
                           LoadPixelWord<kBytes>(row1 + left * kBytes),
                           LoadPixelWord<kBytes>(row1 + right * kBytes), fx, fy);
        StorePixelWord<kBytes>(destination + i * kBytes, out);
    }
}
} // namespace

RowFunction GetBilinearRowFilter(PixelLayout layout)
{
    switch (layout)
    {
    case kPixelLayoutAlpha8:
        return &BilinearRow<BytesN<1>>;
    case kPixelLayoutRGB565:
        return &BilinearRow<Rgb565>;
    case kPixelLayoutBGR24:
    case kPixelLayoutRGB24:
        return &BilinearRow<BytesN<3>>;
    case kPixelLayoutARGB4444:
    case kPixelLayoutRGBA4444:
        return &BilinearRow<Nibbles4444>;
    case kPixelLayoutBGRA32:
    case kPixelLayoutRGBA32:
    case kPixelLayoutARGB32:
    case kPixelLayoutABGR32:
        return &BilinearRow<Bytes4>;
    default:
        return nullptr;
    }
}
