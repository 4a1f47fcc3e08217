// The grading effect on Mesa: the identity strip's bytes and the strip
// textures' settings, the shape check, which material and pass each state
// draws with (the blit journal and the sent properties), the colour-space
// switch, the frames of crate-base.png through strips made here against the
// look-up written from its definition, the mixed strip, and the timed
// transition on the test clock.
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Grading/GradingReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"
#include "tests/Scripts/Game/ImageEffects/Support/GradingStrips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

// Named: the unity build joins this file's helpers with other tests'.
namespace GradingEffectTesting
{
// The crate source, the frame targets and the expected frames share this size, so each drawn pixel
// has exactly one expected pixel.
constexpr int kFrameWidth = 64;
constexpr int kFrameHeight = 48;

// Counts occurrences, so a test can tell one message from the same message logged twice. The
// search resumes one character after each hit.
int CountOfText(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Goes from the script object to the engine object behind it. The pointer is dereferenced without
// a further test, so the material must not have been destroyed, for example by a rebuild or by
// OnDisable.
Orvix::Material& NativeMaterial(OrvixEngine::Material* material)
{
    return *static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr());
}

// Reads back what the last draw set on the material. Instance IDs are returned because the blit
// journal records those too; a property with no texture gives kInstanceIDNone.
InstanceID SentTexture(OrvixEngine::Material* material, const char* name)
{
    ::Texture* texture = NativeMaterial(material).GetTexture(GetPropertyNameID(name));
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

float SentFloat(OrvixEngine::Material* material, const char* name)
{
    return NativeMaterial(material).GetFloat(GetPropertyNameID(name));
}

// A material without a shader gives an empty name, which fails a comparison instead of crashing
// the test.
std::string ShaderNameOf(OrvixEngine::Material* material)
{
    ::Shader* shader = NativeMaterial(material).GetShader();
    return shader != nullptr ? shader->GetName() : "";
}

int StoredHideFlags(OrvixEngine::Object* object)
{
    return static_cast<int>(
        static_cast<::Object*>(ScriptNullCheck(object)->GetCachedPtr())->GetHideFlags());
}

Rgba Warm(float r, float g, float b)
{
    return Rgba{std::min(1.08f * r, 1.0f), g, std::min(0.9f * b, 1.0f), 1.0f};
}

class GradingWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kFrameWidth, kFrameHeight);
        if (!HasDevice())
            return;
        // CrateTarget also fills m_Image, the CPU copy of the same picture, and the expected
        // frames are computed from that copy.
        m_Source = CrateTarget(kFrameWidth, kFrameHeight, m_Image);
        ASSERT_NE(m_Source, nullptr);
        // The shaders must be present before an effect is created: activation looks them up, and
        // without them the effect switches itself off.
        for (const char* name : {"Plain", "PlainLinear", "Blend", "BlendLinear", "LutMix", "Masked",
                                 "MaskedLinear", "MaskedBlend", "MaskedBlendLinear"})
            ASSERT_NE(EffectShader(std::string("ImageEffects/Grading/") + name), nullptr) << name;
    }
    void TearDown() override
    {
        // The journal is a member of the fixture, and a failed assertion can leave a test while it
        // is still attached. Detaching it first keeps later blits from writing to a dead object.
        SetBlitJournal(nullptr);
        for (Effects::GradingEffect* effect : m_Effects)
            if (OrvixEngine::Object::op_Implicit(effect))
                effect->OnDisable();
        if (m_Settings != nullptr)
        {
            // The manager slot is cleared before the object is destroyed, so that nothing can
            // reach freed settings, and the graphics queries go back to their defaults for the
            // next test.
            SetGlobalManager(kManagerPlayerSettings, nullptr);
            DestroyObjectNow(m_Settings);
            SetGraphicsQueries(GraphicsQueries());
        }
        EffectWorld::TearDown();
    }

    // 0 gamma, 1 linear, on a device that can show linear.
    void SetColorSpace(int space)
    {
        // The settings object is made on the first call only, so tests that never choose a colour
        // space run without one. Later calls just change the stored value, which the effect
        // notices on its next frame.
        if (m_Settings == nullptr)
        {
            m_Settings = NewObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault);
            m_Settings->AllocateInstanceID();
            SetGlobalManager(kManagerPlayerSettings, m_Settings);
            GraphicsQueries queries;
            queries.hasColorSpaceCapability = [] { return true; };
            SetGraphicsQueries(queries);
        }
        m_Settings->m_ActiveColorSpace = space;
    }

    // A grading effect on the camera, enabled (materials and strips built).
    Effects::GradingEffect* NewGrading()
    {
        auto* effect = AddEffect<Effects::GradingEffect>();
        // Adding the component may already have activated it. OnEnable is called by hand only when
        // the materials are missing, so that they are not built twice.
        if (effect != nullptr && effect->plainMaterial == nullptr)
            effect->OnEnable();
        m_Effects.push_back(effect);
        return effect;
    }

    // Calls the effect's image callback directly, without rendering the camera. Each call draws
    // into a fresh target, so an earlier frame cannot pass for this one. Without a source it
    // grades the crate.
    ReferenceImage Frame(Effects::GradingEffect* effect,
                         OrvixEngine::RenderTexture* source = nullptr)
    {
        OrvixEngine::RenderTexture* target = NewTarget(kFrameWidth, kFrameHeight);
        ScriptNullCheck(effect)->OnRenderImage(source != nullptr ? source : m_Source, target);
        return ReadBack(target);
    }

    void ExpectImage(const ReferenceImage& expected, const ReferenceImage& drawn,
                     const std::string& label)
    {
        // The comparison allows a small difference per channel, and a failure also prints the
        // console, where the effect reports why it did not draw as expected.
        const ImageComparison comparison = CompareImages(expected, drawn);
        EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    OrvixEngine::Texture2D* StripTexture(const ReferenceImage& strip, const char* name)
    {
        OrvixEngine::Texture2D* texture = TextureFromImage(strip);
        // The name matters because the effect's warnings quote it, as in "Lookup texture wide is
        // not an N² × N strip".
        texture->set_name(Str(name));
        return texture;
    }

    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
    BlitJournal m_Journal;
    PlayerSettings* m_Settings = nullptr;
    std::vector<Effects::GradingEffect*> m_Effects;
};

