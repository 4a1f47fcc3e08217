// The image-effect bases on Mesa: capability checks answered by DeviceCaps
// (switched off per case), material reuse, the missing- and unsupported-
// shader paths with their notices and the copied frame, the edge strips, and
// the single-shader base's material life.
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace EffectTests;
using Kelvandor::ImageEffects::CameraImageEffect;
using Kelvandor::ImageEffects::ScreenOverlay;

namespace KelvandorTests
{
// An effect whose preparation needs depth and HDR: every check of the base
// runs through it.
struct DepthHdrEffect : CameraImageEffect
{
    void Ctor() { CameraImageEffect::Ctor(); }
    // Asks for depth and HDR together and answers from the supported field, which EvaluateSupport
    // sets. The notice is written only after a failed check, so a successful preparation adds none
    // here.
    bool PrepareResources_Impl()
    {
        EvaluateSupport(true, true);
        if (!supported)
            WarnDisabled();
        return supported;
    }
};

ORVIX_SCRIPT_CLASS(DepthHdrEffect, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<CameraImageEffect>();
    ORVIX_CONSTRUCTOR();
    // Routes PrepareResources to the implementation above. Without it the base's own preparation
    // would answer, and the capability tests would not reach the depth and HDR checks.
    ORVIX_OVERRIDES(PrepareResources);
}
} // namespace KelvandorTests

namespace
{
using KelvandorTests::DepthHdrEffect;

// Reads the flags from the native object behind the script wrapper. ::Object is the native class,
// a different type from OrvixEngine::Object.
int HideFlagsOf(OrvixEngine::Object* object)
{
    return static_cast<int>(
        static_cast<::Object*>(ScriptNullCheck(object)->GetCachedPtr())->GetHideFlags());
}

// Counts the places where the phrase occurs. The search resumes one character after a match, so
// overlapping matches count too: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Fixture for tests that switch off device capabilities. The caps are global, so a change left in
// place would reach later tests.
class CameraImageEffectTest : public EffectWorld
{
protected:
    void SetUp() override
    {
        // The world starts first, so the saved copy describes the device that the tests run on.
        Start(16, 16);
        m_SavedCaps = GetDeviceCaps();
    }
    void TearDown() override
    {
        // Without a device there is nothing to put back, so the caps are left alone.
        if (HasDevice())
            GetDeviceCaps() = m_SavedCaps;
        EffectWorld::TearDown();
    }

    DeviceCaps m_SavedCaps;
};
} // namespace

