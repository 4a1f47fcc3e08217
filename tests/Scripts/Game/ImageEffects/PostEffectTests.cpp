// The camera post effect: its chain read from the blit journal, the values
// and keywords its set-up writes, the bloom and depth-of-field stages' own
// rules, and the camera depth and frame-rate setter.
#include "Scripts/Game/ImageEffects/PostEffect/CameraDepthAndFrameRate.h"
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"
#include "Scripts/Game/ImageEffects/PostEffect/RenderTexturePool.h"

#include "Classes/Player/PlayerLoop.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/PostEffectReference.h"
#include "tests/Scripts/Game/ImageEffects/PostEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{

// Shared fixture behind the four suites below. SetUp opens a 64 by 64 effect world and asks for
// the four shaders of the chain, NewEffect builds the component, Graph and Frame turn the recorded
// blits of a call into one comparable string, and TearDown clears the static materials and
// instances the stages keep, so that one test's settings and textures do not reach the next.
class PostEffectWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(64, 64);
        // Without a graphics device there is nothing to load shaders on, so the set-up stops here.
        // A test body still runs after this return, which is why each one starts with its own
        // assertion on HasDevice.
        if (!HasDevice())
            return;
        for (const char* name :
             {"ImageEffects/PostEffect/Composite", "ImageEffects/PostEffect/Bloom",
              "ImageEffects/PostEffect/DepthOfField", "ImageEffects/Common/FourTapMean"})
            EffectShader(name);
    }
    void TearDown() override
    {
        // The global journal pointer refers to a member of this fixture, so it is cleared before
        // the fixture goes away; a blit made later would otherwise write into a dead object.
        SetBlitJournal(nullptr);
        // The loop walks the addresses of the static pointers rather than their values, because it
        // has to clear the pointers as well as destroy the materials. A pointer left set would
        // hand the next test a destroyed material with the old keywords and values.
        for (OrvixEngine::Material** shared :
             {&Effects::PostEffect::s_CompositeMaterial, &Effects::PostEffect::s_DownsampleMaterial,
              &Effects::BloomStage::s_Material, &Effects::DepthOfFieldStage::s_Material})
        {
            if (OrvixEngine::Object::op_Implicit(*shared))
                OrvixEngine::Object::DestroyImmediate(*shared);
            *shared = nullptr;
        }
        // The static pointer may be null when a test never rendered a frame. The helper accepts
        // that and still sweeps up the remaining render textures. This has to come before the
        // instance is forgotten and before the base teardown.
        DestroyPoolTextures(Effects::RenderTexturePool::s_Instance);
        Effects::RenderTexturePool::s_Instance = nullptr;
        Effects::BloomStage::s_Instance = nullptr;
        Effects::DepthOfFieldStage::s_Instance = nullptr;
        // The base teardown goes last, since the destruction above still needs the world and its
        // device.
        EffectWorld::TearDown();
    }

    Effects::PostEffect* NewEffect() { return AddEffect<Effects::PostEffect>(); }

    // A target the distance ahead of the effect camera, which gets the
    // planes.
    OrvixEngine::Transform* TargetAhead(float distance, float nearPlane, float farPlane)
    {
        // The target is placed along the camera's own forward vector, so its distance is also its
        // depth along the view axis. That lets the tests predict the focus by hand: 10 units ahead
        // with the far plane at 100 is a depth fraction of 0.1.
        OrvixEngine::Camera* camera = EffectCamera();
        camera->set_nearClipPlane(nearPlane);
        camera->set_farClipPlane(farPlane);
        OrvixEngine::Transform* eye = camera->get_transform();
        OrvixEngine::GameObject* target = Keep(Make("Focus Target"));
        const OrvixEngine::Vector3 at = eye->get_position();
        const OrvixEngine::Vector3 forward = eye->get_forward();
        target->get_transform()->set_position(OrvixEngine::Vector3{
            at.x + forward.x * distance, at.y + forward.y * distance, at.z + forward.z * distance});
        return target->get_transform();
    }

    // One word per blit: "copy", "taps", or the material's letter
    // (C composite, B bloom, D depth of field) and pass; then the
    // destination's size, or "dst" for the frame's destination.
    std::string Graph(const std::function<void()>& frame, OrvixEngine::RenderTexture* destination)
    {
        // The journal is emptied first and attached only around the call, so blits made while
        // preparing or reading back textures do not show up. The entries stay in m_Journal
        // afterwards, and some tests look at their sources, tap counts and materials once the
        // string has been checked.
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        frame();
        SetBlitJournal(nullptr);
        std::string graph;
        for (const BlitJournalEntry& e : m_Journal.entries)
        {
            // Entries of other kinds than these three are skipped without a word. A missing word
            // in a graph therefore means that no blit of these kinds was recorded at that place.
            std::string word;
            if (e.kind == BlitJournalEntry::kBlit)
                word = "copy";
            else if (e.kind == BlitJournalEntry::kBlitMultiTap)
                word = "taps";
            else if (e.kind == BlitJournalEntry::kBlitMaterialPass)
                word = MaterialLetter(e.material) + std::to_string(e.pass);
            else
                continue;
            // The destination is recognised by its instance ID and not by its size, because
            // intermediate textures often have the same size. A half-size blur pass gives "D1
            // 64x32", while a pass into the frame's target gives "D1 dst". The destination must
            // not be null here.
            word += e.destination == destination->GetInstanceID()
                        ? std::string(" dst")
                        : " " + std::to_string(e.destinationWidth) + "x" +
                              std::to_string(e.destinationHeight);
            graph += (graph.empty() ? "" : ", ") + word;
        }
        return graph;
    }

    std::string Frame(Effects::PostEffect* effect, OrvixEngine::RenderTexture* source,
                      OrvixEngine::RenderTexture* destination)
    {
        return Graph([&] { effect->OnRenderImage(source, destination); }, destination);
    }

    // Turns a material's ID back into the stage that owns it. The downsample material has no
    // letter because the halving is recorded as a multi-tap blit and printed as "taps". An unknown
    // material gives "?", which matches no expected graph and so makes the comparison fail.
    static std::string MaterialLetter(InstanceID id)
    {
        // The liveness check comes first, so a stage whose material has not been created yet is
        // passed over instead of being asked for its ID.
        const auto is = [id](OrvixEngine::Material* m)
        { return OrvixEngine::Object::op_Implicit(m) && m->GetInstanceID() == id; };
        if (is(Effects::PostEffect::s_CompositeMaterial))
            return "C";
        if (is(Effects::BloomStage::s_Material))
            return "B";
        if (is(Effects::DepthOfFieldStage::s_Material))
            return "D";
        return "?";
    }

    BlitJournal m_Journal;
};

Vector4f VectorOf(OrvixEngine::Material* material, const char* name)
{
    // The vector is read from the native material through its colour getter, so r, g, b and a
    // stand for x, y, z and w.
    const ColorRGBAf value =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    return Vector4f(value.r, value.g, value.b, value.a);
}

float FloatOf(OrvixEngine::Material* material, const char* name)
{
    return ScriptNullCheck(material)->GetFloat(ScriptStringNew(name));
}

std::set<std::string> KeywordsOf(OrvixEngine::Material* material)
{
    // A set, because the tests ask whether a keyword is on and do not depend on the order in which
    // the material lists them.
    std::set<std::string> words;
    ScriptArray<System::String*>* keywords = ScriptNullCheck(material)->get_shaderKeywords();
    for (int i = 0; i < keywords->Length(); ++i)
        words.insert(ScriptStringToUTF8(keywords->At(i)));
    return words;
}

float GlobalFloat(const char* name)
{
    // Reads the global sheet and not a material. A property that was not set gives -1, a value
    // none of the tests expects, so a forgotten global shows up as a mismatch rather than as a
    // plausible zero.
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    const int offset = sheet->FindFloat(Glintform::FastPropertyName{GetPropertyNameID(name)});
    return offset < 0 ? -1.0f : sheet->GetFloatAt(offset);
}

bool GlobalKeywordOn(const char* name)
{
    // Looks at the global keyword set. The sample counts, the bloom spread and the HDR switch live
    // there, whereas pairs such as BLOOM_LEVELS_5 and BLOOM_LEVELS_3 are kept on the material and
    // are read with KeywordsOf.
    return GetGlobalShaderState().m_Keywords.IsEnabled(ShaderKeywordMap::GetOrCreate(name));
}

// The pair's first keyword on and its second off ("on"), or the other way.
std::string PairState(const std::set<std::string>& words, const std::string& first,
                      const std::string& second)
{
    // The shaders expect exactly one keyword of a pair. Both on or both off gives "broken", which
    // equals neither "on" nor "off", so a set-up that enables one keyword and forgets to disable
    // its partner fails whichever state the test wanted.
    const bool a = words.count(first) != 0;
    const bool b = words.count(second) != 0;
    return a && !b ? "on" : (!a && b ? "off" : "broken");
}
} // namespace

// The four empty classes only give the tests their suite names. They share their names with the
// classes under test, so inside the tests the effect types have to be written with the Effects
// prefix; a bare PostEffect would mean this fixture.
class PostEffect : public PostEffectWorld
{
};
class BloomStage : public PostEffectWorld
{
};
class DepthOfFieldStage : public PostEffectWorld
{
};
class CameraDepthAndFrameRate : public PostEffectWorld
{
};

