// The noise effects on Mesa. The filmic grain: the copy and warning without
// a noise texture, the vectors it sends, the grid's quads counted by the
// random draws they take, the soft path's temporary and composite pass, and
// its pixels over the crate (a constant noise; an index noise whose windows
// the re-seeded engine random numbers give). The scratches: the frame
// against the vectors read back, the scratch timer over the stepped clock,
// the clamps, and the shader checks of Start.
#include "Scripts/Game/ImageEffects/Lens/NoiseEffects.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/LensReference.h"
#include "tests/Scripts/Game/ImageEffects/LensTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include "Runtime/Services/Settings/ScreenManager.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Runs the grain and scratch effects on a device and checks their pixels, the vectors they send,
// their journalled blits and their console output. Both effects place their noise with the
// engine's global random numbers, so a test either rewinds the random state and repeats the draws,
// or reads the chosen offsets back from the material. Device caps, random state, blit journal,
// screen and clock are shared by the whole process, so the fixtures set them up before a test and
// put back what they replaced. Expected images come from the CPU references, cut to 8 bits where
// whole images are compared.
constexpr const char* kNoNoiseWarning =
    "NoiseAndGrain has no noise texture; the image is copied unchanged.";
constexpr std::int32_t kScreenWidth = 320;
constexpr std::int32_t kScreenHeight = 240;

// Resumes one character after each match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Reads a vector property back through the colour getter, so x, y, z and w arrive as r, g, b and
// a. The value is the one last sent, so a frame has to run first.
Rgba Vector(OrvixEngine::Material* material, const char* name)
{
    const ColorRGBAf v = NativeMaterial(material)->GetColor(GetPropertyNameID(name));
    return Rgba{v.r, v.g, v.b, v.a};
}

// Equal words mean that two runs from the same start used up the generator alike, which lets a
// test count draws without seeing them.
bool SameState(const RandomState& x, const RandomState& y)
{
    for (int i = 0; i < 4; ++i)
        if (x.words[i] != y.words[i])
            return false;
    return true;
}

// The base of both fixtures. It keeps copies of the process-wide caps and random state that tests
// change, and owns the journal that frames record into.
class NoiseWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(64, 64);
        if (!HasDevice())
            return;
        // Copied before the test body can switch compute on or rewind the random numbers.
        m_SavedCaps = GetDeviceCaps();
        m_SavedRandom = GetGlobalRandomState();
    }
    void TearDown() override
    {
        // The journal is a member of this fixture, so its pointer must be gone before the fixture
        // is destroyed, even if a frame was left early.
        SetBlitJournal(nullptr);
        if (HasDevice())
            GetDeviceCaps() = m_SavedCaps;
        GetGlobalRandomState() = m_SavedRandom;
        EffectWorld::TearDown();
    }

    // Raises the caps that let the effect take its advanced path. Nothing lowers them again until
    // TearDown, so tests that try both paths must run the basic cases first.
    void SwitchComputeOn()
    {
        GetDeviceCaps().shaderCapsLevel = 50;
        GetDeviceCaps().hasComputeShaders = true;
    }

    // The result refers to m_Journal's own entries, which the next call clears and refills. Check
    // it before drawing another frame.
    template <class Effect>
    const std::vector<BlitJournalEntry>& Frame(Effect* effect, OrvixEngine::RenderTexture* source,
                                               OrvixEngine::RenderTexture* destination)
    {
        return JournalFrame(m_Journal, effect, source, destination);
    }

    // Sets both shaders but no noise texture. Without one the effect just copies the image, so a
    // test that wants grain must assign noiseTexture itself.
    Effects::NoiseAndGrain* NewGrain()
    {
        auto* grain = AddEffect<Effects::NoiseAndGrain>();
        grain->grainShader = EffectShader("ImageEffects/Noise/Grain");
        grain->advancedGrainShader = EffectShader("ImageEffects/Noise/GrainAdvanced");
        return grain;
    }

    // With one value everywhere, the picture no longer depends on which window of the noise a cell
    // draws at random.
    OrvixEngine::Texture2D* ConstantNoise(float value)
    {
        return TextureFromImage(ReferenceImage(16, 16, Rgba{value, value, value, 1.0f}));
    }

    // Texel (i, j) holds (i / 63, j / 63, 0.5).
    static ReferenceImage IndexNoise()
    {
        // The colour names the texel: one step of 1/63 is about four 8-bit levels, so neighbouring
        // texels stay distinct after quantizing. Rounding here gives the reference the same values
        // an 8-bit texture holds.
        ReferenceImage noise(64, 64);
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                noise.At(i, j) =
                    Rgba{static_cast<float>(i) / 63.0f, static_cast<float>(j) / 63.0f, 0.5f, 1.0f};
        return noise.Quantized8();
    }

    DeviceCaps m_SavedCaps;
    RandomState m_SavedRandom{};
    BlitJournal m_Journal;
};

