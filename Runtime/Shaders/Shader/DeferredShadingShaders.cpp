// The deferred shading shaders as Glintform texts with GLSL ES programs.
// Only OpenGL ES 3 writes several targets; the GLSL ES 1.00 form of the
// G-buffer pass writes RT0 alone.
#include "Runtime/Shaders/Shader/DeferredShadingShaders.h"

#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"
#include "Runtime/Shaders/Shader/Shader.h"

namespace
{
// Builds the texts of deferred shading: the G-buffer pass for the diffuse shader, and a shader
// whose first pass draws one light and whose second resolves the light buffer to the camera's
// target. The G-buffer pass stores colour, normal and ambient light; the light pass reads colour
// and normal back, adds the depth for positional lights, and leaves the summing to blending. Both
// must encode light alike, as exp2(-light) without HDR and as plain light with it, or the blended
// sum is meaningless.
#define ORVIX_DEFERRED_SH_UNIFORMS                                                                 \
    "uniform mediump vec4 orvix_SHAr;\nuniform mediump vec4 orvix_SHAg;\nuniform mediump vec4 "    \
    "orvix_SHAb;\n"                                                                                \
    "uniform mediump vec4 orvix_SHBr;\nuniform mediump vec4 orvix_SHBg;\nuniform mediump vec4 "    \
    "orvix_SHBb;\n"                                                                                \
    "uniform mediump vec4 orvix_SHC;\n"

// Expects a normalized world normal named n in scope and writes xlv_AMBIENT. For n = (0, 1, 0) the
// products in b are all 0, so the result is the y and w coefficients of the SHA vectors added per
// channel, minus orvix_SHC.
#define ORVIX_DEFERRED_AMBIENT                                                                     \
    "  mediump vec4 n1 = vec4(n, 1.0);\n"                                                          \
    "  mediump vec3 c = vec3(dot(orvix_SHAr, n1), dot(orvix_SHAg, n1), dot(orvix_SHAb, n1));\n"    \
    "  mediump vec4 b = n.xyzz * n.yzzx;\n"                                                        \
    "  c += vec3(dot(orvix_SHBr, b), dot(orvix_SHBg, b), dot(orvix_SHBb, b));\n"                   \
    "  xlv_AMBIENT = c + orvix_SHC.rgb * (n.x * n.x - n.y * n.y);\n"

// The w of 0 keeps the object's translation out of the normal. The ambient macro must follow the
// declaration of n, which it reads.
const char* const kGBufferVertexGLES3 =
    "#ifdef VERTEX\n#version 300 es\n"
    "in highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 "
    "_Object2World;\n" ORVIX_DEFERRED_SH_UNIFORMS
    "out mediump vec3 xlv_NORMAL;\nout mediump vec3 xlv_AMBIENT;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "  mediump vec3 n = normalize((_Object2World * vec4(in_NORMAL0, 0.0)).xyz);\n"
    "  xlv_NORMAL = n;\n" ORVIX_DEFERRED_AMBIENT "}\n#endif\n";

// Appends a fragment section with four targets to the shared vertex section. The zero in gbuffer1
// is the specular colour, so these surfaces add no reflection. Ambient is clamped at 0 because
// harmonics can go negative, and a negative value would push exp2(-start) above 1.
std::string GBufferProgramGLES3(bool hdr)
{
    std::string text = kGBufferVertexGLES3;
    text +=
        "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Color;\n"
        "in mediump vec3 xlv_NORMAL;\nin mediump vec3 xlv_AMBIENT;\n"
        "layout(location = 0) out mediump vec4 gbuffer0;\nlayout(location = 1) out mediump vec4 "
        "gbuffer1;\n"
        "layout(location = 2) out mediump vec4 gbuffer2;\nlayout(location = 3) out mediump vec4 "
        "gbuffer3;\n"
        "void main() {\n"
        "  gbuffer0 = vec4(_Color.rgb, 1.0);\n"
        "  gbuffer1 = vec4(0.0);\n"
        "  gbuffer2 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, 1.0);\n"
        "  mediump vec3 start = max(_Color.rgb * xlv_AMBIENT, vec3(0.0));\n";
    // Multiplying encoded values adds the light behind them: ambient 1 is stored as 0.5, a light
    // of 1 multiplies by 0.5, and the 0.25 left decodes as -log2(0.25) = 2.
    text += hdr ? "  gbuffer3 = vec4(start, 1.0);\n" : "  gbuffer3 = vec4(exp2(-start), 1.0);\n";
    text += "}\n#endif\n";
    return text;
}

// Written by hand because ToGLES2Program leaves lines starting with "layout" as they are, so the
// four-target text can't be converted.
const char* const kGBufferGLES = "#ifdef VERTEX\n"
                                 "attribute highp vec4 _glesVertex;\n"
                                 "uniform highp mat4 glstate_matrix_mvp;\n"
                                 "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                 "#endif\n"
                                 "#ifdef FRAGMENT\n"
                                 "uniform mediump vec4 _Color;\n"
                                 "void main() { gl_FragData[0] = vec4(_Color.rgb, 1.0); }\n"
                                 "#endif\n";

// One light: the pixel's world position from the depth texture along the
// camera ray (the vertex's, or the quad corner's carried in the normal),
// its normal and colour from the G-buffer, N.L times the light's colour and
// the range falloff of a point or spot light.
const char* const kShadingLightGLES3 = ORVIX_DEFERRED_SHAPE_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
in highp vec4 xlv_CLIP;
in highp vec3 xlv_RAY;
out mediump vec4 fragColor;
void main() {
  vec2 uv = xlv_CLIP.xy / xlv_CLIP.w * 0.5 + 0.5;
  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
  vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
  const bool directional = ORVIX_DIRECTIONAL;
  vec3 l = -_LightDir.xyz;
  float atten = 1.0;
  if (!directional) {
    float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    vec3 ray = vec3(xlv_RAY.xy, -xlv_RAY.z);
    vec3 viewPos = ray * (_ProjectionParams.z / ray.z) * depth;
    vec3 toLight = _LightPos.xyz - (_CameraToWorld * vec4(viewPos, 1.0)).xyz;
    l = normalize(toLight);
    atten = clamp(1.0 - dot(toLight, toLight) * _LightPos.w, 0.0, 1.0);
  }
  vec3 light = albedo * _LightColor.rgb * (max(dot(n, l), 0.0) * atten);
  const bool hdr = ORVIX_HDR;
  fragColor = hdr ? vec4(light, 0.0) : vec4(exp2(-light), 1.0);
}
#endif
)";

