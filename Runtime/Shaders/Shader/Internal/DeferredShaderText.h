// What the deferred paths' shader texts share (the quad vertex program serves
// the blit too): GLSL ES 3 programs turned into GLSL ES 1.00, Program blocks
// with a subprogram per GLES level for each keyword variant, and the hidden
// shader object made from a text.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <string>
#include <vector>

class Object;

// The vertex program of a textured quad over the target (blits, the final
// and combine passes): the clip position and the first texture coordinate.
// A string literal, so a program's fragment text can follow it directly.
#define ORVIX_TEXTURED_QUAD_VERTEX_GLES3                                                      \
    "#ifdef VERTEX\n#version 300 es\n"                                                       \
    "in highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"                              \
    "uniform highp mat4 glstate_matrix_mvp;\nout highp vec2 xlv_TEXCOORD0;\n"                 \
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; }\n" \
    "#endif\n"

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

// The start of the fragment program that goes with the shape's vertex
// program: the camera's depth and matrices, the shape's varyings, and
// DeferredWorldPosition (uv), the world position of the surface seen at
// the pixel, along the camera ray at the depth texture's depth. A string
// literal; the program's own uniforms and main follow it.
#define ORVIX_DEFERRED_SHAPE_FRAGMENT_GLES3                                                          \
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\n"                                   \
    "uniform highp sampler2D _CameraDepthTexture;\n"                                                \
    "uniform highp vec4 _ProjectionParams;\nuniform highp vec4 _ZBufferParams;\n"                   \
    "uniform highp mat4 _CameraToWorld;\n"                                                          \
    "in highp vec4 xlv_CLIP;\nin highp vec3 xlv_RAY;\nout mediump vec4 fragColor;\n"               \
    "vec3 DeferredWorldPosition(vec2 uv) {\n"                                                       \
    "  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);\n" \
    "  vec3 ray = vec3(xlv_RAY.xy, -xlv_RAY.z);\n"                                                  \
    "  return (_CameraToWorld * vec4(ray * (_ProjectionParams.z / ray.z) * depth, 1.0)).xyz;\n"     \
    "}\n"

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
