// Float RGBA images and the sampling rules of GL, for computing what an
// image-effect pass must draw in plain C++: texel centres at (i + 0.5) / size,
// clamp and repeat wrapping, nearest and bilinear filtering. Row 0 is the
// bottom row (texture coordinate v = 0), as GL reads back. Also the shared
// functions of the effect shaders (written apart from the GLSL, from their
// definitions), the blend the accumulation uses, and a comparison that
// reports the worst pixel.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace EffectTests
{
// The two input images no one here wrote (Debian glmark2-data).
inline constexpr const char* kCratePng = "/usr/share/glmark2/textures/crate-base.png";
inline constexpr const char* kEffect2dPng = "/usr/share/glmark2/textures/effect-2d.png";

// The tolerance of every 8-bit pixel comparison: two steps of 255.
inline constexpr float kTolerance = 2.0f / 255.0f;

struct Rgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    float& operator[](int channel)
    {
        return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a;
    }
    float operator[](int channel) const
    {
        return channel == 0 ? r : channel == 1 ? g : channel == 2 ? b : a;
    }
};

Rgba operator+(Rgba x, Rgba y);
Rgba operator-(Rgba x, Rgba y);
Rgba operator*(float k, Rgba x);
Rgba Lerp(Rgba x, Rgba y, float t);

enum class SampleFilter
{
    kNearest,
    kBilinear,
};

enum class SampleWrap
{
    kClamp,
    kRepeat,
};

struct Uv
{
    float u = 0.0f;
    float v = 0.0f;
};

class ReferenceImage
{
public:
    ReferenceImage() = default;
    ReferenceImage(int width, int height, Rgba fill = Rgba());

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    bool Empty() const { return m_Width == 0 || m_Height == 0; }
    Rgba& At(int x, int y) { return m_Pixels[Index(x, y)]; }
    const Rgba& At(int x, int y) const { return m_Pixels[Index(x, y)]; }
    const std::vector<Rgba>& Pixels() const { return m_Pixels; }

    // A texture read at uv with the texture's filter and wrap.
    Rgba Sample(Uv uv, SampleFilter filter = SampleFilter::kBilinear,
                SampleWrap wrap = SampleWrap::kClamp) const;
    // The texture coordinate of texel (x, y)'s centre on an image of this size.
    Uv TexelCentre(int x, int y) const;

    // The image of f at every texel centre of a width x height target: what a
    // full-screen pass computing f draws.
    static ReferenceImage FromPass(int width, int height, const std::function<Rgba(Uv)>& f);
    // Every channel rounded to the nearest of 256 levels, as an 8-bit
    // texture stores it.
    ReferenceImage Quantized8() const;

    // A PNG decoded by the engine's PNG loader, bottom row first; false with
    // the reason when the file is missing or does not decode.
    static bool LoadPng(const std::string& path, ReferenceImage& image, std::string& error);

private:
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Width) +
               static_cast<std::size_t>(x);
    }
    int Wrapped(int index, int size, SampleWrap wrap) const;

    int m_Width = 0;
    int m_Height = 0;
    std::vector<Rgba> m_Pixels;
};

// The shared functions of the effect shaders. S is ReferenceImage::Sample with
// the image's bilinear clamp.
float Luminance(Rgba c);
// Mean of four samples at uv + (+-0.5, +-0.5) texels of t.
Rgba Box4(const ReferenceImage& t, Uv uv);
// Sum over k = -3..3 of w_k S(t, uv + k d), w = (1, 6, 15, 20, 15, 6, 1) / 64.
Rgba Bin7(const ReferenceImage& t, Uv uv, Uv d);
// Sum over k = -4..4 of C(8, k + 4) / 256 S(t, uv + k d).
Rgba Bin9(const ReferenceImage& t, Uv uv, Uv d);
// zBufferParams as the engine sets _ZBufferParams.
float Lin01(float z, const float zBufferParams[4]);
float LinEye(float z, const float zBufferParams[4]);
// _ZBufferParams for a camera's near and far planes.
void ZBufferParamsFor(float nearPlane, float farPlane, float zBufferParams[4]);

// Blend SrcAlpha OneMinusSrcAlpha with ColorMask RGB: the target's rgb
// becomes a s + (1 - a) d, its alpha stays.
Rgba BlendSrcAlphaRgbOnly(Rgba source, Rgba destination);

struct ImageComparison
{
    float worst = 0.0f;
    int x = -1;
    int y = -1;
    int channel = -1;
    Rgba expected;
    Rgba actual;
    std::string error;

    bool Within(float tolerance) const { return error.empty() && worst <= tolerance; }
    // "worst 0.0123 at (x, y) channel c: expected (...) got (...)".
    std::string Describe() const;
};

// The largest per-channel difference over every pixel (and where it is);
// `channels` 3 leaves alpha out.
ImageComparison CompareImages(const ReferenceImage& expected, const ReferenceImage& actual,
                              int channels = 4);
} // namespace EffectTests
