// The deferred paths' shaders as Glintform texts with GLSL ES programs for
// both GLES levels. The normals buffer holds the world normal as n * 0.5 +
// 0.5; the light buffer holds exp2(-light) without HDR, the light itself
// with HDR; the diffuse shader's final pass reads the 8-bit form.
#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <string>
#include <vector>

namespace
{
// One light: the pixel's world position from the depth texture along the
// camera ray (the vertex's, or the quad corner's carried in the normal),
// its normal from the normals buffer, N.L times the colour and the range
// falloff of a point or spot light.
const char* const kPrePassLightingGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 xlv_CLIP;
out highp vec3 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_CLIP = gl_Position;
  xlv_RAY = mix((glstate_matrix_modelview0 * in_POSITION0).xyz, in_NORMAL0, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
uniform highp float _LightAsQuad;
in highp vec4 xlv_CLIP;
in highp vec3 xlv_RAY;
out mediump vec4 fragColor;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
  vec3 ray = vec3(xlv_RAY.xy, -xlv_RAY.z);
  vec3 viewPos = ray * (_ProjectionParams.z / ray.z) * depth;
  vec3 worldPos = (_CameraToWorld * vec4(viewPos, 1.0)).xyz;
  vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
  vec3 toLight = _LightPos.xyz - worldPos;
  const bool directional = ORVIX_DIRECTIONAL;
  vec3 l = directional ? -_LightDir.xyz : normalize(toLight);
  float atten = directional ? 1.0 : clamp(1.0 - dot(toLight, toLight) * _LightPos.w, 0.0, 1.0);
  vec3 light = _LightColor.rgb * (max(dot(n, l), 0.0) * atten);
  const bool hdr = ORVIX_HDR;
  fragColor = hdr ? vec4(light, 0.0) : vec4(exp2(-light), 1.0);
}
#endif
)";

// The world normal into the normals buffer.
const char* const kPrePassBaseGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out mediump vec3 xlv_NORMAL;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_NORMAL = normalize((_Object2World * vec4(in_NORMAL0, 0.0)).xyz);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec3 xlv_NORMAL;
out mediump vec4 fragColor;
void main() { fragColor = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, 0.0); }
#endif
)";

// "_Color" times the ambient harmonics plus the light the buffer holds at
// the pixel.
const char* const kPrePassFinalGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform mediump vec4 orvix_SHAr;
uniform mediump vec4 orvix_SHAg;
uniform mediump vec4 orvix_SHAb;
uniform mediump vec4 orvix_SHBr;
uniform mediump vec4 orvix_SHBg;
uniform mediump vec4 orvix_SHBb;
uniform mediump vec4 orvix_SHC;
out highp vec4 xlv_CLIP;
out mediump vec3 xlv_AMBIENT;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_CLIP = gl_Position;
  mediump vec3 n = normalize((_Object2World * vec4(in_NORMAL0, 0.0)).xyz);
  mediump vec4 n1 = vec4(n, 1.0);
  mediump vec3 c = vec3(dot(orvix_SHAr, n1), dot(orvix_SHAg, n1), dot(orvix_SHAb, n1));
  mediump vec4 b = n.xyzz * n.yzzx;
  c += vec3(dot(orvix_SHBr, b), dot(orvix_SHBg, b), dot(orvix_SHBb, b));
  xlv_AMBIENT = c + orvix_SHC.rgb * (n.x * n.x - n.y * n.y);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _LightBuffer;
uniform mediump vec4 _Color;
in highp vec4 xlv_CLIP;
in mediump vec3 xlv_AMBIENT;
out mediump vec4 fragColor;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 1024.0)));
  fragColor = vec4(_Color.rgb * (xlv_AMBIENT + light), _Color.a);
}
#endif
)";

