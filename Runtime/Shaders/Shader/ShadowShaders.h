// The engine's own shadow shaders: the screen-space collector that turns a
// directional shadow map and the camera's depth texture into a mask, the
// caster pass lit shaders draw into shadow maps and depth textures with, and
// the mask-reading variant of a forward base pass. GLSL ES texts for the
// built-in shaders.
#pragma once

#include <string>

constexpr const char* kScreenShadowCollectorShaderName = "Hidden/Internal-PrePassCollectShadows";
constexpr const char* kScreenShadowCollectorResource = "Internal-PrePassCollectShadows.shader";

// Two subshaders: hard compares (tag "ShadowmapFilter" = "HardShadow") and a
// 5 x 5 filter ("ShadowmapFilter" = "PCF_5x5"); each with a variant for
// hardware depth compares ("SHADOWS_NATIVE"). Only for GLES 3: the only
// level that collects.
const std::string& GetScreenShadowCollectorShaderText();

// A "SHADOWCASTER" pass (position and normal, the light's depth and normal
// biases of "orvix_LightShadowBias") for a subshader of an opaque shader.
std::string MakeShadowCasterPassText();

// The GLES 3 "SubProgram" of a forward base pass that reads the screen mask
// ("SHADOWS_SCREEN"): per-vertex ambient plus the main light's diffuse
// times the mask at the fragment's screen position. lightingCommon declares
// the uniforms and AmbientSH, WorldNormal and DiffuseLight; binds are the
// pass's channel bindings.
std::string MakeScreenShadowBaseSubProgram(const char* lightingCommon, const char* binds);
