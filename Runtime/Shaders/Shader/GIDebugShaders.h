// The three shaders of the GI debug overlay, served by the built-in
// resources under the names below: a solid colour, a GI texture's view with
// its decode, and a mesh's lightmap UVs drawn as positions.
#pragma once

constexpr const char* kGIDebugColorShaderName = "Unlit/Color";
constexpr const char* kGIDebugColorShaderResource = "Internal-GIDebugColor.shader";
constexpr const char* kGIDebugTextureUVShaderName = "Hidden/GIDebug/TextureUV";
constexpr const char* kGIDebugTextureUVShaderResource = "Internal-GIDebugTextureUV.shader";
constexpr const char* kGIDebugUVLayoutShaderName = "Hidden/GIDebug/UV1sAsPositions";
constexpr const char* kGIDebugUVLayoutShaderResource = "Internal-GIDebugUV1sAsPositions.shader";

// Adds (or, with false, removes) the three shaders' resource factories.
void RegisterGIDebugShaders(bool registered);
