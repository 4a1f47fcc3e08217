/*
 * Filters the frame with one of seven materials, chosen by mode. For each image OnRenderImage has
 * the resources prepared, asks CurrentMaterial for the mode's material, sets that mode's
 * parameters and blits. When preparation fails or the mode has no material, the frame is copied
 * unfiltered instead.
 */
#include "Scripts/Game/ImageEffects/Lens/Antialiasing.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor::ImageEffects
{
void Antialiasing::Ctor()
{
    // The base runs first so that the values set below are the ones that last.
    CameraImageEffect::Ctor();
    mode = 1;
    mode4AltPass = false;
    mode4ParamA = 0.2f;
    mode4ParamB = 18.0f;
    mode1ParamA = 0.05f;
    mode1ParamB = 0.2f;
    mode1ParamC = 4.0f;
    mode6AltPass = false;
}

bool Antialiasing::PrepareResources_Impl()
{
    EvaluateSupport();
    // Optional materials: an unsupported mode shader only leaves its mode
    // copying.
    mode2Material = TryAcquireMaterial(mode2Shader, mode2Material);
    // All seven materials are requested whatever the mode, so mode can change between frames
    // without separate set-up. Each call is given the field's present material, and its result
    // replaces it.
    mode3Material = TryAcquireMaterial(mode3Shader, mode3Material);
    mode0Material = TryAcquireMaterial(mode0Shader, mode0Material);
    mode1Material = TryAcquireMaterial(mode1Shader, mode1Material);
    mode4Material = TryAcquireMaterial(mode4Shader, mode4Material);
    mode5Material = TryAcquireMaterial(mode5Shader, mode5Material);
    mode6Material = TryAcquireMaterial(mode6Shader, mode6Material);
    // A missing reference shader counts as an unsupported one.
    if (!OrvixEngine::Object::op_Implicit(mode5Shader) || !mode5Shader->get_isSupported())
    {
        // This applies whatever mode is chosen: with mode 1 selected, an unsupported mode5Shader
        // still disables the effect. The missing case is tested first so that get_isSupported is
        // not called on a missing shader.
        DisableAsUnsupported();
        WarnDisabled();
    }
    return supported;
}

// Gives null for a mode outside 0 to 6, and possibly for a valid mode whose optional material
// could not be made; the caller must test the result.
OrvixEngine::Material* Antialiasing::CurrentMaterial()
{
    switch (mode)
    {
    case 0:
        return mode0Material;
    case 1:
        return mode1Material;
    case 2:
        return mode2Material;
    case 3:
        return mode3Material;
    case 4:
        return mode4Material;
    case 5:
        return mode5Material;
    case 6:
        return mode6Material;
    default:
        return nullptr;
    }
}

void Antialiasing::OnRenderImage(OrvixEngine::RenderTexture* source,
                                 OrvixEngine::RenderTexture* destination)
{
    if (!PrepareResources())
    {
        // The destination still has to be filled, or this effect would pass no image on.
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    OrvixEngine::Material* material = CurrentMaterial();
    // Catches both an out-of-range mode and an optional material that is missing, so the switch
    // below runs only with a usable material.
    if (!OrvixEngine::Object::op_Implicit(material))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    switch (mode)
    {
    case 1:
        // The parameters must be on the material before the blit that uses them.
        material->SetFloat(ORVIX_STR("_AaParam1"), mode1ParamA);
        material->SetFloat(ORVIX_STR("_AaParam2"), mode1ParamB);
        material->SetFloat(ORVIX_STR("_AaParam3"), mode1ParamC);
        OrvixEngine::Graphics::Blit(source, destination, material);
        break;
    case 2:
        // The level has to be raised before the blit samples the source, and is set to 0 once that
        // is done.
        ScriptNullCheck(source)->set_anisoLevel(4);
        OrvixEngine::Graphics::Blit(source, destination, material);
        source->set_anisoLevel(0);
        break;
    case 4:
        ScriptNullCheck(source)->set_anisoLevel(0);
        material->SetFloat(ORVIX_STR("_AaParam4"), mode4ParamA);
        material->SetFloat(ORVIX_STR("_AaParam5"), mode4ParamB);
        // The flag picks the shader pass: 1 when set, otherwise 0.
        OrvixEngine::Graphics::Blit(source, destination, material, mode4AltPass ? 1 : 0);
        break;
    case 6:
    {
        ScriptNullCheck(source)->set_anisoLevel(0);
        // Two steps need a buffer between them, of the source's size: pass 0 writes it, then pass
        // 1, or 2 with mode6AltPass, reads it into the destination.
        OrvixEngine::RenderTexture* temporary =
            OrvixEngine::RenderTexture::GetTemporary(source->get_width(), source->get_height());
        OrvixEngine::Graphics::Blit(source, temporary, material, 0);
        OrvixEngine::Graphics::Blit(temporary, destination, material, mode6AltPass ? 2 : 1);
        // Released only after the second blit, which still reads it.
        OrvixEngine::RenderTexture::ReleaseTemporary(temporary);
        break;
    }
    default:
        // Reached by modes 0, 3 and 5, which set no parameters here; an unknown mode has already
        // returned above for want of a material.
        OrvixEngine::Graphics::Blit(source, destination, material);
        break;
    }
}

namespace
{
System::Object* AntialiasingMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Other/Antialiasing"));
}

ORVIX_SCRIPT_CLASS(Antialiasing, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&AntialiasingMenu);
    ORVIX_FIELDS(mode, mode4AltPass, mode4ParamA, mode4ParamB, mode1ParamA, mode1ParamB,
                 mode1ParamC, mode6AltPass, mode5Shader, mode5Material, mode6Shader, mode6Material,
                 mode4Shader, mode4Material, mode2Shader, mode2Material, mode3Shader, mode3Material,
                 mode0Shader, mode0Material, mode1Shader, mode1Material);
    ORVIX_CONSTRUCTOR();
    // PrepareResources is registered as an override, unlike the plain methods below; its body here
    // is PrepareResources_Impl.
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(CurrentMaterial, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
