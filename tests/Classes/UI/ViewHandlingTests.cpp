// The delegate's views without a GL surface: controller masks and caching,
// orientation requests, createUI's order and assertions, the launch screen's
// image names and the activity indicator.
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/OrvixViewController.h"
#include "Classes/UI/ShellFeatures.h"
#include "Classes/UI/ShellListeners.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"
#include "tests/Classes/UI/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives the app controller's views without a GL screen and reads back root controllers,
// transition counts, notifications and launch image names. Its hooks capture nothing and report
// through two file-level variables. StartUI sets the wanted orientation, then creates the main
// view and the UI; from there a test changes orientation through a request, a direct call or a
// simulated device rotation. showGameUI ends the launch phase. Screen manager, information list
// and system version are shared by the whole process, so the fixture sets and restores them, and
// the tests without it restore what they change.
int s_FrameSteps = 0;
bool s_AppReady = false;

// Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
// After bad JSON the test is marked failed but goes on.
PlistValue InfoFromJSON(const char* json)
{
    PlistValue info;
    EXPECT_TRUE(ParsePlistJSON(json, info)) << json;
    return info;
}

class ViewHandlingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left in process-wide state before the app
        // controller is built on it.
        ResetScreenRecord();
        ResetStatusBarSettings();
        ResetPlayerLaunchScreenInfo();
        SetInfoPropertyList(PlistValue::Dictionary());
        SetSystemVersionFlags("9.1");
        InitScreenManager(std::make_unique<ScreenManagerIPhone>());
        s_FrameSteps = 0;
        s_AppReady = false;
        AppControllerHooks hooks;
        hooks.isAppReady = [] { return s_AppReady; };
        hooks.setAppReady = [] { s_AppReady = true; };
        hooks.frameStep = [] { ++s_FrameSteps; };
        m_App = std::make_unique<OrvixAppController>(hooks);
        // These bounds are what the launch screen later reports as its own size.
        m_App->setMainScreenBounds(ViewSize{320, 480});
        m_App->createWindow(0);
    }
    void TearDown() override
    {
        // The controller goes before the screen manager, which SetUp created before it.
        m_App.reset();
        ReleaseScreenManager();
        ResetScreenRecord();
        RemoveAllNotificationObservers();
        SetInfoPropertyList(PlistValue::Dictionary());
        SetSystemVersionFlags("9.1");
    }

    // The request has to come first, since createUI picks the root controller by it: 1 gives a
    // controller fixed to portrait, 5 an autorotating one.
    void StartUI(int requestedOrientation)
    {
        GetScreenManager()->RequestOrientation(requestedOrientation);
        m_App->createMainView();
        m_App->createUI();
    }

    ConsoleCapture m_Console;
    std::unique_ptr<OrvixAppController> m_App;
};

TEST_F(ViewHandlingTest, AutorotatingMaskHoldsTheEnabledOrientations)
{
    ScreenManager& screen = *GetScreenManager();
    // The system's landscape left is orientation 4 (engine bit 8).
    screen.EnableOrientation(kAllowPortrait, true);
    screen.EnableOrientation(kAllowLandscapeRight, true);
    OrvixDefaultViewController controller(*m_App);
    // Each orientation n contributes the bit 1 << n: portrait is 1 and gives 2, the system's
    // landscape left is 4 and gives 16, together 18.
    EXPECT_EQ(18u, controller.supportedInterfaceOrientations());
    EXPECT_TRUE(controller.shouldAutorotate());
}

