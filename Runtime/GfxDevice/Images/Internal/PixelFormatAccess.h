// One pixel of one image format, read and written as 8-bit and float colours.
// Each format is a compile-time case, so the single-pixel entry points and
// the rectangle loops share one definition and resolve the format once.
// Half writes go through the math library's truncating converter.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/FloatToHalfTables.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/image/HalfFloat.h"

#include <cstdint>
#include <cstring>

namespace PixelFormatAccess
{
// Built byte by byte, low byte first, so the value depends neither on the host's byte order nor on
// the alignment of p. Bytes 0x34, 0x12 give 0x1234.
inline std::uint32_t LoadWord16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
// Mirror of LoadWord16. The casts drop everything above bit 15, so packed fields have to fit in 16
// bits.
inline void StoreWord16(std::uint8_t* p, std::uint32_t word)
{
    p[0] = std::uint8_t(word);
    p[1] = std::uint8_t(word >> 8);
}
// slot counts 4-byte floats from p. Copying with memcpy keeps this valid for a p that isn't
// aligned for float; the bytes are taken in host order, unlike the 16-bit words.
inline float LoadFloat(const std::uint8_t* p, int slot)
{
    float value;
    std::memcpy(&value, p + slot * 4, 4);
    return value;
}
inline void StoreFloat(std::uint8_t* p, int slot, float value)
{
    std::memcpy(p + slot * 4, &value, 4);
}
// slot counts 2-byte halves. Going through LoadWord16 fixes the stored order as low byte first and
// allows any alignment.
inline float LoadHalf(const std::uint8_t* p, int slot)
{
    return HalfToFloat(std::uint16_t(LoadWord16(p + slot * 2)));
}
inline void StoreHalf(std::uint8_t* p, int slot, float value)
{
    StoreWord16(p + slot * 2, FloatToHalf(value));
}
// Takes 0 to 15. Multiplying by 17 repeats the nibble in both halves of the byte: 0xA becomes
// 0xAA, and 15 becomes 255, so full intensity stays full.
inline std::uint8_t Expand4(std::uint32_t v)
{
    return std::uint8_t(v * 17);
}
// Takes 0 to 31. The top three bits are repeated in the three low ones, so 31 gives 248 | 7 = 255
// and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
inline std::uint8_t Expand5(std::uint32_t v)
{
    return std::uint8_t(v << 3 | v >> 2);
}
// Takes 0 to 63 and repeats the top two bits below: 63 gives 252 | 3 = 255, 32 gives 128 | 2 =
// 130.
inline std::uint8_t Expand6(std::uint32_t v)
{
    return std::uint8_t(v << 2 | v >> 4);
}
// WriteFloat shifts and ORs these results without a mask, so a value above maxValue would spill
// into the neighbouring field of the word.
inline std::uint32_t Quantize(float v, int maxValue)
{
    return std::uint32_t(QuantizeUnitFloat(v, maxValue));
}

// ReadFloat divides by this, while Write32 multiplies by the rounded inverse below; the two can
// differ in the last bit of the float.
constexpr float kByteScale = 255.0f;
constexpr float kInverseByte = 1.0f / 255.0f;
// Rounded 1 / 15, followed by 1 / 31 and 1 / 63: each turns the largest value of a 4-, 5- or 6-bit
// field into about 1.0.
constexpr float kNibbleScale = 0.06666667f;
constexpr float kFiveBitScale = 0.032258064f;
constexpr float kSixBitScale = 0.015873017f;

// Formats each operation accepts; the rest are refused by the dispatchers.
template <TextureFormat F>
constexpr bool kIsHalf = F == kTexFormatRHalf || F == kTexFormatRGHalf || F == kTexFormatRGBAHalf;
// ARGBFloat is left out on purpose of the channel loops: they store red first, while that format
// starts with alpha and has its own branches in ReadFloat and WriteFloat.
template <TextureFormat F>
constexpr bool kIsFloat = F == kTexFormatRFloat || F == kTexFormatRGFloat ||
                          F == kTexFormatRGBAFloat || F == kTexFormatRGBFloat;
// Meaningful only where kIsHalf or kIsFloat holds. Any other format falls through to 4, whatever
// its real channel count.
template <TextureFormat F>
constexpr int kChannels = (F == kTexFormatRHalf || F == kTexFormatRFloat)     ? 1
                          : (F == kTexFormatRGHalf || F == kTexFormatRGFloat) ? 2
                          : F == kTexFormatRGBFloat                           ? 3
                                                                              : 4;

// Each instantiation keeps just the branch of its own format. Channels the format lacks read as 1,
// so Alpha8 gives white with the stored alpha and RGB formats are opaque. A format without a
// branch fails to compile at the static_assert, so callers have to test kIsReadable first.
template <TextureFormat F> ColorRGBAf ReadFloat(const std::uint8_t* p)
{
    if constexpr (F == kTexFormatAlpha8)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] / kByteScale);
    else if constexpr (F == kTexFormatARGB4444 || F == kTexFormatRGBA4444)
    {
        // Fields are named from the top bits down. 0xF840 as ARGB4444 is alpha 15, red 8, green 4,
        // blue 0; as RGBA4444 it is red 15, green 8, blue 4, alpha 0. The top field needs no mask
        // because LoadWord16 returns nothing above bit 15.
        const std::uint32_t w = LoadWord16(p);
        if constexpr (F == kTexFormatARGB4444)
            return ColorRGBAf(float((w >> 8) & 15) * kNibbleScale,
                              float((w >> 4) & 15) * kNibbleScale, float(w & 15) * kNibbleScale,
                              float(w >> 12) * kNibbleScale);
        else
            return ColorRGBAf(float(w >> 12) * kNibbleScale, float((w >> 8) & 15) * kNibbleScale,
                              float((w >> 4) & 15) * kNibbleScale, float(w & 15) * kNibbleScale);
    }
    else if constexpr (F == kTexFormatRGB24)
        return ColorRGBAf(p[0] / kByteScale, p[1] / kByteScale, p[2] / kByteScale, 1.0f);
    else if constexpr (F == kTexFormatBGR24)
        return ColorRGBAf(p[2] / kByteScale, p[1] / kByteScale, p[0] / kByteScale, 1.0f);
    else if constexpr (F == kTexFormatRGBA32)
        return ColorRGBAf(p[0] / kByteScale, p[1] / kByteScale, p[2] / kByteScale,
                          p[3] / kByteScale);
    else if constexpr (F == kTexFormatARGB32)
        return ColorRGBAf(p[1] / kByteScale, p[2] / kByteScale, p[3] / kByteScale,
                          p[0] / kByteScale);
    else if constexpr (F == kTexFormatBGRA32)
        return ColorRGBAf(p[2] / kByteScale, p[1] / kByteScale, p[0] / kByteScale,
                          p[3] / kByteScale);
    else if constexpr (F == kTexFormatARGBFloat)
        return ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
    else if constexpr (F == kTexFormatRGB565)
    {
        // Red sits in bits 11 to 15, green in 5 to 10, blue in 0 to 4. Green has one bit more,
        // hence its own mask and scale.
        const std::uint32_t w = LoadWord16(p);
        return ColorRGBAf(float(w >> 11) * kFiveBitScale, float((w >> 5) & 63) * kSixBitScale,
                          float(w & 31) * kFiveBitScale, 1.0f);
    }
    else
    {
        static_assert(kIsHalf<F> || kIsFloat<F>, "not a readable format");
        // The loop overwrites only the stored channels, so an RHalf pixel of 0.5 reads as (0.5, 1,
        // 1, 1). Values aren't clamped here and may lie outside 0 to 1.
        float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < kChannels<F>; ++i)
            c[i] = kIsHalf<F> ? LoadHalf(p, i) : LoadFloat(p, i);
        return ColorRGBAf(c[0], c[1], c[2], c[3]);
    }
}