// The camera's depth and the normals buffer as the depth-normals texture:
// the view-space normal in xy (stereographic), the linear depth in zw.
const char* const kCombineDepthNormalsGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_TEXCOORD0 = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() {
  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, xlv_TEXCOORD0).r + _ZBufferParams.y);
  vec3 n = mat3(_WorldToCamera) * (texture(_CameraNormalsTexture, xlv_TEXCOORD0).xyz * 2.0 - 1.0);
  n = normalize(vec3(n.xy, -n.z));
  vec2 encodedNormal = (n.xy / (n.z + 1.0)) / 1.7777 * 0.5 + 0.5;
  vec2 encodedDepth = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 0.999));
  encodedDepth.x -= encodedDepth.y / 255.0;
  fragColor = vec4(encodedNormal, encodedDepth);
}
#endif
)";

// Deferred shading's reflections, pass 0: the reflection of one probe (or
// the default reflection) at each pixel, from the G-buffer's specular colour
// (RT1), occlusion (RT0 alpha) and normal (RT2), box-projected when the
// probe asks for it. Alpha fades from 1 inside the box to 0 at the blend
// distance (the w of "orvix_SpecCube1_ProbePosition") outside it.
const char* const kDeferredReflectionsGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec4 xlv_CLIP;
out highp vec3 xlv_RAY;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_CLIP = gl_Position;
  xlv_RAY = mix((glstate_matrix_modelview0 * in_POSITION0).xyz, in_NORMAL0, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture1;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform mediump samplerCube orvix_SpecCube0;
uniform highp vec4 orvix_SpecCube0_HDR;
uniform highp vec4 orvix_SpecCube0_BoxMin;
uniform highp vec4 orvix_SpecCube0_BoxMax;
uniform highp vec4 orvix_SpecCube0_ProbePosition;
uniform highp vec4 orvix_SpecCube1_ProbePosition;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
in highp vec4 xlv_CLIP;
in highp vec3 xlv_RAY;
out mediump vec4 fragColor;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
  vec3 ray = vec3(xlv_RAY.xy, -xlv_RAY.z);
  vec3 viewPos = ray * (_ProjectionParams.z / ray.z) * depth;
  vec3 worldPos = (_CameraToWorld * vec4(viewPos, 1.0)).xyz;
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

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The same program in GLSL ES 1.00: attributes and varyings, no version
// line, the built-in fragment colour and texture2D.
std::string ToGLES2(const std::string& gles3)
{
    std::string out;
    bool fragment = false;
    std::size_t start = 0;
    while (start < gles3.size())
    {
        std::size_t end = gles3.find('\n', start);
        if (end == std::string::npos)
            end = gles3.size();
        std::string line = gles3.substr(start, end - start);
        start = end + 1;
        if (line == "#ifdef FRAGMENT")
            fragment = true;
        if (line == "#version 300 es" || line.rfind("out mediump vec4 fragColor", 0) == 0)
            continue;
        if (line.rfind("in ", 0) == 0)
            line = (fragment ? "varying " : "attribute ") + line.substr(3);
        else if (line.rfind("out ", 0) == 0)
            line = "varying " + line.substr(4);
        out += line + "\n";
    }
    ReplaceAll(out, "fragColor", "gl_FragColor");
    ReplaceAll(out, "texture(", "texture2D(");
    ReplaceAll(out, "in_POSITION0", "_glesVertex");
    ReplaceAll(out, "in_NORMAL0", "_glesNormal");
    ReplaceAll(out, "in_TEXCOORD0", "_glesMultiTexCoord0");
    return out;
}

struct ProgramVariant
{
    std::string keywords;
    std::string gles3;
};

// Every variant for both GLES levels in each stage's Program block.
std::string Programs(const std::vector<ProgramVariant>& variants, const char* binds)
{
    std::string blocks;
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        for (const ProgramVariant& variant : variants)
        {
            const std::string gles = ToGLES2(variant.gles3);
            for (int level = 0; level < 2; ++level)
            {
                blocks += std::string("      SubProgram \"") + (level == 0 ? "gles3" : "gles") + " \" {\n        " +
                          variant.keywords + binds + "\n        \"" + (level == 0 ? "!!GLES3\n" : "!!GLES\n");
                blocks += level == 0 ? variant.gles3 : gles;
                blocks += "\"\n      }\n";
            }
        }
        blocks += "    }\n";
    }
    return blocks;
}

std::string Programs(const char* gles3, const char* binds)
{
    return Programs({ProgramVariant{std::string(), gles3}}, binds);
}

