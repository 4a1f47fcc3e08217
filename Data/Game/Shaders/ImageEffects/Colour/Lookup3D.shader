Shader "ImageEffects/Colour/Lookup3D" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
  _LutTexture ("Colour lookup table", 3D) = "" {}
  _LutScale ("Table scale", Float) = 1
  _LutOffset ("Table offset", Float) = 0
}
SubShader {
  // Pass 0: the image's own colour indexes the table.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform mediump sampler3D _LutTexture;
uniform highp float _LutScale;
uniform highp float _LutOffset;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    fragColor = vec4(texture(_LutTexture, c.rgb * _LutScale + _LutOffset).rgb, c.a);
}
#endif
    ENDPROGRAM
  }
  // Pass 1: a linear image is indexed by its sRGB encoding, as tables are
  // authored, and the result decoded back.
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#include "EffectBlitVertex.glsl"
#ifdef FRAGMENT
precision highp float;
uniform lowp sampler2D _MainTex;
uniform mediump sampler3D _LutTexture;
uniform highp float _LutScale;
uniform highp float _LutOffset;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
highp vec3 ToSrgb(highp vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, vec3(lessThanEqual(c, vec3(0.0031308))));
}
highp vec3 ToLinear(highp vec3 c)
{
    c = clamp(c, 0.0, 1.0);
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, vec3(lessThanEqual(c, vec3(0.04045))));
}
void main()
{
    highp vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    highp vec3 graded = texture(_LutTexture, ToSrgb(c.rgb) * _LutScale + _LutOffset).rgb;
    fragColor = vec4(ToLinear(graded), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
