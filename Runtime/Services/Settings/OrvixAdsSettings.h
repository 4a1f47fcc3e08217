// OrvixAdsSettings (global manager slot 17, class 292): whether video ads are
// on, how the ad SDK starts (at start-up, in test mode), the runtime
// platforms ads run on (a bit set indexed by platform code modulo 32) and the
// game ID per platform. Loaded from the main data file, read-only afterwards.
// Main thread.
#pragma once

#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>
#include <string>

class OrvixAdsSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 292;

    OrvixAdsSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    // Off, started at start-up, no test mode, every platform, no game IDs.
    void Reset() override;
    ORVIX_DECLARE_OBJECT_TRANSFER

    bool IsEnabled() const { return m_Enabled; }
    bool GetInitializeOnStartup() const { return m_InitializeOnStartup; }
    bool GetTestMode() const { return m_TestMode; }
    // Bit (platform modulo 32) of the enabled platforms; any code is allowed.
    bool IsPlatformEnabled(int platform) const;
    // 8 (iOS) and 11 (Android) have a game ID; any other platform reports
    // "Error: Trying to get gameId on unsupported platform" and answers
    // "Invalid Game Id".
    std::string GetGameId(int platform) const;

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    std::uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    std::string m_IosGameId;
    std::string m_AndroidGameId;
};

// Slot 17; null when the main data holds no ads settings.
OrvixAdsSettings* GetOrvixAdsSettingsIfExists();