using NoiseAndGrain = NoiseWorld;

// Adds what the scratch effect reads besides its source: a screen, whose size sets the texture
// scales, and a clock, whose steps run the scratch timer.
class NoiseAndScratches : public NoiseWorld
{
protected:
    void SetUp() override
    {
        NoiseWorld::SetUp();
        // A screen of its own: other tests of this program read the screen
        // through the real bindings too.
        if (GetScreenManager() == nullptr)
        {
            // Made only when no screen exists yet. The flag records that this fixture must release
            // it.
            InitScreenManager(std::make_unique<SizedScreen>(kScreenWidth, kScreenHeight));
            m_OwnsScreen = true;
        }
        // The time manager's first frames move by fixed steps.
        for (int warmUp = 0; warmUp < 2; ++warmUp)
            Step(0.02);
    }

    void TearDown() override
    {
        // A screen that was there before SetUp is left alone, since other tests may still use it.
        if (m_OwnsScreen)
            ReleaseScreenManager();
        m_OwnsScreen = false;
        NoiseWorld::TearDown();
    }

    // The clock must move before the update, because the manager works out the frame's delta time
    // from it.
    static void Step(double seconds)
    {
        GetTestClock().Advance(seconds);
        GetTimeManager()->Update();
    }

    bool m_OwnsScreen = false;

    Effects::NoiseAndScratches* NewScratches()
    {
        auto* scratches = AddEffect<Effects::NoiseAndScratches>();
        scratches->basicShader = EffectShader("ImageEffects/Noise/Scratches");
        scratches->colourShader = EffectShader("ImageEffects/Noise/ScratchesColour");
        // Both textures repeat because the scaled and shifted coordinates run past 1; a scale of
        // 2.5, for example, crosses the grain two and a half times.
        scratches->grainTexture = TextureFromImage(m_Grain, OrvixEngine::FilterMode::Bilinear,
                                                   OrvixEngine::TextureWrapMode::Repeat);
        scratches->scratchTexture = TextureFromImage(m_Scratch, OrvixEngine::FilterMode::Bilinear,
                                                     OrvixEngine::TextureWrapMode::Repeat);
        return scratches;
    }

    // A 32 x 16 grain of diagonal stripes per channel and a 24 x 24 scratch
    // of thin vertical lines.
    ReferenceImage m_Grain = []
    {
        // The channels have different patterns, so using red in place of another channel shows up
        // in the comparison. The unequal sides do the same for swapped width and height.
        ReferenceImage image(32, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                image.At(x, y) = Rgba{static_cast<float>((x + y) % 8) / 7.0f,
                                      static_cast<float>((x * 3 + y) % 5) / 4.0f,
                                      static_cast<float>(y % 4) / 3.0f, 1.0f};
        return image.Quantized8();
    }();
    ReferenceImage m_Scratch = []
    {
        // Mid grey decodes to 2 x 0.5 - 1 = 0 and leaves the image as it is; the white line adds
        // the scratch intensity and the black line takes it away.
        ReferenceImage image(24, 24, Rgba{0.5f, 0.5f, 0.5f, 1.0f});
        for (int y = 0; y < 24; ++y)
        {
            image.At(5, y) = Rgba{1.0f, 1.0f, 1.0f, 1.0f};
            image.At(17, y) = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
        }
        return image;
    }();
};
} // namespace

