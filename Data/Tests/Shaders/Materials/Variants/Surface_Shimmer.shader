Shader "Materials/Variants/Surface_Shimmer" {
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
out mediump vec4 fragColor;
void main()
{
    fragColor = vec4(1.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
