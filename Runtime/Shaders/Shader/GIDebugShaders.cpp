// The GI debug overlay's shaders as Glintform texts with GLSL ES programs
// for both GLES levels. None writes depth or tests it: the overlay is drawn
// over the finished frame.
#include "Runtime/Shaders/Shader/GIDebugShaders.h"

#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <string>

// The fragment stage of both coloured shaders: "_Color".
#define ORVIX_GI_DEBUG_COLOR_FRAGMENT_GLES3                                                        \
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\n"                                 \
    "uniform mediump vec4 _Color;\nout mediump vec4 fragColor;\n"                                  \
    "void main() { fragColor = _Color; }\n#endif\n"

namespace
{
// "_Color" everywhere.
const char* const kColorGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
)" ORVIX_GI_DEBUG_COLOR_FRAGMENT_GLES3;

// The texture, opaque. "_Decode_HDR".x above 0 scales the colour by x times
// alpha to the power y (the range of an RGBM texel); below 0 the texel is
// shown as stored. "_ConvertToLinearSpace" 1 raises the shown colour to the
// power 2.2. The overlay's quad carries the same coordinates in every set,
// so "_StaticUV1" changes nothing here.
const char* const kTextureUVGLES3 = R"(#ifdef VERTEX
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
uniform mediump sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 xlv_TEXCOORD0;
out mediump vec4 fragColor;
void main() {
  vec4 texel = texture(_MainTex, xlv_TEXCOORD0);
  vec3 color = texel.rgb;
  if (_Decode_HDR.x > 0.0)
    color *= _Decode_HDR.x * pow(max(texel.a, 0.0001), _Decode_HDR.y);
  color = clamp(color, 0.0, 1.0);
  if (_ConvertToLinearSpace > 0.5)
    color = pow(color, vec3(2.2));
  fragColor = vec4(color, 1.0);
}
#endif
)";

// The second UV set as the position, placed by the baked scale-offset
// ("_StaticUV1" 1) or the real-time one, in "_Color".
const char* const kUVLayoutGLES3 = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD1;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvix_LightmapST;
uniform highp vec4 orvix_DynamicLightmapST;
uniform highp float _StaticUV1;
void main() {
  highp vec4 st = _StaticUV1 > 0.5 ? orvix_LightmapST : orvix_DynamicLightmapST;
  gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD1.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
)" ORVIX_GI_DEBUG_COLOR_FRAGMENT_GLES3;

std::string OverlayShaderText(const char* name, const char* properties, const char* gles3,
                              const char* binds)
{
    const std::string programs =
        DeferredPrograms({DeferredProgramVariant{std::string(), gles3, std::string()}}, binds);
    return std::string("Shader \"") + name + "\" {\nProperties {\n" + properties +
           "}\nSubShader {\n  Pass {\n    ZTest Always ZWrite Off Cull Off\n" + programs +
           "  }\n}\nFallback Off\n}\n";
}

Object* MakeColorShader(int, InstanceID instanceID)
{
    static const std::string s_Text =
        OverlayShaderText(kGIDebugColorShaderName, "  _Color (\"Color\", Color) = (1,1,1,1)\n",
                          kColorGLES3, "Bind \"vertex\" Vertex");
    return MakeDeferredShaderObject(instanceID, "Internal-GIDebugColor", s_Text);
}

Object* MakeTextureUVShader(int, InstanceID instanceID)
{
    static const std::string s_Text =
        OverlayShaderText(kGIDebugTextureUVShaderName,
                          "  _MainTex (\"Texture\", 2D) = \"white\" {}\n"
                          "  _StaticUV1 (\"Baked UVs\", Float) = 0\n"
                          "  _ConvertToLinearSpace (\"Linear\", Float) = 0\n",
                          kTextureUVGLES3, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0");
    return MakeDeferredShaderObject(instanceID, "Internal-GIDebugTextureUV", s_Text);
}

Object* MakeUVLayoutShader(int, InstanceID instanceID)
{
    static const std::string s_Text =
        OverlayShaderText(kGIDebugUVLayoutShaderName,
                          "  _Color (\"Color\", Color) = (1,1,1,1)\n"
                          "  _StaticUV1 (\"Baked UVs\", Float) = 0\n",
                          kUVLayoutGLES3, "Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1");
    return MakeDeferredShaderObject(instanceID, "Internal-GIDebugUV1sAsPositions", s_Text);
}
} // namespace

void RegisterGIDebugShaders(bool registered)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, kGIDebugColorShaderResource,
                                   registered ? &MakeColorShader : nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kGIDebugTextureUVShaderResource,
                                   registered ? &MakeTextureUVShader : nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, kGIDebugUVLayoutShaderResource,
                                   registered ? &MakeUVLayoutShader : nullptr);
}