TEST_F(ViewHandlingTest, FixedControllersAnswerTheirMaskAndTellTheirOrientation)
{
    struct Case
    {
        int created;
        unsigned mask;
        // The orientation the app controller reports once this controller has appeared.
        int told;
    };
    // The mask is 1 << created, for example 1 << 3 = 8, so each controller allows just its own
    // orientation.
    const Case cases[] = {{1, 2, 1}, {2, 4, 2}, {3, 8, 3}, {4, 16, 4}};
    m_App->createMainView();
    for (const Case& c : cases)
    {
        std::unique_ptr<OrvixViewControllerBase> controller = m_App->createOrvixViewControllerForOrientation(c.created);
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(c.mask, controller->supportedInterfaceOrientations());
        // Called directly, without a window transition; this call alone makes the app controller
        // take over the orientation.
        controller->viewWillAppear(false);
        EXPECT_EQ(c.told, m_App->currentOrientation());
    }
    // Numbers outside the fixed orientations give null instead of a default controller, so callers
    // must check. The root variant does the same for 0.
    EXPECT_EQ(nullptr, m_App->createOrvixViewControllerForOrientation(6));
    EXPECT_EQ(nullptr, m_App->createRootViewControllerForOrientation(0));
}

TEST_F(ViewHandlingTest, RequestEqualToTheCurrentOrientationDoesNothingUnderAFixedRoot)
{
    // Request 1 makes the root a fixed portrait controller, and the current orientation is then 1
    // as well.
    StartUI(1);
    OrvixViewControllerBase* portrait = m_App->rootViewController();
    ASSERT_NE(nullptr, portrait);
    EXPECT_EQ(1, portrait->fixedOrientation());
    EXPECT_EQ(1, m_App->currentOrientation());

    // Request and current orientation are both 1 and the root is fixed, so neither a transition
    // nor a new controller may follow.
    m_App->checkOrientationRequest();
    EXPECT_EQ(0, m_App->transitionCount());
    EXPECT_EQ(portrait, m_App->rootViewController());

    GetScreenManager()->RequestOrientation(3);
    m_App->checkOrientationRequest();
    // The count was 0 and the request differs from the current orientation, so exactly one
    // transition has run.
    EXPECT_EQ(1, m_App->transitionCount());
    EXPECT_EQ(3, m_App->rootViewController()->fixedOrientation());
    EXPECT_EQ(3, m_App->currentOrientation());
    // Controllers are cached: back to portrait reuses the first one.
    GetScreenManager()->RequestOrientation(1);
    m_App->checkOrientationRequest();
    EXPECT_EQ(portrait, m_App->rootViewController());
}

TEST_F(ViewHandlingTest, AutorotatingRootIsRecreatedByAnEqualRequest)
{
    StartUI(5);
    OrvixViewControllerBase* autorotating = m_App->rootViewController();
    // The autorotating controller sits in cache slot 0, the index that no fixed orientation uses.
    ASSERT_EQ(autorotating, m_App->cachedViewController(0));
    // The request is still autorotation and the root already autorotates, so nothing happens.
    m_App->checkOrientationRequest();
    EXPECT_EQ(0, m_App->transitionCount());

    const int current = m_App->currentOrientation();
    // Asks for the orientation the interface already has. Under a fixed root an equal request does
    // nothing, but an autorotating root could still turn away, so it is replaced by a controller
    // fixed to that orientation.
    m_App->orientInterface(current);
    EXPECT_EQ(1, m_App->transitionCount());
    EXPECT_EQ(current, m_App->rootViewController()->fixedOrientation());
}

TEST_F(ViewHandlingTest, AppearingControllersPostTheViewNotifications)
{
    struct Listener : ShellListener
    {
        // Answers just the two appearing handlers, so the other view notifications add no events.
        std::uint32_t AnsweredSelectors() const override { return kSelViewWillAppear | kSelViewDidAppear; }
        void viewWillAppear(const Notification&) override { events.push_back("will"); }
        void viewDidAppear(const Notification&) override { events.push_back("did"); }
        std::vector<std::string> events;
    } listener;
    // Registered before the UI starts, so that no early notification is missed.
    RegisterViewControllerListener(&listener);
    StartUI(1);
    m_App->showGameUI();
    // One event of each kind, in this order, for the whole start: bringing up the UI and then the
    // game must not make the controller appear twice.
    EXPECT_EQ((std::vector<std::string>{"will", "did"}), listener.events);
    // showGameUI calls the setAppReady hook, runs one frame step and removes the launch screen.
    EXPECT_TRUE(s_AppReady);
    EXPECT_EQ(1, s_FrameSteps);
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    UnregisterViewControllerListener(&listener);
    // Unregistering must leave no subscription behind, because the listener is a local that ends
    // with this test.
    EXPECT_EQ(0, CountNotificationObservers(&listener, kOrvixViewDidAppear));
}

