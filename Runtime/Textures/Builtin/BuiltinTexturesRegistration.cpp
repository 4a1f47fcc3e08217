// What the built-in textures install at start-up: the seeded generator, the
// texture answers the shader property system asks for (texture queries,
// decode values, default textures and, while nobody else gives it, the
// active colour space), and the creation of the textures when the graphics
// stage ends. Until the render settings carry them, the engine-graphics
// callback list is where the textures are made.
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Shaders/Properties/ShaderTextureServices.h"
#include "Runtime/Textures/Builtin/Internal/BuiltinPixelRules.h"
#include "Runtime/Textures/Texture/Texture.h"

namespace
{
ShaderTextureServices MakeTextureServices()
{
    ShaderTextureServices services;
    services.getTextureID = [](const Texture& texture) { return texture.GetTextureID(); };
    services.getDimension = [](const Texture& texture) { return texture.GetDimension(); };
    services.getTexelSizeX = [](const Texture& texture) { return texture.GetTexelSizeX(); };
    services.getTexelSizeY = [](const Texture& texture) { return texture.GetTexelSizeY(); };
    services.getGLWidth = [](const Texture& texture) { return texture.GetGLWidth(); };
    services.getGLHeight = [](const Texture& texture) { return texture.GetGLHeight(); };
    services.getUsageMode = [](const Texture& texture) { return texture.GetUsageMode(); };
    services.getStoredColorSpace = [](const Texture& texture) {
        return texture.GetStoredColorSpace();
    };
    services.getTextureDecodeValues = &GetTextureHDRDecodeValues;
    services.getDefaultTextureForDimension = &GetDefaultTextureID;
    services.getActiveColorSpace = &GetActiveColorSpace;
    return services;
}

// Each entry another module has not installed.
template <class Function> void FillIfMissing(Function& entry, Function ours)
{
    if (entry == nullptr)
        entry = ours;
}

template <class Function> void ClearIfOurs(Function& entry, Function ours)
{
    if (entry == ours)
        entry = nullptr;
}

template <class Visit> void VisitEntries(ShaderTextureServices& table, const ShaderTextureServices& ours,
                                         Visit visit)
{
    visit(table.getTextureID, ours.getTextureID);
    visit(table.getDimension, ours.getDimension);
    visit(table.getTexelSizeX, ours.getTexelSizeX);
    visit(table.getTexelSizeY, ours.getTexelSizeY);
    visit(table.getGLWidth, ours.getGLWidth);
    visit(table.getGLHeight, ours.getGLHeight);
    visit(table.getUsageMode, ours.getUsageMode);
    visit(table.getStoredColorSpace, ours.getStoredColorSpace);
    visit(table.getTextureDecodeValues, ours.getTextureDecodeValues);
    visit(table.getDefaultTextureForDimension, ours.getDefaultTextureForDimension);
    visit(table.getActiveColorSpace, ours.getActiveColorSpace);
}

void InstallBuiltinTextures(void*)
{
    GetBuiltinRandomGenerator().Seed(0);
    ShaderTextureServices table = GetShaderTextureServices();
    VisitEntries(table, MakeTextureServices(),
                 [](auto& entry, auto ours) { FillIfMissing(entry, ours); });
    SetShaderTextureServices(table);
    auto& graphicsStage = GetEngineCallbackLists().initializedEngineGraphics;
    if (!graphicsStage.Contains(&InitializeBuiltinTextures))
        graphicsStage.Register(&InitializeBuiltinTextures);
}

void RemoveBuiltinTextures(void*)
{
    GetEngineCallbackLists().initializedEngineGraphics.Unregister(&InitializeBuiltinTextures);
    ShaderTextureServices table = GetShaderTextureServices();
    VisitEntries(table, MakeTextureServices(),
                 [](auto& entry, auto ours) { ClearIfOurs(entry, ours); });
    SetShaderTextureServices(table);
}

StartupShutdownRegistrar s_BuiltinTextures(&InstallBuiltinTextures, &RemoveBuiltinTextures);
} // namespace
