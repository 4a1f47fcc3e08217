Shader "ImageEffects/Contrast/UnsharpComposite" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BlurredQuarterImage ("Blurred quarter-size image", 2D) = "white" {}
  _EffectAmount ("Strength", Float) = 0.5
  _ContrastThreshold ("Threshold", Float) = 0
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
uniform highp sampler2D _BlurredQuarterImage;
uniform highp float _EffectAmount;
uniform highp float _ContrastThreshold;
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 d = c.rgb - texture(_BlurredQuarterImage, xlv_TEXCOORD0).rgb;
    highp vec3 rgb = abs(L(d)) > _ContrastThreshold ? c.rgb + d * _EffectAmount : c.rgb;
    fragColor = vec4(rgb, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
