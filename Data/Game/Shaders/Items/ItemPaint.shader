Shader "Items/ItemPaint" {
Properties {
  _Color ("Base", Color) = (1,1,1,1)
  _SwapTex ("Paint", 2D) = "black" {}
  _GlowStrength ("Glow Strength", Float) = 0
  _GlowColor ("Glow", Color) = (1,1,1,1)
  _Shine ("Shine", Float) = 1
  _BodySize ("Body Size", Vector) = (1,1,1,0)
}
SubShader {
  Tags { "Queue"="Geometry" "RenderType"="Opaque" }
  Pass {
    Lighting Off
    PROGRAM
#version 300 es
// A carousel item's body: the paint texture laid over the base colour by its
// alpha, dimmed by the shine while a new paint is put in, and a rim of the
// glow colour at grazing angles so a face seen head-on keeps its paint. The
// paint is box-mapped on the object's faces, once over each face of a body
// of _BodySize: the item meshes carry no UVs.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _BodySize;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_NORMAL;
out highp vec3 xlv_VIEW;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vec3 n = abs(in_NORMAL0);
    vec3 p = in_POSITION0.xyz / _BodySize.xyz;
    xlv_TEXCOORD0 = (n.x > 0.5 ? p.zy : (n.y > 0.5 ? p.xz : p.xy)) + 0.5;
    xlv_NORMAL = mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0;
    xlv_VIEW = -(glstate_matrix_modelview0 * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _SwapTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _GlowColor;
uniform mediump float _GlowStrength;
uniform mediump float _Shine;
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_NORMAL;
in highp vec3 xlv_VIEW;
out mediump vec4 fragColor;
void main()
{
    vec4 paint = texture(_SwapTex, xlv_TEXCOORD0);
    vec3 body = mix(_Color.rgb, paint.rgb, paint.a) * _Shine;
    float facing = abs(dot(normalize(xlv_NORMAL), normalize(xlv_VIEW)));
    float rim = (1.0 - facing) * (1.0 - facing);
    fragColor = vec4(body + _GlowColor.rgb * (_GlowColor.a * _GlowStrength * rim), 1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
