Shader "ImageEffects/Colour/Accumulation" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _AccumulationWeight ("Weight of the new frame", Float) = 1
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask RGB
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform mediump float _AccumulationWeight;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    fragColor = vec4(texture(_MainTex, xlv_TEXCOORD0).rgb, _AccumulationWeight);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
