// The engine's forward-lit diffuse shader: a "FORWARDBASE" pass (ambient
// harmonics and the main directional light, shadowed by the screen mask
// under "SHADOWS_SCREEN") and a "FORWARDADD" pass (one more light, added),
// both times the colour "_Color", and a "SHADOWCASTER" pass. Served by the
// built-in resources under this name.
#pragma once

#include <string>

constexpr const char* kForwardDiffuseShaderResource = "Internal-ForwardDiffuse.shader";
const std::string& GetForwardDiffuseShaderText();

// The default sprite shader (texture times vertex colour, alpha-blended).
constexpr const char* kSpritesDefaultShaderResource = "Sprites-Default.shader";
// The canvas shader "UI/Default".
constexpr const char* kUIDefaultShaderResource = "UI/UI-Default.shader";

// The "Program" blocks of a built-in shader pass: one GLSL text per GLES
// level, holding every stage, in both the vertex and fragment slots, with
// the channel bindings given.
std::string MakeGLESProgramBlocks(const char* gles3Text, const char* glesText, const char* binds);
