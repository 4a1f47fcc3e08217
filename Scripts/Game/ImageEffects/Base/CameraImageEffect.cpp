/*
 * Decides whether the device can run an image effect and supplies the effect's materials. Start
 * calls the virtual PrepareResources, where a derived effect runs EvaluateSupport, acquires its
 * materials and then reads supported. EvaluateSupport has to come first, because it sets supported
 * back to true, while DisableAsUnsupported, called by the checks and by AcquireMaterial, clears
 * it. Nothing here enables a component again once it was switched off.
 */
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Drawing/EffectQuadDrawer.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor::ImageEffects
{
namespace
{
// Not saved: materials made at run time for a shader of the effect.
constexpr OrvixEngine::HideFlags kEffectMaterialHideFlags = static_cast<OrvixEngine::HideFlags>(52);
constexpr OrvixEngine::RenderTextureFormat kHalfFloatFormat =
    static_cast<OrvixEngine::RenderTextureFormat>(2);
constexpr OrvixEngine::RenderTextureFormat kDepthFormat =
    static_cast<OrvixEngine::RenderTextureFormat>(1);

void LogMissingShader(CameraImageEffect* effect)
{
    OrvixEngine::Debug::Log(
        System::String::Concat("Image effect has no shader assigned: ", effect));
}

OrvixEngine::Material* NewEffectMaterial(OrvixEngine::Shader* shader)
{
    auto* material = ScriptNew<OrvixEngine::Material>(shader);
    material->set_hideFlags(kEffectMaterialHideFlags);
    // The engine's own test for a live object decides, so callers get a plain null and not a
    // pointer to a dead material.
    return OrvixEngine::Object::op_Implicit(material) ? material : nullptr;
}

} // namespace

System::Object* RequiresCameraAttribute()
{
    // Built here once for all effects, whose class registrations pass this function as the
    // attribute's maker.
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::Camera>());
}

void CameraImageEffect::Ctor()
{
    hdrTexturesSupported = true;
    computeSupported = false;
    supported = true;
}

bool CameraImageEffect::EvaluateSupport(bool needsDepth)
{
    // Starts afresh on each call, so a failure from an earlier preparation does not stick. The two
    // capability flags are filled in before the first early return and hold even when the checks
    // fail.
    supported = true;
    hdrTexturesSupported = OrvixEngine::SystemInfo::SupportsRenderTextureFormat(kHalfFloatFormat);
    // The compute query is only asked of devices at shader level 50 or more.
    computeSupported = OrvixEngine::SystemInfo::get_graphicsShaderLevel() >= 50 &&
                       OrvixEngine::SystemInfo::get_supportsComputeShaders();
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects() ||
        !OrvixEngine::SystemInfo::get_supportsRenderTextures())
    {
        DisableAsUnsupported();
        return false;
    }
    if (needsDepth)
    {
        if (!OrvixEngine::SystemInfo::SupportsRenderTextureFormat(kDepthFormat))
        {
            DisableAsUnsupported();
            return false;
        }
        // The camera is expected because the class carries the attribute that requires one.
        // Setting the lowest bit by OR keeps modes other effects asked for: 2 becomes 3, and 3
        // stays 3.
        auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
        camera->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
            static_cast<std::int32_t>(camera->get_depthTextureMode()) | 1));
    }
    return true;
}

bool CameraImageEffect::EvaluateSupport(bool needsDepth, bool needsHdr)
{
    if (!EvaluateSupport(needsDepth))
        return false;
    // Comes after the depth check, so the camera may already have its depth bit when the effect is
    // refused here.
    if (needsHdr && !hdrTexturesSupported)
    {
        DisableAsUnsupported();
        return false;
    }
    return true;
}

bool CameraImageEffect::EvaluateSupport()
{
    return EvaluateSupport(false);
}

OrvixEngine::Material* CameraImageEffect::AcquireMaterial(OrvixEngine::Shader* shader,
                                                          OrvixEngine::Material* material)
{
    if (!OrvixEngine::Object::op_Implicit(shader))
    {
        // Disables the component but leaves supported true. A caller that reads supported alone
        // would take the preparation as successful, so it has to test the material as well.
        LogMissingShader(this);
        set_enabled(false);
        return nullptr;
    }
    // Reuse needs a live material made from this very shader; after a shader was swapped the old
    // material fails the comparison and a new one is made.
    if (shader->get_isSupported() && OrvixEngine::Object::op_Implicit(material) &&
        OrvixEngine::Object::op_Equality(material->get_shader(), shader))
        return material;
    if (!shader->get_isSupported())
    {
        DisableAsUnsupported();
        OrvixEngine::Debug::Log(System::String::Concat(
            "Shader ", shader, " cannot run on this device, so image effect ", this,
            " is switched off."));
        return nullptr;
    }
    return NewEffectMaterial(shader);
}

