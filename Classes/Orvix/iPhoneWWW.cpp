/*
 * Answers a download request from two sources: flags, texts and estimates that the WWWDid* reports
 * store in the object, and body bytes, length and URL read straight from the connection handle.
 * The constructor lists the object before it starts the connection, and the destructor takes it
 * off the list before it destroys the handle, both under the registry's mutex. Each report looks
 * its pointer up under that same mutex and does nothing when the request is gone. The getters take
 * no lock, so they rely on running on the thread that delivers the reports.
 */
#include "Classes/Orvix/iPhoneWWW.h"

#include "Classes/Orvix/WWWConnection.h"
#include "Runtime/Base/Files/Async/DownloadEstimate.h"
#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
// The live requests. The mutex is recursive: a report holds it while the
// request feeds its web-stream detection.
struct LiveWWWRegistry
{
    Mutex mutex;
    // Not owned: a request adds itself in its constructor and removes itself in its destructor.
    std::vector<iPhoneWWW*> requests;
};

LiveWWWRegistry& GetLiveWWWRegistry()
{
    // Built on first use, so a request made during static initialization still finds a constructed
    // registry.
    static LiveWWWRegistry s_Registry;
    return s_Registry;
}

// The request behind a report's pointer while it is live; call with the
// registry's mutex held.
iPhoneWWW* FindLiveWWW(void* udata)
{
    LiveWWWRegistry& registry = GetLiveWWWRegistry();
    // Only addresses are compared; udata is not dereferenced, so a pointer to a destroyed request
    // can be looked up.
    const auto found = std::find(registry.requests.begin(), registry.requests.end(),
                                 static_cast<iPhoneWWW*>(udata));
    return found != registry.requests.end() ? *found : nullptr;
}

// A plain cast could turn a large count negative: 3,000,000,000 becomes 2,147,483,647 here.
std::int32_t ClampedToInt32(std::uint32_t value)
{
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}
} // namespace

iPhoneWWW::iPhoneWWW(const char* url, const void* postData, std::int32_t postLength,
                     const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
                     std::uint64_t hashHigh, std::uint32_t crc)
    : WWW(cacheFlag, hashLow, hashHigh, crc)
{
    // The lock is held to the end of the body, so a report on another thread waits until the
    // connection handle is stored.
    LiveWWWRegistry& registry = GetLiveWWWRegistry();
    AutoLock lock(registry.mutex);
    registry.requests.push_back(this);
    startTime = GetTimeSinceStartup();
    const URLHeaderFields fields(headers.begin(), headers.end());
    // A POST without bytes goes out as a GET.
    if (postData != nullptr && postLength > 0)
        connection = StartWWWPost(this, fields, url, postData, static_cast<std::uint32_t>(postLength));
    else
        connection = StartWWWGet(this, fields, url);
}

iPhoneWWW::~iPhoneWWW()
{
    LiveWWWRegistry& registry = GetLiveWWWRegistry();
    AutoLock lock(registry.mutex);
    // Delisting comes first, and waits for a report in progress on another thread; afterwards none
    // can reach the members being torn down.
    registry.requests.erase(std::remove(registry.requests.begin(), registry.requests.end(), this),
                            registry.requests.end());
    DestroyWWWConnection(connection);
    connection = nullptr;
}

const std::uint8_t* iPhoneWWW::GetData()
{
    // Don't keep the pointer across reports: the buffer grows with each piece and may move.
    return GetWWWDataBytes(connection);
}

const std::uint8_t* iPhoneWWW::GetPartialData()
{
    return GetData();
}

std::int32_t iPhoneWWW::GetSize()
{
    return GetWWWDataLength(connection);
}

std::int32_t iPhoneWWW::GetPartialSize()
{
    return GetSize();
}

double iPhoneWWW::GetETA()
{
    return done ? 0.0 : eta;
}

void iPhoneWWW::Cancel()
{
    // Leaves done unchanged; the finish report sets it once the connection has stopped.
    if (!done)
        AbortWWWConnection(connection);
}

