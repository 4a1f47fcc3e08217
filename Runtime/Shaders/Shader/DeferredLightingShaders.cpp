// The light pre-pass shaders as Glintform texts with GLSL ES programs for
// both GLES levels. The normals buffer holds the world normal as n * 0.5 +
// 0.5; the light buffer holds exp2(-light) without HDR, the light itself
// with HDR; the diffuse shader's final pass reads either, by the camera's
// HDR keyword.
#include "Runtime/Shaders/Shader/DeferredLightingShaders.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <string>
#include <vector>

namespace
{
// One light: the pixel's world position from the depth texture along the
// camera ray (the vertex's, or the quad corner's carried in the normal),
// its normal from the normals buffer, N.L times the colour and the range
// falloff of a point or spot light.
const char* const kPrePassLightingGLES3 = ORVIX_DEFERRED_SHAPE_VERTEX_GLES3 ORVIX_DEFERRED_SHAPE_FRAGMENT_GLES3 R"(
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  vec3 worldPos = DeferredWorldPosition(uv);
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
// the pixel: exp2(-light) in the 8-bit buffer, the light itself in an HDR
// camera's buffer.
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
  vec3 encoded = texture(_LightBuffer, uv).rgb;
  const bool hdr = ORVIX_HDR;
  vec3 light = hdr ? encoded : -log2(max(encoded, vec3(1.0 / 1024.0)));
  fragColor = vec4(_Color.rgb * (xlv_AMBIENT + light), _Color.a);
}
#endif
)";

// The camera's depth and the normals buffer as the depth-normals texture:
// the view-space normal in xy (stereographic), the linear depth in zw.
const char* const kCombineDepthNormalsGLES3 = ORVIX_TEXTURED_QUAD_VERTEX_GLES3 R"(#ifdef FRAGMENT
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

std::string Programs(const char* gles3, const char* binds)
{
    return DeferredPrograms({DeferredProgramVariant{std::string(), gles3, std::string()}}, binds);
}

// The lighting programs of one pass: a directional variant chosen by the
// light's keyword, positional lights otherwise.
std::string LightingPrograms(bool hdr)
{
    std::string positional = kPrePassLightingGLES3;
    ReplaceAllText(positional, "ORVIX_HDR", hdr ? "true" : "false");
    std::string directional = positional;
    ReplaceAllText(positional, "ORVIX_DIRECTIONAL", "false");
    ReplaceAllText(directional, "ORVIX_DIRECTIONAL", "true");
    return DeferredPrograms({DeferredProgramVariant{std::string(), positional, std::string()},
                             DeferredProgramVariant{"Keywords { \"DIRECTIONAL\" } ", directional, std::string()}},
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

Object* MakePrePassLightingShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakePrePassLightingShaderText();
    return MakeDeferredShaderObject(instanceID, "Internal-PrePassLighting", s_Text);
}

Object* MakeCombineDepthNormalsShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeCombineDepthNormalsShaderText();
    return MakeDeferredShaderObject(instanceID, "Internal-CombineDepthNormals", s_Text);
}
} // namespace

std::string MakeLightPrePassDiffusePasses()
{
    const char* binds = "Bind \"vertex\" Vertex Bind \"normal\" Normal";
    std::string ldr = kPrePassFinalGLES3;
    std::string hdr = ldr;
    ReplaceAllText(ldr, "ORVIX_HDR", "false");
    ReplaceAllText(hdr, "ORVIX_HDR", "true");
    const std::string finalPrograms = DeferredPrograms(
        {DeferredProgramVariant{std::string(), ldr, std::string()},
         DeferredProgramVariant{"Keywords { \"ORVIX_HDR_ON\" } ", hdr, std::string()}},
        binds);
    return "  Pass {\n    Name \"PREPASS\"\n    Tags { \"LightMode\"=\"PrePassBase\" }\n" +
           Programs(kPrePassBaseGLES3, binds) +
           "  }\n"
           "  Pass {\n    Name \"PREPASS_FINAL\"\n    Tags { \"LightMode\"=\"PrePassFinal\" }\n" +
           finalPrograms + "  }\n";
}

void RegisterDeferredLightingShaders(bool registered)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kPrePassLightingShaderResource,
                                   registered ? &MakePrePassLightingShader : nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kCombineDepthNormalsShaderResource,
                                   registered ? &MakeCombineDepthNormalsShader : nullptr);
}