using GradingEffect = GradingWorld;
} // namespace GradingEffectTesting
using namespace GradingEffectTesting;

TEST_F(GradingEffect, TheIdentityStripHoldsEachTruncatedStepAndTheStripTexturesAreSetUp)
{
    Effects::GradingEffect* effect = NewGrading();
    ASSERT_NE(effect->identityLut, nullptr) << m_Console.Text();
    EXPECT_EQ(effect->shaderVariant, 1);
    EXPECT_EQ(effect->lutBlendWeight, 0.0f);
    EXPECT_EQ(effect->leaveBlendSeconds, 1.0f);
    EXPECT_EQ(effect->volumeLayers.m_Mask, -1);
    EXPECT_NE(effect->blendFlags, nullptr);

    auto* identity = static_cast<::Texture2D*>(effect->identityLut->GetCachedPtr());
    // A strip for N = 32 lays 32 slices of 32 by 32 texels side by side: 32 * 32 = 1024 wide and
    // 32 high.
    EXPECT_EQ(identity->GetDataWidth(), 1024);
    EXPECT_EQ(identity->GetDataHeight(), 32);
    EXPECT_EQ(identity->GetTextureFormat(), 3);
    EXPECT_EQ(identity->GetMipmapCount(), 1);
    EXPECT_EQ(identity->GetAnisoLevel(), 1);
    EXPECT_EQ(identity->GetFilterMode(), 1);
    EXPECT_EQ(StoredHideFlags(effect->identityLut), 52);
    EXPECT_EQ(ScriptStringToUTF8(effect->identityLut->get_name()), "Grading Identity LUT");
    // Single precision, truncated: step 1 is 8, step 31 is 255.
    auto level = [](int step)
    { return static_cast<int>(static_cast<float>(step) / 31.0f * 255.0f); };
    EXPECT_EQ(level(1), 8);
    EXPECT_EQ(level(31), 255);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            const OrvixEngine::Color c = effect->identityLut->GetPixel(x, y);
            // Red runs along x inside a slice, green along y, and blue is constant within a slice.
            // Texel (33, 5) is the second column of the second slice: red level(1) = 8, green
            // level(5) = 41, blue level(1) = 8.
            const int expected[3] = {level(x % 32), level(y), level(x / 32)};
            const float got[3] = {c.r, c.g, c.b};
            for (int ch = 0; ch < 3; ++ch)
                if (static_cast<int>(std::lround(got[ch] * 255.0f)) != expected[ch] && ++wrong < 5)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << ch << ": "
                                  << got[ch] * 255.0f << " for " << expected[ch];
        }
    EXPECT_EQ(wrong, 0);

    struct Target
    {
        OrvixEngine::RenderTexture* texture;
        const char* name;
    };
    for (const Target t : {Target{effect->mixedLutTarget, "Grading Mixed LUT"},
                           Target{effect->frozenLut, "Grading Frozen LUT"}})
    {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.texture, nullptr);
        auto* native = static_cast<::RenderTexture*>(t.texture->GetCachedPtr());
        EXPECT_EQ(native->GetDataWidth(), 1024);
        EXPECT_EQ(native->GetDataHeight(), 32);
        EXPECT_EQ(native->GetDepthBits(), 0);
        EXPECT_EQ(static_cast<int>(native->GetColorFormat()), 0);
        // The targets hold strip values as plain data, so no colour-space conversion may happen
        // when they are written or sampled.
        EXPECT_FALSE(native->GetSRGB());
        EXPECT_FALSE(native->GetMipMap());
        EXPECT_TRUE(native->IsCreated());
        EXPECT_EQ(native->GetWrapMode(), 1);
        EXPECT_EQ(native->GetAnisoLevel(), 0);
        EXPECT_EQ(StoredHideFlags(t.texture), 61);
        EXPECT_EQ(ScriptStringToUTF8(t.texture->get_name()), t.name);
    }
    for (OrvixEngine::Material* material :
         {effect->plainMaterial, effect->blendMaterial, effect->lutMixMaterial,
          effect->maskedMaterial, effect->maskedBlendMaterial})
        EXPECT_EQ(StoredHideFlags(material), 61);

    // Release destroys what activation made.
    OrvixEngine::Texture2D* identityBefore = effect->identityLut;
    OrvixEngine::Material* plainBefore = effect->plainMaterial;
    effect->OnDisable();
    EXPECT_EQ(effect->identityLut, nullptr);
    EXPECT_EQ(effect->mixedLutTarget, nullptr);
    EXPECT_EQ(effect->plainMaterial, nullptr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(identityBefore));
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(plainBefore));
}

