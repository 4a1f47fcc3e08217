// Antialiasing on Mesa: the blit pattern of each mode from the blit
// journal, the source's anisotropic level, every material prepared each
// frame, the support rule of the mode-5 shader, and every mode's pixels
// over an aliased edge image and over the crate against the filters'
// formulas.
#include "Scripts/Game/ImageEffects/Lens/Antialiasing.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Scripts/Game/ImageEffects/LensReference.h"
#include "tests/Scripts/Game/ImageEffects/LensTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Runs the effect on small render targets and checks it two ways: the blits it issues, recorded in
// the fixture's journal and turned into short strings, and the pixels it draws, read back and
// compared with images computed on the CPU. The tests get the effect from NewAntialiasing, which
// fills its seven shader fields from this table, so entry n must be the shader of mode n. They
// then set the mode and render, directly or through the journal helpers. Settings stay on the
// effect between frames, so the loops set the mode and both alternate flags each time round.
constexpr const char* kModeShaders[7] = {
    "ImageEffects/Antialiasing/EdgeBlur",     "ImageEffects/Antialiasing/LumaEdge",
    "ImageEffects/Antialiasing/TwoTap",       "ImageEffects/Antialiasing/FourTap",
    "ImageEffects/Antialiasing/NormalFilter", "ImageEffects/Antialiasing/CrossBlend",
    "ImageEffects/Antialiasing/EdgeAlpha"};

// A hard edge at 30 degrees (dark below, light above) crossed by a
// one-pixel vertical line, 64 x 64, as an 8-bit texture holds it.
ReferenceImage AliasedImage()
{
    ReferenceImage image(64, 64);
    const float slope = std::tan(30.0f * 3.14159265f / 180.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The limit rises by about 0.577 per column: in column 0 the light side starts at y =
            // 13, and in column 30, where the limit is about 29.3, at y = 30. The uneven steps
            // between are the jagged edge the filters act on.
            const bool above = static_cast<float>(y) > 12.0f + slope * static_cast<float>(x);
            image.At(x, y) = above ? Rgba{0.9f, 0.85f, 0.7f, 1.0f} : Rgba{0.1f, 0.15f, 0.3f, 1.0f};
            // Written after the edge colour, so the line replaces both sides of the edge in column
            // 40.
            if (x == 40)
                image.At(x, y) = Rgba{0.95f, 0.2f, 0.1f, 1.0f};
        }
    // Rounding here lets the target made from this image and the CPU reference start from the same
    // texel values.
    return image.Quantized8();
}

// Per pixel, whichever of the two references is nearer the drawn image: a
// pixel passes when it matches one side of a decision its filtered reads
// put within reach of the threshold.
ReferenceImage NearerOf(const ReferenceImage& low, const ReferenceImage& high,
                        const ReferenceImage& drawn)
{
    // Starting from the low reference means a pixel equally far from both keeps it.
    ReferenceImage picked = low;
    for (int y = 0; y < low.Height(); ++y)
        for (int x = 0; x < low.Width(); ++x)
        {
            float lowOff = 0.0f;
            float highOff = 0.0f;
            for (int ch = 0; ch < 3; ++ch)
            {
                // A pixel's distance is its largest error over the three colour channels; alpha
                // plays no part in the choice.
                lowOff = std::max(lowOff, std::fabs(low.At(x, y)[ch] - drawn.At(x, y)[ch]));
                highOff = std::max(highOff, std::fabs(high.At(x, y)[ch] - drawn.At(x, y)[ch]));
            }
            // The whole pixel comes from one reference, so the channels of two different decisions
            // are not mixed. With 0.2 in low, 0.6 in high and 0.59 drawn, the distances are 0.39
            // and 0.01 and high is taken. A drawn value far from both still shows up as an error
            // in the comparison that follows.
            if (highOff < lowOff)
                picked.At(x, y) = high.At(x, y);
        }
    return picked;
}

