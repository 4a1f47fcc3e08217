Shader "ImageEffects/Bloom/Blend" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _SecondImage ("Second image", 2D) = "black" {}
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
#include "EffectCommon.glsl"
#define BLEND_PASS 0
#include "BloomBlend.glsl"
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
#define BLEND_PASS 1
#include "BloomBlend.glsl"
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
#define BLEND_PASS 2
#include "BloomBlend.glsl"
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
#define BLEND_PASS 3
#include "BloomBlend.glsl"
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
#define BLEND_PASS 4
#include "BloomBlend.glsl"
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
#define BLEND_PASS 5
#include "BloomBlend.glsl"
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
#define BLEND_PASS 6
#include "BloomBlend.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend DstColor Zero
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define BLEND_PASS 7
#include "BloomBlend.glsl"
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
#define BLEND_PASS 8
#include "BloomBlend.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define BLEND_PASS 9
#include "BloomBlend.glsl"
#endif
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend One One
    BlendOp Max
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
#include "EffectCommon.glsl"
#define BLEND_PASS 10
#include "BloomBlend.glsl"
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