OrvixEngine::Material* CameraImageEffect::TryAcquireMaterial(OrvixEngine::Shader* shader,
                                                             OrvixEngine::Material* material)
{
    if (!OrvixEngine::Object::op_Implicit(shader))
    {
        LogMissingShader(this);
        return nullptr;
    }
    if (OrvixEngine::Object::op_Implicit(material) &&
        OrvixEngine::Object::op_Equality(material->get_shader(), shader) &&
        shader->get_isSupported())
        return material;
    // Meant for shaders an effect can do without: the component stays enabled and supported, and
    // the caller has to handle the null.
    if (!shader->get_isSupported())
        return nullptr;
    return NewEffectMaterial(shader);
}

void CameraImageEffect::DisableAsUnsupported()
{
    // Clearing enabled stops later engine calls, but the preparation that is running goes on; it
    // learns of the failure from supported.
    set_enabled(false);
    supported = false;
}

void CameraImageEffect::WarnDisabled()
{
    OrvixEngine::Debug::LogWarning(
        System::String::Concat("Image effect ", this, " is disabled: this device cannot run it."));
}

bool CameraImageEffect::PrepareResources_Impl()
{
    // Reached when a derived effect does not override the preparation. No check runs here, so the
    // result is whatever supported held before.
    OrvixEngine::Debug::LogWarning(
        System::String::Concat("Image effect ", this, " has no resource preparation of its own."));
    return supported;
}

bool CameraImageEffect::PrepareSingleMaterial(OrvixEngine::Shader* shader, OrvixEngine::Material*& material)
{
    // The result can be ignored because a failure stays in supported, which AcquireMaterial may
    // clear but does not set.
    EvaluateSupport(false);
    // The reference is both the candidate for reuse and the output, so a failure leaves null in
    // the caller's field.
    material = AcquireMaterial(shader, material);
    if (!supported)
        WarnDisabled();
    return supported;
}

void CameraImageEffect::DrawEdgeStripsOn(OrvixEngine::RenderTexture* destination,
                                         OrvixEngine::Material* material)
{
    // The destination is still the active target on return; the matrix, in contrast, is pushed and
    // popped.
    OrvixEngine::RenderTexture::set_active(destination);
    OrvixEngine::GL::PushMatrix();
    // The orthographic view runs from 0 to 1 on both axes, so one texel is 1 / size. On a target
    // 256 wide the left strip covers 0 to about 0.0039 and the right one about 0.9961 to 1.
    OrvixEngine::GL::LoadOrtho();
    for (std::int32_t pass = 0; pass < ScriptNullCheck(material)->get_passCount(); ++pass)
    {
        // A pass has to be set before Begin, so each pass opens its own batch and draws all four
        // strips again.
        material->SetPass(pass);
        OrvixEngine::GL::Begin(kGLQuadsMode);
        // The sizes are read again for each strip.
        const auto width = [destination]
        { return static_cast<float>(ScriptNullCheck(destination)->get_width()); };
        const auto height = [destination]
        { return static_cast<float>(ScriptNullCheck(destination)->get_height()); };
        DrawEffectQuadCorners(0.0f, 0.0f, 1.0f / width(), 1.0f, 0.1f);
        DrawEffectQuadCorners(1.0f - 1.0f / width(), 0.0f, 1.0f, 1.0f, 0.1f);
        DrawEffectQuadCorners(0.0f, 0.0f, 1.0f, 1.0f / height(), 0.1f);
        DrawEffectQuadCorners(0.0f, 1.0f - 1.0f / height(), 1.0f, 1.0f, 0.1f);
        OrvixEngine::GL::End();
    }
    OrvixEngine::GL::PopMatrix();
}

void CameraImageEffect::Start()
{
    // Preparing at the start switches an unusable effect off without waiting for its first
    // rendered frame.
    PrepareResources();
}

namespace
{
ORVIX_SCRIPT_CLASS(CameraImageEffect, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    ORVIX_FIELDS(hdrTexturesSupported, computeSupported, supported);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(PrepareResources);
    // EvaluateSupport has three overloads, so each needs a cast to name the one meant; all three
    // are registered under the same name.
    builder.Method<static_cast<bool (CameraImageEffect::*)(bool)>(
        &CameraImageEffect::EvaluateSupport)>("EvaluateSupport");
    builder.Method<static_cast<bool (CameraImageEffect::*)(bool, bool)>(
        &CameraImageEffect::EvaluateSupport)>("EvaluateSupport");
    builder.Method<static_cast<bool (CameraImageEffect::*)()>(&CameraImageEffect::EvaluateSupport)>(
        "EvaluateSupport");
    ORVIX_METHODS(AcquireMaterial, TryAcquireMaterial, DisableAsUnsupported, WarnDisabled,
                  SupportsComputePath, DrawEdgeStrips, Start, OnEnable);
}
} // namespace
} // namespace Kelvandor::ImageEffects
