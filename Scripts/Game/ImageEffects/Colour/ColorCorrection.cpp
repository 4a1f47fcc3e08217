/*
 * Three colour correction effects that remap each frame through lookup textures.
 * ColorCorrectionCurves bakes its curves into small textures once, then draws the frame with
 * either the plain or the depth-aware material, with an optional recolouring pass through a
 * temporary. ColorCorrectionLookup keeps a 3D table, rearranged from a 2D strip by ConvertLut or
 * filled with the identity when a frame needs one and none exists. ColorCorrectionRamp only binds
 * its texture and draws. The first two call PrepareResources at the start of each frame and copy
 * the source unchanged when it fails.
 */
#include "Scripts/Game/ImageEffects/Colour/ColorCorrection.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
namespace
{
// Not saved: run-time textures of the effect.
constexpr OrvixEngine::HideFlags kRuntimeTextureHideFlags = static_cast<OrvixEngine::HideFlags>(52);
// Compared with the active colour space when the lookup effect chooses its shader pass.
constexpr std::int32_t kLinearColorSpace = 1;

// A response that leaves its input as it is: (0, 0) to (1, 1), flat tangents.
OrvixEngine::AnimationCurve* NewUnitCurve()
{
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
    keys->At(0).Ctor(0.0f, 0.0f, 0.0f, 0.0f);
    keys->At(1).Ctor(1.0f, 1.0f, 0.0f, 0.0f);
    return ScriptNew<OrvixEngine::AnimationCurve>(keys);
}

// An 8-bit, linear, mip-less texture for baked curve rows.
OrvixEngine::Texture2D* NewCurveTexture(std::int32_t height)
{
    // The 256 columns match the 256 samples that UpdateParameters takes of each curve.
    return ScriptNew<OrvixEngine::Texture2D>(256, height, OrvixEngine::TextureFormat::ARGB32, false,
                                             true);
}

float Clamp01(float value)
{
    return OrvixEngine::Mathf::Clamp01(value);
}

OrvixEngine::Color Grey(float value)
{
    return OrvixEngine::Color{value, value, value, 1.0f};
}

void RequestDepth(OrvixEngine::Component* effect)
{
    auto* camera = ScriptNullCheck(effect->GetComponent<OrvixEngine::Camera>());
    // The bit is ORed in so that depth modes already requested on the camera by other effects stay
    // set.
    camera->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
        static_cast<std::int32_t>(camera->get_depthTextureMode()) | 1));
}
} // namespace

// ColorCorrectionCurves ------------------------------------------------------

void ColorCorrectionCurves::Ctor()
{
    CameraImageEffect::Ctor();
    redCurve = NewUnitCurve();
    greenCurve = NewUnitCurve();
    blueCurve = NewUnitCurve();
    depthCurve = NewUnitCurve();
    depthRedCurve = NewUnitCurve();
    depthGreenCurve = NewUnitCurve();
    depthBlueCurve = NewUnitCurve();
    saturation = 1.0f;
    selectiveFromColor = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    selectiveToColor = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    texturesDirty = true;
    // Makes the first rendered frame bake the curves, so the textures hold them before they are
    // first sampled.
    updateTexturesOnStartup = true;
}

// Makes whatever is still missing and reuses the rest, so calling it every frame is cheap after
// the first time. The textures are made even when the effect turns out to be unsupported, and
// UpdateParameters relies on that because it ignores the result.
bool ColorCorrectionCurves::PrepareResources_Impl()
{
    EvaluateSupport(mode == 1);
    curvesMaterial = AcquireMaterial(curvesShader, curvesMaterial);
    depthCurvesMaterial = AcquireMaterial(depthCurvesShader, depthCurvesMaterial);
    selectiveMaterial = AcquireMaterial(selectiveShader, selectiveMaterial);
    // UpdateParameters writes rows 0 to 2 of the two four-row textures, one row per colour
    // channel, and leaves row 3 alone.
    if (!OrvixEngine::Object::op_Implicit(rgbCurveTexture))
        rgbCurveTexture = NewCurveTexture(4);
    if (!OrvixEngine::Object::op_Implicit(rgbDepthCurveTexture))
        rgbDepthCurveTexture = NewCurveTexture(4);
    if (!OrvixEngine::Object::op_Implicit(depthCurveTexture))
        depthCurveTexture = NewCurveTexture(1);
    for (OrvixEngine::Texture2D* texture :
         {rgbCurveTexture, rgbDepthCurveTexture, depthCurveTexture})
    {
        texture->set_hideFlags(kRuntimeTextureHideFlags);
        // Clamping keeps a lookup at either end of a row from wrapping round and blending with the
        // opposite end.
        texture->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
    }
    if (!supported)
        WarnDisabled();
    return supported;
}

