Shader "ImageEffects/Depth/ClearVelocity" {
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
out highp vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
