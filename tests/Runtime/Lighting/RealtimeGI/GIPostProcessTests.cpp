// Dilation into empty texels and 2 x 2 downsampling of RGBA8 GI images, on
// small hand-made images.
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIAlbedoRendering.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Texel = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> Pack(const std::vector<Texel>& texels)
{
    std::vector<std::uint8_t> bytes;
    for (const Texel& t : texels)
        bytes.insert(bytes.end(), t.begin(), t.end());
    return bytes;
}

Texel At(const std::vector<std::uint8_t>& bytes, int width, int x, int y)
{
    const std::size_t o = (static_cast<std::size_t>(y) * width + x) * 4;
    return {bytes[o], bytes[o + 1], bytes[o + 2], bytes[o + 3]};
}
} // namespace

TEST(GIPostProcess, DilationAveragesQualifyingNeighboursByAlpha)
{
    const Texel e{0, 0, 0, 0};
    const Texel red{255, 0, 0, 255};
    const Texel blue{0, 0, 255, 255};
    const Texel halfGreen{0, 255, 0, 51}; // alpha 0.2
    const Texel keep{9, 9, 9, 0};         // what the output held before
    struct Case
    {
        const char* name;
        std::vector<Texel> image; // 3 x 3
        std::vector<std::uint32_t> ids;
        int x, y;
        Texel expected;
    };
    const std::vector<Case> cases = {
        // Inner texel: all eight neighbours count.
        {"inner", {red, red, red, red, e, blue, blue, blue, blue}, {}, 1, 1, {127, 0, 127, 255}},
        // Corner (0, 0): three neighbours, one of them empty; n = 2.
        {"corner", {e, red, e, blue, e, e, e, e, e}, {}, 0, 0, {127, 0, 127, 255}},
        // Edge (1, 0): five neighbours; red weighted 1, green 0.2; alpha (1.2) / 2.
        {"edge", {red, e, halfGreen, e, e, e, red, red, red}, {}, 1, 0, {212, 42, 0, 153}},
        // Different IDs: only the texel's own chart counts.
        {"ids", {red, e, blue, e, e, e, e, e, e}, {1, 2, 2, 1, 1, 1, 1, 1, 1}, 1, 0, blue},
        // No same-ID neighbour: the output keeps its texel.
        {"no neighbour", {red, e, e, e, e, e, e, e, e}, {1, 2, 2, 2, 2, 2, 2, 2, 2}, 1, 0, keep},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> current = Pack(c.image);
        std::vector<std::uint8_t> output = Pack(std::vector<Texel>(9, keep));
        DilateGIImage(current.data(), output.data(), 3, 3, c.ids.empty() ? nullptr : c.ids.data());
        EXPECT_EQ(At(output, 3, c.x, c.y), c.expected) << c.name;
        // Texels with alpha are copied unchanged.
        for (int i = 0; i < 9; ++i)
        {
            if (c.image[i][3] != 0)
            {
                EXPECT_EQ(At(output, 3, i % 3, i / 3), c.image[i]) << c.name << " texel " << i;
            }
        }
    }
}

TEST(GIPostProcess, DownsamplingPacksRowsAndTheDestinationHalvesPerStep)
{
    // 64 x 64 with one step: 32 x 32, each texel the shifted sum of its block.
    const int size = 64;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(static_cast<std::size_t>(y) * size + x) * 4 + c] =
                    static_cast<std::uint8_t>((x + 3 * y + 50 * c) & 0xFF);
    ImageReference image(size, size, size * 4, kTexFormatRGBA32, pixels.data());
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(32 * 32 * 4) + 4, 0xEE);
    PostProcessGIImage(image, 1, 0, destination.data(), nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += pixels[(static_cast<std::size_t>(2 * y + k / 2) * size + 2 * x + k % 2) *
                                      4 +
                                  c];
                ASSERT_EQ(destination[(static_cast<std::size_t>(y) * 32 + x) * 4 + c], sum >> 2)
                    << x << "," << y << " channel " << c;
            }
    // Nothing is written past 32 x 32 texels.
    EXPECT_EQ(destination[32 * 32 * 4], 0xEE);

    // A large image (heap scratch) dilated twice then halved twice: a lone
    // texel spreads two rings, and 128 x 96 becomes 32 x 24.
    const int w = 128, h = 96;
    std::vector<std::uint8_t> big(static_cast<std::size_t>(w * h * 4), 0);
    const std::size_t lone = (static_cast<std::size_t>(40) * w + 40) * 4;
    big[lone] = 200;
    big[lone + 3] = 255;
    ImageReference bigImage(w, h, w * 4, kTexFormatRGBA32, big.data());
    std::vector<std::uint8_t> small(static_cast<std::size_t>(32 * 24 * 4), 0);
    PostProcessGIImage(bigImage, 2, 2, small.data(), nullptr);
    // The 5 x 5 spread around (40, 40) covers blocks (9..10, 9..10) of 4 x 4.
    EXPECT_GT(At(small, 32, 10, 10)[3], 0);
    EXPECT_EQ(At(small, 32, 0, 0), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(At(small, 32, 20, 20), (Texel{0, 0, 0, 0}));
}
