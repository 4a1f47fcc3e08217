Shader "ImageEffects/Antialiasing/CrossBlend" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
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
#include "LensCommon.glsl"
void main()
{
    Cross k = CrossAt(xlv_TEXCOORD0);
    mediump vec3 blended = (4.0 * k.c.rgb + k.n.rgb + k.s.rgb + k.e.rgb + k.w.rgb) / 8.0;
    fragColor = vec4(LumaRange(k) >= 0.125 ? blended : k.c.rgb, k.c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
