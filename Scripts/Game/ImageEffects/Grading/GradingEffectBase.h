// Colour grading of a camera's frame through lookup strips: a 32^3 table kept
// as a 1024 x 32 texture of 32 slices side by side (slice = blue, column =
// red, row = green, steps of 1/31). A second strip mixes in by weight or by a
// timed transition that ends with it as the main strip; a screen mask limits
// the grading. Grading volumes move the main strip, and switched fields of
// the object's other components, as the camera passes through them. Main
// thread only; the engine messages drive everything.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Material;
struct RenderTexture;
struct Shader;
struct Texture;
struct Texture2D;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct EffectBlendFlags;
struct EffectSnapshot;
struct GradingTriggerProxy;
struct GradingVolumeBase;

// Called once when a timed strip transition completes.
struct LutTransitionCallback : ScriptDelegate<void()>
{
};

struct GradingEffectBase : OrvixEngine::MonoBehaviour
{
    // Settings.
    std::int32_t shaderVariant;
    float lutBlendWeight;
    OrvixEngine::Texture2D* gradingLut;
    OrvixEngine::Texture2D* secondLut;
    OrvixEngine::Texture* screenMask;
    bool volumesEnabled;
    float leaveBlendSeconds;
    OrvixEngine::Transform* triggerTransformOverride;
    OrvixEngine::LayerMask volumeLayers;
    EffectBlendFlags* blendFlags;
    // Run-time state.
    OrvixEngine::Shader* plainShader;
    OrvixEngine::Shader* blendShader;
    OrvixEngine::Shader* lutMixShader;
    OrvixEngine::Shader* maskedShader;
    OrvixEngine::Shader* maskedBlendShader;
    OrvixEngine::Material* plainMaterial;
    OrvixEngine::Material* blendMaterial;
    OrvixEngine::Material* lutMixMaterial;
    OrvixEngine::Material* maskedMaterial;
    OrvixEngine::Material* maskedBlendMaterial;
    OrvixEngine::RenderTexture* mixedLutTarget;
    OrvixEngine::Texture2D* identityLut;
    OrvixEngine::RenderTexture* frozenLut;
    std::int32_t cachedColorSpace;
    std::int32_t cachedShaderVariant;
    bool lutTransitionActive;
    float lutTransitionSeconds;
    float lutTransitionRemaining;
    LutTransitionCallback* lutTransitionDone;
    bool volumeTransitionActive;
    float volumeTransitionSeconds;
    float volumeTransitionRemaining;
    OrvixEngine::Texture2D* volumeTargetLut;
    float volumeTransitionWeight;
    bool fromFrozenLut;
    OrvixEngine::Texture2D* sceneLut;
    GradingVolumeBase* activeVolume;
    EffectSnapshot* sceneSnapshot;
    EffectSnapshot* fromSnapshot;
    EffectSnapshot* toSnapshot;
    float snapshotWeightOffset;
    System::Collections::Generic::List<GradingVolumeBase*>* volumesInside;
    GradingTriggerProxy* triggerProxy;

    void Ctor();

    void OnEnable();
    void OnDisable();
    void Start();
    void Update();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);

    void StartLutTransition(OrvixEngine::Texture2D* target, float seconds,
                            LutTransitionCallback* done);
    bool IsLutTransitionActive() { return lutTransitionActive; }
    bool IsManualBlendReady();
    bool CheckAllShaders();
    // A volume transition started by script: neither the snapshots nor the
    // chosen volume change.
    void TransitionToLut(OrvixEngine::Texture2D* target, float seconds);

    bool CheckPlatformSupport();
    bool CheckShader(OrvixEngine::Shader* shader);
    void ReportMissingShader();
    void ReportUnsupported();
    void ResolveShaders();
    void BuildMaterials();
    bool ValidateMaterial(OrvixEngine::Material* material, System::String* displayName);
    void DestroyMaterials();
    void BuildLutTextures();
    void DestroyLutTextures();
    // A missing texture passes; otherwise its height must be its width over
    // its height. Passing clears the anisotropy; failing warns.
    static bool IsStripLutShape(OrvixEngine::Texture2D* texture);

    // Volumes: the list of volumes the proxy is in, newest first.
    void NoteVolumeEntered(GradingVolumeBase* volume);
    void NoteVolumeLeft(GradingVolumeBase* volume);
    void RefreshVolumeTransition();
    float SnapshotWeight();
    void CreateTriggerProxy();
    void DestroyTriggerProxy();
};

struct GradingEffect : GradingEffectBase
{
    void Ctor() { GradingEffectBase::Ctor(); }
    // The grading, marked as taking a high-dynamic-range image to a low one.
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination)
    {
        GradingEffectBase::OnRenderImage(source, destination);
    }
};
} // namespace Kelvandor::ImageEffects
