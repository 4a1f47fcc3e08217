Shader "ImageEffects/Noise/ScratchesColour" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _GrainTexture ("Grain", 2D) = "grey" {}
  _ScratchTexture ("Scratches", 2D) = "grey" {}
  _GrainOffsetScale ("Grain offset and scale", Vector) = (0, 0, 1, 1)
  _ScratchOffsetScale ("Scratch offset and scale", Vector) = (0, 0, 1, 1)
  _Intensity ("Grain and scratch intensity", Vector) = (0.15, 0.15, 0, 0)
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GrainTexture;
uniform mediump sampler2D _ScratchTexture;
uniform highp vec4 _GrainOffsetScale;
uniform highp vec4 _ScratchOffsetScale;
uniform highp vec4 _Intensity;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    mediump vec4 c = texture(_MainTex, uv);
    mediump vec4 g = texture(_GrainTexture, uv * _GrainOffsetScale.zw + _GrainOffsetScale.xy);
    mediump vec4 s = texture(_ScratchTexture, uv * _ScratchOffsetScale.zw + _ScratchOffsetScale.xy);
    fragColor = vec4(c.rgb + (2.0 * g.rgb - 1.0) * _Intensity.x + (2.0 * s.r - 1.0) * _Intensity.y, c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