TEST_F(NoiseAndGrain, WithoutANoiseTextureEveryFrameCopiesAndWarns)
{
    Effects::NoiseAndGrain* grain = NewGrain();
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(32, 32, crate);
    ASSERT_NE(source, nullptr);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    // Drops earlier output so that the count covers these two frames alone.
    m_Console.Text().clear();
    // Two frames show that the warning is repeated for each and not given just once.
    for (int frame = 0; frame < 2; ++frame)
    {
        const std::vector<BlitJournalEntry>& entries = Frame(grain, source, destination);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].kind, BlitJournalEntry::kBlit);
    }
    EXPECT_EQ(Occurrences(m_Console.Text(), kNoNoiseWarning), 2) << m_Console.Text();
    EXPECT_TRUE(grain->get_enabled());
    const ImageComparison comparison = CompareImages(crate, ReadBack(destination), 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
}

TEST_F(NoiseAndGrain, TheVectorsSentForColourAndMonochromeGrain)
{
    Effects::NoiseAndGrain* grain = NewGrain();
    grain->noiseTexture = ConstantNoise(0.5f);
    OrvixEngine::RenderTexture* source = NewTarget(64, 64);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
    grain->channelIntensities = OrvixEngine::Vector3{1.0f, 0.5f, 0.25f};
    grain->tiling = OrvixEngine::Vector3{32.0f, 48.0f, 64.0f};
    grain->monochromeTiling = 20.0f;
    grain->softness = 1.5f;
    grain->OnRenderImage(source, destination);
    // The effect writes the clamped value back into its public field, so the test reads the field
    // and not the material.
    EXPECT_EQ(grain->softness, 0.99f) << "clamped and stored";
    grain->softness = -1.0f;
    grain->OnRenderImage(source, destination);
    EXPECT_EQ(grain->softness, 0.0f);
    OrvixEngine::Material* material = grain->grainMaterial;
    // The three numbers are m, 1 / (1 - m) and -1 / m for a mid grey of 0.2. Multiplied by l - m
    // they give the weight of GrainWeightOf without a division: l = 0.1 gives -0.1 x -5 = 0.5.
    const Rgba mid = Vector(material, "_MidGreyParams");
    EXPECT_FLOAT_EQ(mid.r, 0.2f);
    EXPECT_FLOAT_EQ(mid.g, 1.25f);
    EXPECT_FLOAT_EQ(mid.b, -5.0f);
    EXPECT_EQ(mid.a, 0.0f);
    // These expected numbers rest on the effect's default intensities, which the test does not
    // set. Changing the defaults means changing them here.
    const Rgba intensities = Vector(material, "_GrainIntensities");
    EXPECT_FLOAT_EQ(intensities.r, 0.125f);
    EXPECT_FLOAT_EQ(intensities.g, 0.25f);
    EXPECT_FLOAT_EQ(intensities.b, 0.25f);
    EXPECT_EQ(intensities.a, 0.0f);
    const Rgba channels = Vector(material, "_ChannelIntensities");
    EXPECT_EQ(channels.g, 0.5f);
    EXPECT_EQ(channels.b, 0.25f);
    const Rgba tiling = Vector(material, "_NoiseTiling");
    EXPECT_EQ(tiling.r, 32.0f);
    EXPECT_EQ(tiling.b, 64.0f);
    EXPECT_EQ(tiling.a, 0.0f);
    // Wrap and filter modes are checked on the engine texture under the script object, which is
    // where the frame must have put them.
    const auto* noise = static_cast<const ::Texture*>(grain->noiseTexture->GetCachedPtr());
    EXPECT_EQ(noise->GetWrapMode(), static_cast<int>(OrvixEngine::TextureWrapMode::Repeat));
    EXPECT_EQ(noise->GetFilterMode(), grain->noiseFilterMode);

    // The same material serves the monochrome frame, so this also shows that the vectors are sent
    // anew: the channel intensities become 1 and monochromeTiling replaces the three tilings.
    grain->monochrome = true;
    grain->OnRenderImage(source, destination);
    EXPECT_EQ(Vector(material, "_ChannelIntensities").b, 1.0f);
    EXPECT_EQ(Vector(material, "_NoiseTiling").g, 20.0f);
}

