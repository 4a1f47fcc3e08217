// One grading pass. Before the include: GRADING_MIXED (grade through the
// pre-mixed _MixedLut instead of _GradingLut and _SecondLut by weight),
// GRADING_MASKED (only where _ScreenMask's red says), GRADING_LINEAR (look up
// the sRGB encoding, decode the result), GRADING_CLAMPED (the HDR camera's
// pass: the image clamped to 0..1 first). The keywords choose the slice rule.
precision highp float;
#include "GradingLookup.glsl"
uniform highp sampler2D _MainTex;
#ifdef GRADING_MIXED
uniform highp sampler2D _MixedLut;
#else
uniform highp sampler2D _GradingLut;
uniform highp sampler2D _SecondLut;
uniform highp float _LutBlendWeight;
#endif
#ifdef GRADING_MASKED
uniform highp sampler2D _ScreenMask;
#endif
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
#ifdef GRADING_LINEAR
highp vec3 ToSrgb(highp vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, vec3(lessThanEqual(c, vec3(0.0031308))));
}
highp vec3 ToLinear(highp vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, vec3(lessThanEqual(c, vec3(0.04045))));
}
#endif
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
#ifdef GRADING_CLAMPED
    c = clamp(c, 0.0, 1.0);
#endif
#ifdef GRADING_BLEND_SLICES
    bool blendSlices = true;
#else
    bool blendSlices = false;
#endif
    highp vec3 x = c.rgb;
#ifdef GRADING_LINEAR
    x = ToSrgb(x);
#endif
#ifdef GRADING_MIXED
    highp vec3 graded = GradingLookup(_MixedLut, x, blendSlices);
#else
    highp vec3 graded = mix(GradingLookup(_GradingLut, x, blendSlices),
                            GradingLookup(_SecondLut, x, blendSlices), _LutBlendWeight);
#endif
#ifdef GRADING_LINEAR
    graded = ToLinear(graded);
#endif
#ifdef GRADING_MASKED
    graded = mix(c.rgb, graded, texture(_ScreenMask, xlv_TEXCOORD0).r);
#endif
    fragColor = vec4(graded, c.a);
}
