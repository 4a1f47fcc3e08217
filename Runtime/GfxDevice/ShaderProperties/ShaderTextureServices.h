// What property sheets need of their neighbours: texture queries and default
// textures (texture module), the active colour space (player settings) and
// the built-in values block (the graphics device). The owning modules install
// their functions at start-up; until then each missing function is reported
// once and a neutral value is returned.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>

class Texture;
class BuiltinShaderParamValues;

struct ShaderTextureServices
{
    std::int32_t (*getTextureID)(const Texture& texture) = nullptr;
    // 0 none, 1 1D, 2 2D, 3 3D, 4 cube.
    int (*getDimension)(const Texture& texture) = nullptr;
    // 1 / width and 1 / height as the texture stores them.
    float (*getTexelSizeX)(const Texture& texture) = nullptr;
    float (*getTexelSizeY)(const Texture& texture) = nullptr;
    int (*getGLWidth)(const Texture& texture) = nullptr;
    int (*getGLHeight)(const Texture& texture) = nullptr;
    int (*getUsageMode)(const Texture& texture) = nullptr;
    int (*getStoredColorSpace)(const Texture& texture) = nullptr;
    // The "_HDR" decode vector; (0, 0) gives the default vector.
    Vector4f (*getTextureDecodeValues)(int usageMode, int linear) = nullptr;
    std::int32_t (*getDefaultTextureForDimension)(int dimension) = nullptr;
    // 0 gamma, 1 linear.
    int (*getActiveColorSpace)() = nullptr;
    // Null: the device's block (none without a device).
    BuiltinShaderParamValues* (*getBuiltinValues)() = nullptr;
};

// Replaces the whole table; pass a default-constructed one to uninstall.
void SetShaderTextureServices(const ShaderTextureServices& services);
const ShaderTextureServices& GetShaderTextureServices();

namespace ShaderServices
{
std::int32_t GetTextureID(const Texture& texture);
int GetDimension(const Texture& texture);
float GetTexelSizeX(const Texture& texture);
float GetTexelSizeY(const Texture& texture);
int GetGLWidth(const Texture& texture);
int GetGLHeight(const Texture& texture);
int GetUsageMode(const Texture& texture);
int GetStoredColorSpace(const Texture& texture);
Vector4f GetTextureDecodeValues(int usageMode, int linear);
std::int32_t GetDefaultTextureForDimension(int dimension);
int GetActiveColorSpace();
// Null when there is no device and no installed block.
BuiltinShaderParamValues* GetBuiltinValues();
} // namespace ShaderServices
