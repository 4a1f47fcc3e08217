Shader "ImageEffects/Grading/BlendLinear" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _MixedLut ("Mixed lookup strip", 2D) = "white" {}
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
#define GRADING_MIXED
#define GRADING_LINEAR
#define GRADING_CLAMPED
#include "GradingPass.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