// RT3 into the camera's target; alpha keeps the background where no
// deferred object is.
const char* const kShadingFinalGLES3 = ORVIX_TEXTURED_QUAD_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _LightBuffer;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() {
  vec4 encoded = texture(_LightBuffer, xlv_TEXCOORD0);
  fragColor = vec4(-log2(max(encoded.rgb, vec3(1.0 / 1024.0))), encoded.a);
}
#endif
)";

// Builds four variants, from no keyword to DIRECTIONAL with ORVIX_HDR_ON. Directional ones skip
// the depth lookup and falloff. For the others _LightPos.w scales the squared distance: with w =
// 0.01, a pixel 5 units away gets 1 - 25 * 0.01 = 0.75 and one 10 units away gets 0.
std::string ShadingLightPrograms()
{
    std::vector<DeferredProgramVariant> variants;
    for (int hdr = 0; hdr < 2; ++hdr)
        for (int directional = 0; directional < 2; ++directional)
        {
            // A fresh copy per round, since the replacements below overwrite the placeholders in
            // place.
            std::string text = kShadingLightGLES3;
            ReplaceAllText(text, "ORVIX_HDR", hdr != 0 ? "true" : "false");
            ReplaceAllText(text, "ORVIX_DIRECTIONAL", directional != 0 ? "true" : "false");
            // Stays empty for the positional variant without HDR. Otherwise it ends in a space,
            // because DeferredPrograms appends the binds directly behind it.
            std::string keywords;
            if (directional != 0 || hdr != 0)
                keywords = std::string("Keywords {") +
                           (directional != 0 ? " \"DIRECTIONAL\"" : "") +
                           (hdr != 0 ? " \"ORVIX_HDR_ON\"" : "") + " } ";
            // The empty last field makes DeferredPrograms derive the ES 1.00 text from this one.
            variants.push_back(DeferredProgramVariant{keywords, text, std::string()});
        }
    return DeferredPrograms(variants, "Bind \"vertex\" Vertex Bind \"normal\" Normal");
}

// Pass order matters to callers that draw by index: 0 is the light, 1 the resolve. The light
// program outputs alpha 1 for multiplying and 0 for adding, so the target's alpha survives both
// blends and still marks covered pixels when pass 1 blends by it. Pass 1 floors the encoded value
// at 1/1024 before the logarithm, which limits decoded light to 10 and avoids log2(0).
std::string MakeDeferredShadingShaderText()
{
    // The light pass's blend is set per frame: multiply without HDR, add
    // with it. Stencil, raster and depth states come from the light drawing.
    return std::string("Shader \"") + kDeferredShadingShaderName +
           "\" {\n"
           "Properties {\n  _SrcBlend (\"Src\", Float) = 1\n  _DstBlend (\"Dst\", Float) = 1\n}\n"
           "SubShader {\n"
           "  Pass {\n    ZWrite Off Blend [_SrcBlend] [_DstBlend]\n" +
           ShadingLightPrograms() +
           "  }\n"
           "  Pass {\n    ZTest Always Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha\n" +
           DeferredPrograms(
               {DeferredProgramVariant{std::string(), kShadingFinalGLES3, std::string()}},
               "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0") +
           "  }\n}\nFallback Off\n}\n";
}

Object* MakeDeferredShadingShader(int, InstanceID instanceID)
{
    // Built on the first request and kept, so later instances reuse the same text.
    static const std::string s_Text = MakeDeferredShadingShaderText();
    return MakeDeferredShaderObject(instanceID, "Internal-DeferredShading", s_Text);
}
} // namespace

// Returns a bare Pass block, to be placed inside a SubShader of the diffuse shader's text. Both
// variants share one ES 1.00 program, as it writes no light and so has no encoding to choose. The
// keyword must match the one the light pass uses, so that ambient and lights land in the same
// encoding.
std::string MakeDeferredShadingDiffusePass()
{
    return "  Pass {\n    Name \"DEFERRED\"\n    Tags { \"LightMode\"=\"Deferred\" }\n" +
           DeferredPrograms(
               {DeferredProgramVariant{std::string(), GBufferProgramGLES3(false), kGBufferGLES},
                DeferredProgramVariant{"Keywords { \"ORVIX_HDR_ON\" } ", GBufferProgramGLES3(true),
                                       kGBufferGLES}},
               "Bind \"vertex\" Vertex Bind \"normal\" Normal") +
           "  }\n";
}

// Registers the factory rather than a shader, so no text is built here. With false, a null factory
// is passed for the same class and resource name.
void RegisterDeferredShadingShaders(bool registered)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kDeferredShadingShaderResource,
                                   registered ? &MakeDeferredShadingShader : nullptr);
}
