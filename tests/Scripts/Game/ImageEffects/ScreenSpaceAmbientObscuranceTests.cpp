// Ambient obscurance: the blit chain at each working size, what it sends
// from the projection and the screen, and the frame over a box standing on a
// receding floor against the obscurance, blur and composite written out here
// from the view-space positions the depth gives.
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientObscurance.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Scripts/Game/ImageEffects/DepthEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"
#include "tests/Support/SizedScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace EffectTests;
using namespace DepthEffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Checks the effect in two ways: a blit journal records which material passes ran, at which sizes
// and between which targets, and a pixel test compares a drawn frame with the same steps computed
// on the CPU. The fixture supplies a screen when none exists, because the projection terms are
// taken over the screen's size. In the pixel test the camera, the depth texture and the built-in
// shader vectors must all be set before OnRenderImage, and the reference reads the same values.
constexpr int kAoSize = 64;
// Three 8-bit steps and a little float slack, about 0.0118. Occlusion, both blurs and the
// composite are each rounded to 8 bits, so small differences can add up along the chain.
constexpr float kObscuranceTolerance = 3.0f / 255.0f + 1e-5f;

// Adds a screen to EffectWorld where needed and remembers whether it did, so that TearDown
// releases only a screen manager made here.
class ObscuranceWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        EffectWorld::SetUp();
        // Without a device no screen is made and m_OwnsScreen stays false, so TearDown leaves the
        // screen manager alone.
        if (!HasDevice())
            return;
        if (GetScreenManager() == nullptr)
        {
            InitScreenManager(std::make_unique<SizedScreen>(kAoSize, kAoSize));
            m_OwnsScreen = true;
        }
    }
    void TearDown() override
    {
        // The journal is a local variable of the test, so the global pointer to it must not
        // outlive the test, however the test ended.
        SetBlitJournal(nullptr);
        if (m_OwnsScreen)
            ReleaseScreenManager();
        EffectWorld::TearDown();
    }

    Effects::ScreenSpaceAmbientObscurance* NewObscurance()
    {
        // The shader has to be assigned before PrepareResources or OnRenderImage, since the
        // material is built from it.
        auto* obscurance = AddEffect<Effects::ScreenSpaceAmbientObscurance>();
        obscurance->obscuranceShader = EffectShader("ImageEffects/Depth/Obscurance");
        return obscurance;
    }

    bool m_OwnsScreen = false;
};

using ScreenSpaceAmbientObscurance = ObscuranceWorld;

// Joins the pass numbers of the material blits into one string, such as 04112, which is readable
// while pass numbers have one digit. Other journal entries are skipped, so an index into blits
// counts material passes only. Entries are appended, so the caller passes an empty vector.
std::string PassesOf(const BlitJournal& journal, std::vector<BlitJournalEntry>* blits = nullptr)
{
    std::string passes;
    for (const BlitJournalEntry& entry : journal.entries)
        if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
        {
            passes += std::to_string(entry.pass);
            if (blits != nullptr)
                blits->push_back(entry);
        }
    return passes;
}
} // namespace

