/*
 * Forwards questions about textures, colour space and built-in values to a table of function
 * pointers installed at run time, so the property code needs no direct link to the code that
 * answers them. Every wrapper except GetBuiltinValues goes through Ask, which calls the pointer
 * or, when it is null, logs an error and returns a neutral value.
 */
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <string>

namespace
{
ShaderTextureServices s_Services;

void ReportUnavailable(const char* what)
{
    const std::string message = std::string("Shader properties: ") + what +
                                " is not available (no provider installed); using a neutral value";
    ReportLogMessageOnce(message.c_str(), kLogModeError, 0);
}

// Callers name Result explicitly, which makes the fall-back convert to it; the function and
// argument types are deduced.
template <class Result, class Function, class... Args>
Result Ask(Function function, const char* what, Result fallback, Args&&... args)
{
    if (function == nullptr)
    {
        ReportUnavailable(what);
        return fallback;
    }
    return function(args...);
}
} // namespace

void SetShaderTextureServices(const ShaderTextureServices& services)
{
    // Replaces the whole table, so a pointer left null in the argument also removes the provider
    // installed before.
    s_Services = services;
}

const ShaderTextureServices& GetShaderTextureServices()
{
    return s_Services;
}

namespace ShaderServices
{
std::int32_t GetTextureID(const Texture& texture)
{
    return Ask<std::int32_t>(s_Services.getTextureID, "texture ID", 0, texture);
}
int GetDimension(const Texture& texture)
{
    return Ask<int>(s_Services.getDimension, "texture dimension", 0, texture);
}
// The fall-backs of 1 for texel size, width and height agree with each other: they describe a 1x1
// texture.
float GetTexelSizeX(const Texture& texture)
{
    return Ask<float>(s_Services.getTexelSizeX, "texel size", 1.0f, texture);
}
float GetTexelSizeY(const Texture& texture)
{
    return Ask<float>(s_Services.getTexelSizeY, "texel size", 1.0f, texture);
}
int GetGLWidth(const Texture& texture)
{
    return Ask<int>(s_Services.getGLWidth, "texture width", 1, texture);
}
int GetGLHeight(const Texture& texture)
{
    return Ask<int>(s_Services.getGLHeight, "texture height", 1, texture);
}
int GetUsageMode(const Texture& texture)
{
    return Ask<int>(s_Services.getUsageMode, "texture usage mode", 0, texture);
}
int GetStoredColorSpace(const Texture& texture)
{
    return Ask<int>(s_Services.getStoredColorSpace, "texture colour space", 0, texture);
}
Vector4f GetTextureDecodeValues(int usageMode, int linear)
{
    return Ask<Vector4f>(s_Services.getTextureDecodeValues, "texture decode values", Vector4f(1, 1, 0, 0),
                         usageMode, linear);
}
std::int32_t GetDefaultTextureForDimension(int dimension)
{
    return Ask<std::int32_t>(s_Services.getDefaultTextureForDimension, "default texture", 0, dimension);
}
// Without a provider the answer is 0, gamma, so SetFloatGamma and GetColor pass values through
// unconverted.
int GetActiveColorSpace()
{
    return Ask<int>(s_Services.getActiveColorSpace, "active colour space", 0);
}
BuiltinShaderParamValues* GetBuiltinValues()
{
    if (s_Services.getBuiltinValues != nullptr)
        return s_Services.getBuiltinValues();
    // The result is null when there is neither a provider nor a device, and no message is logged,
    // so callers have to check it.
    return IsGfxDevicePresent() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr;
}
} // namespace ShaderServices
