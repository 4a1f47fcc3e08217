// The banner and interstitial wrappers without a running player: the banner's
// placement by layout code, rotation, pausing for its actions and teardown;
// the interstitial's reloads and its view-controller listener.
#include "Classes/Ads/OrvixADBanner.h"
#include "Classes/Ads/OrvixInterstitialAd.h"
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/ShellListeners.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "tests/Classes/UI/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A landscape main view of 480 by 320 points.
class FakeParentView : public AdSuperview
{
public:
    AdSize BoundsSize() const override { return size; }
    void LayoutSubviews() override { ++layouts; }
    void WillRemoveSubview(ADBannerView&) override { ++removals; }
    // Read afresh through BoundsSize, so a test rotates the parent just by assigning a new size
    // before it posts the did-change notification.
    AdSize size{480.0, 320.0};
    // Tests compare this count before and after a step to learn whether a banner laid itself out;
    // the number itself has no fixed meaning.
    int layouts = 0;
    int removals = 0;
};

// The pause state, the message loop's jobs and the notes for script code are global and outlive a
// test, so the fixture settles all three around each one.
class AdViewsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetPlayerPause(kPlayerRunning, true); }
    void TearDown() override
    {
        // Runs the view removals that the test's banners left behind. It has to happen here, while
        // m_Parent still exists, because those jobs call back into the parent.
        ExecuteMessageLoopJobs();
        // The banners' notes for script code go nowhere without an engine;
        // left pending they would reach the next test's player.
        DeliverPendingShellNotes();
        SetPlayerPause(kPlayerRunning, true);
    }
    // A member and not a local, so that it outlives the banners made in a test body and the
    // removal jobs they leave.
    FakeParentView m_Parent;
};

// Expected centres follow from the sizes: a 300 x 250 view at the right edge has x = 480 - 150 =
// 330, at the bottom y = 320 - 125 = 195, and at the top left (150, 125). A banner 50 high sits at
// y = 320 - 25 = 295 or at y = 25.
TEST_F(AdViewsTest, LayoutCodesPlaceTheViewAndAHiddenBannerWaitsBelowTheParent)
{
    struct Case
    {
        AdType type;
        int layout;
        double x;
        double y;
    };
    // Medium rectangle 300 x 250, banner 480 x 50, user point (100, 60).
    const Case cases[] = {
        {kAdTypeMediumRectangle, 10, 240.0, 160.0}, // centred both ways
        {kAdTypeMediumRectangle, 5, 330.0, 195.0},  // bottom right
        {kAdTypeMediumRectangle, 6, 330.0, 160.0},  // right edge, centred vertically
        {kAdTypeMediumRectangle, 0, 150.0, 125.0},  // top left
        {kAdTypeMediumRectangle, 15, 100.0, 60.0},  // user x and y
        {kAdTypeMediumRectangle, -1, 100.0, 60.0},  // the user layout
        {kAdTypeBanner, 3, 240.0, 295.0},           // bit 0 only: bottom
        {kAdTypeBanner, 2, 240.0, 25.0},            // bit 0 clear: top
        {kAdTypeBanner, -1, 240.0, 60.0},           // user y, centred x
    };
    for (const Case& c : cases)
    {
        // A new banner for each case starts hidden. It is destroyed at the end of the pass, and
        // its view's removal waits for the jobs that TearDown runs.
        OrvixADBanner banner(m_Parent, c.layout, c.type);
        // The user point is given for every case but shows only in codes 15 and -1; for a banner
        // with -1 just its y of 60 counts, while x stays at 240.
        banner.positionForUserLayout(AdPoint{100.0, 60.0});
        EXPECT_FALSE(banner.adVisible());
        const double height = c.type == kAdTypeMediumRectangle ? 250.0 : 50.0;
        // The centre lies a full view height below the parent: 320 + 250 = 570 for the rectangle,
        // whose top edge is then at 445, and 370 for the banner. No part of it overlaps the
        // parent.
        EXPECT_DOUBLE_EQ(320.0 + height, banner.view().center.y) << "hidden below, layout " << c.layout;

        banner.showBanner(true);
        EXPECT_TRUE(banner.adVisible());
        EXPECT_FALSE(banner.view().hidden);
        EXPECT_DOUBLE_EQ(c.x, banner.view().center.x) << "layout " << c.layout;
        EXPECT_DOUBLE_EQ(c.y, banner.view().center.y) << "layout " << c.layout;
        EXPECT_DOUBLE_EQ(height, banner.view().bounds.size.height);
        EXPECT_EQ(18, banner.view().autoresizingMask);
        EXPECT_EQ(&m_Parent, banner.view().Superview());
    }
    EXPECT_GT(m_Parent.layouts, 0) << "every layout asks the parent to lay out";
}

