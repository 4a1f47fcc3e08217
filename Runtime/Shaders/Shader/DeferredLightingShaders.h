// The engine's shaders of the deferred paths: the light pre-pass lighting
// shader every light is drawn with (pass 0 multiplies the light into an
// 8-bit buffer as exp2(-light), pass 1 adds it into an HDR buffer), the
// depth-normals combine shader, the light pre-pass passes of the forward-lit
// diffuse shader, and deferred shading's reflections shader. Served by the
// built-in resources under the names below.
#pragma once

#include <string>

constexpr const char* kPrePassLightingShaderResource = "Internal-PrePassLighting.shader";
constexpr const char* kPrePassLightingShaderName = "Hidden/Internal-PrePassLighting";
constexpr const char* kCombineDepthNormalsShaderResource = "Internal-CombineDepthNormals.shader";
// Deferred shading's reflections: pass 0 draws a reflection into the
// reflection buffer, pass 1 adds the buffer to the lighting target.
constexpr const char* kDeferredReflectionsShaderResource = "Internal-DeferredReflections.shader";
constexpr const char* kDeferredReflectionsShaderName = "Hidden/Internal-DeferredReflections";

// The diffuse shader's "PREPASSBASE" (world normal into the normals buffer)
// and "PREPASSFINAL" ("_Color" times ambient plus the light buffer) passes.
std::string MakeLightPrePassDiffusePasses();

// Adds (or, with false, removes) the shaders' resource factories.
void RegisterDeferredLightingShaders(bool registered);
