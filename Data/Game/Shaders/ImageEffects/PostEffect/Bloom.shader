Shader "ImageEffects/PostEffect/Bloom" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BloomLevel1 ("Level 1", 2D) = "black" {}
  _BloomLevel2 ("Level 2", 2D) = "black" {}
  _BloomLevel3 ("Level 3", 2D) = "black" {}
  _BloomLevel4 ("Level 4", 2D) = "black" {}
  _BloomLevel5 ("Level 5", 2D) = "black" {}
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
#define BLOOM_PASS 0
#include "PostBloom.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile BLOOM_LEVELS_5 BLOOM_LEVELS_3
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define BLOOM_PASS 1
#include "PostBloom.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile BLOOM_SPREAD_FINE BLOOM_SPREAD_COARSE
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define BLOOM_PASS 2
#include "PostBloom.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
