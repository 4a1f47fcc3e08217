Shader "ImageEffects/Antialiasing/FourTap" {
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
    highp vec2 q = 0.25 * Px();
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec3 sum = S(uv + vec2(q.x, q.y)).rgb + S(uv + vec2(-q.x, q.y)).rgb +
                       S(uv + vec2(q.x, -q.y)).rgb + S(uv + vec2(-q.x, -q.y)).rgb;
    fragColor = vec4(sum * 0.25, S(uv).a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