TEST_F(ScreenSpaceAmbientObscurance, HalfSizeOcclusionIsUpsampledBeforeTheBlurRounds)
{
    auto* obscurance = NewObscurance();
    // The defaults are read before the test changes any field; blurIterations and blurStep keep
    // theirs for the frame below.
    EXPECT_EQ(obscurance->intensity, 0.5f);
    EXPECT_EQ(obscurance->radius, 0.2f);
    EXPECT_EQ(obscurance->blurIterations, 1);
    EXPECT_EQ(obscurance->blurStep, 1.25f);
    EXPECT_EQ(obscurance->downsample, 0);
    obscurance->downsample = 1;
    obscurance->radius = 0.5f;
    OrvixEngine::RenderTexture* source = NewTarget(1280, 720);
    OrvixEngine::RenderTexture* destination = NewTarget(1280, 720);
    BlitJournal journal;
    SetBlitJournal(&journal);
    obscurance->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    std::vector<BlitJournalEntry> blits;
    // Pass 0 draws the occlusion at half size, pass 4 brings it to full size, pass 1 runs twice
    // for the single blur round, and pass 2 composites.
    EXPECT_EQ(PassesOf(journal, &blits), "04112") << m_Console.Text();
    ASSERT_EQ(blits.size(), 5u);
    EXPECT_EQ(blits[0].destinationWidth, 640);
    EXPECT_EQ(blits[0].destinationHeight, 360);
    // The upsampling pass reads the 640-wide image and writes the full 1280 x 720, so both blur
    // passes after it work at full size.
    EXPECT_EQ(blits[1].sourceWidth, 640);
    EXPECT_EQ(blits[1].destinationWidth, 1280);
    EXPECT_EQ(blits[1].destinationHeight, 720);
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_EQ(blits[i].destinationWidth, 1280);
    EXPECT_EQ(blits[4].source, source->GetInstanceID());
    EXPECT_EQ(blits[4].destination, destination->GetInstanceID());
    // The material keeps the value of the last blur pass, so a vertical axis here shows that the
    // horizontal pass came first.
    EXPECT_EQ(MaterialVector(obscurance->obscuranceMaterial, "_BlurAxis"), Vector4f(0, 1, 0, 0));
    EXPECT_EQ(MaterialFloat(obscurance->obscuranceMaterial, "_Radius"), 0.5f);
    EXPECT_EQ(MaterialFloat(obscurance->obscuranceMaterial, "_RadiusSquared"), 0.25f);
    EXPECT_EQ(MaterialFloat(obscurance->obscuranceMaterial, "_BlurStep"), 1.25f);
    // The projection's terms over the screen's size, not the source's.
    const float screenWidth = static_cast<float>(OrvixEngine::Screen::get_width());
    const float screenHeight = static_cast<float>(OrvixEngine::Screen::get_height());
    // The source is 1280 wide. On a screen of the same width the checks below could not tell which
    // of the two sizes was used.
    ASSERT_LT(screenWidth, 1280.0f);
    const OrvixEngine::Matrix4x4 p = EffectCamera()->get_projectionMatrix();
    const Vector4f info = MaterialVector(obscurance->obscuranceMaterial, "_ProjectionInfo");
    // x and y scale a pixel position, z and w shift it. With e20 at 0, pixel 0 gives 1 / e00 and
    // pixel screenWidth gives -2 / e00 + 1 / e00 = -1 / e00, the two edges of the view at eye
    // depth 1 before the sign is turned.
    EXPECT_FLOAT_EQ(info.x, -2.0f / (screenWidth * p.e00));
    EXPECT_FLOAT_EQ(info.y, -2.0f / (screenHeight * p.e11));
    EXPECT_FLOAT_EQ(info.z, (1.0f - p.e20) / p.e00);
    EXPECT_FLOAT_EQ(info.w, (1.0f + p.e21) / p.e11);
}

