// OrvixEngine.Advertisements.OrvixAdsInternal: video ads for script code:
// the calls into the shell's ad bridge and the six events the bridge raises
// through the CallOrvixAds* methods (the engine calls them by name, one per
// SDK callback, on the main thread).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace OrvixEngine::Advertisements
{
// Handler type of the five events that carry no data. It is a separate type from the
// video-completed delegate, and the add and remove code casts to the exact type, so the two cannot
// be mixed in one event.
struct OrvixAdsDelegate : ScriptDelegate<void()>
{
};
// The reward item key and whether the video was skipped.
struct OrvixAdsVideoCompletedDelegate : ScriptDelegate<void(System::String*, bool)>
{
};

// Everything here is static, so the subscriber lists are shared by all script code. A handler
// stays subscribed until it is removed or StaticCtor clears the fields.
struct OrvixAdsInternal : System::Object
{
    // Each field holds the combined delegate of one event, or null when there are no subscribers.
    // Change it through the add and remove methods, which keep the handlers already there; a plain
    // assignment would replace them all.
    static inline ScriptStatic<OrvixAdsDelegate*, OrvixAdsInternal> onCampaignsAvailable;
    static inline ScriptStatic<OrvixAdsDelegate*, OrvixAdsInternal> onCampaignsFetchFailed;
    static inline ScriptStatic<OrvixAdsDelegate*, OrvixAdsInternal> onShow;
    static inline ScriptStatic<OrvixAdsDelegate*, OrvixAdsInternal> onHide;
    static inline ScriptStatic<OrvixAdsVideoCompletedDelegate*, OrvixAdsInternal> onVideoCompleted;
    static inline ScriptStatic<OrvixAdsDelegate*, OrvixAdsInternal> onVideoStarted;
    static void StaticCtor();

    static void RegisterNative();
    static void Init(System::String* gameId, bool testMode, bool debugMode,
                     System::String* engineVersion);
    // The result is the bridge's integer answer reduced to true or false; how the video ended is
    // reported separately through onVideoCompleted.
    static bool Show(System::String* zoneId, System::String* rewardItemKey,
                     System::String* options);
    static bool CanShowAds(System::String* zoneId);
    static void SetLogLevel(std::int32_t level);
    static void SetCampaignDataURL(System::String* url);

    // Each add or remove method rewrites only its own event's field.
    static void add_onCampaignsAvailable(OrvixAdsDelegate* handler);
    static void remove_onCampaignsAvailable(OrvixAdsDelegate* handler);
    static void add_onCampaignsFetchFailed(OrvixAdsDelegate* handler);
    static void remove_onCampaignsFetchFailed(OrvixAdsDelegate* handler);
    static void add_onShow(OrvixAdsDelegate* handler);
    static void remove_onShow(OrvixAdsDelegate* handler);
    static void add_onHide(OrvixAdsDelegate* handler);
    static void remove_onHide(OrvixAdsDelegate* handler);
    static void add_onVideoCompleted(OrvixAdsVideoCompletedDelegate* handler);
    static void remove_onVideoCompleted(OrvixAdsVideoCompletedDelegate* handler);
    static void add_onVideoStarted(OrvixAdsDelegate* handler);
    static void remove_onVideoStarted(OrvixAdsDelegate* handler);

    // Entry points for the bridge, one per event. Each does nothing when its event has no
    // subscriber.
    static void CallOrvixAdsCampaignsAvailable();
    static void CallOrvixAdsCampaignsFetchFailed();
    static void CallOrvixAdsShow();
    static void CallOrvixAdsHide();
    static void CallOrvixAdsVideoCompleted(System::String* rewardItemKey, bool skipped);
    static void CallOrvixAdsVideoStarted();
};
} // namespace OrvixEngine::Advertisements
