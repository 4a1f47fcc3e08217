/*
 * Three effects that each draw the frame once through a material. Grayscale and SepiaTone take
 * theirs from GetMaterial and draw straight away. ScreenOverlay prepares its own material first,
 * copies the source unchanged if it has none, and uses its blend mode as the index of the shader
 * pass to draw.
 */
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
void Grayscale::OnRenderImage(OrvixEngine::RenderTexture* source,
                              OrvixEngine::RenderTexture* destination)
{
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    // Both ramp settings are passed on every frame, so changes to the fields show in the next one.
    material->SetTexture(ORVIX_STR("_RampTexture"), rampTexture);
    material->SetFloat(ORVIX_STR("_RampOffset"), rampOffset);
    OrvixEngine::Graphics::Blit(source, destination, material);
}

void SepiaTone::OnRenderImage(OrvixEngine::RenderTexture* source,
                              OrvixEngine::RenderTexture* destination)
{
    // The tone has no settings of its own, so nothing is set on the material before the draw.
    OrvixEngine::Graphics::Blit(source, destination, GetMaterial());
}

void ScreenOverlay::Ctor()
{
    CameraImageEffect::Ctor();
    // Pass 3 of the overlay shader is drawn unless the field is changed.
    blendMode = 3;
    intensity = 1.0f;
}

bool ScreenOverlay::PrepareResources_Impl()
{
    return PrepareSingleMaterial(overlayShader, overlayMaterial);
}

void ScreenOverlay::OnRenderImage(OrvixEngine::RenderTexture* source,
                                  OrvixEngine::RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(overlayMaterial))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    overlayMaterial->SetVector(ORVIX_STR("_OverlayTransform"),
                               OrvixEngine::Vector4{1.0f, 0.0f, 0.0f, 1.0f});
    // The material keeps these values between frames, so they are set before each blit to pick up
    // changes to the fields.
    overlayMaterial->SetFloat(ORVIX_STR("_Intensity"), intensity);
    overlayMaterial->SetTexture(ORVIX_STR("_OverlayTexture"), overlayTexture);
    OrvixEngine::Graphics::Blit(source, destination, overlayMaterial, blendMode);
    // Accepts -1, which tells Blit to draw all passes, and every index below the pass count. With
    // five passes, 4 is drawn normally, while 5 or -2 leads to the plain copy. The copy has to
    // come after the blit above so that it is what remains in the destination.
    if (blendMode < -1 || blendMode >= overlayMaterial->get_passCount())
        OrvixEngine::Graphics::Blit(source, destination);
}

namespace
{
System::Object* GrayscaleMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Grayscale"));
}

System::Object* SepiaToneMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Sepia Tone"));
}

System::Object* ScreenOverlayMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Other/Screen Overlay"));
}

ORVIX_SCRIPT_CLASS(Grayscale, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&GrayscaleMenu);
    ORVIX_FIELDS(rampTexture, rampOffset);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRenderImage);
}

ORVIX_SCRIPT_CLASS(SepiaTone, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&SepiaToneMenu);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRenderImage);
}

// Also carries the camera requirement, which the two classes above do not register here. The
// material is registered as a field beside the shader it is made from.
ORVIX_SCRIPT_CLASS(ScreenOverlay, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&ScreenOverlayMenu);
    ORVIX_FIELDS(blendMode, intensity, overlayTexture, overlayShader, overlayMaterial);
    ORVIX_CONSTRUCTOR();
    // Registers the override under the name OnRenderImage calls; its body is
    // PrepareResources_Impl.
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
