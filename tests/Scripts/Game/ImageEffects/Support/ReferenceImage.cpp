/*
 * Does in plain C++ the arithmetic a GL pass does on textures, so that a test can work out the
 * picture it expects. LoadPng supplies input images, Sample reads them by GL's rules, the filter
 * and depth functions build on Sample and simple formulas, and FromPass runs such a formula over a
 * whole target. CompareImages then finds where the drawn picture differs most. The one shared
 * state is LoadPng's store of decoded pictures, which a mutex guards.
 */
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include "Runtime/Textures/ImageCodecs/ImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace EffectTests
{
Rgba operator+(Rgba x, Rgba y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}

Rgba operator-(Rgba x, Rgba y)
{
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}

Rgba operator*(float k, Rgba x)
{
    return {k * x.r, k * x.g, k * x.b, k * x.a};
}

// The factor is not clamped: t outside 0..1 goes on past x or y.
Rgba Lerp(Rgba x, Rgba y, float t)
{
    return x + t * (y - x);
}

// Negative sizes become 0, which gives an empty image. The pixel count reads m_Width and m_Height,
// so those must stay declared before m_Pixels.
ReferenceImage::ReferenceImage(int width, int height, Rgba fill)
    : m_Width(std::max(width, 0)), m_Height(std::max(height, 0)),
      m_Pixels(static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height), fill)
{
}

int ReferenceImage::Wrapped(int index, int size, SampleWrap wrap) const
{
    // The remainder in C++ keeps the sign of the index, hence the second step: for index -1 and
    // size 4 it is -1, then 3, the last texel. Clamping gives 0 instead. The size must be above 0,
    // which Sample ensures by returning early for an empty image.
    if (wrap == SampleWrap::kRepeat)
        return ((index % size) + size) % size;
    return std::clamp(index, 0, size - 1);
}

Rgba ReferenceImage::Sample(Uv uv, SampleFilter filter, SampleWrap wrap) const
{
    if (Empty())
        return Rgba();
    const float x = uv.u * static_cast<float>(m_Width);
    const float y = uv.v * static_cast<float>(m_Height);
    if (filter == SampleFilter::kNearest)
    {
        // Rounding down and not towards zero matters left of the image: -0.3 must become texel -1
        // for wrapping to work. At u = 1 on a width of 4 the index is 4, which clamps to 3 or
        // repeats to 0.
        const int i = static_cast<int>(std::floor(x));
        const int j = static_cast<int>(std::floor(y));
        return At(Wrapped(i, m_Width, wrap), Wrapped(j, m_Height, wrap));
    }
    // Bilinear: the four texels whose centres surround the point.
    const float fx = x - 0.5f;
    const float fy = y - 0.5f;
    // On a width of 4, u = 0.5 gives fx = 1.5, so texels 1 and 2 are mixed half and half. At u =
    // 0, fx is -0.5 and the texels are -1 and 0: clamping makes both texel 0, repeating mixes
    // texels 3 and 0.
    const int i0 = static_cast<int>(std::floor(fx));
    const int j0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(i0);
    const float ty = fy - static_cast<float>(j0);
    // Each neighbour is wrapped by itself and after the weights are taken, so a pair may span the
    // seam.
    const int ia = Wrapped(i0, m_Width, wrap);
    const int ib = Wrapped(i0 + 1, m_Width, wrap);
    const int ja = Wrapped(j0, m_Height, wrap);
    const int jb = Wrapped(j0 + 1, m_Height, wrap);
    const Rgba bottom = Lerp(At(ia, ja), At(ib, ja), tx);
    const Rgba top = Lerp(At(ia, jb), At(ib, jb), tx);
    return Lerp(bottom, top, ty);
}

// Sampling here gives back the texel itself: texel 1 of 4 lies at 0.375, where fx is 1 and the
// bilinear weight 0. The image must not be empty, as its size is the divisor.
Uv ReferenceImage::TexelCentre(int x, int y) const
{
    return {(static_cast<float>(x) + 0.5f) / static_cast<float>(m_Width),
            (static_cast<float>(y) + 0.5f) / static_cast<float>(m_Height)};
}

