/*
 * Draws the camera's picture through a chain of optional effects and joins them in one composite
 * pass. OnEnable writes the fields to the shared composite material and sets up the bloom and
 * depth-of-field stages, while Start loads the grain textures. For each image RenderPostEffect
 * recolours and bends the full-size picture, lets the stages work on a smaller copy, binds their
 * results to the composite material and blits to the destination. Scratch textures come from one
 * shared pool. OnDisable destroys the composite material and those of the stages, so the settings
 * must be applied again before the next image.
 */
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
namespace
{
using OrvixEngine::Graphics;
using OrvixEngine::RenderTexture;

constexpr const char* kGrainResourcePrefix = "PostEffect/Grain";
// Used for both the grain keyword and the texture choice, so the two switch together.
constexpr float kGrainThreshold = 0.001f;

// Takes the static pointer by reference and fills it in, so later calls return the same material.
// The op_Implicit test also catches one that ReleasePostEffect destroyed without clearing the
// pointer. A missing shader gives null and leaves the pointer as it was.
OrvixEngine::Material* SharedMaterial(OrvixEngine::Material*& material, const char* shaderName)
{
    if (!OrvixEngine::Object::op_Implicit(material))
    {
        OrvixEngine::Shader* shader = OrvixEngine::Shader::Find(ScriptStringNew(shaderName));
        if (!OrvixEngine::Object::op_Implicit(shader))
            return nullptr;
        material = ScriptNew<OrvixEngine::Material>(shader);
        material->set_hideFlags(kPostEffectHideFlags);
    }
    return material;
}

OrvixEngine::Vector4 ToneValues(const PostEffect& effect)
{
    return OrvixEngine::Vector4{effect.toneValueA, effect.toneValueB, effect.toneValueC,
                                effect.toneValueD};
}
} // namespace

// Keeps one keyword of the pair on and the other off: with enable false, off is enabled and on is
// disabled.
void SetKeywordPair(OrvixEngine::Material* material, bool enable, System::String* on,
                    System::String* off)
{
    ScriptNullCheck(material)->EnableKeyword(enable ? on : off);
    material->DisableKeyword(enable ? off : on);
}

void SetGlobalKeywordPair(bool enable, System::String* on, System::String* off)
{
    OrvixEngine::Shader::EnableKeyword(enable ? on : off);
    OrvixEngine::Shader::DisableKeyword(enable ? off : on);
}

void PostEffect::Ctor()
{
    effectQuality = 1;
    bloomEnabled = true;
    bloomSettings = ScriptNew<BloomSettings>();
    showBloomOnly = false;
    overlayStrength = 1.0f;
    prePassEnabled = true;
    prePassAtFullSize = false;
    compositeValueA = 1.0f;
    compositeValueB = 0.5f;
    lensEnabled = true;
    lensPower = 1.1f;
    lensPowerMode = false;
    grainAmount = 0.5f;
    grainScale = 4.0f;
    limitValue = 0.5f;
    dofEnabled = true;
    dofPreBlur = true;
    dofSettings = ScriptNew<DepthOfFieldSettings>();
    showFocusOnly = false;
    colorEffectEnabled = true;
    colorA = OrvixEngine::Color{1.0f, 0.5f, 0.0f, 1.0f};
    colorB = OrvixEngine::Color{0.0f, 0.0f, 1.0f, 1.0f};
    toneValueA = toneValueB = toneValueC = toneValueD = 0.5f;
    colorC = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    toneValueE = 0.5f;
}

OrvixEngine::Material* PostEffect::GetCompositeMaterial()
{
    return SharedMaterial(s_CompositeMaterial, "ImageEffects/PostEffect/Composite");
}

OrvixEngine::Material* PostEffect::GetDownsampleMaterial()
{
    return SharedMaterial(s_DownsampleMaterial, "ImageEffects/Common/FourTapMean");
}

void PostEffect::Start()
{
    LoadGrainTextures();
}

// Values such as colours and strengths reach the material in this set-up, while switches such as
// lensEnabled and dofEnabled are also read for each image. Changing a field while enabled
// therefore calls for ApplyPostEffectSettings.
void PostEffect::OnEnable()
{
    ApplyPostEffectSettings();
}