// Two banners differ only in having been shown. The will-change note hides both, and the
// did-change note has to remember which one to bring back.
TEST_F(AdViewsTest, ARotationHidesTheBannerAndRestoresItOnlyWhenShowing)
{
    OrvixADBanner shown(m_Parent, 1, kAdTypeBanner);
    shown.showBanner(true);
    OrvixADBanner notShown(m_Parent, 1, kAdTypeBanner);

    PostShellNotification(kOrvixInterfaceWillChangeOrientation, nullptr);
    EXPECT_TRUE(shown.view().hidden);
    EXPECT_TRUE(notShown.view().hidden);

    // The new size must be in place before the did-change note, since the banner takes the
    // parent's bounds while it handles that note.
    m_Parent.size = AdSize{320.0, 480.0};
    PostShellNotification(kOrvixInterfaceDidChangeOrientation, nullptr);
    EXPECT_FALSE(shown.view().hidden);
    // Layout 1 is the bottom edge, now 480 - 25 = 455, with x at half of the new width, 320 / 2 =
    // 160.
    EXPECT_DOUBLE_EQ(455.0, shown.view().center.y) << "laid out in the new bounds";
    EXPECT_DOUBLE_EQ(160.0, shown.view().center.x);
    EXPECT_TRUE(notShown.view().hidden);
    // The banner that is not showing is laid out again as well: its waiting place moves with the
    // parent's height, 480 + 50 = 530.
    EXPECT_DOUBLE_EQ(530.0, notShown.view().center.y);
}

// Both kinds of action are allowed to begin, so the return value is true each time; the flag
// decides only whether the player pauses meanwhile.
TEST_F(AdViewsTest, BannerActionsPauseUnlessTheyLeaveTheApplicationAndAFailureHidesIt)
{
    OrvixADBanner banner(m_Parent, 1, kAdTypeBanner);
    banner.showBanner(true);
    ADBannerViewDelegate& adDelegate = banner;

    EXPECT_TRUE(adDelegate.BannerViewActionShouldBegin(banner.view(), true));
    EXPECT_FALSE(PlayerIsPaused()) << "another application takes over";
    EXPECT_TRUE(adDelegate.BannerViewActionShouldBegin(banner.view(), false));
    EXPECT_TRUE(PlayerIsPaused());
    // Resuming is tied to the end of the action, so a pause begun by the call above would last
    // without this one.
    adDelegate.BannerViewActionDidFinish(banner.view());
    EXPECT_FALSE(PlayerIsPaused());

    ConsoleCapture console;
    adDelegate.BannerViewDidFailToReceiveAd(banner.view(), AdError{"No ad inventory"});
    EXPECT_NE(std::string::npos, console.Text().find("ADBannerView error: No ad inventory\n"));
    EXPECT_FALSE(banner.adVisible());
    // A failure takes the same way out as hiding: 320 + 50 = 370, the waiting place below the
    // parent.
    EXPECT_DOUBLE_EQ(370.0, banner.view().center.y) << "moved below the parent";
}