TEST_F(GradingEffect, StripsOfTheRightShapePassAndAWrongOneLeavesEachFrameCopiedWithAWarning)
{
    struct Case
    {
        int width;
        int height;
        bool passes;
    };
    // A strip passes when its width is the square of its height: 16 * 16 = 256 and 32 * 32 = 1024.
    // A height of 32 with a width of 512 is half of what is needed.
    for (const Case c : {Case{256, 16, true}, Case{1024, 32, true}, Case{512, 32, false}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OrvixEngine::Texture2D* strip =
            StripTexture(ReferenceImage(c.width, c.height, Rgba{0.5f, 0.5f, 0.5f, 1.0f}), "strip");
        // A level other than 0 makes the check's side effect visible: a strip that passes has its
        // anisotropy set to 0, and one that fails keeps the 4.
        strip->set_anisoLevel(4);
        m_Console.Text().clear();
        EXPECT_EQ(Effects::GradingEffectBase::IsStripLutShape(strip), c.passes);
        EXPECT_EQ(strip->get_anisoLevel(), c.passes ? 0 : 4);
        EXPECT_EQ(CountOfText(m_Console.Text(), "Lookup texture strip is not an N² × N strip; the "
                                                "frame is left ungraded."),
                  c.passes ? 0 : 1);
    }
    // No strip at all counts as valid, since the effect then uses the identity strip or copies the
    // frame.
    EXPECT_TRUE(Effects::GradingEffectBase::IsStripLutShape(nullptr));

    Effects::GradingEffect* effect = NewGrading();
    // A solid red strip, so that a frame graded by mistake would be plainly different from the
    // crate.
    effect->gradingLut =
        StripTexture(ReferenceImage(512, 32, Rgba{1.0f, 0.0f, 0.0f, 1.0f}), "wide");
    m_Console.Text().clear();
    ExpectImage(m_Image, Frame(effect), "first frame");
    // Only the second frame is journalled, hence the single entry below: a plain copy with no
    // material. The console was not cleared between the frames, so two warnings are expected.
    SetBlitJournal(&m_Journal);
    ExpectImage(m_Image, Frame(effect), "second frame");
    SetBlitJournal(nullptr);
    ASSERT_EQ(m_Journal.entries.size(), 1u);
    EXPECT_EQ(m_Journal.entries[0].kind, BlitJournalEntry::kBlit);
    EXPECT_EQ(CountOfText(m_Console.Text(), "Lookup texture wide is not an N² × N strip"), 2);
}

TEST_F(GradingEffect, EachStateDrawsWithItsMaterialPassAndProperties)
{
    Effects::GradingEffect* effect = NewGrading();
    OrvixEngine::RenderTexture* target = NewTarget(kFrameWidth, kFrameHeight);
    // Nothing to grade with: one plain copy.
    SetBlitJournal(&m_Journal);
    effect->OnRenderImage(m_Source, target);
    ASSERT_EQ(m_Journal.entries.size(), 1u);
    EXPECT_EQ(m_Journal.entries[0].kind, BlitJournalEntry::kBlit);
    EXPECT_EQ(m_Journal.entries[0].destination, target->GetInstanceID());
    ExpectImage(m_Image, ReadBack(target), "copy");

    // A second strip alone at weight 0: the plain material, the identity as
    // its strip, pass 0.
    OrvixEngine::Texture2D* second = StripTexture(StripOf(16, RotatedColour), "second");
    // The main strip stays unset. One strip of the two is enough to leave the plain copy, and the
    // identity stands in for the other, which makes weight 0 look like no grading.
    effect->secondLut = second;
    m_Journal.entries.clear();
    effect->OnRenderImage(m_Source, target);
    ASSERT_EQ(m_Journal.entries.size(), 1u);
    EXPECT_EQ(m_Journal.entries[0].kind, BlitJournalEntry::kBlitMaterialPass);
    EXPECT_EQ(m_Journal.entries[0].material, effect->plainMaterial->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].pass, 0);
    EXPECT_EQ(SentTexture(effect->plainMaterial, "_GradingLut"),
              effect->identityLut->GetInstanceID());
    EXPECT_EQ(SentTexture(effect->plainMaterial, "_SecondLut"), second->GetInstanceID());
    EXPECT_EQ(SentFloat(effect->plainMaterial, "_LutBlendWeight"), 0.0f);

    // Weight 1.5 from outside: mixed at 1 into the strip target (every pass),
    // then the blend material; 1 read back after the next frame's step.
    effect->lutBlendWeight = 1.5f;
    m_Journal.entries.clear();
    effect->OnRenderImage(m_Source, target);
    // Two draws are needed once the weight is above 0: the strips are combined into
    // mixedLutTarget, and the frame is then graded through that one strip.
    ASSERT_EQ(m_Journal.entries.size(), 2u);
    EXPECT_EQ(m_Journal.entries[0].material, effect->lutMixMaterial->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].destination, effect->mixedLutTarget->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].pass, -1);
    // The weight is limited before it is sent, so the shader gets 1 although the field was set to
    // 1.5.
    EXPECT_EQ(SentFloat(effect->lutMixMaterial, "_LutBlendWeight"), 1.0f);
    EXPECT_EQ(SentTexture(effect->lutMixMaterial, "_GradingLut"),
              effect->identityLut->GetInstanceID());
    EXPECT_EQ(SentTexture(effect->lutMixMaterial, "_SecondLut"), second->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[1].material, effect->blendMaterial->GetInstanceID());
    EXPECT_EQ(SentTexture(effect->blendMaterial, "_MixedLut"),
              effect->mixedLutTarget->GetInstanceID());
    // Set once more so that the check after Update shows the per-frame step correcting the field
    // itself, apart from the limit applied when drawing.
    effect->lutBlendWeight = 1.5f;
    effect->Update();
    EXPECT_EQ(effect->lutBlendWeight, 1.0f);

    // A mask: the masked blend material gets it.
    OrvixEngine::Texture2D* mask = TextureFromImage(ReferenceImage(8, 8, Rgba{1, 1, 1, 1}));
    effect->screenMask = mask;
    m_Journal.entries.clear();
    effect->OnRenderImage(m_Source, target);
    // The mask changes only the second draw; the first is still the mixing of the strips.
    ASSERT_EQ(m_Journal.entries.size(), 2u);
    EXPECT_EQ(m_Journal.entries[1].material, effect->maskedBlendMaterial->GetInstanceID());
    EXPECT_EQ(SentTexture(effect->maskedBlendMaterial, "_ScreenMask"), mask->GetInstanceID());

    // An HDR camera grades with pass 1.
    static_cast<::Camera*>(ScriptNullCheck(EffectCamera())->GetCachedPtr())->SetHDR(true);
    effect->lutBlendWeight = 0.0f;
    m_Journal.entries.clear();
    effect->OnRenderImage(m_Source, target);
    SetBlitJournal(nullptr);
    ASSERT_EQ(m_Journal.entries.size(), 1u);
    EXPECT_EQ(m_Journal.entries[0].material, effect->maskedMaterial->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].pass, 1);
}