void PostEffect::OnDisable()
{
    ReleasePostEffect();
}

void PostEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    RenderPostEffect(source, destination);
    // RenderPostEffect leaves some textures held: the working and bloom textures, and more when it
    // returns early to show focus or bloom alone. This call hands them back, so a caller that uses
    // RenderPostEffect directly has to do the same.
    RenderTexturePool::get_Instance()->ReleaseAll();
}

void PostEffect::LoadGrainTextures()
{
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects() ||
        !OrvixEngine::SystemInfo::get_supportsRenderTextures())
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Post effects need image effects and render "
                                               "textures; the post effect is switched off."));
        set_enabled(false);
        return;
    }
    grainTextures = ScriptNew<System::Collections::Generic::List<OrvixEngine::Texture2D*>>();
    for (std::int32_t i = 1; i <= 4; ++i)
    {
        System::String* name = System::String::Concat(kGrainResourcePrefix, i);
        auto* texture = ScriptAs<OrvixEngine::Texture2D>(OrvixEngine::Resources::Load(name));
        // ScriptAs gives null for another type, so one test covers a missing and a wrong asset.
        // Such a texture is left out, and the list may hold fewer than four, even none, which
        // UpdateGrain allows for.
        if (!OrvixEngine::Object::op_Implicit(texture))
        {
            OrvixEngine::Debug::LogError(System::String::Concat(
                "Post effect grain texture ", name, " is missing or not a 2D texture."));
            continue;
        }
        grainTextures->Add(texture);
    }
}

// Finds how far the lens formula moves a point at (2 * aspect, 1), as a coordinate where -1 to 1
// is mapped to 0 to 1. At 16:9 the radius is about 3.69; power 1.1 without lensPowerMode blends a
// tenth of the way to its square, giving about 4.69. That is 1.27 times the radius, so the result
// is (1.27 + 1) / 2, about 1.13. A power of 1 gives 1 in either mode.
float PostEffect::LensDistortedCorner()
{
    const float aspect = ScriptNullCheck(GetComponent<OrvixEngine::Camera>())->get_aspect();
    const float x = 1.0f * 2.0f * aspect;
    const float y = 1.0f;
    const float angle = OrvixEngine::Mathf::Atan2(y, x);
    const float radius = OrvixEngine::Mathf::Sqrt(x * x + y * y);
    const float distorted =
        lensPowerMode ? OrvixEngine::Mathf::Pow(radius, lensPower)
                      : OrvixEngine::Mathf::Lerp(radius, radius * radius,
                                                 OrvixEngine::Mathf::Clamp01(lensPower - 1.0f));
    const float corner = distorted * OrvixEngine::Mathf::Cos(angle) / (2.0f * aspect);
    return (corner + 1.0f) * 0.5f;
}