class Antialiasing : public EffectWorld
{
protected:
    void TearDown() override
    {
        // The journal is a member of this fixture, so it is detached before the fixture goes away,
        // even when a failed assertion ended the test early.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    Effects::Antialiasing* NewAntialiasing()
    {
        auto* aa = AddEffect<Effects::Antialiasing>();
        // Addresses of the fields in mode order, so that the loop can pair each one with the
        // shader name at the same index.
        OrvixEngine::Shader** fields[7] = {&aa->mode0Shader, &aa->mode1Shader, &aa->mode2Shader,
                                           &aa->mode3Shader, &aa->mode4Shader, &aa->mode5Shader,
                                           &aa->mode6Shader};
        for (int mode = 0; mode < 7; ++mode)
            *fields[mode] = EffectShader(kModeShaders[mode]);
        return aa;
    }

    // The frame's journal.
    const std::vector<BlitJournalEntry>& Frame(Effects::Antialiasing* aa,
                                               OrvixEngine::RenderTexture* source,
                                               OrvixEngine::RenderTexture* destination)
    {
        return JournalFrame(m_Journal, aa, source, destination);
    }

    // The frame as words: "copy", "pass N WxH" per material blit, "temp WxH"
    // and "release".
    std::string Words(Effects::Antialiasing* aa, OrvixEngine::RenderTexture* source,
                      OrvixEngine::RenderTexture* destination)
    {
        std::string words;
        for (const BlitJournalEntry& e : Frame(aa, source, destination))
        {
            std::string word;
            const std::string size =
                std::to_string(e.destinationWidth) + "x" + std::to_string(e.destinationHeight);
            switch (e.kind)
            {
            case BlitJournalEntry::kBlit:
                word = "copy";
                break;
            case BlitJournalEntry::kBlitMaterialPass:
                // The pass number is printed as recorded, which keeps -1 distinct from an explicit
                // pass 0 in the expected strings.
                word = "pass " + std::to_string(e.pass) + " " + size;
                break;
            case BlitJournalEntry::kTempAcquired:
                word = "temp " + size;
                break;
            case BlitJournalEntry::kTempReleased:
                word = "release";
                break;
            default:
                // An unexpected kind of entry becomes a word that no expected string contains, so
                // it fails the comparison instead of being dropped.
                word = "other";
                break;
            }
            words += (words.empty() ? "" : ", ") + word;
        }
        return words;
    }

    BlitJournal m_Journal;
};
} // namespace

TEST_F(Antialiasing, EachModeDrawsItsBlitPatternAndOthersCopy)
{
    Effects::Antialiasing* aa = NewAntialiasing();
    // Width and height differ so that swapping them would show in the sizes.
    OrvixEngine::RenderTexture* source = NewTarget(48, 40);
    OrvixEngine::RenderTexture* destination = NewTarget(48, 40);
    const struct
    {
        int mode;
        bool alt;
        const char* words;
    } cases[] = {
        {0, false, "pass -1 48x40"},
        {1, false, "pass -1 48x40"},
        {2, false, "pass -1 48x40"},
        {3, false, "pass -1 48x40"},
        {4, false, "pass 0 48x40"},
        {4, true, "pass 1 48x40"},
        {5, false, "pass -1 48x40"},
        // A temporary of exactly the source's size, released after pass 1.
        {6, false, "temp 48x40, pass 0 48x40, pass 1 48x40, release"},
        {6, true, "temp 48x40, pass 0 48x40, pass 2 48x40, release"},
        {7, false, "copy"},
        {-1, false, "copy"},
    };
    for (const auto& c : cases)
    {
        aa->mode = c.mode;
        // One column drives both flags. Only the rows for modes 4 and 6 set it to true.
        aa->mode4AltPass = c.alt;
        aa->mode6AltPass = c.alt;
        EXPECT_EQ(Words(aa, source, destination), c.words) << "mode " << c.mode << " alt " << c.alt;
        // Holds for modes 7 and -1 as well: a mode without a filter copies the frame but does not
        // switch the effect off.
        EXPECT_TRUE(aa->get_enabled());
    }
    // Mode 6's first blit goes into the temporary, its second from it.
    aa->mode = 6;
    // The alternate flags are still false from the last table row, so the entries are the acquire,
    // pass 0, pass 1 and the release, in that order.
    const std::vector<BlitJournalEntry>& entries = Frame(aa, source, destination);
    // Ends the test here if the count differs, because the lines below index all four entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].destination, entries[0].destination);
    EXPECT_EQ(entries[2].source, entries[0].destination);
    // Acquire and release both carry the temporary's id as their destination, so equal ids mean
    // that the one taken is the one given back.
    EXPECT_EQ(entries[3].destination, entries[0].destination);
    EXPECT_EQ(entries[0].depthBits, 0);
}

