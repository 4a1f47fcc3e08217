// The device profile over recorded engine members: the generation table by
// model, the once-per-process guard, the aspect classes with their scalers
// and drag threshold, the single-precision aspect offset, and the version
// label.
#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/DeviceProfile.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::DeviceProfile;
using OrvixEngine::UI::CanvasScaler;
using OrvixEngine::UI::EventSystem;

// What the profile asked of the engine, and the screen it reads.
struct Engine
{
    // A portrait phone screen unless a test sets another: 640 / 1136 is about 0.563, which falls
    // in the wide layout.
    std::int32_t width = 640;
    std::int32_t height = 1136;
    unsigned generation = 0;
    // The -1 here and below means that the engine was not asked. Zero would not do, since 0 is a
    // value the profile really sends for anti-aliasing and quality.
    std::int32_t frameRate = -1;
    std::int32_t antiAliasing = -1;
    std::int32_t quality = -1;
    // Counted, not just stored, so that a second request with the same size would still be
    // noticed.
    std::int32_t resolutionCalls = 0;
    std::int32_t resolutionWidth = -1;
    std::int32_t resolutionHeight = -1;
    std::int32_t fullScreen = -1;
};
// Shared with the functions below, which are registered as bare addresses and can carry no state
// of their own.
Engine s_Engine;

std::int32_t Width()
{
    return s_Engine.width;
}
std::int32_t Height()
{
    return s_Engine.height;
}
// The one screen answer that no test varies.
float Dpi()
{
    return 326.0f;
}
// Kept unsigned as the model look-up gives it, and converted here to the signed 32-bit value the
// script side reads.
std::int32_t Generation()
{
    return static_cast<std::int32_t>(s_Engine.generation);
}
// The script Boolean arrives as a 32-bit integer, which is why the tests compare fullScreen with
// 1. The last argument is not recorded.
void SetResolution(std::int32_t w, std::int32_t h, std::int32_t full, std::int32_t)
{
    ++s_Engine.resolutionCalls;
    s_Engine.resolutionWidth = w;
    s_Engine.resolutionHeight = h;
    s_Engine.fullScreen = full;
}
void SetFrameRate(std::int32_t rate)
{
    s_Engine.frameRate = rate;
}
void SetAntiAliasing(std::int32_t level)
{
    s_Engine.antiAliasing = level;
}
void SetQuality(std::int32_t level, std::int32_t)
{
    s_Engine.quality = level;
}

// Replaces the engine members the profile calls with the recorders above, so the tests read its
// requests from s_Engine and no real screen or quality setting takes part.
class DeviceProfileTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        RegisterInternalCall("OrvixEngine.Screen::get_width()",
                             reinterpret_cast<const void*>(&Width));
        RegisterInternalCall("OrvixEngine.Screen::get_height()",
                             reinterpret_cast<const void*>(&Height));
        RegisterInternalCall("OrvixEngine.Screen::get_dpi()", reinterpret_cast<const void*>(&Dpi));
        // The name carries the full parameter list, and the function behind it must take the same
        // arguments in the same order.
        RegisterInternalCall("OrvixEngine.Screen::SetResolution(System.Int32,System.Int32,System."
                             "Boolean,System.Int32)",
                             reinterpret_cast<const void*>(&SetResolution));
        RegisterInternalCall("OrvixEngine.iOS.Device::get_generation()",
                             reinterpret_cast<const void*>(&Generation));
        RegisterInternalCall("OrvixEngine.Application::set_targetFrameRate(System.Int32)",
                             reinterpret_cast<const void*>(&SetFrameRate));
        RegisterInternalCall("OrvixEngine.QualitySettings::set_antiAliasing(System.Int32)",
                             reinterpret_cast<const void*>(&SetAntiAliasing));
        RegisterInternalCall(
            "OrvixEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)",
            reinterpret_cast<const void*>(&SetQuality));
        // Starts each test from the default screen and from settings nobody has asked for.
        s_Engine = Engine{};
        // Statics of the process, not of the scene. If profileApplied stayed true from an earlier
        // test, Start would skip the resolution and the frame rate.
        DeviceProfile::instance = nullptr;
        DeviceProfile::profileApplied = false;
        DeviceProfile::lowEndDevice = false;
        DeviceProfile::wideLayout = false;
    }

    // Gives a profile on which the tests call Start or a single step themselves. Without the UI,
    // the two scalers and the event system are left unassigned.
    DeviceProfile* MakeProfile(bool withUI = true)
    {
        OrvixEngine::GameObject* owner = Keep(Make("Profile"));
        auto* profile = owner->AddComponent<DeviceProfile>();
        if (withUI)
        {
            profile->mainScaler = Keep(Make("Main"))->AddComponent<CanvasScaler>();
            profile->overlayScaler = Keep(Make("Overlay"))->AddComponent<CanvasScaler>();
            profile->eventSystem = Keep(Make("Events"))->AddComponent<EventSystem>();
            // Values that no layout produces: a width of 111, a height of 222 or a threshold of 5
            // found later proves that the object was left alone.
            profile->mainScaler->set_referenceResolution({111.0f, 222.0f});
            profile->overlayScaler->set_referenceResolution({111.0f, 222.0f});
            profile->eventSystem->set_dragThreshold(5);
        }
        return profile;
    }
};

