// The GLES3 program text of a shader that fills with its "_Color" property,
// for pixel tests that only need a known colour on screen.
#pragma once

inline const char* const kColoredGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";
