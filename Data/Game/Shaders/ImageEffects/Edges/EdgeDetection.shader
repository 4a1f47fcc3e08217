Shader "ImageEffects/Edges/EdgeDetection" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _EdgeWeights ("Edge weights", Vector) = (1, 1, 1, 1)
  _EdgeColor ("Edge background colour", Color) = (1, 1, 1, 1)
  _EdgeParamA ("Luminance threshold", Float) = 0.2
  _EdgeParamB ("Sample distance in texels", Float) = 1
  _EdgeParamC ("Exponent", Float) = 1
  _EdgeParamD ("Background fade", Float) = 0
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
#define EDGE_MODE 0
#include "EdgeDetect.glsl"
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
#define EDGE_MODE 1
#include "EdgeDetect.glsl"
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
#define EDGE_MODE 2
#include "EdgeDetect.glsl"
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
#define EDGE_MODE 3
#include "EdgeDetect.glsl"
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
#define EDGE_MODE 4
#include "EdgeDetect.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
