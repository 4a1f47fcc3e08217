/*
 * Runs a coroutine that requests a verification address, judges the answer and publishes a status.
 * Start settles the method and starts VerifyLoop, whose routine asks UrlForMethod for the address,
 * yields on the request, hands it to CheckResponse and reports through SetStatus. The verifier's
 * status field is also the loop's state: it picks the next wait and decides whether a request goes
 * out at all. The loop, SelectMethod and StopVerification share the running flag. The blocks at
 * the end register the types with the script runtime.
 */
#include "Scripts/Game/Boot/ConnectionVerifier.h"

#include "Platform/UIKit/PropertyList.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <string>

namespace Kelvandor
{
using OrvixEngine::WWW;
using System::String;

namespace
{
// An address from the information property list; empty when absent.
String* InfoAddress(const char* key)
{
    const std::string* text = GetInfoPropertyList().Get(key).AsString();
    return text != nullptr ? ScriptStringNewUTF8(text->data(), text->size()) : String::get_Empty();
}

bool IsEmpty(String* text)
{
    return text == nullptr || text->get_Length() == 0;
}

// StaticCtor allocates exactly six elements and reads this table by the array's length, so the two
// sizes must change together.
constexpr std::int32_t kHeaderPlatforms[] = {2, 7, 11, 13, 1, 0};
} // namespace

void ConnectionVerifier::StaticCtor()
{
    auto* platforms = ScriptArrayNew<std::int32_t>(6);
    for (std::int32_t i = 0; i < platforms->Length(); ++i)
        platforms->At(i) = kHeaderPlatforms[i];
    headerPlatforms = platforms;
}

void ConnectionVerifier::Ctor()
{
    expectedText = ScriptStringNew(DefaultExpectedText);
    appendRandomQuery = true;
    keepAcrossScenes = true;
    lastError = String::get_Empty();
    randomUrl = String::get_Empty();
    customUrl = String::get_Empty();
    SetWaits(5.0f, 30.0f, 7.0f);
}

// Keeps one verifier: a later one destroys its own game object and leaves the static instance as
// it was. The old one counts only if the engine's bool conversion accepts it; otherwise this one
// takes its place.
void ConnectionVerifier::Awake()
{
    ConnectionVerifier* alive = instance;
    if (alive != nullptr && alive != this && OrvixEngine::Object::op_Implicit(alive))
    {
        OrvixEngine::Object::DestroyImmediate(get_gameObject());
        return;
    }
    instance = this;
    if (keepAcrossScenes)
        OrvixEngine::Object::DontDestroyOnLoad(get_gameObject());
}

void ConnectionVerifier::Start()
{
    SelectMethod();
    StartCoroutine(ScriptStringNew(VerifyLoopName));
}

// Settles method into one that has an address and a check, and writes the result back to the
// field. The loop calls it before each request, so a method assigned at run time is settled too.
void ConnectionVerifier::SelectMethod()
{
    if (method == VerificationMethod::StatusHeader)
    {
        const std::int32_t platform = OrvixEngine::Application::get_platform();
        ScriptArray<std::int32_t>* codes = headerPlatforms;
        bool listed = false;
        for (std::int32_t i = 0; i < codes->Length(); ++i)
            listed = listed || codes->At(i) == platform;
        if (!listed)
            method = VerificationMethod::EmptyBody;
    }
    else if (method == VerificationMethod::PlatformDefault)
    {
        method = VerificationMethod::RandomPath;
    }
    else if (method == VerificationMethod::Custom && IsEmpty(customUrl))
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(MissingCustomUrlMessage), this);
        set_enabled(false);
        if (running)
            StopVerification();
    }
}

// The new status is stored before the listeners run, so a handler that calls get_Status reads the
// new value. Setting the same status again still calls them.
void ConnectionVerifier::SetStatus(ConnectionStatus newStatus)
{
    const ConnectionStatus old = status;
    status = newStatus;
    if (newStatus != ConnectionStatus::Online && old == ConnectionStatus::Online)
        lastOnlineTime = OrvixEngine::Time::get_time();
    if (statusChanged != nullptr)
        statusChanged->Invoke(newStatus);
}

// SetStatus records the time on the step out of Online: leaving at 130 s makes this return 12 at
// 142 s. Before the first success the count runs from the loop's start, which also sets
// lastOnlineTime.
float ConnectionVerifier::SecondsSinceOnline()
{
    if (status == ConnectionStatus::Online)
        return 0.0f;
    return OrvixEngine::Time::get_time() - lastOnlineTime;
}

void ConnectionVerifier::SetWaits(float poll, float error, float mismatch)
{
    pollWait = ScriptNew<OrvixEngine::WaitForSeconds>(poll);
    errorWait = ScriptNew<OrvixEngine::WaitForSeconds>(error);
    mismatchWait = ScriptNew<OrvixEngine::WaitForSeconds>(mismatch);
}

