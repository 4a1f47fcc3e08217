Shader "ImageEffects/Antialiasing/NormalFilter" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _AaParam4 ("Edge threshold", Float) = 0.2
  _AaParam5 ("Gradient scale", Float) = 18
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
uniform highp float _AaParam4;
uniform highp float _AaParam5;
// The luminance gradient turned a quarter, scaled: the direction along the edge.
highp vec2 EdgeTangent(Cross k)
{
    return vec2(L(k.n.rgb) - L(k.s.rgb), L(k.w.rgb) - L(k.e.rgb)) * _AaParam5;
}

void main()
{
    Cross k = CrossAt(xlv_TEXCOORD0);
    highp vec2 t = EdgeTangent(k);
    if (length(t) < _AaParam4)
    {
        fragColor = k.c;
        return;
    }
    highp vec2 d = clamp(t, -1.0, 1.0) * Px();
    mediump vec3 sum = 2.0 * k.c.rgb + S(xlv_TEXCOORD0 + d).rgb + S(xlv_TEXCOORD0 - d).rgb;
    fragColor = vec4(sum * 0.25, k.c.a);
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
uniform highp float _AaParam4;
uniform highp float _AaParam5;
// The luminance gradient turned a quarter, scaled: the direction along the edge.
highp vec2 EdgeTangent(Cross k)
{
    return vec2(L(k.n.rgb) - L(k.s.rgb), L(k.w.rgb) - L(k.e.rgb)) * _AaParam5;
}

void main()
{
    Cross k = CrossAt(xlv_TEXCOORD0);
    fragColor = vec4(vec3(length(EdgeTangent(k)) >= _AaParam4 ? 1.0 : 0.0), k.c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
