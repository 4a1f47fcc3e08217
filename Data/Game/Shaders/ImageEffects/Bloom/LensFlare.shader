Shader "ImageEffects/Bloom/LensFlare" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _FlareColor1 ("Flare colour 1", Color) = (1, 1, 1, 1)
  _FlareColor2 ("Flare colour 2", Color) = (1, 1, 1, 1)
  _FlareColor3 ("Flare colour 3", Color) = (1, 1, 1, 1)
  _FlareColor4 ("Flare colour 4", Color) = (1, 1, 1, 1)
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define LENS_PASS 0
#include "BloomLensFlare.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