TEST_F(NoiseAndGrain, TheGridTakesTwoRandomDrawsPerCellAtEachSize)
{
    Effects::NoiseAndGrain* grain = NewGrain();
    grain->noiseTexture = ConstantNoise(0.5f);
    const struct
    {
        int width;
        int height;
        // Cells are 64 pixels wide and high, and a partly covered one counts in full: 1080 / 64 =
        // 16.875 gives 17 rows, 720 / 64 = 11.25 gives 12.
        int quads;
    } cases[] = {{1920, 1080, 30 * 17}, {1280, 720, 20 * 12}, {64, 64, 1}};
    for (const auto& c : cases)
    {
        OrvixEngine::RenderTexture* source = NewTarget(c.width, c.height);
        OrvixEngine::RenderTexture* destination = NewTarget(c.width, c.height);
        const RandomState before = GetGlobalRandomState();
        grain->OnRenderImage(source, destination);
        const RandomState after = GetGlobalRandomState();
        // Rewinds to the state before the frame and repeats the expected number of draws, 2 x 510
        // = 1020 for the first case. Ending in the frame's final state shows that the effect drew
        // the same number.
        GetGlobalRandomState() = before;
        for (int draw = 0; draw < 2 * c.quads; ++draw)
            OrvixEngine::Random::Range(0.0f, 1.0f);
        EXPECT_TRUE(SameState(GetGlobalRandomState(), after)) << c.width << "x" << c.height;
    }
}

TEST_F(NoiseAndGrain, SoftnessHalfDrawsIntoAQuarterAndCompositesWithItsPass)
{
    OrvixEngine::RenderTexture* source = NewTarget(1280, 720);
    OrvixEngine::RenderTexture* destination = NewTarget(1280, 720);
    // The basic case must come first, as the raised caps last for the rest of the test.
    for (const bool advanced : {false, true})
    {
        if (advanced)
            SwitchComputeOn();
        // A new component for each case, so that no material made under the earlier caps is
        // carried over.
        Effects::NoiseAndGrain* grain = NewGrain();
        grain->noiseTexture = ConstantNoise(0.5f);
        grain->advancedGrain = true;
        grain->softness = 0.5f;
        const std::vector<BlitJournalEntry>& entries = Frame(grain, source, destination);
        // The grid's own drawing leaves no entry; the journal holds just the temporary, the
        // composite and the release.
        ASSERT_EQ(entries.size(), 3u) << "advanced " << advanced;
        EXPECT_EQ(entries[0].kind, BlitJournalEntry::kTempAcquired);
        // Half of each side, 1280 x 720 to 640 x 360, which makes a quarter of the pixels.
        EXPECT_EQ(entries[0].destinationWidth, 640);
        EXPECT_EQ(entries[0].destinationHeight, 360);
        EXPECT_EQ(entries[1].kind, BlitJournalEntry::kBlitMaterialPass);
        // The composite pass has a different index in each of the two shaders.
        EXPECT_EQ(entries[1].pass, advanced ? 4 : 1);
        EXPECT_EQ(entries[1].destination, destination->GetInstanceID());
        EXPECT_EQ(entries[2].kind, BlitJournalEntry::kTempReleased);
        // advancedGrain is true both times, yet the advanced material exists only with the raised
        // caps; otherwise the basic one does the work.
        EXPECT_EQ(OrvixEngine::Object::op_Implicit(grain->advancedGrainMaterial), advanced);
        OrvixEngine::Object::DestroyImmediate(grain);
    }
}

