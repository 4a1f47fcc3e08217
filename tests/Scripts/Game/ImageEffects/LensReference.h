// Per-pixel references of the lens and film passes, written from their
// formulas: the antialiasing filters, the tilt-shift blur and composite, the
// vignette and the aberrations, and the grain weight. S is the image's
// bilinear clamped read; px its texel size.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>
#include <cmath>

namespace EffectTests
{
// Recomputes on the CPU, one pixel at a time, the colours the lens and film passes are expected to
// give. Each function takes an image and a uv, or colours already read, and returns its result
// without keeping state. The antialiasing modes start from one five-texel gather, whose luminances
// decide where an edge lies. The tilt-shift blur leaves its circle of confusion in alpha, and the
// composite uses that alpha as its mixing factor, so the two must be run in that order.
struct Neighbours
{
    Rgba c, n, s, e, w;
    float range = 0.0f;
};

// North is towards larger v. The range is the largest minus the smallest of the five luminances,
// so a flat area gives 0.
inline Neighbours NeighboursAt(const ReferenceImage& t, Uv uv)
{
    const float px = 1.0f / static_cast<float>(t.Width());
    const float py = 1.0f / static_cast<float>(t.Height());
    Neighbours k{t.Sample(uv), t.Sample({uv.u, uv.v + py}), t.Sample({uv.u, uv.v - py}),
                 t.Sample({uv.u + px, uv.v}), t.Sample({uv.u - px, uv.v})};
    const float l[5] = {Luminance(k.c), Luminance(k.n), Luminance(k.s), Luminance(k.e),
                        Luminance(k.w)};
    k.range = *std::max_element(l, l + 5) - *std::min_element(l, l + 5);
    return k;
}

inline Rgba WithAlpha(Rgba c, float a)
{
    c.a = a;
    return c;
}

struct AntialiasingParams
{
    // Mode 1 uses a1 as absolute and a2 as relative threshold, with a3 as blend gain; mode 4 uses
    // a4 as threshold and a5 as gradient gain.
    float a1 = 0.05f, a2 = 0.2f, a3 = 4.0f, a4 = 0.2f, a5 = 18.0f;
    // Added to the luminance measures the filters' edge decisions compare,
    // to compute either side of a decision the device's filtered reads can
    // tip.
    float bias = 0.0f;
};

// Mode `mode`'s filter, pass `pass`, at uv of t.
inline Rgba AntialiasOf(const ReferenceImage& t, Uv uv, int mode, int pass,
                        const AntialiasingParams& p)
{
    const float px = 1.0f / static_cast<float>(t.Width());
    const float py = 1.0f / static_cast<float>(t.Height());
    const Neighbours k = NeighboursAt(t, uv);
    const Rgba c = k.c;
    switch (mode)
    {
    case 0:
        return k.range + p.bias >= 0.125f ? WithAlpha(0.2f * (c + k.n + k.s + k.e + k.w), c.a) : c;
    case 1:
    {
        const float lc = Luminance(c), ln = Luminance(k.n), ls = Luminance(k.s),
                    le = Luminance(k.e), lw = Luminance(k.w);
        const float lmax = std::max({lc, ln, ls, le, lw});
        // The larger threshold wins: with the defaults, a brightest neighbour of 1 needs a range
        // of 0.2, while below 0.25 the floor of 0.05 rules.
        if (k.range + p.bias < std::max(p.a1, p.a2 * lmax))
            return c;
        // Compares second differences: a stronger bend between north and south means the edge runs
        // horizontally, so the blend goes across it. A positive bias favours north and south.
        const Rgba along = std::fabs(ln + ls - 2.0f * lc) + p.bias >= std::fabs(le + lw - 2.0f * lc)
                               ? 0.5f * (k.n + k.s)
                               : 0.5f * (k.e + k.w);
        return WithAlpha(Lerp(c, along, std::clamp(k.range * p.a3, 0.0f, 1.0f) * 0.5f), c.a);
    }
    case 2:
        return WithAlpha(0.5f * (t.Sample({uv.u + 0.5f * px, uv.v + 0.5f * py}) +
                                 t.Sample({uv.u - 0.5f * px, uv.v - 0.5f * py})),
                         c.a);
    case 3:
    {
        Rgba sum;
        // At a texel centre these taps give the centre texel 0.75 x 0.75 = 0.5625 of the weight.
        for (const float dx : {-0.25f, 0.25f})
            for (const float dy : {-0.25f, 0.25f})
                sum = sum + t.Sample({uv.u + dx * px, uv.v + dy * py});
        return WithAlpha(0.25f * sum, c.a);
    }
    case 4:
    {
        // The luminance gradient turned by 90 degrees, so the taps below step along the edge and
        // not across it.
        const float tx = (Luminance(k.n) - Luminance(k.s)) * p.a5;
        const float ty = (Luminance(k.w) - Luminance(k.e)) * p.a5;
        // The bias is a luminance, so it takes the same gain as tx and ty.
        const bool edge = std::sqrt(tx * tx + ty * ty) + p.bias * p.a5 >= p.a4;
        if (pass == 1)
        {
            const float m = edge ? 1.0f : 0.0f;
            return Rgba{m, m, m, c.a};
        }
        if (!edge)
            return c;
        const float dx = std::clamp(tx, -1.0f, 1.0f) * px;
        const float dy = std::clamp(ty, -1.0f, 1.0f) * py;
        return WithAlpha(0.25f * (2.0f * c + t.Sample({uv.u + dx, uv.v + dy}) +
                                  t.Sample({uv.u - dx, uv.v - dy})),
                         c.a);
    }
    case 5:
        return k.range + p.bias >= 0.125f
                   ? WithAlpha(0.125f * (4.0f * c + k.n + k.s + k.e + k.w), c.a)
                   : c;
    default:
        // Pass 0 stores the edge strength in alpha, full from a range of 0.25; pass 1 expects it
        // there and mixes in at most half of the neighbours' mean.
        if (pass == 0)
            return WithAlpha(c, std::clamp(k.range * 4.0f, 0.0f, 1.0f));
        if (pass == 1)
            return WithAlpha(Lerp(c, 0.25f * (k.n + k.s + k.e + k.w), c.a * 0.5f), c.a);
        return Rgba{c.a, c.a, c.a, c.a};
    }
}

// Tilt-shift blur pass `pass` (0-5) at uv of t: rgb the mean of the centre
// and its taps, alpha the circle of confusion.
inline Rgba TiltShiftBlurOf(const ReferenceImage& t, Uv uv, int pass, float areaSize,
                            float blurLimit)
{
    const float du = 2.0f * uv.u - 1.0f;
    const float dv = 2.0f * uv.v - 1.0f;
    // Even passes blur by distance from the horizontal middle line, odd ones by distance from the
    // centre.
    const float d = pass % 2 == 0 ? std::fabs(dv) : std::sqrt(du * du + dv * dv);
    // The floor keeps a zero areaSize from dividing by zero. With d = 0.5 and areaSize = 0.5 the
    // result is 0.5.
    const float coc = std::clamp(d * d / std::max(areaSize, 0.0001f), 0.0f, 1.0f);
    const float rx = coc * blurLimit / static_cast<float>(t.Width());
    const float ry = coc * blurLimit / static_cast<float>(t.Height());
    Rgba sum = t.Sample(uv);
    int count = 1;
    const auto tap = [&](float ox, float oy)
    {
        sum = sum + t.Sample({uv.u + ox, uv.v + oy});
        ++count;
    };
    const auto ring = [&](float scale)
    {
        for (int i = 0; i < 8; ++i)
        {
            const float angle = static_cast<float>(i) * 3.14159265f / 4.0f;
            tap(scale * rx * std::cos(angle), scale * ry * std::sin(angle));
        }
    };
    // Each pair of passes shares a tap pattern: 5, 9 or 17 reads with the centre.
    switch (pass / 2)
    {
    case 0:
        tap(rx, 0.0f);
        tap(-rx, 0.0f);
        tap(0.0f, ry);
        tap(0.0f, -ry);
        break;
    case 1:
        ring(1.0f);
        break;
    default:
        ring(1.0f);
        ring(0.5f);
        break;
    }
    return WithAlpha((1.0f / static_cast<float>(count)) * sum, coc);
}

inline Rgba TiltShiftCompositeOf(Rgba c, Rgba blurred)
{
    return WithAlpha(Lerp(c, blurred, blurred.a), c.a);
}

inline Rgba VignetteOf(Rgba c, Rgba blurred, Uv uv, float intensity, float edgeBlur)
{
    const float x = uv.u - 0.5f;
    const float y = uv.v - 0.5f;
    // Reaches 1 in the corners and 0.5 at the middle of each side.
    const float r2 = std::min(1.0f, 2.0f * (x * x + y * y));
    const Rgba mixed = Lerp(c, blurred, std::clamp(r2 * edgeBlur, 0.0f, 1.0f));
    return WithAlpha((1.0f - std::clamp(r2 * intensity, 0.0f, 1.0f)) * mixed, c.a);
}

// Aberration pass 1 (simple) or 2 (spread) at uv of t.
inline Rgba AberrationOf(const ReferenceImage& t, Uv uv, int pass, float chromatic, float secondary,
                         float spread, float falloff)
{
    const Rgba c = t.Sample(uv);
    const float x = uv.u - 0.5f;
    const float y = uv.v - 0.5f;
    if (pass == 1)
    {
        // Only red moves: at u = 1 a chromatic of 5 reads it 0.025 nearer the centre.
        const float k = chromatic * 0.01f;
        return Rgba{t.Sample({uv.u - x * k, uv.v - y * k}).r, c.g, c.b, c.a};
    }
    // The tiny floor keeps a zero falloff from dividing by zero.
    const float a = std::clamp((x * x + y * y) / std::max(1.1754944e-38f, falloff), 0.0f, 1.0f);
    const float ox = x * a * 0.01f;
    const float oy = y * a * 0.01f;
    float red = 0.0f;
    float blue = 0.0f;
    for (int k = 1; k <= 3; ++k)
    {
        // Red and blue step in opposite directions when chromatic and secondary share a sign.
        const float kr = static_cast<float>(k) * -spread * chromatic;
        const float kb = static_cast<float>(k) * spread * secondary;
        red += t.Sample({uv.u + ox * kr, uv.v + oy * kr}).r;
        blue += t.Sample({uv.u + ox * kb, uv.v + oy * kb}).b;
    }
    return Rgba{red / 3.0f, c.g, blue / 3.0f, c.a};
}

// The grain's brightness weight of colour c: mid grey m, intensities
// (overall, dark, light).
inline float GrainWeightOf(Rgba c, float midGrey, float overall, float dark, float light)
{
    const float l = Luminance(c);
    // Grows from 0 at midGrey to 1 at black or white; for midGrey 0.2, both 0.1 and 0.6 give 0.5.
    // midGrey must stay below 1.
    const float t = l < midGrey ? 1.0f - l / midGrey : (l - midGrey) / (1.0f - midGrey);
    return overall + t * (l < midGrey ? dark : light);
}
} // namespace EffectTests
