Shader "ImageEffects/Colour/Sepia" {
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
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 c = texture(_MainTex, xlv_TEXCOORD0);
    mediump vec3 sepia = vec3(dot(c.rgb, vec3(0.393, 0.769, 0.189)), dot(c.rgb, vec3(0.349, 0.686, 0.168)),
                              dot(c.rgb, vec3(0.272, 0.534, 0.131)));
    fragColor = vec4(clamp(sepia, 0.0, 1.0), c.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
