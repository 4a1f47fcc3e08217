// The colour and displacement effect components on Mesa: each frame drawn
// through the component's OnRenderImage over crate-base.png against the
// pass reference within 2/255, what each sends its material, the overlay's
// frame with a blend mode its shader lacks, and the two legacy blits' notes.
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"
#include "Scripts/Game/ImageEffects/Displacement/DisplacementEffects.h"
#include "Scripts/Game/ImageEffects/Drawing/ImageEffectUtility.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Scripts/Game/ImageEffects/EffectReferences.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// A square frame has an aspect of 1, so an effect that scales by the aspect treats both axes alike
// here. The fisheye test uses wider targets to tell them apart.
constexpr int kSize = 32;

// Keeps the crate picture both as a render target and as a reference image, and offers the two
// checks the tests are built from: a drawn frame, and a vector stored on a material.
class EffectComponents : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kSize, kSize);
        // Without a device the source stays null and nothing more is prepared.
        if (!HasDevice())
            return;
        m_Source = CrateTarget(kSize, kSize, m_Image);
        ASSERT_NE(m_Source, nullptr);
    }

    // One frame of the effect into a fresh target, against reference.
    template <class E>
    void ExpectFrame(E* effect, const std::function<Rgba(Uv)>& reference, const char* label)
    {
        OrvixEngine::RenderTexture* target = NewTarget(kSize, kSize);
        ScriptNullCheck(effect)->OnRenderImage(m_Source, target);
        // The reference is evaluated for every pixel and then rounded to 8 bits, as the drawn
        // frame was by its target. It has to describe m_Image, the picture held in m_Source.
        const ImageComparison comparison = CompareImages(
            ReferenceImage::FromPass(kSize, kSize, reference).Quantized8(), ReadBack(target));
        EXPECT_TRUE(comparison.Within(kTolerance))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    // Reads a vector property through the colour getter of the native material, so x, y, z and w
    // arrive as r, g, b and a.
    static Vector4f SentVector(OrvixEngine::Material* material, const char* name)
    {
        const ColorRGBAf value =
            static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
                ->GetColor(GetPropertyNameID(name));
        return Vector4f(value.r, value.g, value.b, value.a);
    }

    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
};
} // namespace

TEST_F(EffectComponents, GrayscaleAndSepiaDrawTheirPasses)
{
    ReferenceImage effect2d;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, effect2d, error)) << error;
    // The ramp: effect-2d's bottom row.
    ReferenceImage ramp(effect2d.Width(), 1);
    for (int x = 0; x < ramp.Width(); ++x)
        ramp.At(x, 0) = effect2d.At(x, 0);
    auto* grayscale = AddEffect<Effects::Grayscale>();
    ASSERT_NE(grayscale, nullptr);
    grayscale->shader = EffectShader("ImageEffects/Colour/Grayscale");
    grayscale->rampTexture = TextureFromImage(ramp);
    grayscale->rampOffset = 0.2f;
    // The offset given to the reference has to repeat the rampOffset set above; the component's
    // value is not read back.
    ExpectFrame(
        grayscale, [&](Uv uv) { return GrayscaleOf(m_Image.Sample(uv), ramp, 0.2f); }, "grayscale");

    auto* sepia = AddEffect<Effects::SepiaTone>();
    sepia->shader = EffectShader("ImageEffects/Colour/Sepia");
    ExpectFrame(
        sepia, [&](Uv uv) { return SepiaOf(m_Image.Sample(uv)); }, "sepia");
}

TEST_F(EffectComponents, ScreenOverlayDrawsThePassOfItsBlendModeAndCopiesWhenThereIsNone)
{
    ReferenceImage overlayImage;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, overlayImage, error)) << error;
    auto* overlay = AddEffect<Effects::ScreenOverlay>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->blendMode, 3);
    EXPECT_EQ(overlay->intensity, 1.0f);
    overlay->overlayShader = EffectShader("ImageEffects/Colour/Overlay");
    overlay->overlayTexture = TextureFromImage(overlayImage);
    overlay->intensity = 0.6f;
    for (const int mode : {0, 3})
    {
        // The same component is used for both modes, so a changed blendMode has to take effect on
        // the very next frame.
        overlay->blendMode = mode;
        ExpectFrame(
            overlay,
            [&](Uv uv)
            { return OverlayOf(m_Image.Sample(uv), overlayImage.Sample(uv), 0.6f, mode); },
            mode == 0 ? "overlay mode 0" : "overlay mode 3");
    }
    // The four numbers form a 2 x 2 identity, so the overlay is laid on without turning or
    // mirroring.
    const Vector4f transform = SentVector(overlay->overlayMaterial, "_OverlayTransform");
    EXPECT_EQ(transform, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));

    // Mode 7: the blit reports the pass it does not have, then the frame is
    // copied unchanged.
    overlay->blendMode = 7;
    // The message and the picture are both checked. An error alone could leave the target undrawn,
    // and a copy alone would hide that the mode was refused.
    m_Console.Text().clear();
    ExpectFrame(
        overlay, [&](Uv uv) { return m_Image.Sample(uv, SampleFilter::kNearest); },
        "overlay mode 7");
    EXPECT_NE(m_Console.Text().find("Invalid pass number (7) for Graphics.Blit"), std::string::npos)
        << m_Console.Text();
}

