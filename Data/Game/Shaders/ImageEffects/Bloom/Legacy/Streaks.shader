Shader "ImageEffects/Bloom/Legacy/Streaks" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BlurOffsets ("Streak direction", Vector) = (1, 0, 0, 0)
  _StreakStretch ("Stretch", Float) = 3.5
  _StreakThreshold ("Threshold", Vector) = (0.3, 1.43, 0, 0)
  _StreakTint ("Tint", Color) = (1, 1, 1, 1)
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
#define LEGACY_STREAKS 0
#include "LegacyBloom.glsl"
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
#define LEGACY_STREAKS 1
#include "LegacyBloom.glsl"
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
#define LEGACY_STREAKS 2
#include "LegacyBloom.glsl"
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
#define LEGACY_STREAKS 3
#include "LegacyBloom.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
