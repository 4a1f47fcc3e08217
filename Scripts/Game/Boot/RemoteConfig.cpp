/*
 * Connects the ConnectionVerifier to the remote configuration and remembers two content versions.
 * Start installs the address, the check and the status listener, and stores the build's version;
 * each answer VerifyAndParse accepts replaces config and stores the remote version.
 * IsUpdateAvailable compares the two stored numbers, so the remote one may come from an earlier
 * run, and therefore also asks for a verified connection.
 */
#include "Scripts/Game/Boot/RemoteConfig.h"

#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/ContentUrlSetup.h"
#include "Scripts/Game/Boot/TrackedBundleVersionInfo.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using OrvixEngine::Debug;
using OrvixEngine::PlayerPrefs;
using System::String;

void RemoteConfig::Awake()
{
    instance = this;
}

void RemoteConfig::Start()
{
    // Kept in a static field, so the static queries work without an instance; before Start has run
    // they find null and report no verified connection.
    verifier = GetComponent<ConnectionVerifier>();
    ConnectionVerifier* found = ScriptNullCheck(verifier);
    found->customUrl = ContentUrls::remoteConfigUrl;
    found->customCheck = ScriptDelegateNew<CustomCheck, &RemoteConfig::VerifyAndParse>(this);
    found->AddStatusListener(
        ScriptDelegateNew<StatusChangedHandler, &RemoteConfig::OnConnectionStatus>(this));
    SaveBuildVersion();
}

bool RemoteConfig::VerifyAndParse(OrvixEngine::WWW* request, String* expectedText)
{
    // Each answer contains the empty string, so an empty marker would let any page through to the
    // parser.
    if (expectedText == nullptr || expectedText->get_Length() == 0)
    {
        Debug::Log(ScriptStringNew(MissingExpectedTextMessage));
        return false;
    }
    String* text = ScriptNullCheck(request)->get_text();
    Debug::Log(text);
    if (!ScriptNullCheck(text)->Contains(expectedText))
        return false;
    RemoteConfigData* parsed = nullptr;
    try
    {
        parsed = GameJson::DeserializeObject<RemoteConfigData>(text);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // A marked text that is no configuration is wrong content: the
        // verifier retries after its mismatch wait.
        auto* error = ScriptCatch<JsonReaderException>(wrapper);
        // Only a JsonReaderException means bad content; any other exception goes on to the caller.
        if (error == nullptr)
            throw;
        Debug::LogError(String::Concat(RemoteConfigParseErrorPrefix, error->get_Message()));
        return false;
    }
    // Parsing can end without an exception and still give null. The check then fails, and config
    // keeps the last configuration that was accepted.
    if (parsed == nullptr)
        return false;
    // Has to come before SaveRemoteVersion, which reads the version out of config.
    config = parsed;
    SaveRemoteVersion();
    return true;
}

void RemoteConfig::OnConnectionStatus(ConnectionStatus status)
{
    // Sent for each status, before the return that limits the logging below to failed requests.
    EventMessenger<ConnectionStatus>::Broadcast(EventNames::ConnectionStatusChanged(), status,
                                                BroadcastMode::ListenerOptional);
    if (status != ConnectionStatus::RequestFailed)
        return;
    String* error = verifier != nullptr ? verifier->lastError : nullptr;
    Debug::Log(RequestErrorLine(error));
    // ErrorHintLine returns null for no hint, also when the error itself is null.
    if (String* hint = ErrorHintLine(error))
        Debug::Log(hint);
}

String* RemoteConfig::RequestErrorLine(String* error)
{
    return String::Concat(RequestErrorPrefix, error);
}

String* RemoteConfig::ErrorHintLine(String* error)
{
    if (error != nullptr && error->Contains(ScriptStringNew(ErrorHintTrigger)))
        return ScriptStringNew(ErrorHintMessage);
    return nullptr;
}

bool RemoteConfig::IsConnectionVerified()
{
    ConnectionVerifier* found = verifier;
    return found != nullptr && found->status == ConnectionStatus::Online;
}

bool RemoteConfig::IsUpdateAvailable()
{
    // Strictly below: build 12 against remote 13 is an update, 13 against 13 is not. With nothing
    // stored both read as 0, which is no update either.
    return GetBuildVersion() < GetRemoteVersion() && IsConnectionVerified();
}

void RemoteConfig::SaveRemoteVersion()
{
    PlayerPrefs::TrySetInt(ScriptStringNew(RemoteVersionKey), ScriptNullCheck(config)->version);
}

std::int32_t RemoteConfig::GetRemoteVersion()
{
    return PlayerPrefs::GetInt(ScriptStringNew(RemoteVersionKey), 0);
}

void RemoteConfig::SaveBuildVersion()
{
    // Stores the position in the bundle version history, so the version in the remote
    // configuration has to count on the same scale for the comparison in IsUpdateAvailable to
    // hold.
    PlayerPrefs::TrySetInt(ScriptStringNew(BuildVersionKey),
                           ScriptNullCheck(BundleVersionHistory::Current())->index);
}

std::int32_t RemoteConfig::GetBuildVersion()
{
    return PlayerPrefs::GetInt(ScriptStringNew(BuildVersionKey), 0);
}

namespace
{
ORVIX_SCRIPT_CLASS(RemoteConfigData, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(version);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RemoteConfig, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(instance, verifier);
    ORVIX_FIELDS(config);
    ORVIX_METHODS(get_Instance, Awake, Start, VerifyAndParse, OnConnectionStatus, RequestErrorLine,
                  ErrorHintLine, IsConnectionVerified, IsUpdateAvailable, SaveRemoteVersion,
                  GetRemoteVersion, SaveBuildVersion, GetBuildVersion);
}
} // namespace
} // namespace Kelvandor