void PostEffect::ApplyPostEffectSettings()
{
    OrvixEngine::Material* composite = ScriptNullCheck(GetCompositeMaterial());
    composite->SetFloat(ORVIX_STR("_OverlayStrength"),
                        OrvixEngine::Mathf::Exp(overlayStrength) - 1.0f);
    // Needs both a texture and a strength above 0; otherwise an earlier texture stays bound but
    // the keyword is off.
    const bool overlay = OrvixEngine::Object::op_Implicit(overlayTexture) && overlayStrength > 0.0f;
    if (overlay)
        composite->SetTexture(ORVIX_STR("_OverlayTex"), overlayTexture);
    SetKeywordPair(composite, overlay, ORVIX_STR("POST_OVERLAY_ON"), ORVIX_STR("POST_OVERLAY_OFF"));
    SetKeywordPair(composite, prePassEnabled, ORVIX_STR("POST_PREPASS_ON"),
                   ORVIX_STR("POST_PREPASS_OFF"));
    OrvixEngine::Camera* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    SetGlobalKeywordPair(camera->get_hdr(), ORVIX_STR("POST_HDR_ON"), ORVIX_STR("POST_HDR_OFF"));
    composite->SetFloat(ORVIX_STR("_CompositeValueB"), compositeValueB);

    if (dofEnabled)
    {
        DepthOfFieldSettings* settings = ScriptNullCheck(dofSettings);
        if (!OrvixEngine::Object::op_Implicit(settings->targetCamera))
            settings->targetCamera = camera;
        // Narrower than the stage's own limits of 1 to 10, so for settings that come through here
        // 2 to 8 is what counts. The settings object itself is changed.
        settings->blurRange = OrvixEngine::Mathf::Clamp(settings->blurRange, 2.0f, 8.0f);
        DepthOfFieldStage* stage = DepthOfFieldStage::get_Instance();
        stage->stageSettings = settings;
        stage->ApplyDepthOfFieldSettings();
        // The depth-of-field pair is written off first, on second.
        SetKeywordPair(composite, true, ORVIX_STR("POST_DOF_ON"), ORVIX_STR("POST_DOF_OFF"));
        const bool high = settings->highSampleCount;
        // Quality below 2 asks for 5 samples, or 10 with highSampleCount; 2 and above ask for 3,
        // or 5.
        stage->SetSampleCountKeyword(effectQuality >= 2 ? (high ? 5 : 3) : (high ? 10 : 5));
    }
    else
        SetKeywordPair(composite, false, ORVIX_STR("POST_DOF_ON"), ORVIX_STR("POST_DOF_OFF"));

    // Comes after depth of field because SetSampleCountKeyword switches both bloom spread keywords
    // off and ApplyBloomSettings switches one on again.
    if (bloomEnabled)
    {
        ScriptNullCheck(bloomSettings)->effectQuality = effectQuality;
        BloomStage* stage = BloomStage::get_Instance();
        stage->stageSettings = bloomSettings;
        stage->ApplyBloomSettings();
    }
    SetKeywordPair(composite, bloomEnabled, ORVIX_STR("POST_BLOOM_ON"),
                   ORVIX_STR("POST_BLOOM_OFF"));

    if (lensEnabled)
    {
        // The inverse of the moved corner: about 1.13 gives a scale of about 0.88.
        composite->SetFloat(ORVIX_STR("_LensScale"), 1.0f / LensDistortedCorner());
        composite->SetFloat(ORVIX_STR("_LensPower"), lensPower);
    }
    const bool grain = grainAmount >= kGrainThreshold;
    if (grain)
        composite->SetVector(ORVIX_STR("_GrainParams"),
                             OrvixEngine::Vector4{grainAmount, grainScale, 0.0f, 0.0f});
    SetKeywordPair(composite, grain, ORVIX_STR("POST_GRAIN_ON"), ORVIX_STR("POST_GRAIN_OFF"));
    // A limit above 1 switches the limit off; the default 0.5 switches it on.
    const bool limit = limitValue <= 1.0f;
    if (limit)
        composite->SetFloat(ORVIX_STR("_LimitValue"), limitValue);
    SetKeywordPair(composite, limit, ORVIX_STR("POST_LIMIT_ON"), ORVIX_STR("POST_LIMIT_OFF"));
    composite->SetFloat(ORVIX_STR("_CompositeValueA"), compositeValueA);
    if (colorEffectEnabled)
    {
        composite->SetColor(ORVIX_STR("_ColorA"), colorA);
        composite->SetColor(ORVIX_STR("_ColorB"), colorB);
        composite->SetVector(ORVIX_STR("_ToneValues"), ToneValues(*this));
        composite->SetColor(ORVIX_STR("_ColorC"), colorC);
        composite->SetFloat(ORVIX_STR("_ToneValueE"), toneValueE);
    }
    SetKeywordPair(composite, colorEffectEnabled, ORVIX_STR("POST_COLOR_ON"),
                   ORVIX_STR("POST_COLOR_OFF"));
}

// The next GetCompositeMaterial call makes a fresh material that lacks the values and keywords set
// before. OnEnable puts them back through ApplyPostEffectSettings.
void PostEffect::ReleasePostEffect()
{
    if (OrvixEngine::Object::op_Implicit(s_CompositeMaterial))
        OrvixEngine::Object::DestroyImmediate(s_CompositeMaterial);
    RenderTexturePool::get_Instance()->DestroyAll();
    DepthOfFieldStage::get_Instance()->DisposeDepthOfField();
    BloomStage::get_Instance()->DisposeBloom();
}