TEST_F(DeviceProfileTest, TheGenerationTableSetsRateAntiAliasingScaleAndLowEndByModel)
{
    struct Case
    {
        const char* model;
        std::int32_t width, height;
        std::int32_t frameRate, antiAliasing;
        std::int32_t renderWidth, renderHeight;
        bool lowEnd;
    };
    // The render size is the screen size divided by the model's scale and rounded to the nearest
    // whole number. For iPod5,1 at scale 1.2, 640 gives 533.3 and so 533, while 1136 gives 946.7
    // and so 947.
    const Case cases[] = {
        {"iPhone7,1", 1242, 2208, 60, 0, 731, 1299, false}, // 730.6 and 1298.8
        {"iPhone4,1", 640, 960, 60, 0, 533, 800, true},     // scale 1.2
        {"iPhone3,1", 640, 960, 30, 0, 640, 960, true},
        {"iPhone8,1", 750, 1334, 60, 2, 750, 1334, false},
        {"iPad6,7", 2048, 2732, 60, 2, 2048, 2732, false},
        {"iPad3,4", 1536, 2048, 60, 0, 768, 1024, false}, // scale 2.0
        {"iPod5,1", 640, 1136, 30, 0, 533, 947, true},
        {"iPhone2,1", 320, 480, 60, 0, 320, 480, false}, // unknown keeps the defaults
        {"Phone9000", 300, 500, 60, 0, 300, 500, false},
    };
    for (const Case& test : cases)
    {
        // Puts the recorded values back to -1 for every row. The unknown models therefore also
        // show that the defaults, 60 frames and no anti-aliasing, are really sent and not just
        // left in place.
        s_Engine = Engine{};
        s_Engine.generation = DeviceGenerationFromModel(test.model);
        s_Engine.width = test.width;
        s_Engine.height = test.height;
        // Cleared because it is static: the row for iPhone3,1 sets it, and the iPhone8,1 row after
        // it expects false.
        DeviceProfile::lowEndDevice = false;
        // Called directly, because Start applies the device settings once per process and would do
        // nothing more for the later rows.
        MakeProfile()->ApplyDeviceProfile();
        EXPECT_EQ(test.frameRate, s_Engine.frameRate) << test.model;
        EXPECT_EQ(test.antiAliasing, s_Engine.antiAliasing) << test.model;
        EXPECT_EQ(test.renderWidth, s_Engine.resolutionWidth) << test.model;
        EXPECT_EQ(test.renderHeight, s_Engine.resolutionHeight) << test.model;
        EXPECT_EQ(1, s_Engine.fullScreen) << test.model;
        EXPECT_EQ(0, s_Engine.quality) << test.model;
        EXPECT_EQ(test.lowEnd, static_cast<bool>(DeviceProfile::lowEndDevice)) << test.model;
    }
}

