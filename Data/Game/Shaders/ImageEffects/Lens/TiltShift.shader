Shader "ImageEffects/Lens/TiltShift" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BlurLimit ("Largest blur in texels", Float) = 5
  _AreaSize ("Sharp area size", Float) = 1
  _BlurredImage ("Blurred image, coc in alpha", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = abs(2.0 * uv.y - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += S(uv + vec2(r.x, 0.0)) + S(uv - vec2(r.x, 0.0)) + S(uv + vec2(0.0, r.y)) + S(uv - vec2(0.0, r.y));
    mediump float count = 5.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = length(2.0 * uv - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += S(uv + vec2(r.x, 0.0)) + S(uv - vec2(r.x, 0.0)) + S(uv + vec2(0.0, r.y)) + S(uv - vec2(0.0, r.y));
    mediump float count = 5.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = abs(2.0 * uv.y - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += Ring(uv, r);
    mediump float count = 9.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = length(2.0 * uv - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += Ring(uv, r);
    mediump float count = 9.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = abs(2.0 * uv.y - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += Ring(uv, r) + Ring(uv, 0.5 * r);
    mediump float count = 17.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform highp float _BlurLimit;
uniform highp float _AreaSize;
// Eight taps at r (in texels per axis) around uv, every 45 degrees.
mediump vec4 Ring(highp vec2 uv, highp vec2 r)
{
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
    {
        highp float a = float(i) * 0.78539816;
        sum += S(uv + r * vec2(cos(a), sin(a)));
    }
    return sum;
}
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp float d = length(2.0 * uv - 1.0);
    highp float coc = clamp(d * d / max(_AreaSize, 0.0001), 0.0, 1.0);
    highp vec2 r = coc * _BlurLimit * Px();
    mediump vec4 sum = S(uv);
    sum += Ring(uv, r) + Ring(uv, 0.5 * r);
    mediump float count = 17.0;
    fragColor = vec4(sum.rgb / count, coc);
}
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
uniform mediump sampler2D _BlurredImage;
void main()
{
    mediump vec4 c = S(xlv_TEXCOORD0);
    mediump vec4 b = texture(_BlurredImage, xlv_TEXCOORD0);
    fragColor = vec4(mix(c.rgb, b.rgb, b.a), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
