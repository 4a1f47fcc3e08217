Shader "ImageEffects/Bloom/BrightPass" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _Threshold ("Threshold", Vector) = (0.5, 0.5, 0.5, 0.5)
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
#define BRIGHT_PASS 0
#include "BloomBrightPass.glsl"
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
#define BRIGHT_PASS 1
#include "BloomBrightPass.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
