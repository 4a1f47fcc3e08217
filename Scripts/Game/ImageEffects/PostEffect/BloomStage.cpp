/*
 * Turns a picture into a weighted glow. ApplyBloomSettings has to run first: it writes threshold,
 * tint and level weights to the shared material and picks the level count and blur spread that
 * RenderBloom then loops with. RenderBloom draws through pool textures and binds each blurred
 * level to that same material, so that one last pass can add them up. DisposeBloom destroys the
 * material; GetMaterial makes a new one on the next use, which then needs ApplyBloomSettings
 * again.
 */
#include "Scripts/Game/ImageEffects/PostEffect/BloomStage.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
namespace
{
// The phone player's platform value, whose threshold is lowered.
constexpr std::int32_t kPhonePlatform = 8;
// The default threshold of 0.8 becomes 0.8 * 0.75 = 0.6 on the phone.
constexpr float kPhoneThresholdFactor = 0.75f;
} // namespace

void BloomSettings::Ctor()
{
    effectQuality = 0;
    tint = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    bloomThreshold = 0.8f;
    bloomIntensity = 1.5f;
    weightCurve = 0.5f;
}

void BloomStage::Ctor()
{
    levelCount = 5;
    blurSpread = 5.0f;
}

OrvixEngine::Material* BloomStage::GetMaterial()
{
    // Tested with op_Implicit rather than against null because DisposeBloom destroys the material
    // without clearing the pointer.
    if (!OrvixEngine::Object::op_Implicit(s_Material))
    {
        OrvixEngine::Shader* shader =
            OrvixEngine::Shader::Find(ORVIX_STR("ImageEffects/PostEffect/Bloom"));
        if (!OrvixEngine::Object::op_Implicit(shader))
            return nullptr;
        s_Material = ScriptNew<OrvixEngine::Material>(shader);
        s_Material->set_hideFlags(kPostEffectHideFlags);
    }
    return s_Material;
}

void BloomStage::ApplyBloomSettings()
{
    BloomSettings* settings = ScriptNullCheck(stageSettings);
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    // The lower phone threshold goes to the material only: kept in the
    // settings it would drop again at every set-up.
    float threshold = settings->bloomThreshold;
    if (OrvixEngine::Application::get_platform() == kPhonePlatform)
        threshold *= kPhoneThresholdFactor;
    material->SetFloat(ORVIX_STR("_BloomThreshold"), threshold);
    // Exp(x) - 1 maps an intensity of 0 to 0 and grows steeply: the default 1.5 gives about 3.48.
    material->SetFloat(ORVIX_STR("_BloomIntensity"),
                       OrvixEngine::Mathf::Exp(settings->bloomIntensity) - 1.0f);
    material->SetColor(ORVIX_STR("_BloomTint"), settings->tint);

    // Quality 0 gives five levels and spread 10, 1 gives five and spread 5, and 2 or more gives
    // three and spread 5. RenderBloom divides by the spread, so 10 makes the blur offsets half as
    // long as 5 does.
    const std::int32_t quality = settings->effectQuality;
    const bool fiveLevels = quality <= 1;
    levelCount = fiveLevels ? 5 : 3;
    SetKeywordPair(material, fiveLevels, ORVIX_STR("BLOOM_LEVELS_5"), ORVIX_STR("BLOOM_LEVELS_3"));
    blurSpread = quality != 0 ? 5.0f : 10.0f;
    SetGlobalKeywordPair(quality == 0, ORVIX_STR("BLOOM_SPREAD_FINE"),
                         ORVIX_STR("BLOOM_SPREAD_COARSE"));

    float w[5] = {};
    float sum = 0.0f;
    // Weights run in a straight line from 1 at the first level to this value at the last, then are
    // divided by their sum so that they add up to 1. With the default curve of 0.5 the last is
    // about 0.649, the five sum to about 4.12, and the first and last weights end near 0.243 and
    // 0.157.
    const float last = OrvixEngine::Mathf::Exp(settings->weightCurve) - 1.0f;
    for (std::int32_t i = 0; i < levelCount; ++i)
    {
        w[i] = OrvixEngine::Mathf::Lerp(1.0f, last,
                                        static_cast<float>(i) / static_cast<float>(levelCount - 1));
        sum += w[i];
    }
    for (std::int32_t i = 0; i < levelCount; ++i)
        w[i] /= sum;
    // Three weights fit one vector; the fifth of five goes in _BloomWeights2.
    if (levelCount == 3)
    {
        material->SetVector(ORVIX_STR("_BloomWeights1"),
                            OrvixEngine::Vector4{w[0], w[1], w[2], 0.0f});
    }
    else if (levelCount == 5)
    {
        material->SetVector(ORVIX_STR("_BloomWeights1"),
                            OrvixEngine::Vector4{w[0], w[1], w[2], w[3]});
        material->SetVector(ORVIX_STR("_BloomWeights2"),
                            OrvixEngine::Vector4{w[4], 0.0f, 0.0f, 0.0f});
    }
    else
        OrvixEngine::Debug::LogError(System::String::Concat(
            "Bloom weights are made for 3 or 5 levels, not ", levelCount, "."));
    RenderTexturePool::get_Instance()->DestroyAll();
}

