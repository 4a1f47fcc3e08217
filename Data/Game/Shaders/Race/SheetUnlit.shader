Shader "Race/SheetUnlit" {
Properties {
  _MainTex ("Sheet", 2D) = "white" {}
  _Color ("Tint", Color) = (1,1,1,1)
}
SubShader {
  Tags { "Queue"="Geometry" "RenderType"="Opaque" }
  Pass {
    Lighting Off
    PROGRAM
#version 300 es
// A track decoration's sprite sheet: the texture's cell chosen by the
// material's texture offset and scale (_MainTex_ST), times the tint.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
out highp vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _MainTex;
uniform mediump vec4 _Color;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, xlv_TEXCOORD0) * _Color;
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
