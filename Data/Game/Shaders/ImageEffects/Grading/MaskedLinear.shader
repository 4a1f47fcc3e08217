Shader "ImageEffects/Grading/MaskedLinear" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _GradingLut ("Lookup strip", 2D) = "white" {}
  _SecondLut ("Second lookup strip", 2D) = "white" {}
  _LutBlendWeight ("Second strip weight", Float) = 0
  _ScreenMask ("Screen mask", 2D) = "white" {}
}
SubShader {
  // Pass 0: a low-dynamic-range camera's image.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile GRADING_NEAREST_SLICE GRADING_BLEND_SLICES
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define GRADING_MASKED
#define GRADING_LINEAR
#include "GradingPass.glsl"
#endif
    ENDPROGRAM
  }
  // Pass 1: a high-dynamic-range camera's image, clamped first.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile GRADING_NEAREST_SLICE GRADING_BLEND_SLICES
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define GRADING_MASKED
#define GRADING_LINEAR
#define GRADING_CLAMPED
#include "GradingPass.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
