Shader "ImageEffects/Depth/Obscurance" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RandomImage ("Random rotations", 2D) = "black" {}
  _ObscuranceImage ("Obscurance", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OBSCURANCE_PASS 0
#include "Obscurance.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OBSCURANCE_PASS 1
#include "Obscurance.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OBSCURANCE_PASS 2
#include "Obscurance.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OBSCURANCE_PASS 3
#include "Obscurance.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OBSCURANCE_PASS 4
#include "Obscurance.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
