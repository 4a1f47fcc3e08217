// This platform's ad SDK: none exists on Linux, so nothing is ever shown and
// the first use says so once in the log.
#include "Platform/AdSDK/AdSdk.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <atomic>

namespace
{
constexpr const char* kNoAdSdk = "No ad SDK is present on this platform: ads cannot be shown";

// The setters drop their arguments because no later call here reads them; the three calls that
// answer a bool share one report.
class UnavailableAdSdk final : public AdSdk
{
public:
    void SetEngineVersion(const std::string&) override {}
    void SetDelegate(AdSdkDelegate*) override {}
    void SetDebugMode(bool) override {}
    void SetTestMode(bool) override {}
    void SetCampaignDataURL(const std::string&) override {}
    bool Start(const std::string&, const void*) override
    {
        SayUnavailableOnce();
        return false;
    }
    bool CanShowZone(const std::string&) override
    {
        SayUnavailableOnce();
        return false;
    }
    void SetZone(const std::string&) override {}
    void SetZoneWithRewardItem(const std::string&, const std::string&) override {}
    bool Show(const AdSdkOptions*) override
    {
        SayUnavailableOnce();
        return false;
    }

private:
    void SayUnavailableOnce()
    {
        // exchange sets the flag and gives back its old value in one atomic step, so when several
        // threads arrive together just one sees false and logs.
        if (m_Said.exchange(true))
            return;
        ReportLogMessage(kNoAdSdk, 0, __FILE__, __LINE__, kLogModeWarning, 0);
    }
    std::atomic<bool> m_Said{false};
};

UnavailableAdSdk s_UnavailableAdSdk;
std::atomic<AdSdk*> s_InstalledAdSdk{nullptr};
} // namespace

AdSdk& GetAdSdk()
{
    // The acquire load pairs with the release store in SetAdSdk: whoever sees the new pointer also
    // sees the object's earlier set-up.
    AdSdk* installed = s_InstalledAdSdk.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : s_UnavailableAdSdk;
}

void SetAdSdk(AdSdk* sdk)
{
    // Only the pointer changes; settings given to the previous SDK are not carried over.
    s_InstalledAdSdk.store(sdk, std::memory_order_release);
}