TEST_F(PostEffect, TheDefaultChainAndQualityThreeOnAQuarterImage)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    OrvixEngine::RenderTexture* source = NewTarget(128, 64);
    OrvixEngine::RenderTexture* destination = NewTarget(128, 64);
    // The string reads as the route of the image: colour (C5), lens (C4), halving, focus pass with
    // its two pre-blur passes (D0, D2, D2), the two-pass blur (D1, D1), the squared extra pass
    // (C2), then bloom and the final composite (C0). Bloom extracts with B0, runs a halving and
    // two blurs for five levels from 32x16 down to 2x1, and joins them with B1.
    EXPECT_EQ(Frame(effect, source, destination),
              "C5 128x64, C4 128x64, taps 64x32, D0 64x32, D2 64x32, D2 64x32, D1 64x32, D1 64x32, "
              "copy dst, C2 64x32, B0 64x32, taps 32x16, B2 32x16, B2 32x16, taps 16x8, B2 16x8, "
              "B2 16x8, taps 8x4, B2 8x4, B2 8x4, taps 4x2, B2 4x2, B2 4x2, taps 2x1, B2 2x1, "
              "B2 2x1, B1 64x32, C0 dst");
    Effects::RenderTexturePool* pool = Effects::RenderTexturePool::get_Instance();
    // Equal counts mean that the frame returned what it borrowed. A stage that forgets to give
    // back a texture leaves the free list one short, and the pool would then grow with each frame.
    EXPECT_EQ(pool->freeTextures->get_Count(), pool->allTextures->get_Count())
        << "every pooled texture is back after the frame";
    const int made = pool->allTextures->get_Count();
    Frame(effect, source, destination);
    EXPECT_EQ(pool->allTextures->get_Count(), made) << "the next frame reuses them";

    // The quality is only read into the stages by the set-up, so it has to be applied before the
    // next frame. Quality 3 halves twice, 128x64 to 64x32 to 32x16, and runs three bloom levels
    // instead of five, ending at 4x2.
    effect->effectQuality = 3;
    effect->ApplyPostEffectSettings();
    EXPECT_EQ(Frame(effect, source, destination),
              "C5 128x64, C4 128x64, taps 64x32, taps 32x16, D0 32x16, D2 32x16, D2 32x16, "
              "D1 32x16, D1 32x16, copy dst, C2 32x16, B0 32x16, taps 16x8, B2 16x8, B2 16x8, "
              "taps 8x4, B2 8x4, B2 8x4, taps 4x2, B2 4x2, B2 4x2, B1 32x16, C0 dst");
}

TEST_F(PostEffect, EveryStageOffStillDownsamplesAndCompositesTheSource)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    AllStagesOff(effect);
    effect->ApplyPostEffectSettings();
    OrvixEngine::RenderTexture* source = NewTarget(128, 64);
    OrvixEngine::RenderTexture* destination = NewTarget(128, 64);
    // With the stages off, the halving still runs although nothing uses its result here, and the
    // composite reads the caller's source directly.
    ASSERT_EQ(Frame(effect, source, destination), "taps 64x32, C0 dst");
    // The last entry is the composite. Since no full-size stage ran, its input has to be the
    // source itself and not a copy of it.
    EXPECT_EQ(m_Journal.entries.back().source, source->GetInstanceID());
    // A source that ended up in the pool could be given out as scratch space in a later frame and
    // overwritten while its owner still uses it.
    EXPECT_FALSE(Effects::RenderTexturePool::get_Instance()->allTextures->Contains(source))
        << "the source is never handed to the pool";
    const std::set<std::string> words = KeywordsOf(Effects::PostEffect::s_CompositeMaterial);
    EXPECT_EQ(PairState(words, "POST_DOF_ON", "POST_DOF_OFF"), "off");
    EXPECT_EQ(PairState(words, "POST_BLOOM_ON", "POST_BLOOM_OFF"), "off");
    EXPECT_EQ(PairState(words, "POST_GRAIN_ON", "POST_GRAIN_OFF"), "off");
    EXPECT_EQ(PairState(words, "POST_COLOR_ON", "POST_COLOR_OFF"), "off");
    EXPECT_EQ(PairState(words, "POST_PREPASS_ON", "POST_PREPASS_OFF"), "off");
    // The limit is the one pair expected to be on, because AllStagesOff leaves it alone. Tests
    // that want an untouched image raise limitValue instead.
    EXPECT_EQ(PairState(words, "POST_LIMIT_ON", "POST_LIMIT_OFF"), "on");

    // The extra pass at full size and the lens by power.
    effect->prePassEnabled = true;
    // At full size the extra pass runs before the halving, so C2 appears at 128x64 ahead of "taps"
    // and not at half size after it. Power mode selects lens pass C3 in place of C4.
    effect->prePassAtFullSize = true;
    effect->lensEnabled = true;
    effect->lensPowerMode = true;
    effect->ApplyPostEffectSettings();
    EXPECT_EQ(Frame(effect, source, destination), "C3 128x64, C2 128x64, taps 64x32, C0 dst");
}

TEST_F(PostEffect, ShowBloomOnlyAndShowFocusOnlyEndTheChainEarly)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    effect->colorEffectEnabled = false;
    effect->lensEnabled = false;
    effect->prePassEnabled = false;
    effect->dofEnabled = false;
    // Quality 2 takes three bloom levels but, unlike quality 3, a single halving of the source.
    // From 64x32 the stage therefore starts at 32x16 and its levels are 16x8, 8x4 and 4x2.
    effect->effectQuality = 2;
    effect->showBloomOnly = true;
    effect->ApplyPostEffectSettings();
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    EXPECT_EQ(Frame(effect, source, destination),
              "taps 32x16, B0 32x16, taps 16x8, B2 16x8, B2 16x8, taps 8x4, B2 8x4, B2 8x4, "
              "taps 4x2, B2 4x2, B2 4x2, B1 32x16, copy dst");

    // The bloom view is switched off before the focus view is tried, so the graph shows one early
    // ending at a time. The focus view ends with D3 straight into the destination: the blur, the
    // bloom and the composite do not run.
    effect->showBloomOnly = false;
    effect->dofEnabled = true;
    effect->showFocusOnly = true;
    effect->ApplyPostEffectSettings();
    EXPECT_EQ(Frame(effect, source, destination),
              "taps 32x16, D0 32x16, D2 32x16, D2 32x16, D3 dst");
}

TEST_F(PostEffect, ADepthOfFieldWithoutACameraAtRenderTimeCopiesTheWorkingImage)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    // The camera is removed after the component was made and the set-up is not run again, because
    // the set-up gives the stage the object's camera. This is the state of a camera lost between
    // set-up and rendering.
    effect->dofSettings->targetCamera = nullptr;
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    // Colour, lens and halving have already run when the missing camera is noticed, so the halved
    // image is copied out and the frame ends without a composite.
    EXPECT_EQ(Frame(effect, source, destination), "C5 64x32, C4 64x32, taps 32x16, copy dst");
    EXPECT_NE(m_Console.Text().find("Post effect depth of field has no camera."),
              std::string::npos);
    // An early exit has to return its borrowed textures just as a full frame does.
    Effects::RenderTexturePool* pool = Effects::RenderTexturePool::get_Instance();
    EXPECT_EQ(pool->freeTextures->get_Count(), pool->allTextures->get_Count());
}

TEST_F(PostEffect, OverlayAndGrainKeywordsFollowTheirThresholds)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    OrvixEngine::Material* composite = Effects::PostEffect::s_CompositeMaterial;
    // An overlay texture is assigned before the loop, so the strength alone decides the keyword in
    // the cases below.
    effect->overlayTexture = NewTarget(4, 4);
    const struct
    {
        float strength;
        const char* state;
    } overlays[] = {{0.0f, "off"}, {-1.0f, "off"}, {1.0f, "on"}};
    for (const auto& o : overlays)
    {
        effect->overlayStrength = o.strength;
        effect->ApplyPostEffectSettings();
        EXPECT_EQ(PairState(KeywordsOf(composite), "POST_OVERLAY_ON", "POST_OVERLAY_OFF"), o.state)
            << o.strength;
        // The material gets e to the strength minus 1, not the strength itself: 0 gives 0, 1 gives
        // about 1.718 and -1 gives about -0.632. The value is written even when the keyword is
        // off.
        EXPECT_NEAR(FloatOf(composite, "_OverlayStrength"), std::exp(o.strength) - 1.0f, 1e-6f);
    }

    auto* grain = TextureFromImage(ReferenceImage(4, 4, Rgba{0.5f, 0.5f, 0.5f, 1.0f}));
    effect->grainTextures =
        ScriptNew<System::Collections::Generic::List<OrvixEngine::Texture2D*>>();
    effect->grainTextures->Add(grain);
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    // Half of the 0.001 that switches the grain on further down. A texture is available in the
    // list, so the missing binding checked below comes from the amount and not from an empty list.
    effect->grainAmount = 0.0005f;
    effect->ApplyPostEffectSettings();
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(PairState(KeywordsOf(composite), "POST_GRAIN_ON", "POST_GRAIN_OFF"), "off");
    EXPECT_EQ(composite->GetTexture(ORVIX_STR("_GrainTex")), nullptr) << "no grain texture bound";

    effect->grainAmount = 0.001f;
    effect->grainScale = 3.0f;
    effect->ApplyPostEffectSettings();
    EXPECT_EQ(PairState(KeywordsOf(composite), "POST_GRAIN_ON", "POST_GRAIN_OFF"), "on");
    EXPECT_EQ(VectorOf(composite, "_GrainParams"), Vector4f(0.001f, 3.0f, 0.0f, 0.0f));
    // Each frame picks one colour channel of the grain texture through a vector with a single 1 in
    // it. The set collects the picks as 0 to 3. With a uniform random choice, the chance that one
    // given channel is absent from 64 frames is 0.75 to the power 64, about one in a hundred
    // million, so the size check is stable.
    std::set<int> channels;
    for (int frame = 0; frame < 64; ++frame)
    {
        effect->OnRenderImage(source, destination);
        const Vector4f channel = VectorOf(composite, "_GrainChannel");
        EXPECT_EQ(channel.x + channel.y + channel.z + channel.w, 1.0f);
        channels.insert(channel.x == 1.0f ? 0 : channel.y == 1.0f ? 1 : channel.z == 1.0f ? 2 : 3);
    }
    EXPECT_EQ(composite->GetTexture(ORVIX_STR("_GrainTex")), grain);
    EXPECT_EQ(channels.size(), 4u) << "each channel comes up over 64 frames";
}

