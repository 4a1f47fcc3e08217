Shader "ImageEffects/Depth/Bokeh" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _LowResColor ("Low resolution colour", 2D) = "black" {}
  _ForegroundCocMask ("Foreground mask", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 310 es
#define BOKEH_PASS 0
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
#define BOKEH_FRAGMENT
#include "DepthOfFieldBokeh.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 310 es
#define BOKEH_PASS 1
#ifdef VERTEX
#define BOKEH_VERTEX
#include "DepthOfFieldBokeh.glsl"
#endif
#ifdef FRAGMENT
precision mediump float;
#define BOKEH_FRAGMENT
#include "DepthOfFieldBokeh.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 310 es
#define BOKEH_PASS 2
#ifdef VERTEX
#define BOKEH_VERTEX
#include "DepthOfFieldBokeh.glsl"
#endif
#ifdef FRAGMENT
precision mediump float;
#define BOKEH_FRAGMENT
#include "DepthOfFieldBokeh.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
