Shader "ImageEffects/Lens/Aberration" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _ChromaticAberration ("First aberration", Float) = 0.2
  _SecondaryAberration ("Second aberration", Float) = 0.5
  _AberrationSpread ("Red and blue spread", Vector) = (-2.5, 2.5, 0, 0)
  _AberrationFalloff ("Reciprocal falloff", Float) = 4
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
void main()
{
    fragColor = Box4(_MainTex, xlv_TEXCOORD0);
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
uniform highp float _ChromaticAberration;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 o = (uv - 0.5) * _ChromaticAberration * 0.01;
    mediump vec4 c = S(uv);
    fragColor = vec4(S(uv - o).r, c.g, c.b, c.a);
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
uniform highp float _ChromaticAberration;
uniform highp float _SecondaryAberration;
uniform highp vec4 _AberrationSpread;
uniform highp float _AberrationFalloff;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 dir = uv - 0.5;
    highp float a = clamp(dot(dir, dir) * _AberrationFalloff, 0.0, 1.0);
    highp vec2 o = dir * a * 0.01;
    mediump float red = 0.0;
    mediump float blue = 0.0;
    for (int k = 1; k <= 3; ++k)
    {
        red += S(uv + o * float(k) * _AberrationSpread.x * _ChromaticAberration).r;
        blue += S(uv + o * float(k) * _AberrationSpread.y * _SecondaryAberration).b;
    }
    mediump vec4 c = S(uv);
    fragColor = vec4(red / 3.0, c.g, blue / 3.0, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