// The 8-bit formats are only reordered and the packed ones widened with integer bit copies, so
// neither passes through float. Everything else, ARGBFloat included, is read by ReadFloat and
// converted; that call also stops unreadable formats at compile time.
template <TextureFormat F> ColorRGBA32 Read32(const std::uint8_t* p)
{
    if constexpr (F == kTexFormatAlpha8)
        return ColorRGBA32(255, 255, 255, p[0]);
    else if constexpr (F == kTexFormatARGB4444)
    {
        // 0xF840 gives red 0x88, green 0x44, blue 0 and alpha 0xFF.
        const std::uint32_t w = LoadWord16(p);
        return ColorRGBA32(Expand4((w >> 8) & 15), Expand4((w >> 4) & 15), Expand4(w & 15),
                           Expand4(w >> 12));
    }
    else if constexpr (F == kTexFormatRGBA4444)
    {
        // The same word 0xF840 gives red 0xFF, green 0x88, blue 0x44 and alpha 0 here.
        const std::uint32_t w = LoadWord16(p);
        return ColorRGBA32(Expand4(w >> 12), Expand4((w >> 8) & 15), Expand4((w >> 4) & 15),
                           Expand4(w & 15));
    }
    else if constexpr (F == kTexFormatRGB24)
        return ColorRGBA32(p[0], p[1], p[2], 255);
    else if constexpr (F == kTexFormatBGR24)
        return ColorRGBA32(p[2], p[1], p[0], 255);
    else if constexpr (F == kTexFormatRGBA32)
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    else if constexpr (F == kTexFormatARGB32)
        return ColorRGBA32(p[1], p[2], p[3], p[0]);
    else if constexpr (F == kTexFormatBGRA32)
        return ColorRGBA32(p[2], p[1], p[0], p[3]);
    else if constexpr (F == kTexFormatRGB565)
    {
        // 0x8410 splits into 16, 32, 16 and widens to 132, 130, 132.
        const std::uint32_t w = LoadWord16(p);
        return ColorRGBA32(Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31), 255);
    }
    else
        return ConvertColorToRGBA32(ReadFloat<F>(p)); // float and half formats
}

