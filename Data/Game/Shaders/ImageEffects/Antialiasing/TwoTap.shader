Shader "ImageEffects/Antialiasing/TwoTap" {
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
precision mediump float;
#include "EffectCommon.glsl"
#include "LensCommon.glsl"
void main()
{
    highp vec2 h = 0.5 * Px();
    mediump vec3 sum = S(xlv_TEXCOORD0 + h).rgb + S(xlv_TEXCOORD0 - h).rgb;
    fragColor = vec4(sum * 0.5, S(xlv_TEXCOORD0).a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
