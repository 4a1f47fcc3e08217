Shader "ImageEffects/PostEffect/Composite" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _OverlayTex ("Overlay", 2D) = "gray" {}
  _PrePassTex ("Extra pass", 2D) = "black" {}
  _DofBlurTex ("Blurred", 2D) = "black" {}
  _DofFocusTex ("Focus", 2D) = "black" {}
  _BloomTex ("Bloom", 2D) = "black" {}
  _GrainTex ("Grain", 2D) = "gray" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile POST_OVERLAY_ON POST_OVERLAY_OFF
#pragma multi_compile POST_PREPASS_ON POST_PREPASS_OFF
#pragma multi_compile POST_HDR_ON POST_HDR_OFF
#pragma multi_compile POST_DOF_OFF POST_DOF_ON
#pragma multi_compile POST_BLOOM_OFF POST_BLOOM_ON
#pragma multi_compile POST_GRAIN_ON POST_GRAIN_OFF
#pragma multi_compile POST_LIMIT_ON POST_LIMIT_OFF
#pragma multi_compile POST_COLOR_ON POST_COLOR_OFF
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define COMPOSITE_PASS 0
#include "PostComposite.glsl"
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
#define COMPOSITE_PASS 1
#include "PostComposite.glsl"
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
#define COMPOSITE_PASS 2
#include "PostComposite.glsl"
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
#define COMPOSITE_PASS 3
#include "PostComposite.glsl"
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
#define COMPOSITE_PASS 4
#include "PostComposite.glsl"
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
#define COMPOSITE_PASS 5
#include "PostComposite.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