TEST_F(ViewHandlingTest, CreateUIShowsTheIndicatorOfTheInformationList)
{
    // Set before StartUI, since createUI looks the style up while it builds the launch screen. 0
    // is a real style and must not be taken for a missing one.
    SetInfoPropertyList(InfoFromJSON(R"({"Orvix_LoadingActivityIndicatorStyle": 0})"));
    StartUI(1);
    ASSERT_NE(nullptr, GetActivityIndicator());
    EXPECT_EQ(0, GetActivityIndicator()->style);
    EXPECT_NE(nullptr, SplashScreen::Instance());
    // Animations stay off while the launch screen is up; showGameUI turns them on again and
    // removes the indicator.
    EXPECT_FALSE(m_App->animationsEnabled());
    m_App->showGameUI();
    EXPECT_EQ(nullptr, GetActivityIndicator());
    EXPECT_TRUE(m_App->animationsEnabled());
}

TEST_F(ViewHandlingTest, NoIndicatorWithoutTheKeyOrWithAMistypedOne)
{
    // The fixture's information list is empty, so the key is missing here.
    StartUI(1);
    EXPECT_EQ(nullptr, GetActivityIndicator());
    m_App->showGameUI();
    // The key is present now, but its value is text and not a number, which must count as no
    // style.
    SetInfoPropertyList(InfoFromJSON(R"({"Orvix_LoadingActivityIndicatorStyle": "large"})"));
    // The old controller has to go first. A plain assignment would build the new one while the old
    // one still exists.
    m_App.reset();
    // The hooks are left unset here, so creating the UI has to work without them.
    m_App = std::make_unique<OrvixAppController>(AppControllerHooks());
    m_App->createWindow(0);
    StartUI(1);
    EXPECT_EQ(nullptr, GetActivityIndicator());
}

TEST_F(ViewHandlingTest, StatusBarValuesComeFromTheInformationList)
{
    OrvixDefaultViewController controller(*m_App);
    // Without the keys the status bar is hidden and has style 0.
    EXPECT_TRUE(controller.prefersStatusBarHidden());
    EXPECT_EQ(0, controller.preferredStatusBarStyle());
    // The kept settings are reset together with the list, so the answers below come from the new
    // values.
    ResetStatusBarSettings();
    SetInfoPropertyList(
        InfoFromJSON(R"({"UIStatusBarHidden": false, "UIStatusBarStyle": "UIStatusBarStyleBlackTranslucent"})"));
    // The same controller object answers differently now, so the values are looked up on each call
    // and not fixed at construction. The style name maps to 1.
    EXPECT_FALSE(controller.prefersStatusBarHidden());
    EXPECT_EQ(1, controller.preferredStatusBarStyle());
}

