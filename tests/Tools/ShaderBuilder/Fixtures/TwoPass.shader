Shader "Test/TwoPass" {
Properties {
  _MainTex ("Base", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#pragma multi_compile __ TINT_ON
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
precision mediump float;
#include "Tint.glsl"
uniform lowp sampler2D _MainTex;
in highp vec2 uv;
out mediump vec4 fragColor;
void main() { fragColor = Tint(texture(_MainTex, uv)); }
#endif
    ENDPROGRAM
  }
  Pass {
    Blend One One
    PROGRAM
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
precision mediump float;
out mediump vec4 fragColor;
void main() { fragColor = vec4(0.25); }
#endif
    ENDPROGRAM
  }
}
Fallback Off
}
