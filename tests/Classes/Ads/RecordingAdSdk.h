// An ad SDK for the tests: records every call in order, answers can-show and
// show as told, and hands out the delegate so a test can fire the SDK's
// events from any thread.
#pragma once

#include "Platform/AdSDK/AdSdk.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Every call becomes one line of text, so a whole exchange with the bridge can be compared as a
// list, order included. The recording and the delegate may be used from several threads; the two
// answer flags may not.
class RecordingAdSdk final : public AdSdk
{
public:
    void SetEngineVersion(const std::string& version) override { Record("version " + version); }
    void SetDelegate(AdSdkDelegate* adsDelegate) override
    {
        // Stored atomically and read through Delegate(), so a thread that plays the SDK needs no
        // lock to fetch it.
        m_Delegate.store(adsDelegate);
        Record("delegate");
    }
    void SetDebugMode(bool debugMode) override { Record(std::string("debug ") + (debugMode ? "1" : "0")); }
    void SetTestMode(bool testMode) override { Record(std::string("test ") + (testMode ? "1" : "0")); }
    void SetCampaignDataURL(const std::string& url) override { Record("campaign " + url); }
    // The second argument leaves no trace in the record, and the answer is true whatever the ID.
    bool Start(const std::string& gameId, const void*) override
    {
        Record("start " + gameId);
        return true;
    }
    bool CanShowZone(const std::string& zone) override
    {
        Record("can show " + zone);
        return canShow;
    }
    void SetZone(const std::string& zone) override { Record("zone " + zone); }
    void SetZoneWithRewardItem(const std::string& zone, const std::string& rewardItemKey) override
    {
        Record("zone " + zone + " reward " + rewardItemKey);
    }
    bool Show(const AdSdkOptions* options) override
    {
        // Null and empty options stay distinguishable: null gives "show without options", an empty
        // set plain "show", and a=1 with b=2 gives "show a=1 b=2".
        std::string call = "show";
        if (options == nullptr)
            call += " without options";
        else
            for (const auto& [key, value] : *options)
                call += " " + key + "=" + value;
        Record(call);
        return shows;
    }

    AdSdkDelegate* Delegate() const { return m_Delegate.load(); }
    // Returns a copy made under the lock, so the caller can compare it at leisure while other
    // threads go on recording.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }

    // Plain flags outside the lock: set them before the calls that read them, and from the same
    // thread.
    bool canShow = true;
    bool shows = true;

private:
    // Takes the text by value and moves it in. The order of the list is the order in which the
    // callers got the lock.
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(std::move(call));
    }
    // Guards m_Calls alone; the delegate is atomic and needs no lock.
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::atomic<AdSdkDelegate*> m_Delegate{nullptr};
};
