Shader "ImageEffects/Depth/Occlusion" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RandomTexture ("Random normals", 2D) = "grey" {}
  _OcclusionImage ("Occlusion", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OCCLUSION_PASS 0
#include "Occlusion.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OCCLUSION_PASS 1
#include "Occlusion.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OCCLUSION_PASS 2
#include "Occlusion.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OCCLUSION_PASS 3
#include "Occlusion.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
#define OCCLUSION_PASS 4
#include "Occlusion.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