// Tells the settings applied once per process from the layout applied for each scene, by starting
// a second profile after the first one's scene is gone.
TEST_F(DeviceProfileTest, ASecondProfileReappliesOnlyTheCanvasLayout)
{
    s_Engine.generation = DeviceGenerationFromModel("iPhone3,1");
    s_Engine.width = 1536;
    s_Engine.height = 2048;
    DeviceProfile* first = MakeProfile();
    first->Start();
    EXPECT_EQ(first, DeviceProfile::instance);
    EXPECT_TRUE(DeviceProfile::profileApplied);
    EXPECT_EQ(1, s_Engine.resolutionCalls);
    EXPECT_EQ(30, s_Engine.frameRate);

    // Takes the first profile's scene away while the static guard stays set, as when a level is
    // loaded again.
    UnloadScene();
    // Back to the unasked value, so another frame rate request would show. The resolution count is
    // left running and must stay at 1.
    s_Engine.frameRate = -1;
    // A different aspect from the first screen: 1536 / 2048 is 0.75 and gives class 0, 1080 / 1920
    // is 0.5625 and gives class 2. The class and threshold expected below can then come only from
    // the second profile's own layout.
    s_Engine.width = 1080;
    s_Engine.height = 1920;
    DeviceProfile* second = MakeProfile();
    second->Start();
    EXPECT_EQ(second, DeviceProfile::instance);
    EXPECT_EQ(1, s_Engine.resolutionCalls) << "once per process";
    EXPECT_EQ(-1, s_Engine.frameRate);
    EXPECT_EQ(2, second->AspectClass()) << "the layout is applied again";
    EXPECT_EQ(10, second->eventSystem->get_dragThreshold());
}

TEST_F(DeviceProfileTest, TheAspectPicksTheLayoutAndAlwaysSetsTheOffset)
{
    struct Case
    {
        std::int32_t width, height;
        float offset;
        bool matched;
        float referenceWidth;
        std::int32_t aspectClass, drag;
        bool wide;
    };
    // The offsets are computed with float operands, like the profile's own, so they can be
    // compared for exact equality. Unmatched rows expect class 0, the same as the 0.75 layout; the
    // untouched width of 111 and threshold of 5 tell the two apart.
    const Case cases[] = {
        {2048, 1536, 0.56257f - 2048.0f / 1536.0f, false, 111.0f, 0, 5, false},
        {1136, 640, 0.56257f - 1136.0f / 640.0f, false, 111.0f, 0, 5, false},
        {640, 1136, 0.56257f - 640.0f / 1136.0f, true, 1050.0f, 2, 10, true},
        {1536, 2048, 0.56257f - 0.75f, true, 800.0f, 0, 30, false},
        {1000, 1600, 0.56257f - 0.625f, true, 960.0f, 1, 30, false},
        {1080, 1920, 0.56257f - 0.5625f, true, 1050.0f, 2, 10, true},
        {1000, 1000, 0.56257f - 1.0f, false, 111.0f, 0, 5, false},
    };
    for (const Case& test : cases)
    {
        s_Engine.width = test.width;
        s_Engine.height = test.height;
        // Static, so a wide row would otherwise leave true behind for the next one.
        DeviceProfile::wideLayout = false;
        // A fresh profile for each row, so that its scalers start again at 111 by 222.
        DeviceProfile* profile = MakeProfile();
        profile->ApplyCanvasLayout();
        const std::string what = std::to_string(test.width) + " x " + std::to_string(test.height);
        EXPECT_EQ(test.offset, profile->AspectOffset()) << what;
        EXPECT_EQ(test.referenceWidth, profile->mainScaler->get_referenceResolution().x) << what;
        EXPECT_EQ(test.referenceWidth, profile->overlayScaler->get_referenceResolution().x) << what;
        // The reference height is 600 for each matched layout; only the width depends on the
        // class.
        EXPECT_EQ(test.matched ? 600.0f : 222.0f, profile->mainScaler->get_referenceResolution().y)
            << what;
        EXPECT_EQ(test.aspectClass, profile->AspectClass()) << what;
        EXPECT_EQ(test.drag, profile->eventSystem->get_dragThreshold()) << what;
        EXPECT_EQ(test.wide, static_cast<bool>(DeviceProfile::wideLayout)) << what;
    }
    // The figures as the game shows them.
    EXPECT_NEAR(-0.77076f, 0.56257f - 2048.0f / 1536.0f, 5e-6f);
    // 1136 / 640 is 1.775, and 0.56257 less that is -1.21243. The tolerance is half a unit of the
    // fifth decimal, as far as the shown figure goes.
    EXPECT_NEAR(-1.21243f, 0.56257f - 1136.0f / 640.0f, 5e-6f);
    EXPECT_NEAR(-0.00081f, 0.56257f - 640.0f / 1136.0f, 5e-6f);
}

