// The shell's banner ad: a banner or medium-rectangle ad view placed inside a
// parent view by a layout code and kept there across rotations. It pauses the
// player while the user is in the ad and reports loads, clicks and failures
// to script code as pending shell notes. Main thread only.
#pragma once

#include "Classes/UI/ShellListeners.h"
#include "Platform/IAd/IAd.h"

#include <memory>

// Layout code: -1 the user layout (centre at the user's point); otherwise
// bits 0-1 the vertical placement (0 top, 1 bottom, 2 centre, 3 the user's y;
// a plain banner uses bit 0 only) and bits 2-3 the horizontal one of a
// medium rectangle (0 left, 1 right, 2 centre, 3 the user's x). A plain
// banner is always centred horizontally.
class OrvixADBanner final : public ShellListener, public ADBannerViewDelegate
{
public:
    static constexpr int kUserLayout = -1;

    // Created hidden below the parent; the parent outlives the banner's view
    // in it (the view leaves it in the job pass after the banner is gone).
    OrvixADBanner(AdSuperview& parent, int layout, AdType type = kAdTypeBanner);
    ~OrvixADBanner() override;
    OrvixADBanner(const OrvixADBanner&) = delete;
    OrvixADBanner& operator=(const OrvixADBanner&) = delete;

    void layoutBanner(int layout);
    void positionForUserLayout(AdPoint center);
    // Hiding is the layout's work: it moves the view below the parent.
    void showBanner(bool show);
    ADBannerView& view() { return *m_View; }
    bool adVisible() const { return m_ShowingBanner; }

    // The orientation listener.
    std::uint32_t AnsweredSelectors() const override;
    void interfaceWillChangeOrientation(const Notification&) override;
    void interfaceDidChangeOrientation(const Notification&) override;

    // The view's delegate.
    bool BannerViewActionShouldBegin(ADBannerView& banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(ADBannerView& banner) override;
    void BannerViewDidLoadAd(ADBannerView& banner) override;
    void BannerViewDidFailToReceiveAd(ADBannerView& banner, const AdError& error) override;

private:
    void layoutBannerImpl();

    // Shared with the removal job the destructor posts.
    std::shared_ptr<ADBannerView> m_View;
    int m_BannerLayout;
    bool m_ShowingBanner = false;
    AdPoint m_UserLayoutCenter;
};