// Picks one of the loaded textures and one of four channels at random for each image, so four
// textures give 16 combinations. Does nothing until Start has loaded the list.
void PostEffect::UpdateGrain()
{
    if (grainAmount < kGrainThreshold || grainTextures == nullptr ||
        grainTextures->get_Count() == 0)
        return;
    OrvixEngine::Material* composite = ScriptNullCheck(GetCompositeMaterial());
    composite->SetTexture(ORVIX_STR("_GrainTex"),
                          grainTextures->get_Item(
                              OrvixEngine::Random::RandomRangeInt(0, grainTextures->get_Count())));
    static constexpr OrvixEngine::Vector4 kChannels[4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                                                          {0.0f, 1.0f, 0.0f, 0.0f},
                                                          {0.0f, 0.0f, 1.0f, 0.0f},
                                                          {0.0f, 0.0f, 0.0f, 1.0f}};
    composite->SetVector(ORVIX_STR("_GrainChannel"),
                         kChannels[OrvixEngine::Random::RandomRangeInt(0, 4)]);
}

// Shrinks by factor, which its callers here set to 2: 1920 x 1080 becomes 960 x 540. The result
// comes from the pool and the caller must see to its release; the input texture stays the
// caller's.
RenderTexture* PostEffect::DownsampleByTwo(RenderTexture* texture, float factor)
{
    const std::int32_t width = OrvixEngine::Mathf::RoundToInt(
        static_cast<float>(ScriptNullCheck(texture)->get_width()) / factor);
    const std::int32_t height =
        OrvixEngine::Mathf::RoundToInt(static_cast<float>(texture->get_height()) / factor);
    RenderTexture* small = RenderTexturePool::get_Instance()->AcquireTexture(
        width, height, texture->get_depth(), texture->get_format());
    small->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    auto* taps = ScriptArrayNew<OrvixEngine::Vector2>(4);
    taps->At(0) = OrvixEngine::Vector2{-1.0f, -1.0f};
    taps->At(1) = OrvixEngine::Vector2{-1.0f, 1.0f};
    taps->At(2) = OrvixEngine::Vector2{1.0f, 1.0f};
    taps->At(3) = OrvixEngine::Vector2{1.0f, -1.0f};
    Graphics::BlitMultiTap(texture, small, GetDownsampleMaterial(), taps);
    return small;
}

// Returns a pooled texture that must stay held until the composite has read it as _PrePassTex; the
// caller releases it.
RenderTexture* PostEffect::RenderExtraPass(RenderTexture* image)
{
    RenderTexture* extra = AcquirePooledLike(image);
    extra->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    OrvixEngine::Material* composite = GetCompositeMaterial();
    Graphics::Blit(image, extra, composite, 2);
    ScriptNullCheck(composite)->SetTexture(ORVIX_STR("_PrePassTex"), extra);
    return extra;
}