TEST_F(EffectComponents, FisheyeSendsItsAmountsScaledByTheAspect)
{
    auto* fisheye = AddEffect<Effects::Fisheye>();
    ASSERT_NE(fisheye, nullptr);
    EXPECT_EQ(fisheye->amountX, 0.05f);
    EXPECT_EQ(fisheye->amountY, 0.05f);
    fisheye->fisheyeShader = EffectShader("ImageEffects/Displacement/Fisheye");
    // These two targets are there for their 16:9 size. Their pixels are not compared, only the
    // amounts sent for them.
    OrvixEngine::RenderTexture* wide = NewTarget(1920, 1080);
    OrvixEngine::RenderTexture* out = NewTarget(1920, 1080);
    fisheye->OnRenderImage(wide, out);
    const Vector4f sent = SentVector(fisheye->fisheyeMaterial, "_EffectAmount");
    // The default amount 0.05 times 0.15625 is 0.0078125. The horizontal one is multiplied by the
    // aspect as well: 0.0078125 * 1920 / 1080 = 0.01389. The pair is repeated in z and w.
    EXPECT_NEAR(sent.x, 0.01389f, 1e-5f);
    EXPECT_NEAR(sent.y, 0.0078125f, 1e-7f);
    EXPECT_NEAR(sent.z, 0.01389f, 1e-5f);
    EXPECT_NEAR(sent.w, 0.0078125f, 1e-7f);
    // On the square crate the frame is the fisheye pass at those amounts.
    const float e = 0.05f * 0.15625f;
    ExpectFrame(
        fisheye,
        [&](Uv uv)
        {
            // Positions are remapped to -1..1 around the centre. The shift along one axis fades to
            // nothing at the edges of the other. At uv (0.75, 0.5) px is 0.5 and py is 0, so u
            // moves to 0.75 - 0.0078125 * 0.5 = 0.74609375.
            const float px = 2.0f * uv.u - 1.0f;
            const float py = 2.0f * uv.v - 1.0f;
            return m_Image.Sample(
                {uv.u - e * px * (1.0f - py * py), uv.v - e * py * (1.0f - px * px)});
        },
        "fisheye");
}

TEST_F(EffectComponents, TwirlAndVortexDefaultsAndATwirlOfNoAngleLeavesTheImage)
{
    auto* twirl = AddEffect<Effects::Twirl>();
    auto* vortex = AddEffect<Effects::Vortex>();
    ASSERT_TRUE(twirl != nullptr && vortex != nullptr);
    EXPECT_EQ(twirl->radius.x, 0.3f);
    EXPECT_EQ(vortex->radius.y, 0.4f);
    EXPECT_EQ(twirl->angle, 50.0f);
    EXPECT_EQ(vortex->center.x, 0.5f);
    twirl->shader = EffectShader("ImageEffects/Displacement/Twirl");
    twirl->angle = 0.0f;
    ExpectFrame(
        twirl, [&](Uv uv) { return m_Image.Sample(uv); }, "twirl at angle 0");
    EXPECT_EQ(ScriptNullCheck(twirl->GetMaterial())->GetFloat(Str("_Angle")), 0.0f);
    // The centre is packed into x and y, the radius into z and w.
    EXPECT_EQ(SentVector(twirl->GetMaterial(), "_CenterRadius"), Vector4f(0.5f, 0.5f, 0.3f, 0.3f));

    // The vortex at its defaults sends 50 degrees in radians.
    vortex->shader = EffectShader("ImageEffects/Displacement/Vortex");
    OrvixEngine::RenderTexture* target = NewTarget(kSize, kSize);
    vortex->OnRenderImage(m_Source, target);
    // The component's angle is in degrees and the shader's in radians: 50 * pi / 180 = 0.87266.
    // The positive sign belongs to an upright source.
    EXPECT_NEAR(ScriptNullCheck(vortex->GetMaterial())->GetFloat(Str("_Angle")), 0.87266f, 1e-5f);
    EXPECT_EQ(SentVector(vortex->GetMaterial(), "_CenterRadius"), Vector4f(0.5f, 0.5f, 0.4f, 0.4f));
}