TEST_F(PostEffect, DownsampleByTwoRoundsHalvesToEvenIntoABilinearTexture)
{
    ASSERT_TRUE(HasDevice());
    ASSERT_NE(NewEffect(), nullptr);
    // The halves are rounded to the nearest integer with ties going to the even one: 5 gives 2.5
    // and then 2, 7 gives 3.5 and then 4, and 3 gives 1.5 and then 2. Plain truncation would give
    // 3 for the 7 and 1 for the 3.
    const struct
    {
        int width, height, halfWidth, halfHeight;
    } cases[] = {{5, 7, 2, 4}, {6, 3, 3, 2}, {1, 1, 0, 0}, {128, 64, 64, 32}};
    for (const auto& c : cases)
    {
        // A 1 by 1 source would halve to 0.5 and round to 0, which is no usable texture size, so
        // this row only records the rounding and is not rendered.
        if (c.halfWidth == 0)
            continue;
        OrvixEngine::RenderTexture* source = NewTarget(c.width, c.height);
        OrvixEngine::RenderTexture* small = nullptr;
        // Graph is used here for the journal it fills and its string is ignored. The source is
        // passed as the destination merely because Graph needs a live texture to compare IDs with.
        Graph([&] { small = Effects::PostEffect::DownsampleByTwo(source, 2.0f); }, source);
        ASSERT_EQ(m_Journal.entries.size(), 1u);
        EXPECT_EQ(m_Journal.entries[0].tapCount, 4);
        EXPECT_EQ(m_Journal.entries[0].material,
                  Effects::PostEffect::s_DownsampleMaterial->GetInstanceID());
        EXPECT_EQ(small->get_width(), c.halfWidth) << c.width << "x" << c.height;
        EXPECT_EQ(small->get_height(), c.halfHeight) << c.width << "x" << c.height;
        EXPECT_EQ(static_cast<::Texture*>(small->GetCachedPtr())->GetFilterMode(),
                  static_cast<int>(OrvixEngine::FilterMode::Bilinear));
    }
}

TEST_F(PostEffect, TheLensScaleIsOneOverTheDistortedCorner)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    // The aspect is set on the native camera before the set-up, which reads it when it works out
    // the corner and the scale. Setting it afterwards would leave the scale of the old shape on
    // the material.
    static_cast<::Camera*>(EffectCamera()->GetCachedPtr())->SetAspect(1.5f);
    ASSERT_FLOAT_EQ(EffectCamera()->get_aspect(), 1.5f);
    // Worked for aspect 1.5 and power 1.1: the corner (1, 1) becomes x = 3, y = 1, so r is the
    // root of 10, 3.1623. The blend gives r + (10 - r) * 0.1 = 3.8460, power mode gives r to the
    // 1.1 = 3.5481. Multiplied by 3 / r, divided by 3, then plus 1 and halved, these are 1.10811
    // and 1.06101; their inverses are the scales.
    const struct
    {
        bool powerMode;
        float corner, scale;
    } cases[] = {{false, 1.10811f, 0.90243f}, {true, 1.06101f, 0.94250f}};
    for (const auto& c : cases)
    {
        effect->lensPowerMode = c.powerMode;
        effect->ApplyPostEffectSettings();
        EXPECT_NEAR(effect->LensDistortedCorner(), c.corner, 1e-5f) << c.powerMode;
        EXPECT_NEAR(FloatOf(Effects::PostEffect::s_CompositeMaterial, "_LensScale"), c.scale, 1e-5f)
            << c.powerMode;
        EXPECT_FLOAT_EQ(FloatOf(Effects::PostEffect::s_CompositeMaterial, "_LensPower"), 1.1f);
    }
}

TEST_F(PostEffect, TheSetUpPicksTheSampleCountByQualityAndHighSampleCount)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    // The quality sets the base count, 5 for qualities 0 and 1 and 3 for 2 and 3, and the high
    // setting moves it one step up, to 10 or 5.
    const struct
    {
        int quality;
        bool high;
        const char* keyword;
    } cases[] = {{0, false, "DOF_SAMPLES_5"},
                 {1, true, "DOF_SAMPLES_10"},
                 {2, false, "DOF_SAMPLES_3"},
                 {3, true, "DOF_SAMPLES_5"}};
    for (const auto& c : cases)
    {
        effect->effectQuality = c.quality;
        effect->dofSettings->highSampleCount = c.high;
        effect->ApplyPostEffectSettings();
        // The three keywords exclude each other, so the loop checks that the other two are off as
        // well as that the wanted one is on.
        for (const char* keyword : {"DOF_SAMPLES_3", "DOF_SAMPLES_5", "DOF_SAMPLES_10"})
            EXPECT_EQ(GlobalKeywordOn(keyword), std::string(keyword) == c.keyword)
                << c.quality << ", " << c.high << ": " << keyword;
        EXPECT_EQ(effect->bloomSettings->effectQuality, c.quality) << "the quality is copied";
    }
    EXPECT_EQ(effect->dofSettings->targetCamera, EffectCamera()) << "given the object's camera";
    // A blur range above 8 is clamped and the clamped value is stored back in the settings object,
    // so the owner of the settings sees the change.
    effect->dofSettings->blurRange = 9.0f;
    effect->ApplyPostEffectSettings();
    EXPECT_EQ(effect->dofSettings->blurRange, 8.0f);
}

TEST_F(BloomStage, QualityChoosesTheLevelsTheSpreadAndTheWeightVectors)
{
    ASSERT_TRUE(HasDevice());
    Effects::BloomStage* stage = Effects::BloomStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::BloomSettings>();
    OrvixEngine::RenderTexture* source = NewTarget(64, 64);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
    // Blur factors run from 1 to 1.8 at quality 0 and from 2 to 3.6 above:
    // the last level's vertical offset shows the factor the chain reached.
    const struct
    {
        int quality, levels;
        float spread, lastFactor;
        const char* fine;
    } cases[] = {{0, 5, 10.0f, 1.8f, "on"},
                 {1, 5, 5.0f, 3.6f, "off"},
                 {2, 3, 5.0f, 10.0f / 3.0f * 1.0f, "off"},
                 {3, 3, 5.0f, 10.0f / 3.0f, "off"}};
    for (const auto& c : cases)
    {
        // The stage is driven directly here, so the test writes the quality into the stage's
        // settings itself; in the full effect the set-up copies it there.
        stage->stageSettings->effectQuality = c.quality;
        stage->stageSettings->weightCurve = 0.0f;
        OrvixEngine::Material* material = Effects::BloomStage::GetMaterial();
        // A marker value put in before the set-up. With five levels the second vector has to be
        // overwritten with the fifth weight, and with three levels it has to be left alone, so the
        // nines tell the two cases apart.
        material->SetVector(ORVIX_STR("_BloomWeights2"),
                            OrvixEngine::Vector4{9.0f, 9.0f, 9.0f, 9.0f});
        stage->ApplyBloomSettings();
        EXPECT_EQ(stage->levelCount, c.levels) << c.quality;
        EXPECT_EQ(stage->blurSpread, c.spread) << c.quality;
        EXPECT_EQ(PairState(KeywordsOf(material), "BLOOM_LEVELS_5", "BLOOM_LEVELS_3"),
                  c.levels == 5 ? "on" : "off");
        EXPECT_EQ(GlobalKeywordOn("BLOOM_SPREAD_FINE") ? "on" : "off", std::string(c.fine));
        EXPECT_NE(GlobalKeywordOn("BLOOM_SPREAD_FINE"), GlobalKeywordOn("BLOOM_SPREAD_COARSE"));
        // weightCurve 0: raw weights fall linearly from 1 to e^0 - 1 = 0.
        const Vector4f w1 = VectorOf(material, "_BloomWeights1");
        const Vector4f w2 = VectorOf(material, "_BloomWeights2");
        // Weight curve 0 makes the raw weights of five levels 1, 0.75, 0.5, 0.25 and 0. Their sum
        // is 2.5, which gives 0.4, 0.3, 0.2, 0.1 and 0. For three levels the raw weights 1, 0.5
        // and 0 sum to 1.5 and give two thirds, one third and 0.
        if (c.levels == 5)
        {
            EXPECT_NEAR(w1.x, 0.4f, 1e-6f);
            EXPECT_NEAR(w1.y, 0.3f, 1e-6f);
            EXPECT_NEAR(w1.z, 0.2f, 1e-6f);
            EXPECT_NEAR(w1.w, 0.1f, 1e-6f);
            EXPECT_EQ(w2, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        }
        else
        {
            EXPECT_NEAR(w1.x, 2.0f / 3.0f, 1e-6f);
            EXPECT_NEAR(w1.y, 1.0f / 3.0f, 1e-6f);
            EXPECT_EQ(w1.z, 0.0f);
            EXPECT_EQ(w1.w, 0.0f);
            EXPECT_EQ(w2, Vector4f(9.0f, 9.0f, 9.0f, 9.0f)) << "only the first vector is set";
        }
        // Rendering rewrites _BloomOffset for each blur, so after the call the material still
        // holds the offset of the last level's vertical pass, in y.
        stage->RenderBloom(source, destination);
        // Level i uses (1 + i / levels) * 10 / spread. The last of five levels gives 1.8 * 10 / 10
        // = 1.8 at quality 0 and 1.8 * 10 / 5 = 3.6 at quality 1; the last of three gives 1.6667 *
        // 2 = 3.3333.
        const float step = 1.0f + static_cast<float>(c.levels - 1) / static_cast<float>(c.levels);
        EXPECT_NEAR(VectorOf(material, "_BloomOffset").y, step * 10.0f / c.spread, 1e-5f)
            << c.quality;
        EXPECT_NEAR(step * 10.0f / c.spread, c.quality <= 1 ? c.lastFactor : 3.3333333f, 1e-5f);
    }
}

TEST_F(BloomStage, TheDefaultWeightsAreTheNormalisedCurve)
{
    ASSERT_TRUE(HasDevice());
    Effects::BloomStage* stage = Effects::BloomStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::BloomSettings>();
    stage->ApplyBloomSettings();
    // The weights run in a straight line from 1 down to e to the 0.5 minus 1, about 0.6487, and
    // are divided by their sum, about 4.1218. The first is then about 0.2426 and the fifth about
    // 0.1574, so the glow keeps its brightness however the curve is set.
    const double last = std::exp(0.5) - 1.0;
    double raw[5];
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        sum += raw[i] = 1.0 + (last - 1.0) * i / 4.0;
    const Vector4f w1 = VectorOf(Effects::BloomStage::s_Material, "_BloomWeights1");
    const Vector4f w2 = VectorOf(Effects::BloomStage::s_Material, "_BloomWeights2");
    EXPECT_NEAR(w1.x, raw[0] / sum, 1e-6);
    EXPECT_NEAR(w1.y, raw[1] / sum, 1e-6);
    EXPECT_NEAR(w1.z, raw[2] / sum, 1e-6);
    EXPECT_NEAR(w1.w, raw[3] / sum, 1e-6);
    EXPECT_NEAR(w2.x, raw[4] / sum, 1e-6);
    EXPECT_NEAR(FloatOf(Effects::BloomStage::s_Material, "_BloomIntensity"), std::exp(1.5) - 1.0,
                1e-5);
}

TEST_F(BloomStage, ThePhoneThresholdIsLoweredForTheMaterialOnlyAtEverySetUp)
{
    ASSERT_TRUE(HasDevice());
    ASSERT_EQ(OrvixEngine::Application::get_platform(), 8) << "this build is the phone player";
    Effects::BloomStage* stage = Effects::BloomStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::BloomSettings>();
    // Two set-ups in a row show that the lowering does not pile up. 0.8 times 0.75 is 0.6; if the
    // lowered value were written back into the settings, the second round would give 0.45.
    for (int setUp = 0; setUp < 2; ++setUp)
    {
        stage->ApplyBloomSettings();
        EXPECT_NEAR(FloatOf(Effects::BloomStage::s_Material, "_BloomThreshold"), 0.6f, 1e-6f)
            << "set-up " << setUp;
        EXPECT_EQ(stage->stageSettings->bloomThreshold, 0.8f) << "the setting is left as it was";
    }
}

TEST_F(DepthOfFieldStage, TheSampleCountTableRaisedToThree)
{
    ASSERT_TRUE(HasDevice());
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    // Switched on beforehand to show a side effect: choosing a sample count also turns off both
    // bloom spread keywords. Code that needs a spread has to set it after this call, not before.
    OrvixEngine::Shader::EnableKeyword(ORVIX_STR("BLOOM_SPREAD_FINE"));
    // Counts 1 and 2 are raised to 3, and 10 is taken as it is. The remaining counts in the table
    // fall to 5, including 0, the negative one and 11, so an odd setting still leaves one keyword
    // on.
    const int expected[] = {5, 3, 3, 3, 5, 5, 5, 5, 5, 5, 10, 5, 5};
    const int counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -3};
    for (int i = 0; i < 13; ++i)
    {
        stage->SetSampleCountKeyword(counts[i]);
        for (int n : {3, 5, 10})
            EXPECT_EQ(GlobalKeywordOn(("DOF_SAMPLES_" + std::to_string(n)).c_str()),
                      n == expected[i])
                << "count " << counts[i] << ", N " << n;
        EXPECT_FALSE(GlobalKeywordOn("BLOOM_SPREAD_FINE"));
        EXPECT_FALSE(GlobalKeywordOn("BLOOM_SPREAD_COARSE"));
    }
}

