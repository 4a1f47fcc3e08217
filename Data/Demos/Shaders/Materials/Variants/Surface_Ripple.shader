Shader "Materials/Variants/Surface_Ripple" {
Properties {
  _Color ("Colour", Color) = (1, 1, 1, 1)
}
SubShader {
  Pass {
    PROGRAM
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
