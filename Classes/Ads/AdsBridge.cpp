/*
 * Links script code, the ad SDK and the main-thread message loop in both directions. Script
 * requests go straight to the SDK object, while SDK events pass from the bridge's overrides
 * through the native callback entries into jobs that look up a script method and invoke it.
 * AdsInit has to run before events can arrive, because constructing the bridge is what sets the
 * delegate and starts the SDK. Events without a payload share one job template; the
 * video-completed event carries its own copy of the reward key.
 */
#include "Classes/Ads/AdsBridge.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <memory>

namespace
{
constexpr const char* kAdsAssembly = "OrvixEngine.dll";
constexpr const char* kAdsNamespace = "OrvixEngine.Advertisements";
constexpr const char* kAdsClass = "OrvixAdsInternal";

// Found by name at each call: the script class may come and go with the
// script runtime.
void CallAdsScriptMethod(const char* method)
{
    ScriptingInvocation invocation(kAdsAssembly, kAdsNamespace, kAdsClass, method);
    // An event whose script method is not found is dropped here; it is not kept for a later
    // attempt.
    if (invocation.m_Method.IsNull())
        return;
    invocation.Invoke();
}

void CallAdsVideoCompleted(const std::string& rewardItemKey, bool skipped)
{
    ScriptingInvocation invocation(kAdsAssembly, kAdsNamespace, kAdsClass,
                                   "CallOrvixAdsVideoCompleted");
    if (invocation.m_Method.IsNull())
        return;
    invocation.Arguments().AddString(rewardItemKey.c_str());
    invocation.Arguments().AddBoolean(skipped);
    invocation.Invoke();
}

// The function is a template argument, so the job has no state to carry and one template serves
// each event without a payload.
template <void (*Function)()> void PostAdsJob()
{
    PostMessageLoopJob(std::make_unique<MessageLoopJobTypes::MessageLoopJob0<void (*)()>>(Function));
}

void CallCampaignsAvailable()
{
    CallAdsScriptMethod("CallOrvixAdsCampaignsAvailable");
}
void CallCampaignsFetchFailed()
{
    CallAdsScriptMethod("CallOrvixAdsCampaignsFetchFailed");
}
void CallShow()
{
    CallAdsScriptMethod("CallOrvixAdsShow");
}
void CallHide()
{
    CallAdsScriptMethod("CallOrvixAdsHide");
}
void CallVideoStarted()
{
    CallAdsScriptMethod("CallOrvixAdsVideoStarted");
}
void PauseForAd()
{
    PlayerSetPaused(true);
}
void ResumeAfterAd()
{
    PlayerSetPaused(false);
}

// The ad SDK's delegate for the process. Its methods run on the SDK's
// threads and only post jobs.
class OrvixAdsBridge final : public AdSdkDelegate
{
public:
    OrvixAdsBridge(const std::string& gameId, bool testMode, bool debugMode) : m_GameId(gameId)
    {
        AdSdk& sdk = GetAdSdk();
        // The delegate is set before Start, so events raised while the SDK is starting already
        // reach the bridge.
        sdk.SetDelegate(this);
        sdk.SetDebugMode(debugMode);
        sdk.SetTestMode(testMode);
        sdk.Start(m_GameId, GetRootViewController());
    }
    OrvixAdsBridge(const OrvixAdsBridge&) = delete;
    OrvixAdsBridge& operator=(const OrvixAdsBridge&) = delete;

