#include "Runtime/Shaders/Shader/ShadowShaders.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"

namespace
{
// [SECTION] The collector ------------------------------------------------------

// The quad's corners (0..1) place it whatever the projection; its texture
// coordinate and its normal (the view-space ray to the far plane, z forward)
// are those of the same viewport corner, so mask texel (u, v) holds the view
// point (u, v). Render textures are drawn upside down (_ProjectionParams.x
// is -1 then): the camera's depth texture is read flipped to match.
const char* const kCollectorVertexGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec4 in_TEXCOORD0;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
void main() {
  gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0);
  xlv_TEXCOORD0 = in_TEXCOORD0.xy;
  xlv_RAY = in_NORMAL0;
}
#endif
)";

// The view point from the depth texture (along the ray by the linear depth;
// an orthographic view's rays are parallel and its depth is linear already),
// its cascade by view depth, and the light's strength and distance fade on
// top.
const char* const kCollectorFragmentHead = R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 orvix_OrthoParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 _LightShadowData;
in highp vec2 xlv_TEXCOORD0;
in highp vec3 xlv_RAY;
out mediump vec4 fragColor;
highp vec3 CollectorViewPos(highp vec2 uv, highp vec3 ray) {
  highp vec2 depthUV = vec2(uv.x, _ProjectionParams.x < 0.0 ? 1.0 - uv.y : uv.y);
  highp float depth = texture(_CameraDepthTexture, depthUV).r;
  return orvix_OrthoParams.w > 0.0 ? vec3(ray.xy, mix(_ProjectionParams.y, _ProjectionParams.z, depth))
                                   : ray / (_ZBufferParams.x * depth + _ZBufferParams.y);
}
// A view-space step as a step in the cascade's map (directional maps are
// orthographic: w stays 1).
highp vec3 CollectorShadowStep(highp vec3 viewStep, highp vec4 weights) {
  highp vec4 worldStep = _CameraToWorld * vec4(viewStep, 0.0);
  return ((_World2Shadow * worldStep) * weights.x + (_World2Shadow1 * worldStep) * weights.y +
          (_World2Shadow2 * worldStep) * weights.z + (_World2Shadow3 * worldStep) * weights.w).xyz;
}
)";

const char* const kCollectorFragmentMain = R"(void main() {
  highp vec3 viewPos = CollectorViewPos(xlv_TEXCOORD0, xlv_RAY);
  highp vec4 worldPos = _CameraToWorld * vec4(viewPos, 1.0);
  highp vec4 weights = vec4(greaterThanEqual(vec4(viewPos.z), _LightSplitsNear)) *
                       vec4(lessThan(vec4(viewPos.z), _LightSplitsFar));
  highp vec4 coord = (_World2Shadow * worldPos) * weights.x + (_World2Shadow1 * worldPos) * weights.y +
                     (_World2Shadow2 * worldPos) * weights.z + (_World2Shadow3 * worldPos) * weights.w;
  highp vec2 slope = ReceiverDepthSlope(viewPos, weights);
  highp float lit = dot(weights, vec4(1.0)) > 0.0 ? ShadowLit(coord.xyz / coord.w, slope) : 1.0;
  lit = max(lit, _LightShadowData.x);
  lit = clamp(lit + clamp(viewPos.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
  fragColor = vec4(lit);
}
#endif
)";

// The receiving surface's depth slope in the map, d(depth)/d(map uv), for
// the filter: from the view points one pixel to each side, of each pair the
// one nearer in depth, so that a pixel at a silhouette keeps to its own
// surface. With the map steps (ax, ay) and (bx, by) of one pixel right and
// one up and their depth steps az, bz, the plane's slope s solves
// [ax ay; bx by] s = (az, bz). A surface seen edge-on from the light has no
// such plane; it gets none.
const char* const kReceiverDepthSlope =
    R"(highp vec3 NearerStep(highp vec3 p, highp vec3 ahead, highp vec3 behind) {
  return abs(ahead.z - p.z) < abs(p.z - behind.z) ? ahead - p : p - behind;
}
highp vec2 ReceiverDepthSlope(highp vec3 viewPos, highp vec4 weights) {
  highp vec2 uvX = dFdx(xlv_TEXCOORD0);
  highp vec2 uvY = dFdy(xlv_TEXCOORD0);
  highp vec3 rayX = dFdx(xlv_RAY);
  highp vec3 rayY = dFdy(xlv_RAY);
  highp vec3 a = CollectorShadowStep(NearerStep(viewPos, CollectorViewPos(xlv_TEXCOORD0 + uvX, xlv_RAY + rayX),
                                                CollectorViewPos(xlv_TEXCOORD0 - uvX, xlv_RAY - rayX)), weights);
  highp vec3 b = CollectorShadowStep(NearerStep(viewPos, CollectorViewPos(xlv_TEXCOORD0 + uvY, xlv_RAY + rayY),
                                                CollectorViewPos(xlv_TEXCOORD0 - uvY, xlv_RAY - rayY)), weights);
  highp float det = a.x * b.y - a.y * b.x;
  if (abs(det) < 1e-20)
    return vec2(0.0);
  return vec2(b.y * a.z - a.y * b.z, a.x * b.z - b.x * a.z) / det;
}
)";