// An upside-down source, as a device whose render targets are flipped (the
// Metal device's capabilities say so; GL's do not) marks the frame a camera
// grabs from the back buffer: a negative texel height. The blit reads it
// flipped, so the distortion mirrors its centre and angle and the frame is
// the upright image distorted about the centre the effect was given.
TEST_F(EffectComponents, TwirlAndVortexOnAnUpsideDownSourceDistortTheUprightImageAboutTheirCentre)
{
    ReferenceImage upsideDown(kSize, kSize);
    // Row y takes row 31 - y of the crate. m_Image itself stays upright, because the references
    // below are to be upright.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            upsideDown.At(x, y) = m_Image.At(x, kSize - 1 - y);
    OrvixEngine::RenderTexture* source = TargetFromImage(upsideDown);
    ASSERT_NE(source, nullptr);
    // The destructor puts the capability back even when an ASSERT leaves the test early, which
    // matters because this fixture keeps no copy of the capabilities.
    struct FlippedTargets
    {
        FlippedTargets() { GetDeviceCaps().renderTargetsNeedNoFlip = false; }
        ~FlippedTargets() { GetDeviceCaps().renderTargetsNeedNoFlip = true; }
    } flipped;
    static_cast<::RenderTexture*>(source->GetCachedPtr())->SetUVFlip(false);
    // Proves that the setup took hold. With a positive texel height the frames below would be
    // tested against an ordinary source.
    ASSERT_LT(source->get_texelSize().y, 0.0f);
    // ExpectFrame draws from m_Source, so replacing it sends the flipped picture through the
    // effects while the references keep reading m_Image.
    m_Source = source;

    // An off-centre point and unequal radii, so that a missed mirroring or exchanged axes change
    // the result: a centre at 0.3 mirrors to 0.7, not to itself.
    const float cx = 0.4f;
    const float cy = 0.3f;
    const float rx = 0.35f;
    const float ry = 0.25f;
    const float degrees = 50.0f;
    const float radians = degrees * 3.14159265358979f / 180.0f;
    // Returns the distance from the centre measured in radii, limited to 1 at the ellipse's edge,
    // and hands back the plain offset as well. At (0.4, 0.425) the offset is (0, 0.125) and the
    // result 0.125 / 0.25 = 0.5.
    const auto offsetAndRadius = [&](Uv uv, float& ox, float& oy)
    {
        ox = uv.u - cx;
        oy = uv.v - cy;
        return std::min(std::sqrt((ox / rx) * (ox / rx) + (oy / ry) * (oy / ry)), 1.0f);
    };
    auto* twirl = AddEffect<Effects::Twirl>();
    ASSERT_NE(twirl, nullptr);
    twirl->shader = EffectShader("ImageEffects/Displacement/Twirl");
    twirl->center = OrvixEngine::Vector2{cx, cy};
    twirl->radius = OrvixEngine::Vector2{rx, ry};
    twirl->angle = degrees;
    ExpectFrame(
        twirl,
        [&](Uv uv)
        {
            float ox = 0.0f;
            float oy = 0.0f;
            const float r = offsetAndRadius(uv, ox, oy);
            // The offset is turned by the full angle and then blended back towards itself by r:
            // fully turned at the centre, halfway back at r = 0.5, unchanged at the edge and
            // beyond.
            const float tx = std::cos(radians) * ox - std::sin(radians) * oy;
            const float ty = std::sin(radians) * ox + std::cos(radians) * oy;
            return m_Image.Sample({cx + tx + (ox - tx) * r, cy + ty + (oy - ty) * r});
        },
        "twirl of an upside-down source");
    // Mirroring vertically sends 1 - 0.3 = 0.7 for the centre and leaves the radii alone. It also
    // reverses the sense of rotation, hence the negative angle.
    EXPECT_EQ(SentVector(twirl->GetMaterial(), "_CenterRadius"), Vector4f(cx, 1.0f - cy, rx, ry));
    EXPECT_NEAR(ScriptNullCheck(twirl->GetMaterial())->GetFloat(Str("_Angle")), -radians, 1e-5f);

    auto* vortex = AddEffect<Effects::Vortex>();
    ASSERT_NE(vortex, nullptr);
    vortex->shader = EffectShader("ImageEffects/Displacement/Vortex");
    vortex->center = OrvixEngine::Vector2{cx, cy};
    vortex->radius = OrvixEngine::Vector2{rx, ry};
    vortex->angle = degrees;
    ExpectFrame(
        vortex,
        [&](Uv uv)
        {
            float ox = 0.0f;
            float oy = 0.0f;
            const float fade = 1.0f - offsetAndRadius(uv, ox, oy);
            // Here the angle itself fades, with the square of the remaining distance. At half the
            // radius it is a quarter, 12.5 of the 50 degrees, and outside the ellipse fade is 0
            // and the picture stays put.
            const float a = radians * fade * fade;
            return m_Image.Sample({cx + std::cos(a) * ox - std::sin(a) * oy,
                                   cy + std::sin(a) * ox + std::cos(a) * oy});
        },
        "vortex of an upside-down source");
    EXPECT_EQ(SentVector(vortex->GetMaterial(), "_CenterRadius"), Vector4f(cx, 1.0f - cy, rx, ry));

    // The values sent: the vortex at its default centre, and the helper
    // itself at centre (0.5, 0.2).
    vortex->center = OrvixEngine::Vector2{0.5f, 0.5f};
    // A centre of 0.5 mirrors onto itself, so only the sign of the angle shows that the source was
    // upside down.
    vortex->OnRenderImage(m_Source, NewTarget(kSize, kSize));
    EXPECT_EQ(SentVector(vortex->GetMaterial(), "_CenterRadius"), Vector4f(0.5f, 0.5f, rx, ry));
    EXPECT_NEAR(ScriptNullCheck(vortex->GetMaterial())->GetFloat(Str("_Angle")), -0.87266f, 1e-5f);
    OrvixEngine::Material* material = twirl->GetMaterial();
    // The twirl's material is borrowed, and the call overwrites what its component sent. The
    // helper takes degrees and does both the mirroring and the conversion itself: 0.2 becomes 0.8
    // and 50 becomes -0.87266.
    Effects::ImageEffectUtility::ApplyDistortion(material, m_Source, NewTarget(kSize, kSize), 50.0f,
                                                 OrvixEngine::Vector2{0.5f, 0.2f},
                                                 OrvixEngine::Vector2{0.3f, 0.3f});
    EXPECT_EQ(SentVector(material, "_CenterRadius"), Vector4f(0.5f, 0.8f, 0.3f, 0.3f));
    EXPECT_NEAR(ScriptNullCheck(material)->GetFloat(Str("_Angle")), -0.87266f, 1e-5f);
}

