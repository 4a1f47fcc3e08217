Shader "ImageEffects/Bloom/BlurAndFlares" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _Offsets ("Offsets", Vector) = (0, 0, 0, 0)
  _Threshold ("Threshold", Vector) = (0.5, 1, 0, 0)
  _TintColor ("Tint", Color) = (1, 1, 1, 1)
  _Saturation ("Saturation", Float) = 0.75
  _StretchWidth ("Stretch width", Float) = 2.5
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
#define FLARE_PASS 0
#include "BloomBlurAndFlares.glsl"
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
#define FLARE_PASS 1
#include "BloomBlurAndFlares.glsl"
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
#define FLARE_PASS 2
#include "BloomBlurAndFlares.glsl"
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
#define FLARE_PASS 3
#include "BloomBlurAndFlares.glsl"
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
#define FLARE_PASS 4
#include "BloomBlurAndFlares.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
