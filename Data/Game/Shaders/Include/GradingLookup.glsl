// The look-up of a colour through a lookup strip of size N (its height): N
// slices of N x N side by side, slice = blue, column = red, row = green.
// Always from the top level: neighbouring fragments look up far-apart
// texels, which would otherwise pick a blurred smaller level.
highp vec3 GradingSlice(highp sampler2D strip, highp vec3 s, highp float slice, highp float n)
{
    return textureLod(strip, vec2((slice * n + s.r + 0.5) / (n * n), (s.g + 0.5) / n), 0.0).rgb;
}

// Between neighbouring slices linearly (the blending form) or from the
// nearest slice.
highp vec3 GradingLookup(highp sampler2D strip, highp vec3 x, bool blendSlices)
{
    highp float n = float(textureSize(strip, 0).y);
    highp vec3 s = clamp(x, 0.0, 1.0) * (n - 1.0);
    if (!blendSlices)
        return GradingSlice(strip, s, floor(s.b + 0.5), n);
    highp float b0 = floor(s.b);
    highp float b1 = min(b0 + 1.0, n - 1.0);
    return mix(GradingSlice(strip, s, b0, n), GradingSlice(strip, s, b1, n), s.b - b0);
}