    void AdsFetchCompleted() override { ::AdsFetchCompleted(); }
    void AdsFetchFailed() override { ::AdsFetchFailed(); }
    void AdsWillShow() override {}
    // The script hears of the ad first, then the player pauses; on the way
    // back the player resumes before the script hears the ad is gone. Both
    // pause changes are main-thread jobs in that order.
    void AdsDidShow() override
    {
        ::AdsDidShow();
        PostAdsJob<&PauseForAd>();
    }
    void AdsWillHide() override {}
    void AdsDidHide() override
    {
        PostAdsJob<&ResumeAfterAd>();
        ::AdsDidHide();
    }
    void AdsWillLeaveApplication() override {}
    void AdsVideoCompleted(const char* rewardItemKey, bool skipped) override
    {
        ::AdsVideoCompleted(rewardItemKey, skipped);
    }
    void AdsVideoStarted() override { ::AdsVideoStarted(); }

private:
    std::string m_GameId;
};

// Created by the first AdsInit and kept for the process: the SDK keeps
// calling its delegate. Main thread.
std::unique_ptr<OrvixAdsBridge> s_AdsBridge;
} // namespace

void AdsInit(const std::string& gameId, bool testMode, bool debugMode, const std::string& version)
{
    if (s_AdsBridge != nullptr)
        return;
    // The version has to be handed over first, because constructing the bridge on the next line
    // starts the SDK.
    GetAdSdk().SetEngineVersion(version);
    s_AdsBridge = std::make_unique<OrvixAdsBridge>(gameId, testMode, debugMode);
}

bool IsAdsBridgeStarted()
{
    return s_AdsBridge != nullptr;
}

// Cuts the text at each comma and then at the item's first colon. "a:1,b:2" gives a=1 from
// positions 0 to 3, then start becomes 4 and the rest gives b=2. A value can hold a colon but not
// a comma.
bool ParseAdsOptions(const std::string& text, AdSdkOptions& options)
{
    options.clear();
    if (text.empty())
        return false;
    std::size_t start = 0;
    // After a trailing comma start equals the size; substr then returns an empty item, which has
    // no colon and is skipped. The last item moves start to size + 1, which ends the loop.
    while (start <= text.size())
    {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const std::size_t colon = item.find(':');
        if (colon != std::string::npos)
            options[item.substr(0, colon)] = item.substr(colon + 1);
        start = end + 1;
    }
    // True means the text was not empty, even when no item had a colon and the dictionary stayed
    // empty.
    return true;
}

bool AdsShow(const std::string& zone, const std::string& rewardItemKey, const std::string& options)
{
    AdSdkOptions parsed;
    const bool hasOptions = ParseAdsOptions(options, parsed);
    AdSdk& sdk = GetAdSdk();
    if (!sdk.CanShowZone(zone))
        return false;
    // A reward item takes precedence and is passed with the zone even when the zone is empty. With
    // neither, no zone is selected and the SDK shows with the selection it already has.
    if (!rewardItemKey.empty())
        sdk.SetZoneWithRewardItem(zone, rewardItemKey);
    else if (!zone.empty())
        sdk.SetZone(zone);
    return sdk.Show(hasOptions ? &parsed : nullptr);
}

bool AdsCanShow(const std::string& zone)
{
    return GetAdSdk().CanShowZone(zone);
}

void AdsSetLogLevel(bool debugMode)
{
    GetAdSdk().SetDebugMode(debugMode);
}

void AdsSetCampaignDataURL(const std::string& url)
{
    GetAdSdk().SetCampaignDataURL(url);
}

void AdsFetchCompleted()
{
    PostAdsJob<&CallCampaignsAvailable>();
}

void AdsFetchFailed()
{
    PostAdsJob<&CallCampaignsFetchFailed>();
}

void AdsDidShow()
{
    PostAdsJob<&CallShow>();
}

void AdsDidHide()
{
    PostAdsJob<&CallHide>();
}

void AdsVideoCompleted(const char* rewardItemKey, bool skipped)
{
    // The script call takes the key by reference, but the job stores a std::string, so the text
    // outlives the SDK's pointer until the job runs.
    typedef void (*Function)(const std::string&, bool);
    PostMessageLoopJob(std::make_unique<MessageLoopJobTypes::MessageLoopJob2<Function, std::string, bool>>(
        &CallAdsVideoCompleted, std::string(rewardItemKey != nullptr ? rewardItemKey : ""), skipped));
}

void AdsVideoStarted()
{
    PostAdsJob<&CallVideoStarted>();
}