TEST_F(EffectComponents, LegacyBlitsCarryTheirObsoleteNotes)
{
    // The notes are read through the script runtime's reflection, as script code would see them,
    // so the type must list both methods by these exact names.
    System::Type* type = ScriptTypeObjectOf<Effects::ImageEffectUtility>();
    struct Case
    {
        const char* method;
        const char* message;
    };
    for (const Case c : {Case{"LegacyBlit", "Use Graphics.Blit(source,dest) instead"},
                         Case{"LegacyBlitWithMaterial",
                              "Use Graphics.Blit(source, destination, material) instead"}})
    {
        auto* method = ScriptNullCheck(type)->GetMethod(Str(c.method));
        ASSERT_NE(method, nullptr) << c.method;
        ScriptArray<System::Object*>* attributes = method->GetCustomAttributes(false);
        // Exactly one attribute is required, which also makes the access to element 0 valid.
        ASSERT_EQ(ScriptNullCheck(attributes)->Length(), 1) << c.method;
        // The cast gives null for an attribute of another type, and the check after it stops
        // before the message is read.
        auto* obsolete = ScriptAs<System::ObsoleteAttribute>(attributes->At(0));
        ASSERT_NE(obsolete, nullptr);
        // Converted to std::string so that the text is compared and not two pointers.
        EXPECT_EQ(std::string(ScriptStringToUTF8(obsolete->get_Message())), c.message);
    }
}