TEST_F(DepthOfFieldStage, ATargetTenUnitsAheadGivesTheFocusParameters)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::Camera* camera = EffectCamera();
    OrvixEngine::Transform* target = TargetAhead(10.0f, 0.3f, 100.0f);
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::DepthOfFieldSettings>();
    stage->stageSettings->targetCamera = camera;
    // Auto focus has to be off for the target's distance to be used. The gliding
    // currentFocusDistance belongs to auto focus and therefore stays at 0 in this test.
    stage->stageSettings->autoFocus = false;
    stage->stageSettings->focusTarget = target;
    stage->ApplyDepthOfFieldSettings();
    stage->UpdateFocus();
    // 10 units of a far plane at 100 is 0.1, times the default blur range of 4 is a focus of 0.4.
    // The range around it is the default factor 0.33 of that, 0.132.
    EXPECT_NEAR(FloatOf(Effects::DepthOfFieldStage::s_Material, "_DofFocus"), 0.4f, 1e-5f);
    EXPECT_NEAR(FloatOf(Effects::DepthOfFieldStage::s_Material, "_DofFocusRange"), 0.132f, 1e-5f);
    EXPECT_EQ(stage->currentFocusDistance, 0.0f) << "left alone";
}

TEST_F(DepthOfFieldStage, TheSetUpClampsAndStoresAndKeepsADepthNormalsCamera)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::Camera* camera = EffectCamera();
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::DepthOfFieldSettings>();
    // The first set-up has no camera on purpose: it has to log the problem and return, and a later
    // set-up with a camera has to work on the same stage.
    stage->ApplyDepthOfFieldSettings();
    EXPECT_NE(m_Console.Text().find("Post effect depth of field has no camera."),
              std::string::npos);
    stage->stageSettings->targetCamera = camera;
    // Both values lie outside their limits: the range factor is capped at 0.99, and the blur range
    // has a lower limit of 1 to go with the upper limit of 8 checked in the PostEffect suite.
    stage->stageSettings->focusRangeFactor = 1.5f;
    stage->stageSettings->blurRange = 0.5f;
    camera->set_farClipPlane(50.0f);
    // DepthNormals already supplies depth, so the set-up has to leave the mode as it is. Writing
    // plain Depth would take the normals away from whatever else asked for them.
    camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::DepthNormals);
    stage->ApplyDepthOfFieldSettings();
    EXPECT_EQ(stage->stageSettings->focusRangeFactor, 0.99f);
    EXPECT_EQ(stage->stageSettings->blurRange, 1.0f);
    EXPECT_EQ(camera->get_depthTextureMode(), OrvixEngine::DepthTextureMode::DepthNormals);
    EXPECT_EQ(PairState(KeywordsOf(Effects::DepthOfFieldStage::s_Material), "DOF_DEPTH_ON",
                        "DOF_DEPTH_OFF"),
              "on");
    EXPECT_EQ(GlobalFloat("_PostDofBlurRange"), 1.0f);
    EXPECT_EQ(GlobalFloat("_PostDofInvFar"), 1.0f / 50.0f);

    // From None the set-up raises the mode to Depth. With useDepthTexture switched off it goes
    // back to None, and the shader pair follows so that the material does not read a depth texture
    // that is no longer drawn.
    camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::None);
    stage->ApplyDepthOfFieldSettings();
    EXPECT_EQ(camera->get_depthTextureMode(), OrvixEngine::DepthTextureMode::Depth);
    stage->stageSettings->useDepthTexture = false;
    stage->ApplyDepthOfFieldSettings();
    EXPECT_EQ(camera->get_depthTextureMode(), OrvixEngine::DepthTextureMode::None);
    EXPECT_EQ(PairState(KeywordsOf(Effects::DepthOfFieldStage::s_Material), "DOF_DEPTH_ON",
                        "DOF_DEPTH_OFF"),
              "off");
}

TEST_F(DepthOfFieldStage, WithNothingHitTheFocusGlidesTowardsTheFarClip)
{
    ASSERT_TRUE(HasDevice());
    OrvixEngine::Camera* camera = EffectCamera();
    camera->set_farClipPlane(100.0f);
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::DepthOfFieldSettings>();
    stage->stageSettings->targetCamera = camera;
    stage->ApplyDepthOfFieldSettings();
    // Two clock steps go first so that the time manager is running steadily; the assertion on dt
    // in the loop below makes sure that the frame time really is the one the expected value is
    // built from.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        GetTestClock().Advance(0.02);
        GetTimeManager()->Update();
    }
    float expected = 0.0f;
    for (const double seconds : {0.02, 0.05, 0.1})
    {
        GetTestClock().Advance(seconds);
        GetTimeManager()->Update();
        const float dt = OrvixEngine::Time::get_deltaTime();
        ASSERT_NEAR(dt, seconds, 1e-5);
        // Each frame closes the share dt * 5 of the remaining way, at most all of it, so a long
        // frame cannot overshoot. With the far clip at 100 the distance goes 0 to 10 (share 0.1),
        // to 32.5 (share 0.25), to 66.25 (share 0.5), and _DofFocus is 0.4, 1.3 and 2.65.
        expected += (100.0f - expected) * std::min(dt * 5.0f, 1.0f);
        stage->UpdateFocus();
        EXPECT_NEAR(stage->currentFocusDistance, expected, 1e-3f) << seconds;
        EXPECT_NEAR(FloatOf(Effects::DepthOfFieldStage::s_Material, "_DofFocus"),
                    expected / 100.0f * 4.0f, 1e-5f);
    }
}

TEST_F(DepthOfFieldStage, TheFocusAndBlurPassesByBlurAmountAndBlurForm)
{
    ASSERT_TRUE(HasDevice());
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::DepthOfFieldSettings>();
    stage->stageSettings->targetCamera = EffectCamera();
    stage->ApplyDepthOfFieldSettings();
    OrvixEngine::RenderTexture* source = NewTarget(32, 16);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 16);
    const auto focus = [&] { stage->RenderFocusPass(source, destination, 1.5f); };
    // The pre-blur runs once across into a temporary texture and once down into the destination.
    // The offset checked afterwards is the vertical one, so the 1.5 handed in is seen in y.
    EXPECT_EQ(Graph(focus, destination), "D0 32x16, D2 32x16, D2 dst");
    EXPECT_EQ(VectorOf(Effects::DepthOfFieldStage::s_Material, "_DofBlurOffset"),
              Vector4f(0.0f, 1.5f, 0.0f, 0.0f));
    stage->stageSettings->blurAmount = 0.0f;
    // Without the pre-blur, the focus pass writes straight into the destination and needs no
    // temporary texture.
    EXPECT_EQ(Graph(focus, destination), "D0 dst") << "blurAmount 0 skips the pre-blur";

    stage->stageSettings->blurAmount = 2.0f;
    OrvixEngine::RenderTexture* focusTexture = NewTarget(32, 16);
    const auto blur = [&] { stage->RenderBlurPass(source, destination, focusTexture); };
    EXPECT_EQ(Graph(blur, destination), "D1 32x16, D1 dst");
    // The single-pass form replaces the two D1 passes with one D4 pass and so needs no texture in
    // between.
    stage->stageSettings->singlePassBlur = true;
    EXPECT_EQ(Graph(blur, destination), "D4 dst");
    EXPECT_EQ(FloatOf(Effects::DepthOfFieldStage::s_Material, "_DofBlurAmount"), 2.0f);
    // An empty graph means that nothing was drawn: without a focus texture there are no weights to
    // blur by, so the call logs and leaves the destination untouched.
    EXPECT_EQ(Graph([&] { stage->RenderBlurPass(source, destination, nullptr); }, destination), "");
    EXPECT_NE(m_Console.Text().find("Post effect depth of field has no focus texture."),
              std::string::npos);
    EXPECT_EQ(Graph([&] { stage->RenderDepthOfField(source, destination); }, destination),
              "D0 32x16, D2 32x16, D2 32x16, D4 dst");
}

namespace
{
// A global counter, because the frame-rate hook is a plain function pointer and cannot carry state
// of its own.
int g_FrameRateSets = 0;
void CountFrameRateSet(int)
{
    ++g_FrameRateSets;
}
} // namespace