// Packed formats keep the top bits of each channel and truncate the rest: 0x8F is stored as 8 and
// read back by Read32 as 0x88. Values that came from Expand4, Expand5 or Expand6 survive the round
// trip unchanged. Channels the format lacks are dropped.
template <TextureFormat F> void Write32(std::uint8_t* p, const ColorRGBA32& c)
{
    if constexpr (F == kTexFormatAlpha8)
        p[0] = c.a;
    else if constexpr (F == kTexFormatARGB4444)
        StoreWord16(p, std::uint32_t(c.a >> 4) << 12 | std::uint32_t(c.r >> 4) << 8 |
                           std::uint32_t(c.g >> 4) << 4 | std::uint32_t(c.b >> 4));
    else if constexpr (F == kTexFormatRGBA4444)
        StoreWord16(p, std::uint32_t(c.r >> 4) << 12 | std::uint32_t(c.g >> 4) << 8 |
                           std::uint32_t(c.b >> 4) << 4 | std::uint32_t(c.a >> 4));
    else if constexpr (F == kTexFormatRGB565)
        StoreWord16(p, std::uint32_t(c.r >> 3) << 11 | std::uint32_t(c.g >> 2) << 5 |
                           std::uint32_t(c.b >> 3));
    else if constexpr (F == kTexFormatRGB24 || F == kTexFormatBGR24 || F == kTexFormatRGBA32 ||
                       F == kTexFormatARGB32 || F == kTexFormatBGRA32 || F == kTexFormatABGR32)
    {
        // Byte positions of R, G, B, A; -1 for a channel the format lacks.
        constexpr int kR = F == kTexFormatBGR24 || F == kTexFormatBGRA32 ? 2
                           : F == kTexFormatARGB32                       ? 1
                           : F == kTexFormatABGR32                       ? 3
                                                                         : 0;
        constexpr int kG = F == kTexFormatARGB32 ? 2 : F == kTexFormatABGR32 ? 2 : 1;
        // Blue and red swap places between the RGB and BGR orders, so kR + kB is 2 where colour
        // starts at byte 0 and 4 where alpha comes first. A new format has to keep all its
        // positions distinct.
        constexpr int kB = F == kTexFormatBGR24 || F == kTexFormatBGRA32 ? 0
                           : F == kTexFormatARGB32                       ? 3
                           : F == kTexFormatABGR32                       ? 1
                                                                         : 2;
        constexpr int kA = F == kTexFormatRGBA32 || F == kTexFormatBGRA32   ? 3
                           : F == kTexFormatARGB32 || F == kTexFormatABGR32 ? 0
                                                                            : -1;
        p[kR] = c.r;
        p[kG] = c.g;
        p[kB] = c.b;
        // Has to be a compile-time test: with kA at -1 the store would address the byte before the
        // pixel. RGB24 and BGR24 thus write exactly three bytes and leave the next pixel alone.
        if constexpr (kA >= 0)
            p[kA] = c.a;
    }
    else
    {
        // ARGBFloat ends up here and fails, as kIsFloat excludes it; kIsWritable32 keeps it away.
        static_assert(kIsHalf<F> || kIsFloat<F>, "not a writable format");
        // Scales 0 to 255 down to 0 to 1, so 51 becomes about 0.2. All four are computed, but the
        // loop stores only the first kChannels.
        const float c4[4] = {c.r * kInverseByte, c.g * kInverseByte, c.b * kInverseByte,
                             c.a * kInverseByte};
        for (int i = 0; i < kChannels<F>; ++i)
        {
            if constexpr (kIsHalf<F>)
                StoreHalf(p, i, c4[i]);
            else
                StoreFloat(p, i, c4[i]);
        }
    }
}