TEST_F(ViewHandlingTest, RotationHandlersRunTheDelegatesTransitionsByVersion)
{
    ScreenManager& screen = *GetScreenManager();
    // Only orientations 1 and 3 are allowed, which makes 3 a valid target and 2 a refused one
    // below.
    screen.EnableOrientation(kAllowPortrait, true);
    screen.EnableOrientation(kAllowLandscapeLeft, true);
    struct Listener : ShellListener
    {
        std::uint32_t AnsweredSelectors() const override
        {
            return kSelInterfaceWillChangeOrientation | kSelInterfaceDidChangeOrientation;
        }
        void interfaceWillChangeOrientation(const Notification&) override { ++posted; }
        void interfaceDidChangeOrientation(const Notification&) override { ++posted; }
        // Counts both handlers together, so a complete old-style rotation adds two.
        int posted = 0;
    } listener;
    RegisterViewControllerListener(&listener);
    StartUI(5);
    OrvixViewControllerBase& root = *m_App->rootViewController();

    // Newer systems: the size transition, no interface notifications.
    RotateViewController(root, 3);
    // The orientation changes although nothing is posted, so listeners cannot rely on the
    // interface notifications on newer systems.
    EXPECT_EQ(3, m_App->currentOrientation());
    EXPECT_EQ(0, listener.posted);
    // Not in the mask: nothing at all.
    RotateViewController(root, 2);
    EXPECT_EQ(3, m_App->currentOrientation());

    // The version is looked up at each rotation, so the same root controller switches to the older
    // handlers. TearDown puts 9.1 back.
    SetSystemVersionFlags("7.1");
    RotateViewController(root, 1);
    EXPECT_EQ(1, m_App->currentOrientation());
    // One post before and one after the change; the two rotations above added none.
    EXPECT_EQ(2, listener.posted);
    UnregisterViewControllerListener(&listener);
}

TEST_F(ViewHandlingTest, EngineRotationRequestReachesTheRootController)
{
    // Gives the engine its way to ask the shell for a rotation. TearDown has no step for this
    // pointer, so the test clears it itself at the end.
    SetAttemptRotationFunction(&AttemptRotationToDeviceOrientation);
    GetScreenManager()->EnableOrientation(kAllowLandscapeLeft, true);
    StartUI(5);
    m_App->setDeviceOrientation(3);
    // Landscape only: the device orientation is not allowed yet.
    GetScreenManager()->EnableOrientation(kAllowPortrait, false);
    EXPECT_EQ(3, m_App->statusBarOrientation());
    SetAttemptRotationFunction(nullptr);
}

TEST(ViewHandlingDeathTest, CreateUIWithoutTheMainViewIsAnAssertion)
{
    // createMainView is left out on purpose; the window alone is not enough for createUI.
    OrvixAppController app{AppControllerHooks()};
    app.createWindow(0);
    // gtest runs the call in a child process and matches the text against its error output, so the
    // app object here is left as it was.
    EXPECT_DEATH(app.createUI(), "_orvixView should be inited at this point");
}

// One row of launch image input and expected names. The info field is JSON text, and the
// orientation is used only for the resource name. An empty asset means that no catalog name is
// expected.
struct LaunchCase
{
    const char* name;
    const char* version;
    bool iPad;
    ViewSize bounds;
    double scale;
    const char* info;
    int orientation;
    const char* asset;
    const char* resource;
};

TEST(LaunchScreenNames, ByDeviceVersionSizeScaleAndOrientation)
{
    // Lists a single landscape orientation, which gives the tablet row its Landscape part.
    const char* const kLandscape =
        R"({"UISupportedInterfaceOrientations": ["UIInterfaceOrientationLandscapeLeft"]})";
    // The height selects the suffix: 667 points give 667h, and the resource stays at @2x even on
    // scale 3. Orientation 3 adds Landscape to the 736 row but not to the 480 row. Version 7.0
    // gives 700, the rows from 8.0 on give 800, and 6.1 gives no version part.
    const LaunchCase cases[] = {
        {"667 at scale 3 on 8.0", "8.0", false, {375, 667}, 3.0, "{}", 1, "LaunchImage~667h",
         "LaunchImage-800-667h@2x"},
        {"iPad at scale 2 on 7.0 in landscape", "7.0", true, {768, 1024}, 2.0, kLandscape, 3, "LaunchImage~iPad",
         "LaunchImage-700-Landscape@2x~ipad"},
        {"480 at scale 2 on 7.0", "7.0", false, {320, 480}, 2.0, "{}", 3, "LaunchImage", "LaunchImage-700@2x"},
        {"568 on 6.1", "6.1", false, {320, 568}, 2.0, "{}", 1, "", "LaunchImage-568h@2x"},
        {"736 rotatable at scale 3", "9.0", false, {414, 736}, 3.0, "{}", 3, "LaunchImage~736h",
         "LaunchImage-800-Landscape-736h@3x"},
    };
    for (const LaunchCase& c : cases)
    {
        SetSystemVersionFlags(c.version);
        // Clears what the previous row left behind, so each row is worked out from its own version
        // and list.
        ResetPlayerLaunchScreenInfo();
        PlistValue info;
        ASSERT_TRUE(ParsePlistJSON(c.info, info));
        SetInfoPropertyList(info);
        const LaunchScreenSettings settings = ComputeLaunchScreenSettings(info, c.iPad, c.bounds, c.scale);
        EXPECT_EQ(c.asset, LaunchAssetImageName(settings)) << c.name;
        EXPECT_EQ(c.resource, LaunchResourceImageName(settings, c.orientation)) << c.name;
    }
    // No fixture restores these, so the test puts back the version and the empty list that the
    // others start from.
    SetSystemVersionFlags("9.1");
    SetInfoPropertyList(PlistValue::Dictionary());
}

