Shader "ImageEffects/Depth/MotionBlurCompute" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _VelocityBuffer ("Velocity", 2D) = "black" {}
  _NeighbourMaxBuffer ("Neighbour maxima", 2D) = "black" {}
  _TileMaxBuffer ("Tile maxima", 2D) = "black" {}
  _NoiseTexture ("Noise", 2D) = "grey" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 310 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define COMPUTE_PASS 0
#include "MotionBlurCompute.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 310 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define COMPUTE_PASS 1
#include "MotionBlurCompute.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 310 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define COMPUTE_PASS 2
#include "MotionBlurCompute.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
