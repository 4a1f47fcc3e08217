// Functions the image-effect passes share (samplers at medium precision, so
// half-float images keep values past 1). The test support holds a C++ twin
// of each, written apart, that the pixel tests compare against.
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;

// Luminance with the broadcast weights.
mediump float L(mediump vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// The mean of four samples half a texel off each way: an exact 2 x 2 mean
// when the target is half the size of t.
mediump vec4 Box4(mediump sampler2D t, highp vec2 uv)
{
    highp vec2 h = 0.5 / vec2(textureSize(t, 0));
    return 0.25 * (texture(t, uv + vec2(-h.x, -h.y)) + texture(t, uv + vec2(h.x, -h.y)) +
                   texture(t, uv + vec2(-h.x, h.y)) + texture(t, uv + vec2(h.x, h.y)));
}

// Seven binomial taps along d: weights (1, 6, 15, 20, 15, 6, 1) / 64.
mediump vec4 Bin7(mediump sampler2D t, highp vec2 uv, highp vec2 d)
{
    mediump vec4 sum = 20.0 * texture(t, uv);
    sum += 15.0 * (texture(t, uv - d) + texture(t, uv + d));
    sum += 6.0 * (texture(t, uv - 2.0 * d) + texture(t, uv + 2.0 * d));
    sum += texture(t, uv - 3.0 * d) + texture(t, uv + 3.0 * d);
    return sum / 64.0;
}

// Nine binomial taps along d: weights C(8, k + 4) / 256.
mediump vec4 Bin9(mediump sampler2D t, highp vec2 uv, highp vec2 d)
{
    mediump vec4 sum = 70.0 * texture(t, uv);
    sum += 56.0 * (texture(t, uv - d) + texture(t, uv + d));
    sum += 28.0 * (texture(t, uv - 2.0 * d) + texture(t, uv + 2.0 * d));
    sum += 8.0 * (texture(t, uv - 3.0 * d) + texture(t, uv + 3.0 * d));
    sum += texture(t, uv - 4.0 * d) + texture(t, uv + 4.0 * d);
    return sum / 256.0;
}

// Depth buffer value to 0..1 linear depth and to eye depth.
highp float Lin01(highp float z)
{
    return 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);
}

highp float LinEye(highp float z)
{
    return 1.0 / (_ZBufferParams.z * z + _ZBufferParams.w);
}

highp float DepthAt(highp vec2 uv)
{
    return texture(_CameraDepthTexture, uv).r;
}
