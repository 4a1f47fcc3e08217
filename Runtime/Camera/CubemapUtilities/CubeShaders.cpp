// The three hidden shaders of the cube redraws, served by the built-in
// resources: "Hidden/CubeBlend" (two cubes mixed by "_value"),
// "Hidden/CubeCopy" (one level of "_MainTex" copied, "_Level" may be
// fractional) and "Hidden/CubeBlur" (a Gaussian-weighted square of taps
// around the direction, "_Texel" apart, within "_Radius" taps). Each quad vertex
// carries its cube direction as texture coordinate 0. The GLES 2 texts
// cannot pick a level and sample the top one.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <string>

namespace
{
// The vertex half shared by the three GLES 3 texts, joined to each fragment half by literal
// concatenation. The direction goes through untransformed and without normalising, which cube
// lookups allow. Both halves carry their own version line because each sits under its own ifdef.
#define ORVIX_CUBE_VERTEX_GLES3                                                                                 \
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nin highp vec4 in_TEXCOORD0;\n"              \
    "uniform highp mat4 glstate_matrix_mvp;\nout highp vec3 xlv_DIRECTION;\n"                                  \
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; xlv_DIRECTION = in_TEXCOORD0.xyz; }\n" \
    "#endif\n"

// The same vertex stage in GLES 2 syntax, with attributes and a varying in place of in and out.
// The varying's name must match the one in the fragment halves below.
#define ORVIX_CUBE_VERTEX_GLES                                                                                 \
    "#ifdef VERTEX\nattribute highp vec4 _glesVertex;\nattribute highp vec4 _glesMultiTexCoord0;\n"           \
    "uniform highp mat4 glstate_matrix_mvp;\nvarying highp vec3 xlv_DIRECTION;\n"                             \
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; xlv_DIRECTION = _glesMultiTexCoord0.xyz; }\n" \
    "#endif\n"

// Both cubes are read at the same explicit level, so each mip of the target is mixed from the
// matching mips. A "_value" of 0.25 gives three quarters of _TexA and one quarter of _TexB.
const char* const kCubeBlendGLES3 = ORVIX_CUBE_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 xlv_DIRECTION;
out highp vec4 fragColor;
void main() { fragColor = mix(textureLod(_TexA, xlv_DIRECTION, _Level), textureLod(_TexB, xlv_DIRECTION, _Level), _value); }
#endif
)";

// There is no "_Level" uniform here, so the level that CubemapBlend puts into the property block
// has nothing to act on in this text.
const char* const kCubeBlendGLES = ORVIX_CUBE_VERTEX_GLES R"(#ifdef FRAGMENT
uniform mediump samplerCube _TexA;
uniform mediump samplerCube _TexB;
uniform mediump float _value;
varying highp vec3 xlv_DIRECTION;
void main() { gl_FragColor = mix(textureCube(_TexA, xlv_DIRECTION), textureCube(_TexB, xlv_DIRECTION), _value); }
#endif
)";

// With a trilinear source, a fractional level mixes the two mips around it: 2.25 takes three
// quarters of level 2 and one quarter of level 3. The final pass of a convolution relies on this;
// the other copies pass whole levels.
const char* const kCubeCopyGLES3 = ORVIX_CUBE_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 xlv_DIRECTION;
out highp vec4 fragColor;
void main() { fragColor = textureLod(_MainTex, xlv_DIRECTION, _Level); }
#endif
)";

// Takes the direction and "_MainTex" alone, so a draw that differs from another only in "_Level"
// runs the same lookup.
const char* const kCubeCopyGLES = ORVIX_CUBE_VERTEX_GLES R"(#ifdef FRAGMENT
uniform mediump samplerCube _MainTex;
varying highp vec3 xlv_DIRECTION;
void main() { gl_FragColor = textureCube(_MainTex, xlv_DIRECTION); }
#endif
)";

// Taps on the plane across the direction, weighted by a Gaussian of their
// distance in taps; the direction's major axis is 1 on a face, so "_Texel"
// (a 0..1 face distance) is doubled into face units.
const char* const kCubeBlurGLES3 = ORVIX_CUBE_VERTEX_GLES3 R"(#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 xlv_DIRECTION;
out highp vec4 fragColor;
void main() {
  vec3 d = xlv_DIRECTION;
  vec3 a = abs(d);
  vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 1.0, 0.0) : (a.y >= a.z ? vec3(1.0, 0.0, 0.0) : vec3(1.0, 0.0, 0.0));
  vec3 v = a.x >= a.y && a.x >= a.z ? vec3(0.0, 0.0, 1.0) : (a.y >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0));
  float step = 2.0 * _Texel * _Scale;
  float spread = max(_Radius * _Radius * 0.5, 0.0001);
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int i = -3; i <= 3; ++i) {
    for (int j = -3; j <= 3; ++j) {
      float fi = float(i);
      float fj = float(j);
      if (abs(fi) > _Radius || abs(fj) > _Radius) continue;
      float w = exp(-(fi * fi + fj * fj) / spread);
      sum += w * textureLod(_MainTex, d + (u * fi + v * fj) * step, _Level);
      total += w;
    }
  }
  fragColor = sum / total;
}
#endif
)";

