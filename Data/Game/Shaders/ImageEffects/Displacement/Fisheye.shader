Shader "ImageEffects/Displacement/Fisheye" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _EffectAmount ("Amount", Vector) = (0, 0, 0, 0)
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
uniform highp vec4 _EffectAmount;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 p = 2.0 * uv - 1.0;
    highp vec2 shift = vec2(_EffectAmount.x * p.x * (1.0 - p.y * p.y), _EffectAmount.y * p.y * (1.0 - p.x * p.x));
    fragColor = texture(_MainTex, uv - shift);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