TEST_F(GradingEffect, AColourSpaceOrVariantChangeRebuildsTheMaterialsOnTheNextFrame)
{
    // The space is chosen before the effect exists, so that its materials start out as the gamma
    // ones and the later switch is a real change.
    SetColorSpace(0);
    Effects::GradingEffect* effect = NewGrading();
    effect->gradingLut = StripTexture(StripOf(32, RotatedColour), "rotation");
    Frame(effect);
    EXPECT_EQ(ShaderNameOf(effect->plainMaterial), "ImageEffects/Grading/Plain");
    // Kept to show that the rebuild destroys the old material instead of leaving it behind when
    // the field is overwritten.
    OrvixEngine::Material* gammaPlain = effect->plainMaterial;

    SetColorSpace(1);
    Frame(effect);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(gammaPlain));
    struct Expected
    {
        OrvixEngine::Material* material;
        const char* shader;
    };
    // The materials are read after the frame because the rebuild replaced them. LutMix has the
    // same shader in both spaces, since it combines stored strip values and never touches the
    // frame; the other four each have a linear version.
    for (const Expected e :
         {Expected{effect->plainMaterial, "ImageEffects/Grading/PlainLinear"},
          Expected{effect->blendMaterial, "ImageEffects/Grading/BlendLinear"},
          Expected{effect->lutMixMaterial, "ImageEffects/Grading/LutMix"},
          Expected{effect->maskedMaterial, "ImageEffects/Grading/MaskedLinear"},
          Expected{effect->maskedBlendMaterial, "ImageEffects/Grading/MaskedBlendLinear"}})
        EXPECT_EQ(ShaderNameOf(e.material), e.shader);
    EXPECT_EQ(effect->cachedColorSpace, 1);

    OrvixEngine::Material* linearPlain = effect->plainMaterial;
    // The effect was created with variant 1, so 0 is a change; the colour space stays linear,
    // which leaves the variant as the only cause of this rebuild.
    effect->shaderVariant = 0;
    Frame(effect);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(linearPlain));
    EXPECT_EQ(effect->cachedShaderVariant, 0);
}

