// The remote configuration: plugs into the connection verifier on the same
// object so that its custom check fetches the configuration's address and
// parses a text holding the marker; remembers the configuration's version,
// re-broadcasts every status change on the event messenger and answers
// whether the connection is verified and newer content exists. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
// The configuration's JSON text; members beyond these are not read.
struct RemoteConfigData : System::Object
{
    std::int32_t version;

    void Ctor() {}
};

struct RemoteConfig : OrvixEngine::MonoBehaviour
{
    // The last parsed configuration, null until one was parsed.
    RemoteConfigData* config;

    static inline RemoteConfig* instance;
    static inline ConnectionVerifier* verifier;

    static RemoteConfig* get_Instance() { return instance; }
    void Awake();
    void Start();
    // The custom check it installs: the answer must hold expectedText and
    // parse as a configuration.
    bool VerifyAndParse(OrvixEngine::WWW* request, System::String* expectedText);
    void OnConnectionStatus(ConnectionStatus status);
    // The two lines a failed request is logged with: the error, and the hint
    // (null unless the error calls for it).
    static System::String* RequestErrorLine(System::String* error);
    static System::String* ErrorHintLine(System::String* error);

    static bool IsConnectionVerified();
    // The build's content version is below the remote one, and only then:
    // the connection is verified.
    static bool IsUpdateAvailable();
    void SaveRemoteVersion();
    static std::int32_t GetRemoteVersion();
    static void SaveBuildVersion();
    static std::int32_t GetBuildVersion();
};
} // namespace Kelvandor
