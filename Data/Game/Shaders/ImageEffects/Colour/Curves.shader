Shader "ImageEffects/Colour/Curves" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RgbCurveTex ("Red, green and blue response rows", 2D) = "white" {}
  _Saturation ("Saturation", Float) = 1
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
#include "LookupRows.glsl"
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _RgbCurveTex;
uniform mediump float _Saturation;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump vec3 q = CurvesOf(_RgbCurveTex, c.rgb);
    fragColor = vec4(mix(vec3(L(q)), q, _Saturation), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
