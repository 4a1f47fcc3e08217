Shader "ImageEffects/Depth/DofDeprecatedBlur" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BlurSource ("Blur source", 2D) = "black" {}
  _MediumImage ("Medium image", 2D) = "black" {}
  _LowImage ("Low image", 2D) = "black" {}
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
#define DOFDB_PASS 0
#include "DofDeprecatedBlur.glsl"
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
#define DOFDB_PASS 1
#include "DofDeprecatedBlur.glsl"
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
#define DOFDB_PASS 2
#include "DofDeprecatedBlur.glsl"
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
#define DOFDB_PASS 3
#include "DofDeprecatedBlur.glsl"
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
#define DOFDB_PASS 4
#include "DofDeprecatedBlur.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