// Packed formats are quantized straight to their field width, without an 8-bit step in between
// that would lose precision twice. Float formats store the value as it is, without clamping. The
// byte formats, ABGR32 among them, are converted once and handed to Write32.
template <TextureFormat F> void WriteFloat(std::uint8_t* p, const ColorRGBAf& c)
{
    if constexpr (F == kTexFormatAlpha8)
        p[0] = std::uint8_t(Quantize(c.a, 255));
    else if constexpr (F == kTexFormatARGB4444)
        StoreWord16(p, Quantize(c.a, 15) << 12 | Quantize(c.r, 15) << 8 | Quantize(c.g, 15) << 4 |
                           Quantize(c.b, 15));
    else if constexpr (F == kTexFormatRGBA4444)
        StoreWord16(p, Quantize(c.r, 15) << 12 | Quantize(c.g, 15) << 8 | Quantize(c.b, 15) << 4 |
                           Quantize(c.a, 15));
    else if constexpr (F == kTexFormatRGB565)
        StoreWord16(p, Quantize(c.r, 31) << 11 | Quantize(c.g, 63) << 5 | Quantize(c.b, 31));
    else if constexpr (F == kTexFormatARGBFloat)
    {
        // Alpha goes to slot 0; the order has to match the slots ReadFloat uses for this format.
        StoreFloat(p, 0, c.a);
        StoreFloat(p, 1, c.r);
        StoreFloat(p, 2, c.g);
        StoreFloat(p, 3, c.b);
    }
    else if constexpr (kIsHalf<F> || kIsFloat<F>)
    {
        // Red-first order makes the channel count a simple cut: one channel keeps red, two keep
        // red and green, three drop alpha.
        const float c4[4] = {c.r, c.g, c.b, c.a};
        for (int i = 0; i < kChannels<F>; ++i)
        {
            if constexpr (kIsHalf<F>)
                StoreHalf(p, i, c4[i]);
            else
                StoreFloat(p, i, c4[i]);
        }
    }
    else
        Write32<F>(p, ConvertColorToRGBA32(c)); // the 8-bit byte formats
}
} // namespace PixelFormatAccess

