/*
 * Distorts the camera image in a single blit per effect. Fisheye prepares its own material through
 * CameraImageEffect and copies the frame unchanged when that fails. Twirl and Vortex take their
 * material from SimpleImageEffect's GetMaterial and hand it, with angle, centre and radius, to
 * ImageEffectUtility::ApplyDistortion, which sets the parameters and draws. Their two methods are
 * alike, so a change to the shared mathematics belongs in that helper.
 */
#include "Scripts/Game/ImageEffects/Displacement/DisplacementEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Drawing/ImageEffectUtility.h"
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
void Fisheye::Ctor()
{
    CameraImageEffect::Ctor();
    amountX = 0.05f;
    amountY = 0.05f;
}

// Passes the shader and the material field to the shared helper, whose result decides in
// OnRenderImage between the distortion and the plain copy.
bool Fisheye::PrepareResources_Impl()
{
    return PrepareSingleMaterial(fisheyeShader, fisheyeMaterial);
}

void Fisheye::OnRenderImage(OrvixEngine::RenderTexture* source,
                            OrvixEngine::RenderTexture* destination)
{
    // The material is tested as well as the result of PrepareResources, because it is dereferenced
    // below without a further check.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(fisheyeMaterial))
    {
        // Copying the frame keeps the destination written when the effect cannot run.
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // Both sizes are converted to float before the division; as integers, 1920 / 1080 would give
    // 1.
    const float aspect = static_cast<float>(ScriptNullCheck(source)->get_width()) /
                         static_cast<float>(source->get_height());
    // Only the horizontal amount is scaled by the aspect. At 1920 x 1080 the default 0.05 becomes
    // 0.05 * 1.778 * 0.15625, about 0.0139, while the vertical amount becomes about 0.0078.
    const float x = amountX * aspect * 0.15625f;
    const float y = amountY * 0.15625f;
    // The pair is sent twice, in xy and again in zw.
    fisheyeMaterial->SetVector(ORVIX_STR("_EffectAmount"), OrvixEngine::Vector4{x, y, x, y});
    OrvixEngine::Graphics::Blit(source, destination, fisheyeMaterial);
}

// The angle is in degrees and is converted by ApplyDistortion. Centre and radius are fractions of
// the image, so 0.5, 0.5 is its middle whatever the resolution.
void Twirl::Ctor()
{
    radius = OrvixEngine::Vector2{0.3f, 0.3f};
    angle = 50.0f;
    center = OrvixEngine::Vector2{0.5f, 0.5f};
}

void Twirl::OnRenderImage(OrvixEngine::RenderTexture* source,
                          OrvixEngine::RenderTexture* destination)
{
    // The fields are passed by value, so the adjustments ApplyDistortion makes for a flipped
    // source never reach them and cannot build up from frame to frame.
    ImageEffectUtility::ApplyDistortion(GetMaterial(), source, destination, angle, center, radius);
}

void Vortex::Ctor()
{
    radius = OrvixEngine::Vector2{0.4f, 0.4f};
    angle = 50.0f;
    center = OrvixEngine::Vector2{0.5f, 0.5f};
}

void Vortex::OnRenderImage(OrvixEngine::RenderTexture* source,
                           OrvixEngine::RenderTexture* destination)
{
    ImageEffectUtility::ApplyDistortion(GetMaterial(), source, destination, angle, center, radius);
}

namespace
{
System::Object* FisheyeMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Displacement/Fisheye"));
}

System::Object* TwirlMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Displacement/Twirl"));
}

System::Object* VortexMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Displacement/Vortex"));
}

// PrepareResources is registered as an override here, while Twirl and Vortex register none and
// rely on their parent's handling.
ORVIX_SCRIPT_CLASS(Fisheye, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&FisheyeMenu);
    ORVIX_FIELDS(amountX, amountY, fisheyeShader, fisheyeMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}

ORVIX_SCRIPT_CLASS(Twirl, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&TwirlMenu);
    ORVIX_FIELDS(radius, angle, center);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRenderImage);
}

ORVIX_SCRIPT_CLASS(Vortex, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&VortexMenu);
    ORVIX_FIELDS(radius, angle, center);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
