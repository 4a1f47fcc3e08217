Shader "ImageEffects/Bloom/Optimized" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BloomImage ("Bloom", 2D) = "black" {}
  _Parameter ("Spread, unused, threshold, intensity", Vector) = (1, 0, 0.25, 0.75)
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
#define OPTIMIZED_PASS 0
#include "BloomOptimized.glsl"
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
#define OPTIMIZED_PASS 1
#include "BloomOptimized.glsl"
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
#define OPTIMIZED_PASS 2
#include "BloomOptimized.glsl"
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
#define OPTIMIZED_PASS 3
#include "BloomOptimized.glsl"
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
#define OPTIMIZED_PASS 4
#include "BloomOptimized.glsl"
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
#define OPTIMIZED_PASS 5
#include "BloomOptimized.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
