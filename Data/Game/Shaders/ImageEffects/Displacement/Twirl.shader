Shader "ImageEffects/Displacement/Twirl" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _CenterRadius ("Centre and radius", Vector) = (0.5, 0.5, 0.3, 0.3)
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
uniform highp mat4 _RotationMatrix;
void main()
{
    highp vec2 o = xlv_TEXCOORD0 - _CenterRadius.xy;
    highp float r = length(o / _CenterRadius.zw);
    highp vec2 turned = mat2(_RotationMatrix) * o;
    fragColor = texture(_MainTex, _CenterRadius.xy + mix(turned, o, min(r, 1.0)));
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