TEST_F(NoiseAndGrain, AConstantNoiseAddsItsWeightedGrainToEveryPixel)
{
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 64, crate);
    ASSERT_NE(source, nullptr);
    // Basic cases stand before advanced ones because SwitchComputeOn is not undone between them.
    // Softness needs no term in the reference, since flat noise stays flat when drawn small and
    // enlarged.
    const struct
    {
        bool advanced;
        bool monochrome;
        float softness;
    } cases[] = {{false, false, 0.0f},
                 {false, true, 0.5f},
                 {true, false, 0.0f},
                 {true, true, 0.0f},
                 {true, false, 0.25f}};
    for (const auto& c : cases)
    {
        if (c.advanced)
            SwitchComputeOn();
        Effects::NoiseAndGrain* grain = NewGrain();
        grain->noiseTexture = ConstantNoise(0.75f);
        grain->advancedGrain = c.advanced;
        grain->monochrome = c.monochrome;
        grain->softness = c.softness;
        // Dark and light intensities differ, so a weight taken from the wrong side of mid grey
        // changes the picture.
        grain->intensityScale = 0.5f;
        grain->darkIntensity = 0.6f;
        grain->lightIntensity = 0.3f;
        grain->midGrey = 0.35f;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 64);
        grain->OnRenderImage(source, destination);
        const float s = grain->intensityScale;
        const ReferenceImage expected =
            ReferenceImage::FromPass(128, 64,
                                     [&](Uv uv)
                                     {
                                         // Source and destination have the same size, so each
                                         // pixel depends on exactly one source texel.
                                         const Rgba c0 = crate.Sample(uv, SampleFilter::kNearest);
                                         const float w = GrainWeightOf(
                                             c0, grain->midGrey, grain->overallIntensity * s,
                                             grain->darkIntensity * s, grain->lightIntensity * s);
                                         // Noise is decoded from 0..1 to -1..1: 0.75 becomes 0.5,
                                         // so each colour channel gains half of the weight.
                                         const float g = (2.0f * 0.75f - 1.0f) * w;
                                         return Rgba{c0.r + g, c0.g + g, c0.b + g, c0.a};
                                     })
                .Quantized8();
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(kTolerance))
            << "advanced " << c.advanced << " monochrome " << c.monochrome << " softness "
            << c.softness << ": " << comparison.Describe();
        OrvixEngine::Object::DestroyImmediate(grain);
    }
}

TEST_F(NoiseAndGrain, EachCellShowsTheTexelAlignedWindowOfItsRandomDraws)
{
    Effects::NoiseAndGrain* grain = NewGrain();
    const ReferenceImage noise = IndexNoise();
    grain->noiseTexture = TextureFromImage(noise);
    // With this filter mode and a tiling of 1, each 64-pixel cell is expected to show one texel of
    // the noise as a flat colour.
    grain->noiseFilterMode = 0;
    grain->tiling = OrvixEngine::Vector3{1.0f, 1.0f, 1.0f};
    ReferenceImage crate;
    // 4 columns; rows of 64 pixels up to 192, the third past the top.
    OrvixEngine::RenderTexture* source = CrateTarget(256, 144, crate);
    ASSERT_NE(source, nullptr);
    OrvixEngine::RenderTexture* destination = NewTarget(256, 144);
    // Kept so that the frame's draws can be repeated afterwards; it must be read right before the
    // frame, with no draw between.
    const RandomState seeded = GetGlobalRandomState();
    grain->OnRenderImage(source, destination);
    GetGlobalRandomState() = seeded;
    constexpr int kColumns = 4;
    constexpr int kRows = 3;
    Rgba window[kColumns][kRows];
    // The replay must follow the effect's order: columns outside, rows inside, and the horizontal
    // draw before the vertical one. Any other order gives the right numbers to the wrong cells.
    for (int column = 0; column < kColumns; ++column)
        for (int row = 0; row < kRows; ++row)
        {
            const int i =
                static_cast<int>(std::floor(64.0f * OrvixEngine::Random::Range(0.0f, 1.0f)));
            const int j =
                static_cast<int>(std::floor(64.0f * OrvixEngine::Random::Range(0.0f, 1.0f)));
            // A draw of exactly 1 would give index 64, one past the last texel, so the index is
            // held at 63.
            window[column][row] = noise.At(std::min(i, 63), std::min(j, 63));
        }
    const float s = grain->intensityScale;
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            256, 144,
            [&](Uv uv)
            {
                const Rgba c = crate.Sample(uv, SampleFilter::kNearest);
                // Finds the cell from the pixel: at x = 100 the centre gives 100.5, cut to 100,
                // and 100 / 64 is column 1. The top row holds the remaining 144 - 128 = 16 pixels.
                const Rgba n = window[static_cast<int>(uv.u * 256.0f) / 64]
                                     [static_cast<int>(uv.v * 144.0f) / 64];
                const float w = GrainWeightOf(c, grain->midGrey, grain->overallIntensity * s,
                                              grain->darkIntensity * s, grain->lightIntensity * s);
                return Rgba{c.r + (2.0f * n.r - 1.0f) * w, c.g + (2.0f * n.g - 1.0f) * w,
                            c.b + (2.0f * n.b - 1.0f) * w, c.a};
            })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
}

