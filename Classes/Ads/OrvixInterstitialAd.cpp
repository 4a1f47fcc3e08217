/*
 * Owns one interstitial ad at a time and ties pausing the player to the game's view going away and
 * coming back. The listener is registered by show and removed when the view reappears, so other
 * disappearances of the view do not pause the player. A finished ad is replaced from a posted job,
 * whereas failures and unloads are handled within the delegate call.
 */
#include "Classes/Ads/OrvixInterstitialAd.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/MessageLoop.h"

OrvixInterstitialAd::OrvixInterstitialAd(OrvixViewControllerBase* controller, bool autoReload)
    : m_PresentController(controller), m_AutoReload(autoReload),
      m_Self(std::make_shared<OrvixInterstitialAd*>(this))
{
    loadAD();
}

OrvixInterstitialAd::~OrvixInterstitialAd()
{
    // Released first: a reload job still waiting in the loop then fails to lock its weak pointer
    // and does nothing.
    m_Self.reset();
    UnregisterViewControllerListener(this);
    unloadAD();
}

bool OrvixInterstitialAd::show()
{
    // Registered before presenting, so a disappearance reported during the call is already heard.
    // A failed presentation undoes both this and the flag.
    RegisterViewControllerListener(this);
    m_DidShowAd = true;
    if (m_Interstitial != nullptr && m_Interstitial->PresentFromViewController(m_PresentController))
        return true;
    // Nothing covers the game: a later disappearance of its view is not ours.
    UnregisterViewControllerListener(this);
    m_DidShowAd = false;
    return false;
}

void OrvixInterstitialAd::reloadAD()
{
    unloadAD();
    loadAD();
}

void OrvixInterstitialAd::loadAD()
{
    auto ad = std::make_unique<ADInterstitialAd>();
    ad->adDelegate = this;
    unloadAD();
    m_Interstitial = std::move(ad);
}

void OrvixInterstitialAd::unloadAD()
{
    if (m_Interstitial == nullptr)
        return;
    // The delegate is cleared before the ad is destroyed, so its destruction cannot call back into
    // this object.
    m_Interstitial->adDelegate = nullptr;
    m_Interstitial.reset();
}

void OrvixInterstitialAd::handleReloadAD()
{
    // The used ad goes in either case; without auto-reload no ad is held until reloadAD is called.
    unloadAD();
    if (m_AutoReload)
        loadAD();
}

std::uint32_t OrvixInterstitialAd::AnsweredSelectors() const
{
    return kSelViewDidDisappear | kSelViewWillAppear;
}

void OrvixInterstitialAd::viewDidDisappear(const Notification&)
{
    PlayerSetPaused(true);
}

void OrvixInterstitialAd::viewWillAppear(const Notification&)
{
    PlayerSetPaused(false);
    // One registration covers one trip away and back; the next show registers again.
    UnregisterViewControllerListener(this);
}

bool OrvixInterstitialAd::InterstitialAdActionShouldBegin(ADInterstitialAd&, bool)
{
    return true;
}

void OrvixInterstitialAd::InterstitialAdDidFail(ADInterstitialAd&, const AdError& error)
{
    // The message is printed before the reload, which destroys the ad that reported the error.
    ConsolePrint("ADInterstitialAd error: %s\n", error.localizedDescription.c_str());
    reloadAD();
}

void OrvixInterstitialAd::InterstitialAdDidLoad(ADInterstitialAd&)
{
    PlayerNoteInterstitialLoaded();
}

void OrvixInterstitialAd::InterstitialAdDidUnload(ADInterstitialAd&)
{
    handleReloadAD();
}

void OrvixInterstitialAd::InterstitialAdActionDidFinish(ADInterstitialAd&)
{
    // The flag lets one show lead to one posted reload: a finish without a show, or a second
    // finish, stops here.
    if (!m_DidShowAd)
        return;
    m_DidShowAd = false;
    // Run after the ad has finished with its own call.
    std::weak_ptr<OrvixInterstitialAd*> self = m_Self;
    auto reload = [self]()
    {
        if (const std::shared_ptr<OrvixInterstitialAd*> alive = self.lock())
            (*alive)->handleReloadAD();
    };
    PostMessageLoopJob(std::make_unique<MessageLoopJobTypes::MessageLoopJob0<decltype(reload)>>(reload));
}