TEST_F(ScreenSpaceAmbientObscurance, NoBlurRoundsCompositeTheOcclusionImageItself)
{
    auto* obscurance = NewObscurance();
    obscurance->blurIterations = 0;
    OrvixEngine::RenderTexture* source = NewTarget(32, 16);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 16);
    BlitJournal journal;
    SetBlitJournal(&journal);
    obscurance->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    std::vector<BlitJournalEntry> blits;
    // downsample is still 0, so no upsampling pass runs either: the occlusion goes straight into
    // the composite.
    EXPECT_EQ(PassesOf(journal, &blits), "02");
    ASSERT_EQ(blits.size(), 2u);
    // The binding outlives the frame, so it can be read from the native material now. This has to
    // come before the effect is disabled below, which sets obscuranceMaterial to null.
    auto* composite = static_cast<Orvix::Material*>(obscurance->obscuranceMaterial->GetCachedPtr());
    const ::Texture* image = composite->GetTexture(GetPropertyNameID("_ObscuranceImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetInstanceID(), blits[0].destination);
    EXPECT_EQ(blits[0].destinationWidth, 32);
    // Disabling drops the material.
    obscurance->set_enabled(false);
    EXPECT_EQ(obscurance->obscuranceMaterial, nullptr);
}

// A box standing on a floor that recedes to the top of the view, its depth
// filtered so the floor is a plane between texel centres: the crease at the
// box's foot darkens, the open floor stays lit.
TEST_F(ScreenSpaceAmbientObscurance, TheFrameIsTheReferenceObscuranceOfABoxOnAFloor)
{
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(kAoSize, kAoSize, image);
    ASSERT_NE(source, nullptr);
    auto* obscurance = NewObscurance();
    obscurance->intensity = 1.5f;
    obscurance->radius = 2.0f;
    obscurance->blurIterations = 1;
    obscurance->blurStep = 1.0f;
    ReferenceImage random(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Spreads the turns unevenly over the tile and keeps them below one full turn: at x =
            // 3, y = 2 the sum is 31, 31 % 16 = 15, and r = 0.9375.
            const float r = static_cast<float>((x * 7 + y * 5) % 16) / 16.0f;
            random.At(x, y) = Rgba{r, r, r, 1.0f};
        }
    // Rounded before the texture is made, so the shader and the reference start from the same
    // values.
    random = random.Quantized8();
    obscurance->randomTexture = TextureFromImage(random, OrvixEngine::FilterMode::Point,
                                                 OrvixEngine::TextureWrapMode::Repeat);
    // Makes the material ahead of the frame, because the depth texture is bound to it below.
    ASSERT_TRUE(obscurance->PrepareResources());

    const float nearPlane = 0.3f;
    const float farPlane = 20.0f;
    // The clip planes must be set before the projection matrix is read, and must agree with the
    // ones that zb is built from.
    EffectCamera()->set_nearClipPlane(nearPlane);
    EffectCamera()->set_farClipPlane(farPlane);
    float zb[4];
    ZBufferParamsFor(nearPlane, farPlane, zb);
    // Eye depth: the floor from 1.5 at the bottom row to 4 at the top, the
    // box a wall at 2.5 over the middle columns, standing on the floor.
    ReferenceImage depth(kAoSize, kAoSize);
    for (int y = 0; y < kAoSize; ++y)
        for (int x = 0; x < kAoSize; ++x)
        {
            // 1 / eye falls evenly with y, which is how a flat floor looks in perspective: 1.5 at
            // y = 0, and 1.5 / 0.375 = 4 where y would reach 64.
            const float floorEye = 1.5f / (1.0f - 0.625f * static_cast<float>(y) / kAoSize);
            // The wall shows only where the floor would lie behind it. floorEye passes 2.5 from
            // row 41 on, so the box covers rows 41 to 51 and columns 20 to 43, with its foot at
            // row 41.
            const float eye = x >= 20 && x < 44 && floorEye > 2.5f && y < 52 ? 2.5f : floorEye;
            // Inverts LinEye, which is 1 / (zb[2] * z + zb[3]). With these planes zb[3] is 3.3333
            // and zb[2] is -3.2833, so eye depth 2.5 is stored as (0.4 - 3.3333) / -3.2833, about
            // 0.893.
            const float z = (1.0f / eye - zb[3]) / zb[2];
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    OrvixEngine::RenderTexture* depthTarget =
        TargetFromImage(depth, OrvixEngine::RenderTextureFormat::ARGBFloat);
    // Filtered, so the floor is rebuilt as a plane between texel centres.
    depthTarget->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    // The depth as the target holds it.
    depth = ReadBack(depthTarget);
    // Needs the material from PrepareResources, and must be in place before OnRenderImage draws
    // with it.
    obscurance->obscuranceMaterial->SetTexture(ORVIX_STR("_CameraDepthTexture"), depthTarget);
    SetBuiltinVector("_ZBufferParams", Vector4f(zb[0], zb[1], zb[2], zb[3]));
    // The pixel positions and the projection terms over the same screen
    // size, whatever it is: the view-space positions do not depend on it.
    const float sw = static_cast<float>(OrvixEngine::Screen::get_width());
    const float sh = static_cast<float>(OrvixEngine::Screen::get_height());
    SetBuiltinVector("_ScreenParams", Vector4f(sw, sh, 1.0f + 1.0f / sw, 1.0f + 1.0f / sh));

    const OrvixEngine::Matrix4x4 p = EffectCamera()->get_projectionMatrix();
    const float info[4] = {-2.0f / (sw * p.e00), -2.0f / (sh * p.e11), (1.0f - p.e20) / p.e00,
                           (1.0f + p.e21) / p.e11};
    const auto eyeAt = [&](Uv uv) { return LinEye(depth.Sample(uv).r, zb); };
    // Rebuilds a view-space point from a screen position. The screen size cancels: px * info[0] is
    // -2 * uv.u / e00. With e20 at 0, u = 0.5 gives x = 0 and u = 1 gives x = e / e00. The z kept
    // here is the eye depth, so it grows away from the camera.
    const auto position = [&](Uv uv)
    {
        const float e = eyeAt(uv);
        const float px = uv.u * sw;
        const float py = uv.v * sh;
        return Vec3{-(px * info[0] + info[2]) * e, -(py * info[1] + info[3]) * e, e};
    };
    const float texel = 1.0f / kAoSize;
    const float tau = 6.28318530718f;
    const ReferenceImage occlusion =
        ReferenceImage::FromPass(
            kAoSize, kAoSize,
            [&](Uv uv)
            {
                const Vec3 centre = position(uv);
                const float e = centre.z;
                // Facing the camera: up the screen crossed with across it.
                const Vec3 n = Normalised(Cross(position({uv.u, uv.v + texel}) - centre,
                                                position({uv.u + texel, uv.v}) - centre));
                // The red value is a fraction of a full turn. On a screen 64 wide the 4 x 4 tile
                // spans the image once, so each of its texels turns a block of 16 x 16 pixels.
                const float turn = tau * random
                                             .Sample({uv.u * sw / 64.0f, uv.v * sh / 64.0f},
                                                     SampleFilter::kNearest, SampleWrap::kRepeat)
                                             .r;
                float ao = 0.0f;
                for (int k = 0; k < 8; ++k)
                {
                    // The eight samples form a spiral: the angle moves on by 45 degrees each time,
                    // starting at 22.5 plus the pixel's turn, while r grows from 0.125 to 1.875
                    // and stays inside the radius of 2.
                    const float a = tau * (k + 0.5f) / 8.0f + turn;
                    const float r = 2.0f * (k + 0.5f) / 8.0f;
                    // Dividing by e shrinks the pattern with distance. At eye depth 2.5 the
                    // outermost sample lies 1.875 / 2.5 * 0.5 = 0.375 of the image away.
                    const Vec3 v = position({uv.u + std::cos(a) * r / e * 0.5f,
                                             uv.v + std::sin(a) * r / e * 0.5f}) -
                                   centre;
                    const float vv = Dot(v, v);
                    // A sample counts only if it rises above the surface's plane by more than a
                    // small bias that grows with depth, which keeps a flat floor from shading
                    // itself. The second factor reaches 0 at distance 2, where vv is 4, and 0.0001
                    // prevents a division by zero when the sample lands on the centre.
                    ao += std::max(0.0f, Dot(v, n) - 0.002f * e) *
                          std::max(0.0f, 1.0f - vv / 4.0f) / (vv + 0.0001f);
                }
                // 1.5 is the intensity set above. A sum of 4 / 1.5, about 2.67, or more gives full
                // black.
                const float o = std::clamp(1.0f - 1.5f * ao / 4.0f, 0.0f, 1.0f);
                return Rgba{o, o, o, 1.0f};
            })
            .Quantized8();
    // Five taps along one axis, one texel apart as blurStep is 1. Depth steers the weights so that
    // shade does not leak over the box's edge: a tap 0.5 deeper or nearer keeps exp(-4), about 2
    // percent of its weight.
    const auto blur = [&](const ReferenceImage& in, Uv axis)
    {
        return ReferenceImage::FromPass(
                   kAoSize, kAoSize,
                   [&](Uv uv)
                   {
                       const float e = eyeAt(uv);
                       const float binomial[5] = {1, 4, 6, 4, 1};
                       Rgba sum;
                       float total = 0.0f;
                       for (int k = -2; k <= 2; ++k)
                       {
                           const Uv at{uv.u + k * axis.u * texel, uv.v + k * axis.v * texel};
                           const float w =
                               binomial[k + 2] * std::exp(-8.0f * std::fabs(eyeAt(at) - e));
                           sum = sum + w * in.Sample(at);
                           total += w;
                       }
                       // The weights depend on depth, so they have no fixed sum. The centre tap
                       // always adds 6, which keeps total above zero.
                       return (1.0f / total) * sum;
                   })
            .Quantized8();
    };
    // Across first, then up, as in the effect. The order counts, because each pass weighs by depth
    // and rounds its result.
    const ReferenceImage blurred = blur(blur(occlusion, {1.0f, 0.0f}), {0.0f, 1.0f});
    const ReferenceImage expected =
        ReferenceImage::FromPass(kAoSize, kAoSize,
                                 [&](Uv uv)
                                 {
                                     const Rgba c = image.Sample(uv);
                                     const float o = blurred.Sample(uv).r;
                                     return Rgba{c.r * o, c.g * o, c.b * o, c.a};
                                 })
            .Quantized8();
    OrvixEngine::RenderTexture* destination = NewTarget(kAoSize, kAoSize);
    obscurance->OnRenderImage(source, destination);
    const ReferenceImage drawn = ReadBack(destination);
    const ImageComparison comparison = CompareImages(expected, drawn);
    EXPECT_TRUE(comparison.Within(kObscuranceTolerance))
        << comparison.Describe() << m_Console.Text();
    // The crease where the box stands on the floor darkens, well below the
    // box's upper face; the open floor stays lit.
    EXPECT_LT(blurred.At(32, 42).r, 0.6f);
    // These look at the reference, not the drawn frame: they prove that the scene really has
    // shade, so two evenly lit images could not pass. Row 42 is the box's second row above the
    // floor, row 50 is next to its top, and row 20 is open floor.
    EXPECT_GT(blurred.At(32, 20).r, 0.97f);
    EXPECT_GT(blurred.At(32, 50).r, blurred.At(32, 42).r + 0.2f);
}