TEST_F(GradingEffect, MissingShadersOrAMissingPlatformSwitchTheEffectOffWithTheirErrors)
{
    Effects::GradingEffect* effect = NewGrading();
    // One missing shader is enough: the check fails, logs a single message and switches the effect
    // off.
    effect->plainShader = nullptr;
    m_Console.Text().clear();
    EXPECT_FALSE(effect->CheckAllShaders());
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_EQ(CountOfText(m_Console.Text(),
                          "Colour grading shader not found; the effect is switched off."),
              1);

    // A missing material names itself.
    effect->set_enabled(true);
    m_Console.Text().clear();
    EXPECT_FALSE(effect->ValidateMaterial(nullptr, Str("Grading Plain")));
    EXPECT_NE(m_Console.Text().find("Colour grading material Grading Plain has no usable shader."),
              std::string::npos)
        << m_Console.Text();
    EXPECT_FALSE(effect->get_enabled());
    effect->set_enabled(true);
    m_Console.Text().clear();
    // Here a shader is present but the device does not support it, which gives a different message
    // from the one for a material without a shader.
    EXPECT_FALSE(effect->ValidateMaterial(NewMaterial(UnsupportedShader()), Str("Grading Blend")));
    EXPECT_NE(
        m_Console.Text().find("Colour grading material Grading Blend cannot run on this device."),
        std::string::npos)
        << m_Console.Text();
}

TEST_F(GradingEffect, AMipmappedStripLogsOnceAtActivationAndIsStillUsed)
{
    Effects::GradingEffect* effect = NewGrading();
    // Mipmaps are looked for on activation, and NewGrading has already activated the effect
    // without a strip. It is switched off, given the strip and activated again.
    effect->OnDisable();
    ReferenceImage strip = StripOf(16, RotatedColour);
    OrvixEngine::Texture2D* mipmapped =
        ScriptNew<OrvixEngine::Texture2D>(256, 16, OrvixEngine::TextureFormat::ARGB32, true, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const Rgba p = strip.At(x, y);
            mipmapped->SetPixel(x, y, OrvixEngine::Color{p.r, p.g, p.b, 1.0f});
        }
    mipmapped->Apply();
    mipmapped->set_name(Str("mipmapped"));
    effect->gradingLut = mipmapped;
    m_Console.Text().clear();
    effect->OnEnable();
    EXPECT_EQ(
        CountOfText(m_Console.Text(), "Colour grading lookup textures must not have mipmaps."), 1);
    SetBlitJournal(&m_Journal);
    Frame(effect);
    SetBlitJournal(nullptr);
    ASSERT_EQ(m_Journal.entries.size(), 1u);
    // A single draw with the plain material shows that the message does not reject the strip; a
    // refused one would leave a copy without a material.
    EXPECT_EQ(m_Journal.entries[0].material, effect->plainMaterial->GetInstanceID());
    // This texture was made directly and not through StripTexture, so the test destroys it itself.
    OrvixEngine::Object::DestroyImmediate(mipmapped);
}

TEST_F(GradingEffect, TheCrateGradedThroughBothStripSizesBothSliceRulesAndBothSpacesIsTheLookUp)
{
    // The mask's red rises from left to right, so one frame covers weights from almost none to
    // almost full. It is rounded to 8 bits to match the texture made from it.
    const ReferenceImage mask = ReferenceImage::FromPass(kFrameWidth, kFrameHeight,
                                                         [](Uv uv) {
                                                             return Rgba{uv.u, 0, 0, 1};
                                                         })
                                    .Quantized8();
    OrvixEngine::Texture2D* maskTexture = TextureFromImage(mask);
    struct Case
    {
        int size;
        int variant;
        int space;
        bool masked;
    };
    // Two sizes, two variants and two spaces give eight unmasked cases; two masked ones are added,
    // one in gamma and one in linear.
    std::vector<Case> cases;
    for (int size : {32, 16})
        for (int variant : {0, 1})
            for (int space : {0, 1})
                cases.push_back(Case{size, variant, space, false});
    cases.push_back(Case{16, 1, 0, true});
    cases.push_back(Case{32, 0, 1, true});
    for (const Case c : cases)
    {
        const std::string label = "size " + std::to_string(c.size) + " variant " +
                                  std::to_string(c.variant) + " space " + std::to_string(c.space) +
                                  (c.masked ? " masked" : "");
        SCOPED_TRACE(label);
        const ReferenceImage strip = StripOf(c.size, RotatedColour);
        OrvixEngine::Texture2D* lut = StripTexture(strip, "rotation");
        OrvixEngine::RenderTexture* target = NewTarget(kFrameWidth, kFrameHeight);
        // Set before the effect is created, so its materials are built for this space. The variant
        // is set afterwards, so for 0 the materials built with the default 1 are replaced when the
        // frame is drawn.
        SetColorSpace(c.space);
        Effects::GradingEffect* effect = NewGrading();
        effect->shaderVariant = c.variant;
        effect->gradingLut = lut;
        if (c.masked)
            effect->screenMask = maskTexture;
        effect->OnRenderImage(m_Source, target);
        // Back to gamma before the read-back. The target was also made before the switch, so only
        // the effect's own work runs in the case's colour space, which is why Frame is not used
        // here.
        SetColorSpace(0);
        const bool blend = c.variant != 0;
        const ReferenceImage expected =
            ReferenceImage::FromPass(
                kFrameWidth, kFrameHeight,
                [&](Uv uv)
                {
                    const Rgba x = m_Image.Sample(uv);
                    Rgba graded;
                    if (c.space == 1)
                    {
                        // The strip is addressed by encoded colours. In linear space the source is
                        // encoded, looked up and decoded again: a linear 0.214 looks up at about
                        // 0.5. Alpha passes through untouched.
                        const Rgba encoded{EncodeSrgb(x.r), EncodeSrgb(x.g), EncodeSrgb(x.b), x.a};
                        const Rgba looked = LookUp(strip, encoded, blend);
                        graded = Rgba{DecodeSrgb(looked.r), DecodeSrgb(looked.g),
                                      DecodeSrgb(looked.b), x.a};
                    }
                    else
                        graded = LookUp(strip, x, blend);
                    if (c.masked)
                    {
                        // The mask's red is the share of the graded colour: 0 keeps the source and
                        // 1 takes the full grade. Alpha is put back afterwards because the
                        // interpolation mixes it as well.
                        graded = Lerp(x, graded, mask.Sample(uv).r);
                        graded.a = x.a;
                    }
                    return graded;
                })
                .Quantized8();
        ExpectImage(expected, ReadBack(target), label);
        // Each case gets its own effect, removed before the next is added, so that grading effects
        // do not pile up on the camera.
        effect->OnDisable();
        OrvixEngine::Object::DestroyImmediate(effect);
    }
}