float iPhoneWWW::GetProgress()
{
    if (done)
        return 1.0f;
    // Also guards the division below; 300 bytes of an announced 400 give 0.75.
    if (expectedSize == 0)
        return 0.0f;
    return static_cast<float>(GetSize()) / static_cast<float>(expectedSize);
}

float iPhoneWWW::GetUploadProgress()
{
    return responded ? 1.0f : static_cast<float>(uploadProgress);
}

// The transport's error first; else a failed web stream's, with the URL.
const char* iPhoneWWW::GetError()
{
    // The text belongs to the request, so the pointer lasts only until the next error report or
    // destruction.
    return errorText.empty() ? WWW::GetError() : errorText.c_str();
}

const char* iPhoneWWW::GetUrl()
{
    return GetWWWURL(connection);
}

std::string iPhoneWWW::GetResponseHeaders()
{
    return headerText;
}

bool iPhoneWWW::HasDownloadedData()
{
    return done;
}

void iPhoneWWW::BlockUntilDone()
{
    WaitForWebStream();
}

std::int32_t iPhoneWWW::GetType()
{
    return kWWWTypePlatform;
}

bool iPhoneWWW::IsDownloadDone()
{
    return done;
}

std::uint64_t iPhoneWWW::GetExpectedSize()
{
    return expectedSize;
}

WWW* CreateIPhoneWWW(const char* url, const void* postData, std::int32_t postLength,
                     const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
                     std::uint64_t hashHigh, std::uint32_t crc)
{
    return new iPhoneWWW(url, postData, postLength, headers, cacheFlag, hashLow, hashHigh, crc);
}

void InstallIPhoneWWWFactory()
{
    SetWWWFactory(&CreateIPhoneWWW);
}

// Marks the request done at once, though response, data and finish reports still follow. Status
// 404 with "Not Found" reads "404: Not Found".
void WWWDidReceiveErrorStatus(void* udata, std::uint32_t status, const char* statusText)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    if (request == nullptr)
        return;
    request->done = true;
    // Room for eight characters and the terminator; snprintf cuts anything longer.
    char number[9];
    std::snprintf(number, sizeof(number), "%d", static_cast<int>(status));
    request->errorText = std::string(number) + ": " + (statusText != nullptr ? statusText : "");
}

void WWWDidReceiveResponse(void* udata, std::uint32_t status, std::uint32_t expectedLength,
                           const char* headers)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    if (request == nullptr)
        return;
    request->responded = true;
    request->expectedSize = expectedLength;
    // Without header text, that of an earlier response stays.
    if (headers != nullptr)
        request->headerText = headers;
}

void WWWDidReceiveData(void* udata, std::uint32_t received, std::uint32_t expectedLength)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    if (request == nullptr)
        return;
    request->eta = EstimateDownloadTimeRemaining(ClampedToInt32(received),
                                                 ClampedToInt32(expectedLength), request->startTime)
                       .secondsRemaining;
    // False tells the stream that more data may follow.
    request->FeedWebStream(false);
}

void WWWDidSendBodyData(void* udata, std::uint32_t written, std::uint32_t expectedToWrite)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    // A zero total would divide by zero, so the last fraction stays; 512 of 2048 bytes give 0.25.
    if (request == nullptr || expectedToWrite == 0)
        return;
    request->uploadProgress = static_cast<float>(written) / static_cast<float>(expectedToWrite);
}

// Replaces an error text left by a bad status, and leaves done to the finish report that follows.
void WWWDidFail(void* udata, const char* error)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    if (request == nullptr)
        return;
    // A failure always leaves an error, even one the loader did not describe.
    request->errorText = error != nullptr && error[0] != '\0' ? error : "The download failed.";
}

void WWWDidFinish(void* udata)
{
    AutoLock lock(GetLiveWWWRegistry().mutex);
    iPhoneWWW* request = FindLiveWWW(udata);
    if (request == nullptr)
        return;
    // Set before the last feed, so code the feed runs already sees a completed request.
    request->done = true;
    request->FeedWebStream(true);
}
