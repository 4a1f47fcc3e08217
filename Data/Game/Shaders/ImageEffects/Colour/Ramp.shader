Shader "ImageEffects/Colour/Ramp" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RampTexture ("Response of each channel", 2D) = "white" {}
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
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _RampTexture;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(texture(_RampTexture, vec2(c.r, 0.5)).r, texture(_RampTexture, vec2(c.g, 0.5)).g,
                     texture(_RampTexture, vec2(c.b, 0.5)).b, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
