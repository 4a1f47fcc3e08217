// PVRTC decoding. Each block carries two colours, A and B, that sit at the
// block's centre, and one modulation weight per pixel. A pixel blends the
// colours of the four blocks whose centres surround it, bilinearly, then
// mixes A and B by its weight. The decoder walks windows of 2 x 2 blocks:
// window (wx, wy) produces the pixels between the centres of blocks
// (wx, wy) and (wx + 1, wy + 1), wrapping around the block grid.
#include "Runtime/GfxDevice/Images/PVRTCDecompression.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/Images/Internal/PixelFormatAccess.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace
{
constexpr int kBlockHeight = 4;
constexpr std::uint8_t kUnstoredWeight = 0xFF; // 2 bpp: averaged from neighbours

// 5-bit R, G, B and 4-bit alpha.
struct BlockColour
{
    int m_Channels[4];
};

BlockColour UnpackColourA(std::uint32_t colourWord)
{
    const std::uint32_t u = colourWord & 0xFFFF;
    if (u & 0x8000) // opaque RGB 5-5-4, blue widened by its top bit
        return {{int((u >> 10) & 31), int((u >> 5) & 31), int((u & 0x1E) | ((u >> 4) & 1)), 15}};
    // translucent ARGB 3-4-4-3, widened by repeating the top bits
    return {{int(((u >> 7) & 0x1E) | ((u >> 11) & 1)), int(((u >> 3) & 0x1E) | ((u >> 7) & 1)),
             int(((u << 1) & 0x1C) | ((u >> 2) & 3)), int((u >> 11) & 0xE)}};
}

BlockColour UnpackColourB(std::uint32_t colourWord)
{
    const std::uint32_t u = colourWord >> 16;
    if (u & 0x8000) // opaque RGB 5-5-5
        return {{int((u >> 10) & 31), int((u >> 5) & 31), int(u & 31), 15}};
    // translucent ARGB 3-4-4-4
    return {{int(((u >> 7) & 0x1E) | ((u >> 11) & 1)), int(((u >> 3) & 0x1E) | ((u >> 7) & 1)),
             int(((u << 1) & 0x1E) | ((u >> 3) & 1)), int((u >> 11) & 0xE)}};
}

struct Block
{
    std::uint32_t m_Modulation;
    std::uint32_t m_Colours;
};

Block LoadBlock(const std::uint8_t* p)
{
    return {PixelFormatAccess::LoadWord16(p) | PixelFormatAccess::LoadWord16(p + 2) << 16,
            PixelFormatAccess::LoadWord16(p + 4) | PixelFormatAccess::LoadWord16(p + 6) << 16};
}

// Modulation weights (of 8) of a window of 2 x 2 blocks, 2 block widths
// across and 8 rows down, and the punch-through flags of 4-bpp pixels.
struct Window
{
    std::uint8_t m_Weights[8][16];
    bool m_PunchThrough[8][16];
};

void UnpackModulation(const Block& block, bool is2Bpp, int blockWidth, int left, int top,
                      Window& window)
{
    static constexpr std::uint8_t kStandard[4] = {0, 3, 5, 8};
    static constexpr std::uint8_t kPunchThrough[4] = {0, 4, 4, 8};
    std::uint32_t bits = block.m_Modulation;
    const bool modeBit = (block.m_Colours & 1) != 0;
    for (int y = 0; y < kBlockHeight; ++y)
    {
        for (int x = 0; x < blockWidth; ++x)
        {
            std::uint8_t& weight = window.m_Weights[top + y][left + x];
            bool& punch = window.m_PunchThrough[top + y][left + x];
            punch = false;
            if (!is2Bpp)
            {
                const std::uint32_t m = bits & 3;
                bits >>= 2;
                weight = modeBit ? kPunchThrough[m] : kStandard[m];
                punch = modeBit && m == 2;
            }
            else if (!modeBit)
            {
                weight = (bits & 1) ? 8 : 0;
                bits >>= 1;
            }
            else if (((x + y) & 1) == 0)
            {
                weight = kStandard[bits & 3];
                bits >>= 2;
            }
            else
                weight = kUnstoredWeight;
        }
    }
}

std::uint32_t BlockOffset(std::uint32_t blocksX, std::uint32_t blocksY, std::uint32_t x,
                          std::uint32_t y)
{
    return 8 * (TwiddleBlockIndexX(blocksX, blocksY, x) + TwiddleBlockIndexY(blocksX, blocksY, y));
}
} // namespace

