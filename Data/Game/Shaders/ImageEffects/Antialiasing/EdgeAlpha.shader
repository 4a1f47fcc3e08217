Shader "ImageEffects/Antialiasing/EdgeAlpha" {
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
    fragColor = vec4(k.c.rgb, clamp(LumaRange(k) * 4.0, 0.0, 1.0));
}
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
#include "LensCommon.glsl"
void main()
{
    Cross k = CrossAt(xlv_TEXCOORD0);
    mediump vec3 around = (k.n.rgb + k.s.rgb + k.e.rgb + k.w.rgb) * 0.25;
    fragColor = vec4(mix(k.c.rgb, around, k.c.a * 0.5), k.c.a);
}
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
#include "LensCommon.glsl"
void main()
{
    mediump vec4 c = S(xlv_TEXCOORD0);
    fragColor = vec4(c.aaa, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
