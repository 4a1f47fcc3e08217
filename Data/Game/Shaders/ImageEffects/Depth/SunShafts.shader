Shader "ImageEffects/Depth/SunShafts" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "black" {}
  _SecondImage ("Shafts", 2D) = "black" {}
  _SkyboxImage ("Skybox", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define SHAFT_PASS 0
#include "SunShafts.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define SHAFT_PASS 1
#include "SunShafts.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define SHAFT_PASS 2
#include "SunShafts.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define SHAFT_PASS 3
#include "SunShafts.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define SHAFT_PASS 4
#include "SunShafts.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