void ConnectionVerifier::AddStatusListener(StatusChangedHandler* handler)
{
    statusChanged = static_cast<StatusChangedHandler*>(
        ScriptDelegateCombine(statusChanged, static_cast<System::Delegate*>(handler)));
}

void ConnectionVerifier::RemoveStatusListener(StatusChangedHandler* handler)
{
    statusChanged = static_cast<StatusChangedHandler*>(
        ScriptDelegateRemove(statusChanged, static_cast<System::Delegate*>(handler)));
}

// The flag is cleared as well because SelectMethod can call this from inside the loop's own step;
// that step then goes on and has to see running false before it sends a request.
void ConnectionVerifier::StopVerification()
{
    running = false;
    StopCoroutine(ScriptStringNew(VerifyLoopName));
}

System::Collections::IEnumerator* ConnectionVerifier::VerifyLoop()
{
    auto* routine = ScriptNew<VerifyLoopRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

String* ConnectionVerifier::UrlForMethod(VerificationMethod which)
{
    switch (which)
    {
    case VerificationMethod::StatusHeader:
        return InfoAddress(StatusHeaderUrlKey);
    case VerificationMethod::EmptyBody:
        return InfoAddress(EmptyBodyUrlKey);
    case VerificationMethod::TextPrefix:
        return InfoAddress(TextPrefixUrlKey);
    case VerificationMethod::MarkerNearStart:
        return InfoAddress(MarkerNearStartUrlKey);
    case VerificationMethod::MarkerAtOffset:
        return InfoAddress(MarkerAtOffsetUrlKey);
    case VerificationMethod::Custom:
    {
        if (!appendRandomQuery)
            return customUrl;
        // Both operands have the sign bit clear, so the result is never negative: a drawn 0 gives
        // 322402983 and the address ends in ?r=322402983.
        const std::int32_t value = OrvixEngine::Random::Range(0, 2147483647) ^ 0x13377AA7;
        return String::Concat(customUrl, RandomQueryPrefix, value);
    }
    case VerificationMethod::RandomPath:
    {
        // The path is drawn once and kept, so later requests of this verifier use the same
        // address.
        if (!IsEmpty(randomUrl))
            return randomUrl;
        String* path = ScriptStringAllocate(17);
        char16_t* units = path->GetChars();
        for (std::int32_t i = 0; i < 17; ++i)
            units[i] = static_cast<char16_t>(u'a' + OrvixEngine::Random::Range(0, 26));
        // Overwrites the ninth letter, leaving eight letters, a slash and eight letters. The base
        // address is joined without a separator, so it has to bring its own.
        units[8] = u'/';
        randomUrl = String::Concat(InfoAddress(RandomPathBaseUrlKey), path);
        return randomUrl;
    }
    default:
        return String::get_Empty();
    }
}

bool ConnectionVerifier::CheckResponse(VerificationMethod which, WWW* request)
{
    if (request == nullptr || !IsEmpty(request->get_error()))
        return false;
    const auto code = static_cast<std::int32_t>(which);
    // Lets codes 1 to 7 through. PlatformDefault is 0 and fails here; SelectMethod has turned it
    // into RandomPath before the loop gets this far.
    if (code < 1 || code > 7)
        return false;
    if (request->get_size() > kMaxAnswerBytes)
        return false;
    switch (which)
    {
    case VerificationMethod::StatusHeader:
    {
        WWW::Headers* headers = request->get_responseHeaders();
        String* value = nullptr;
        if (headers != nullptr && !headers->TryGetValue(ScriptStringNew(StatusHeaderKey), value))
            headers->TryGetValue(ScriptStringNew(AlternateHeaderKey), value);
        // "HTTP/1.1 200 OK" contains the marker, "HTTP/1.1 204 No Content" does not. With no
        // status line under either key, an empty body decides.
        if (!IsEmpty(value))
            return value->Contains(ScriptStringNew(StatusLineMarker));
        return request->get_size() == 0;
    }
    case VerificationMethod::EmptyBody:
        return request->get_size() == 0;
    case VerificationMethod::TextPrefix:
        return ScriptNullCheck(request->get_text())->StartsWith(ScriptStringNew(ExpectedPrefix));
    case VerificationMethod::MarkerNearStart:
    case VerificationMethod::RandomPath:
        return ScriptNullCheck(request->get_text())->IndexOf(ScriptStringNew(NearStartMarker)) <=
               49;
    case VerificationMethod::MarkerAtOffset:
        // IndexOf gives the first occurrence, so the marker has to start at index 109 exactly; an
        // earlier copy or none (-1) fails.
        return ScriptNullCheck(request->get_text())->IndexOf(ScriptStringNew(OffsetMarker)) == 109;
    case VerificationMethod::Custom:
        // A custom delegate decides alone. Without it the expected text is searched for, and only
        // when that is empty does an empty answer count as success.
        if (customCheck != nullptr)
            return customCheck->Invoke(request, expectedText);
        if (!IsEmpty(expectedText))
            return ScriptNullCheck(request->get_text())->Contains(expectedText);
        return request->get_size() == 0 || IsEmpty(request->get_text());
    default:
        return false;
    }
}

// Runs one step up to the next yield. Values needed after a yield live in the routine's fields,
// and verifier is fetched again on each entry.
bool VerifyLoopRoutine::MoveNext_Impl()
{
    ConnectionVerifier* verifier = ScriptNullCheck(owner);
    ORVIX_ITERATOR_BEGIN
    verifier->running = true;
    reachability = OrvixEngine::Application::get_internetReachability();
    verifier->SetStatus(reachability != 0 ? ConnectionStatus::Checking
                                          : ConnectionStatus::NoNetwork);
    verifier->lastOnlineTime = OrvixEngine::Time::get_time();
    for (;;)
    {
        if (!verifier->running)
        {
            verifier->running = false;
            verifier->SetStatus(ConnectionStatus::Checking);
            break;
        }
        // A failure first costs its own wait, by default 30 s after a request error and 7 s after
        // a mismatch. The status then returns to Checking, so this same pass can send a new
        // request.
        if (verifier->status == ConnectionStatus::RequestFailed)
        {
            ORVIX_YIELD(verifier->errorWait);
            verifier->SetStatus(ConnectionStatus::Checking);
        }
        else if (verifier->status == ConnectionStatus::ContentMismatch)
        {
            ORVIX_YIELD(verifier->mismatchWait);
            verifier->SetStatus(ConnectionStatus::Checking);
        }
        {
            const std::int32_t now = OrvixEngine::Application::get_internetReachability();
            // Any change counts, also between two non-zero codes: 1 to 2 forces a new check, and a
            // change to 0 gives NoNetwork.
            if (now != reachability)
            {
                verifier->SetStatus(now != 0 ? ConnectionStatus::Checking
                                             : ConnectionStatus::NoNetwork);
                reachability = now;
            }
        }
        // Online and NoNetwork end here, so no request goes out until the status is Checking
        // again, which a change of reachability brings about.
        if (verifier->status != ConnectionStatus::Checking)
        {
            ORVIX_YIELD(verifier->pollWait);
            continue;
        }
        verifier->SelectMethod();
        if (!verifier->running)
            continue;
        // Copied so that the answer is judged by the method it was requested with, even if the
        // verifier's method changes during the yield.
        method = verifier->method;
        url = verifier->UrlForMethod(method);
        request = ScriptNew<OrvixEngine::WWW>(url);
        ORVIX_YIELD(request);
        if (!IsEmpty(request->get_error()))
        {
            // Stored before SetStatus, so a listener told of RequestFailed can read it from
            // get_LastError.
            verifier->lastError = request->get_error();
            verifier->SetStatus(ConnectionStatus::RequestFailed);
        }
        else if (verifier->CheckResponse(method, request))
        {
            verifier->SetStatus(ConnectionStatus::Online);
            request->Dispose();
            request = nullptr;
            ORVIX_YIELD(verifier->pollWait);
            continue;
        }
        else
        {
            verifier->SetStatus(ConnectionStatus::ContentMismatch);
        }
        request->Dispose();
        request = nullptr;
    }
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(ConnectionStatus, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(NoNetwork, Checking, RequestFailed, ContentMismatch, Online);
}

ORVIX_SCRIPT_CLASS(VerificationMethod, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(PlatformDefault, StatusHeader, EmptyBody, TextPrefix, MarkerNearStart,
                      MarkerAtOffset, Custom, RandomPath);
}

ORVIX_SCRIPT_CLASS(CustomCheck, kGameImage, kGameNamespace) {}

ORVIX_SCRIPT_CLASS(StatusChangedHandler, kGameImage, kGameNamespace) {}

ORVIX_SCRIPT_CLASS(VerifyLoopRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, reachability, method, url, request);
    builder.Override<&VerifyLoopRoutine::MoveNext_Impl>("MoveNext");
}

// StartCoroutine and StopCoroutine get the loop's name as text, so the VerifyLoop entry in this
// list and VerifyLoopName must be renamed together.
ORVIX_SCRIPT_CLASS(ConnectionVerifier, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(instance, headerPlatforms);
    ORVIX_FIELDS(method, customUrl, expectedText, appendRandomQuery, customCheck, keepAcrossScenes,
                 lastOnlineTime, status, lastError, pollWait, errorWait, mismatchWait, running,
                 randomUrl, statusChanged);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Instance, get_Status, get_LastError, set_LastError, Awake, Start,
                  SelectMethod, SetStatus, SecondsSinceOnline, SetWaits, AddStatusListener,
                  RemoveStatusListener, StopVerification, VerifyLoop, UrlForMethod, CheckResponse);
}
} // namespace
} // namespace Kelvandor
