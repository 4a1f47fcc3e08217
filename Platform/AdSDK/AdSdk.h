// The outside video-ad SDK as the shell's ad bridge uses it: start with a
// game ID, ask whether a zone can show, pick a zone (and reward item), show
// with options, and delegate events that may arrive on any thread.
//
// What works on this platform:
//   [x] the interface and a replaceable process-wide instance (tests install
//       a recording SDK behind it)
//   [ ] campaigns: Linux has no ad SDK. Start, CanShowZone and Show answer
//       false; the first of them logs once that no ad SDK is present. No
//       delegate event ever fires.
#pragma once

#include <map>
#include <string>

// Any thread: the SDK calls these from its own threads.
class AdSdkDelegate
{
public:
    virtual ~AdSdkDelegate() = default;
    virtual void AdsFetchCompleted() = 0;
    virtual void AdsFetchFailed() = 0;
    virtual void AdsWillShow() = 0;
    virtual void AdsDidShow() = 0;
    virtual void AdsWillHide() = 0;
    virtual void AdsDidHide() = 0;
    virtual void AdsWillLeaveApplication() = 0;
    // rewardItemKey may be null.
    virtual void AdsVideoCompleted(const char* rewardItemKey, bool skipped) = 0;
    virtual void AdsVideoStarted() = 0;
};

typedef std::map<std::string, std::string> AdSdkOptions;

// Main thread for every call.
class AdSdk
{
public:
    virtual ~AdSdk() = default;
    virtual void SetEngineVersion(const std::string& version) = 0;
    // Not owned; kept until replaced.
    virtual void SetDelegate(AdSdkDelegate* adsDelegate) = 0;
    virtual void SetDebugMode(bool debugMode) = 0;
    virtual void SetTestMode(bool testMode) = 0;
    virtual void SetCampaignDataURL(const std::string& url) = 0;
    // False when the SDK could not start (reported).
    virtual bool Start(const std::string& gameId, const void* viewController) = 0;
    virtual bool CanShowZone(const std::string& zone) = 0;
    virtual void SetZone(const std::string& zone) = 0;
    virtual void SetZoneWithRewardItem(const std::string& zone, const std::string& rewardItemKey) = 0;
    // Whether an ad is now shown. Null options: none were given.
    virtual bool Show(const AdSdkOptions* options) = 0;
};

// The installed SDK, else this platform's (which has no campaigns).
AdSdk& GetAdSdk();
// Tests install theirs; null restores this platform's. Not owned.
void SetAdSdk(AdSdk* sdk);