namespace PixelFormatAccess
{
// Carries the format in its type. A function parameter isn't a constant expression, but a generic
// lambda can take decltype(tag)::value and use it in if constexpr.
template <TextureFormat F> struct FormatTag
{
    static constexpr TextureFormat value = F;
};

// Calls visitor(FormatTag<F>) for the image format F; RG16 and every other
// value arrive as FormatTag<kTexFormatNone>. All calls return the same type.
template <class Visitor> decltype(auto) VisitImageFormat(TextureFormat format, Visitor&& visitor)
{
    // The run-time value turns into a compile-time one here. The visitor is instantiated for every
    // tag below, kTexFormatNone included, so its body has to compile for all of them. A new format
    // needs a case here as well as its branches in the read and write templates; without the case
    // it is treated as None.
    switch (format)
    {
    case kTexFormatAlpha8:
        return visitor(FormatTag<kTexFormatAlpha8>{});
    case kTexFormatARGB4444:
        return visitor(FormatTag<kTexFormatARGB4444>{});
    case kTexFormatRGB24:
        return visitor(FormatTag<kTexFormatRGB24>{});
    case kTexFormatRGBA32:
        return visitor(FormatTag<kTexFormatRGBA32>{});
    case kTexFormatARGB32:
        return visitor(FormatTag<kTexFormatARGB32>{});
    case kTexFormatARGBFloat:
        return visitor(FormatTag<kTexFormatARGBFloat>{});
    case kTexFormatRGB565:
        return visitor(FormatTag<kTexFormatRGB565>{});
    case kTexFormatBGR24:
        return visitor(FormatTag<kTexFormatBGR24>{});
    case kTexFormatRGBA4444:
        return visitor(FormatTag<kTexFormatRGBA4444>{});
    case kTexFormatBGRA32:
        return visitor(FormatTag<kTexFormatBGRA32>{});
    case kTexFormatRHalf:
        return visitor(FormatTag<kTexFormatRHalf>{});
    case kTexFormatRGHalf:
        return visitor(FormatTag<kTexFormatRGHalf>{});
    case kTexFormatRGBAHalf:
        return visitor(FormatTag<kTexFormatRGBAHalf>{});
    case kTexFormatRFloat:
        return visitor(FormatTag<kTexFormatRFloat>{});
    case kTexFormatRGFloat:
        return visitor(FormatTag<kTexFormatRGFloat>{});
    case kTexFormatRGBAFloat:
        return visitor(FormatTag<kTexFormatRGBAFloat>{});
    case kTexFormatRGBFloat:
        return visitor(FormatTag<kTexFormatRGBFloat>{});
    case kTexFormatABGR32:
        return visitor(FormatTag<kTexFormatABGR32>{});
    // Still calls the visitor, which leaves the refusal to the caller: it can report its own
    // message and pick the value to return.
    default:
        return visitor(FormatTag<kTexFormatNone>{});
    }
}

// These three flags have to agree with the branches of the templates, since a format let through
// without a branch breaks the build. ABGR32 is refused here because it can be written but has no
// read branch.
template <TextureFormat F> constexpr bool kIsReadable = F != kTexFormatNone&& F != kTexFormatABGR32;
// Write32 has no branch for ARGBFloat; WriteFloat does, so only the 8-bit entry point refuses it.
template <TextureFormat F>
constexpr bool kIsWritable32 = F != kTexFormatNone&& F != kTexFormatARGBFloat;
template <TextureFormat F> constexpr bool kIsWritableFloat = F != kTexFormatNone;
} // namespace PixelFormatAccess

// The extern declarations give these constants external linkage; a const object at namespace scope
// would otherwise be private to its source file.
extern const char* const kUnsupportedReadFormatMessage;
extern const char* const kUnsupportedWriteFormatMessage;

// Errors of the image code are reported without a file name.
void ReportImageError(const char* message);
