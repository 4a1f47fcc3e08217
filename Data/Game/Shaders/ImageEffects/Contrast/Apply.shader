Shader "ImageEffects/Contrast/Apply" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _AdaptTexture ("Adapted range", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "EffectCommon.glsl"
uniform highp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
uniform highp sampler2D _AdaptTexture;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec2 m = texture(_AdaptTexture, vec2(0.5, 0.5)).rg;
    fragColor = vec4(clamp((c.rgb - m.r) / max(m.g - m.r, 1.0 / 255.0), 0.0, 1.0), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