// At 1920 x 1080: columns 64 pixels wide (steps of 1/30), rows 64 pixels
// high (steps of 0.0592593), the seventeenth reaching past the top edge;
// the centre of each cell, and the top row, show the cell's own window.
TEST_F(NoiseAndGrain, AtFullHdTheGridIsThirtyColumnsOfSeventeenRows)
{
    Effects::NoiseAndGrain* grain = NewGrain();
    const ReferenceImage noise = IndexNoise();
    grain->noiseTexture = TextureFromImage(noise);
    grain->noiseFilterMode = 0;
    grain->tiling = OrvixEngine::Vector3{1.0f, 1.0f, 1.0f};
    // On a flat source the grain weight is the same everywhere, so one w serves all cells and a
    // single pixel can stand for each.
    const Rgba grey{0.5f, 0.5f, 0.5f, 1.0f};
    OrvixEngine::RenderTexture* source = TargetFromImage(ReferenceImage(1920, 1080, grey));
    OrvixEngine::RenderTexture* destination = NewTarget(1920, 1080);
    const RandomState seeded = GetGlobalRandomState();
    grain->OnRenderImage(source, destination);
    GetGlobalRandomState() = seeded;
    const ReferenceImage drawn = ReadBack(destination);
    const float s = grain->intensityScale;
    const float w = GrainWeightOf(grey, grain->midGrey, grain->overallIntensity * s,
                                  grain->darkIntensity * s, grain->lightIntensity * s);
    const auto expectedAt = [&](Rgba n)
    {
        return Rgba{0.5f + (2.0f * n.r - 1.0f) * w, 0.5f + (2.0f * n.g - 1.0f) * w,
                    0.5f + (2.0f * n.b - 1.0f) * w, 1.0f};
    };
    // Leaves alpha out; the tolerance also takes up the rounding of the 8-bit target, as
    // expectedAt does not quantize.
    const auto near = [](Rgba x, Rgba y)
    {
        return std::fabs(x.r - y.r) <= kTolerance && std::fabs(x.g - y.g) <= kTolerance &&
               std::fabs(x.b - y.b) <= kTolerance;
    };
    // Repeats the draws in the order the effect makes them, column by column, so the loops must
    // not be swapped.
    for (int column = 0; column < 30; ++column)
        for (int row = 0; row < 17; ++row)
        {
            const int i =
                static_cast<int>(std::floor(64.0f * OrvixEngine::Random::Range(0.0f, 1.0f)));
            const int j =
                static_cast<int>(std::floor(64.0f * OrvixEngine::Random::Range(0.0f, 1.0f)));
            const Rgba expected = expectedAt(noise.At(std::min(i, 63), std::min(j, 63)));
            const int x = column * 64 + 32;
            // The last row's centre lies at 16 x 64 + 32 = 1056, still inside the image although
            // the cell itself reaches past the top.
            const int y = std::min(row * 64 + 32, 1079);
            EXPECT_TRUE(near(expected, drawn.At(x, y))) << "cell " << column << "," << row;
            if (row == 16)
            {
                // Pixel row 1079 is the last one; checking it shows that the seventeenth row of
                // cells covers the image up to its edge.
                EXPECT_TRUE(near(expected, drawn.At(x, 1079))) << "the top row, column " << column;
            }
        }
}

