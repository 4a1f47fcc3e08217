Shader "ImageEffects/Bloom/Legacy/Vignette" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _VignetteAmount ("Vignette amount", Float) = 1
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
#define LEGACY_VIGNETTE 0
#include "LegacyBloom.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
