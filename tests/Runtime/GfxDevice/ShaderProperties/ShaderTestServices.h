// Fakes for what property sheets ask of the texture module, the player
// settings and the device, installed behind ShaderTextureServices.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakeTexture
{
    std::int32_t id = 0;
    int dimension = 2;
    int width = 1;
    int height = 1;
    int usageMode = 0;
    int storedColorSpace = 0;

    const Texture* Get() const { return reinterpret_cast<const Texture*>(this); }
};

struct FakeShaderWorld
{
    BuiltinShaderParamValues builtins;
    int activeColorSpace = 0;
    std::vector<std::string> errors;
};

// Installs the fakes over a fresh world and captures reported errors; Uninstall
// puts the services back as they were.
FakeShaderWorld& InstallFakeShaderServices();
void UninstallFakeShaderServices();

// (usage mode, linear, 7, 8): shows which arguments reached the query.
Vector4f FakeDecodeValues(int usageMode, int linear);
// 900 + dimension.
std::int32_t FakeDefaultTexture(int dimension);
