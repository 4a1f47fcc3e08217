Shader "ImageEffects/Colour/Grayscale" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _RampTexture ("Ramp", 2D) = "white" {}
  _RampOffset ("Ramp offset", Float) = 0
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
uniform mediump float _RampOffset;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump float ramp = clamp(L(c.rgb) + _RampOffset, 0.0, 1.0);
    fragColor = vec4(texture(_RampTexture, vec2(ramp, 0.5)).rgb, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
