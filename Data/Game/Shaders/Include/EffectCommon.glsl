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

// Points in the unit ball the occlusion passes sample around each pixel:
// K8 the cube's corners, K14 with the six axes, K26 the 3 x 3 x 3 grid's
// outer points, each point i of N at length 0.25 + 0.75 (i + 1) / N.
const highp vec3 K8[8] = vec3[8](
    vec3(-0.198464, -0.198464, -0.198464),
    vec3(-0.252591, -0.252591, 0.252591),
    vec3(-0.306717, 0.306717, -0.306717),
    vec3(-0.360844, 0.360844, 0.360844),
    vec3(0.414971, -0.414971, -0.414971),
    vec3(0.469097, -0.469097, 0.469097),
    vec3(0.523224, 0.523224, -0.523224),
    vec3(0.577350, 0.577350, 0.577350));
const highp vec3 K14[14] = vec3[14](
    vec3(-0.175267, -0.175267, -0.175267),
    vec3(-0.206197, -0.206197, 0.206197),
    vec3(-0.237126, 0.237126, -0.237126),
    vec3(-0.268055, 0.268055, 0.268055),
    vec3(0.298985, -0.298985, -0.298985),
    vec3(0.329914, -0.329914, 0.329914),
    vec3(0.360844, 0.360844, -0.360844),
    vec3(0.391773, 0.391773, 0.391773),
    vec3(0.732143, 0.000000, 0.000000),
    vec3(-0.785714, 0.000000, 0.000000),
    vec3(0.000000, 0.839286, 0.000000),
    vec3(0.000000, -0.892857, 0.000000),
    vec3(0.000000, 0.000000, 0.946429),
    vec3(0.000000, 0.000000, -1.000000));
const highp vec3 K26[26] = vec3[26](
    vec3(-0.160992, -0.160992, -0.160992),
    vec3(-0.217571, -0.217571, 0.000000),
    vec3(-0.194301, -0.194301, 0.194301),
    vec3(-0.258366, 0.000000, -0.258366),
    vec3(-0.394231, 0.000000, 0.000000),
    vec3(-0.299161, 0.000000, 0.299161),
    vec3(-0.260918, 0.260918, -0.260918),
    vec3(-0.339955, 0.339955, 0.000000),
    vec3(-0.294227, 0.294227, 0.294227),
    vec3(0.000000, -0.380750, -0.380750),
    vec3(0.000000, -0.567308, 0.000000),
    vec3(0.000000, -0.421544, 0.421544),
    vec3(0.000000, 0.000000, -0.625000),
    vec3(0.000000, 0.000000, 0.653846),
    vec3(0.000000, 0.482736, -0.482736),
    vec3(0.000000, 0.711538, 0.000000),
    vec3(0.000000, 0.523531, 0.523531),
    vec3(0.444116, -0.444116, -0.444116),
    vec3(0.564326, -0.564326, 0.000000),
    vec3(0.477424, -0.477424, 0.477424),
    vec3(0.605120, 0.000000, -0.605120),
    vec3(0.884615, 0.000000, 0.000000),
    vec3(0.645915, 0.000000, 0.645915),
    vec3(0.544042, 0.544042, -0.544042),
    vec3(0.686709, 0.686709, 0.000000),
    vec3(0.577350, 0.577350, 0.577350));