TEST_F(CameraDepthAndFrameRate, DepthIsSwitchedOnAndTheFrameRateHeldAtSixty)
{
    ASSERT_TRUE(HasDevice());
    // Depth off and a rate of 30 are put in place before the component exists, because adding it
    // already switches the depth mode on.
    EffectCamera()->set_depthTextureMode(OrvixEngine::DepthTextureMode::None);
    OrvixEngine::Application::set_targetFrameRate(30);
    auto* setter = AddEffect<Effects::CameraDepthAndFrameRate>();
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(EffectCamera()->get_depthTextureMode(), OrvixEngine::DepthTextureMode::Depth)
        << "on enable";
    // The player's frame-rate hook sees every set.
    g_FrameRateSets = 0;
    // The hook is installed after the component was added and the counter was cleared, so it
    // counts what Update does. The first Update goes from 30 to 60 and fires once; the next two
    // find 60 and set nothing.
    SetFrameRateChangeCallback(&CountFrameRateSet);
    setter->Update();
    EXPECT_EQ(OrvixEngine::Application::get_targetFrameRate(), 60);
    EXPECT_EQ(g_FrameRateSets, 1);
    setter->Update();
    setter->Update();
    EXPECT_EQ(OrvixEngine::Application::get_targetFrameRate(), 60);
    EXPECT_EQ(g_FrameRateSets, 1) << "60 is left untouched";
    // The hook is global and would go on counting in later tests, so it is removed here.
    SetFrameRateChangeCallback(nullptr);
}

TEST_F(PostEffect, BothLensModesDrawTheReferenceDistortionOfTheCrate)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    AllStagesOff(effect);
    // AllStagesOff leaves the limit on, and it would bend the bright parts. An 8-bit source does
    // not get above 1, so a limit of 2 takes it out of play and the lens is the one thing that
    // changes the picture.
    effect->limitValue = 2.0f;
    effect->lensEnabled = true;
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(96, 64, crate);
    ASSERT_NE(source, nullptr);
    // The reference derives its aspect from the image, 96 / 64 = 1.5, whereas the effect asks the
    // camera. The two have to agree or the corner scale would differ.
    static_cast<::Camera*>(EffectCamera()->GetCachedPtr())->SetAspect(1.5f);
    for (const bool powerMode : {false, true})
    {
        effect->lensPowerMode = powerMode;
        effect->ApplyPostEffectSettings();
        OrvixEngine::RenderTexture* destination = NewTarget(96, 64);
        effect->OnRenderImage(source, destination);
        const ImageComparison comparison = CompareImages(
            LensReference(crate, effect->lensPower, powerMode), ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f)) << powerMode << ": " << comparison.Describe();
    }
}

namespace
{
// The bloom stage's glow of the source as its passes say, every target 8-bit.
ReferenceImage BloomStageReference(const ReferenceImage& source,
                                   const Effects::BloomSettings& settings, int levels, float spread,
                                   bool fine, const float* weights)
{
    // The extraction: the threshold is subtracted from each colour channel, what falls below zero
    // is cut off, and the tint scales the rest. Alpha passes through. The result is rounded to 8
    // bits like the real target, because the later levels magnify such rounding.
    ReferenceImage current =
        ReferenceImage::FromPass(
            source.Width(), source.Height(),
            [&](Uv uv)
            {
                const Rgba c = source.Sample(uv);
                Rgba r = c;
                r.r = std::max(c.r - settings.bloomThreshold, 0.0f) * settings.tint.r;
                r.g = std::max(c.g - settings.bloomThreshold, 0.0f) * settings.tint.g;
                r.b = std::max(c.b - settings.bloomThreshold, 0.0f) * settings.tint.b;
                return r;
            })
            .Quantized8();
    std::vector<ReferenceImage> levelImages;
    for (int i = 0; i < levels; ++i)
    {
        // The blur step in texels grows with the level: with five levels and a spread of 10 it is
        // 1, 1.2, 1.4, 1.6 and 1.8. The same formula is checked on the material in the quality
        // test above.
        const float factor =
            (1.0f + static_cast<float>(i) / static_cast<float>(levels)) * 10.0f / spread;
        // Each level starts from the blurred image of the level before and not from the
        // extraction, so the blurs add up on the way down.
        current = HalvedReference(current);
        for (const bool vertical : {false, true})
        {
            const ReferenceImage& from = current;
            const Uv d = vertical ? Uv{0.0f, factor / static_cast<float>(from.Height())}
                                  : Uv{factor / static_cast<float>(from.Width()), 0.0f};
            // The new image is complete before it replaces current, so the reference named from
            // still shows the old image while the pass samples it. The fine spread uses the
            // nine-tap kernel and the coarse one the seven-tap kernel.
            current = ReferenceImage::FromPass(
                          from.Width(), from.Height(),
                          [&](Uv uv) { return fine ? Bin9(from, uv, d) : Bin7(from, uv, d); })
                          .Quantized8();
        }
        levelImages.push_back(current);
    }
    // As with the overlay strength, the setting is an exponent: intensity 1 gives a factor of
    // about 1.718, and 0 would give no glow at all.
    const float intensity = std::exp(settings.bloomIntensity) - 1.0f;
    // The levels are stretched back to the source size by the sampling itself. The weights array
    // has to hold at least as many entries as there are levels. The result is left unrounded, so a
    // caller that feeds it into another pass rounds it first.
    return ReferenceImage::FromPass(
        source.Width(), source.Height(),
        [&](Uv uv)
        {
            Rgba sum;
            for (int i = 0; i < levels; ++i)
                sum = sum + weights[i] * levelImages[static_cast<std::size_t>(i)].Sample(uv);
            Rgba out = intensity * sum;
            out.a = 1.0f;
            return out;
        });
}
} // namespace

