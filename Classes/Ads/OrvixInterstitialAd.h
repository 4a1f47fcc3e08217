// The shell's interstitial ad: loads a full-screen ad at creation, shows it
// from a view controller, pauses the player while it covers the game, and
// replaces it after use when auto-reload is on (after a failure always).
// A loaded ad reaches script code as a pending shell note. Main thread only.
#pragma once

#include "Classes/UI/ShellListeners.h"
#include "Platform/IAd/IAd.h"

#include <memory>

class OrvixViewControllerBase;

class OrvixInterstitialAd final : public ShellListener, public ADInterstitialAdDelegate
{
public:
    // Not owned: the application delegate keeps its view controllers for the
    // process.
    OrvixInterstitialAd(OrvixViewControllerBase* controller, bool autoReload);
    ~OrvixInterstitialAd() override;
    OrvixInterstitialAd(const OrvixInterstitialAd&) = delete;
    OrvixInterstitialAd& operator=(const OrvixInterstitialAd&) = delete;

    // False when the ad could not be presented (nothing is then waiting for
    // the game's view to come back).
    bool show();
    void reloadAD();
    ADInterstitialAd* interstitial() const { return m_Interstitial.get(); }

    // While shown: the game's view goes away and comes back.
    std::uint32_t AnsweredSelectors() const override;
    void viewDidDisappear(const Notification&) override;
    void viewWillAppear(const Notification&) override;

    // The ad's delegate. A failure or an unload replaces the ad the call is
    // about; nothing of it is used after that.
    bool InterstitialAdActionShouldBegin(ADInterstitialAd& ad, bool willLeaveApplication) override;
    void InterstitialAdDidFail(ADInterstitialAd& ad, const AdError& error) override;
    void InterstitialAdDidLoad(ADInterstitialAd& ad) override;
    void InterstitialAdDidUnload(ADInterstitialAd& ad) override;
    void InterstitialAdActionDidFinish(ADInterstitialAd& ad) override;

    bool autoReload() const { return m_AutoReload; }
    bool didShowAd() const { return m_DidShowAd; }

private:
    void loadAD();
    void unloadAD();
    void handleReloadAD();

    std::unique_ptr<ADInterstitialAd> m_Interstitial;
    OrvixViewControllerBase* m_PresentController;
    bool m_AutoReload;
    bool m_DidShowAd = false;
    // Lets a reload posted for the next job pass find out the ad is gone.
    std::shared_ptr<OrvixInterstitialAd*> m_Self;
};
