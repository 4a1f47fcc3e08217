/*
 * Holds the stored settings for video ads and answers two questions per platform: whether ads are
 * enabled there and which game ID applies. Reset supplies the defaults and TransferFields moves
 * the stored values.
 */
#include "Runtime/Services/Settings/OrvixAdsSettings.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Settings/RuntimePlatform.h"

namespace
{
constexpr const char* kInvalidGameId = "Invalid Game Id";
} // namespace

OrvixAdsSettings::OrvixAdsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

// These values repeat the member initialisers in the class, so a changed default has to be changed
// in both places.
void OrvixAdsSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

bool OrvixAdsSettings::IsPlatformEnabled(int platform) const
{
    // The unsigned remainder keeps negative codes inside the 32 bits too.
    const unsigned bit = static_cast<unsigned>(platform) % 32u;
    // Platform 11 tests bit 11, 40 shares bit 8 with platform 8, and -1 tests bit 31.
    return ((m_EnabledPlatforms >> bit) & 1u) != 0;
}

std::string OrvixAdsSettings::GetGameId(int platform) const
{
    if (platform == kRuntimePlatformPhonePlayer)
        return m_IosGameId;
    if (platform == kRuntimePlatformAndroid)
        return m_AndroidGameId;
    // The text returned after this error is not empty, so testing for "" does not detect an
    // unsupported platform; "" means a supported platform without an ID.
    ReportLogMessage("Error: Trying to get gameId on unsupported platform", 0, __FILE__, __LINE__,
                     kLogModeError, GetInstanceID());
    return kInvalidGameId;
}

template <class TransferFunction> void OrvixAdsSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // Realigns the stream after the three flags, before the 32-bit platform mask.
    transfer.Align();
    transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_IosGameId, "m_IosGameId");
    transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(OrvixAdsSettings, GlobalGameManager)

OrvixAdsSettings* GetOrvixAdsSettingsIfExists()
{
    return GetGlobalManagerAs<OrvixAdsSettings>(kManagerOrvixAdsSettings);
}