void ColorCorrectionCurves::Start()
{
    PrepareResources();
    // Only marks the textures for baking; the work happens in the next OnRenderImage whose
    // preparation succeeds.
    updateTexturesOnStartup = true;
}

void ColorCorrectionCurves::UpdateParameters()
{
    // Called for its side effect of creating the textures, so this method can be used before any
    // frame has been drawn.
    PrepareResources();
    // If any of the three main curves is null, nothing is sampled, not even the depth curves, and
    // the textures keep their earlier pixels.
    if (redCurve != nullptr && greenCurve != nullptr && blueCurve != nullptr)
    {
        // 256 steps in single precision: t reaches 1 exactly at the last.
        for (float t = 0.0f; t <= 1.0f; t += 1.0f / 255.0f)
        {
            // Turns the sample position into a column: t = 0 lands in column 0 and t = 1 in column
            // 255.
            const auto x = static_cast<std::int32_t>(OrvixEngine::Mathf::Floor(t * 255.0f));
            // The curve value is clamped because an 8-bit channel can only hold 0 to 1, while a
            // curve may overshoot between its keys. It is written to red, green and blue alike, so
            // it can be read back from any of them.
            rgbCurveTexture->SetPixel(x, 0, Grey(Clamp01(redCurve->Evaluate(t))));
            rgbCurveTexture->SetPixel(x, 1, Grey(Clamp01(greenCurve->Evaluate(t))));
            rgbCurveTexture->SetPixel(x, 2, Grey(Clamp01(blueCurve->Evaluate(t))));
            depthCurveTexture->SetPixel(x, 0,
                                        Grey(Clamp01(ScriptNullCheck(depthCurve)->Evaluate(t))));
            rgbDepthCurveTexture->SetPixel(
                x, 0, Grey(Clamp01(ScriptNullCheck(depthRedCurve)->Evaluate(t))));
            rgbDepthCurveTexture->SetPixel(
                x, 1, Grey(Clamp01(ScriptNullCheck(depthGreenCurve)->Evaluate(t))));
            rgbDepthCurveTexture->SetPixel(
                x, 2, Grey(Clamp01(ScriptNullCheck(depthBlueCurve)->Evaluate(t))));
        }
    }
    // SetPixel changes only the copy in main memory; Apply sends it to the graphics device.
    // Without these calls the shaders would go on sampling the old curves.
    rgbCurveTexture->Apply();
    rgbDepthCurveTexture->Apply();
    depthCurveTexture->Apply();
}

void ColorCorrectionCurves::OnRenderImage(OrvixEngine::RenderTexture* source,
                                          OrvixEngine::RenderTexture* destination)
{
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // Has to follow PrepareResources, which creates the textures written here. Once the flag is
    // cleared, edits to the curves have no effect on the image until UpdateParameters or
    // UpdateTextures is called, or Start sets the flag again.
    if (updateTexturesOnStartup)
    {
        UpdateParameters();
        updateTexturesOnStartup = false;
    }
    // Depth is requested whenever the depth-aware path is in use, whatever mode says, since mode
    // only affects the support check.
    if (useDepthCorrection)
        RequestDepth(this);
    // The curve pass draws into target, which is the destination itself unless a recolouring pass
    // has to follow. In that case it is a temporary of the source's size, so the second pass can
    // read the corrected image while writing the destination.
    OrvixEngine::RenderTexture* target = destination;
    if (selectiveEnabled)
        target = OrvixEngine::RenderTexture::GetTemporary(ScriptNullCheck(source)->get_width(),
                                                          source->get_height());
    if (useDepthCorrection)
    {
        OrvixEngine::Material* material = ScriptNullCheck(depthCurvesMaterial);
        material->SetTexture(ORVIX_STR("_RgbCurveTex"), rgbCurveTexture);
        material->SetTexture(ORVIX_STR("_DepthCurveTex"), depthCurveTexture);
        material->SetTexture(ORVIX_STR("_RgbDepthCurveTex"), rgbDepthCurveTexture);
        material->SetFloat(ORVIX_STR("_Saturation"), saturation);
        OrvixEngine::Graphics::Blit(source, target, material);
    }
    else
    {
        OrvixEngine::Material* material = ScriptNullCheck(curvesMaterial);
        material->SetTexture(ORVIX_STR("_RgbCurveTex"), rgbCurveTexture);
        material->SetFloat(ORVIX_STR("_Saturation"), saturation);
        OrvixEngine::Graphics::Blit(source, target, material);
    }
    if (selectiveEnabled)
    {
        OrvixEngine::Material* material = ScriptNullCheck(selectiveMaterial);
        material->SetColor(ORVIX_STR("_SelectFromColor"), selectiveFromColor);
        material->SetColor(ORVIX_STR("_SelectToColor"), selectiveToColor);
        OrvixEngine::Graphics::Blit(target, destination, material);
        // Guarded by the same flag that allocated the temporary, so the caller's destination is
        // not released by mistake.
        OrvixEngine::RenderTexture::ReleaseTemporary(target);
    }
}

