// The atmosphere showcase bundle in the whole player: the player program's
// headless run, and the fog seen along the ground as the camera draws it.
#include "Scripts/Game/ImageEffects/Depth/CameraMotionBlur.h"
#include "Scripts/Game/ImageEffects/Depth/GlobalFog.h"
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/ImageEffects/Depth/SunShafts.h"
#include "Scripts/Sample/Spinner.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/Player/BackBuffer.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;

// The back buffer, bottom row first.
ReferenceImage Screen()
{
    return BackBuffer(kScreenWidth, kScreenHeight);
}

// Every effect the showcase's camera carries, switched off.
void SwitchOffEveryEffect()
{
    KelvandorTests::FindBehaviour<Effects::GlobalFog>("Main Camera")->set_enabled(false);
    KelvandorTests::FindBehaviour<Effects::SunShafts>("Main Camera")->set_enabled(false);
    KelvandorTests::FindBehaviour<Effects::ScreenSpaceAmbientObscurance>("Main Camera")
        ->set_enabled(false);
}
} // namespace

TEST(AtmosphereShowcase, AHeadlessRunOfTheShowcaseExitsCleanly)
{
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_EFFECTS_ATMOSPHERE_BUNDLE, 60),
        60);
}

// Linear scene fog from 5 to 40 units, the distance fog alone: down the
// screen's middle column, ground nearer than 5 units keeps its colour and
// farther ground moves towards the fog colour the farther it lies.
TEST(AtmosphereShowcase, TheDistanceFogLeavesNearGroundAndFogsFarGroundByItsDepth)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_ATMOSPHERE_BUNDLE, kScreenWidth, kScreenHeight);
    auto* spinner = KelvandorTests::FindBehaviour<Sample::Spinner>("Camera Rig");
    auto* fog = KelvandorTests::FindBehaviour<Effects::GlobalFog>("Main Camera");
    ASSERT_TRUE(spinner != nullptr && fog != nullptr);
    auto* shafts = KelvandorTests::FindBehaviour<Effects::SunShafts>("Main Camera");
    auto* obscurance =
        KelvandorTests::FindBehaviour<Effects::ScreenSpaceAmbientObscurance>("Main Camera");
    auto* motion = KelvandorTests::FindBehaviour<Effects::CameraMotionBlur>("Main Camera");
    ASSERT_TRUE(shafts != nullptr && obscurance != nullptr && motion != nullptr);
    KelvandorTests::StepFrames(1);
    EXPECT_TRUE(fog->get_enabled() && shafts->get_enabled() && obscurance->get_enabled() &&
                motion->get_enabled())
        << "every effect runs on this device";
    EXPECT_EQ(motion->blurFilter, Effects::MotionBlurFilter::TiledReconstruction);
    // The description's references reach the components.
    ASSERT_NE(shafts->sunSource, nullptr);
    EXPECT_EQ(ScriptStringToUTF8(shafts->sunSource->get_name()), "Sun");
    ASSERT_NE(obscurance->randomTexture, nullptr);
    EXPECT_GT(obscurance->randomTexture->get_width(), 0);
    spinner->speed = 0.0f;
    // The rig faces straight ahead, so the middle column runs over the open
    // ground between the boxes.
    ScriptNullCheck(spinner->get_transform())
        ->set_eulerAngles(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
    auto* camera = ScriptNullCheck(fog->GetComponent<OrvixEngine::Camera>());
    SwitchOffEveryEffect();
    RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(settings, nullptr);
    // The scene's own shaders stay unfogged: only the mode and range are
    // read by the effect.
    settings->m_Fog = false;
    settings->m_FogMode = RenderSettings::kFogLinear;
    settings->m_LinearFogStart = 5.0f;
    settings->m_LinearFogEnd = 40.0f;
    settings->m_FogColor = ColorRGBAf(0.8f, 0.8f, 0.85f, 1.0f);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    fog->applyHeightFog = false;
    fog->applyDistanceFog = true;
    fog->radialDistance = false;
    fog->startOffset = 0.0f;
    fog->set_enabled(true);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(fog->get_enabled()) << "the fog runs on this device";
    const ReferenceImage fogged = Screen();

    // The depth of the ground seen through each row of the middle column.
    OrvixEngine::Transform* view = ScriptNullCheck(camera->get_transform());
    const OrvixEngine::Vector3 eye = view->get_position();
    const OrvixEngine::Vector3 forward = view->get_forward();
    const OrvixEngine::Vector3 up = view->get_up();
    const float t = std::tan(camera->get_fieldOfView() * 0.5f * 3.14159265f / 180.0f);
    const Rgba fogColour{0.8f, 0.8f, 0.85f, 1.0f};
    const int x = kScreenWidth / 2;
    int nearRows = 0;
    int farRows = 0;
    float lastShare = -1.0f;
    float lastDepth = 0.0f;
    for (int y = 0; y < kScreenHeight; ++y)
    {
        const float v = (y + 0.5f) / kScreenHeight;
        const OrvixEngine::Vector3 ray = forward + up * ((2.0f * v - 1.0f) * t);
        if (ray.y >= -1e-3f)
            break;
        // Along a ray whose forward part is 1 the distance to the ground is
        // its depth.
        const float depth = -eye.y / ray.y;
        if (depth > 58.0f)
            break;
        const Rgba c = plain.At(x, y);
        const Rgba f = fogged.At(x, y);
        if (depth < 4.8f)
        {
            ++nearRows;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(f[ch], c[ch], kTolerance + 1e-5f)
                    << "row " << y << " at depth " << depth;
            continue;
        }
        if (depth < 5.5f)
            continue;
        ++farRows;
        // Each channel lies between its plain value and the fog colour, by
        // one share for all three.
        float share = 0.0f;
        float weight = 0.0f;
        for (int ch = 0; ch < 3; ++ch)
        {
            const float lo = std::min(c[ch], fogColour[ch]) - kTolerance;
            const float hi = std::max(c[ch], fogColour[ch]) + kTolerance;
            EXPECT_TRUE(f[ch] >= lo && f[ch] <= hi) << "row " << y << " channel " << ch;
            const float span = fogColour[ch] - c[ch];
            if (std::fabs(span) > 0.05f)
            {
                share += (f[ch] - c[ch]) / span * std::fabs(span);
                weight += std::fabs(span);
            }
        }
        ASSERT_GT(weight, 0.0f) << "the ground differs from the fog colour at row " << y;
        share /= weight;
        EXPECT_GE(share, lastShare - 0.03f)
            << "row " << y << " at depth " << depth << " is less fogged than depth " << lastDepth;
        EXPECT_GT(share, 0.0f) << "row " << y;
        lastShare = share;
        lastDepth = depth;
    }
    EXPECT_GT(nearRows, 2);
    EXPECT_GT(farRows, 5);
    EXPECT_GT(lastShare, 0.3f) << "the farthest ground seen is well into the fog";
    InProcessPlayer::Forget();
}
