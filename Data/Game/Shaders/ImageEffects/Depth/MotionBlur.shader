Shader "ImageEffects/Depth/MotionBlur" {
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
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 0
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 1
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 2
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 3
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 4
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 5
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 6
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define MOTION_PASS 7
#include "MotionBlur.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
