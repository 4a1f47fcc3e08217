/*
 * Two camera blurs that work by drawing the frame through temporary render textures and back to
 * the destination. Blur shrinks the source to a quarter of each side, then repeats a four-tap pass
 * whose reach grows with each iteration. BlurOptimized shrinks by a power of two and then runs a
 * pair of shader passes per iteration. In both, one texture holds the result so far, and each pass
 * draws it into a fresh temporary before the old one is released. Blur components share one
 * material, made on demand by GetMaterial, while each BlurOptimized component holds its own.
 */
#include "Scripts/Game/ImageEffects/Blur/BlurEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
OrvixEngine::Material* Blur::sharedMaterial = nullptr;

namespace
{
using OrvixEngine::Graphics;
using OrvixEngine::RenderTexture;

// The four taps (-a, -a), (-a, a), (a, a), (a, -a).
ScriptArray<OrvixEngine::Vector2>* FourTaps(float a)
{
    auto* taps = ScriptArrayNew<OrvixEngine::Vector2>(4);
    taps->At(0) = OrvixEngine::Vector2{-a, -a};
    taps->At(1) = OrvixEngine::Vector2{-a, a};
    taps->At(2) = OrvixEngine::Vector2{a, a};
    taps->At(3) = OrvixEngine::Vector2{a, -a};
    return taps;
}
} // namespace

void Blur::Ctor()
{
    iterations = 3;
    blurSpread = 0.6f;
}

OrvixEngine::Material* Blur::GetMaterial()
{
    // OnDisable destroys the material without clearing the pointer, so this test, not a plain null
    // comparison, has to decide whether to build a new one. The component that gets here first
    // supplies the shader for all of them.
    if (!OrvixEngine::Object::op_Implicit(sharedMaterial))
    {
        sharedMaterial = ScriptNew<OrvixEngine::Material>(blurShader);
        sharedMaterial->set_hideFlags(static_cast<OrvixEngine::HideFlags>(52));
    }
    return sharedMaterial;
}

// Runs three checks in order, and the first that fails switches the component off. The shader has
// to be checked before GetMaterial, which builds the material from it. If another component has
// already made the shared material, the last check looks at that material's shader.
void Blur::Start()
{
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (!OrvixEngine::Object::op_Implicit(blurShader))
    {
        set_enabled(false);
        return;
    }
    if (!ScriptNullCheck(ScriptNullCheck(GetMaterial())->get_shader())->get_isSupported())
        set_enabled(false);
}

void Blur::OnDisable()
{
    // The material is shared, so components that are still enabled lose it too. Their next
    // GetMaterial call makes another from their own shader.
    if (OrvixEngine::Object::op_Implicit(sharedMaterial))
        OrvixEngine::Object::DestroyImmediate(sharedMaterial);
}

void Blur::DownsampleQuarter(RenderTexture* source, RenderTexture* destination)
{
    Graphics::BlitMultiTap(source, destination, GetMaterial(), FourTaps(1.0f));
}

void Blur::FourTapPass(RenderTexture* source, RenderTexture* destination, std::int32_t iteration)
{
    // The tap distance grows linearly with the iteration: with the default spread of 0.6,
    // iterations 0, 1 and 2 use 0.5, 1.1 and 1.7.
    const float off = 0.5f + static_cast<float>(iteration) * blurSpread;
    Graphics::BlitMultiTap(source, destination, GetMaterial(), FourTaps(off));
}

void Blur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Integer division, so a 1920 x 1080 source is blurred at 480 x 270.
    const std::int32_t width = ScriptNullCheck(source)->get_width() / 4;
    const std::int32_t height = source->get_height() / 4;
    RenderTexture* buffer = RenderTexture::GetTemporary(width, height, 0);
    DownsampleQuarter(source, buffer);
    // With zero iterations the loop is skipped and the quarter-size image goes straight to the
    // destination.
    for (std::int32_t i = 0; i < iterations; ++i)
    {
        RenderTexture* buffer2 = RenderTexture::GetTemporary(width, height, 0);
        FourTapPass(buffer, buffer2, i);
        // Released only once the pass has read it. From here buffer2 is the one texture still
        // held, and the final release after the loop covers it.
        RenderTexture::ReleaseTemporary(buffer);
        buffer = buffer2;
    }
    Graphics::Blit(buffer, destination);
    RenderTexture::ReleaseTemporary(buffer);
}

