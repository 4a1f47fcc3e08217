/*
 * Stands in for the texture, settings and log services that shader property code calls. Installing
 * makes a fresh world, then points the service table and the log callback at functions that read
 * it. The functions look the world up when called, so a test can change it between two calls and
 * see the effect at once.
 */
#include "tests/Runtime/GfxDevice/ShaderProperties/ShaderTestServices.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <memory>

namespace
{
// The one world in use; a second install replaces it and leaves earlier references dangling.
std::unique_ptr<FakeShaderWorld> s_World;

const FakeTexture& Fake(const Texture& texture)
{
    // Works because the textures passed in tests are FakeTexture objects disguised by
    // FakeTexture::Get; another kind of texture would be misread here.
    return reinterpret_cast<const FakeTexture&>(texture);
}

void CaptureErrors(const char* message, const char*, LogType type)
{
    // Warnings and plain messages are dropped, so tests can expect an empty list.
    if (type == kLogTypeError && s_World != nullptr)
        s_World->errors.emplace_back(message);
}
} // namespace

Vector4f FakeDecodeValues(int usageMode, int linear)
{
    return Vector4f(static_cast<float>(usageMode), static_cast<float>(linear), 7.0f, 8.0f);
}

std::int32_t FakeDefaultTexture(int dimension)
{
    return 900 + dimension;
}

FakeShaderWorld& InstallFakeShaderServices()
{
    // The world comes first because the functions set below dereference it without a null check.
    s_World = std::make_unique<FakeShaderWorld>();
    ShaderTextureServices services;
    services.getTextureID = [](const Texture& t) { return Fake(t).id; };
    services.getDimension = [](const Texture& t) { return Fake(t).dimension; };
    services.getTexelSizeX = [](const Texture& t) { return 1.0f / static_cast<float>(Fake(t).width); };
    services.getTexelSizeY = [](const Texture& t) { return 1.0f / static_cast<float>(Fake(t).height); };
    services.getGLWidth = [](const Texture& t) { return Fake(t).width; };
    services.getGLHeight = [](const Texture& t) { return Fake(t).height; };
    services.getUsageMode = [](const Texture& t) { return Fake(t).usageMode; };
    services.getStoredColorSpace = [](const Texture& t) { return Fake(t).storedColorSpace; };
    services.getTextureDecodeValues = FakeDecodeValues;
    services.getDefaultTextureForDimension = FakeDefaultTexture;
    services.getActiveColorSpace = [] { return s_World->activeColorSpace; };
    services.getBuiltinValues = [] { return &s_World->builtins; };
    SetShaderTextureServices(services);
    SetLogTypeCallback(CaptureErrors, false);
    return *s_World;
}

void UninstallFakeShaderServices()
{
    // The callback and services are detached before the world goes, so none of them is left
    // pointing at freed memory.
    SetLogTypeCallback(nullptr, false);
    SetShaderTextureServices(ShaderTextureServices());
    s_World.reset();
}
