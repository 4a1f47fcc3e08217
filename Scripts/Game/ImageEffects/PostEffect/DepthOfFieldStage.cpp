/*
 * Works out how far away the picture should be sharp and blurs it with the help of a focus
 * texture. ApplyDepthOfFieldSettings comes first and writes the settings to the camera, the shared
 * material and global shader values. RenderFocusPass then moves the focus distance on through
 * UpdateFocus and draws the focus texture, which RenderBlurPass needs as input; RenderDepthOfField
 * chains the two. Both passes use the material's _DofBlurOffset, so each sets it again before its
 * blur blits. After DisposeDepthOfField a new material is made on demand and the settings have to
 * be applied again.
 */
#include "Scripts/Game/ImageEffects/PostEffect/DepthOfFieldStage.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <limits>

namespace Kelvandor::ImageEffects
{
namespace
{
constexpr const char* kSampleKeywordPrefix = "DOF_SAMPLES_";

// Walks from the object up to the root, putting each parent's name in front. For Hand under Arm
// under Root the path grows from /Hand to /Arm/Hand to /Root/Arm/Hand, and is returned in double
// quotes.
System::String* HierarchyPath(OrvixEngine::Transform* transform)
{
    System::String* path = System::String::Concat("/", transform->get_name());
    for (OrvixEngine::Transform* parent = transform->get_parent();
         OrvixEngine::Object::op_Implicit(parent); parent = parent->get_parent())
        path = System::String::Concat("/", parent->get_name(), path);
    return System::String::Concat("\"", path, "\"");
}

// The tag's text is lower-cased before the comparison but value is not, so value must be passed in
// lower case. A null text counts as no match.
bool TagIs(OrvixEngine::Material* material, const char* tag, const char* value)
{
    System::String* text = material->GetTag(ScriptStringNew(tag), false);
    return text != nullptr && System::String::Equals(text->ToLower(), ScriptStringNew(value));
}
} // namespace

void DepthOfFieldSettings::Ctor()
{
    useDepthTexture = true;
    autoFocus = true;
    // A mask of -1 has every bit set, so the focus ray can hit every layer.
    focusLayers = OrvixEngine::LayerMask{-1};
    focusSpeed = 5.0f;
    focusRangeFactor = 0.33f;
    focalScale = 1.0f;
    blurAmount = 1.0f;
    singlePassBlur = false;
    blurRange = 4.0f;
    singlePassValueA = 0.5f;
    singlePassValueB = 2.0f;
    singlePassValueC = 0.5f;
    highSampleCount = false;
}

OrvixEngine::Material* DepthOfFieldStage::GetMaterial()
{
    // DisposeDepthOfField destroys the material but keeps the pointer, which is why this asks
    // op_Implicit instead of comparing with null.
    if (!OrvixEngine::Object::op_Implicit(s_Material))
    {
        OrvixEngine::Shader* shader =
            OrvixEngine::Shader::Find(ORVIX_STR("ImageEffects/PostEffect/DepthOfField"));
        if (!OrvixEngine::Object::op_Implicit(shader))
            return nullptr;
        s_Material = ScriptNew<OrvixEngine::Material>(shader);
        s_Material->set_hideFlags(kPostEffectHideFlags);
    }
    return s_Material;
}

// Without settings or a camera this logs an error and changes nothing; without a material it
// returns with no log of its own. The clamped values are written back into the settings object, so
// its owner sees them change.
void DepthOfFieldStage::ApplyDepthOfFieldSettings()
{
    if (stageSettings == nullptr)
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no settings."));
        return;
    }
    OrvixEngine::Camera* camera = stageSettings->targetCamera;
    if (!OrvixEngine::Object::op_Implicit(camera))
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no camera."));
        return;
    }
    OrvixEngine::Material* material = GetMaterial();
    if (material == nullptr)
        return;
    if (stageSettings->useDepthTexture)
    {
        if (camera->get_depthTextureMode() != OrvixEngine::DepthTextureMode::DepthNormals)
            camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::Depth);
    }
    else
        camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::None);
    SetKeywordPair(material, stageSettings->useDepthTexture, ORVIX_STR("DOF_DEPTH_ON"),
                   ORVIX_STR("DOF_DEPTH_OFF"));
    stageSettings->focusRangeFactor =
        OrvixEngine::Mathf::Clamp(stageSettings->focusRangeFactor, 0.01f, 0.99f);
    stageSettings->blurRange = OrvixEngine::Mathf::Clamp(stageSettings->blurRange, 1.0f, 10.0f);
    // These two are global shader values rather than material ones, so they outlast a destroyed
    // material. A far clip plane at 1000 gives an inverse of 0.001.
    OrvixEngine::Shader::SetGlobalFloat(ORVIX_STR("_PostDofBlurRange"), stageSettings->blurRange);
    OrvixEngine::Shader::SetGlobalFloat(ORVIX_STR("_PostDofInvFar"),
                                        1.0f / camera->get_farClipPlane());
    if (stageSettings->singlePassBlur)
    {
        material->SetFloat(ORVIX_STR("_DofSingleA"), stageSettings->singlePassValueA);
        material->SetFloat(ORVIX_STR("_DofSingleB"), stageSettings->singlePassValueB);
        material->SetFloat(ORVIX_STR("_DofSingleC"), stageSettings->singlePassValueC);
    }
}

