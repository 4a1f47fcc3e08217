Shader "ImageEffects/Common/FourTapMean" {
Properties {
  _MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
in highp vec4 in_TEXCOORD3;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_TEXCOORD1;
out highp vec2 xlv_TEXCOORD2;
out highp vec2 xlv_TEXCOORD3;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_TEXCOORD1 = in_TEXCOORD1.xy;
    xlv_TEXCOORD2 = in_TEXCOORD2.xy;
    xlv_TEXCOORD3 = in_TEXCOORD3.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TEXCOORD0;
in highp vec2 xlv_TEXCOORD1;
in highp vec2 xlv_TEXCOORD2;
in highp vec2 xlv_TEXCOORD3;
out mediump vec4 fragColor;
void main()
{
    fragColor = 0.25 * (texture(_MainTex, xlv_TEXCOORD0) + texture(_MainTex, xlv_TEXCOORD1) +
                        texture(_MainTex, xlv_TEXCOORD2) + texture(_MainTex, xlv_TEXCOORD3));
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
