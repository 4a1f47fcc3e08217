// The engine's forward-lit diffuse shader: a "FORWARDBASE" pass (ambient
// harmonics and the main directional light) and a "FORWARDADD" pass (one
// more light, added), both times the colour "_Color". Served by the built-in
// resources under this name.
#pragma once

#include <string>

constexpr const char* kForwardDiffuseShaderResource = "Internal-ForwardDiffuse.shader";
const std::string& GetForwardDiffuseShaderText();
