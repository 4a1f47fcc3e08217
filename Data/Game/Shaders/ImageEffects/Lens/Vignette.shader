Shader "ImageEffects/Lens/Vignette" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _VignetteImage ("Blurred half-size image", 2D) = "black" {}
  _Intensity ("Darkening", Float) = 0.375
  _EdgeBlur ("Blur towards the borders", Float) = 0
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
#include "LensCommon.glsl"
uniform mediump sampler2D _VignetteImage;
uniform highp float _Intensity;
uniform highp float _EdgeBlur;
void main()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec2 fromCentre = uv - 0.5;
    highp float r2 = min(1.0, 2.0 * dot(fromCentre, fromCentre));
    mediump vec4 c = S(uv);
    mediump vec3 blurred = mix(c.rgb, texture(_VignetteImage, uv).rgb, clamp(r2 * _EdgeBlur, 0.0, 1.0));
    fragColor = vec4(blurred * (1.0 - clamp(r2 * _Intensity, 0.0, 1.0)), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