TEST_F(CameraImageEffectTest, EachMissingCapabilityDisablesTheEffectAndWarnsOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(DeviceCaps&)> switchOff;
    };
    // One capability goes per row, so a failure names the check that missed it.
    const Case cases[] = {
        {"no image effects", [](DeviceCaps& caps) { caps.npotRenderTextureSupport = 0; }},
        {"no render textures", [](DeviceCaps& caps) { caps.supportsRenderTextures = false; }},
        {"no depth format", [](DeviceCaps& caps) { caps.renderTextureFormatSupported[1] = false; }},
        {"no half-float format with HDR needed",
         [](DeviceCaps& caps) { caps.renderTextureFormatSupported[2] = false; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's switch; otherwise the losses would add up and a later row
        // could pass for the wrong reason.
        GetDeviceCaps() = m_SavedCaps;
        auto* effect = AddEffect<DepthHdrEffect>();
        ASSERT_NE(effect, nullptr);
        // This first success matters: the same component has to fail below, which shows that the
        // verdict is worked out anew and not remembered.
        EXPECT_TRUE(effect->PrepareResources()) << "the full device runs it";
        c.switchOff(GetDeviceCaps());
        m_Console.Text().clear();
        EXPECT_FALSE(effect->PrepareResources());
        EXPECT_FALSE(effect->get_enabled());
        EXPECT_FALSE(effect->supported);
        // One notice is expected per failed preparation, however many checks ran.
        EXPECT_EQ(Count(m_Console.Text(), "is disabled: this device cannot run it."), 1)
            << m_Console.Text();
        // Enabling again clears the verdict; the next preparation gives it again.
        effect->set_enabled(true);
        // The capability is still missing here. Enabling only resets the field, and the next
        // preparation has to find the fault again.
        EXPECT_TRUE(effect->supported);
        EXPECT_FALSE(effect->PrepareResources());
        EXPECT_FALSE(effect->get_enabled());
        OrvixEngine::Object::DestroyImmediate(effect);
    }
}

TEST_F(CameraImageEffectTest, ComputeNeedsLevelFiftyAndDepthKeepsTheCamerasOtherBits)
{
    auto* effect = AddEffect<DepthHdrEffect>();
    ASSERT_NE(effect, nullptr);
    GetDeviceCaps().hasComputeShaders = true;
    // A level of 45 lies under the threshold of 50, so the compute path is refused although the
    // device reports compute shaders. The effect itself still counts as supported.
    GetDeviceCaps().shaderCapsLevel = 45;
    EffectCamera()->set_depthTextureMode(OrvixEngine::DepthTextureMode::DepthNormals);
    EXPECT_TRUE(effect->EvaluateSupport(true));
    EXPECT_FALSE(effect->SupportsComputePath());
    // The value 3 holds the DepthNormals bit and the added depth bit. Assigning the mode instead
    // of combining the bits would lose the one the camera already had.
    EXPECT_EQ(static_cast<int>(EffectCamera()->get_depthTextureMode()), 3);
    GetDeviceCaps().shaderCapsLevel = 50;
    EXPECT_TRUE(effect->EvaluateSupport(false));
    EXPECT_TRUE(effect->SupportsComputePath());
    // The level stays at 50, so this shows that the flag is needed as well as the level.
    GetDeviceCaps().hasComputeShaders = false;
    EXPECT_TRUE(effect->EvaluateSupport());
    EXPECT_FALSE(effect->computeSupported);
    EXPECT_EQ(static_cast<int>(EffectCamera()->get_depthTextureMode()), 3)
        << "no depth asked: left alone";
}

TEST_F(CameraImageEffectTest, AcquireMaterialReusesAMatchingMaterial)
{
    auto* effect = AddEffect<DepthHdrEffect>();
    OrvixEngine::Shader* shader = EffectShader("ImageEffects/Colour/Sepia");
    // With no material to reuse, a new one is made for the shader.
    OrvixEngine::Material* first = ScriptNullCheck(effect)->AcquireMaterial(shader, nullptr);
    ASSERT_NE(first, nullptr);
    Keep(first);
    EXPECT_EQ(HideFlagsOf(first), 52);
    // A live material that already uses the shader comes back as the same object. Callers can
    // therefore ask again in every frame without piling up materials.
    EXPECT_EQ(effect->AcquireMaterial(shader, first), first);
    EXPECT_EQ(effect->TryAcquireMaterial(shader, first), first);
    // A material of another shader is replaced.
    OrvixEngine::Material* other =
        effect->AcquireMaterial(EffectShader("ImageEffects/Colour/Grayscale"), first);
    Keep(other);
    EXPECT_NE(other, first);
    // Replacing the material is no failure, so the effect stays on.
    EXPECT_TRUE(effect->get_enabled());
}

TEST_F(CameraImageEffectTest, AMissingShaderDisablesKeepsSupportedAndTheFrameIsCopied)
{
    // The overlay's shader is deliberately left unassigned.
    auto* overlay = AddEffect<ScreenOverlay>();
    ASSERT_NE(overlay, nullptr);
    ReferenceImage image;
    // Fills image with the same picture as the target, which makes it the expected result of the
    // copy.
    OrvixEngine::RenderTexture* source = CrateTarget(16, 16, image);
    OrvixEngine::RenderTexture* destination = NewTarget(16, 16);
    m_Console.Text().clear();
    overlay->OnRenderImage(source, destination);
    EXPECT_NE(m_Console.Text().find("Image effect has no shader assigned: "), std::string::npos)
        << m_Console.Text();
    EXPECT_FALSE(overlay->get_enabled());
    // A missing shader says nothing about the device, so the effect goes off while supported stays
    // true.
    EXPECT_TRUE(overlay->supported);
    // The frame has to arrive even though the effect switched itself off during this very call;
    // otherwise the destination would be left undrawn.
    const ImageComparison comparison = CompareImages(image, ReadBack(destination));
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
}

TEST_F(CameraImageEffectTest, AnUnsupportedShaderIsSwitchedOffAtStartAndTryAcquireStaysQuiet)
{
    OrvixEngine::Shader* shader = UnsupportedShader();
    // Guards the test itself: if the device could run this shader, the checks below would mean
    // nothing.
    ASSERT_FALSE(ScriptNullCheck(shader)->get_isSupported());
    auto* overlay = AddEffect<ScreenOverlay>();
    ASSERT_NE(overlay, nullptr);
    overlay->overlayShader = shader;
    m_Console.Text().clear();
    overlay->Start();
    // Taken as a copy, because the console text is cleared further down.
    const std::string log = m_Console.Text();
    EXPECT_NE(log.find("Shader " + std::string(ScriptStringToUTF8(shader->ToString())) +
                       " cannot run on this device, so image effect "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" is switched off."), std::string::npos) << log;
    // The shader notice and the device notice both appear, but the second must not repeat.
    EXPECT_EQ(Count(log, "is disabled: this device cannot run it."), 1) << log;
    EXPECT_FALSE(overlay->get_enabled());
    // Unlike a missing shader, one the device cannot run also clears supported.
    EXPECT_FALSE(overlay->supported);

    auto* quiet = AddEffect<DepthHdrEffect>();
    m_Console.Text().clear();
    // The Try variant reports an unsupported shader through its null result alone: no notice, and
    // the component stays enabled.
    EXPECT_EQ(ScriptNullCheck(quiet)->TryAcquireMaterial(shader, nullptr), nullptr);
    EXPECT_TRUE(quiet->get_enabled());
    EXPECT_TRUE(m_Console.Text().empty()) << m_Console.Text();
    // A missing shader still gets its notice, and the effect stays on.
    EXPECT_EQ(quiet->TryAcquireMaterial(nullptr, nullptr), nullptr);
    EXPECT_NE(m_Console.Text().find("Image effect has no shader assigned: "), std::string::npos);
    EXPECT_TRUE(quiet->get_enabled());
}

TEST_F(CameraImageEffectTest, TheBasePreparationWarnsAndAnswersSupported)
{
    auto* effect = AddEffect<CameraImageEffect>();
    ASSERT_NE(effect, nullptr);
    m_Console.Text().clear();
    // The base class has no checks of its own to fail, so it answers with supported, which is
    // still true.
    EXPECT_TRUE(effect->PrepareResources());
    EXPECT_NE(m_Console.Text().find(" has no resource preparation of its own."), std::string::npos)
        << m_Console.Text();
}

TEST_F(CameraImageEffectTest, EdgeStripsCoverTheBorderTexelsOnly)
{
    auto* effect = AddEffect<DepthHdrEffect>();
    OrvixEngine::Material* red = SolidColourMaterial(OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    struct Case
    {
        int width;
        int height;
        int border;
    };
    // In a single texel everything is border, so 1 is expected. For 8 by 4 it is 32 texels less
    // the 6 by 2 inside, which leaves 20.
    for (const Case c : {Case{1, 1, 1}, Case{8, 4, 20}})
    {
        // The target starts black, so any red read back comes from the strips.
        OrvixEngine::RenderTexture* target =
            TargetFromImage(ReferenceImage(c.width, c.height, Rgba{0, 0, 0, 1}));
        ScriptNullCheck(effect)->DrawEdgeStrips(target, red);
        const ReferenceImage drawn = ReadBack(target);
        int redBorder = 0;
        int redInside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const bool border = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
                // Half way between black and full red, so small rounding differences do not
                // matter.
                const bool isRed = drawn.At(x, y).r > 0.5f;
                redBorder += border && isRed;
                redInside += !border && isRed;
            }
        // The count must equal the whole border: a gap at a corner lowers it, and a strip that is
        // too wide shows up in redInside.
        EXPECT_EQ(redBorder, c.border) << c.width << "x" << c.height;
        EXPECT_EQ(redInside, 0) << c.width << "x" << c.height;
    }
}

TEST_F(CameraImageEffectTest, SimpleEffectMaterialIsMadeOnceAndRebuiltAfterDisable)
{
    auto* sepia = AddEffect<Kelvandor::ImageEffects::SepiaTone>();
    ASSERT_NE(sepia, nullptr);
    sepia->shader = EffectShader("ImageEffects/Colour/Sepia");
    // The first call makes the material, and the second call below has to return the same one.
    OrvixEngine::Material* first = sepia->GetMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(HideFlagsOf(first), 61);
    EXPECT_EQ(sepia->GetMaterial(), first);
    // Disabling destroys the material immediately, so the old pointer is only good for the
    // liveness check and the comparison with its successor.
    sepia->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(first)) << "destroyed at once";
    // The component is still disabled here, and GetMaterial has to build a new material all the
    // same.
    OrvixEngine::Material* second = sepia->GetMaterial();
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(second));
    EXPECT_NE(second, first);
    Keep(second);

    // Start switches the component off without image effects, and with a
    // missing or unsupported shader.
    struct Case
    {
        const char* name;
        OrvixEngine::Shader* shader;
        bool imageEffects;
    };
    // The first row passes a working shader, so only the missing capability can switch the
    // component off. The other two rows keep the full device and vary the shader.
    for (const Case& c :
         {Case{"no image effects", sepia->shader, false}, Case{"missing shader", nullptr, true},
          Case{"unsupported shader", UnsupportedShader(), true}})
    {
        // Puts back what an earlier row removed, so the two shader rows are not switched off by
        // the caps.
        GetDeviceCaps() = m_SavedCaps;
        if (!c.imageEffects)
            GetDeviceCaps().npotRenderTextureSupport = 0;
        auto* effect = AddEffect<Kelvandor::ImageEffects::SepiaTone>();
        effect->shader = c.shader;
        effect->Start();
        EXPECT_FALSE(effect->get_enabled()) << c.name;
    }
    GetDeviceCaps() = m_SavedCaps;
    // The control: with the full device and a good shader Start leaves the component on. Without
    // it, a Start that switched off unconditionally would pass the rows above.
    auto* runs = AddEffect<Kelvandor::ImageEffects::SepiaTone>();
    runs->shader = EffectShader("ImageEffects/Colour/Sepia");
    runs->Start();
    EXPECT_TRUE(runs->get_enabled());
}
