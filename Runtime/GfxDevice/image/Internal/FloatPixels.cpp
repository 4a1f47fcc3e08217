// Blits where either side is a float or half layout: the 8 x 8 float/half row
// converters, integer to float and back, and bilinear float scaling, which
// exists for the two RGBA float layouts only.
#include "Runtime/GfxDevice/image/Internal/BlitInternal.h"

#include "Runtime/GfxDevice/image/HalfFloat.h"
#include "Runtime/GfxDevice/image/Internal/OwnedPixelBuffer.h"
#include "Runtime/GfxDevice/image/Internal/PixelLayoutTable.h"
#include "Runtime/GfxDevice/image/Internal/RowConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace
{
// Subtracting this constant turns a float or half layout into a table index from 0 to 7, so the
// eight layouts must stay consecutive in the enum. A layout inserted among them shifts the
// offsets, and the count has to follow.
constexpr std::uint32_t kFirstFloatLayout = kPixelLayoutRFloat;
constexpr std::uint32_t kFloatLayoutCount = 8; // RFloat .. RGBAHalf

// Channels move by name; a channel the source lacks becomes 1.0. Float to
// float and half to half copy bit patterns.
template <PixelLayout S, PixelLayout D> void ConvertFloatRow(const RowJob& job)
{
    // Both layout records are compile-time constants here, so the half/float choices below are
    // settled per instantiation and only the branches that apply are compiled in.
    constexpr PixelLayoutInfo kSource = kPixelLayoutTable[S];
    constexpr PixelLayoutInfo kDestination = kPixelLayoutTable[D];
    constexpr std::uint32_t kSourceBytes = kSource.GetBytesPerPixel();
    constexpr std::uint32_t kDestinationBytes = kDestination.GetBytesPerPixel();
    const std::uint8_t* source = static_cast<const std::uint8_t*>(job.m_Source);
    std::uint8_t* destination = static_cast<std::uint8_t*>(job.m_Destination);
    for (std::uint64_t i = 0; i < job.m_Count; ++i)
    {
        const std::uint8_t* in = source + i * kSourceBytes;
        std::uint8_t* out = destination + i * kDestinationBytes;
        for (int c = 0; c < 4; ++c)
        {
            if (!kDestination.HasChannel(c))
                continue;
            // For float and half layouts the top bit of a channel's mask is its slot in the pixel,
            // counted in elements. ARGBFloat has red mask 2, hence slot 1, and alpha mask 1, hence
            // slot 0. RGFloat to ARGBFloat therefore writes 1.0, R, G, 1.0.
            const std::uint32_t outSlot = kDestination.m_TopBits[c];
            const std::uint32_t inSlot = kSource.m_TopBits[c];
            const bool hasSource = kSource.HasChannel(c);
            if constexpr (kDestination.IsHalf())
            {
                // 0x3C00 is 1.0 as a half: sign 0, exponent field 15 (the bias), mantissa 0. It
                // stays in place when the source lacks the channel.
                std::uint16_t half = 0x3C00;
                if (hasSource)
                {
                    if constexpr (kSource.IsHalf())
                        std::memcpy(&half, in + inSlot * 2, 2);
                    else
                    {
                        float value;
                        // The rows are byte pointers, so values are moved with memcpy, which needs
                        // no alignment and breaks no aliasing rule.
                        std::memcpy(&value, in + inSlot * 4, 4);
                        half = HalfFromFloatRounded(value);
                    }
                }
                std::memcpy(out + outSlot * 2, &half, 2);
            }
            else
            {
                float value = 1.0f;
                if (hasSource)
                {
                    if constexpr (kSource.IsHalf())
                    {
                        std::uint16_t half;
                        std::memcpy(&half, in + inSlot * 2, 2);
                        value = HalfToFloat(half);
                    }
                    else
                        std::memcpy(&value, in + inSlot * 4, 4);
                }
                std::memcpy(out + outSlot * 4, &value, 4);
            }
        }
    }
}

// Expands to one converter per index I, with the source offset in I / 8 and the destination offset
// in I % 8. I = 19 gives source offset 2 and destination offset 3. BlitFloatPixels computes its
// index the same way round, so the two formulas must change together.
template <std::uint32_t... I>
constexpr std::array<RowFunction, sizeof...(I)>
MakeFloatConverters(std::integer_sequence<std::uint32_t, I...>)
{
    return {&ConvertFloatRow<PixelLayout(kFirstFloatLayout + I / kFloatLayoutCount),
                             PixelLayout(kFirstFloatLayout + I % kFloatLayoutCount)>...};
}

constexpr std::array<RowFunction, kFloatLayoutCount* kFloatLayoutCount> kFloatConverters =
    MakeFloatConverters(
        std::make_integer_sequence<std::uint32_t, kFloatLayoutCount * kFloatLayoutCount>{});

// Integer layouts whose channels are whole bytes and are read or written in
// place; any other integer layout goes through a BGRA32 copy.
bool IsByteChannelLayout(PixelLayout layout)
{
    return layout == kPixelLayoutBGR24 || layout == kPixelLayoutRGB24 ||
           layout == kPixelLayoutBGRA32 || layout == kPixelLayoutARGB32 ||
           layout == kPixelLayoutABGR32;
}

// The caller must have checked HasChannel: an absent channel has top bit 0 in the table, so this
// would return the value in slot 0 instead of failing.
float ReadFloatChannel(const std::uint8_t* pixel, const PixelLayoutInfo& info, int channel)
{
    const std::uint32_t slot = info.m_TopBits[channel];
    if (info.IsHalf())
    {
        std::uint16_t half;
        std::memcpy(&half, pixel + slot * 2, 2);
        return HalfToFloat(half);
    }
    float value;
    std::memcpy(&value, pixel + slot * 4, 4);
    return value;
}

// Counterpart of ReadFloatChannel with the same precondition; writing an absent channel would
// overwrite slot 0. A half destination rounds the value, a float one stores it unchanged.
void WriteFloatChannel(std::uint8_t* pixel, const PixelLayoutInfo& info, int channel, float value)
{
    const std::uint32_t slot = info.m_TopBits[channel];
    if (info.IsHalf())
    {
        const std::uint16_t half = HalfFromFloatRounded(value);
        std::memcpy(pixel + slot * 2, &half, 2);
    }
    else
        std::memcpy(pixel + slot * 4, &value, 4);
}

// Clamped to 0..1 (NaN gives 0), scaled to 255, rounded half up.
std::uint8_t QuantizeToByte(float value)
{
    // Written as a negated comparison because each comparison with NaN is false: NaN lands here
    // together with the negatives. With value <= 0.0f it would get through to the integer cast,
    // which is undefined for NaN.
    if (!(value > 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    // 0.5 gives 127.5 + 0.5 = 128. 1.0 gives 255.5, which the cast truncates to 255, so the
    // clamped range cannot overflow the byte.
    return std::uint8_t(value * 255.0f + 0.5f);
}

// The single-precision float nearest 1/255.
const float kByteToFloat = std::bit_cast<float>(0x3B808081u);

// Fills the overlap of the two sizes. False, with nothing written, when the
// source has no route to 8-bit channels (RG16, None).
bool ConvertIntegerToFloatPixels(const PixelBuffer& destination, const PixelBuffer& source)
{
    const PixelBuffer* from = &source;
    std::unique_ptr<OwnedPixelBuffer> staged;
    // The loop below finds a channel by byte offset, which needs whole-byte channels. Alpha8 also
    // takes the staged route, and that matters: its conversion to BGRA32 sets the missing colours
    // to 0, whereas the loop would make them 255, that is 1.0.
    if (!IsByteChannelLayout(source.m_Layout))
    {
        // The route is only a probe for whether a conversion exists; the pixels themselves are
        // converted by BlitPixels. Probing first means a refusal costs no allocation.
        RowConversion route;
        if (!route.Init(source.m_Layout, kPixelLayoutBGRA32))
            return false;
        staged =
            std::make_unique<OwnedPixelBuffer>(source.m_Width, source.m_Height, kPixelLayoutBGRA32);
        BlitPixels(*staged, source, kBlitCopy);
        from = staged.get();
    }

    const PixelLayoutInfo& in = GetPixelLayoutInfo(from->m_Layout);
    const PixelLayoutInfo& out = GetPixelLayoutInfo(destination.m_Layout);
    const std::uint32_t inBytes = in.GetBytesPerPixel();
    const std::uint32_t outBytes = out.GetBytesPerPixel();
    const std::uint64_t rows = std::min(destination.m_Height, from->m_Height);
    const std::uint64_t pixels = std::min(destination.m_Width, from->m_Width);
    for (std::uint64_t y = 0; y < rows; ++y)
    {
        const std::uint8_t* inRow = from->GetRow(y);
        std::uint8_t* outRow = destination.GetRow(y);
        for (std::uint64_t x = 0; x < pixels; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (!out.HasChannel(c))
                    continue;
                // Top bit / 8 is the byte offset in the little-endian pixel: red in BGRA32 has top
                // bit 23, hence byte 2. A missing channel reads as 255, and 255 times kByteToFloat
                // rounds to exactly 1.0f.
                const std::uint32_t byte =
                    in.HasChannel(c) ? inRow[x * inBytes + in.m_TopBits[c] / 8] : 255;
                WriteFloatChannel(outRow + x * outBytes, out, c, float(byte) * kByteToFloat);
            }
        }
    }
    return true;
}

// Fills the overlap of the two sizes; nothing is written when the destination
// cannot be reached from BGRA32 (RG16, None).
void ConvertFloatToIntegerPixels(const PixelBuffer& destination, const PixelBuffer& source)
{
    const std::uint64_t rows = std::min(destination.m_Height, source.m_Height);
    const std::uint64_t pixels = std::min(destination.m_Width, source.m_Width);
    const PixelBuffer* to = &destination;
    std::unique_ptr<OwnedPixelBuffer> staged;
    // The mirror of the integer-to-float case: channels are written by byte offset, so packed
    // layouts such as RGB565 are first produced as BGRA32. The probe runs before the staging
    // buffer is allocated.
    if (!IsByteChannelLayout(destination.m_Layout))
    {
        RowConversion route;
        if (!route.Init(kPixelLayoutBGRA32, destination.m_Layout))
            return;
        // Only the overlap is staged, so the copy back writes nothing else.
        staged = std::make_unique<OwnedPixelBuffer>(pixels, rows, kPixelLayoutBGRA32);
        to = staged.get();
    }

    const PixelLayoutInfo& in = GetPixelLayoutInfo(source.m_Layout);
    const PixelLayoutInfo& out = GetPixelLayoutInfo(to->m_Layout);
    const std::uint32_t inBytes = in.GetBytesPerPixel();
    const std::uint32_t outBytes = out.GetBytesPerPixel();
    for (std::uint64_t y = 0; y < rows; ++y)
    {
        const std::uint8_t* inRow = source.GetRow(y);
        std::uint8_t* outRow = to->GetRow(y);
        for (std::uint64_t x = 0; x < pixels; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (!out.HasChannel(c))
                    continue;
                // Channels the source lacks become 255, colours included, so RFloat to BGRA32
                // gives G, B and A at full value.
                const std::uint8_t byte =
                    in.HasChannel(c) ? QuantizeToByte(ReadFloatChannel(inRow + x * inBytes, in, c))
                                     : 255;
                outRow[x * outBytes + out.m_TopBits[c] / 8] = byte;
            }
        }
    }
    if (staged)
        BlitPixels(destination, *staged, kBlitCopy);
}

// Matches RGBAFloat and ARGBFloat, the two float layouts of four 32-bit values. RGBAHalf has four
// channels too, but at 64 bits and of half kind it is rejected.
bool IsRGBAFloatLayout(PixelLayout layout)
{
    const PixelLayoutInfo& info = GetPixelLayoutInfo(layout);
    return info.IsFloat() && info.GetBitsPerPixel() == 128;
}

// Both layouts RGBAFloat or both ARGBFloat; every slot is filtered alike.
void BlitBilinearFloat(const PixelBuffer& destination, const PixelBuffer& source)
{
    // The filter copies slot k to slot k, so RGBAFloat to ARGBFloat would shuffle the channels; it
    // is refused instead of being reordered. This test comes first and so decides which message a
    // mixed pair gets.
    if (destination.m_Layout != source.m_Layout)
    {
        ReportPixelError(kBilinearFloatDifferentFormatsMessage);
        return;
    }
    if (!IsRGBAFloatLayout(source.m_Layout))
    {
        ReportPixelError(kBilinearFloatRGBAOnlyMessage);
        return;
    }
    const ScaleAxis xAxis = GetBilinearAxis(source.m_Width, destination.m_Width);
    const ScaleAxis yAxis = GetBilinearAxis(source.m_Height, destination.m_Height);
    // The source must be at least one pixel in each direction. With a size of 0 the subtraction
    // would wrap to the largest 64-bit value and the clamps below would no longer limit anything.
    const std::uint64_t lastRow = source.m_Height - 1;
    const std::uint64_t lastColumn = source.m_Width - 1;
    constexpr float kFraction = 1.0f / 65536.0f;
    for (std::uint64_t j = 0; j < destination.m_Height; ++j)
    {
        // The upper bits of the position select the row and the low 16 bits are the weight of the
        // next one: 0x18000 means row 1, blended half and half with row 2.
        const std::uint64_t y = yAxis.m_Start + j * yAxis.m_Step;
        const std::uint64_t index0 = std::min(y >> 16, lastRow);
        const float* row0 = reinterpret_cast<const float*>(source.GetRow(index0));
        // On the last row both pointers name the same row, so the blend has a valid second operand
        // without reading past the image. The right column below is clamped for the same reason.
        const float* row1 =
            reinterpret_cast<const float*>(source.GetRow(std::min(index0 + 1, lastRow)));
        const float ty = float(y & 0xFFFF) * kFraction;
        float* out = reinterpret_cast<float*>(destination.GetRow(j));
        std::uint64_t x = xAxis.m_Start;
        for (std::uint64_t i = 0; i < destination.m_Width; ++i, x += xAxis.m_Step)
        {
            const std::uint64_t left = std::min(x >> 16, lastColumn);
            const std::uint64_t right = std::min(left + 1, lastColumn);
            const float tx = float(x & 0xFFFF) * kFraction;
            for (int k = 0; k < 4; ++k)
            {
                // Blends horizontally in both rows, then vertically between the results. With tx =
                // 0.25, neighbours 8 and 16 give 6 + 4 = 10; if the lower row gives 20 and ty =
                // 0.5, the output is 15.
                const float top = row0[left * 4 + k] * (1.0f - tx) + row0[right * 4 + k] * tx;
                const float bottom = row1[left * 4 + k] * (1.0f - tx) + row1[right * 4 + k] * tx;
                out[i * 4 + k] = top * (1.0f - ty) + bottom * ty;
            }
        }
    }
}
} // namespace