// Leaves one of the three sample keywords on. It also switches off both bloom spread keywords, so
// it must run before ApplyBloomSettings, which switches one of them on; the other way round would
// leave bloom with neither.
void DepthOfFieldStage::SetSampleCountKeyword(std::int32_t count)
{
    for (const char* keyword : {"BLOOM_SPREAD_FINE", "BLOOM_SPREAD_COARSE", "DOF_SAMPLES_3",
                                "DOF_SAMPLES_5", "DOF_SAMPLES_10"})
        OrvixEngine::Shader::DisableKeyword(ScriptStringNew(keyword));
    // Indexed by count - 1: 3 stays 3, 4 to 9 become 5, and 10 stays 10. Counts of 1 and 2 are
    // raised to 3 below, and anything outside 1 to 10 gets 5, so the result is a number that has a
    // keyword in the list above.
    static constexpr std::int32_t kSamples[10] = {1, 2, 3, 5, 5, 5, 5, 5, 5, 10};
    std::int32_t n = count >= 1 && count <= 10 ? kSamples[count - 1] : 5;
    if (n < 3)
        n = 3;
    OrvixEngine::Shader::EnableKeyword(System::String::Concat(kSampleKeywordPrefix, n));
}

// Reads the camera without a check; UpdateFocus has tested it before calling here.
float DepthOfFieldStage::RaycastFocusDistance()
{
    OrvixEngine::Transform* transform = stageSettings->targetCamera->get_transform();
    OrvixEngine::RaycastHit hit{};
    if (OrvixEngine::Physics::Raycast(transform->get_position(), transform->get_forward(), hit,
                                      std::numeric_limits<float>::infinity(),
                                      stageSettings->focusLayers.m_Mask))
        return hit.get_distance();
    return stageSettings->targetCamera->get_farClipPlane();
}

void DepthOfFieldStage::UpdateFocus()
{
    DepthOfFieldSettings* settings = ScriptNullCheck(stageSettings);
    OrvixEngine::Camera* camera = settings->targetCamera;
    if (!OrvixEngine::Object::op_Implicit(camera))
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no camera."));
        return;
    }
    // A target's distance is taken as it is, without smoothing, and currentFocusDistance is left
    // alone, so auto focus later carries on from its old value.
    float focusDistance = 0.0f;
    // Auto focus is also the fallback when no target is set. Each call closes part of the gap:
    // with a speed of 5 and a frame of 0.02 seconds the share is 0.1, so a distance of 10 heading
    // for 20 becomes 11.
    if (settings->autoFocus || !OrvixEngine::Object::op_Implicit(settings->focusTarget))
    {
        currentFocusDistance =
            OrvixEngine::Mathf::Lerp(currentFocusDistance, RaycastFocusDistance(),
                                     OrvixEngine::Time::get_deltaTime() * settings->focusSpeed);
        focusDistance = currentFocusDistance;
    }
    else
        focusDistance = camera->WorldToViewportPoint(settings->focusTarget->get_position()).z;
    // The distance as a share of the far clip plane, scaled up. At 10 units, a far clip of 1000
    // and default settings this is 0.01 * (1 * 4) = 0.04, and the range sent below is 0.04 * 0.33
    // = 0.0132.
    const float focus =
        focusDistance / camera->get_farClipPlane() * (settings->focalScale * settings->blurRange);
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    material->SetFloat(ORVIX_STR("_DofFocus"), focus);
    material->SetFloat(ORVIX_STR("_DofFocusRange"), focus * settings->focusRangeFactor);
}