TEST_F(BloomStage, BothLevelCountsDrawTheReferenceGlowOfTheCrate)
{
    ASSERT_TRUE(HasDevice());
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(64, 64, crate);
    ASSERT_NE(source, nullptr);
    Effects::BloomStage* stage = Effects::BloomStage::get_Instance();
    stage->stageSettings = ScriptNew<Effects::BloomSettings>();
    stage->stageSettings->bloomThreshold = 0.2f;
    stage->stageSettings->bloomIntensity = 1.0f;
    stage->stageSettings->tint = OrvixEngine::Color{1.0f, 0.8f, 0.6f, 1.0f};
    stage->stageSettings->weightCurve = 0.0f;
    // The weights are those of curve 0, worked out in the quality test. Quality 3 is left out here
    // because the stage gives it the same levels and spread as quality 2.
    const struct
    {
        int quality, levels;
        float spread;
        bool fine;
        float weights[5];
    } cases[] = {{0, 5, 10.0f, true, {0.4f, 0.3f, 0.2f, 0.1f, 0.0f}},
                 {1, 5, 5.0f, false, {0.4f, 0.3f, 0.2f, 0.1f, 0.0f}},
                 {2, 3, 5.0f, false, {2.0f / 3.0f, 1.0f / 3.0f, 0.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        stage->stageSettings->effectQuality = c.quality;
        stage->ApplyBloomSettings();
        // The set-up lowers the threshold for the phone player's material.
        Effects::BloomSettings used = *stage->stageSettings;
        // The reference gets a lowered copy, 0.2 * 0.75 = 0.15, while the stage keeps the original
        // settings and lowers the threshold itself. Changing the shared object instead would lower
        // it twice.
        used.bloomThreshold *= 0.75f;
        OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
        stage->RenderBloom(source, destination);
        const ImageComparison comparison =
            CompareImages(BloomStageReference(crate, used, c.levels, c.spread, c.fine, c.weights),
                          ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f))
            << "quality " << c.quality << ": " << comparison.Describe();
        // A second comparison against black. A reference and a stage that both produced nothing
        // would agree perfectly, so the test also demands a visible glow.
        EXPECT_FALSE(CompareImages(ReferenceImage(64, 64, Rgba{0.0f, 0.0f, 0.0f, 1.0f}),
                                   ReadBack(destination), 3)
                         .Within(0.05f))
            << "the glow shows";
    }
}

namespace
{
// One weighted pass of the depth of field's two-pass blur: n taps over
// [-1, 1] x d, each weighted by the focus texture's alpha (at least 0.01).
ReferenceImage DofBlurPass(const ReferenceImage& from, const ReferenceImage& focus, Uv d, int n)
{
    return ReferenceImage::FromPass(from.Width(), from.Height(),
                                    [&](Uv uv)
                                    {
                                        Rgba sum;
                                        float weights = 0.0f;
                                        for (int k = 0; k < n; ++k)
                                        {
                                            // For n = 5 the taps lie at -1, -0.5, 0, 0.5 and 1
                                            // times d. The division by n - 1 means that n has to
                                            // be at least 2.
                                            const float t = -1.0f + 2.0f * static_cast<float>(k) /
                                                                        static_cast<float>(n - 1);
                                            const Uv tap{uv.u + d.u * t, uv.v + d.v * t};
                                            // The focus alpha is 0 in sharp areas, so sharp
                                            // neighbours hardly bleed into a blurred pixel. The
                                            // floor of 0.01 keeps the weight sum above zero: where
                                            // all taps are sharp they count equally and the result
                                            // is their plain mean.
                                            const float w = std::max(focus.Sample(tap).a, 0.01f);
                                            sum = sum + w * from.Sample(tap);
                                            weights += w;
                                        }
                                        Rgba out = (1.0f / weights) * sum;
                                        out.a = from.Sample(uv).a;
                                        return out;
                                    })
        .Quantized8();
}

// The horizontal then vertical pass, amount in texels.
ReferenceImage DofTwoPassBlur(const ReferenceImage& from, const ReferenceImage& focus, float amount,
                              int n)
{
    // The second pass reads the result of the first but the same focus image. The amount is
    // divided by the width for one and by the height for the other, so the blur is equally wide in
    // texels on an image that is not square.
    const ReferenceImage across =
        DofBlurPass(from, focus, Uv{amount / static_cast<float>(from.Width()), 0.0f}, n);
    return DofBlurPass(across, focus, Uv{0.0f, amount / static_cast<float>(from.Height())}, n);
}

// A depth image rising from left to right (0.2 .. 0.95), its red channel the
// buffer value.
ReferenceImage DepthRamp(int width, int height)
{
    return ReferenceImage::FromPass(width, height,
                                    [](Uv uv)
                                    {
                                        // The values are raw buffer depths, which are not linear
                                        // in distance; the tests turn them into a fraction of the
                                        // far plane with Lin01 before comparing them with the
                                        // focus.
                                        const float z = 0.2f + 0.75f * uv.u;
                                        return Rgba{z, z, z, 1.0f};
                                    })
        .Quantized8();
}
} // namespace

TEST_F(DepthOfFieldStage, BothBlurFormsDrawTheReferenceDepthOfFieldOfTheCrate)
{
    ASSERT_TRUE(HasDevice());
    constexpr float kNear = 0.3f;
    constexpr float kFar = 30.0f;
    OrvixEngine::Camera* camera = EffectCamera();
    OrvixEngine::Transform* target = TargetAhead(3.0f, kNear, kFar);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(64, 64, crate);
    ASSERT_NE(source, nullptr);
    const ReferenceImage depth = DepthRamp(64, 64);
    Effects::DepthOfFieldStage* stage = Effects::DepthOfFieldStage::get_Instance();
    Effects::DepthOfFieldSettings* settings = ScriptNew<Effects::DepthOfFieldSettings>();
    stage->stageSettings = settings;
    settings->targetCamera = camera;
    settings->autoFocus = false;
    settings->focusTarget = target;
    settings->blurAmount = 2.0f;
    settings->singlePassValueA = 0.8f;
    settings->singlePassValueB = 3.0f;
    settings->singlePassValueC = 1.0f;
    float z[4];
    ZBufferParamsFor(kNear, kFar, z);
    for (const bool singlePass : {false, true})
    {
        // Both forms share the stage and its settings, so the set-up is run again in each round
        // before anything is drawn.
        settings->singlePassBlur = singlePass;
        stage->ApplyDepthOfFieldSettings();
        // Fixes the sample count at the n = 5 of the reference. It follows the set-up so that
        // nothing in the set-up can change it before the draw.
        stage->SetSampleCountKeyword(5);
        // The hand-made depth image is bound before each draw, so the focus pass reads the known
        // ramp instead of the scene's depth.
        SetSyntheticDepth(Effects::DepthOfFieldStage::GetMaterial(), depth, kNear, kFar);
        OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
        stage->RenderDepthOfField(source, destination);

        // 3 units of 30 is 0.1, times 4 is a focus of 0.4, and the range is 0.132.
        const float focus = 3.0f / kFar * settings->focalScale * settings->blurRange;
        const float range = focus * settings->focusRangeFactor;
        const ReferenceImage focused =
            ReferenceImage::FromPass(
                64, 64,
                [&](Uv uv)
                {
                    Rgba c = crate.Sample(uv);
                    const float d = depth.Sample(uv, SampleFilter::kNearest).r;
                    // Alpha is how far a pixel is out of focus. At linear depth 0.1 the difference
                    // is 0, minus the range is negative, and so alpha is 0. At 0.4 it is 1.6 - 0.4
                    // - 0.132 = 1.068, clamped to 1.
                    c.a = std::clamp(std::fabs(Lin01(d, z) * settings->blurRange - focus) - range,
                                     0.0f, 1.0f);
                    return c;
                })
                .Quantized8();
        ReferenceImage expected;
        const int n = 5;
        if (!singlePass)
        {
            expected = DofTwoPassBlur(crate, focused, 2.0f, n);
        }
        else
        {
            expected = ReferenceImage::FromPass(
                64, 64,
                [&](Uv uv)
                {
                    const Rgba c = crate.Sample(uv);
                    const float coc = focused.Sample(uv).a;
                    // The literals repeat the settings above: blur amount 2, value B 3 and, in the
                    // mix below, value A 0.8. A fully blurred pixel gets a ring of 6 texels; the
                    // mix reaches the full ring mean from an alpha of 0.625 upwards, since 0.625 *
                    // 0.8 * 2 = 1.
                    const float radius = 2.0f * coc * 3.0f;
                    Rgba ring;
                    for (int k = 0; k < n; ++k)
                    {
                        const float angle = 6.28318530718f * k / n;
                        ring = ring + crate.Sample(Uv{uv.u + std::cos(angle) * radius / 64.0f,
                                                      uv.v + std::sin(angle) * radius / 64.0f});
                    }
                    const Rgba m = (1.0f / (1.0f + n)) * (c + ring);
                    Rgba out = Lerp(c, m, std::clamp(coc * 0.8f * 2.0f, 0.0f, 1.0f));
                    out.a = c.a;
                    return out;
                });
        }
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f))
            << "single pass " << singlePass << ": " << comparison.Describe();
        // The output must also differ clearly from the untouched crate, or a stage that merely
        // copied its input could stay within the tolerance.
        EXPECT_FALSE(CompareImages(crate, ReadBack(destination), 3).Within(0.05f))
            << "the blur shows";
    }
}

namespace
{
// The composite's inputs for the keyword table.
struct CompositeInputs
{
    // The textures and numbers that the test puts on the material and the formula reads, kept in
    // one place so that the two sides use the same values. Value A is not neutral, so it is
    // visible in each case, even with the keywords off.
    ReferenceImage blurred, focus, bloom, prePass, overlay, grain;
    float valueA = 1.2f, valueB = 0.5f, overlayStrength = 0.7f, toneE = 0.6f, limit = 0.3f;
    Rgba colorC{0.5f, 1.0f, 0.8f, 1.0f};
    float grainAmount = 0.3f, grainScale = 2.0f;
};

// Composite pass 0 as its formula says, with the named keyword switched on.
Rgba CompositeOf(const CompositeInputs& in, Rgba c, Uv uv, const std::string& on, bool hdr)
{
    // The order matters: the blurred image is mixed in first, bloom and the extra pass are added
    // on top, and then each channel goes through overlay, colour, value A, grain and limit. At
    // most one keyword is on per call, and an empty name leaves value A alone.
    Rgba r = c;
    if (on == "POST_DOF_ON")
        r = Lerp(r, in.blurred.Sample(uv), in.focus.Sample(uv).a);
    if (on == "POST_BLOOM_ON")
        r = r + in.bloom.Sample(uv);
    if (on == "POST_PREPASS_ON")
        r = r + in.valueB * in.prePass.Sample(uv);
    const Rgba o = in.overlay.Sample(uv);
    const Rgba g = in.grain.Sample(Uv{uv.u * in.grainScale, uv.v * in.grainScale},
                                   SampleFilter::kBilinear, SampleWrap::kRepeat);
    for (int ch = 0; ch < 3; ++ch)
    {
        // For the overlay, 0.5 is neutral: 0.9 at strength 0.7 multiplies by 1 + 0.8 * 0.7 = 1.56.
        // Grain is centred in the same way, so an amount of 0.3 moves a channel by at most 0.15 up
        // or down.
        float v = r[ch];
        if (on == "POST_OVERLAY_ON")
            v *= 1.0f + (2.0f * o[ch] - 1.0f) * in.overlayStrength;
        if (on == "POST_COLOR_ON")
            v = v + (v * in.colorC[ch] - v) * in.toneE;
        v *= in.valueA;
        if (on == "POST_GRAIN_ON")
            v += (g.g - 0.5f) * in.grainAmount;
        // The part above the limit is compressed so that it approaches 1 without reaching it. With
        // a limit of 0.3, 0.9 becomes 0.3 + 0.6 / (1 + 0.6 / 0.7), about 0.623. The small floor
        // keeps the division defined when the limit is 1.
        if (on == "POST_LIMIT_ON" && v > in.limit)
            v = in.limit +
                (v - in.limit) / (1.0f + (v - in.limit) / std::max(1.0f - in.limit, 0.0001f));
        if (!hdr)
            v = std::clamp(v, 0.0f, 1.0f);
        r[ch] = v;
    }
    // The terms above must not leak into alpha, so it is put back from the source.
    r.a = c.a;
    return r;
}

ReferenceImage Gradient(int width, int height, Rgba a, Rgba b)
{
    // The mix follows the diagonal, so both axes change. A texture bound upside down or mirrored
    // would then give different pixels.
    return ReferenceImage::FromPass(width, height,
                                    [&](Uv uv) { return Lerp(a, b, 0.5f * (uv.u + uv.v)); })
        .Quantized8();
}
} // namespace

