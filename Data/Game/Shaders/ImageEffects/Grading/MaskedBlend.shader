Shader "ImageEffects/Grading/MaskedBlend" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _MixedLut ("Mixed lookup strip", 2D) = "white" {}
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
#define GRADING_MIXED
#define GRADING_MASKED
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
#define GRADING_MIXED
#define GRADING_MASKED
#define GRADING_CLAMPED
#include "GradingPass.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
