/*
 * Keeps an ad view at a computed centre inside its parent and turns the view's delegate calls into
 * player pauses and shell notes. The layout code, the user's point and the showing flag are the
 * shared state: each setter changes one of them and then calls layoutBannerImpl, which recomputes
 * the whole placement. A banner that is not showing is moved outside the parent, while the view's
 * hidden flag covers the time of a rotation.
 */
#include "Classes/Ads/OrvixADBanner.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/MessageLoop.h"

namespace
{
constexpr int kFlexibleWidthAndHeight = 18;
constexpr int kPlacementTopOrLeft = 0;
constexpr int kPlacementBottomOrRight = 1;
constexpr int kPlacementCentre = 2;

double MainScreenScale()
{
    const OrvixAppController* app = GetAppController();
    return app != nullptr ? app->mainScreenScale() : 1.0;
}
} // namespace

OrvixADBanner::OrvixADBanner(AdSuperview& parent, int layout, AdType type)
    : m_View(std::make_shared<ADBannerView>(type)), m_BannerLayout(layout)
{
    RegisterViewControllerListener(this);
    // Without an application controller the scale falls back to 1.0.
    m_View->contentScaleFactor = MainScreenScale();
    m_View->bounds = AdRect{AdPoint{}, parent.BoundsSize()};
    m_View->autoresizingMask = kFlexibleWidthAndHeight;
    m_View->adDelegate = this;
    m_View->AddToSuperview(parent);
    layoutBannerImpl();
    // Touches on the ad are the ad's, positioned in the main view.
    PlayerSetViewTouchProcessing(m_View.get(), 1);
}

OrvixADBanner::~OrvixADBanner()
{
    // The view outlives the banner until the removal job runs, so the listener, the touch
    // processing and the delegate are detached first; otherwise the view could still call a
    // destroyed banner.
    UnregisterViewControllerListener(this);
    PlayerResetViewTouchProcessing(m_View.get());
    m_View->adDelegate = nullptr;
    // The view leaves its parent in the next job pass, never inside a
    // parent's own layout or event call that ended up destroying the banner.
    std::shared_ptr<ADBannerView> view = std::move(m_View);
    // The job holds its own share of the view. It is mutable so that it can drop that share right
    // after the removal.
    auto removeView = [view]() mutable
    {
        view->RemoveFromSuperview();
        view.reset();
    };
    PostMessageLoopJob(std::make_unique<MessageLoopJobTypes::MessageLoopJob0<decltype(removeView)>>(removeView));
}

void OrvixADBanner::layoutBanner(int layout)
{
    m_BannerLayout = layout;
    layoutBannerImpl();
}

void OrvixADBanner::positionForUserLayout(AdPoint center)
{
    m_UserLayoutCenter = center;
    layoutBannerImpl();
}

void OrvixADBanner::showBanner(bool show)
{
    // Cleared for both values of show: a view left hidden by a rotation must be able to appear
    // again, and a banner that is not shown is kept out of sight by its position.
    m_View->hidden = false;
    m_ShowingBanner = show;
    layoutBannerImpl();
}

void OrvixADBanner::layoutBannerImpl()
{
    AdSuperview* parent = m_View->Superview();
    if (parent == nullptr)
        return;
    const AdSize parentSize = parent->BoundsSize();
    const AdSize viewSize = m_View->bounds.size;
    const bool mediumRectangle = m_View->Type() == kAdTypeMediumRectangle;
    const float userX = static_cast<float>(m_UserLayoutCenter.x);
    const float userY = static_cast<float>(m_UserLayoutCenter.y);

    // The parent's middle is the starting value and stays for a plain banner in each layout,
    // including the user layout.
    float x = static_cast<float>(parentSize.width / 2);
    if (m_BannerLayout == kUserLayout)
    {
        if (mediumRectangle)
            x = userX;
    }
    else if (mediumRectangle)
    {
        // Code 9 is binary 1001: the upper bits give 2, the horizontal centre, and the lower bits
        // give 1, the bottom.
        switch ((m_BannerLayout >> 2) & 3)
        {
        case kPlacementTopOrLeft: x = static_cast<float>(viewSize.width / 2); break;
        case kPlacementBottomOrRight:
            x = static_cast<float>(parentSize.width - viewSize.width / 2);
            break;
        case kPlacementCentre: x = static_cast<float>(parentSize.width / 2); break;
        default: x = userX; break;
        }
    }

    // Placement sets the view's centre, so edges need half the height. With a parent 480 high and
    // a view 50 high, bottom gives 480 - 25 = 455, and not showing gives 530, which puts the
    // view's top edge at 505.
    float y = userY;
    // The user layout has to be excluded before the bits are read: -1 & 1 is 1, which would send a
    // plain banner to the bottom instead of the user's y.
    if (!m_ShowingBanner)
        y = static_cast<float>(parentSize.height + viewSize.height); // wholly below the parent
    else if (m_BannerLayout != kUserLayout)
    {
        const int vertical = mediumRectangle ? (m_BannerLayout & 3) : (m_BannerLayout & 1);
        switch (vertical)
        {
        case kPlacementTopOrLeft: y = static_cast<float>(viewSize.height / 2); break;
        case kPlacementBottomOrRight:
            y = static_cast<float>(parentSize.height - viewSize.height / 2);
            break;
        case kPlacementCentre: y = static_cast<float>(parentSize.height / 2); break;
        default: y = userY; break;
        }
    }

    const AdSize fitting = m_View->SizeThatFits(parentSize);
    m_View->center = AdPoint{x, y};
    m_View->bounds = AdRect{m_View->bounds.origin, fitting};
    parent->LayoutSubviews();
}

std::uint32_t OrvixADBanner::AnsweredSelectors() const
{
    return kSelInterfaceWillChangeOrientation | kSelInterfaceDidChangeOrientation;
}

void OrvixADBanner::interfaceWillChangeOrientation(const Notification&)
{
    m_View->hidden = true;
}

void OrvixADBanner::interfaceDidChangeOrientation(const Notification&)
{
    // A banner that is not showing stays hidden after the rotation until showBanner clears the
    // flag; its position is still recomputed for the new parent size.
    if (m_ShowingBanner)
        m_View->hidden = false;
    layoutBannerImpl();
}

bool OrvixADBanner::BannerViewActionShouldBegin(ADBannerView&, bool willLeaveApplication)
{
    // Another application takes over: the life cycle pauses the player then.
    if (!willLeaveApplication)
        PlayerSetPaused(true);
    return true;
}

void OrvixADBanner::BannerViewActionDidFinish(ADBannerView&)
{
    PlayerSetPaused(false);
    PlayerNoteBannerClicked();
}

void OrvixADBanner::BannerViewDidLoadAd(ADBannerView&)
{
    PlayerNoteBannerLoaded();
}

void OrvixADBanner::BannerViewDidFailToReceiveAd(ADBannerView&, const AdError& error)
{
    ConsolePrint("ADBannerView error: %s\n", error.localizedDescription.c_str());
    // Cleared before the layout so that the failed banner is moved out of the parent. A later load
    // does not bring it back; showBanner(true) does.
    m_ShowingBanner = false;
    PlayerNoteBannerFailedToLoad();
    layoutBannerImpl();
}
