Shader "ImageEffects/Colour/Tonemap" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _CurveTexture ("Baked user curve", 2D) = "white" {}
  _LuminanceImage ("Adapted log luminance", 2D) = "white" {}
  _Exposure ("Exposure", Float) = 1.5
  _RangeScale ("Curve range scale", Float) = 1
  _AdaptationRate ("Adaptation rate", Float) = 1.5
  _HdrParams ("Middle grey and squared white point", Vector) = (0.4, 0.4, 0.4, 4)
}
SubShader {
  // Pass 0: adaptive, by luminance.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp float l = L(c.rgb);
    highp float x = l * _HdrParams.x / (AdaptedLuminance() + 0.001);
    highp float y = x * (1.0 + x / _HdrParams.w) / (1.0 + x);
    fragColor = vec4(c.rgb * y / max(l, 1e-5), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 1: log luminance.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp float v = log(L(texture(_MainTex, xlv_TEXCOORD0).rgb) + 0.001);
    fragColor = vec4(v, v, 0.0, 1.0);
}
#endif
    ENDPROGRAM
  }
  // Pass 2: adapt the stored luminance towards this frame's.
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp float cur = texture(_MainTex, xlv_TEXCOORD0).r;
    highp float k = clamp(1.0 - exp(-orvix_DeltaTime.x * _AdaptationRate), 0.0, 1.0);
    fragColor = vec4(cur, cur, 0.0, k);
}
#endif
    ENDPROGRAM
  }
  // Pass 3: the first adaptive frame: the measured luminance as it is.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp float cur = texture(_MainTex, xlv_TEXCOORD0).r;
    fragColor = vec4(cur, cur, 0.0, 1.0);
}
#endif
    ENDPROGRAM
  }
  // Pass 4: the baked user curve.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp float l = L(c.rgb);
    highp float v = texture(_CurveTexture, vec2(Lut256(l * _RangeScale), 0.5)).r;
    fragColor = vec4(c.rgb * v / max(l, 1e-5), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 5: exponential.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(1.0 - exp(-c.rgb * _Exposure), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 6: simple Reinhard-like x / (1 + x).
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 x = c.rgb * _Exposure;
    fragColor = vec4(x / (1.0 + x), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 7: filmic curve.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(Filmic(c.rgb * _Exposure) / Filmic(vec3(11.2)), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 8: optimised filmic fit.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 x = max(vec3(0.0), c.rgb * _Exposure - 0.004);
    fragColor = vec4(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06), c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 9: 2 x 2 mean halving.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    ivec2 at = 2 * ivec2(gl_FragCoord.xy);
    fragColor = 0.25 * (Fetch(at) + Fetch(at + ivec2(1, 0)) + Fetch(at + ivec2(0, 1)) + Fetch(at + ivec2(1, 1)));
}
#endif
    ENDPROGRAM
  }
  // Pass 10: adaptive, per channel.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#include "LookupRows.glsl"
#include "Tonemap.glsl"
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 x = c.rgb * _HdrParams.x / (AdaptedLuminance() + 0.001);
    fragColor = vec4(x * (1.0 + x / _HdrParams.w) / (1.0 + x), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
