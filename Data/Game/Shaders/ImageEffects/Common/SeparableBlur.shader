Shader "ImageEffects/Common/SeparableBlur" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _BlurOffsets ("Step between taps in texture coordinates", Vector) = (0, 0, 0, 0)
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
uniform highp vec4 _BlurOffsets;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    fragColor = Bin7(_MainTex, xlv_TEXCOORD0, _BlurOffsets.xy);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