TEST_F(NoiseAndScratches, TheFrameIsTheGrainAndScratchOfTheVectorsItSent)
{
    // The scales below are worked out for this screen, so a screen of another width left by
    // another test stops the test here.
    ASSERT_EQ(OrvixEngine::Screen::get_width(), kScreenWidth);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(80, 60, crate);
    ASSERT_NE(source, nullptr);
    for (const bool monochrome : {true, false})
    {
        Effects::NoiseAndScratches* scratches = NewScratches();
        // Called by hand before the first frame; it checks the shaders and may switch the effect
        // off.
        scratches->Start();
        scratches->monochrome = monochrome;
        scratches->grainCellSize = 4.0f;
        OrvixEngine::RenderTexture* destination = NewTarget(80, 60);
        scratches->OnRenderImage(source, destination);
        OrvixEngine::Material* material = scratches->PickMaterial();
        EXPECT_EQ(material, monochrome ? scratches->basicMaterial : scratches->colourMaterial);
        // The offsets and intensities are random, so they are read back and fed to the reference
        // instead of being predicted.
        const Rgba g = Vector(material, "_GrainOffsetScale");
        const Rgba sc = Vector(material, "_ScratchOffsetScale");
        const Rgba intensity = Vector(material, "_Intensity");
        // Screen size over texture size over cell size: 320 / 32 / 4 = 2.5 across and 240 / 16 / 4
        // = 3.75 up. The 80 x 60 target plays no part.
        EXPECT_FLOAT_EQ(g.b, 320.0f / 32.0f / 4.0f);
        EXPECT_FLOAT_EQ(g.a, 240.0f / 16.0f / 4.0f);
        // The scratch scale has no cell size: 320 / 24 is about 13.33 across, and 240 / 24 = 10
        // up.
        EXPECT_FLOAT_EQ(sc.b, 320.0f / 24.0f);
        EXPECT_FLOAT_EQ(sc.a, 240.0f / 24.0f);
        // The jitter is added to the stored scratch position for the frame, so the sent offset
        // lies between scratchX and scratchX + scratchJitter.
        EXPECT_GE(sc.r, scratches->scratchX);
        EXPECT_LE(sc.r, scratches->scratchX + scratches->scratchJitter);
        // The bounds are those of the effect's default settings, which this test leaves unchanged.
        EXPECT_TRUE(intensity.r >= 0.1f && intensity.r <= 0.2f) << intensity.r;
        EXPECT_TRUE(intensity.g >= 0.05f && intensity.g <= 0.25f) << intensity.g;
        const ReferenceImage expected =
            ReferenceImage::FromPass(
                80, 60,
                [&](Uv uv)
                {
                    const Rgba c = crate.Sample(uv, SampleFilter::kNearest);
                    const Rgba gs = m_Grain.Sample({uv.u * g.b + g.r, uv.v * g.a + g.g},
                                                   SampleFilter::kBilinear, SampleWrap::kRepeat);
                    const Rgba ss = m_Scratch.Sample({uv.u * sc.b + sc.r, uv.v * sc.a + sc.g},
                                                     SampleFilter::kBilinear, SampleWrap::kRepeat);
                    // The scratch is taken from red alone and added equally to all three channels,
                    // in both modes.
                    const float scratch = (2.0f * ss.r - 1.0f) * intensity.g;
                    Rgba out = c;
                    for (int ch = 0; ch < 3; ++ch)
                        out[ch] = c[ch] +
                                  (2.0f * (monochrome ? gs.r : gs[ch]) - 1.0f) * intensity.r +
                                  scratch;
                    return out;
                })
                .Quantized8();
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(kTolerance))
            << "monochrome " << monochrome << ": " << comparison.Describe();
        OrvixEngine::Object::DestroyImmediate(scratches);
    }
}

TEST_F(NoiseAndScratches, TheScratchMovesExactlyWhenItsTimerRunsOut)
{
    Effects::NoiseAndScratches* scratches = NewScratches();
    scratches->Start();
    // Below the allowed range on purpose: the first frame raises it to 1, which the interval bound
    // and the check after the loop rely on.
    scratches->scratchRate = 0.0f;
    OrvixEngine::RenderTexture* source = NewTarget(32, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    // A fixed seed gives the same intervals in each run, so the number of moves counted below does
    // not vary.
    GetGlobalRandomState() = RandomState{{11u, 22u, 33u, 44u}};
    int moves = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        Step(0.05);
        const float dt = OrvixEngine::Time::get_deltaTime();
        // The timer and position are read before the frame, because the effect decides by the time
        // left from the frame before and then overwrites all three.
        const float timeLeft = scratches->scratchTimeLeft;
        const float x = scratches->scratchX;
        const float y = scratches->scratchY;
        scratches->OnRenderImage(source, destination);
        const bool due = timeLeft <= 0.0f;
        // Tests both directions: the scratch must move when the timer has run out and must stay
        // where it is otherwise.
        EXPECT_EQ(due, scratches->scratchX != x || scratches->scratchY != y) << "frame " << frame;
        if (due)
        {
            ++moves;
            // The frame that picks a new interval also takes its own delta from it, so dt is added
            // back. An interval of 0.3 with a step of 0.05 is stored as 0.25.
            const float interval = scratches->scratchTimeLeft + dt;
            EXPECT_GE(interval, 0.0f);
            EXPECT_LE(interval, 2.0f) << "rate 1: intervals of up to 2 s";
        }
        else
            EXPECT_FLOAT_EQ(scratches->scratchTimeLeft, timeLeft - dt);
    }
    EXPECT_EQ(scratches->scratchRate, 1.0f) << "clamped and stored";
    // Sixty steps of 0.05 make 3 seconds: the scratch has to move more than once, but not in each
    // frame.
    EXPECT_GT(moves, 1);
    EXPECT_LT(moves, 60);
}

