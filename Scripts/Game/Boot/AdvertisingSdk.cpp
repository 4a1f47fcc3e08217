/*
 * Runs advertisement shows and gives the waiting request a single result. Show parks the options
 * in the static pendingShow; a completed video, a hidden advertisement or a refused start then
 * goes through Deliver, which empties that slot. Whichever outcome arrives first is therefore the
 * one reported, and later ones find nothing waiting.
 */
#include "Scripts/Game/Boot/AdvertisingSdk.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsManager.h"
#include "Scripts/OrvixEngine/Application.h"

namespace Kelvandor
{
using OrvixEngine::Advertisements::OrvixAdsInternal;
using System::String;

namespace
{
void Listen()
{
    // Initialize and Show both come through here; the flag keeps the handlers from being added
    // twice, which would run them twice per event.
    if (AdvertisingSdk::listening)
        return;
    AdvertisingSdk::listening = true;
    OrvixAdsInternal::add_onVideoCompleted(
        ScriptLambda<OrvixEngine::Advertisements::OrvixAdsVideoCompletedDelegate>(
            [](String* key, bool skipped) { AdvertisingSdk::OnVideoCompleted(key, skipped); }));
    OrvixAdsInternal::add_onHide(ScriptLambda<OrvixEngine::Advertisements::OrvixAdsDelegate>(
        [] { AdvertisingSdk::OnHide(); }));
}

// The waiting show's one result.
void Deliver(std::int32_t result)
{
    AdShowOptions* options = AdvertisingSdk::pendingShow;
    // Emptied before the callback runs, so a callback that starts another show does not have its
    // new request wiped on return.
    AdvertisingSdk::pendingShow = nullptr;
    if (options != nullptr && options->resultCallback != nullptr)
        options->resultCallback->Invoke(result);
}
} // namespace

void AdvertisingSdk::Initialize()
{
    using OrvixEngine::Advertisements::OrvixAdsManager;
    // Subscribing comes before Init, so events raised from then on already have their handlers.
    Listen();
    OrvixAdsInternal::Init(OrvixAdsManager::GetGameId(OrvixEngine::Application::get_platform()),
                           OrvixAdsManager::get_testMode(), false,
                           OrvixEngine::Application::get_orvixVersion());
}

bool AdvertisingSdk::IsReady(String* placement)
{
    return OrvixAdsInternal::CanShowAds(placement);
}

void AdvertisingSdk::Show(String* placement, AdShowOptions* options)
{
    Listen();
    // A show while one waits takes its place: the one result that comes
    // goes to the newer request, as the controller's pending rewards do.
    pendingShow = options;
    // The request is parked before this call so that an event raised during it finds its target. A
    // refusal reports failure at once, before Show returns.
    if (!OrvixAdsInternal::Show(placement, String::get_Empty(), String::get_Empty()))
        Deliver(kResultFailed);
}

void AdvertisingSdk::OnVideoCompleted(String*, bool skipped)
{
    // A video watched to the end gives kResultFinished here; a hide that follows finds the slot
    // empty and changes nothing.
    Deliver(skipped ? kResultSkipped : kResultFinished);
}

void AdvertisingSdk::OnHide()
{
    // Takes effect only when no completion came first, so closing without one counts as skipped.
    Deliver(kResultSkipped);
}

namespace
{
ORVIX_SCRIPT_CLASS(AdResultCallback, kGameImage, kGameNamespace)
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}
ORVIX_SCRIPT_CLASS(AdShowOptions, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(resultCallback);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(AdvertisingSdk, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(pendingShow, listening);
    ORVIX_METHODS(Initialize, IsReady, Show, OnVideoCompleted, OnHide);
}
} // namespace
} // namespace Kelvandor
