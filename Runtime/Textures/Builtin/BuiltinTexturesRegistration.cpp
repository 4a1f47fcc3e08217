// What the built-in textures install at start-up: the seeded generator, the
// texture answers the shader property system asks for (texture queries,
// decode values, default textures and, while nobody else gives it, the
// active colour space), and the creation of the textures when the graphics
// stage ends. Until the render settings carry them, the engine-graphics
// callback list is where the textures are made. The built-in resource
// "Soft.psd", the default spot cookie, is made here from code.
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Textures/Builtin/Internal/BuiltinPixelRules.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

namespace
{
// Builds the table from scratch on each call. Install and removal both call it, and removal
// recognises its own entries by comparing pointers, so each lambda must be written only here,
// where both calls get the same function.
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
    // A null entry counts as free. One that another module has set stays, whichever of the two
    // installs first.
    if (entry == nullptr)
        entry = ours;
}

template <class Function> void ClearIfOurs(Function& entry, Function ours)
{
    // Entries that were filled by someone else before or after the install differ from ours and
    // survive the removal.
    if (entry == ours)
        entry = nullptr;
}

// Pairs each entry of the table with the same entry of ours, so install and removal walk one list.
// A field added to ShaderTextureServices must be added here too, or it is neither installed nor
// cleared. The visitor has to be generic because the entries have different function types.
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

constexpr const char* kSoftSpotCookieName = "Soft.psd";

// The instance ID is passed on so that the cookie carries the built-in resource's ID instead of a
// new one. A failed creation returns null to the caller.
Object* MakeSoftSpotCookie(int, InstanceID instanceID)
{
    constexpr int kLinearColorSpace = 0;
    Texture2D* cookie = CreateBuiltinTexture2D("Soft", 64, 64, kTexFormatAlpha8,
                                               &SoftSpotCookiePixel, kLinearColorSpace, true,
                                               instanceID);
    if (cookie != nullptr)
    {
        // Mode 1 is clamp: sampling past the border then repeats the edge pixel, where a repeating
        // mode would tile the spot. The texture is already uploaded at this point, so the change
        // needs the ApplySettings call that follows.
        cookie->GetSettings().m_WrapMode = 1;
        cookie->ApplySettings();
    }
    return cookie;
}

// Only prepares things: the textures are made later, when the engine-graphics callbacks run. The
// generator must be seeded before that, because the random-rotation texture draws its pixels from
// it and would otherwise differ from run to run.
void InstallBuiltinTextures(void*)
{
    RegisterBuiltinResourceFactory(Texture2D::kClassID, kSoftSpotCookieName, &MakeSoftSpotCookie);
    GetBuiltinRandomGenerator().Seed(0);
    // The current table is copied, completed and set back whole, which keeps the entries of other
    // modules.
    ShaderTextureServices table = GetShaderTextureServices();
    VisitEntries(table, MakeTextureServices(),
                 [](auto& entry, auto ours) { FillIfMissing(entry, ours); });
    SetShaderTextureServices(table);
    auto& graphicsStage = GetEngineCallbackLists().initializedEngineGraphics;
    // The check keeps a repeated install from adding the callback twice.
    if (!graphicsStage.Contains(&InitializeBuiltinTextures))
        graphicsStage.Register(&InitializeBuiltinTextures);
}

// Undoes the install step by step. The textures themselves are left alone; destroying them is the
// work of CleanupBuiltinTextures.
void RemoveBuiltinTextures(void*)
{
    RegisterBuiltinResourceFactory(Texture2D::kClassID, kSoftSpotCookieName, nullptr);
    GetEngineCallbackLists().initializedEngineGraphics.Unregister(&InitializeBuiltinTextures);
    ShaderTextureServices table = GetShaderTextureServices();
    VisitEntries(table, MakeTextureServices(),
                 [](auto& entry, auto ours) { ClearIfOurs(entry, ours); });
    SetShaderTextureServices(table);
}

StartupShutdownRegistrar s_BuiltinTextures(&InstallBuiltinTextures, &RemoveBuiltinTextures);
} // namespace
