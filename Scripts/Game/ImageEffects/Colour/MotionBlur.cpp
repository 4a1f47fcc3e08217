/*
 * Leaves a trail by mixing the new frame into a texture kept from one frame to the next, then
 * copying that texture to the destination. The texture is made when first needed, replaced when
 * the source changes size and destroyed on disable. Start and OnDisable add to the base's
 * versions, which they call themselves.
 */
#include "Scripts/Game/ImageEffects/Colour/MotionBlur.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor::ImageEffects
{
namespace
{
// Used for both the accumulation and its quarter-size copy, so softening doesn't pass through a
// second format.
constexpr OrvixEngine::RenderTextureFormat kDefaultColourFormat = static_cast<OrvixEngine::RenderTextureFormat>(7);
} // namespace

void MotionBlur::Ctor()
{
    trailAmount = 0.8f;
}

void MotionBlur::Start()
{
    if (!OrvixEngine::SystemInfo::get_supportsRenderTextures())
    {
        set_enabled(false);
        return;
    }
    SimpleImageEffect::Start();
}

void MotionBlur::OnDisable()
{
    SimpleImageEffect::OnDisable();
    // The pointer isn't reset here, so a later frame depends on op_Implicit, not on a null test,
    // to notice that the target is gone.
    if (OrvixEngine::Object::op_Implicit(accumulation))
        OrvixEngine::Object::DestroyImmediate(accumulation);
}

void MotionBlur::OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination)
{
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    if (!OrvixEngine::Object::op_Implicit(accumulation) || accumulation->get_width() != width ||
        accumulation->get_height() != height)
    {
        if (OrvixEngine::Object::op_Implicit(accumulation))
            OrvixEngine::Object::DestroyImmediate(accumulation);
        accumulation = ScriptNew<OrvixEngine::RenderTexture>(width, height, 0, kDefaultColourFormat);
        accumulation->set_hideFlags(static_cast<OrvixEngine::HideFlags>(61));
        // A new target holds no picture yet, so it starts as a copy of the source and the first
        // blend mixes the frame with itself.
        OrvixEngine::Graphics::Blit(source, accumulation);
    }
    if (softenAccumulation)
    {
        OrvixEngine::RenderTexture* quarter =
            OrvixEngine::RenderTexture::GetTemporary(width / 4, height / 4, 0, kDefaultColourFormat);
        // The target is drawn over without a clear, so the restore of its contents is announced
        // first. The softened picture is stored back, and older frames are therefore blurred again
        // on later ones.
        accumulation->MarkRestoreExpected();
        OrvixEngine::Graphics::Blit(accumulation, quarter);
        OrvixEngine::Graphics::Blit(quarter, accumulation);
        OrvixEngine::RenderTexture::ReleaseTemporary(quarter);
    }
    trailAmount = OrvixEngine::Mathf::Clamp(trailAmount, 0.0f, 0.92f);
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    material->SetTexture(ORVIX_STR("_MainTex"), accumulation);
    // At the default 0.8 the new frame weighs 0.2. The limit of 0.92 leaves it at least 0.08, so
    // the picture can't freeze on old frames.
    material->SetFloat(ORVIX_STR("_AccumulationWeight"), 1.0f - trailAmount);
    accumulation->MarkRestoreExpected();
    OrvixEngine::Graphics::Blit(source, accumulation, material);
    OrvixEngine::Graphics::Blit(accumulation, destination);
}

namespace
{
System::Object* MotionBlurMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Blur/Motion Blur (Color Accumulation)"));
}

// The parent named here has to agree with the C++ base, whose Start and OnDisable this class
// calls.
ORVIX_SCRIPT_CLASS(MotionBlur, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&MotionBlurMenu);
    ORVIX_FIELDS(trailAmount, softenAccumulation, accumulation);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnDisable, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
