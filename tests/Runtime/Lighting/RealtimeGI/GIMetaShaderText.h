// A minimal meta pass for the GI tests: the second UV set placed by the
// renderer's scale-offset in its system is the position, the material's
// "_Color" the output.
#pragma once

inline const char* const kGIMetaGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvix_DynamicLightmapST;
void main() { gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD1 * orvix_DynamicLightmapST.xy + orvix_DynamicLightmapST.zw, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
out mediump vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";
