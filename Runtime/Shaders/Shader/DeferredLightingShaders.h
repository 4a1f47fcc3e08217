// The engine's shaders of the light pre-pass: the lighting shader every
// light is drawn with (pass 0 multiplies the light into an 8-bit buffer as
// exp2(-light), pass 1 adds it into an HDR buffer), the depth-normals
// combine shader, and the light pre-pass passes of the forward-lit diffuse
// shader. Served by the built-in resources under the names below.
#pragma once

#include <string>

constexpr const char* kPrePassLightingShaderResource = "Internal-PrePassLighting.shader";
constexpr const char* kPrePassLightingShaderName = "Hidden/Internal-PrePassLighting";
constexpr const char* kCombineDepthNormalsShaderResource = "Internal-CombineDepthNormals.shader";

// The diffuse shader's "PREPASSBASE" (world normal into the normals buffer)
// and "PREPASSFINAL" ("_Color" times ambient plus the light buffer) passes.
std::string MakeLightPrePassDiffusePasses();

// Adds (or, with false, removes) the two shaders' resource factories.
void RegisterDeferredLightingShaders(bool registered);
