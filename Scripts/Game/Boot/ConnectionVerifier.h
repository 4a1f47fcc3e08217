// Proves a working connection: watches the device's reachability, downloads
// a verification address and tests the answer by one of seven methods,
// keeping a five-valued status that its listeners hear about on every
// change. The check repeats on three fixed waits for as long as the
// behaviour runs. Main thread; the loop is an engine coroutine.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct WWW;
struct WaitForSeconds;
} // namespace OrvixEngine

namespace Kelvandor
{
enum class ConnectionStatus : std::int32_t
{
    NoNetwork = 0,
    Checking = 1,
    RequestFailed = 2,
    ContentMismatch = 3,
    Online = 4,
};

enum class VerificationMethod : std::int32_t
{
    PlatformDefault = 0,
    StatusHeader = 1,
    EmptyBody = 2,
    TextPrefix = 3,
    MarkerNearStart = 4,
    MarkerAtOffset = 5,
    Custom = 6,
    RandomPath = 7,
};

// True when the finished request proves the connection; the second argument
// is the verifier's expected text.
struct CustomCheck : ScriptDelegate<bool(OrvixEngine::WWW*, System::String*)>
{
};
struct StatusChangedHandler : ScriptDelegate<void(ConnectionStatus)>
{
};

struct ConnectionVerifier;

// The verification loop's locals between its steps.
struct VerifyLoopRoutine : ScriptIterator
{
    ConnectionVerifier* owner;
    std::int32_t reachability;
    VerificationMethod method;
    System::String* url;
    OrvixEngine::WWW* request;

    bool MoveNext_Impl();
};

struct ConnectionVerifier : OrvixEngine::MonoBehaviour
{
    // Answers larger than this are refused unread, as a mismatch.
    static constexpr std::int32_t kMaxAnswerBytes = 1024 * 1024;

    VerificationMethod method;
    System::String* customUrl;
    System::String* expectedText;
    bool appendRandomQuery;
    CustomCheck* customCheck;
    bool keepAcrossScenes;
    float lastOnlineTime;
    ConnectionStatus status;
    System::String* lastError;
    OrvixEngine::WaitForSeconds* pollWait;
    OrvixEngine::WaitForSeconds* errorWait;
    OrvixEngine::WaitForSeconds* mismatchWait;
    bool running;
    System::String* randomUrl;
    // The listeners, called in the order they were added.
    StatusChangedHandler* statusChanged;

    static inline ScriptStatic<ConnectionVerifier*, ConnectionVerifier> instance;
    // The platform codes on which the status line can be read.
    static inline ScriptStatic<ScriptArray<std::int32_t>*, ConnectionVerifier> headerPlatforms;

    static void StaticCtor();
    void Ctor();

    static ConnectionVerifier* get_Instance() { return instance; }
    ConnectionStatus get_Status() { return status; }
    System::String* get_LastError() { return lastError; }
    void set_LastError(System::String* value) { lastError = value; }

    void Awake();
    // Activation, once: the method settled and the loop started.
    void Start();
    void SelectMethod();
    void SetStatus(ConnectionStatus newStatus);
    float SecondsSinceOnline();
    void SetWaits(float poll, float error, float mismatch);
    void AddStatusListener(StatusChangedHandler* handler);
    void RemoveStatusListener(StatusChangedHandler* handler);
    void StopVerification();
    System::Collections::IEnumerator* VerifyLoop();
    System::String* UrlForMethod(VerificationMethod which);
    bool CheckResponse(VerificationMethod which, OrvixEngine::WWW* request);
};
} // namespace Kelvandor
