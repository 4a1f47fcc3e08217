// The camera post effect: one chain per frame (colour and lens passes at
// full size, a halved copy, depth of field, an extra glow pass, bloom, film
// grain, the final composite) whose shader variants are switched by keyword
// pairs. Its two materials are shared by every instance; its intermediate
// textures come from the shared pool and all go back at the end of a frame.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/ImageEffects/PostEffect/BloomStage.h"
#include "Scripts/Game/ImageEffects/PostEffect/DepthOfFieldStage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
// Hidden and not saved.
inline constexpr OrvixEngine::HideFlags kPostEffectHideFlags =
    static_cast<OrvixEngine::HideFlags>(61);

// Switches `on` and `off` of a material's keyword pair by `enable`: the first
// on and the second off when set, the other way round otherwise.
void SetKeywordPair(OrvixEngine::Material* material, bool enable, System::String* on,
                    System::String* off);
void SetGlobalKeywordPair(bool enable, System::String* on, System::String* off);

struct PostEffect : OrvixEngine::MonoBehaviour
{
    static inline OrvixEngine::Material* s_CompositeMaterial;
    static inline OrvixEngine::Material* s_DownsampleMaterial;

    std::int32_t effectQuality;
    bool bloomEnabled;
    BloomSettings* bloomSettings;
    bool showBloomOnly;
    OrvixEngine::Texture* overlayTexture;
    float overlayStrength;
    bool prePassEnabled;
    bool prePassAtFullSize;
    float compositeValueA;
    float compositeValueB;
    bool lensEnabled;
    float lensPower;
    bool lensPowerMode;
    float grainAmount;
    float grainScale;
    float limitValue;
    bool dofEnabled;
    bool dofPreBlur;
    DepthOfFieldSettings* dofSettings;
    bool showFocusOnly;
    bool colorEffectEnabled;
    OrvixEngine::Color colorA;
    OrvixEngine::Color colorB;
    float toneValueA;
    float toneValueB;
    float toneValueC;
    float toneValueD;
    OrvixEngine::Color colorC;
    float toneValueE;
    // Loaded at start; not serialized.
    System::Collections::Generic::List<OrvixEngine::Texture2D*>* grainTextures;

    void Ctor();
    // Made from their shaders on first use; null when a shader is missing.
    static OrvixEngine::Material* GetCompositeMaterial();
    static OrvixEngine::Material* GetDownsampleMaterial();

    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);

    void LoadGrainTextures();
    void ApplyPostEffectSettings();
    void ReleasePostEffect();
    void RenderPostEffect(OrvixEngine::RenderTexture* source,
                          OrvixEngine::RenderTexture* destination);
    void UpdateGrain();
    // The horizontal texture coordinate the lens pass moves the corner to.
    float LensDistortedCorner();
    // A pooled texture holding composite pass 2 of the image, bound to the
    // composite material.
    OrvixEngine::RenderTexture* RenderExtraPass(OrvixEngine::RenderTexture* image);
    // A pooled, bilinear copy of the texture at 1/factor of its size
    // (rounded half to even), made by the four-tap mean.
    static OrvixEngine::RenderTexture* DownsampleByTwo(OrvixEngine::RenderTexture* texture,
                                                       float factor);
};
} // namespace Kelvandor::ImageEffects
