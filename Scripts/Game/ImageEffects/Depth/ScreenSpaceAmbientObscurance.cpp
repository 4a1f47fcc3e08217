/*
 * Darkens the camera's image with an obscurance term computed into a temporary texture.
 * OnRenderImage loads the projection and the settings into obscuranceMaterial, renders the term at
 * full or reduced size, enlarges it if it was reduced, blurs it along each axis in turn and
 * combines it with the source. The variable ao holds the current result throughout, and each step
 * releases the texture it has replaced. PrepareResources must succeed before this, and OnDisable
 * destroys the material it obtained.
 */
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientObscurance.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::Vector4;

void ScreenSpaceAmbientObscurance::Ctor()
{
    CameraImageEffect::Ctor();
    // These defaults give a full-size term and one blur round, so the enlarging step is skipped
    // until downsample is raised.
    intensity = 0.5f;
    radius = 0.2f;
    blurIterations = 1;
    blurStep = 1.25f;
    downsample = 0;
}

bool ScreenSpaceAmbientObscurance::PrepareResources_Impl()
{
    // supported is read last, after the material has been requested, and tells OnRenderImage
    // whether to run or merely copy.
    EvaluateSupport(true);
    obscuranceMaterial = AcquireMaterial(obscuranceShader, obscuranceMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

// Destroys the material and clears the pointer, so the next PrepareResources passes null to
// AcquireMaterial instead of a destroyed object.
void ScreenSpaceAmbientObscurance::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(obscuranceMaterial))
        OrvixEngine::Object::DestroyImmediate(obscuranceMaterial);
    obscuranceMaterial = nullptr;
}

void ScreenSpaceAmbientObscurance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Without the resources the image is passed on untouched, so destination is still filled.
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    OrvixEngine::Matrix4x4 projection = camera->get_projectionMatrix();
    const OrvixEngine::Matrix4x4 inverse = OrvixEngine::Matrix4x4::Inverse(projection);
    // Elements by their column-major index.
    const float p0 = projection.get_Item(0);
    const float p2 = projection.get_Item(2);
    const float p5 = projection.get_Item(5);
    const float p6 = projection.get_Item(6);
    const float screenWidth = static_cast<float>(OrvixEngine::Screen::get_width());
    const float screenHeight = static_cast<float>(OrvixEngine::Screen::get_height());
    OrvixEngine::Material* material = ScriptNullCheck(obscuranceMaterial);
    // x and y are steps per screen pixel, z and w the matching offsets. For a width of 1920 with
    // p0 = 1 and p2 = 0, pixel * x + z runs from 1 at pixel 0 through 0 at pixel 960 to -1 at
    // pixel 1920.
    material->SetVector(ORVIX_STR("_ProjectionInfo"),
                        Vector4{-2.0f / (screenWidth * p0), -2.0f / (screenHeight * p5),
                                (1.0f - p2) / p0, (1.0f + p6) / p5});
    material->SetMatrix(ORVIX_STR("_InverseProjection"), inverse);
    material->SetTexture(ORVIX_STR("_RandomImage"), randomTexture);
    material->SetFloat(ORVIX_STR("_Radius"), radius);
    // The square is worked out once here: the default radius of 0.2 gives 0.04.
    material->SetFloat(ORVIX_STR("_RadiusSquared"), radius * radius);
    material->SetFloat(ORVIX_STR("_Intensity"), intensity);
    material->SetFloat(ORVIX_STR("_BlurStep"), blurStep);

    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // A script shift takes its count modulo 32.
    const std::int32_t shift = downsample & 31;
    // Each step of shift halves both sides, rounding down: 1920 by 1080 becomes 960 by 540 at 1
    // and stays as it is at 0.
    RenderTexture* ao = RenderTexture::GetTemporary(width >> shift, height >> shift, 0,
                                                    RenderTextureFormat::Default);
    OrvixEngine::Graphics::Blit(source, ao, material, 0);
    // A reduced term is brought back to source size by pass 4 before any blurring, so the loop
    // below works at full size throughout. The small texture is released only after the blit has
    // read it.
    if (downsample > 0)
    {
        RenderTexture* up =
            RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        OrvixEngine::Graphics::Blit(ao, up, material, 4);
        RenderTexture::ReleaseTemporary(ao);
        ao = up;
    }
    // Each round blurs across into tmp and then down into a new ao, both with pass 1. The axis
    // must be set before each blit, since it is the one thing that tells the two apart. Every
    // texture is released once it has been read, leaving one held between rounds. With 0
    // iterations the term goes on unblurred.
    for (std::int32_t i = 0; i < blurIterations; ++i)
    {
        material->SetVector(ORVIX_STR("_BlurAxis"), Vector4{1.0f, 0.0f, 0.0f, 0.0f});
        RenderTexture* tmp =
            RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        OrvixEngine::Graphics::Blit(ao, tmp, material, 1);
        RenderTexture::ReleaseTemporary(ao);
        material->SetVector(ORVIX_STR("_BlurAxis"), Vector4{0.0f, 1.0f, 0.0f, 0.0f});
        ao = RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        OrvixEngine::Graphics::Blit(tmp, ao, material, 1);
        RenderTexture::ReleaseTemporary(tmp);
    }
    // Pass 2 takes the source as its input and finds the term under this name, so ao must be bound
    // before the blit and released after it.
    material->SetTexture(ORVIX_STR("_ObscuranceImage"), ao);
    OrvixEngine::Graphics::Blit(source, destination, material, 2);
    RenderTexture::ReleaseTemporary(ao);
}

namespace
{
System::Object* ObscuranceMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Rendering/Screen Space Ambient Obscurance"));
}

// Takes the bounds in tenths because they are passed as integer template arguments: 1 and 30 stand
// for 0.1 and 3.
template <int MinTenths, int MaxTenths> System::Object* EditorRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(static_cast<float>(MinTenths) / 10.0f,
                                                           static_cast<float>(MaxTenths) / 10.0f);
}

// Registers the class with the script runtime. In real units the inspector ranges are 0 to 3 for
// intensity and blurIterations, 0.1 to 3 for radius, 0 to 5 for blurStep and 0 to 1 for
// downsample, so the inspector offers at most one halving.
ORVIX_SCRIPT_CLASS(ScreenSpaceAmbientObscurance, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&ObscuranceMenu);
    builder.Field("intensity", &ORVIX_SELF::intensity)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 30>);
    builder.Field("radius", &ORVIX_SELF::radius)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<1, 30>);
    builder.Field("blurIterations", &ORVIX_SELF::blurIterations)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 30>);
    builder.Field("blurStep", &ORVIX_SELF::blurStep)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 50>);
    builder.Field("downsample", &ORVIX_SELF::downsample)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 10>);
    // These three carry no inspector range, so they are registered together by name alone.
    ORVIX_FIELDS(randomTexture, obscuranceShader, obscuranceMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnDisable);
    builder.Method<&ScreenSpaceAmbientObscurance::OnRenderImage>("OnRenderImage")
        .Attribute<OrvixEngine::ImageEffectOpaque>();
}
} // namespace
} // namespace Kelvandor::ImageEffects
