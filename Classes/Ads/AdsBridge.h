// The shell's side of video ads: the bridge that starts the ad SDK once and
// is its delegate, the calls script code makes through the ads bindings, and
// the native callback entries that carry each SDK event to the main thread as
// a message-loop job calling a static method of the script class
// OrvixEngine.Advertisements.OrvixAdsInternal in the next frame.
//
// Threads: the script-facing calls run on the main thread; the callback
// entries and the bridge's delegate methods may run on any thread and only
// post jobs there. Pausing and resuming the player for an ad on screen is a
// job too: the pause state and the preferences belong to the main thread.
#pragma once

#include "Platform/AdSDK/AdSdk.h"

#include <string>

// Starts the bridge with the SDK on the first call; later calls change
// nothing.
void AdsInit(const std::string& gameId, bool testMode, bool debugMode, const std::string& version);
bool IsAdsBridgeStarted();
// Shows an ad of the zone when the SDK can; with a reward item the zone is
// selected with it. Options text: "key:value" items joined by ",".
bool AdsShow(const std::string& zone, const std::string& rewardItemKey, const std::string& options);
bool AdsCanShow(const std::string& zone);
void AdsSetLogLevel(bool debugMode);
void AdsSetCampaignDataURL(const std::string& url);

// The options dictionary of an options text; false (none) for an empty text.
// An item without ":" is skipped; a later key replaces an earlier one.
bool ParseAdsOptions(const std::string& text, AdSdkOptions& options);

// Native callback entries: any thread. Each posts the job that calls its
// script method in the next frame's job pass.
void AdsFetchCompleted();
void AdsFetchFailed();
void AdsDidShow();
void AdsDidHide();
// A null reward item key is sent as "".
void AdsVideoCompleted(const char* rewardItemKey, bool skipped);
void AdsVideoStarted();