// Draws the focus texture with pass 0 and, when blurAmount is above 0.001, follows with pass 2
// sideways and then upright, offset being the step. An offset of 0 still runs both of those blits.
// Without a camera the destination is not written.
void DepthOfFieldStage::RenderFocusPass(OrvixEngine::RenderTexture* source,
                                        OrvixEngine::RenderTexture* destination, float offset)
{
    DepthOfFieldSettings* settings = ScriptNullCheck(stageSettings);
    OrvixEngine::Camera* camera = settings->targetCamera;
    if (!OrvixEngine::Object::op_Implicit(camera))
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no camera."));
        return;
    }
    UpdateFocus();
    if (camera->get_depthTextureMode() == OrvixEngine::DepthTextureMode::None)
        camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::Depth);
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    if (settings->blurAmount > 0.001f)
    {
        RenderTexturePool* pool = RenderTexturePool::get_Instance();
        OrvixEngine::RenderTexture* first = AcquirePooledLike(source);
        OrvixEngine::RenderTexture* second = AcquirePooledLike(source);
        OrvixEngine::Graphics::Blit(source, first, material, 0);
        material->SetVector(ORVIX_STR("_DofBlurOffset"),
                            OrvixEngine::Vector4{offset, 0.0f, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(first, second, material, 2);
        material->SetVector(ORVIX_STR("_DofBlurOffset"),
                            OrvixEngine::Vector4{0.0f, offset, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(second, destination, material, 2);
        pool->ReleaseTexture(first);
        pool->ReleaseTexture(second);
    }
    else
        OrvixEngine::Graphics::Blit(source, destination, material, 0);
}

// focusTexture has to be filled by RenderFocusPass beforehand. If it is missing, an error is
// logged and the destination is not written.
void DepthOfFieldStage::RenderBlurPass(OrvixEngine::RenderTexture* source,
                                       OrvixEngine::RenderTexture* destination,
                                       OrvixEngine::RenderTexture* focusTexture)
{
    if (!OrvixEngine::Object::op_Implicit(focusTexture))
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no focus texture."));
        return;
    }
    DepthOfFieldSettings* settings = ScriptNullCheck(stageSettings);
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    material->SetTexture(ORVIX_STR("_DofFocusTex"), focusTexture);
    // Pass 4 does its work in one blit, so no scratch texture is taken; otherwise pass 1 runs
    // twice, with blurAmount as the sideways and then the upright offset.
    if (settings->singlePassBlur)
    {
        material->SetFloat(ORVIX_STR("_DofBlurAmount"), settings->blurAmount);
        OrvixEngine::Graphics::Blit(source, destination, material, 4);
        return;
    }
    RenderTexturePool* pool = RenderTexturePool::get_Instance();
    OrvixEngine::RenderTexture* blurred = AcquirePooledLike(source);
    const float amount = settings->blurAmount;
    material->SetVector(ORVIX_STR("_DofBlurOffset"),
                        OrvixEngine::Vector4{amount, 0.0f, 0.0f, 0.0f});
    OrvixEngine::Graphics::Blit(source, blurred, material, 1);
    material->SetVector(ORVIX_STR("_DofBlurOffset"),
                        OrvixEngine::Vector4{0.0f, amount, 0.0f, 0.0f});
    OrvixEngine::Graphics::Blit(blurred, destination, material, 1);
    pool->ReleaseTexture(blurred);
}

// Gives the caller only the blurred image, as the focus texture goes back to the pool at the end.
// RenderPostEffect calls the two passes itself and also binds the focus texture for its composite.
void DepthOfFieldStage::RenderDepthOfField(OrvixEngine::RenderTexture* source,
                                           OrvixEngine::RenderTexture* destination)
{
    RenderTexturePool* pool = RenderTexturePool::get_Instance();
    OrvixEngine::RenderTexture* focus = AcquirePooledLike(source);
    RenderFocusPass(source, focus, 0.0f);
    RenderBlurPass(source, destination, focus);
    pool->ReleaseTexture(focus);
}

void DepthOfFieldStage::DisposeDepthOfField()
{
    if (OrvixEngine::Object::op_Implicit(s_Material))
        OrvixEngine::Object::DestroyImmediate(s_Material);
    RenderTexturePool::get_Instance()->DestroyAll();
}

// Goes through the materials of the renderers found and keeps those for which TagIs answers no on
// all three tags. An object is added once per newly listed material, so one with two such
// materials appears twice, while one whose materials were all listed through other objects does
// not appear.
ScriptArray<OrvixEngine::GameObject*>* DepthOfFieldStage::ListTaggedMaterialObjects()
{
    auto* found = ScriptNew<System::Collections::Generic::List<OrvixEngine::GameObject*>>();
    if (!OrvixEngine::Application::get_isPlaying())
        return found->ToArray();
    auto* listed = ScriptNew<System::Collections::Generic::List<OrvixEngine::Material*>>();
    ScriptArray<OrvixEngine::Renderer*>* renderers =
        OrvixEngine::Object::FindObjectsOfType<OrvixEngine::Renderer>();
    for (std::int32_t r = 0; r < ScriptNullCheck(renderers)->Length(); ++r)
    {
        OrvixEngine::Renderer* renderer = renderers->AtUnchecked(r);
        ScriptArray<OrvixEngine::Material*>* materials = renderer->get_sharedMaterials();
        if (materials == nullptr || materials->Length() == 0)
            continue;
        OrvixEngine::GameObject* object = renderer->get_gameObject();
        if (OrvixEngine::Object::op_Implicit(object->GetComponent<OrvixEngine::ParticleSystem>()))
            continue;
        for (std::int32_t m = 0; m < materials->Length(); ++m)
        {
            OrvixEngine::Material* material = materials->AtUnchecked(m);
            if (!OrvixEngine::Object::op_Implicit(material) ||
                !OrvixEngine::Object::op_Implicit(material->get_shader()))
                continue;
            if (TagIs(material, "RenderType", "opaque") ||
                TagIs(material, "IgnoreProjector", "true") ||
                TagIs(material, "Queue", "transparent") || listed->Contains(material))
                continue;
            listed->Add(material);
            OrvixEngine::Debug::Log(System::String::Concat("Post effect tagged material on ",
                                                           HierarchyPath(object->get_transform())));
            found->Add(object);
        }
    }
    return found->ToArray();
}

namespace
{
// The stage does not read highSampleCount; PostEffect turns it into a count for
// SetSampleCountKeyword.
ORVIX_SCRIPT_CLASS(DepthOfFieldSettings, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(useDepthTexture, autoFocus, focusLayers, focusSpeed, focusRangeFactor, focalScale,
                 blurAmount, singlePassBlur, blurRange, targetCamera, focusTarget, singlePassValueA,
                 singlePassValueB, singlePassValueC, highSampleCount);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(DepthOfFieldStage, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<ClassSingleton<DepthOfFieldStage>>();
    ORVIX_STATIC_FIELDS(s_Material);
    ORVIX_FIELDS(stageSettings, currentFocusDistance);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(ApplyDepthOfFieldSettings, SetSampleCountKeyword, UpdateFocus, RenderFocusPass,
                  RenderBlurPass, RenderDepthOfField, DisposeDepthOfField,
                  ListTaggedMaterialObjects);
}
} // namespace
} // namespace Kelvandor::ImageEffects