TEST_F(GradingEffect, ASecondStripAtWeightPointThreeIsMixedIntoTheThirtyTwoStripThenGrades)
{
    // The two strips differ in size on purpose: the mixed strip always has 32 slices, so both are
    // read by colour and not texel by texel.
    const ReferenceImage main = StripOf(16, RotatedColour);
    const ReferenceImage second = StripOf(32, Warm);
    Effects::GradingEffect* effect = NewGrading();
    effect->gradingLut = StripTexture(main, "rotation");
    effect->secondLut = StripTexture(second, "warm");
    effect->lutBlendWeight = 0.3f;
    const ReferenceImage drawn = Frame(effect);
    ReferenceImage mixed(1024, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 1024; ++x)
        {
            // The colour this texel stands for in a strip of 32. Texel (33, 5) is (1/31, 5/31,
            // 1/31), and the result there is 0.7 of the main look-up plus 0.3 of the second.
            const Rgba colour{(x % 32) / 31.0f, y / 31.0f, (x / 32) / 31.0f, 1.0f};
            mixed.At(x, y) = Lerp(LookUp(main, colour, true), LookUp(second, colour, true), 0.3f);
        }
    // The mixed strip is stored at 8 bits before the frame is looked up in it, so the expected one
    // is rounded at the same point; rounding only at the end would give slightly different frames.
    mixed = mixed.Quantized8();
    // The mixed strip itself, drawn again into a target of its own.
    OrvixEngine::RenderTexture* strip = NewTarget(1024, 32);
    // The mixing material still carries the second strip and the weight that the frame above sent
    // to it, so this has to come after the call to Frame.
    OrvixEngine::Graphics::Blit(effect->gradingLut, strip, effect->lutMixMaterial, -1);
    ExpectImage(mixed, ReadBack(strip), "mixed strip");
    const ReferenceImage expected =
        ReferenceImage::FromPass(kFrameWidth, kFrameHeight,
                                 [&](Uv uv) { return LookUp(mixed, m_Image.Sample(uv), true); })
            .Quantized8();
    ExpectImage(expected, drawn, "mixed");
}