// Picks a path from the kind of each side and from isScaling. The integer-source test comes first
// and takes the destination to be float or half, so a pair of integer layouts must not be passed
// in. Without scaling, just the overlap of the two sizes is written.
void BlitFloatPixels(const PixelBuffer& destination, const PixelBuffer& source, bool isScaling)
{
    const PixelLayoutInfo& in = GetPixelLayoutInfo(source.m_Layout);
    const PixelLayoutInfo& out = GetPixelLayoutInfo(destination.m_Layout);

    // Every refusal happens before anything is written, so a refused scaling
    // leaves the destination as it was.
    if (!in.IsFloatOrHalf())
    {
        if (!isScaling)
        {
            ConvertIntegerToFloatPixels(destination, source);
            return;
        }
        if (!IsRGBAFloatLayout(destination.m_Layout))
        {
            ReportPixelError(kBilinearFloatRGBAOnlyMessage);
            return;
        }
        // Staged at the source's size but in the destination's layout, so the filter sees two
        // equal layouts. The buffer starts uninitialised; filtering has to depend on the
        // conversion returning true, or it would read indeterminate values.
        OwnedPixelBuffer staged(source.m_Width, source.m_Height, destination.m_Layout);
        if (ConvertIntegerToFloatPixels(staged, source))
            BlitBilinearFloat(destination, staged);
        return;
    }
    if (!out.IsFloatOrHalf())
    {
        if (!isScaling)
        {
            ConvertFloatToIntegerPixels(destination, source);
            return;
        }
        if (!IsRGBAFloatLayout(source.m_Layout))
        {
            ReportPixelError(kBilinearFloatRGBAOnlyMessage);
            return;
        }
        // Here the scaling comes first, in the source's float layout at the destination's size, so
        // values are interpolated at float precision and quantised once at the end. The overlap in
        // the second step is then the whole destination.
        OwnedPixelBuffer staged(destination.m_Width, destination.m_Height, source.m_Layout);
        BlitBilinearFloat(staged, source);
        ConvertFloatToIntegerPixels(destination, staged);
        return;
    }
    if (!isScaling)
    {
        // Both layouts are known to be float or half at this point, which keeps the index within
        // the 64 entries. Source offset 1 and destination offset 3 select entry 11.
        const RowFunction convert =
            kFloatConverters[(source.m_Layout - kFirstFloatLayout) * kFloatLayoutCount +
                             (destination.m_Layout - kFirstFloatLayout)];
        const std::uint64_t rows = std::min(destination.m_Height, source.m_Height);
        const std::uint64_t pixels = std::min(destination.m_Width, source.m_Width);
        // Float converters use just the two pointers and the count of the job; the scaling fields
        // are filler.
        for (std::uint64_t y = 0; y < rows; ++y)
            convert(
                RowJob{destination.GetRow(y), source.GetRow(y), nullptr, pixels, 0, 0, 0, pixels});
        return;
    }
    // Half pixels are not filtered, not even RGBAHalf to itself. Two float layouts go to
    // BlitBilinearFloat, which makes its own layout checks; the remaining branches only choose the
    // error message and write nothing.
    if (in.IsFloat() && out.IsFloat())
        BlitBilinearFloat(destination, source);
    else if (in.IsHalf() && out.IsHalf() && source.m_Layout == destination.m_Layout)
        ReportPixelError(kBilinearFloatRGBAOnlyMessage);
    else
        ReportPixelError(kBilinearFloatDifferentFormatsMessage);
}
