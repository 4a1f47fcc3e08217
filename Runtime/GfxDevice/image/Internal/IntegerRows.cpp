// Row functions over integer layouts: the direct converters, RowConversion's
// two-step route through BGRA32, and the nearest row scalers. Converters are
// instantiated per layout pair with the masks as constants, so each is a flat
// per-pixel loop without dispatch.
#include "Runtime/GfxDevice/image/Internal/RowConversion.h"

#include "Runtime/GfxDevice/image/Internal/PixelLayoutTable.h"
#include "Runtime/GfxDevice/image/Internal/PixelWords.h"

#include <algorithm>
#include <cstring>

namespace
{
// Every integer conversion behaves as if each channel were expanded to 8 bits
// by bit replication and then cut to the destination's width (no rounding, no
// dithering). A channel the source lacks is 0, except alpha, which is 255.
template <std::uint32_t Mask> constexpr std::uint32_t ExpandTo8(std::uint32_t word)
{
    constexpr int kShift = std::countr_zero(Mask);
    constexpr int kWidth = std::popcount(Mask);
    // Below 4 bits, one replication could not fill 8 bits and the right shift 2 x width - 8 would
    // be negative. An empty mask has width 0 and also stops here at compile time.
    static_assert(kWidth >= 4 && kWidth <= 8, "integer channels are 4 to 8 bits");
    const std::uint32_t value = (word & Mask) >> kShift;
    // The value's own top bits fill the gap at the bottom, so full scale stays full scale. For 5
    // bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    if constexpr (kWidth == 8)
        return value;
    else
        return (value << (8 - kWidth)) | (value >> (2 * kWidth - 8));
}

// Keeps the top bits of an 8-bit value and moves them into the mask: 255 into the green of RGB565
// is 63 << 5 = 0x07E0. Cutting undoes ExpandTo8 at the same width (132 >> 3 = 16). A value above
// 255 would spill into neighbouring channels.
template <std::uint32_t Mask> constexpr std::uint32_t ReduceFrom8(std::uint32_t value8)
{
    constexpr int kShift = std::countr_zero(Mask);
    constexpr int kWidth = std::popcount(Mask);
    return (value8 >> (8 - kWidth)) << kShift;
}

// Returns one channel already in its destination position. The empty destination mask must be
// tested first: the other branches are then discarded uninstantiated, and ReduceFrom8 never sees a
// mask of 0, whose shift would be as wide as the word.
template <PixelLayout S, PixelLayout D, int C>
inline std::uint32_t ConvertChannel(std::uint32_t word)
{
    constexpr std::uint32_t kSourceMask = kPixelLayoutTable[S].m_Masks[C];
    constexpr std::uint32_t kDestinationMask = kPixelLayoutTable[D].m_Masks[C];
    if constexpr (kDestinationMask == 0)
        return 0;
    else if constexpr (kSourceMask != 0)
        return ReduceFrom8<kDestinationMask>(ExpandTo8<kSourceMask>(word));
    else
        return ReduceFrom8<kDestinationMask>(C == kPixelChannelA ? 255u : 0u);
}

template <PixelLayout S, PixelLayout D> void ConvertIntegerRow(const RowJob& job)
{
    constexpr std::uint32_t kSourceBytes = kPixelLayoutTable[S].GetBytesPerPixel();
    constexpr std::uint32_t kDestinationBytes = kPixelLayoutTable[D].GetBytesPerPixel();
    const std::uint8_t* source = static_cast<const std::uint8_t*>(job.m_Source);
    std::uint8_t* destination = static_cast<std::uint8_t*>(job.m_Destination);
    for (std::uint64_t i = 0; i < job.m_Count; ++i)
    {
        // The four results can be ORed because the masks of a layout do not overlap. RGB565 0xF800
        // to BGRA32 gives red 0x00FF0000 and the default alpha 0xFF000000, together 0xFFFF0000.
        const std::uint32_t word = LoadPixelWord<kSourceBytes>(source + i * kSourceBytes);
        const std::uint32_t out = ConvertChannel<S, D, 0>(word) | ConvertChannel<S, D, 1>(word) |
                                  ConvertChannel<S, D, 2>(word) | ConvertChannel<S, D, 3>(word);
        StorePixelWord<kDestinationBytes>(destination + i * kDestinationBytes, out);
    }
}

// Moves raw bytes, so it serves just pairs of identical layouts. Being a memcpy, it needs rows
// that do not overlap.
template <std::uint32_t Bytes> void CopyRow(const RowJob& job)
{
    std::memcpy(job.m_Destination, job.m_Source, job.m_Count * Bytes);
}

struct DirectConverter
{
    PixelLayout m_Source;
    PixelLayout m_Destination;
    RowFunction m_Function;
};

// Takes the pair once and uses it for both the lookup key and the instantiation, so an entry
// cannot name one pair and convert another.
template <PixelLayout S, PixelLayout D> constexpr DirectConverter Direct()
{
    return {S, D, &ConvertIntegerRow<S, D>};
}

// The common pairs get a converter of their own; any other pair of integer
// layouts goes through BGRA32 in two steps.
constexpr DirectConverter kDirectConverters[] = {
    Direct<kPixelLayoutAlpha8, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutRGB565, kPixelLayoutBGR24>(),
    Direct<kPixelLayoutRGB565, kPixelLayoutARGB4444>(),
    Direct<kPixelLayoutRGB565, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutRGB565, kPixelLayoutRGB24>(),
    Direct<kPixelLayoutBGR24, kPixelLayoutRGB565>(),
    Direct<kPixelLayoutBGR24, kPixelLayoutARGB4444>(),
    Direct<kPixelLayoutBGR24, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutARGB4444, kPixelLayoutRGB565>(),
    Direct<kPixelLayoutARGB4444, kPixelLayoutBGR24>(),
    Direct<kPixelLayoutARGB4444, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutARGB4444, kPixelLayoutRGBA32>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutAlpha8>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutRGB565>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutBGR24>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutARGB4444>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutRGB24>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutRGBA32>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutRGBA4444>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutARGB32>(),
    Direct<kPixelLayoutBGRA32, kPixelLayoutABGR32>(),
    Direct<kPixelLayoutRGB24, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutRGBA32, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutRGBA4444, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutRGBA4444, kPixelLayoutRGBA32>(),
    Direct<kPixelLayoutARGB32, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutARGB32, kPixelLayoutRGBA32>(),
    Direct<kPixelLayoutABGR32, kPixelLayoutBGRA32>(),
    Direct<kPixelLayoutABGR32, kPixelLayoutRGBA32>(),
};

// A linear search is enough, as it runs in Init and not per row or pixel. Null is a normal answer
// that sends Init on to the two-step route.
RowFunction FindDirectConverter(PixelLayout source, PixelLayout destination)
{
    for (const DirectConverter& converter : kDirectConverters)
    {
        if (converter.m_Source == source && converter.m_Destination == destination)
            return converter.m_Function;
    }
    return nullptr;
}

// Integer layouts that take part in conversions; RG16 has no converter.
bool IsConvertibleInteger(PixelLayout layout)
{
    const PixelLayoutInfo& info = GetPixelLayoutInfo(layout);
    return info.IsInteger() && layout != kPixelLayoutRG16;
}

// Row functions by pixel size, 1 to 4 bytes; null for any other size.
RowFunction BySize(const RowFunction (&functions)[4], std::uint32_t bytesPerPixel)
{
    // Sizes 1 to 4 map to entries 0 to 3. The lower bound matters because size 0 would wrap the
    // unsigned index.
    return bytesPerPixel >= 1 && bytesPerPixel <= 4 ? functions[bytesPerPixel - 1] : nullptr;
}

constexpr RowFunction kCopyRows[4] = {&CopyRow<1>, &CopyRow<2>, &CopyRow<3>, &CopyRow<4>};

template <std::uint32_t Bytes> void NearestRow(const RowJob& job)
{
    const std::uint8_t* source = static_cast<const std::uint8_t*>(job.m_Source);
    std::uint8_t* destination = static_cast<std::uint8_t*>(job.m_Destination);
    // Needs a source width of at least 1. Sampling truncates the 16.16 position and clamps it to
    // this column: shrinking 4 pixels to 2 uses start 0x10000 and step 0x20000, which picks
    // columns 1 and 3.
    const std::uint64_t lastColumn = job.m_SourceWidth - 1;
    std::uint64_t x = job.m_XStart;
    for (std::uint64_t i = 0; i < job.m_Count; ++i, x += job.m_XStep)
        std::memcpy(destination + i * Bytes, source + std::min(x >> 16, lastColumn) * Bytes, Bytes);
}
} // namespace