// ColorCorrectionLookup ------------------------------------------------------

void ColorCorrectionLookup::Ctor()
{
    CameraImageEffect::Ctor();
    lutSourceName = ORVIX_STR("");
}

bool ColorCorrectionLookup::PrepareResources_Impl()
{
    EvaluateSupport();
    lutMaterial = AcquireMaterial(lutShader, lutMaterial);
    // Without 3D textures the effect stays on and its frames are copied.
    if (!supported || !OrvixEngine::SystemInfo::get_supports3DTextures())
        WarnDisabled();
    return supported;
}

// Drops only the material, which PrepareResources acquires again later. The table stays until
// OnDestroy, so switching the effect off and on does not lose a converted strip.
void ColorCorrectionLookup::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(lutMaterial))
    {
        OrvixEngine::Object::DestroyImmediate(lutMaterial);
        lutMaterial = nullptr;
    }
}

void ColorCorrectionLookup::OnDestroy()
{
    if (OrvixEngine::Object::op_Implicit(lutTexture3D))
        OrvixEngine::Object::DestroyImmediate(lutTexture3D);
    lutTexture3D = nullptr;
}

namespace
{
// Replaces the effect's table by a dim^3 table of colours.
void ReplaceTable(ColorCorrectionLookup* effect, std::int32_t dim,
                  ScriptArray<OrvixEngine::Color>* colours)
{
    // The effect owns its table, so the old one is destroyed before the pointer is overwritten.
    // The colours must number dim cubed, with red varying fastest, then green, then blue.
    if (OrvixEngine::Object::op_Implicit(effect->lutTexture3D))
        OrvixEngine::Object::DestroyImmediate(effect->lutTexture3D);
    effect->lutTexture3D =
        ScriptNew<OrvixEngine::Texture3D>(dim, dim, dim, OrvixEngine::TextureFormat::ARGB32, false);
    effect->lutTexture3D->SetPixels(colours);
    effect->lutTexture3D->Apply();
}
} // namespace

// Fills the table so that every entry holds its own coordinates as a colour. Dividing by 15 rather
// than 16 makes the last entry reach full intensity: index 15 is pure red, index 16 is green at
// 1/15, and index 4095 is white.
void ColorCorrectionLookup::MakeIdentityLut()
{
    constexpr std::int32_t dim = 16;
    auto* colours = ScriptArrayNew<OrvixEngine::Color>(dim * dim * dim);
    for (std::int32_t i = 0; i < dim; ++i)
        for (std::int32_t j = 0; j < dim; ++j)
            for (std::int32_t k = 0; k < dim; ++k)
                colours->At(i + dim * j + dim * dim * k) = OrvixEngine::Color{
                    static_cast<float>(i) / (dim - 1.0f), static_cast<float>(j) / (dim - 1.0f),
                    static_cast<float>(k) / (dim - 1.0f), 1.0f};
    ReplaceTable(this, dim, colours);
    lutSourceName = ORVIX_STR("");
}

bool ColorCorrectionLookup::HasLutLayout(OrvixEngine::Texture2D* texture)
{
    if (!OrvixEngine::Object::op_Implicit(texture))
        return false;
    // A strip 256 wide must be 16 high, and one 1024 wide must be 32 high.
    const auto side = static_cast<std::int32_t>(OrvixEngine::Mathf::Floor(
        OrvixEngine::Mathf::Sqrt(static_cast<float>(texture->get_width()))));
    return texture->get_height() == side;
}

void ColorCorrectionLookup::ConvertLut(OrvixEngine::Texture2D* texture, System::String* sourceName)
{
    if (!OrvixEngine::Object::op_Implicit(texture))
    {
        OrvixEngine::Debug::LogError(ORVIX_STR("Colour lookup texture is missing or unusable."));
        return;
    }
    const std::int32_t dim = texture->get_height();
    if (!HasLutLayout(texture))
    {
        OrvixEngine::Debug::LogWarning(
            System::String::Concat("Texture ", texture->get_name(),
                                   " is not a lookup strip (its height must be the floor of the "
                                   "square root of its width)."));
        lutSourceName = ORVIX_STR("");
        return;
    }
    // An unreadable strip raises here, before the current table is touched.
    ScriptArray<OrvixEngine::Color>* c = texture->GetPixels();
    // A second array is needed because the entries change places; rearranging in one array would
    // overwrite colours not yet read.
    auto* n = ScriptArrayNew<OrvixEngine::Color>(ScriptNullCheck(c)->Length());
    // Here i, j and k are the red, green and blue indices. In the strip, blue selects the slice,
    // so the column is i + k * dim, and the row is counted down from the last because green runs
    // the opposite way. With dim 16, the entry for i = 0, j = 0, k = 1 goes to index 256 and comes
    // from 16 + 15 * 256 = 3856, the start of the second slice in the last row.
    for (std::int32_t i = 0; i < dim; ++i)
        for (std::int32_t j = 0; j < dim; ++j)
            for (std::int32_t k = 0; k < dim; ++k)
                n->At(i + j * dim + k * dim * dim) = c->At(i + k * dim + (dim - 1 - j) * dim * dim);
    ReplaceTable(this, dim, n);
    lutSourceName = sourceName;
}