// The name has to end in the idiom of the device and the system has to be at least 8. The phone
// name fails on 7.1, and the tablet name fails on a phone.
TEST(LaunchScreenNames, StoryboardOnlyWhenItsNameFitsTheIdiomFromEight)
{
    struct Case
    {
        const char* storyboard;
        const char* version;
        bool iPad;
        bool used;
    };
    const Case cases[] = {
        {"LaunchScreen-iPhone", "8.0", false, true},  {"LaunchScreen-Other", "8.0", false, false},
        {"LaunchScreen-iPad", "8.0", false, false},   {"LaunchScreen-iPad", "9.0", true, true},
        {"LaunchScreen-iPhone", "7.1", false, false},
    };
    for (const Case& c : cases)
    {
        SetSystemVersionFlags(c.version);
        ResetPlayerLaunchScreenInfo();
        PlistValue info = PlistValue::Dictionary();
        info.Set("UILaunchStoryboardName", PlistValue::String(c.storyboard));
        SetInfoPropertyList(info);
        // The bounds and scale are the same in every case, so only name, version and idiom can
        // change the result.
        const LaunchScreenSettings settings = ComputeLaunchScreenSettings(info, c.iPad, ViewSize{320, 480}, 1.0);
        EXPECT_EQ(c.used, settings.usesStoryboard) << c.storyboard << " on " << c.version;
        // No portrait orientation listed: a used storyboard is landscape-only.
        EXPECT_EQ(c.used, settings.landscapeOnlyStoryboard);
    }
    SetSystemVersionFlags("9.1");
    ResetPlayerLaunchScreenInfo();
    SetInfoPropertyList(PlistValue::Dictionary());
}

TEST_F(ViewHandlingTest, LaunchScreenLooksUpTheCatalogThenTheBundleAndLogsOnce)
{
    // Set after the fixture's 9.1 but before StartUI, since createUI looks up the launch image by
    // version.
    SetSystemVersionFlags("7.0");
    StartUI(1);
    const SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(nullptr, splash);
    // The catalog is asked first and the bundle only after it found nothing. At 320 by 480 on 7.0
    // the names are LaunchImage and LaunchImage-700, here without the @2x of the table's scale 2
    // row.
    EXPECT_EQ((std::vector<std::string>{"asset:LaunchImage", "resource:LaunchImage-700"}), splash->lookups);
    // Neither lookup succeeded, so the image name stays empty, and the launch screen exists all
    // the same.
    EXPECT_EQ("", splash->m_ImageView);
    EXPECT_NE(std::string::npos, m_Console.Text().find("Launch screen: no launch image"));
    // Not rotatable, portrait: the identity transform, bounds unchanged.
    EXPECT_EQ(320.0, splash->bounds().width);
    EXPECT_EQ(480.0, splash->bounds().height);
}
} // namespace
