// The system's in-app ad views as the shell's banner and interstitial
// wrappers use them: a banner view with its geometry inside a parent view,
// and a full-screen interstitial presented from a view controller, each with
// a delegate. Main thread only.
//
// What works on this platform:
//   [x] banner geometry: centre, bounds, hidden, scale, the size an ad of
//       each type fits to, joining and leaving a parent view
//   [ ] ads: Linux has no ad network. No banner or interstitial ever loads,
//       so no delegate event fires here (tests drive them); presenting an
//       interstitial answers false and logs once.
#pragma once

#include <string>

struct AdPoint
{
    double x = 0.0;
    double y = 0.0;
};

struct AdSize
{
    double width = 0.0;
    double height = 0.0;
};

struct AdRect
{
    AdPoint origin;
    AdSize size;
};

struct AdError
{
    std::string localizedDescription;
};

enum AdType : int
{
    kAdTypeBanner = 0,
    kAdTypeMediumRectangle = 1,
};

class ADBannerView;

// The view a banner sits in (the shell's main view).
class AdSuperview
{
public:
    virtual ~AdSuperview() = default;
    virtual AdSize BoundsSize() const = 0;
    virtual void LayoutSubviews() = 0;
    // A banner view is leaving this view.
    virtual void WillRemoveSubview(ADBannerView&) {}
};

class ADBannerViewDelegate
{
public:
    virtual ~ADBannerViewDelegate() = default;
    // Whether the ad may take over; willLeaveApplication when it opens
    // another application.
    virtual bool BannerViewActionShouldBegin(ADBannerView& banner, bool willLeaveApplication) = 0;
    virtual void BannerViewActionDidFinish(ADBannerView& banner) = 0;
    virtual void BannerViewDidLoadAd(ADBannerView& banner) = 0;
    virtual void BannerViewDidFailToReceiveAd(ADBannerView& banner, const AdError& error) = 0;
};

class ADBannerView
{
public:
    // A plain banner is 50 points high and spans the space it gets; a medium
    // rectangle is 300 by 250.
    static constexpr double kBannerHeight = 50.0;
    static constexpr double kMediumRectangleWidth = 300.0;
    static constexpr double kMediumRectangleHeight = 250.0;

    explicit ADBannerView(AdType type) : m_Type(type) {}
    ADBannerView(const ADBannerView&) = delete;
    ADBannerView& operator=(const ADBannerView&) = delete;

    AdType Type() const { return m_Type; }
    // The size the ad takes within the space.
    AdSize SizeThatFits(AdSize space) const;
    // Never true here: no ad network.
    bool IsBannerLoaded() const { return false; }

    void AddToSuperview(AdSuperview& superview) { m_Superview = &superview; }
    void RemoveFromSuperview()
    {
        if (m_Superview != nullptr)
            m_Superview->WillRemoveSubview(*this);
        m_Superview = nullptr;
    }
    AdSuperview* Superview() const { return m_Superview; }

    AdPoint center;
    AdRect bounds;
    bool hidden = false;
    double contentScaleFactor = 1.0;
    // Flexible width and height: 18.
    int autoresizingMask = 0;
    // Not owned.
    ADBannerViewDelegate* adDelegate = nullptr;

private:
    AdType m_Type;
    AdSuperview* m_Superview = nullptr;
};

class ADInterstitialAd;

class ADInterstitialAdDelegate
{
public:
    virtual ~ADInterstitialAdDelegate() = default;
    virtual bool InterstitialAdActionShouldBegin(ADInterstitialAd& ad, bool willLeaveApplication) = 0;
    virtual void InterstitialAdDidFail(ADInterstitialAd& ad, const AdError& error) = 0;
    virtual void InterstitialAdDidLoad(ADInterstitialAd& ad) = 0;
    virtual void InterstitialAdDidUnload(ADInterstitialAd& ad) = 0;
    virtual void InterstitialAdActionDidFinish(ADInterstitialAd& ad) = 0;
};

class ADInterstitialAd
{
public:
    ADInterstitialAd() = default;
    ADInterstitialAd(const ADInterstitialAd&) = delete;
    ADInterstitialAd& operator=(const ADInterstitialAd&) = delete;

    // Never true here: no ad network.
    bool IsLoaded() const { return false; }
    // Shows the loaded ad over the controller's view; false (logged once)
    // here, where nothing ever loads.
    bool PresentFromViewController(const void* controller);

    // Not owned.
    ADInterstitialAdDelegate* adDelegate = nullptr;
};
