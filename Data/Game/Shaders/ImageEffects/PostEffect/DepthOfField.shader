Shader "ImageEffects/PostEffect/DepthOfField" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _DofFocusTex ("Focus", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile DOF_DEPTH_ON DOF_DEPTH_OFF
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define DOF_PASS 0
#include "PostDepthOfField.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile DOF_SAMPLES_3 DOF_SAMPLES_5 DOF_SAMPLES_10
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define DOF_PASS 1
#include "PostDepthOfField.glsl"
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
#define DOF_PASS 2
#include "PostDepthOfField.glsl"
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
#define DOF_PASS 3
#include "PostDepthOfField.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile DOF_SAMPLES_3 DOF_SAMPLES_5 DOF_SAMPLES_10
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define DOF_PASS 4
#include "PostDepthOfField.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