TEST_F(PostEffect, EachCompositeKeywordAloneDrawsItsTermOverTheCrate)
{
    ASSERT_TRUE(HasDevice());
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(64, 64, crate);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(NewEffect(), nullptr);
    // The test drives pass 0 of the composite directly with a blit and does not run the chain; the
    // effect is made so that its shared material exists.
    OrvixEngine::Material* composite = Effects::PostEffect::s_CompositeMaterial;
    CompositeInputs in;
    in.blurred = Gradient(32, 32, Rgba{0.9f, 0.1f, 0.1f, 1.0f}, Rgba{0.1f, 0.1f, 0.9f, 1.0f});
    in.focus = Gradient(32, 32, Rgba{0.0f, 0.0f, 0.0f, 0.0f}, Rgba{0.0f, 0.0f, 0.0f, 1.0f});
    in.bloom = Gradient(32, 32, Rgba{0.3f, 0.2f, 0.1f, 1.0f}, Rgba{0.0f, 0.1f, 0.3f, 1.0f});
    in.prePass = Gradient(32, 32, Rgba{0.2f, 0.4f, 0.0f, 1.0f}, Rgba{0.0f, 0.2f, 0.4f, 1.0f});
    in.overlay = Gradient(64, 64, Rgba{0.2f, 0.5f, 0.9f, 1.0f}, Rgba{0.8f, 0.5f, 0.1f, 1.0f});
    in.grain = Gradient(16, 16, Rgba{0.0f, 0.1f, 0.0f, 1.0f}, Rgba{1.0f, 0.9f, 1.0f, 1.0f});
    // The six textures are bound for all cases, not just for the one that uses them. A term that
    // shows although its keyword is off therefore spoils the picture and is noticed.
    composite->SetTexture(ORVIX_STR("_DofBlurTex"), TextureFromImage(in.blurred));
    composite->SetTexture(ORVIX_STR("_DofFocusTex"), TextureFromImage(in.focus));
    composite->SetTexture(ORVIX_STR("_BloomTex"), TextureFromImage(in.bloom));
    composite->SetTexture(ORVIX_STR("_PrePassTex"), TextureFromImage(in.prePass));
    composite->SetTexture(ORVIX_STR("_OverlayTex"), TextureFromImage(in.overlay));
    composite->SetTexture(ORVIX_STR("_GrainTex"),
                          TextureFromImage(in.grain, OrvixEngine::FilterMode::Bilinear,
                                           OrvixEngine::TextureWrapMode::Repeat));
    composite->SetFloat(ORVIX_STR("_CompositeValueA"), in.valueA);
    composite->SetFloat(ORVIX_STR("_CompositeValueB"), in.valueB);
    composite->SetFloat(ORVIX_STR("_OverlayStrength"), in.overlayStrength);
    composite->SetColor(ORVIX_STR("_ColorC"),
                        OrvixEngine::Color{in.colorC.r, in.colorC.g, in.colorC.b, 1.0f});
    composite->SetFloat(ORVIX_STR("_ToneValueE"), in.toneE);
    composite->SetFloat(ORVIX_STR("_LimitValue"), in.limit);
    composite->SetVector(ORVIX_STR("_GrainParams"),
                         OrvixEngine::Vector4{in.grainAmount, in.grainScale, 0.0f, 0.0f});
    // Selects green, which is why the formula reads the g channel of the grain sample.
    composite->SetVector(ORVIX_STR("_GrainChannel"), OrvixEngine::Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    // Each pair's name without its ending, and which ending switches it off.
    const struct
    {
        const char* stem;
        const char* off;
    } pairs[] = {{"POST_OVERLAY", "_OFF"}, {"POST_PREPASS", "_OFF"}, {"POST_DOF", "_OFF"},
                 {"POST_BLOOM", "_OFF"},   {"POST_GRAIN", "_OFF"},   {"POST_LIMIT", "_OFF"},
                 {"POST_COLOR", "_OFF"}};
    // The last two rows differ only in the HDR switch and use a half-float target. An 8-bit target
    // cuts values at 1 by itself, so the shader's own clamp can be told apart only where the
    // target could hold more.
    const struct
    {
        std::string on;
        bool hdr;
        OrvixEngine::RenderTextureFormat format;
    } cases[] = {{"", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_OVERLAY_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_PREPASS_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_DOF_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_BLOOM_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_GRAIN_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_LIMIT_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"POST_COLOR_ON", false, OrvixEngine::RenderTextureFormat::ARGB32},
                 {"", true, OrvixEngine::RenderTextureFormat::ARGBHalf},
                 {"", false, OrvixEngine::RenderTextureFormat::ARGBHalf}};
    for (const auto& c : cases)
    {
        for (const auto& pair : pairs)
        {
            const std::string on = std::string(pair.stem) + "_ON";
            const std::string off = std::string(pair.stem) + pair.off;
            // Exactly one keyword of each pair is on after the loop. The material keeps its
            // keywords between cases, so the pair switched on by the case before has to be
            // switched back explicitly.
            const bool enable = on == c.on;
            composite->EnableKeyword(ScriptStringNew(enable ? on.c_str() : off.c_str()));
            composite->DisableKeyword(ScriptStringNew(enable ? off.c_str() : on.c_str()));
        }
        // The HDR pair is global rather than on the material, so it is set separately and stays in
        // force until the next case changes it.
        Effects::SetGlobalKeywordPair(c.hdr, ORVIX_STR("POST_HDR_ON"), ORVIX_STR("POST_HDR_OFF"));
        OrvixEngine::RenderTexture* destination = NewTarget(64, 64, c.format);
        OrvixEngine::Graphics::Blit(source, destination, composite, 0);
        const ReferenceImage expected = ReferenceImage::FromPass(
            64, 64, [&](Uv uv) { return CompositeOf(in, crate.Sample(uv), uv, c.on, c.hdr); });
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f))
            << (c.on.empty() ? "none" : c.on) << " hdr " << c.hdr << ": " << comparison.Describe();
    }
}

TEST_F(PostEffect, TheColourAndExtraPassesDrawTheirFormulasOverTheCrate)
{
    ASSERT_TRUE(HasDevice());
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(64, 64, crate);
    ASSERT_NE(source, nullptr);
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    // Colours and tone values away from the defaults, since 0.5 is neutral for the tone values and
    // would hide a missing factor. Here they give a gain of 1.1, a saturation of 1.2, a contrast
    // of 0.9 and an offset of 0.02.
    effect->colorA = OrvixEngine::Color{1.0f, 0.6f, 0.2f, 1.0f};
    effect->colorB = OrvixEngine::Color{0.2f, 0.4f, 1.0f, 1.0f};
    effect->toneValueA = 0.55f;
    effect->toneValueB = 0.6f;
    effect->toneValueC = 0.45f;
    effect->toneValueD = 0.52f;
    effect->ApplyPostEffectSettings();
    OrvixEngine::Material* composite = Effects::PostEffect::s_CompositeMaterial;
    const auto colour = [&](Uv uv)
    {
        const Rgba c = crate.Sample(uv);
        const float l = Luminance(c);
        Rgba g;
        const float a[3] = {effect->colorA.r, effect->colorA.g, effect->colorA.b};
        const float b[3] = {effect->colorB.r, effect->colorB.g, effect->colorB.b};
        // The tint slides from colour A in the dark to colour B in the light, by the pixel's
        // luminance.
        for (int ch = 0; ch < 3; ++ch)
            g[ch] = c[ch] * (a[ch] + (b[ch] - a[ch]) * l) * 2.0f * effect->toneValueA;
        const float lg = Luminance(g);
        for (int ch = 0; ch < 3; ++ch)
        {
            // Saturation stretches the channels away from their luminance; contrast then stretches
            // around 0.5 and the offset is added last. Swapping the two steps would give other
            // numbers, because they pivot around different points.
            float v = lg + (g[ch] - lg) * 2.0f * effect->toneValueB;
            v = (v - 0.5f) * 2.0f * effect->toneValueC + 0.5f + (effect->toneValueD - 0.5f);
            g[ch] = v;
        }
        g.a = c.a;
        return g;
    };
    const auto square = [&](Uv uv)
    {
        Rgba c = crate.Sample(uv);
        for (int ch = 0; ch < 3; ++ch)
            c[ch] *= c[ch];
        return c;
    };
    const struct
    {
        // The formulas are held as std::function because the two lambdas have different types.
        // They capture the crate and the effect by reference and are used only inside this test.
        int pass;
        std::function<Rgba(Uv)> formula;
    } cases[] = {{5, colour}, {2, square}};
    for (const auto& c : cases)
    {
        OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
        OrvixEngine::Graphics::Blit(source, destination, composite, c.pass);
        const ImageComparison comparison =
            CompareImages(ReferenceImage::FromPass(64, 64, c.formula), ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f))
            << "pass " << c.pass << ": " << comparison.Describe();
    }
}

