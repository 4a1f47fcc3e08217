Shader "ImageEffects/Depth/GlobalFog" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "black" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#define FOG_PASS 0
#include "DepthFog.glsl"
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#define FOG_PASS 1
#include "DepthFog.glsl"
    ENDPROGRAM
  }
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#define FOG_PASS 2
#include "DepthFog.glsl"
    ENDPROGRAM
  }
}
Fallback Off
}
