// What the deferred paths' shader texts share: GLSL ES 3 programs turned
// into GLSL ES 1.00, Program blocks with a subprogram per GLES level for
// each keyword variant, and the hidden shader object made from a text.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <string>
#include <vector>

class Object;

// The vertex program of a shape drawn over the pixels it covers (a light's
// or a probe's volume, or a quad over the screen): the clip position and
// the camera ray to the pixel, the vertex's view position, or with
// "_LightAsQuad" 1 the quad corner's ray carried in its normal. A string
// literal, so a program's text can follow it directly.
#define ORVIX_DEFERRED_SHAPE_VERTEX_GLES3                                                      \
    "#ifdef VERTEX\n#version 300 es\n"                                                        \
    "in highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\n"                                \
    "uniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 glstate_matrix_modelview0;\n" \
    "uniform highp float _LightAsQuad;\n"                                                     \
    "out highp vec4 xlv_CLIP;\nout highp vec3 xlv_RAY;\n"                                     \
    "void main() {\n"                                                                         \
    "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                    \
    "  xlv_CLIP = gl_Position;\n"                                                             \
    "  xlv_RAY = mix((glstate_matrix_modelview0 * in_POSITION0).xyz, in_NORMAL0, _LightAsQuad);\n" \
    "}\n#endif\n"

struct DeferredProgramVariant
{
    std::string keywords;
    std::string gles3;
    // Empty: made from gles3.
    std::string gles;
};

void ReplaceAllText(std::string& text, const std::string& from, const std::string& to);
// The same program in GLSL ES 1.00: attributes and varyings, no version
// line, the built-in fragment colour and texture2D.
std::string ToGLES2Program(const std::string& gles3);
// Every variant for both GLES levels in each stage's Program block.
std::string DeferredPrograms(const std::vector<DeferredProgramVariant>& variants, const char* binds);
Object* MakeDeferredShaderObject(InstanceID instanceID, const char* name, const std::string& text);
