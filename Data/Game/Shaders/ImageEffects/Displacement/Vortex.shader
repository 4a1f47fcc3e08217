Shader "ImageEffects/Displacement/Vortex" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _CenterRadius ("Centre and radius", Vector) = (0.5, 0.5, 0.4, 0.4)
  _Angle ("Angle in radians", Float) = 0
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
uniform highp vec4 _CenterRadius;
uniform highp float _Angle;
void main()
{
    highp vec2 o = xlv_TEXCOORD0 - _CenterRadius.xy;
    highp float r = length(o / _CenterRadius.zw);
    highp float fade = 1.0 - min(r, 1.0);
    highp float a = _Angle * fade * fade;
    highp float s = sin(a);
    highp float k = cos(a);
    fragColor = texture(_MainTex, _CenterRadius.xy + vec2(k * o.x - s * o.y, s * o.x + k * o.y));
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
