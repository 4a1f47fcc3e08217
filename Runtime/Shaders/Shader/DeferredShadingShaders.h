// The engine's shaders of deferred shading: the shading shader (pass 0
// draws one light into the lighting target, pass 1 copies the lighting
// target into the camera's) and the "DEFERRED" pass of the forward-lit
// diffuse shader. Served by the built-in resources under the name below.
//
// The G-buffer they agree on: RT0 the diffuse colour, RT1 unused (0), RT2
// the world normal as n * 0.5 + 0.5, RT3 the light. Without HDR RT3 holds
// exp2(-light) and is multiplied into (blend DstColor Zero), the final pass
// decoding it; with HDR it holds the light itself and is added into (One
// One). Alpha 1 marks the pixels of deferred objects in RT3.
#pragma once

#include <string>

constexpr const char* kDeferredShadingShaderResource = "Internal-DeferredShading.shader";
constexpr const char* kDeferredShadingShaderName = "Hidden/Internal-DeferredShading";

// The diffuse shader's "DEFERRED" pass: "_Color" into RT0, the normal into
// RT2, "_Color" times the ambient harmonics as RT3's start value.
std::string MakeDeferredShadingDiffusePass();

// Adds (or, with false, removes) the shading shader's resource factory.
void RegisterDeferredShadingShaders(bool registered);