void ColorCorrectionLookup::OnRenderImage(OrvixEngine::RenderTexture* source,
                                          OrvixEngine::RenderTexture* destination)
{
    // 3D texture support is tested again here because PrepareResources can return true without it.
    if (!PrepareResources() || !OrvixEngine::SystemInfo::get_supports3DTextures())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // Without a converted strip the effect falls back to the identity table, made once and then
    // kept for later frames.
    if (!OrvixEngine::Object::op_Implicit(lutTexture3D))
        MakeIdentityLut();
    const std::int32_t size = ScriptNullCheck(lutTexture3D)->get_width();
    lutTexture3D->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
    OrvixEngine::Material* material = ScriptNullCheck(lutMaterial);
    // Applied as colour * scale + offset, these values move the range 0 to 1 onto the centres of
    // the first and last texels. For a size of 16 the scale is 0.9375 and the offset 0.03125, so 0
    // maps to 0.03125 and 1 to 0.96875. Without them the ends of the range would fall on the
    // texture's border, half a texel away from the stored colours.
    material->SetFloat(ORVIX_STR("_LutScale"),
                       (static_cast<float>(size) - 1.0f) / static_cast<float>(size));
    material->SetFloat(ORVIX_STR("_LutOffset"), 1.0f / (2.0f * static_cast<float>(size)));
    material->SetTexture(ORVIX_STR("_LutTexture"), lutTexture3D);
    // The shader has separate passes for the colour spaces: pass 1 when the project renders in
    // linear space, pass 0 otherwise.
    OrvixEngine::Graphics::Blit(
        source, destination, material,
        OrvixEngine::QualitySettings::get_activeColorSpace() == kLinearColorSpace ? 1 : 0);
}

// ColorCorrectionRamp --------------------------------------------------------

void ColorCorrectionRamp::OnRenderImage(OrvixEngine::RenderTexture* source,
                                        OrvixEngine::RenderTexture* destination)
{
    OrvixEngine::Material* material = ScriptNullCheck(GetMaterial());
    // Bound again on every frame, so a ramp swapped at run time shows in the next one.
    material->SetTexture(ORVIX_STR("_RampTexture"), rampTexture);
    OrvixEngine::Graphics::Blit(source, destination, material);
}

namespace
{
System::Object* CurvesMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Color Correction (Curves, Saturation)"));
}

System::Object* LookupMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Color Correction (3D Lookup Texture)"));
}

System::Object* RampMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Color Correction (Ramp)"));
}

ORVIX_SCRIPT_CLASS(ColorCorrectionCurves, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&CurvesMenu);
    ORVIX_FIELDS(redCurve, greenCurve, blueCurve, useDepthCorrection, depthCurve, depthRedCurve,
                 depthGreenCurve, depthBlueCurve, curvesMaterial, depthCurvesMaterial,
                 selectiveMaterial, rgbCurveTexture, rgbDepthCurveTexture, depthCurveTexture,
                 saturation, selectiveEnabled, selectiveFromColor, selectiveToColor, mode,
                 texturesDirty, depthCurvesShader, curvesShader, selectiveShader,
                 updateTexturesOnStartup);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    // UpdateTextures is defined in the class as a plain forward to UpdateParameters, so scripts
    // can use either name for the same rebuild.
    ORVIX_METHODS(Start, UpdateParameters, UpdateTextures, OnRenderImage);
}

ORVIX_SCRIPT_CLASS(ColorCorrectionLookup, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&LookupMenu);
    ORVIX_FIELDS(lutShader, lutMaterial, lutTexture3D, lutSourceName);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnDisable, OnDestroy, MakeIdentityLut, HasLutLayout, ConvertLut, OnRenderImage);
}

// No PrepareResources override is registered here, unlike the two classes above; the material
// comes from GetMaterial instead.
ORVIX_SCRIPT_CLASS(ColorCorrectionRamp, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<SimpleImageEffect>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&RampMenu);
    ORVIX_FIELDS(rampTexture);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