TEST_F(PostEffect, EveryStageOnDrawsTheReferenceChainAtQualityOneAndThree)
{
    ASSERT_TRUE(HasDevice());
    constexpr int kW = 96;
    constexpr int kH = 64;
    constexpr float kNear = 0.3f;
    constexpr float kFar = 30.0f;
    OrvixEngine::Camera* camera = EffectCamera();
    static_cast<::Camera*>(camera->GetCachedPtr())->SetAspect(1.5f);
    OrvixEngine::Transform* target = TargetAhead(1.0f, kNear, kFar);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(kW, kH, crate);
    ASSERT_NE(source, nullptr);
    const ReferenceImage depth = DepthRamp(kW, kH);
    // The four channels run along different ramps, so the comparison depends on which channel the
    // frame picked.
    const ReferenceImage grain =
        Gradient(16, 16, Rgba{0.1f, 0.3f, 0.6f, 0.9f}, Rgba{0.9f, 0.6f, 0.3f, 0.2f});
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    effect->grainTextures =
        ScriptNew<System::Collections::Generic::List<OrvixEngine::Texture2D*>>();
    effect->grainTextures->Add(TextureFromImage(grain, OrvixEngine::FilterMode::Bilinear,
                                                OrvixEngine::TextureWrapMode::Repeat));
    // A fixed target instead of auto focus, so the focus does not depend on frame time.
    effect->dofSettings->autoFocus = false;
    effect->dofSettings->focusTarget = target;
    effect->dofSettings->blurAmount = 3.0f;
    // Low enough for the dimmed crate to glow; a lower intensity keeps the
    // 8-bit levels' rounding, scaled by it, within the tolerance.
    effect->bloomSettings->bloomThreshold = 0.3f;
    effect->bloomSettings->bloomIntensity = 0.8f;
    float z[4];
    ZBufferParamsFor(kNear, kFar, z);
    for (const int quality : {1, 3})
    {
        effect->effectQuality = quality;
        effect->ApplyPostEffectSettings();
        SetSyntheticDepth(Effects::DepthOfFieldStage::GetMaterial(), depth, kNear, kFar);
        OrvixEngine::RenderTexture* destination = NewTarget(kW, kH);
        effect->OnRenderImage(source, destination);
        // The frame picks the grain channel itself, so the choice is read back from the material
        // after rendering and given to the reference. Reading it before the frame would give the
        // previous choice.
        const Vector4f channel =
            VectorOf(Effects::PostEffect::s_CompositeMaterial, "_GrainChannel");

        // Colour pass (the defaults), lens, the halved image.
        const auto colour = [&](Uv uv)
        {
            const Rgba c = crate.Sample(uv);
            const float l = Luminance(c);
            // The default colours are written out, and the factors 2.0f * 0.5f are the neutral
            // tone values. Changing a default in the effect means changing this reference as well.
            const float a[3] = {1.0f, 0.5f, 0.0f};
            const float b[3] = {0.0f, 0.0f, 1.0f};
            Rgba g;
            for (int ch = 0; ch < 3; ++ch)
                g[ch] = c[ch] * (a[ch] + (b[ch] - a[ch]) * l) * 2.0f * 0.5f;
            const float lg = Luminance(g);
            for (int ch = 0; ch < 3; ++ch)
                g[ch] = ((lg + (g[ch] - lg) * 2.0f * 0.5f) - 0.5f) * 2.0f * 0.5f + 0.5f;
            g.a = c.a;
            return g;
        };
        // Rounded to 8 bits after each pass, like the textures of the chain. Leaving that out
        // would let the reference drift away from the device, most of all where the bloom
        // intensity scales the error.
        const ReferenceImage lens =
            LensReference(ReferenceImage::FromPass(kW, kH, colour).Quantized8(), 1.1f, false)
                .Quantized8();
        // 96x64 becomes 48x32, and at quality 3 a second halving gives 24x16. The stages below
        // work at that size; only the composite returns to full size.
        ReferenceImage small = HalvedReference(lens);
        if (quality == 3)
            small = HalvedReference(small);
        // Depth of field: focus pass with the 1.5 pre-blur, then the two-pass
        // blur of 5 samples (quality 1) or 3 (quality 3).
        const float blurRange = 4.0f;
        // The target is 1 unit ahead with the far plane at 30, so the focus is 4 / 30, about
        // 0.133, and the range a third of it, about 0.044.
        const float focus = 1.0f / kFar * blurRange;
        const float range = focus * 0.33f;
        ReferenceImage focused =
            ReferenceImage::FromPass(
                small.Width(), small.Height(),
                [&](Uv uv)
                {
                    Rgba c = small.Sample(uv);
                    const float d = depth.Sample(uv, SampleFilter::kNearest).r;
                    c.a =
                        std::clamp(std::fabs(Lin01(d, z) * blurRange - focus) - range, 0.0f, 1.0f);
                    return c;
                })
                .Quantized8();
        for (const bool vertical : {false, true})
        {
            // Copied and not referenced, so the vertical pass works on the finished result of the
            // horizontal one.
            const ReferenceImage from = focused;
            const Uv d = vertical ? Uv{0.0f, 1.5f / static_cast<float>(from.Height())}
                                  : Uv{1.5f / static_cast<float>(from.Width()), 0.0f};
            focused = ReferenceImage::FromPass(from.Width(), from.Height(),
                                               [&](Uv uv) { return Bin7(from, uv, d); })
                          .Quantized8();
        }
        // The pre-blurred focus image supplies the weights, while the colours come from the sharp
        // halved image. The sample count follows the quality table, 5 at quality 1 and 3 at
        // quality 3.
        const ReferenceImage blurred = DofTwoPassBlur(small, focused, 3.0f, quality == 3 ? 3 : 5);
        const ReferenceImage extra = ReferenceImage::FromPass(small.Width(), small.Height(),
                                                              [&](Uv uv)
                                                              {
                                                                  Rgba c = small.Sample(uv);
                                                                  for (int ch = 0; ch < 3; ++ch)
                                                                      c[ch] *= c[ch];
                                                                  return c;
                                                              })
                                         .Quantized8();
        // Bloom at the phone threshold (x 0.75) with the default weights.
        Effects::BloomSettings used = *effect->bloomSettings;
        used.bloomThreshold *= 0.75f;
        const int levels = quality == 3 ? 3 : 5;
        // The default curve as in the weight test, now for either level count. For three levels
        // the raw weights 1, 0.8244 and 0.6487 sum to 2.4731, which gives about 0.404, 0.333 and
        // 0.262.
        const double last = std::exp(0.5) - 1.0;
        float weights[5] = {};
        double sum = 0.0;
        for (int i = 0; i < levels; ++i)
            sum += 1.0 + (last - 1.0) * i / (levels - 1);
        for (int i = 0; i < levels; ++i)
            weights[i] = static_cast<float>((1.0 + (last - 1.0) * i / (levels - 1)) / sum);
        const ReferenceImage bloom =
            BloomStageReference(small, used, levels, 5.0f, false, weights).Quantized8();

        const ReferenceImage expected = ReferenceImage::FromPass(
            kW, kH,
            [&](Uv uv)
            {
                // The composite with its default numbers: 0.5 for the extra pass, a grain scale of
                // 4, a grain amount of 0.5 and a limit of 0.5. The sharp lens image is full size;
                // the others are sampled up from the small size.
                Rgba r = Lerp(lens.Sample(uv), blurred.Sample(uv), focused.Sample(uv).a);
                r = r + bloom.Sample(uv) + 0.5f * extra.Sample(uv);
                const Rgba g = grain.Sample(Uv{uv.u * 4.0f, uv.v * 4.0f}, SampleFilter::kBilinear,
                                            SampleWrap::kRepeat);
                // A dot product with the one-hot channel vector, which is how a single channel is
                // picked without a branch.
                const float grainValue =
                    g.r * channel.x + g.g * channel.y + g.b * channel.z + g.a * channel.w;
                const Rgba c = lens.Sample(uv);
                for (int ch = 0; ch < 3; ++ch)
                {
                    float v = r[ch] + (grainValue - 0.5f) * 0.5f;
                    // The soft limit again: 1.0 becomes 0.5 + 0.5 / (1 + 1) = 0.75.
                    if (v > 0.5f)
                        v = 0.5f + (v - 0.5f) / (1.0f + (v - 0.5f) / 0.5f);
                    r[ch] = std::clamp(v, 0.0f, 1.0f);
                }
                r.a = c.a;
                return r;
            });
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(4.0f / 255.0f))
            << "quality " << quality << ": " << comparison.Describe();
    }
}

namespace
{
// A one-pass shader whose subshader carries the tags.
OrvixEngine::Shader* TaggedShader(const std::string& tags)
{
    // The shader is created as an engine object and wrapped at the end, so the caller gets a
    // script object that it has to keep and release; the test hands it to Keep.
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    std::string text = ColoredShaderText();
    // Twelve characters are replaced, the exact length of the text searched for. The shader text
    // has to contain it with this spacing; otherwise find returns npos and replace throws.
    text.replace(text.find("SubShader { "), 12, "SubShader { Tags { " + tags + " } ");
    shader->SetScriptText(text, 0);
    return WrapperOf<OrvixEngine::Shader>(shader);
}
} // namespace

TEST_F(DepthOfFieldStage, TaggedMaterialsListTheirObjectsOnceWithTheirQuotedPaths)
{
    ASSERT_TRUE(HasDevice());
    ASSERT_TRUE(OrvixEngine::Application::get_isPlaying()) << "the player always plays";
    const auto material = [&](const std::string& tags)
    { return NewMaterial(Keep(TaggedShader(tags))); };
    // A tag set that has to be listed. The opaque one, the one with only a projector tag and the
    // one whose queue is written in capitals must not be.
    OrvixEngine::Material* listed =
        material("\"RenderType\"=\"TransparentCutout\" \"Queue\"=\"AlphaTest\"");
    OrvixEngine::Material* opaque = material("\"RenderType\"=\"Opaque\"");
    OrvixEngine::Material* ignored = material("\"IgnoreProjector\"=\"True\"");
    OrvixEngine::Material* transparent = material("\"Queue\"=\"TRANSPARENT\"");
    const auto renderer =
        [&](OrvixEngine::GameObject* object, std::initializer_list<OrvixEngine::Material*> list)
    {
        // The renderer is added natively and then given its materials through the script wrapper,
        // the way game code sets them. The assertion below returns from this lambda only and not
        // from the test.
        auto* native = dynamic_cast<::Renderer*>(AddComponentByName(
            *static_cast<Orvix::GameObject*>(object->GetCachedPtr()), "MeshRenderer", nullptr));
        ASSERT_NE(native, nullptr);
        auto* materials = ScriptArrayNew<OrvixEngine::Material*>(static_cast<int>(list.size()));
        int i = 0;
        for (OrvixEngine::Material* m : list)
            materials->At(i++) = m;
        WrapperOf<OrvixEngine::Renderer>(native)->set_sharedMaterials(materials);
    };
    OrvixEngine::Material* own = material("\"RenderType\"=\"Transparent\"");
    OrvixEngine::GameObject* root = Keep(Make("Root"));
    OrvixEngine::GameObject* child = Keep(Make("Child", root->get_transform()));
    OrvixEngine::GameObject* other = Keep(Make("Other"));
    OrvixEngine::GameObject* again = Keep(Make("Again"));
    OrvixEngine::GameObject* plain = Keep(Make("Plain"));
    // The wanted material sits between two that do not count, so the search has to look at all
    // slots of a renderer and not just the first.
    renderer(child, {opaque, own, ignored});
    renderer(other, {listed, transparent});
    renderer(again, {listed});
    renderer(plain, {opaque, ignored, transparent});
    // Earlier messages are dropped, so the paths found in the log below come from this one call.
    m_Console.Text().clear();
    ScriptArray<OrvixEngine::GameObject*>* found =
        Effects::DepthOfFieldStage::ListTaggedMaterialObjects();
    // The object search's order decides which of the two sharing a material
    // comes first; the shared material is listed once.
    ASSERT_EQ(found->Length(), 2);
    std::set<OrvixEngine::GameObject*> objects{found->At(0), found->At(1)};
    EXPECT_EQ(objects.count(child), 1u);
    EXPECT_EQ(objects.count(other) + objects.count(again), 1u);
    EXPECT_EQ(objects.count(plain), 0u);
    const std::string& log = m_Console.Text();
    EXPECT_NE(log.find("Post effect tagged material on \"/Root/Child\""), std::string::npos) << log;
    const bool otherListed =
        log.find("Post effect tagged material on \"/Other\"") != std::string::npos;
    const bool againListed =
        log.find("Post effect tagged material on \"/Again\"") != std::string::npos;
    // Two booleans that differ mean that exactly one of the two objects was logged, in line with
    // the single entry in the array.
    EXPECT_NE(otherListed, againListed) << log;
}

TEST_F(PostEffect, MissingGrainResourcesAreLoggedAndSkipped)
{
    ASSERT_TRUE(HasDevice());
    Effects::PostEffect* effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    // Cleared first, so that the messages looked for below come from the explicit load and not
    // from the creation of the component.
    m_Console.Text().clear();
    effect->LoadGrainTextures();
    // The list has to exist even when nothing was found: an empty list can be tested for its
    // count, and a missing grain texture must not switch the whole effect off.
    ASSERT_NE(effect->grainTextures, nullptr);
    EXPECT_EQ(effect->grainTextures->get_Count(), 0);
    EXPECT_TRUE(effect->get_enabled()) << "the device supports the effect";
    for (const char* name :
         {"PostEffect/Grain1", "PostEffect/Grain2", "PostEffect/Grain3", "PostEffect/Grain4"})
        EXPECT_NE(m_Console.Text().find(std::string("Post effect grain texture ") + name +
                                        " is missing or not a 2D texture."),
                  std::string::npos)
            << name << ": " << m_Console.Text();
}
