/*
 * Grades the camera image through lookup strips and runs two independent timed changes: a manual
 * one from gradingLut to secondLut, and one driven by the volumes entered. Update moves both
 * weights on, then selects the volume and blends component values through snapshots; OnRenderImage
 * mixes the strips for the current weights and draws the frame. Materials and strips have to exist
 * first, which OnEnable sees to, and Start records the scene's own strip and values as the state
 * to return to. Update, RefreshVolumeTransition and OnRenderImage share the fields of the volume
 * change, so alter them together.
 */
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <climits>
#include <cstdint>

namespace Kelvandor::ImageEffects
{
namespace
{
// Hidden and not saved; the identity strip ends as not saved only.
constexpr auto kHiddenUnsaved = static_cast<OrvixEngine::HideFlags>(61);
constexpr auto kUnsaved = static_cast<OrvixEngine::HideFlags>(52);
constexpr std::int32_t kLinearColorSpace = 1;
// Both the height of a strip and its number of slices: strips are 32 * 32 = 1024 wide and 32 high,
// with 32768 colours.
constexpr std::int32_t kStripSize = 32;

System::String* WeightProperty()
{
    return ORVIX_STR("_LutBlendWeight");
}
System::String* MaskProperty()
{
    return ORVIX_STR("_ScreenMask");
}
System::String* LutProperty()
{
    return ORVIX_STR("_GradingLut");
}
System::String* SecondLutProperty()
{
    return ORVIX_STR("_SecondLut");
}
System::String* MixedLutProperty()
{
    return ORVIX_STR("_MixedLut");
}

bool Exists(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}

// Destroys the object at once when it exists and clears the field.
template <class T> void DestroyAndClear(T*& field)
{
    if (Exists(field))
        OrvixEngine::Object::DestroyImmediate(field);
    field = nullptr;
}

// The contents are lookup data, so the target is linear, which avoids colour conversion, and has
// neither mipmaps nor anisotropic filtering, which would average neighbouring slices.
OrvixEngine::RenderTexture* NewStripTarget(System::String* name)
{
    auto* target = ScriptNew<OrvixEngine::RenderTexture>(
        kStripSize * kStripSize, kStripSize, 0, OrvixEngine::RenderTextureFormat::ARGB32,
        OrvixEngine::RenderTextureReadWrite::Linear);
    target->set_hideFlags(kHiddenUnsaved);
    target->set_name(name);
    target->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
    target->set_useMipMap(false);
    target->set_anisoLevel(0);
    target->Create();
    return target;
}

// The advance of a timed weight: the weight from the time before this
// frame's count-down; true when it reached 1. A length of zero or less
// completes at once rather than dividing by it.
bool AdvanceTransition(float seconds, float& remaining, float& weight)
{
    // Because the weight uses the time left before this frame's step, the first call gives 0. With
    // a length of 1 second and frames of 0.25 the calls give 0, 0.25, 0.5, 0.75 and 1, and the
    // fifth returns true.
    weight = seconds > 0.0f ? (seconds - remaining) / seconds : 1.0f;
    remaining -= OrvixEngine::Time::get_smoothDeltaTime();
    return weight >= 1.0f;
}

bool SameTexture(OrvixEngine::Texture2D* a, OrvixEngine::Texture2D* b)
{
    return OrvixEngine::Object::op_Equality(a, b);
}
} // namespace

void GradingEffectBase::Ctor()
{
    shaderVariant = 1;
    lutBlendWeight = 0.0f;
    leaveBlendSeconds = 1.0f;
    volumeLayers = OrvixEngine::LayerMask::FromInt32(-1);
    blendFlags = ScriptNew<EffectBlendFlags>();
    // Holds -1 until ResolveShaders stores the active colour space.
    cachedColorSpace = -1;
    cachedShaderVariant = 1;
    volumesInside = ScriptNew<System::Collections::Generic::List<GradingVolumeBase*>>();
}

// Checks ---------------------------------------------------------------------

bool GradingEffectBase::CheckPlatformSupport()
{
    if (OrvixEngine::SystemInfo::get_supportsImageEffects() &&
        OrvixEngine::SystemInfo::get_supportsRenderTextures())
        return true;
    ReportUnsupported();
    return false;
}

bool GradingEffectBase::CheckShader(OrvixEngine::Shader* shader)
{
    if (!Exists(shader))
    {
        ReportMissingShader();
        return false;
    }
    if (!shader->get_isSupported())
    {
        ReportUnsupported();
        return false;
    }
    return true;
}

// Stops at the first failure, so one message is logged and the later shaders go untested.
bool GradingEffectBase::CheckAllShaders()
{
    for (OrvixEngine::Shader* shader :
         {plainShader, blendShader, lutMixShader, maskedShader, maskedBlendShader})
        if (!CheckShader(shader))
            return false;
    return true;
}

void GradingEffectBase::ReportMissingShader()
{
    OrvixEngine::Debug::LogError(
        ORVIX_STR("Colour grading shader not found; the effect is switched off."));
    set_enabled(false);
}

void GradingEffectBase::ReportUnsupported()
{
    OrvixEngine::Debug::LogError(
        ORVIX_STR("Colour grading is not supported on this device; the effect is switched off."));
    set_enabled(false);
}

// A valid strip is N slices of N by N side by side: 1024 by 32 gives 1024 / 32 = 32 and passes,
// 512 by 32 gives 16 and fails. A missing texture passes, because OnRenderImage decides separately
// what stands in for it.
bool GradingEffectBase::IsStripLutShape(OrvixEngine::Texture2D* texture)
{
    if (!Exists(texture))
        return true;
    const std::int32_t height = texture->get_height();
    if (height > 0 && height == texture->get_width() / height)
    {
        // Anisotropic filtering would mix neighbouring slices, so it is turned off on the texture
        // itself; the test spares the setter on later frames.
        if (texture->get_anisoLevel() != 0)
            texture->set_anisoLevel(0);
        return true;
    }
    OrvixEngine::Debug::LogWarning(
        System::String::Concat("Lookup texture ", texture->get_name(),
                               " is not an N² × N strip; the frame is left ungraded."));
    return false;
}

// Shaders, materials and strips ----------------------------------------------

void GradingEffectBase::ResolveShaders()
{
    cachedColorSpace = OrvixEngine::QualitySettings::get_activeColorSpace();
    cachedShaderVariant = shaderVariant;
    const char* suffix = cachedColorSpace == kLinearColorSpace ? "Linear" : "";
    if (shaderVariant == 0)
    {
        // Shader keywords set this way are global, so the unwanted one has to be disabled
        // explicitly, or both would stay on after a change of variant.
        OrvixEngine::Shader::EnableKeyword(ORVIX_STR("GRADING_NEAREST_SLICE"));
        OrvixEngine::Shader::DisableKeyword(ORVIX_STR("GRADING_BLEND_SLICES"));
    }
    else
    {
        OrvixEngine::Shader::DisableKeyword(ORVIX_STR("GRADING_NEAREST_SLICE"));
        OrvixEngine::Shader::EnableKeyword(ORVIX_STR("GRADING_BLEND_SLICES"));
    }
    auto find = [suffix](const char* base)
    { return OrvixEngine::Shader::Find(System::String::Concat(base, suffix)); };
    plainShader = find("ImageEffects/Grading/Plain");
    blendShader = find("ImageEffects/Grading/Blend");
    lutMixShader = OrvixEngine::Shader::Find(ORVIX_STR("ImageEffects/Grading/LutMix"));
    maskedShader = find("ImageEffects/Grading/Masked");
    maskedBlendShader = find("ImageEffects/Grading/MaskedBlend");
}

void GradingEffectBase::DestroyMaterials()
{
    DestroyAndClear(plainMaterial);
    DestroyAndClear(blendMaterial);
    DestroyAndClear(lutMixMaterial);
    DestroyAndClear(maskedMaterial);
    DestroyAndClear(maskedBlendMaterial);
}

void GradingEffectBase::BuildMaterials()
{
    // Shaders come first because their names depend on the colour space. The old materials are
    // destroyed before the fields are overwritten, as nothing would refer to them afterwards.
    ResolveShaders();
    DestroyMaterials();
    // A shader that was not found gives no material, which the validation
    // reports by name.
    auto make = [](OrvixEngine::Shader* shader)
    { return Exists(shader) ? ScriptNew<OrvixEngine::Material>(shader) : nullptr; };
    plainMaterial = make(plainShader);
    blendMaterial = make(blendShader);
    lutMixMaterial = make(lutMixShader);
    maskedMaterial = make(maskedShader);
    maskedBlendMaterial = make(maskedBlendShader);
    ValidateMaterial(plainMaterial, ORVIX_STR("Grading Plain"));
    ValidateMaterial(blendMaterial, ORVIX_STR("Grading Blend"));
    ValidateMaterial(lutMixMaterial, ORVIX_STR("Grading LUT Mix"));
    ValidateMaterial(maskedMaterial, ORVIX_STR("Grading Masked"));
    ValidateMaterial(maskedBlendMaterial, ORVIX_STR("Grading Masked Blend"));
    // A failed validation has switched the component off, in which case no strips are built.
    if (get_enabled())
        BuildLutTextures();
}

// Reports a material with a missing or unsupported shader and switches the component off. The
// result is the component's enabled state, not a verdict on this material: once an earlier one has
// failed, a good one also yields false.
bool GradingEffectBase::ValidateMaterial(OrvixEngine::Material* material,
                                         System::String* displayName)
{
    if (!Exists(material) || !Exists(material->get_shader()))
    {
        OrvixEngine::Debug::LogError(System::String::Concat("Colour grading material ", displayName,
                                                            " has no usable shader."));
        set_enabled(false);
    }
    else if (!material->get_shader()->get_isSupported())
    {
        OrvixEngine::Debug::LogError(System::String::Concat("Colour grading material ", displayName,
                                                            " cannot run on this device."));
        set_enabled(false);
    }
    else
        material->set_hideFlags(kHiddenUnsaved);
    return get_enabled();
}

void GradingEffectBase::BuildLutTextures()
{
    DestroyLutTextures();
    // This target receives the mix of the current frame; the next one keeps the look at the moment
    // a running volume change was interrupted.
    mixedLutTarget = NewStripTarget(ORVIX_STR("Grading Mixed LUT"));
    frozenLut = NewStripTarget(ORVIX_STR("Grading Frozen LUT"));
    identityLut = ScriptNew<OrvixEngine::Texture2D>(kStripSize * kStripSize, kStripSize,
                                                    OrvixEngine::TextureFormat::RGB24, false, true);
    identityLut->set_hideFlags(kHiddenUnsaved);
    identityLut->set_name(ORVIX_STR("Grading Identity LUT"));
    identityLut->set_hideFlags(kUnsaved);
    identityLut->set_anisoLevel(1);
    identityLut->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    auto* colours = ScriptArrayNew<OrvixEngine::Color32>(kStripSize * kStripSize * kStripSize);
    // In single precision and truncated: step 1 gives 8, step 31 gives 255.
    auto level = [](std::int32_t step)
    { return static_cast<std::uint8_t>(static_cast<float>(step) / 31.0f * 255.0f); };
    // Each row of the strip is one green level, and within it each run of 32 pixels is one blue
    // slice with red rising. Blue 1, green 2, red 3 lands at 32 + 2048 + 3 = 2083, which is row 2,
    // column 35. The factors 32 and 1024 and the divisor 31 follow from kStripSize and must change
    // with it.
    for (std::int32_t blue = 0; blue < kStripSize; ++blue)
        for (std::int32_t green = 0; green < kStripSize; ++green)
            for (std::int32_t red = 0; red < kStripSize; ++red)
                colours->At(32 * blue + 1024 * green + red)
                    .Ctor(level(red), level(green), level(blue), 255);
    identityLut->SetAllPixels32(colours, 0);
    identityLut->Apply();
}

void GradingEffectBase::DestroyLutTextures()
{
    DestroyAndClear(mixedLutTarget);
    DestroyAndClear(frozenLut);
    DestroyAndClear(identityLut);
}

// Engine messages ------------------------------------------------------------

void GradingEffectBase::OnEnable()
{
    if (!CheckPlatformSupport())
        return;
    BuildMaterials();
    auto mipmapped = [](OrvixEngine::Texture2D* lut)
    { return Exists(lut) && lut->get_mipmapCount() > 1; };
    if (mipmapped(gradingLut) || mipmapped(secondLut))
        OrvixEngine::Debug::LogError(
            ORVIX_STR("Colour grading lookup textures must not have mipmaps."));
}

void GradingEffectBase::OnDisable()
{
    // Releases what OnEnable and Update created; the next OnEnable builds the materials and strips
    // again, and Update the proxy.
    DestroyTriggerProxy();
    DestroyMaterials();
    DestroyLutTextures();
}

void GradingEffectBase::Start()
{
    // Remembered as the look outside the volumes; RefreshVolumeTransition goes back to it when no
    // volume is chosen.
    sceneLut = gradingLut;
    sceneSnapshot = ScriptNullCheck(blendFlags)->CaptureSnapshot(this);
    fromSnapshot = sceneSnapshot;
    toSnapshot = sceneSnapshot;
}

void GradingEffectBase::Update()
{
    if (volumeTransitionActive)
    {
        if (AdvanceTransition(volumeTransitionSeconds, volumeTransitionRemaining,
                              volumeTransitionWeight))
        {
            // The target becomes the current strip in the same step that resets the weight, so the
            // next frame shows the new strip unmixed instead of jumping back.
            gradingLut = volumeTargetLut;
            volumeTransitionWeight = 0.0f;
            volumeTransitionActive = false;
            volumeTargetLut = nullptr;
            snapshotWeightOffset = 0.0f;
            fromSnapshot = toSnapshot;
            // RefreshVolumeTransition no longer blends once the change is inactive, so the end
            // values are written here; its last blend may have stopped short of 1.
            if (toSnapshot != nullptr)
                toSnapshot->ApplyTo(this);
            if (fromFrozenLut && Exists(frozenLut))
                frozenLut->DiscardContents();
            fromFrozenLut = false;
        }
    }
    else
        volumeTransitionWeight = OrvixEngine::Mathf::Clamp01(volumeTransitionWeight);

    if (lutTransitionActive)
    {
        if (AdvanceTransition(lutTransitionSeconds, lutTransitionRemaining, lutBlendWeight))
        {
            gradingLut = secondLut;
            lutBlendWeight = 0.0f;
            lutTransitionActive = false;
            secondLut = nullptr;
            // Called after the fields are reset, so the callback may start the next transition
            // without having its values overwritten.
            if (lutTransitionDone != nullptr)
                lutTransitionDone->Invoke();
        }
    }
    else
        lutBlendWeight = OrvixEngine::Mathf::Clamp01(lutBlendWeight);

    if (volumesEnabled)
    {
        if (!Exists(triggerProxy))
            CreateTriggerProxy();
        RefreshVolumeTransition();
    }
    else
        DestroyTriggerProxy();
}

void GradingEffectBase::OnRenderImage(OrvixEngine::RenderTexture* source,
                                      OrvixEngine::RenderTexture* destination)
{
    lutBlendWeight = OrvixEngine::Mathf::Clamp01(lutBlendWeight);
    // Shader names and keywords depend on these two, so a change of either rebuilds everything.
    // ResolveShaders stores the new values, so this happens once per change.
    if (cachedColorSpace != OrvixEngine::QualitySettings::get_activeColorSpace() ||
        cachedShaderVariant != shaderVariant)
        BuildMaterials();
    // Evaluated ahead of the condition rather than inside it, so each strip gets its filtering
    // corrected even when another one fails.
    const bool mainShaped = IsStripLutShape(gradingLut);
    const bool secondShaped = IsStripLutShape(secondLut);
    // A volume's strip is mixed too: anisotropic sampling of it would blur
    // the mixed strip across its slice seams.
    const bool targetShaped = IsStripLutShape(volumeTargetLut);
    // With nothing to apply, or a strip of the wrong shape, the image is copied unchanged, since
    // the destination still has to be filled.
    if ((!Exists(gradingLut) && !Exists(secondLut) && !Exists(volumeTargetLut)) || !mainShaped ||
        !secondShaped || !targetShaped)
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // The identity strip stands in for a missing one, so grading can fade in from the ungraded
    // picture or out to it.
    OrvixEngine::Texture* lut = Exists(gradingLut) ? gradingLut : identityLut;
    OrvixEngine::Camera* camera = GetComponent<OrvixEngine::Camera>();
    const std::int32_t pass = Exists(camera) && camera->get_hdr() ? 1 : 0;
    // A weight set by hand counts as mixing without a running timer, and a running timer counts
    // even at weight 0.
    const bool mixing = lutBlendWeight != 0.0f || lutTransitionActive;
    const bool masked = Exists(screenMask);
    OrvixEngine::Material* material = nullptr;
    if (mixing || volumeTransitionActive)
        material = masked ? maskedBlendMaterial : blendMaterial;
    else
        material = masked ? maskedMaterial : plainMaterial;
    // This is 0 when just a volume change runs; that change's weight goes to the mixer instead.
    ScriptNullCheck(material)->SetFloat(WeightProperty(), lutBlendWeight);
    if (masked)
        material->SetTexture(MaskProperty(), screenMask);
    OrvixEngine::Material* mixer = ScriptNullCheck(lutMixMaterial);

    // First of up to two mixes: the volume change is resolved into mixedLutTarget, starting from
    // the frozen strip if it interrupted an earlier change.
    if (volumeTransitionActive)
    {
        volumeTransitionWeight = OrvixEngine::Mathf::Clamp01(volumeTransitionWeight);
        mixer->SetFloat(WeightProperty(), volumeTransitionWeight);
        mixer->SetTexture(LutProperty(),
                          fromFrozenLut ? static_cast<OrvixEngine::Texture*>(frozenLut) : lut);
        mixer->SetTexture(SecondLutProperty(),
                          Exists(volumeTargetLut) ? volumeTargetLut : identityLut);
        OrvixEngine::Graphics::Blit(lut, mixedLutTarget, mixer, -1);
    }
    if (mixing)
    {
        mixer->SetFloat(WeightProperty(), lutBlendWeight);
        OrvixEngine::RenderTexture* volumeMix = nullptr;
        if (volumeTransitionActive)
        {
            // The second mix needs the volume result as input and mixedLutTarget as output. A
            // target should not be sampled while it is being written, so the result is copied to a
            // temporary first.
            volumeMix = OrvixEngine::RenderTexture::GetTemporary(
                mixedLutTarget->get_width(), mixedLutTarget->get_height(),
                mixedLutTarget->get_depth(), mixedLutTarget->get_format(),
                OrvixEngine::RenderTextureReadWrite::Linear);
            OrvixEngine::Graphics::Blit(mixedLutTarget, volumeMix);
            mixer->SetTexture(LutProperty(), volumeMix);
        }
        else
            mixer->SetTexture(LutProperty(), lut);
        mixer->SetTexture(SecondLutProperty(), Exists(secondLut) ? secondLut : identityLut);
        OrvixEngine::Graphics::Blit(lut, mixedLutTarget, mixer, -1);
        if (volumeMix != nullptr)
            OrvixEngine::RenderTexture::ReleaseTemporary(volumeMix);
        material->SetTexture(MixedLutProperty(), mixedLutTarget);
        OrvixEngine::Graphics::Blit(source, destination, material, pass);
    }
    else if (volumeTransitionActive)
    {
        material->SetTexture(MixedLutProperty(), mixedLutTarget);
        OrvixEngine::Graphics::Blit(source, destination, material, pass);
    }
    else
    {
        if (Exists(lut))
            material->SetTexture(LutProperty(), lut);
        if (Exists(secondLut))
            material->SetTexture(SecondLutProperty(), secondLut);
        OrvixEngine::Graphics::Blit(source, destination, material, pass);
    }
    // The mix is rebuilt before its next use, so its contents need not be kept between frames.
    if (mixing || volumeTransitionActive)
        mixedLutTarget->DiscardContents();
}

// Transitions ----------------------------------------------------------------

void GradingEffectBase::StartLutTransition(OrvixEngine::Texture2D* target, float seconds,
                                           LutTransitionCallback* done)
{
    // Update does the advancing; this sets the start. Calling it during a running transition
    // starts over from gradingLut and replaces the earlier callback, which is then not invoked. A
    // null target is mixed as the identity strip.
    secondLut = target;
    lutBlendWeight = 0.0f;
    lutTransitionDone = done;
    lutTransitionSeconds = seconds;
    lutTransitionRemaining = seconds;
    lutTransitionActive = true;
}

bool GradingEffectBase::IsManualBlendReady()
{
    // A running timer would overwrite a lutBlendWeight set by hand in each Update, so it rules out
    // manual blending.
    return Exists(gradingLut) && Exists(secondLut) && !lutTransitionActive;
}

void GradingEffectBase::TransitionToLut(OrvixEngine::Texture2D* target, float seconds)
{
    volumeTargetLut = target;
    volumeTransitionWeight = 0.0f;
    volumeTransitionSeconds = seconds;
    volumeTransitionRemaining = seconds;
    volumeTransitionActive = true;
}

// Volumes --------------------------------------------------------------------

void GradingEffectBase::CreateTriggerProxy()
{
    auto* proxyObject = ScriptNew<OrvixEngine::GameObject>(
        System::String::Concat(get_gameObject()->get_name(), " Grading Proxy"));
    proxyObject->set_hideFlags(kHiddenUnsaved);
    triggerProxy = proxyObject->AddComponent<GradingTriggerProxy>();
    ScriptNullCheck(triggerProxy)->ownerEffect = this;
}

void GradingEffectBase::DestroyTriggerProxy()
{
    // The whole proxy object goes, not just the component, because CreateTriggerProxy made it
    // solely to carry that component.
    if (Exists(triggerProxy))
        OrvixEngine::Object::DestroyImmediate(triggerProxy->get_gameObject());
    triggerProxy = nullptr;
}

void GradingEffectBase::NoteVolumeEntered(GradingVolumeBase* volume)
{
    // The newest volume goes first, which decides ties of priority in RefreshVolumeTransition. The
    // duplicate test matters because NoteVolumeLeft removes a single entry.
    if (!volumesInside->Contains(volume))
        volumesInside->Insert(0, volume);
}

void GradingEffectBase::NoteVolumeLeft(GradingVolumeBase* volume)
{
    volumesInside->Remove(volume);
}

// Maps the strip weight from offset..1 to 0..1. After a reversal the strip resumes partway while
// the snapshots start from a fresh mix: with offset 0.75, weight 0.75 gives 0, 0.875 gives 0.125 /
// 0.25 = 0.5, and 1 gives 1. Near an offset of 1 the divisor would vanish, so the end value is
// used.
float GradingEffectBase::SnapshotWeight()
{
    const float o = snapshotWeightOffset;
    const float w = volumeTransitionWeight;
    return OrvixEngine::Mathf::Clamp01(o < 0.99f ? (w - o) / (1.0f - o) : 1.0f);
}

void GradingEffectBase::RefreshVolumeTransition()
{
    if (volumeTransitionActive && fromSnapshot != nullptr)
        fromSnapshot->ApplyBlendTo(this, toSnapshot, SnapshotWeight());

    OrvixEngine::Transform* followed =
        Exists(triggerTransformOverride) ? triggerTransformOverride : get_transform();
    if (Exists(triggerProxy) && !OrvixEngine::Object::op_Equality(
                                    triggerProxy->get_transform()->get_parentInternal(), followed))
    {
        triggerProxy->followTarget = followed;
        triggerProxy->get_gameObject()->set_layer(followed->get_gameObject()->get_layer());
    }

    // The highest priority wins, and the strict comparison gives a tie to the volume entered last:
    // priorities 5, 5 and 3 in list order pick the first.
    GradingVolumeBase* chosen = nullptr;
    std::int32_t best = INT32_MIN;
    for (GradingVolumeBase* volume : *volumesInside)
        if (Exists(volume) && volume->priority > best)
        {
            chosen = volume;
            best = volume->priority;
        }
    // A transition starts when the choice changes, so staying in one volume lets the timer run
    // undisturbed.
    if (OrvixEngine::Object::op_Equality(chosen, activeVolume))
        return;
    activeVolume = chosen;
    OrvixEngine::Texture2D* target = chosen != nullptr ? chosen->volumeLut : sceneLut;
    const float seconds = chosen != nullptr ? chosen->enterBlendSeconds : leaveBlendSeconds;

    // Turning back works without a frozen strip when the new target is the strip the change came
    // from. If the change began at frozenLut, gradingLut is not its start, so the other branch is
    // taken.
    if (volumeTransitionActive && !fromFrozenLut && SameTexture(target, gradingLut))
    {
        // Back towards where the transition started, from where it is now.
        gradingLut = volumeTargetLut;
        volumeTargetLut = target;
        // The share already done becomes the share left, scaled to the new length: 1 of 4 seconds
        // done and a new length of 2 leaves 2 * 1 / 4 = 0.5 seconds, a weight of (2 - 0.5) / 2 =
        // 0.75. It must run before volumeTransitionSeconds is replaced.
        volumeTransitionRemaining =
            volumeTransitionSeconds > 0.0f
                ? seconds * (volumeTransitionSeconds - volumeTransitionRemaining) /
                      volumeTransitionSeconds
                : 0.0f;
        volumeTransitionSeconds = seconds;
        // Needs the old weight, offset and toSnapshot, so it comes before those are changed.
        fromSnapshot =
            EffectSnapshot::BlendSnapshots(blendFlags, fromSnapshot, toSnapshot, SnapshotWeight());
        // Reads the old weight; swapped with the next line it would store 1 minus the already
        // reversed value.
        snapshotWeightOffset = 1.0f - volumeTransitionWeight;
        volumeTransitionWeight = 1.0f - volumeTransitionWeight;
    }
    else
    {
        if (volumeTransitionActive)
        {
            // Freeze the strip shown now and go on from it.
            OrvixEngine::Material* mixer = ScriptNullCheck(lutMixMaterial);
            mixer->SetFloat(WeightProperty(), volumeTransitionWeight);
            if (fromFrozenLut)
            {
                // frozenLut is about to be written, so its contents are moved to mixedLutTarget
                // and read from there.
                OrvixEngine::Graphics::Blit(frozenLut, mixedLutTarget);
                mixer->SetTexture(LutProperty(), mixedLutTarget);
            }
            else
                mixer->SetTexture(LutProperty(),
                                  Exists(gradingLut)
                                      ? static_cast<OrvixEngine::Texture*>(gradingLut)
                                      : identityLut);
            mixer->SetTexture(SecondLutProperty(),
                              Exists(volumeTargetLut) ? volumeTargetLut : identityLut);
            OrvixEngine::Graphics::Blit(frozenLut, frozenLut, mixer, -1);
            mixedLutTarget->DiscardContents();
            fromSnapshot = EffectSnapshot::BlendSnapshots(blendFlags, fromSnapshot, toSnapshot,
                                                          SnapshotWeight());
            // The new change starts at weight 0, so strip and snapshot weights run in step again.
            snapshotWeightOffset = 0.0f;
            fromFrozenLut = true;
        }
        volumeTargetLut = target;
        volumeTransitionWeight = 0.0f;
        volumeTransitionSeconds = seconds;
        volumeTransitionRemaining = seconds;
        volumeTransitionActive = true;
    }

    // Looked up last, since the blends above still need the previous toSnapshot. A volume without
    // values for this effect leads to the scene's.
    EffectSnapshot* stored =
        chosen != nullptr ? ScriptNullCheck(chosen->snapshots)->FindForEffect(this) : nullptr;
    toSnapshot = stored != nullptr ? stored : sceneSnapshot;
}

namespace
{
System::Object* GradingMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Image Effects/Tesvira Color"));
}

ORVIX_SCRIPT_CLASS(LutTransitionCallback, kGameImage, kImageEffectsNamespace)
{
    // Registered as a delegate type, so script code can supply the callback that
    // StartLutTransition takes.
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS(GradingEffectBase, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(shaderVariant, lutBlendWeight, gradingLut, secondLut, screenMask, volumesEnabled,
                 leaveBlendSeconds, triggerTransformOverride, volumeLayers, blendFlags, plainShader,
                 blendShader, lutMixShader, maskedShader, maskedBlendShader, plainMaterial,
                 blendMaterial, lutMixMaterial, maskedMaterial, maskedBlendMaterial, mixedLutTarget,
                 identityLut, frozenLut, cachedColorSpace, cachedShaderVariant, lutTransitionActive,
                 lutTransitionSeconds, lutTransitionRemaining, lutTransitionDone,
                 volumeTransitionActive, volumeTransitionSeconds, volumeTransitionRemaining,
                 volumeTargetLut, volumeTransitionWeight, fromFrozenLut, sceneLut, activeVolume,
                 sceneSnapshot, fromSnapshot, toSnapshot, snapshotWeightOffset, volumesInside,
                 triggerProxy);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, Start, Update, StartLutTransition, IsLutTransitionActive,
                  IsManualBlendReady, CheckAllShaders, TransitionToLut, CheckPlatformSupport,
                  CheckShader, ReportMissingShader, ReportUnsupported, ResolveShaders,
                  BuildMaterials, ValidateMaterial, DestroyMaterials, BuildLutTextures,
                  DestroyLutTextures, IsStripLutShape, NoteVolumeEntered, NoteVolumeLeft,
                  RefreshVolumeTransition, SnapshotWeight, OnRenderImage);
}

ORVIX_SCRIPT_CLASS(GradingEffect, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<GradingEffectBase>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&GradingMenu);
    ORVIX_CONSTRUCTOR();
    // Registered for the derived class as well because the attribute is attached to the method; it
    // declares that the output is low dynamic range even when the camera renders in HDR.
    builder.Method<&GradingEffect::OnRenderImage>("OnRenderImage")
        .Attribute<OrvixEngine::ImageEffectTransformsToLDR>();
}
} // namespace
} // namespace Kelvandor::ImageEffects
