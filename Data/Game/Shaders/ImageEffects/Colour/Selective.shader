Shader "ImageEffects/Colour/Selective" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _SelectFromColor ("Colour replaced", Color) = (1, 1, 1, 1)
  _SelectToColor ("Colour put in its place", Color) = (1, 1, 1, 1)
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
uniform mediump vec4 _SelectFromColor;
uniform mediump vec4 _SelectToColor;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump vec3 d = abs(c.rgb - _SelectFromColor.rgb);
    fragColor = vec4(mix(c.rgb, _SelectToColor.rgb, clamp(1.0 - d / 0.25, 0.0, 1.0)), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
