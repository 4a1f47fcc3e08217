Shader "ImageEffects/Bloom/Legacy/Add" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _Intensity ("Intensity", Float) = 1
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define LEGACY_ADD 0
#include "LegacyBloom.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
