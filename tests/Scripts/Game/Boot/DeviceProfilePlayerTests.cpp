// The device profile inside the whole player, on a scene the data builder
// makes from Fixtures/device-profile-scene.json (a profile naming two canvas
// scalers and an event system, and a version label), one player per case:
// the generation table by device model, the resolution scaled in single
// precision, the layout picked by the screen's aspect, a second profile in a
// reloaded scene, and the version label's place by build kind.
#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/DeviceProfile.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
using Kelvandor::DeviceProfile;
using OrvixEngine::UI::CanvasScaler;

struct ProfileCase
{
    const char* name;
    const char* model;
    int width;
    int height;
    int frameRate;
    int antiAliasing;
    bool lowEnd;
    // The resolution the profile asks for.
    int resolutionWidth;
    int resolutionHeight;
    float aspectOffset;
    // -1: no aspect text matched, the scalers keep the scene's (400, 300)
    // and (500, 300) and the event system its 7 pixels.
    int aspectClass;
    float referenceWidth;
    int dragThreshold;
    bool debugBuild;
    // The scene is loaded again after the first frames.
    bool reload;
};

// A model of no known generation keeps the defaults.
constexpr const char* kUnknownModel = "Gadget1,1";

const ProfileCase kCases[] = {
    {"ScaledBy17", "iPhone7,1", 1242, 2208, 60, 0, false, 731, 1299, 0.00007f, 2, 1050, 10, false,
     false},
    {"LowEndAtScale12", "iPhone4,1", 640, 1136, 60, 0, true, 533, 947, -0.00081f, 2, 1050, 10,
     false, false},
    {"ThirtyFrames", "iPhone3,1", 320, 480, 30, 0, true, 320, 480, -0.10410f, -1, 0, 0, false,
     false},
    {"PhoneAntiAliasing", "iPhone8,1", 750, 1334, 60, 2, false, 750, 1334, 0.00035f, 2, 1050, 10,
     false, false},
    {"TabletAntiAliasingFourThree", "iPad6,7", 1536, 2048, 60, 2, false, 1536, 2048, -0.18743f, 0,
     800, 30, false, false},
    {"UnknownModelDefaults", kUnknownModel, 1000, 1600, 60, 0, false, 1000, 1600, -0.06243f, 1, 960,
     30, false, false},
    {"LandscapeFourThreeUnmatched", kUnknownModel, 2048, 1536, 60, 0, false, 2048, 1536, -0.77076f,
     -1, 0, 0, false, false},
    {"LandscapeWideUnmatched", kUnknownModel, 1136, 640, 60, 0, false, 1136, 640, -1.21243f, -1, 0,
     0, false, false},
    {"PortraitWide", kUnknownModel, 1080, 1920, 60, 0, false, 1080, 1920, 0.00007f, 2, 1050, 10,
     true, false},
    {"ReloadedSceneReappliesTheLayoutOnly", kUnknownModel, 1536, 2048, 60, 0, false, 1536, 2048,
     -0.18743f, 0, 800, 30, false, true},
};

// Cases print by name.
void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceProfileInThePlayer : public ::testing::TestWithParam<ProfileCase>
{
};

void ExpectLayout(const ProfileCase& c, DeviceProfile* profile)
{
    ASSERT_NE(nullptr, profile);
    ASSERT_NE(nullptr, profile->mainScaler) << "the described scaler reference";
    ASSERT_NE(nullptr, profile->overlayScaler);
    ASSERT_NE(nullptr, profile->eventSystem);
    // In single precision: the float difference exactly, near the five
    // digits it shows.
    EXPECT_EQ(0.56257f - static_cast<float>(c.width) / static_cast<float>(c.height),
              profile->aspectOffset);
    EXPECT_NEAR(c.aspectOffset, profile->aspectOffset, 5e-6f);
    const bool matched = c.aspectClass >= 0;
    EXPECT_EQ(matched ? c.aspectClass : 0, profile->AspectClass());
    EXPECT_EQ(matched ? c.referenceWidth : 400.0f,
              profile->mainScaler->get_referenceResolution().x);
    EXPECT_EQ(matched ? c.referenceWidth : 500.0f,
              profile->overlayScaler->get_referenceResolution().x);
    EXPECT_EQ(matched ? 600.0f : 300.0f, profile->mainScaler->get_referenceResolution().y);
    EXPECT_EQ(matched ? c.dragThreshold : 7, profile->eventSystem->get_dragThreshold());
    EXPECT_EQ(c.aspectClass == 2, DeviceProfile::wideLayout);
}
} // namespace

TEST_P(DeviceProfileInThePlayer, AppliesTheModelsSettingsAndTheScreensLayout)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const ProfileCase& c = GetParam();
    SetDeviceModel(c.model);
    InProcessPlayer::Start(ORVIX_PROFILE_SCENE_BUNDLE, c.width, c.height);
    ASSERT_FALSE(HasFatalFailure());
    // The build kind the version label reads, before the scene starts.
    GetBuildSettings()->isDebugBuild = c.debugBuild;
    KelvandorTests::StepFrames(2);

    DeviceProfile* profile = KelvandorTests::FindBehaviour<DeviceProfile>("Profile");
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ(profile, DeviceProfile::instance);
    EXPECT_TRUE(DeviceProfile::profileApplied);
    EXPECT_EQ(c.frameRate, OrvixEngine::Application::get_targetFrameRate());
    EXPECT_EQ(c.antiAliasing, GetQualitySettings()->GetCurrentLevel().antiAliasing);
    EXPECT_EQ(0, GetQualitySettings()->GetCurrentIndex());
    EXPECT_EQ(c.lowEnd, DeviceProfile::lowEndDevice);
    // The render size the shell's surface takes.
    int renderWidth = 0;
    int renderHeight = 0;
    GetRequestedRenderingSize(renderWidth, renderHeight);
    EXPECT_EQ(c.resolutionWidth, renderWidth);
    EXPECT_EQ(c.resolutionHeight, renderHeight);
    ExpectLayout(c, profile);

    auto* label = KelvandorTests::FindBehaviour<OrvixEngine::UI::Text>("Version");
    ASSERT_NE(nullptr, label);
    const std::string shown = ScriptStringToUTF8(label->get_text());
    EXPECT_EQ(std::string(Kelvandor::VersionLabelPrefix) +
                  ScriptStringToUTF8(Kelvandor::BundleVersionHistory::Current()->ToString()),
              shown);
    const OrvixEngine::Vector2 place = label->get_rectTransform()->get_anchoredPosition();
    EXPECT_EQ(12.0f, place.x) << "x kept";
    EXPECT_EQ(c.debugBuild ? 30.0f : 15.0f, place.y);

    if (c.reload)
    {
        // The frame rate changed by hand stays: only the layout is applied
        // again, to the new scene's scalers.
        OrvixEngine::Application::set_targetFrameRate(45);
        OrvixEngine::Application::LoadLevel(0);
        KelvandorTests::StepFrames(3);
        DeviceProfile* second = KelvandorTests::FindBehaviour<DeviceProfile>("Profile");
        ASSERT_NE(nullptr, second);
        EXPECT_NE(profile, second);
        EXPECT_EQ(second, DeviceProfile::instance);
        EXPECT_EQ(45, OrvixEngine::Application::get_targetFrameRate());
        ExpectLayout(c, second);
    }

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceProfileInThePlayer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProfileCase>& param)
                         { return std::string(param.param.name); });