bool RowConversion::Init(PixelLayout source, PixelLayout destination)
{
    m_IsTwoStep = false;
    m_First = m_Second = nullptr;
    // Handled before the convertibility test so that RG16 to RG16 still works as a plain copy.
    // Equal float or half layouts are not integer and end up with a null function, so Init returns
    // false.
    if (source == destination)
    {
        const PixelLayoutInfo& info = GetPixelLayoutInfo(source);
        m_First = info.IsInteger() ? BySize(kCopyRows, info.GetBytesPerPixel()) : nullptr;
        return m_First != nullptr;
    }
    if (!IsConvertibleInteger(source) || !IsConvertibleInteger(destination))
        return false;
    if ((m_First = FindDirectConverter(source, destination)) != nullptr)
        return true;
    // Works for any pair left because the table joins each convertible layout to BGRA32 in both
    // directions; a new layout needs both entries. RGB565 to RGBA32 goes this way. The detour
    // changes no result, since a direct converter also passes through 8 bits per channel.
    m_First = FindDirectConverter(source, kPixelLayoutBGRA32);
    m_Second = FindDirectConverter(kPixelLayoutBGRA32, destination);
    m_IsTwoStep = true;
    m_IntermediateBytes = 4;
    return m_First != nullptr && m_Second != nullptr;
}

// Call it only after Init has returned true, as the function pointers are used unchecked. In the
// two-step case the whole row passes through the temporary.
void RowConversion::Convert(void* destination, const void* source, std::uint64_t count)
{
    if (!m_IsTwoStep)
    {
        m_First(RowJob{destination, source, nullptr, count, 0, 0, 0, count});
        return;
    }
    // The temporary only grows, so rows of equal width share one allocation.
    if (m_TemporaryCapacity < count)
    {
        // The old row is freed before the new one is allocated, so the two are not held at once;
        // its contents are not needed.
        m_Temporary.reset();
        m_Temporary =
            std::make_unique_for_overwrite<std::uint8_t[]>((count + 1) * m_IntermediateBytes);
        m_TemporaryCapacity = count + 1;
    }
    m_First(RowJob{m_Temporary.get(), source, nullptr, count, 0, 0, 0, count});
    m_Second(RowJob{destination, m_Temporary.get(), nullptr, count, 0, 0, 0, count});
}

// Pixels move as opaque bytes, so the choice depends on size alone and layouts of equal size share
// a scaler.
RowFunction GetNearestRowScaler(std::uint32_t bytesPerPixel)
{
    static constexpr RowFunction kNearestRows[4] = {&NearestRow<1>, &NearestRow<2>, &NearestRow<3>,
                                                    &NearestRow<4>};
    return BySize(kNearestRows, bytesPerPixel);
}
