Shader "ImageEffects/Contrast/Adapt" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _CurrentTexture ("Range of this frame", 2D) = "white" {}
  _AdaptParams ("Rate, lower and upper limit", Vector) = (0.02, 0.2, 0.6, 0)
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
uniform highp sampler2D _CurrentTexture;
uniform highp vec4 _AdaptParams;
void main()
{
    highp vec2 cur = texture(_CurrentTexture, vec2(0.5, 0.5)).rg;
    highp vec2 prev = texture(_MainTex, xlv_TEXCOORD0).rg;
    highp vec2 moved = mix(prev, cur, _AdaptParams.x);
    fragColor = vec4(min(moved.x, _AdaptParams.y), max(moved.y, _AdaptParams.z), 0.0, 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