// A cheaper blur of four equal taps, one step either way along the two axes across the major one;
// where z is largest, u is x and v is y. The weights add up to 1, so an evenly coloured cube keeps
// its colour. "_Radius" plays no part, and a "_Texel" of 1/64 at scale 1 steps by 1/32 in face
// units.
const char* const kCubeBlurGLES = ORVIX_CUBE_VERTEX_GLES R"(#ifdef FRAGMENT
uniform mediump samplerCube _MainTex;
uniform highp float _Texel;
uniform highp float _Scale;
varying highp vec3 xlv_DIRECTION;
void main() {
  highp vec3 d = xlv_DIRECTION;
  highp vec3 a = abs(d);
  highp vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  highp vec3 v = a.z >= a.x && a.z >= a.y ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
  highp float s = 2.0 * _Texel * _Scale;
  gl_FragColor = 0.25 * (textureCube(_MainTex, d + u * s) + textureCube(_MainTex, d - u * s) +
                         textureCube(_MainTex, d + v * s) + textureCube(_MainTex, d - v * s));
}
#endif
)";

#undef ORVIX_CUBE_VERTEX_GLES3
#undef ORVIX_CUBE_VERTEX_GLES

// Wraps the two program texts in a complete shader source with one sub-shader and one pass. The
// properties text must end in a line break, because the closing brace follows it directly.
std::string MakeCubeShaderText(const char* name, const char* properties, const char* gles3, const char* gles)
{
    // The quad has to reach every pixel whatever its depth or winding, hence no depth test and no
    // culling, and it leaves the depth buffer as it was. With the fallback off, no other shader
    // steps in when this one is unsupported.
    return std::string("Shader \"") + name + "\" {\nProperties {\n" + properties + "}\nSubShader {\n" +
           "  Pass {\n    ZTest Always Cull Off ZWrite Off\n" +
           MakeGLESProgramBlocks(gles3, gles, "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0") +
           "  }\n}\nFallback Off\n}\n";
}

// Creates the shader object under the instance ID the resource system asked for, then names it and
// hands it its source text.
Object* MakeCubeShader(InstanceID instanceID, const char* name, const std::string& text)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    // The cast gives null both for a failed creation and for an object of another type; either is
    // returned as it is, without a name or text.
    Shader* shader = dynamic_cast<Shader*>(object);
    if (shader == nullptr)
        return object;
    shader->SetHideFlags(kInternalShaderHideFlags);
    shader->SetName(name);
    shader->SetScriptText(text, 0);
    return shader;
}

// The factories share one signature; the first argument is not needed here.
Object* MakeCubeBlendShader(int, InstanceID instanceID)
{
    // Built on the first request and reused for later ones. The property names must match the
    // uniforms in the fragment texts. "_Level" is not listed because it changes per draw and comes
    // from the property block.
    static const std::string s_Text =
        MakeCubeShaderText("Hidden/CubeBlend",
                           "  _TexA (\"Cubemap\", Cube) = \"\" {}\n  _TexB (\"Cubemap\", Cube) = \"\" {}\n"
                           "  _value (\"Value\", Range(0, 1)) = 0.5\n",
                           kCubeBlendGLES3, kCubeBlendGLES);
    return MakeCubeShader(instanceID, "Internal-CubeBlend", s_Text);
}

Object* MakeCubeCopyShader(int, InstanceID instanceID)
{
    static const std::string s_Text = MakeCubeShaderText(
        "Hidden/CubeCopy", "  _MainTex (\"Main\", Cube) = \"\" {}\n", kCubeCopyGLES3, kCubeCopyGLES);
    return MakeCubeShader(instanceID, "Internal-CubeCopy", s_Text);
}

Object* MakeCubeBlurShader(int, InstanceID instanceID)
{
    // Only the texture is declared as a property. The texel size, scale, radius and level reach
    // the blur through the property block that DrawCubeFace applies.
    static const std::string s_Text = MakeCubeShaderText(
        "Hidden/CubeBlur", "  _MainTex (\"Main\", Cube) = \"\" {}\n", kCubeBlurGLES3, kCubeBlurGLES);
    return MakeCubeShader(instanceID, "Internal-CubeBlur", s_Text);
}

// Ties each resource name to its factory; no shader text is built until a factory is called. The
// names, extension included, must equal the resource names in CubemapUtilities.cpp, or
// FindCubeShader's lookup among the built-in resources comes back without them.
void RegisterCubeShaders(void*)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeBlend.shader", &MakeCubeBlendShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeCopy.shader", &MakeCubeCopyShader);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeBlur.shader", &MakeCubeBlurShader);
}

// Puts null in place of the factories under the same three names. A shader added to the
// registration above needs its line here as well.
void UnregisterCubeShaders(void*)
{
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeBlend.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeCopy.shader", nullptr);
    RegisterBuiltinResourceFactory(Shader::kClassID, "Internal-CubeBlur.shader", nullptr);
}

const StartupShutdownRegistrar s_CubeShaders(&RegisterCubeShaders, &UnregisterCubeShaders);
} // namespace
