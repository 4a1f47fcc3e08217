Shader "ImageEffects/Crease/DepthFetch" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    fragColor = vec4(Lin01(DepthAt(xlv_TEXCOORD0)));
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