// The lighting programs of one pass: a directional variant chosen by the
// light's keyword, positional lights otherwise.
std::string LightingPrograms(bool hdr)
{
    std::string positional = kPrePassLightingGLES3;
    ReplaceAll(positional, "ORVIX_HDR", hdr ? "true" : "false");
    std::string directional = positional;
    ReplaceAll(positional, "ORVIX_DIRECTIONAL", "false");
    ReplaceAll(directional, "ORVIX_DIRECTIONAL", "true");
    return Programs({ProgramVariant{std::string(), positional},
                     ProgramVariant{"Keywords { \"DIRECTIONAL\" } ", directional}},
                    "Bind \"vertex\" Vertex Bind \"normal\" Normal");
}

std::string MakePrePassLightingShaderText()
{
    // Pass 0 multiplies exp2(-light) into the white-cleared 8-bit buffer;
    // pass 1 adds the light into the black-cleared HDR buffer. Stencil,
    // raster and depth states come from the light drawing.
    return std::string("Shader \"") + kPrePassLightingShaderName +
           "\" {\n"
           "SubShader {\n"
           "  Pass {\n    ZWrite Off Blend DstColor Zero\n" +
           LightingPrograms(false) +
           "  }\n"
           "  Pass {\n    ZWrite Off Blend One One\n" +
           LightingPrograms(true) + "  }\n}\nFallback Off\n}\n";
}

std::string MakeCombineDepthNormalsShaderText()
{
    return "Shader \"Hidden/Internal-CombineDepthNormals\" {\n"
           "SubShader {\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off\n" +
           Programs(kCombineDepthNormalsGLES3, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0") +
           "  }\n}\nFallback Off\n}\n";
}

std::string MakeDeferredReflectionsShaderText()
{
    // The GLES 2 programs sample the probe's cubemap with the cube call.
    std::string programs =
        Programs(kDeferredReflectionsGLES3, "Bind \"vertex\" Vertex Bind \"normal\" Normal");
    ReplaceAll(programs, "texture2D(orvix_SpecCube0", "textureCube(orvix_SpecCube0");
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
           Programs(kApplyReflectionsGLES3, "Bind \"vertex\" Vertex") + "  }\n}\nFallback Off\n}\n";
}

Object* MakeDeferredShader(InstanceID instanceID, const char* name, const std::string& text)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    Shader* shader = dynamic_cast<Shader*>(object);
    if (shader == nullptr)
        return object;
    shader->SetHideFlags(kInternalShaderHideFlags);
    shader->SetName(name);
    shader->SetScriptText(text, 0);
    return shader;
}

Object* MakePrePassLightingShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakePrePassLightingShaderText();
    return MakeDeferredShader(instanceID, "Internal-PrePassLighting", s_Text);
}

Object* MakeCombineDepthNormalsShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeCombineDepthNormalsShaderText();
    return MakeDeferredShader(instanceID, "Internal-CombineDepthNormals", s_Text);
}

Object* MakeDeferredReflectionsShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeDeferredReflectionsShaderText();
    return MakeDeferredShader(instanceID, "Internal-DeferredReflections", s_Text);
}
} // namespace

std::string MakeLightPrePassDiffusePasses()
{
    const char* binds = "Bind \"vertex\" Vertex Bind \"normal\" Normal";
    return "  Pass {\n    Name \"PREPASS\"\n    Tags { \"LightMode\"=\"PrePassBase\" }\n" +
           Programs(kPrePassBaseGLES3, binds) +
           "  }\n"
           "  Pass {\n    Name \"PREPASS_FINAL\"\n    Tags { \"LightMode\"=\"PrePassFinal\" }\n" +
           Programs(kPrePassFinalGLES3, binds) + "  }\n";
}

void RegisterDeferredLightingShaders(bool registered)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kPrePassLightingShaderResource,
                                   registered ? &MakePrePassLightingShader : nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kCombineDepthNormalsShaderResource,
                                   registered ? &MakeCombineDepthNormalsShader : nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kDeferredReflectionsShaderResource,
                                   registered ? &MakeDeferredReflectionsShader : nullptr);
}
