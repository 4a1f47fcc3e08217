Shader "ImageEffects/Grading/LutMix" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _GradingLut ("Lookup strip", 2D) = "white" {}
  _SecondLut ("Second lookup strip", 2D) = "white" {}
  _LutBlendWeight ("Second strip weight", Float) = 0
}
SubShader {
  // Each texel of the 1024 x 32 mixed strip is the mix of both strips' look-up
  // of the colour it stands for, so strips of any size mix into it.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
#include "GradingLookup.glsl"
uniform highp sampler2D _GradingLut;
uniform highp sampler2D _SecondLut;
uniform highp float _LutBlendWeight;
in highp vec2 xlv_TEXCOORD0;
out highp vec4 fragColor;
void main()
{
    highp vec2 texel = floor(xlv_TEXCOORD0 * vec2(1024.0, 32.0));
    highp vec3 x = vec3(mod(texel.x, 32.0), texel.y, floor(texel.x / 32.0)) / 31.0;
    fragColor = vec4(mix(GradingLookup(_GradingLut, x, true), GradingLookup(_SecondLut, x, true),
                         _LutBlendWeight), 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