TEST_F(Antialiasing, EveryMaterialIsPreparedEachFrameAndModeTwoLeavesTheSourceLevelZero)
{
    Effects::Antialiasing* aa = NewAntialiasing();
    OrvixEngine::RenderTexture* source = NewTarget(32, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    aa->mode = 3;
    aa->OnRenderImage(source, destination);
    // A single frame in mode 3 has to fill all seven fields. The pointers are kept so that later
    // frames can be checked for reusing the same objects.
    OrvixEngine::Material* materials[7] = {aa->mode0Material, aa->mode1Material, aa->mode2Material,
                                           aa->mode3Material, aa->mode4Material, aa->mode5Material,
                                           aa->mode6Material};
    for (int mode = 0; mode < 7; ++mode)
        EXPECT_TRUE(OrvixEngine::Object::op_Implicit(materials[mode])) << "mode " << mode;
    // Switching modes uses the materials already made.
    aa->mode = 2;
    // Starts from a nonzero level, so the zero expected below has to come from the mode-2 frame.
    source->set_anisoLevel(3);
    aa->OnRenderImage(source, destination);
    // Equal pointers show that the second frame kept the materials, both the one it drew with and
    // one it did not use.
    EXPECT_EQ(aa->mode2Material, materials[2]);
    EXPECT_EQ(aa->mode6Material, materials[6]);
    EXPECT_EQ(source->get_anisoLevel(), 0);
    EXPECT_EQ(aa->CurrentMaterial(), materials[2]);
    aa->mode = 9;
    EXPECT_EQ(aa->CurrentMaterial(), nullptr);
}

TEST_F(Antialiasing, OnlyTheModeFiveShaderDecidesSupport)
{
    OrvixEngine::RenderTexture* source = NewTarget(32, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    const std::string warning = "is disabled: this device cannot run it.";
    {
        Effects::Antialiasing* aa = NewAntialiasing();
        // Swapped before the first frame, because a material that has already been made is used
        // again.
        aa->mode2Shader = UnsupportedShader();
        aa->mode = 2;
        // Emptied first so that the search below sees only what this frame reports.
        m_Console.Text().clear();
        EXPECT_EQ(Words(aa, source, destination), "copy");
        EXPECT_EQ(aa->mode2Material, nullptr);
        EXPECT_TRUE(aa->get_enabled());
        EXPECT_TRUE(aa->supported);
        EXPECT_EQ(m_Console.Text().find(warning), std::string::npos) << m_Console.Text();
        // Same effect, right after the frame that could not use mode 2: the failure must not carry
        // over to a mode whose shader works.
        aa->mode = 3;
        EXPECT_EQ(Words(aa, source, destination), "pass -1 32x32") << "other modes still run";
        OrvixEngine::Object::DestroyImmediate(aa);
    }
    // A null mode-5 shader and an unsupported one must have the same outcome.
    for (const bool missing : {false, true})
    {
        Effects::Antialiasing* aa = NewAntialiasing();
        aa->mode5Shader = missing ? nullptr : UnsupportedShader();
        // Mode 3 has a usable shader here, so the copy and the switching off are due to the mode-5
        // shader, although that mode is not selected.
        aa->mode = 3;
        m_Console.Text().clear();
        EXPECT_EQ(Words(aa, source, destination), "copy") << "missing " << missing;
        EXPECT_FALSE(aa->get_enabled());
        EXPECT_FALSE(aa->supported);
        EXPECT_NE(m_Console.Text().find(warning), std::string::npos) << m_Console.Text();
        OrvixEngine::Object::DestroyImmediate(aa);
    }
}

TEST_F(Antialiasing, EveryModesPixelsMatchItsFilterOverAnEdgeAndTheCrate)
{
    Effects::Antialiasing* aa = NewAntialiasing();
    aa->mode1ParamA = 0.04f;
    aa->mode1ParamC = 3.0f;
    aa->mode4ParamA = 0.25f;
    aa->mode4ParamB = 12.0f;
    ReferenceImage crate;
    OrvixEngine::RenderTexture* crateSource = CrateTarget(64, 64, crate);
    ASSERT_NE(crateSource, nullptr);
    const ReferenceImage aliased = AliasedImage();
    OrvixEngine::RenderTexture* aliasedSource = TargetFromImage(aliased);
    // Copied from the effect after the assignments above, so the reference uses the same numbers,
    // including mode1ParamB, which keeps the effect's own value.
    const AntialiasingParams params{aa->mode1ParamA, aa->mode1ParamB, aa->mode1ParamC,
                                    aa->mode4ParamA, aa->mode4ParamB};
    const struct
    {
        const char* name;
        // Held by reference, so both images must outlive the loop; the lambdas below read them
        // through it.
        const ReferenceImage& image;
        OrvixEngine::RenderTexture* source;
    } inputs[] = {{"aliased", aliased, aliasedSource}, {"crate", crate, crateSource}};
    for (const auto& input : inputs)
        for (int mode = 0; mode < 7; ++mode)
            for (const bool alt : {false, true})
            {
                // Only modes 4 and 6 have an alternate pass. Skipping the rest leaves nine
                // combinations for each input.
                if (alt && mode != 4 && mode != 6)
                    continue;
                aa->mode = mode;
                aa->mode4AltPass = alt;
                aa->mode6AltPass = alt;
                OrvixEngine::RenderTexture* destination = NewTarget(64, 64);
                aa->OnRenderImage(input.source, destination);
                // Only mode 4 chooses its pass here. Mode 6 starts with pass 0 whatever the flag,
                // and its second pass is chosen further down.
                const int pass = mode == 4 && alt ? 1 : 0;
                // Computes the expected image with the filters' bias set to the given value,
                // rounded to 8 bits before it is compared with the pixels read back.
                const auto reference = [&](float bias)
                {
                    AntialiasingParams biased = params;
                    biased.bias = bias;
                    ReferenceImage image =
                        ReferenceImage::FromPass(
                            64, 64,
                            [&](Uv uv) { return AntialiasOf(input.image, uv, mode, pass, biased); })
                            .Quantized8();
                    // Mode 6 needs a second pass over the rounded first result: pass 2 with the
                    // alternate flag and pass 1 without, the same pair as in the blit test above.
                    if (mode != 6)
                        return image;
                    // Through the 8-bit temporary: the edge alpha, then the
                    // blend or the alpha view.
                    return ReferenceImage::FromPass(
                               64, 64,
                               [&](Uv uv)
                               { return AntialiasOf(image, uv, 6, alt ? 2 : 1, biased); })
                        .Quantized8();
                };
                // The device's bilinear reads weigh a neighbour in by up to a
                // 256th: decisions within that of their threshold may go
                // either way.
                const ReferenceImage drawn = ReadBack(destination);
                // The two references are computed about 0.0039 to either side. Where no decision
                // is that close they agree, and the choice between them changes nothing.
                const ReferenceImage expected =
                    NearerOf(reference(-1.0f / 256.0f), reference(1.0f / 256.0f), drawn);
                const ImageComparison comparison = CompareImages(expected, drawn, 3);
                EXPECT_TRUE(comparison.Within(kTolerance))
                    << input.name << " mode " << mode << " alt " << alt << ": "
                    << comparison.Describe();
                // The filter changes the aliased image somewhere.
                if (input.source == aliasedSource && mode != 6)
                {
                    // Guards against a false match: a shader and a reference that both handed the
                    // source through would agree with each other above.
                    EXPECT_FALSE(
                        CompareImages(aliased, ReadBack(destination), 3).Within(kTolerance))
                        << "mode " << mode << " alt " << alt;
                }
            }
}
