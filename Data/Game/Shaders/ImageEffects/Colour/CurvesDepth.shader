Shader "ImageEffects/Colour/CurvesDepth" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RgbCurveTex ("Near response rows", 2D) = "white" {}
  _RgbDepthCurveTex ("Far response rows", 2D) = "white" {}
  _DepthCurveTex ("Response over depth", 2D) = "white" {}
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
uniform lowp sampler2D _RgbDepthCurveTex;
uniform lowp sampler2D _DepthCurveTex;
uniform mediump float _Saturation;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump vec3 nearQ = CurvesOf(_RgbCurveTex, c.rgb);
    mediump vec3 farQ = CurvesOf(_RgbDepthCurveTex, c.rgb);
    mediump float w = texture(_DepthCurveTex, vec2(Lut256(Lin01(DepthAt(xlv_TEXCOORD0))), 0.5)).r;
    mediump vec3 q = mix(nearQ, farQ, w);
    fragColor = vec4(mix(vec3(L(q)), q, _Saturation), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