// The map compared by the sampler (native) or by hand. The 5 x 5 filter
// compares each tap with the receiving plane's depth at that tap: against
// the pixel's own depth, the taps towards the light fall below the surface
// of a sloped (or flat, lit at an angle) receiver and it shadows itself.
std::string CollectorLookup(bool native, bool filtered)
{
    std::string text = native ? "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                                "highp float ShadowTap(highp vec3 c) { return texture(_ShadowMapTexture, c); }\n"
                              : "uniform highp sampler2D _ShadowMapTexture;\n"
                                "highp float ShadowTap(highp vec3 c) {\n"
                                "  return texture(_ShadowMapTexture, c.xy).r < c.z ? 0.0 : 1.0;\n}\n";
    if (!filtered)
        return text +
               "highp vec2 ReceiverDepthSlope(highp vec3 viewPos, highp vec4 weights) { return "
               "vec2(0.0); }\n"
               "highp float ShadowLit(highp vec3 c, highp vec2 slope) { return ShadowTap(c); }\n";
    return text + kReceiverDepthSlope +
           "highp float ShadowLit(highp vec3 c, highp vec2 slope) {\n"
           "  highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));\n"
           "  highp float sum = 0.0;\n"
           "  for (int y = -2; y <= 2; ++y)\n"
           "    for (int x = -2; x <= 2; ++x) {\n"
           "      highp vec2 offset = vec2(float(x), float(y)) * texel;\n"
           "      sum += ShadowTap(vec3(c.xy + offset, c.z + dot(offset, slope)));\n"
           "    }\n"
           "  return sum / 25.0;\n}\n";
}

std::string CollectorProgramBlocks(bool filtered)
{
    std::string blocks;
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        for (const bool native : {false, true})
        {
            blocks += "      SubProgram \"gles3 \" {\n";
            if (native)
                blocks += "        Keywords { \"SHADOWS_NATIVE\" }\n";
            blocks += "        Bind \"vertex\" Vertex Bind \"normal\" Normal Bind \"texcoord\" TexCoord0\n"
                      "        \"!!GLES3\n";
            blocks += kCollectorVertexGLES3;
            blocks += kCollectorFragmentHead;
            blocks += CollectorLookup(native, filtered);
            blocks += kCollectorFragmentMain;
            blocks += "\"\n      }\n";
        }
        blocks += "    }\n";
    }
    return blocks;
}

std::string MakeCollectorShaderText()
{
    std::string text = "Shader \"Hidden/Internal-PrePassCollectShadows\" {\n";
    for (const bool filtered : {false, true})
    {
        text += std::string("SubShader {\n  Tags { \"ShadowmapFilter\"=\"") + (filtered ? "PCF_5x5" : "HardShadow") +
                "\" }\n  Pass {\n    ZTest Always Cull Off ZWrite Off\n" + CollectorProgramBlocks(filtered) +
                "  }\n}\n";
    }
    return text + "Fallback Off\n}\n";
}

// [SECTION] The caster pass ----------------------------------------------------

// The normal offset moves the surface inwards by the normal bias times the
// sine of the angle to the light (none when facing it); the depth bias
// pushes it away from the light in clip space.
#define ORVIX_SHADOW_CASTER_BODY(POSITION, NORMAL)                                                                  \
    "uniform highp mat4 glstate_matrix_mvp;\n"                                                                       \
    "uniform highp mat4 _Object2World;\n"                                                                            \
    "uniform highp mat4 _World2Object;\n"                                                                            \
    "uniform highp vec4 _WorldSpaceLightPos0;\n"                                                                     \
    "uniform highp vec4 orvix_LightShadowBias;\n"                                                                    \
    "void main() {\n"                                                                                                \
    "  highp vec4 position = " POSITION ";\n"                                                                        \
    "  if (orvix_LightShadowBias.z != 0.0) {\n"                                                                      \
    "    highp vec3 worldPos = (_Object2World * position).xyz;\n"                                                    \
    "    highp vec3 n = normalize((_Object2World * vec4(" NORMAL ", 0.0)).xyz);\n"                                   \
    "    highp vec3 l = normalize(_WorldSpaceLightPos0.xyz - worldPos * _WorldSpaceLightPos0.w);\n"                  \
    "    highp float cosine = dot(n, l);\n"                                                                          \
    "    highp vec3 offset = n * (orvix_LightShadowBias.z * sqrt(max(1.0 - cosine * cosine, 0.0)));\n"               \
    "    position.xyz -= (_World2Object * vec4(offset, 0.0)).xyz;\n"                                                 \
    "  }\n"                                                                                                          \
    "  gl_Position = glstate_matrix_mvp * position;\n"                                                               \
    "  gl_Position.z += orvix_LightShadowBias.x;\n"                                                                  \
    "}\n"