ReferenceImage ReferenceImage::FromPass(int width, int height, const std::function<Rgba(Uv)>& f)
{
    ReferenceImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.At(x, y) = f(image.TexelCentre(x, y));
    return image;
}

// Values outside 0..1 are clamped first, and halves round away from zero: 0.5 becomes 127.5, then
// 128 / 255, about 0.502. The image itself is not changed.
ReferenceImage ReferenceImage::Quantized8() const
{
    ReferenceImage out = *this;
    for (Rgba& pixel : out.m_Pixels)
        for (int c = 0; c < 4; ++c)
            pixel[c] = std::round(std::clamp(pixel[c], 0.0f, 1.0f) * 255.0f) / 255.0f;
    return out;
}

bool ReferenceImage::LoadPng(const std::string& path, ReferenceImage& image, std::string& error)
{
    // Most tests start from the same few pictures: each is decoded once per
    // program, and every caller gets its own copy.
    static std::mutex decodedLock;
    // Keyed by the path as given. Failed loads are not stored, so they are tried again, while a
    // file that changes after its first load is not read again.
    static std::map<std::string, ReferenceImage> decoded;
    {
        // The lock ends with this block, so decoding runs without it. Two threads may then decode
        // the same file at once, and emplace keeps the first result.
        std::lock_guard<std::mutex> lock(decodedLock);
        const auto found = decoded.find(path);
        if (found != decoded.end())
        {
            image = found->second;
            return true;
        }
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = path + ": cannot be read";
        return false;
    }
    // Read in one piece: byte by byte through stream iterators took a fifth
    // of the effect tests' time in this unoptimised code.
    std::ostringstream text;
    text << file.rdbuf();
    const std::string bytes = text.str();
    // The source only points into bytes, which must therefore outlive the Decode call below.
    MemoryByteSource source{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    PngDecoder decoder;
    decoder.SetSource(&source, &ReadMemoryByteSource);
    // The sizes are checked before the pixel buffer is sized from them.
    if (decoder.HasError() || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
    {
        error = path + ": not a PNG the loader reads";
        return false;
    }
    const int width = decoder.GetWidth();
    const int height = decoder.GetHeight();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 4);
    decoder.Decode(pixels.data(), width * 4, kDecodeBottomUp, kTexFormatRGBA32);
    if (decoder.HasError())
    {
        error = path + ": does not decode";
        return false;
    }
    // The caller's image is first touched here, so a failed load leaves it unchanged.
    image = ReferenceImage(width, height);
    for (std::size_t i = 0; i < image.m_Pixels.size(); ++i)
    {
        const std::uint8_t* p = &pixels[i * 4];
        image.m_Pixels[i] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    std::lock_guard<std::mutex> lock(decodedLock);
    decoded.emplace(path, image);
    return true;
}

float Luminance(Rgba c)
{
    // The weights add up to 1, so a grey keeps its value. Alpha plays no part.
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

Rgba Box4(const ReferenceImage& t, Uv uv)
{
    // Half a texel of the source, not of the target. When uv is a corner shared by four texels, as
    // in halving an image, the samples fall on their centres and the result is their plain mean.
    const float hx = 0.5f / static_cast<float>(t.Width());
    const float hy = 0.5f / static_cast<float>(t.Height());
    Rgba sum;
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
            sum = sum + t.Sample({uv.u + sx * hx, uv.v + sy * hy});
    return 0.25f * sum;
}

Rgba Bin7(const ReferenceImage& t, Uv uv, Uv d)
{
    // The weights add up to 64, so a flat image stays as it is. The step d is in texture
    // coordinates: (1 / width, 0) moves one texel along a row.
    constexpr float kWeights[7] = {1.0f, 6.0f, 15.0f, 20.0f, 15.0f, 6.0f, 1.0f};
    Rgba sum;
    for (int k = -3; k <= 3; ++k)
    {
        const float step = static_cast<float>(k);
        sum = sum + (kWeights[k + 3] / 64.0f) * t.Sample({uv.u + step * d.u, uv.v + step * d.v});
    }
    return sum;
}

Rgba Bin9(const ReferenceImage& t, Uv uv, Uv d)
{
    // These add up to 256, which again leaves a flat image unchanged.
    constexpr float kWeights[9] = {1.0f, 8.0f, 28.0f, 56.0f, 70.0f, 56.0f, 28.0f, 8.0f, 1.0f};
    Rgba sum;
    for (int k = -4; k <= 4; ++k)
    {
        const float step = static_cast<float>(k);
        sum = sum + (kWeights[k + 4] / 256.0f) * t.Sample({uv.u + step * d.u, uv.v + step * d.v});
    }
    return sum;
}

// Turns a stored depth into a fraction of the far distance: near / far at z = 0 and 1 at z = 1.
float Lin01(float z, const float zBufferParams[4])
{
    return 1.0f / (zBufferParams[0] * z + zBufferParams[1]);
}

// Gives the distance from the camera itself, from the near plane at z = 0 to the far plane at z =
// 1.
float LinEye(float z, const float zBufferParams[4])
{
    return 1.0f / (zBufferParams[2] * z + zBufferParams[3]);
}

// Both planes are divisors and must not be 0. Near 1 and far 100 give -99, 100, -0.99 and 1; a
// depth of 0.5 is then about 0.0198 in Lin01 and 1.98 in LinEye.
void ZBufferParamsFor(float nearPlane, float farPlane, float zBufferParams[4])
{
    const float farOverNear = farPlane / nearPlane;
    zBufferParams[0] = 1.0f - farOverNear;
    zBufferParams[1] = farOverNear;
    zBufferParams[2] = (1.0f - farOverNear) / farPlane;
    zBufferParams[3] = farOverNear / farPlane;
}

Rgba BlendSrcAlphaRgbOnly(Rgba source, Rgba destination)
{
    // The source's alpha serves only as the weight: at 0.25, a source of 1 over 0.2 gives 0.4.
    const float a = source.a;
    return {a * source.r + (1.0f - a) * destination.r, a * source.g + (1.0f - a) * destination.g,
            a * source.b + (1.0f - a) * destination.b, destination.a};
}

std::string ImageComparison::Describe() const
{
    // With an error set, no pixel was compared and the position is still -1.
    if (!error.empty())
        return error;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "worst %.5f at (%d, %d) channel %d: expected (%.4f %.4f %.4f %.4f) got (%.4f "
                  "%.4f %.4f %.4f)",
                  worst, x, y, channel, expected.r, expected.g, expected.b, expected.a, actual.r,
                  actual.g, actual.b, actual.a);
    return text;
}

ImageComparison CompareImages(const ReferenceImage& expected, const ReferenceImage& actual,
                              int channels)
{
    ImageComparison result;
    // Two empty images count as an error as well, so that a comparison of nothing cannot pass
    // Within.
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height() ||
        expected.Empty())
    {
        result.error = "sizes differ: expected " + std::to_string(expected.Width()) + "x" +
                       std::to_string(expected.Height()) + ", got " +
                       std::to_string(actual.Width()) + "x" + std::to_string(actual.Height());
        // Set for callers that look at worst without reading the error.
        result.worst = 1.0f;
        return result;
    }
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            for (int c = 0; c < channels; ++c)
            {
                const float difference = std::fabs(expected.At(x, y)[c] - actual.At(x, y)[c]);
                // The test on x takes the very first channel whatever its difference, so equal
                // images still report a real position. After that only a larger difference
                // replaces it, so the first of equals stays.
                if (difference > result.worst || result.x < 0)
                {
                    result.worst = difference;
                    result.x = x;
                    result.y = y;
                    result.channel = c;
                    result.expected = expected.At(x, y);
                    result.actual = actual.At(x, y);
                }
            }
    return result;
}
} // namespace EffectTests