// Works on two sizes: working at full size and small at half or quarter. Results are bound to the
// composite material as they are made, and pass 0 at the end draws with them, so nothing bound may
// be released before that blit.
void PostEffect::RenderPostEffect(RenderTexture* source, RenderTexture* destination)
{
    RenderTexturePool* pool = RenderTexturePool::get_Instance();
    OrvixEngine::Material* composite = ScriptNullCheck(GetCompositeMaterial());
    ScriptNullCheck(source)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    UpdateGrain();

    RenderTexture* working = source;
    if (colorEffectEnabled)
    {
        working = AcquirePooledLike(source);
        Graphics::Blit(source, working, composite, 5);
    }
    if (lensEnabled)
    {
        RenderTexture* lens = AcquirePooledLike(working);
        Graphics::Blit(working, lens, composite, lensPowerMode ? 3 : 4);
        // The source was not taken from the pool and must not be handed to it.
        if (working != source)
            pool->ReleaseTexture(working);
        working = lens;
    }
    RenderTexture* extra = nullptr;
    // The extra pass runs at most once per image: on the full-size picture here, or on the small
    // copy further down.
    if (prePassEnabled && prePassAtFullSize)
        extra = RenderExtraPass(working);

    RenderTexture* small = DownsampleByTwo(working, 2.0f);
    // Quality 3 halves again, so 1920 x 1080 ends at 480 x 270 instead of 960 x 540.
    if (effectQuality == 3)
    {
        RenderTexture* quarter = DownsampleByTwo(small, 2.0f);
        pool->ReleaseTexture(small);
        small = quarter;
    }

    RenderTexture* focus = nullptr;
    RenderTexture* blurred = nullptr;
    if (dofEnabled)
    {
        DepthOfFieldStage* stage = DepthOfFieldStage::get_Instance();
        if (!OrvixEngine::Object::op_Implicit(ScriptNullCheck(dofSettings)->targetCamera))
        {
            // The frame still gets the working image rather than stale or
            // undefined contents.
            OrvixEngine::Debug::LogError(ORVIX_STR("Post effect depth of field has no camera."));
            Graphics::Blit(working, destination);
            if (working != source)
                pool->ReleaseTexture(working);
            pool->ReleaseTexture(small);
            pool->ReleaseTexture(extra);
            return;
        }
        focus = AcquirePooledLike(small);
        stage->RenderFocusPass(small, focus, dofPreBlur ? 1.5f : 0.0f);
        // Shows the focus texture through pass 3 and skips the rest. The working and extra
        // textures stay held until OnRenderImage calls ReleaseAll.
        if (showFocusOnly)
        {
            Graphics::Blit(focus, destination, DepthOfFieldStage::GetMaterial(), 3);
            pool->ReleaseTexture(focus);
            pool->ReleaseTexture(small);
            return;
        }
        blurred = AcquirePooledLike(small);
        stage->RenderBlurPass(small, blurred, focus);
        composite->SetTexture(ORVIX_STR("_DofBlurTex"), blurred);
        composite->SetTexture(ORVIX_STR("_DofFocusTex"), focus);
        Graphics::Blit(blurred, destination);
    }
    if (prePassEnabled && !prePassAtFullSize)
        extra = RenderExtraPass(small);
    if (bloomEnabled)
    {
        RenderTexture* bloom = AcquirePooledLike(small);
        BloomStage::get_Instance()->RenderBloom(small, bloom);
        composite->SetTexture(ORVIX_STR("_BloomTex"), bloom);
        // Shows the glow alone and skips the composite; the textures still held go back through
        // ReleaseAll.
        if (showBloomOnly)
        {
            Graphics::Blit(bloom, destination);
            return;
        }
    }
    Graphics::Blit(working, destination, composite, 0);
    // focus, blurred and extra are still null here when their step was off, so ReleaseTexture has
    // to accept null.
    pool->ReleaseTexture(focus);
    pool->ReleaseTexture(blurred);
    pool->ReleaseTexture(small);
    pool->ReleaseTexture(extra);
}

namespace
{
System::Object* PostEffectMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Image Effects/Zyfor™"));
}

ORVIX_SCRIPT_CLASS(PostEffect, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&PostEffectMenu);
    ORVIX_STATIC_FIELDS(s_CompositeMaterial, s_DownsampleMaterial);
    ORVIX_FIELDS(effectQuality, bloomEnabled, bloomSettings, showBloomOnly, overlayTexture,
                 overlayStrength, prePassEnabled, prePassAtFullSize, compositeValueA,
                 compositeValueB, lensEnabled, lensPower, lensPowerMode, grainAmount, grainScale,
                 limitValue, dofEnabled, dofPreBlur, dofSettings, showFocusOnly, colorEffectEnabled,
                 colorA, colorB, toneValueA, toneValueB, toneValueC, toneValueD, colorC,
                 toneValueE);
    // Registered by hand to mark it as not serialized; Start loads the list anew.
    builder.Field("grainTextures", &ORVIX_SELF::grainTextures,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnEnable, OnDisable, OnRenderImage, LoadGrainTextures,
                  ApplyPostEffectSettings, ReleasePostEffect, RenderPostEffect, DownsampleByTwo);
}
} // namespace
} // namespace Kelvandor::ImageEffects