void BlurOptimized::Ctor()
{
    CameraImageEffect::Ctor();
    downsample = 1;
    blurSize = 3.0f;
    blurIterations = 2;
    blurType = 0;
}

bool BlurOptimized::PrepareResources_Impl()
{
    return PrepareSingleMaterial(blurShader, blurMaterial);
}

void BlurOptimized::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(blurMaterial))
        OrvixEngine::Object::DestroyImmediate(blurMaterial);
}

void BlurOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(blurMaterial))
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Masking keeps the shift count within 0 to 31, since shifting a 32-bit value by 32 or more is
    // undefined in C++. A downsample of 33 therefore acts as 1.
    const std::int32_t shift = downsample & 31;
    // Scales the blur size down along with the image: a downsample of 1 gives 0.5, so the default
    // size of 3 becomes 1.5. The unsigned 1u keeps a shift of 31 positive.
    const float widthMod = 1.0f / static_cast<float>(1u << shift);
    blurMaterial->SetVector(
        ORVIX_STR("_Parameter"),
        OrvixEngine::Vector4{blurSize * widthMod, -blurSize * widthMod, 0.0f, 0.0f});
    ScriptNullCheck(source)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    const std::int32_t width = source->get_width() >> shift;
    const std::int32_t height = source->get_height() >> shift;
    const OrvixEngine::RenderTextureFormat format = source->get_format();
    // Gives every intermediate texture the same reduced size, the source's format and bilinear
    // filtering. Whoever calls it must release the result.
    const auto temporary = [&]
    {
        RenderTexture* texture = RenderTexture::GetTemporary(width, height, 0, format);
        ScriptNullCheck(texture)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
        return texture;
    };

    RenderTexture* r = temporary();
    Graphics::Blit(source, r, blurMaterial, 0);
    // Type 0 draws passes 1 and 2 in each iteration, any other type passes 3 and 4. Pass 0 is the
    // shared downsampling step.
    const std::int32_t passBase = blurType == 0 ? 0 : 2;
    for (std::int32_t i = 0; i < blurIterations; ++i)
    {
        // Each iteration reaches one unit further: with the defaults the spread is 1.5, then 2.5.
        // It must be set before the two blits below, which both use it.
        const float spread = blurSize * widthMod + static_cast<float>(i);
        blurMaterial->SetVector(ORVIX_STR("_Parameter"),
                                OrvixEngine::Vector4{spread, -spread, 0.0f, 0.0f});
        RenderTexture* r2 = temporary();
        Graphics::Blit(r, r2, blurMaterial, passBase + 1);
        // Releasing r before taking the next temporary keeps at most two of them held at once.
        RenderTexture::ReleaseTemporary(r);
        r = temporary();
        Graphics::Blit(r2, r, blurMaterial, passBase + 2);
        RenderTexture::ReleaseTemporary(r2);
    }
    Graphics::Blit(r, destination);
    RenderTexture::ReleaseTemporary(r);
}

namespace
{
System::Object* BlurMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Image Effects/Blur/Blur"));
}

System::Object* BlurOptimizedMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Blur/Blur (Optimized)"));
}

// The bounds are template arguments so that each instance is a plain function without parameters,
// whose address can be handed to the field's attribute registration.
template <int Min, int Max> System::Object* BlurEditorRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(static_cast<float>(Min),
                                                           static_cast<float>(Max));
}

ORVIX_SCRIPT_CLASS(Blur, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&BlurMenu);
    ORVIX_FIELDS(iterations, blurSpread, blurShader);
    ORVIX_STATIC_FIELDS(sharedMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(GetMaterial, Start, OnDisable, DownsampleQuarter, FourTapPass, OnRenderImage);
}

ORVIX_SCRIPT_CLASS(BlurOptimized, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&BlurOptimizedMenu);
    // The ranges are only attributes on the registered fields. Values assigned from code reach
    // OnRenderImage unclamped.
    builder.Field("downsample", &ORVIX_SELF::downsample)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&BlurEditorRange<0, 2>);
    builder.Field("blurSize", &ORVIX_SELF::blurSize)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&BlurEditorRange<0, 10>);
    builder.Field("blurIterations", &ORVIX_SELF::blurIterations)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&BlurEditorRange<1, 4>);
    ORVIX_FIELDS(blurType, blurShader, blurMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnDisable, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