const char* const kCasterGLES3 = "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\n"
                                 "in highp vec3 in_NORMAL0;\n" ORVIX_SHADOW_CASTER_BODY("in_POSITION0", "in_NORMAL0")
                                 "#endif\n#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
                                 "out mediump vec4 fragColor;\nvoid main() { fragColor = vec4(0.0); }\n#endif\n";

const char* const kCasterGLES = "#ifdef VERTEX\nattribute highp vec4 _glesVertex;\n"
                                "attribute highp vec3 _glesNormal;\n" ORVIX_SHADOW_CASTER_BODY("_glesVertex",
                                                                                               "_glesNormal")
                                "#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0); }\n#endif\n";

#undef ORVIX_SHADOW_CASTER_BODY

// [SECTION] The base pass reading the mask ----------------------------------------

const char* const kScreenShadowBaseVertex = "out mediump vec4 xlv_COLOR;\n"
                                            "out mediump vec3 xlv_LIGHT;\n"
                                            "out highp vec4 xlv_SCREEN;\n"
                                            "void main() {\n"
                                            "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                            "  highp vec3 n = WorldNormal(in_NORMAL0);\n"
                                            "  highp vec3 worldPos = (_Object2World * in_POSITION0).xyz;\n"
                                            "  xlv_COLOR = vec4(_Color.rgb * AmbientSH(n), _Color.a);\n"
                                            "  xlv_LIGHT = _Color.rgb * DiffuseLight(worldPos, n);\n"
                                            "  xlv_SCREEN = gl_Position;\n"
                                            "}\n#endif\n";

// The mask holds the view's bottom row at v = 0; a render-texture target is
// drawn upside down (_ProjectionParams.x is -1), so its clip y turns back.
const char* const kScreenShadowBaseFragment =
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"
    "uniform highp vec4 _ProjectionParams;\n"
    "uniform lowp sampler2D _ShadowMapTexture;\n"
    "in mediump vec4 xlv_COLOR;\nin mediump vec3 xlv_LIGHT;\nin highp vec4 xlv_SCREEN;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec2 ndc = xlv_SCREEN.xy / xlv_SCREEN.w;\n"
    "  highp vec2 uv = vec2(ndc.x, ndc.y * _ProjectionParams.x) * 0.5 + 0.5;\n"
    "  mediump float lit = texture(_ShadowMapTexture, uv).r;\n"
    "  fragColor = vec4(xlv_COLOR.rgb + xlv_LIGHT * lit, xlv_COLOR.a);\n"
    "}\n#endif\n";

// [SECTION] Registration -----------------------------------------------------------

Object* MakeScreenShadowCollectorShader(int, InstanceID instanceID)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    Shader* shader = dynamic_cast<Shader*>(object);
    if (shader == nullptr)
        return object;
    shader->SetHideFlags(kInternalShaderHideFlags);
    shader->SetName("Internal-PrePassCollectShadows");
    shader->SetScriptText(GetScreenShadowCollectorShaderText(), 0);
    return shader;
}

void RegisterShadowShaders(void*)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kScreenShadowCollectorResource, &MakeScreenShadowCollectorShader);
}

void UnregisterShadowShaders(void*)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kScreenShadowCollectorResource, nullptr);
}

const StartupShutdownRegistrar s_ShadowShaders(&RegisterShadowShaders, &UnregisterShadowShaders);
} // namespace

const std::string& GetScreenShadowCollectorShaderText()
{
    static const std::string s_Text = MakeCollectorShaderText();
    return s_Text;
}

std::string MakeShadowCasterPassText()
{
    std::string blocks;
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        blocks += "      SubProgram \"gles3 \" {\n        Bind \"vertex\" Vertex\n        Bind \"normal\" Normal\n"
                  "        \"!!GLES3\n";
        blocks += kCasterGLES3;
        blocks += "\"\n      }\n";
        blocks += "      SubProgram \"gles \" {\n        Bind \"vertex\" Vertex\n        Bind \"normal\" Normal\n"
                  "        \"!!GLES\n";
        blocks += kCasterGLES;
        blocks += "\"\n      }\n    }\n";
    }
    return "  Pass {\n    Name \"SHADOWCASTER\"\n    Tags { \"LightMode\"=\"ShadowCaster\" }\n" + blocks + "  }\n";
}

std::string MakeScreenShadowBaseSubProgram(const char* lightingCommon, const char* binds)
{
    std::string text = "      SubProgram \"gles3 \" {\n        Keywords { \"SHADOWS_SCREEN\" }\n        ";
    text += binds;
    text += "\n        \"!!GLES3\n#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\n";
    text += lightingCommon;
    text += kScreenShadowBaseVertex;
    text += kScreenShadowBaseFragment;
    return text + "\"\n      }\n";
}