TEST_F(GradingEffect, ATimedTransitionRisesFromZeroAndCompletesOnceWhenItsWeightReachesOne)
{
    Effects::GradingEffect* effect = NewGrading();
    OrvixEngine::Texture2D* first = StripTexture(StripOf(16, RotatedColour), "first");
    OrvixEngine::Texture2D* target = StripTexture(StripOf(32, Warm), "target");
    effect->gradingLut = first;
    static int calls = 0;
    // The counter is static because the callback captures nothing, and it is reset here so that a
    // repeated run of the test starts from zero.
    calls = 0;
    auto* done = ScriptLambda<Effects::LutTransitionCallback>([] { ++calls; });
    // A steady 60 frames per second until the smoothed frame time has
    // settled there, whatever the clock did before.
    for (int warmUp = 0; warmUp < 600; ++warmUp)
    {
        GetTestClock().Advance(1.0 / 60.0);
        GetTimeManager()->Update();
        if (warmUp >= 3 &&
            std::fabs(OrvixEngine::Time::get_smoothDeltaTime() - 1.0f / 60.0f) < 1e-6f)
            break;
    }
    const float dt = OrvixEngine::Time::get_smoothDeltaTime();
    ASSERT_NEAR(dt, 1.0f / 60.0f, 1e-5f);
    effect->StartLutTransition(target, 2.0f, done);
    EXPECT_TRUE(effect->IsLutTransitionActive());
    // A timed transition takes over the blend weight, so manual blending is reported as not ready
    // while it runs.
    EXPECT_FALSE(effect->IsManualBlendReady());
    // The law: the weight from the time left before this frame's count-down.
    float remaining = 2.0f;
    int frame = 0;
    bool completed = false;
    while (!completed && frame < 200)
    {
        ++frame;
        GetTestClock().Advance(1.0 / 60.0);
        GetTimeManager()->Update();
        // The weight is taken before the count-down, so frame 1 gives (2 - 2) / 2 = 0 and frame 2
        // about 0.0083. In general frame n gives (n - 1) / 120, which reaches 1 at frame 121.
        const float weight = (2.0f - remaining) / 2.0f;
        remaining -= OrvixEngine::Time::get_smoothDeltaTime();
        // Completion depends on the weight and not on the time left: when the count-down reaches
        // zero, the effect still needs one more update to finish.
        completed = weight >= 1.0f;
        effect->Update();
        if (frame == 1)
        {
            EXPECT_EQ(effect->lutBlendWeight, 0.0f);
        }
        // The weight is compared only while the transition runs, because the completing update
        // sets it back to 0. The limit of 200 frames keeps a transition that never ends from
        // hanging the test.
        if (!completed)
        {
            ASSERT_TRUE(effect->IsLutTransitionActive()) << "frame " << frame;
            EXPECT_FLOAT_EQ(effect->lutBlendWeight, weight) << "frame " << frame;
            EXPECT_EQ(calls, 0);
        }
    }
    // Summing the float frame times can move the end by a frame, so one either side of 121 is
    // accepted.
    EXPECT_GE(frame, 120);
    EXPECT_LE(frame, 122);
    EXPECT_FALSE(effect->IsLutTransitionActive());
    // On completion the target strip becomes the main one, and the second strip and the weight are
    // cleared, so the picture stays the same without a mixing draw.
    EXPECT_EQ(effect->gradingLut, target);
    EXPECT_EQ(effect->secondLut, nullptr);
    EXPECT_EQ(effect->lutBlendWeight, 0.0f);
    EXPECT_EQ(calls, 1);
    // A further update must not report the finished transition again.
    effect->Update();
    EXPECT_EQ(calls, 1);

    // Lengths of zero or less complete at the next step.
    for (const float seconds : {0.0f, -1.0f})
    {
        SCOPED_TRACE(seconds);
        effect->StartLutTransition(first, seconds, done);
        effect->Update();
        EXPECT_FALSE(effect->IsLutTransitionActive());
        EXPECT_EQ(effect->gradingLut, first);
        // The volume transition has its own active flag and takes no callback here, so it leaves
        // the call count alone.
        effect->TransitionToLut(target, seconds);
        effect->Update();
        EXPECT_FALSE(effect->volumeTransitionActive);
        EXPECT_EQ(effect->gradingLut, target);
    }
    // One call from the two-second transition and one from each of the two lengths in the loop.
    EXPECT_EQ(calls, 3);
}

