Shader "ImageEffects/Noise/Grain" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _NoiseTexture ("Noise", 2D) = "grey" {}
  _ChannelIntensities ("Channel weights", Vector) = (1, 1, 1, 0)
  _MidGreyParams ("Mid grey, 1 / (1 - m), -1 / m", Vector) = (0.2, 1.25, -5, 0)
  _GrainIntensities ("Overall, dark, light", Vector) = (0.125, 0.25, 0.25, 0)
  _NoiseTiling ("Tiling per channel", Vector) = (64, 64, 64, 0)
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "GrainVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define GRAIN_ADVANCED 0
#define GRAIN_MONO 0
#define GRAIN_COMPOSITE 0
#define GRAIN_ALONE 0
#include "FilmGrain.glsl"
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
#define GRAIN_ADVANCED 0
#define GRAIN_MONO 0
#define GRAIN_COMPOSITE 1
#define GRAIN_ALONE 0
#include "FilmGrain.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "GrainVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define GRAIN_ADVANCED 0
#define GRAIN_MONO 0
#define GRAIN_COMPOSITE 0
#define GRAIN_ALONE 1
#include "FilmGrain.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
