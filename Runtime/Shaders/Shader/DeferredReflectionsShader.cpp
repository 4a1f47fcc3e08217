// The reflections shader as a Glintform text with GLSL ES programs for both
// GLES levels. It reads the G-buffer as the deferred shading shaders write
// it; a surface whose specular colour (RT1) is black reflects nothing.
#include "Runtime/Shaders/Shader/DeferredReflectionsShader.h"

#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <string>

namespace
{
// Deferred shading's reflections, pass 0: the reflection of one probe (or
// the default reflection) at each pixel, from the G-buffer's specular colour
// (RT1), occlusion (RT0 alpha) and normal (RT2), box-projected when the
// probe asks for it. Alpha fades from 1 inside the box to 0 at the blend
// distance (the w of "orvix_SpecCube1_ProbePosition") outside it.
const char* const kDeferredReflectionsGLES3 =
    ORVIX_DEFERRED_SHAPE_VERTEX_GLES3 ORVIX_DEFERRED_SHAPE_FRAGMENT_GLES3 R"(
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform mediump samplerCube orvix_SpecCube0;
uniform highp vec4 orvix_SpecCube0_HDR;
uniform highp vec4 orvix_SpecCube0_BoxMin;
uniform highp vec4 orvix_SpecCube0_BoxMax;
uniform highp vec4 orvix_SpecCube0_ProbePosition;
uniform highp vec4 orvix_SpecCube1_ProbePosition;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  vec3 worldPos = DeferredWorldPosition(uv);
  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
  vec3 r = reflect(normalize(worldPos - _CameraToWorld[3].xyz), n);
  if (orvix_SpecCube0_ProbePosition.w > 0.0) {
    vec3 planes = mix(orvix_SpecCube0_BoxMin.xyz, orvix_SpecCube0_BoxMax.xyz, step(0.0, r));
    vec3 t = (planes - worldPos) / r;
    r = worldPos + r * min(min(t.x, t.y), t.z) - orvix_SpecCube0_ProbePosition.xyz;
  }
  vec4 texel = texture(orvix_SpecCube0, r);
  vec3 reflection = texel.rgb * (orvix_SpecCube0_HDR.x * pow(max(texel.a, 0.0001), orvix_SpecCube0_HDR.y));
  vec3 outside = max(max(orvix_SpecCube0_BoxMin.xyz - worldPos, worldPos - orvix_SpecCube0_BoxMax.xyz), 0.0);
  float distance = max(max(outside.x, outside.y), outside.z);
  float weight = 1.0 - clamp(distance / orvix_SpecCube1_ProbePosition.w, 0.0, 1.0);
  vec4 surface = texture(_CameraGBufferTexture0, uv);
  vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;
  fragColor = vec4(reflection * specular * surface.a, weight);
}
#endif
)";

// Pass 1: the reflection buffer into the lighting target. With HDR it is
// added (One One); the 8-bit target holds exp2(-light) and is multiplied
// (DstColor Zero), so there exp2(-reflection) adds the reflection.
const char* const kApplyReflectionsGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec4 xlv_CLIP;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_CLIP = gl_Position;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _CameraReflectionsTexture;
uniform highp float _DstBlend;
in highp vec4 xlv_CLIP;
out mediump vec4 fragColor;
void main() {
  vec3 reflection = texture(_CameraReflectionsTexture, xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5).rgb;
  fragColor = _DstBlend == 0.0 ? vec4(exp2(-reflection), 1.0) : vec4(reflection, 0.0);
}
#endif
)";

std::string MakeDeferredReflectionsShaderText()
{
    // The GLES 2 programs sample the probe's cubemap with the cube call.
    std::string programs = DeferredPrograms(
        {DeferredProgramVariant{std::string(), kDeferredReflectionsGLES3, std::string()}},
        "Bind \"vertex\" Vertex Bind \"normal\" Normal");
    ReplaceAllText(programs, "texture2D(orvix_SpecCube0", "textureCube(orvix_SpecCube0");
    // Blending comes from the caller; raster, depth and stencil from the
    // reflection drawing where it sets them.
    return std::string("Shader \"") + kDeferredReflectionsShaderName +
           "\" {\n"
           "Properties {\n"
           "  _SrcBlend (\"Source Blend\", Float) = 1\n"
           "  _DstBlend (\"Destination Blend\", Float) = 0\n"
           "}\n"
           "SubShader {\n"
           "  Pass {\n    ZWrite Off Blend [_SrcBlend] [_DstBlend]\n" +
           programs +
           "  }\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off Blend [_SrcBlend] [_DstBlend]\n" +
           DeferredPrograms(
               {DeferredProgramVariant{std::string(), kApplyReflectionsGLES3, std::string()}},
               "Bind \"vertex\" Vertex") +
           "  }\n}\nFallback Off\n}\n";
}

Object* MakeDeferredReflectionsShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeDeferredReflectionsShaderText();
    return MakeDeferredShaderObject(instanceID, "Internal-DeferredReflections", s_Text);
}
} // namespace

void RegisterDeferredReflectionsShader(bool registered)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kDeferredReflectionsShaderResource,
                                   registered ? &MakeDeferredReflectionsShader : nullptr);
}
