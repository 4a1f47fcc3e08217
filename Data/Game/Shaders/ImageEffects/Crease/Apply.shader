Shader "ImageEffects/Crease/Apply" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _FullDepthTexture ("Full-size linear depth", 2D) = "white" {}
  _BlurredDepthTexture ("Blurred half-size linear depth", 2D) = "white" {}
  _EffectAmount ("Strength", Float) = 0.5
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
uniform highp sampler2D _FullDepthTexture;
uniform highp sampler2D _BlurredDepthTexture;
uniform highp float _EffectAmount;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp float f = texture(_FullDepthTexture, xlv_TEXCOORD0).r;
    highp float b = texture(_BlurredDepthTexture, xlv_TEXCOORD0).r;
    fragColor = vec4(c.rgb * clamp(1.0 - max(f - b, 0.0) * _EffectAmount * 100.0, 0.0, 1.0), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