TEST_F(NoiseAndScratches, SettingsAreClampedAndStored)
{
    Effects::NoiseAndScratches* scratches = NewScratches();
    // Each setting starts outside its range, and ClampSettings is called directly, so no frame or
    // material is involved.
    scratches->grainMin = -1.0f;
    scratches->grainMax = 9.0f;
    scratches->grainCellSize = 0.0f;
    scratches->scratchMin = -2.0f;
    scratches->scratchMax = 6.0f;
    scratches->scratchRate = 45.0f;
    scratches->scratchJitter = 3.0f;
    scratches->ClampSettings();
    EXPECT_EQ(scratches->grainMin, 0.0f);
    EXPECT_EQ(scratches->grainMax, 5.0f);
    // The lower limit stays above zero because the grain scale is divided by the cell size.
    EXPECT_FLOAT_EQ(scratches->grainCellSize, 0.1f);
    EXPECT_EQ(scratches->scratchMin, 0.0f);
    EXPECT_EQ(scratches->scratchMax, 5.0f);
    EXPECT_EQ(scratches->scratchRate, 30.0f);
    EXPECT_EQ(scratches->scratchJitter, 1.0f);
}

TEST_F(NoiseAndScratches, StartSwitchesOffWithoutShadersAndFallsBackWithoutColour)
{
    const std::string notice =
        "NoiseAndScratches needs both of its shaders set; it is switched off.";
    for (const bool basicMissing : {true, false})
    {
        Effects::NoiseAndScratches* scratches = NewScratches();
        (basicMissing ? scratches->basicShader : scratches->colourShader) = nullptr;
        // Cleared for each case, so that the count of one belongs to this Start alone.
        m_Console.Text().clear();
        scratches->Start();
        EXPECT_FALSE(scratches->get_enabled());
        EXPECT_EQ(Occurrences(m_Console.Text(), notice), 1) << m_Console.Text();
        OrvixEngine::Object::DestroyImmediate(scratches);
    }
    {
        Effects::NoiseAndScratches* scratches = NewScratches();
        // A shader that is set but unsupported also switches the effect off when it is the basic
        // one, as nothing is left to fall back to.
        scratches->basicShader = UnsupportedShader();
        scratches->Start();
        EXPECT_FALSE(scratches->get_enabled());
        OrvixEngine::Object::DestroyImmediate(scratches);
    }
    Effects::NoiseAndScratches* scratches = NewScratches();
    scratches->colourShader = UnsupportedShader();
    // Asks for colour, so that a frame drawn with the basic material proves the fallback and not
    // the setting.
    scratches->monochrome = false;
    scratches->Start();
    EXPECT_TRUE(scratches->get_enabled());
    EXPECT_TRUE(scratches->colourFallback);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(32, 32, crate);
    ASSERT_NE(source, nullptr);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    const std::vector<BlitJournalEntry>& entries = Frame(scratches, source, destination);
    ASSERT_EQ(entries.size(), 1u);
    // One entry means that the frame was a single blit, and its material id shows which shader
    // drew it.
    EXPECT_EQ(entries[0].material, scratches->basicMaterial->GetInstanceID());
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(scratches->colourMaterial));
    // Expects a difference from the source: a plain copy would match it and hide a fallback that
    // draws nothing.
    EXPECT_FALSE(CompareImages(crate, ReadBack(destination), 3).Within(kTolerance))
        << "the grain still shows";
    // Disabling must free the material at once; the check converts the object to a bool, which is
    // false for a destroyed one.
    scratches->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(scratches->basicMaterial)) << "freed on disable";
}
