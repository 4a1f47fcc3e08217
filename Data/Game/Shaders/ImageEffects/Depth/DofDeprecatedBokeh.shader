Shader "ImageEffects/Depth/DofDeprecatedBokeh" {
Properties {
  _MainTex ("Sprite", 2D) = "white" {}
  _BokehSource ("Bokeh source", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 300 es
#ifdef VERTEX
#define BOKEHD_VERTEX
#include "DofDeprecatedBokeh.glsl"
#endif
#ifdef FRAGMENT
precision mediump float;
#include "DofDeprecatedBokeh.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
