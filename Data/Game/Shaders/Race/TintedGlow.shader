Shader "Race/TintedGlow" {
Properties {
  _Color ("Base", Color) = (1,1,1,1)
  _SwapTex ("Swap Texture", 2D) = "white" {}
  _GlowColor ("Glow", Color) = (0,0,0,0)
}
SubShader {
  Tags { "Queue"="Geometry" "RenderType"="Opaque" }
  Pass {
    Lighting Off
    PROGRAM
#version 300 es
// A decoration the material tint restyles: its swap texture times the base
// colour, with the glow colour added by its alpha.
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _SwapTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _GlowColor;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main()
{
    vec4 base = texture(_SwapTex, xlv_TEXCOORD0) * _Color;
    fragColor = vec4(base.rgb + _GlowColor.rgb * _GlowColor.a, base.a);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
