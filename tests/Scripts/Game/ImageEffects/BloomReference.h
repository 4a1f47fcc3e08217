// The bloom's frame computed in plain C++ from its source image, as its
// graph draws it: every temporary an 8-bit (or, with HDR, unrounded) image
// of its size read bilinearly, the flares of its mode, the composite.
// Shared by the component tests and the showcase player test.
#pragma once

#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace EffectTests
{
// The bloom image with its flares added, as the effect builds them on
// the quarter-size temporaries.
inline ReferenceImage
BloomWithFlares(const Kelvandor::ImageEffects::Bloom& bloom, ReferenceImage b, float aspect,
                const ReferenceImage* flareMask,
                const std::function<ReferenceImage(int, int, const std::function<Rgba(Uv)>&)>& pass)
{
    // The image comes in at quarter size, and each pass below keeps that size. The caller's pass
    // function does the storing, so rounding to 8 bits or keeping full values is decided there.
    const int w = b.Width();
    const int h = b.Height();
    // Alpha goes through untouched; the index lets a caller pick a per-channel factor.
    const auto perChannel = [](Rgba c, const std::function<float(int, float)>& f) {
        return Rgba{f(0, c.r), f(1, c.g), f(2, c.b), c.a};
    };
    const float colours[4][3] = {{bloom.flareColorA.r, bloom.flareColorA.g, bloom.flareColorA.b},
                                 {bloom.flareColorB.r, bloom.flareColorB.g, bloom.flareColorB.b},
                                 {bloom.flareColorC.r, bloom.flareColorC.g, bloom.flareColorC.b},
                                 {bloom.flareColorD.r, bloom.flareColorD.g, bloom.flareColorD.b}};
    // BlendFlares (from, onto): four tinted ghosts added.
    const auto blendFlares = [&](const ReferenceImage& from, const ReferenceImage& onto)
    {
        // A ghost samples at a scaled distance from the centre: negative scales mirror it, and
        // scales below 1 in size enlarge it. At u = 0.7 the four samples fall at 0.3, 0.4, 0.6 and
        // 0.8.
        const float scales[4] = {-1.0f, -0.5f, 0.5f, 1.5f};
        return pass(w, h,
                    [&](Uv uv)
                    {
                        // Alpha stays that of the image drawn onto. It has no effect on the final
                        // frame, whose composite keeps the source's alpha.
                        Rgba out = onto.Sample(uv);
                        for (int k = 0; k < 4; ++k)
                        {
                            const Rgba g = from.Sample({0.5f + (uv.u - 0.5f) * scales[k],
                                                        0.5f + (uv.v - 0.5f) * scales[k]});
                            for (int ch = 0; ch < 3; ++ch)
                                out[ch] += colours[k][ch] * bloom.flareIntensity * g[ch];
                        }
                        return out;
                    });
    };
    // Masking needs both the component's mask and the caller's image of it. An image passed while
    // the component has no mask is ignored.
    const ReferenceImage* mask = bloom.flareMask != nullptr ? flareMask : nullptr;
    // Reads through mask, so it may be called only where mask is known not to be null.
    const auto masked = [&](const ReferenceImage& from)
    {
        return pass(w, h,
                    [&](Uv uv)
                    {
                        const Rgba c = from.Sample(uv);
                        const Rgba m = mask->Sample(uv);
                        return Rgba{c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a};
                    });
    };
    // Any mode but 0 draws streaks and returns from inside this block; mode 0 falls through to the
    // ghosts below.
    if (bloom.flareMode != 0)
    {
        // The angle is in radians and gives the direction shared by the stretch taps and the
        // streak blur.
        const float c = std::cos(bloom.flareRotation);
        const float s = std::sin(bloom.flareRotation);
        ReferenceImage a =
            pass(w, h,
                 [&](Uv uv)
                 {
                     return perChannel(b.Sample(uv), [&](int, float v)
                                       { return std::max(v - bloom.flareThreshold, 0.0f); });
                 });
        // The alpha of colour A acts as a further strength for the streaks. The ghosts use the
        // colours without their alpha.
        const float tintScale = bloom.flareColorA.a * bloom.flareIntensity;
        const float tint[3] = {bloom.flareColorA.r * tintScale, bloom.flareColorA.g * tintScale,
                               bloom.flareColorA.b * tintScale};
        ReferenceImage f = pass(
            w, h,
            [&](Uv uv)
            {
                const Rgba x = a.Sample(uv);
                const float g = Luminance(x);
                // Saturation mixes from grey to the colour itself: with a luminance of 0.4, a
                // channel of 0.6 and a saturation of 0.5, the result is 0.5 before the tint.
                return perChannel(x, [&](int ch, float v)
                                  { return (g + (v - g) * bloom.flareSaturation) * tint[ch]; });
            });
        // The stretch width enters here and again as the width argument, so the reach grows with
        // its square. At width 8 and aspect 1, k is 1/64 and the outermost tap of the first pass
        // lies 0.0625 away.
        const float k = bloom.flareStretchWidth / aspect / 512.0f;
        const auto stretch = [&](const ReferenceImage& from, float width)
        {
            return pass(w, h,
                        [&](Uv uv)
                        {
                            Rgba out = from.Sample(uv);
                            // Seven taps along the streak keep the brightest value per channel,
                            // which draws highlights out without dimming them. Alpha stays that of
                            // the centre.
                            for (int j = -3; j <= 3; ++j)
                            {
                                const Rgba x = from.Sample({uv.u + j * c * k * width / 6.0f,
                                                            uv.v + j * s * k * width / 6.0f});
                                for (int ch = 0; ch < 3; ++ch)
                                    out[ch] = std::max(out[ch], x[ch]);
                            }
                            return out;
                        });
        };
        // Each pass doubles the width of the one before and reads its result, so the order
        // matters. The outcome lands in a.
        a = stretch(f, bloom.flareStretchWidth);
        f = stretch(a, bloom.flareStretchWidth * 2.0f);
        a = stretch(f, bloom.flareStretchWidth * 4.0f);
        const float m = bloom.flareStretchWidth * 2.0f / aspect / 512.0f;
        // Both blurs of a pair run along the streak, not across it. A pair ends in a, so zero
        // iterations leave the stretched image in place for the steps below.
        for (int j = 0; j < bloom.flareBlurIterations; ++j)
        {
            f = pass(w, h, [&](Uv uv) { return Bin7(a, uv, {c * m, s * m}); });
            a = pass(w, h, [&](Uv uv) { return Bin7(f, uv, {c * m, s * m}); });
        }
        if (bloom.flareMode != 1)
        {
            // The mask dims what the ghosts are taken from; the streaks they are added onto stay
            // unmasked.
            f = mask != nullptr ? masked(a) : a;
            a = blendFlares(f, a);
        }
        return pass(w, h, [&](Uv uv) { return b.Sample(uv) + a.Sample(uv); });
    }
    ReferenceImage f =
        pass(w, h,
             [&](Uv uv)
             {
                 return perChannel(b.Sample(uv), [&](int, float v)
                                   { return std::max(v - bloom.flareThreshold, 0.0f); });
             });
    // Ghosts get one vertical and one horizontal blur at an offset of 1.5 texels. Quality 0 goes
    // on with the raw thresholded image.
    if (bloom.quality >= 1)
    {
        const ReferenceImage a = pass(w, h, [&](Uv uv) { return Bin7(f, uv, {0.0f, 1.5f / h}); });
        f = pass(w, h, [&](Uv uv) { return Bin7(a, uv, {1.5f / w, 0.0f}); });
    }
    if (mask != nullptr)
        f = masked(f);
    // Unlike the streaks, ghosts are added straight onto the bloom, so no separate adding pass
    // follows.
    return blendFlares(f, b);
}

// The same graph computed in plain C++ from the source image: every
// temporary an 8-bit (or, with HDR, unrounded) image of
// its size, read bilinearly.
inline ReferenceImage BloomReference(const Kelvandor::ImageEffects::Bloom& bloom,
                                     const ReferenceImage& source, bool hdr,
                                     const ReferenceImage* flareMask = nullptr)
{
    // Rounding after each pass, not once at the end, lets the errors build up as they do in 8-bit
    // temporaries.
    const auto store = [hdr](const ReferenceImage& image)
    { return hdr ? image : image.Quantized8(); };
    const auto pass = [&](int width, int height, const std::function<Rgba(Uv)>& f)
    { return store(ReferenceImage::FromPass(width, height, f)); };
    const auto copy = [&](const ReferenceImage& from, int width, int height)
    { return pass(width, height, [&](Uv uv) { return from.Sample(uv); }); };
    const int w = source.Width();
    const int h = source.Height();
    ReferenceImage a;
    if (bloom.quality >= 1)
    {
        const ReferenceImage d = pass(w / 2, h / 2, [&](Uv uv) { return Box4(source, uv); });
        const ReferenceImage q = pass(w / 4, h / 4, [&](Uv uv) { return Box4(d, uv); });
        // A copy at the same size, kept so that the passes match the effect's graph one for one.
        a = copy(q, w / 4, h / 4);
    }
    else
    {
        // The lower quality halves twice with single bilinear samples in place of the four-sample
        // box.
        a = copy(copy(source, w / 2, h / 2), w / 4, h / 4);
    }
    const float t[3] = {bloom.threshold * bloom.thresholdColor.r,
                        bloom.threshold * bloom.thresholdColor.g,
                        bloom.threshold * bloom.thresholdColor.b};
    ReferenceImage b = pass(w / 4, h / 4,
                            [&](Uv uv)
                            {
                                Rgba c = a.Sample(uv);
                                for (int ch = 0; ch < 3; ++ch)
                                    c[ch] = std::max(c[ch] - t[ch], 0.0f);
                                return c;
                            });
    // Taken from the full-size source, since integer division can change the ratio of the small
    // images.
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    // The count is used without a clamp. The effect writes its clamped value back to the field, so
    // call this after the frame has been drawn.
    for (int i = 0; i < bloom.blurIterations; ++i)
    {
        // The spread grows by a quarter per iteration: a blurSpread of 24 gives 24, 30, 36. On a
        // 32-texel image, 24/512 is 1.5 texels.
        const float spread = (static_cast<float>(i) * 0.25f + 1.0f) * bloom.blurSpread;
        const ReferenceImage blurred = b;
        const ReferenceImage across = pass(w / 4, h / 4,
                                           [&](Uv uv) {
                                               return Bin7(blurred, uv, {0.0f, spread / 512.0f});
                                           });
        b = pass(w / 4, h / 4,
                 [&](Uv uv) {
                     // Dividing by the aspect makes the horizontal step as long on screen as the
                     // vertical one.
                     return Bin7(across, uv, {spread / aspect / 512.0f, 0.0f});
                 });
        if (bloom.quality >= 1)
        {
            const ReferenceImage kept = a;
            // The first blur replaces the downsampled source in a; later ones keep the brighter
            // value per channel, alpha included.
            a = i == 0 ? b
                       : pass(w / 4, h / 4,
                              [&](Uv uv)
                              {
                                  const Rgba x = kept.Sample(uv);
                                  const Rgba y = b.Sample(uv);
                                  return Rgba{std::max(x.r, y.r), std::max(x.g, y.g),
                                              std::max(x.b, y.b), std::max(x.a, y.a)};
                              });
        }
    }
    // At least one iteration must have run, or a would still be the downsampled source without its
    // threshold.
    if (bloom.quality >= 1)
        b = copy(a, w / 4, h / 4);
    if (bloom.flareIntensity > 0.0f)
        b = BloomWithFlares(bloom, b, aspect, flareMask, pass);
    if (bloom.quality >= 1)
        b = copy(b, w / 2, h / 2);
    // HDR forces the adding composite whatever compositePass says, because the screen formula
    // clamps the bloom to 1.
    const int finalPass = hdr ? 1 : bloom.compositePass;
    return ReferenceImage::FromPass(
        w, h,
        [&](Uv uv)
        {
            const Rgba c = b.Sample(uv);
            const Rgba s = source.Sample(uv);
            Rgba out = s;
            // With a source of 0.5 and a scaled bloom of 0.5, adding gives 1.0 and screening gives
            // 0.75. The result is left unrounded, so a caller comparing with an 8-bit target
            // quantizes it.
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = finalPass == 1
                              ? s[ch] + c[ch] * bloom.intensity
                              : 1.0f - (1.0f - s[ch]) *
                                           (1.0f - std::clamp(c[ch] * bloom.intensity, 0.0f, 1.0f));
            return out;
        });
}
} // namespace EffectTests