void BloomStage::RenderBloom(OrvixEngine::RenderTexture* source,
                             OrvixEngine::RenderTexture* destination)
{
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    RenderTexturePool* pool = RenderTexturePool::get_Instance();
    OrvixEngine::RenderTexture* current = AcquirePooledLike(source);
    OrvixEngine::Graphics::Blit(source, current, material, 0);
    for (std::int32_t i = 0; i < levelCount; ++i)
    {
        // The step stays below 2: over five levels it is 1, 1.2, 1.4, 1.6 and 1.8. With spread 5
        // the offsets go from 2 to 3.6.
        const float step = OrvixEngine::Mathf::Lerp(
            1.0f, 2.0f, static_cast<float>(i) / static_cast<float>(levelCount));
        pool->ReplaceTexture(current, PostEffect::DownsampleByTwo(current, 2.0f));
        const float factor = step * 10.0f / blurSpread;
        OrvixEngine::RenderTexture* first = AcquirePooledLike(current);
        OrvixEngine::RenderTexture* second = AcquirePooledLike(current);
        // One blur pass is run twice, sideways and then upright, and the offset must be set before
        // each blit because both use _BloomOffset.
        material->SetVector(ORVIX_STR("_BloomOffset"),
                            OrvixEngine::Vector4{factor, 0.0f, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(current, first, material, 2);
        material->SetVector(ORVIX_STR("_BloomOffset"),
                            OrvixEngine::Vector4{0.0f, factor, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(first, second, material, 2);
        pool->ReleaseTexture(first);
        pool->ReplaceTexture(current, second);
        // The material keeps pointing at this level after current moves on, so its contents must
        // last until pass 1 below has read it.
        material->SetTexture(System::String::Concat("_BloomLevel", i + 1), current);
    }
    // No source is given: pass 1 takes its input from the _BloomLevel textures and the weights set
    // on the material.
    OrvixEngine::Graphics::Blit(nullptr, destination, material, 1);
    pool->ReleaseTexture(current);
}

void BloomStage::DisposeBloom()
{
    if (OrvixEngine::Object::op_Implicit(s_Material))
        OrvixEngine::Object::DestroyImmediate(s_Material);
    RenderTexturePool::get_Instance()->DestroyAll();
}

namespace
{
ORVIX_SCRIPT_CLASS(BloomSettings, kGameImage, kImageEffectsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(effectQuality, tint, bloomThreshold, bloomIntensity, weightCurve);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(BloomStage, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<ClassSingleton<BloomStage>>();
    ORVIX_STATIC_FIELDS(s_Material);
    ORVIX_FIELDS(stageSettings, levelCount, blurSpread);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(ApplyBloomSettings, RenderBloom, DisposeBloom);
}
} // namespace
} // namespace Kelvandor::ImageEffects