// Destroying the banner and removing its view are two steps. The banner drops its delegate link
// and its rotation listening at once, while the view leaves the parent in a later job.
TEST_F(AdViewsTest, ATornDownBannerLeavesItsParentInTheNextJobPassAndHearsNoMoreRotations)
{
    auto banner = std::make_unique<OrvixADBanner>(m_Parent, 10, kAdTypeMediumRectangle);
    banner->showBanner(true);
    // A plain pointer kept past the banner's end. It is good only until the job pass that removes
    // the view, which is why the checks after that pass look at m_Parent alone.
    ADBannerView* view = &banner->view();
    ASSERT_EQ(&m_Parent, view->Superview());
    banner.reset();
    // Until the next job pass the view is still in its parent, its delegate gone.
    EXPECT_EQ(&m_Parent, view->Superview());
    EXPECT_EQ(nullptr, view->adDelegate);
    // Taken after the teardown, so that any later layout could come only from the rotation notes.
    const int layouts = m_Parent.layouts;
    PostShellNotification(kOrvixInterfaceWillChangeOrientation, nullptr);
    EXPECT_FALSE(view->hidden) << "a torn-down banner no longer hides for a rotation";
    m_Parent.size = AdSize{320.0, 480.0};
    PostShellNotification(kOrvixInterfaceDidChangeOrientation, nullptr);
    EXPECT_EQ(layouts, m_Parent.layouts) << "nor lays itself out again";
    EXPECT_EQ(0, m_Parent.removals);

    ExecuteMessageLoopJobs(); // the view's removal
    EXPECT_EQ(1, m_Parent.removals) << "the view left its parent";
    ExecuteMessageLoopJobs();
    EXPECT_EQ(1, m_Parent.removals) << "nothing is left to run";
}

// Failure and unload are handled differently: a failure brings a new interstitial under both
// settings, an unload only when auto-reload is on.
TEST_F(AdViewsTest, AFailedInterstitialIsReplacedWhateverAutoReloadSays)
{
    for (const bool autoReload : {true, false})
    {
        OrvixInterstitialAd ad(nullptr, autoReload);
        ASSERT_NE(nullptr, ad.interstitial());
        EXPECT_EQ(&ad, ad.interstitial()->adDelegate);
        ConsoleCapture console;
        // The replacement is made before the call returns and gets the wrapper as its delegate
        // again; without that link its own events would go unheard.
        ad.InterstitialAdDidFail(*ad.interstitial(), AdError{"Ad unloaded"});
        EXPECT_NE(std::string::npos, console.Text().find("ADInterstitialAd error: Ad unloaded\n"));
        ASSERT_NE(nullptr, ad.interstitial()) << "auto-reload " << autoReload;
        EXPECT_EQ(&ad, ad.interstitial()->adDelegate);

        // An unload by the system replaces it only with auto-reload.
        ad.InterstitialAdDidUnload(*ad.interstitial());
        // With auto-reload there is a new interstitial here, without it the pointer is null, so
        // callers must expect null from interstitial() after an unload.
        EXPECT_EQ(autoReload, ad.interstitial() != nullptr) << "auto-reload " << autoReload;
    }
}

TEST_F(AdViewsTest, AnInterstitialPausesWhileItCoversTheGameAndStopsListeningAfterwards)
{
    OrvixInterstitialAd ad(nullptr, true);
    {
        ConsoleCapture console;
        EXPECT_FALSE(ad.show()) << "nothing loads on this platform";
    }
    EXPECT_FALSE(ad.didShowAd());
    // Since show() failed, the wrapper must not be left registered, or any other view controller
    // covering the game would pause the player.
    PostShellNotification(kOrvixViewDidDisappear, nullptr);
    EXPECT_FALSE(PlayerIsPaused()) << "not listening once nothing was shown";

    // Registered by hand, because show() cannot succeed here and the listener's own behaviour
    // would stay untested.
    RegisterViewControllerListener(&ad);
    PostShellNotification(kOrvixViewDidDisappear, nullptr);
    EXPECT_TRUE(PlayerIsPaused());
    // Reappearing does two things: it resumes the player and ends the listening. The next
    // disappearance therefore changes nothing.
    PostShellNotification(kOrvixViewWillAppear, nullptr);
    EXPECT_FALSE(PlayerIsPaused());
    PostShellNotification(kOrvixViewDidDisappear, nullptr);
    EXPECT_FALSE(PlayerIsPaused()) << "the listener went with the ad";
}
} // namespace