TEST(GradingStrips, TheCommittedShowcaseStripsAreTheGeneratorsOutput)
{
    for (const GradingStripKind kind : {GradingStripKind::kWarm, GradingStripKind::kCold})
    {
        const std::string name = GradingStripFileName(kind);
        SCOPED_TRACE(name);
        std::string error;
        // With the variable set, the strips are also written to that folder before the comparison,
        // which is how new ones are produced. The files compared are still those in
        // ORVIX_GRADING_LUT_DIR.
        if (const char* folder = std::getenv("ORVIX_WRITE_GRADING_STRIPS"))
        {
            ASSERT_TRUE(WriteGradingStripPng(kind, std::string(folder) + "/" + name, error))
                << error;
        }
        ReferenceImage committed;
        ASSERT_TRUE(ReferenceImage::LoadPng(std::string(ORVIX_GRADING_LUT_DIR) + "/" + name,
                                            committed, error))
            << error;
        ASSERT_EQ(committed.Width(), kGradingStripWidth);
        ASSERT_EQ(committed.Height(), kGradingStripHeight);
        const std::vector<std::uint8_t> expected = GradingStripPixels(kind);
        int wrong = 0;
        // The expected bytes are rows of three per pixel, so channel ch of pixel (x, y) is at (y *
        // width + x) * 3 + ch. Alpha is not compared.
        for (int y = 0; y < kGradingStripHeight; ++y)
            for (int x = 0; x < kGradingStripWidth; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    if (std::lround(committed.At(x, y)[ch] * 255.0f) !=
                        expected[static_cast<std::size_t>((y * kGradingStripWidth + x) * 3 + ch)])
                        ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    // The transforms themselves, at a few colours.
    const Rgba warm = GradingStripColour(GradingStripKind::kWarm, 1.0f, 0.5f, 1.0f);
    // Warm keeps full red at 1 and takes full blue down to 0.9.
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_EQ(warm.b, 0.9f);
    const Rgba cold = GradingStripColour(GradingStripKind::kCold, 0.5f, 0.25f, 1.0f);
    // Cold does the reverse: red 0.5 becomes 0.45, green is unchanged and full blue stays at 1.
    EXPECT_EQ(cold.r, 0.45f);
    EXPECT_EQ(cold.g, 0.25f);
    EXPECT_EQ(cold.b, 1.0f);
}

// A world whose script mapper holds no grading shader.
using GradingWithoutShaders = EffectWorld;

TEST_F(GradingWithoutShaders, ActivationReportsEachMaterialWithoutAShaderAndBuildsNoStrips)
{
    auto* effect = AddEffect<Effects::GradingEffect>();
    ASSERT_NE(effect, nullptr);
    // Adding the component may already have activated it and logged errors. The console is cleared
    // and the activation repeated by hand, so that the messages searched below come from this one.
    m_Console.Text().clear();
    effect->set_enabled(true);
    effect->OnEnable();
    EXPECT_FALSE(effect->get_enabled());
    // All five materials are reported, so the validation carries on after the first failure
    // instead of stopping there.
    for (const char* name : {"Grading Plain", "Grading Blend", "Grading LUT Mix", "Grading Masked",
                             "Grading Masked Blend"})
        EXPECT_NE(m_Console.Text().find(std::string("Colour grading material ") + name +
                                        " has no usable shader."),
                  std::string::npos)
            << name << m_Console.Text();
    // The strips are built only once the materials have passed, so a failed activation leaves
    // nothing behind to release.
    EXPECT_EQ(effect->identityLut, nullptr);
    EXPECT_EQ(effect->mixedLutTarget, nullptr);
    EXPECT_EQ(effect->plainMaterial, nullptr);
    EXPECT_FALSE(effect->CheckAllShaders());
    EXPECT_NE(m_Console.Text().find("Colour grading shader not found; the effect is switched off."),
              std::string::npos);
}

TEST_F(GradingEffect, AVolumeTransitionIsMixedFirstAndTheSecondStripOnTopThroughOneTemporary)
{
    const ReferenceImage main = StripOf(16, RotatedColour);
    const ReferenceImage target = StripOf(32, Warm);
    const ReferenceImage second = StripOf(32,
                                          [](float r, float g, float b) {
                                              return Rgba{b, r, g, 1.0f};
                                          });
    Effects::GradingEffect* effect = NewGrading();
    effect->gradingLut = StripTexture(main, "rotation");
    effect->secondLut = StripTexture(second, "swap");
    // A transition to a bare strip involves no volume and no snapshot, as the next two checks
    // confirm. The strip is mixed with the main one under the volume weight.
    effect->TransitionToLut(StripTexture(target, "warm"), 1.0f);
    EXPECT_EQ(effect->activeVolume, nullptr);
    EXPECT_EQ(effect->toSnapshot, nullptr);
    // Both weights are set by hand and Update is not called, so no time passes and the frame uses
    // exactly 0.4 and 0.3.
    effect->volumeTransitionWeight = 0.4f;
    effect->lutBlendWeight = 0.3f;
    OrvixEngine::RenderTexture* destination = NewTarget(kFrameWidth, kFrameHeight);
    SetBlitJournal(&m_Journal);
    effect->OnRenderImage(m_Source, destination);
    SetBlitJournal(nullptr);
    const std::vector<BlitJournalEntry>& e = m_Journal.entries;
    // The expected order is: mix main and target, acquire a temporary, copy the mixed strip to it,
    // mix in the second strip, release the temporary, grade the frame. The copy is needed because
    // the second mix writes to the texture that holds its own input.
    ASSERT_EQ(e.size(), 6u);
    const InstanceID mixed = effect->mixedLutTarget->GetInstanceID();
    EXPECT_EQ(e[0].material, effect->lutMixMaterial->GetInstanceID());
    EXPECT_EQ(e[0].destination, mixed);
    EXPECT_EQ(e[1].kind, BlitJournalEntry::kTempAcquired);
    EXPECT_EQ(e[2].kind, BlitJournalEntry::kBlit);
    EXPECT_EQ(e[2].source, mixed);
    EXPECT_EQ(e[2].destination, e[1].destination);
    EXPECT_EQ(e[3].destination, mixed);
    EXPECT_EQ(e[4].kind, BlitJournalEntry::kTempReleased);
    EXPECT_EQ(e[5].material, effect->blendMaterial->GetInstanceID());
    EXPECT_EQ(e[5].destination, destination->GetInstanceID());
    EXPECT_EQ(e[5].pass, 0);

    // Each mix stored at 8 bits, as the strip target holds it.
    auto mixOf = [](const ReferenceImage& a, const ReferenceImage& b, float w)
    {
        ReferenceImage strip(1024, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const Rgba colour{(x % 32) / 31.0f, y / 31.0f, (x / 32) / 31.0f, 1.0f};
                strip.At(x, y) = Lerp(LookUp(a, colour, true), LookUp(b, colour, true), w);
            }
        return strip.Quantized8();
    };
    // The order of the nesting is the order of the draws. Apart from rounding, the main strip ends
    // with a share of 0.7 * 0.6 = 0.42, the transition target with 0.7 * 0.4 = 0.28 and the second
    // strip with 0.3.
    const ReferenceImage both = mixOf(mixOf(main, target, 0.4f), second, 0.3f);
    const ReferenceImage expected =
        ReferenceImage::FromPass(kFrameWidth, kFrameHeight,
                                 [&](Uv uv) { return LookUp(both, m_Image.Sample(uv), true); })
            .Quantized8();
    ExpectImage(expected, ReadBack(destination), "volume and second strip");
}