std::uint32_t TwiddleBlockIndexX(std::uint32_t blocksX, std::uint32_t blocksY, std::uint32_t x)
{
    const std::uint32_t smaller = std::min(blocksX, blocksY);
    std::uint32_t index = 0;
    int shift = 0;
    for (std::uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
        index |= (x & bit) << (shift + 1);
    if (blocksX > blocksY)
        index |= (x >> shift) << (2 * shift);
    return index;
}

std::uint32_t TwiddleBlockIndexY(std::uint32_t blocksX, std::uint32_t blocksY, std::uint32_t y)
{
    const std::uint32_t smaller = std::min(blocksX, blocksY);
    std::uint32_t index = 0;
    int shift = 0;
    for (std::uint32_t bit = 1; bit < smaller; bit <<= 1, ++shift)
        index |= (y & bit) << shift;
    if (blocksY > blocksX)
        index |= (y >> shift) << (2 * shift);
    return index;
}

int DecompressPVRTC(TextureFormat format, int width, int height, const void* source, int rowLength,
                    ColorRGBA32* destination)
{
    if (format < kTexFormatPVRTC_RGB_2BPP || format > kTexFormatPVRTC_RGBA_4BPP)
        return 0;
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return 0;
    if (!std::has_single_bit(unsigned(width)) || !std::has_single_bit(unsigned(height)) ||
        rowLength < width)
    {
        char message[128];
        std::snprintf(message, sizeof(message),
                      "PVRTC image of %d x %d (row length %d) can't be decoded: sides must be "
                      "powers of two",
                      width, height, rowLength);
        ReportImageError(message);
        return 0;
    }

    const bool is2Bpp = format <= kTexFormatPVRTC_RGBA_2BPP;
    const int blockWidth = is2Bpp ? 8 : 4;
    // Images smaller than two blocks are stored as two blocks; the pixels
    // past the image are decoded but not written.
    const std::uint32_t blocksX = std::uint32_t(std::max(width / blockWidth, 2));
    const std::uint32_t blocksY = std::uint32_t(std::max(height / kBlockHeight, 2));
    const std::uint32_t gridMaskX = blocksX * std::uint32_t(blockWidth) - 1;
    const std::uint32_t gridMaskY = blocksY * kBlockHeight - 1;
    // Colour sums carry a scale of 4 x blockWidth (16 at 4 bpp, 32 at 2 bpp);
    // 2 bpp needs one more shift to reach the 8-bit scale.
    const int scaleShift = is2Bpp ? 1 : 0;
    const std::uint8_t* blocks = static_cast<const std::uint8_t*>(source);

    Window window;
    for (std::uint32_t wy = 0; wy < blocksY; ++wy)
    {
        const std::uint32_t wy1 = (wy + 1) & (blocksY - 1);
        for (std::uint32_t wx = 0; wx < blocksX; ++wx)
        {
            const std::uint32_t wx1 = (wx + 1) & (blocksX - 1);
            // P top-left, Q top-right, R bottom-left, S bottom-right.
            const Block quad[4] = {LoadBlock(blocks + BlockOffset(blocksX, blocksY, wx, wy)),
                                   LoadBlock(blocks + BlockOffset(blocksX, blocksY, wx1, wy)),
                                   LoadBlock(blocks + BlockOffset(blocksX, blocksY, wx, wy1)),
                                   LoadBlock(blocks + BlockOffset(blocksX, blocksY, wx1, wy1))};
            BlockColour colourA[4];
            BlockColour colourB[4];
            for (int i = 0; i < 4; ++i)
            {
                colourA[i] = UnpackColourA(quad[i].m_Colours);
                colourB[i] = UnpackColourB(quad[i].m_Colours);
                UnpackModulation(quad[i], is2Bpp, blockWidth, (i & 1) * blockWidth,
                                 (i >> 1) * kBlockHeight, window);
            }

            for (int y = 0; y < kBlockHeight; ++y)
            {
                const std::uint32_t outY =
                    (wy * kBlockHeight + kBlockHeight / 2 + std::uint32_t(y)) & gridMaskY;
                if (outY >= std::uint32_t(height))
                    continue;
                for (int x = 0; x < blockWidth; ++x)
                {
                    const std::uint32_t outX =
                        (wx * std::uint32_t(blockWidth) + std::uint32_t(blockWidth / 2 + x)) &
                        gridMaskX;
                    if (outX >= std::uint32_t(width))
                        continue;

                    // Bilinear weights of the four block centres, in
                    // (1 / blockWidth, 1 / 4) steps.
                    const int weightP = (blockWidth - x) * (kBlockHeight - y);
                    const int weightQ = x * (kBlockHeight - y);
                    const int weightR = (blockWidth - x) * y;
                    const int weightS = x * y;
                    int a[4];
                    int b[4];
                    for (int c = 0; c < 4; ++c)
                    {
                        const int sumA = weightP * colourA[0].m_Channels[c] +
                                         weightQ * colourA[1].m_Channels[c] +
                                         weightR * colourA[2].m_Channels[c] +
                                         weightS * colourA[3].m_Channels[c];
                        const int sumB = weightP * colourB[0].m_Channels[c] +
                                         weightQ * colourB[1].m_Channels[c] +
                                         weightR * colourB[2].m_Channels[c] +
                                         weightS * colourB[3].m_Channels[c];
                        // Widen to 8 bits: v + v >> 5 for the 5-bit channels,
                        // v + v >> 4 for the 4-bit alpha.
                        const int shift = scaleShift + (c < 3 ? 1 : 0);
                        const int tail = c < 3 ? 5 : 4;
                        a[c] = (sumA >> shift) + ((sumA >> shift) >> tail);
                        b[c] = (sumB >> shift) + ((sumB >> shift) >> tail);
                    }

                    const int mx = blockWidth / 2 + x;
                    const int my = kBlockHeight / 2 + y;
                    int weight = window.m_Weights[my][mx];
                    if (weight == kUnstoredWeight)
                        weight = (window.m_Weights[my][mx - 1] + window.m_Weights[my][mx + 1] +
                                  window.m_Weights[my - 1][mx] + window.m_Weights[my + 1][mx] + 2) /
                                 4;
                    std::uint8_t out[4];
                    for (int c = 0; c < 4; ++c)
                        out[c] = std::uint8_t(((b[c] - a[c]) * weight + 8 * a[c]) >> 3);
                    if (window.m_PunchThrough[my][mx])
                        out[3] = 0;
                    destination[std::size_t(outY) * std::size_t(rowLength) + outX] =
                        ColorRGBA32(out[0], out[1], out[2], out[3]);
                }
            }
        }
    }
    return 1;
}
