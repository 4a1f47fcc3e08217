Shader "ImageEffects/Colour/Overlay" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _OverlayTexture ("Overlay", 2D) = "white" {}
  _OverlayTransform ("Overlay transform", Vector) = (1, 0, 0, 1)
  _Intensity ("Intensity", Float) = 1
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#define OVERLAY_MODE 0
#include "OverlayBlend.glsl"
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
#define OVERLAY_MODE 1
#include "OverlayBlend.glsl"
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
#define OVERLAY_MODE 2
#include "OverlayBlend.glsl"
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
#define OVERLAY_MODE 3
#include "OverlayBlend.glsl"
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
#define OVERLAY_MODE 4
#include "OverlayBlend.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