TEST_F(DeviceProfileTest, UnsetScalersAndAScreenWithoutAspectAreSkipped)
{
    s_Engine.width = 1080;
    s_Engine.height = 1920;
    // Has neither scalers nor an event system: the class and the wide flag must still be worked
    // out from the screen, with the missing objects passed over.
    DeviceProfile* bare = MakeProfile(false);
    bare->ApplyCanvasLayout();
    EXPECT_EQ(2, bare->AspectClass());
    EXPECT_TRUE(DeviceProfile::wideLayout);

    // A height of zero gives no usable ratio, so the layout must leave everything as it was.
    s_Engine.height = 0;
    DeviceProfile* profile = MakeProfile();
    // A value other than zero, so that an offset reset to 0 could not pass for one left untouched.
    profile->aspectOffset = 0.25f;
    profile->ApplyCanvasLayout();
    EXPECT_EQ(0.25f, profile->AspectOffset());
    EXPECT_EQ(111.0f, profile->mainScaler->get_referenceResolution().x);
    EXPECT_EQ(5, profile->eventSystem->get_dragThreshold());
}
} // namespace

namespace
{
// Set by the test before each label starts and read through the registered function below.
std::int32_t s_DebugBuild = 0;
std::int32_t IsDebugBuild()
{
    return s_DebugBuild;
}

TEST_F(DeviceProfileTest, TheVersionLabelShowsTheCurrentBuildLowerInADebugBuild)
{
    // Registered before any label exists, so that the flag is in place when Start asks for it.
    RegisterInternalCall("OrvixEngine.Debug::get_isDebugBuild()",
                         reinterpret_cast<const void*>(&IsDebugBuild));
    // Each build kind gets a new object, so the second pass does not inherit the place the first
    // one set.
    for (std::int32_t debug : {1, 0})
    {
        s_DebugBuild = debug;
        // The RectTransform has to be there from creation: the cast below relies on the object's
        // transform being one.
        Orvix::GameObject* native = CreateGameObjectWithComponents("Version", {"RectTransform"});
        ASSERT_NE(nullptr, native);
        auto* owner = Keep(WrapperOf<OrvixEngine::GameObject>(native));
        auto* rect = ScriptCast<OrvixEngine::RectTransform>(owner->get_transform());
        // The x of 42 must survive. The y of -7 is neither 30 nor 15, so both passes show that the
        // label wrote it.
        rect->set_anchoredPosition({42.0f, -7.0f});
        auto* text = owner->AddComponent<OrvixEngine::UI::Text>();
        auto* label = owner->AddComponent<Kelvandor::VersionLabel>();
        label->Start();
        // Nothing assigned this field, so the label must have found the Text on its own object.
        // The Text is therefore added before Start runs.
        EXPECT_EQ(text, label->label);
        EXPECT_EQ(std::string(Kelvandor::VersionLabelPrefix) +
                      ScriptStringToUTF8(Kelvandor::BundleVersionHistory::Current()->ToString()),
                  ScriptStringToUTF8(text->get_text()));
        EXPECT_EQ(42.0f, rect->get_anchoredPosition().x) << "x kept";
        EXPECT_EQ(debug ? 30.0f : 15.0f, rect->get_anchoredPosition().y) << debug;
    }
}
} // namespace
