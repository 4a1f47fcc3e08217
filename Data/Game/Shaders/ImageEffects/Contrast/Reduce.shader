Shader "ImageEffects/Contrast/Reduce" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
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
// The 2 x 2 block of the source under this target texel, edges clamped.
highp vec4 Fetch(ivec2 at)
{
    return texelFetch(_MainTex, clamp(at, ivec2(0), textureSize(_MainTex, 0) - 1), 0);
}
void main()
{
    ivec2 at = 2 * ivec2(gl_FragCoord.xy);
    highp vec4 a = Fetch(at);
    highp vec4 b = Fetch(at + ivec2(1, 0));
    highp vec4 c = Fetch(at + ivec2(0, 1));
    highp vec4 d = Fetch(at + ivec2(1, 1));
    fragColor = vec4(min(min(a.r, b.r), min(c.r, d.r)), max(max(a.g, b.g), max(c.g, d.g)), 0.0, 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
