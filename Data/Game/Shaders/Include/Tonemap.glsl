// The uniforms and helpers of the tonemapping passes.
uniform highp sampler2D _MainTex;
uniform lowp sampler2D _CurveTexture;
uniform highp sampler2D _LuminanceImage;
uniform highp float _Exposure;
uniform highp float _RangeScale;
uniform highp float _AdaptationRate;
uniform highp vec4 _HdrParams;
uniform highp vec4 orvix_DeltaTime;

// The adapted luminance: the 1 x 1 target holds its logarithm.
highp float AdaptedLuminance()
{
    return exp(texture(_LuminanceImage, vec2(0.5, 0.5)).r);
}

// The filmic curve with shoulder A, linear B, angle C, toe D, E / F.
highp vec3 Filmic(highp vec3 x)
{
    const highp float A = 0.15;
    const highp float B = 0.5;
    const highp float C = 0.1;
    const highp float D = 0.2;
    const highp float E = 0.02;
    const highp float F = 0.3;
    return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}

// A source texel, indices clamped to the texture.
highp vec4 Fetch(ivec2 at)
{
    return texelFetch(_MainTex, clamp(at, ivec2(0), textureSize(_MainTex, 0) - 1), 0);
}
