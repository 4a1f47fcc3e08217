Shader "ImageEffects/Bloom/Legacy/BrightPass" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BrightThreshold ("Threshold", Vector) = (0.5, 2, 0, 0)
  _BrightWeight ("Weight", Float) = 0.5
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
#define LEGACY_BRIGHT 0
#include "LegacyBloom.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
