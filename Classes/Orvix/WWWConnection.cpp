/*
 * Carries the engine's URL requests through a delegate object and reports back by WWWDid... calls
 * that pass the caller's udata. A start function builds the delegate and the request through
 * classes chosen by name, posts a job that opens the connection, and returns a handle at once. The
 * loader's callbacks then collect header and body in the delegate and pass the counts on; success,
 * failure and abort all end in finishProcessing. The connection, the body and the cleaned-up flag
 * change under the delegate's mutex. The handle holds the delegate until DestroyWWWConnection,
 * which cancels a connection still open.
 */
#include "Classes/Orvix/WWWConnection.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Threads/MessageLoop.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <strings.h>

namespace
{
constexpr const char kDefaultWWWDelegateClassName[] = "OrvixWWWConnectionDelegate";
constexpr const char kDefaultWWWProviderClassName[] = "OrvixWWWRequestDefaultProvider";
// A huge announced length is only a hint: no more than this is reserved
// before the bytes arrive.
constexpr std::uint64_t kWWWLargestReservation = 16u << 20;
constexpr std::size_t kWWWDefaultReservation = 1024;

// One registered class of either kind: a delegate entry has a null allocRequest, a provider entry
// a null delegateFactory. The name is kept as a bare pointer, so its string has to stay valid as
// long as the settings do.
struct WWWClassEntry
{
    const char* name;
    WWWConnectionDelegateFactory delegateFactory;
    WWWRequestProviderFunction allocRequest;
};

struct WWWClassSettings
{
    // Guards the fields below. It is not recursive, so code that holds it must not call the
    // setters, getters or register functions.
    std::mutex mutex;
    const char* delegateClassName = kDefaultWWWDelegateClassName;
    const char* providerClassName = kDefaultWWWProviderClassName;
    std::vector<WWWClassEntry> classes;
};

WWWClassSettings& GetWWWClassSettings()
{
    // Built on first use, so a class can register itself from another file's static initialiser
    // whatever the order of initialisation.
    static WWWClassSettings s_Settings;
    return s_Settings;
}

std::shared_ptr<OrvixWWWConnectionDelegate> NewBaseWWWConnectionDelegate()
{
    return std::make_shared<OrvixWWWConnectionDelegate>();
}

int WWWHexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Decodes %XX escapes of a URL's user or password.
std::string PercentDecodedWWWText(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // An escape needs two characters after the '%', and low is read only once high has proved
        // that they exist. "%41" becomes 'A' (4 * 16 + 1 = 65), while "%4" and "%zz" are copied
        // unchanged.
        const int high = text[i] == '%' && i + 2 < text.size() ? WWWHexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? WWWHexDigitValue(text[i + 2]) : -1;
        if (low >= 0)
        {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        else
            decoded.push_back(text[i]);
    }
    return decoded;
}

// The user information of a URL ("user:password" before '@' in the
// authority): its position in the URL, or npos when it has none.
std::size_t FindWWWUserInfo(const std::string& url, std::size_t& length)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string::npos;
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", authority);
    const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() - 1
                                                                             : authorityEnd - 1);
    if (at == std::string::npos || at < authority)
        return std::string::npos;
    // Written only on success, and 0 when the '@' directly follows the slashes.
    length = at - authority;
    return authority;
}

std::string WWWSchemeOf(const std::string& url)
{
    const std::size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

// The caller has to hold the mutex and be done with the returned pointer before releasing it,
// since a later push_back may move the entries. The first match wins, so registering a name again
// does not replace the earlier entry.
const WWWClassEntry* FindWWWClass(WWWClassSettings& settings, const char* name)
{
    for (const WWWClassEntry& entry : settings.classes)
    {
        if (name != nullptr && std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

// The delegate's start of the connection, run by the main thread's message
// loop: never inside the start function, so no report can come first.
class StartWWWConnectionJob : public MessageLoopJobTypes::MessageLoopJob
{
public:
    StartWWWConnectionJob(std::shared_ptr<OrvixWWWConnectionDelegate> delegate,
                          std::unique_ptr<URLRequest> request)
        : m_Delegate(std::move(delegate)), m_Request(std::move(request))
    {
    }
    void Execute() override { m_Delegate->startConnection(*m_Request); }

private:
    // This share keeps the delegate alive when the handle is destroyed before the job runs;
    // startConnection then finds it cleaned up and opens nothing.
    std::shared_ptr<OrvixWWWConnectionDelegate> m_Delegate;
    std::unique_ptr<URLRequest> m_Request;
};
} // namespace

struct WWWConnection
{
    std::shared_ptr<OrvixWWWConnectionDelegate> delegate;
};

// Stores the pointer without looking the name up. The class may therefore be registered later, and
// a name that matches none shows up only when the next delegate is created, as a call to
// OrvixFatal.
void SetWWWConnectionDelegateClassName(const char* name)
{
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.delegateClassName = name;
}

const char* GetWWWConnectionDelegateClassName()
{
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    return settings.delegateClassName;
}

void SetWWWRequestProviderClassName(const char* name)
{
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.providerClassName = name;
}

const char* GetWWWRequestProviderClassName()
{
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    return settings.providerClassName;
}

void RegisterWWWConnectionDelegateClass(const char* name, WWWConnectionDelegateFactory factory)
{
    ORVIX_CHECK_VOID(name != nullptr && factory != nullptr,
                     "RegisterWWWConnectionDelegateClass: no name or factory");
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.classes.push_back({name, factory, nullptr});
}

void RegisterWWWRequestProviderClass(const char* name, WWWRequestProviderFunction allocRequest)
{
    ORVIX_CHECK_VOID(name != nullptr && allocRequest != nullptr,
                     "RegisterWWWRequestProviderClass: no name or function");
    WWWClassSettings& settings = GetWWWClassSettings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    settings.classes.push_back({name, nullptr, allocRequest});
}

std::unique_ptr<URLRequest> OrvixWWWRequestDefaultProviderAllocRequest(
    const std::string& method, const std::string& url, const URLHeaderFields& headers)
{
    auto request = std::make_unique<URLRequest>();
    request->httpMethod = method;
    request->url = url;
    request->headerFields = headers;
    return request;
}

std::shared_ptr<OrvixWWWConnectionDelegate>
OrvixWWWConnectionDelegate::newDelegateWithURL(const std::string& url, void* udata)
{
    // The factory is picked under the lock but called after it, so it may use the settings
    // functions itself without locking the mutex twice.
    WWWConnectionDelegateFactory factory = nullptr;
    {
        WWWClassSettings& settings = GetWWWClassSettings();
        std::lock_guard<std::mutex> lock(settings.mutex);
        const char* name = settings.delegateClassName;
        // The default class is recognised by its text and needs no registration.
        if (name != nullptr && std::strcmp(name, kDefaultWWWDelegateClassName) == 0)
            factory = &NewBaseWWWConnectionDelegate;
        else if (const WWWClassEntry* entry = FindWWWClass(settings, name))
            factory = entry->delegateFactory;
    }
    // A setting that names no delegate class is the build's mistake.
    std::shared_ptr<OrvixWWWConnectionDelegate> delegate =
        factory != nullptr ? factory() : nullptr;
    if (delegate == nullptr)
        OrvixFatal("You MUST subclass OrvixWWWConnectionDelegate");
    delegate->initWithURL(url, udata);
    return delegate;
}

std::shared_ptr<OrvixWWWConnectionDelegate>
OrvixWWWConnectionDelegate::newDelegateWithCStringURL(const char* url, void* udata)
{
    // A std::string cannot be built from null, so a null URL becomes an empty one.
    return newDelegateWithURL(url != nullptr ? url : "", udata);
}

std::unique_ptr<URLRequest> OrvixWWWConnectionDelegate::newRequestForHTTPMethod(
    const std::string& method, const std::string& url, const URLHeaderFields& headers)
{
    // Chosen the same way as the delegate and from the same list: a name registered only as a
    // delegate class gives a null allocRequest, which ends in the fatal message below.
    WWWRequestProviderFunction allocRequest = nullptr;
    {
        WWWClassSettings& settings = GetWWWClassSettings();
        std::lock_guard<std::mutex> lock(settings.mutex);
        const char* name = settings.providerClassName;
        if (name != nullptr && std::strcmp(name, kDefaultWWWProviderClassName) == 0)
            allocRequest = &OrvixWWWRequestDefaultProviderAllocRequest;
        else if (const WWWClassEntry* entry = FindWWWClass(settings, name))
            allocRequest = entry->allocRequest;
    }
    std::unique_ptr<URLRequest> request =
        allocRequest != nullptr ? allocRequest(method, url, headers) : nullptr;
    if (request == nullptr)
        OrvixFatal("You MUST implement OrvixWWWRequestProvider protocol");
    return request;
}

void OrvixWWWConnectionDelegate::initWithURL(const std::string& url, void* udata)
{
    _retryCount = 0;
    std::size_t length = 0;
    // _url holds the address without its user information; the credential stays in _user and
    // _password for an authentication challenge.
    _url = FindWWWUserInfo(url, length) != std::string::npos ? extractUserPassFromUrl(url) : url;
    _udata = udata;
    if (strcasecmp(WWWSchemeOf(_url).c_str(), "http") == 0)
        ConsolePrint("You are using download over http. Currently orvix adds "
                     "NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be "
                     "removed soon. Please consider updating to https.\n");
}

std::string OrvixWWWConnectionDelegate::extractUserPassFromUrl(const std::string& url)
{
    std::size_t length = 0;
    const std::size_t start = FindWWWUserInfo(url, length);
    if (start == std::string::npos)
        return url;
    const std::string_view userInfo(url.data() + start, length);
    // The split at the first colon comes before decoding, so an escaped colon (%3A) in the user
    // name does not divide it. Without a colon, substr(0, npos) takes the whole text as the user.
    const std::size_t colon = userInfo.find(':');
    _user = PercentDecodedWWWText(userInfo.substr(0, colon));
    _password = colon == std::string_view::npos ? std::string()
                                                : PercentDecodedWWWText(userInfo.substr(colon + 1));
    // The user information and its '@'.
    return url.substr(0, start) + url.substr(start + length + 1);
}

void OrvixWWWConnectionDelegate::startConnection(const URLRequest& request)
{
    // Held over both the test and the store: cleanup either comes first and prevents the start, or
    // comes later and finds the connection to cancel.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Cleaned up before its start: nothing to start.
    if (!m_CleanedUp)
        _connection = URLConnection::Start(request, shared_from_this());
}

void OrvixWWWConnectionDelegate::cleanup()
{
    // Taken out under the lock but cancelled after it, so code reached from Cancel can lock
    // m_Mutex again.
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_CleanedUp = true;
        connection.swap(_connection);
        // The swap gives the memory back, where clear() would keep the capacity. Pointers handed
        // out by dataBytes() end here.
        std::vector<std::uint8_t>().swap(_data);
        _hasData = false;
    }
    if (connection != nullptr)
        connection->Cancel();
}

// The common end of a transfer. The connection is dropped first, so connection() is already null
// when WWWDidFinish runs. After a failure the engine gets WWWDidFail and then this call too.
void OrvixWWWConnectionDelegate::finishProcessing()
{
    setConnection(nullptr);
    WWWDidFinish(_udata);
}

bool OrvixWWWConnectionDelegate::handleAuthenticationChallenge(URLConnection&,
                                                               const URLAuthenticationChallenge&)
{
    // False means the challenge was not answered here, which leaves it to the credential taken
    // from the URL.
    return false;
}

std::shared_ptr<URLConnection> OrvixWWWConnectionDelegate::connection()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return _connection;
}

void OrvixWWWConnectionDelegate::setConnection(std::shared_ptr<URLConnection> connection)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    _connection = std::move(connection);
}

const std::uint8_t* OrvixWWWConnectionDelegate::dataBytes()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Null until the first chunk has arrived. The pointer leads into _data, so it holds only until
    // a later chunk makes the vector grow or cleanup frees it.
    return _hasData ? _data.data() : nullptr;
}

std::int32_t OrvixWWWConnectionDelegate::dataLength()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::int32_t>(_data.size());
}

void OrvixWWWConnectionDelegate::DidReceiveResponse(URLConnection&, const URLResponse& response)
{
    // Any announced length (a file's size too) sizes the buffer; only an
    // HTTP response's reaches the engine.
    m_CapacityHint = response.expectedContentLength > 0
                         ? static_cast<std::uint64_t>(response.expectedContentLength)
                         : 0;
    // A response that is not HTTP has no status code and counts as 200.
    _status = 200;
    if (response.isHTTP)
    {
        _status = response.statusCode;
        std::string header;
        header.reserve(1024);
        header += "Status: HTTP/1.1 " + std::to_string(_status) + " " +
                  LocalizedStringForStatusCode(_status) + "\n";
        for (const auto& [name, value] : response.headerFields)
            header += name + ": " + value + "\n";
        // Kept in a member because the engine is given a pointer to this text below.
        _responseHeader = std::move(header);
        _hasResponseHeader = true;
        _estimatedLength = response.expectedContentLength > 0
                               ? static_cast<std::uint64_t>(response.expectedContentLength)
                               : 0;
        // One unsigned comparison covers both sides of 200 to 299: 404 gives 204, and 199 gives
        // -1, which wraps to a huge value. The error report is an extra; WWWDidReceiveResponse
        // still follows and the transfer goes on.
        if (static_cast<unsigned>(_status - 200) >= 100)
            WWWDidReceiveErrorStatus(_udata, static_cast<std::uint32_t>(_status),
                                     LocalizedStringForStatusCode(_status));
    }
    // Lengths travel as 32-bit values; a larger one is only a hint anyway.
    const std::uint32_t expected = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(_estimatedLength, std::numeric_limits<std::uint32_t>::max()));
    WWWDidReceiveResponse(_udata, static_cast<std::uint32_t>(_status), expected,
                          _hasResponseHeader ? _responseHeader.c_str() : nullptr);
}

void OrvixWWWConnectionDelegate::DidReceiveData(URLConnection& connection,
                                                const std::uint8_t* bytes, std::size_t size)
{
    std::size_t received = 0;
    bool tooLarge = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!_hasData)
        {
            _hasData = true;
            // An announced 5,000,000 bytes is reserved in full, 100,000,000 is cut to 16,777,216,
            // and an unknown length gets 1,024. The vector still grows past this when more
            // arrives.
            _data.reserve(m_CapacityHint > 0 ? static_cast<std::size_t>(std::min(
                                                   m_CapacityHint, kWWWLargestReservation))
                                             : kWWWDefaultReservation);
        }
        // Sizes reach the engine as signed 32-bit values.
        tooLarge = size > std::size_t(std::numeric_limits<std::int32_t>::max()) - _data.size();
        // The limit is tested by subtraction, as adding the sizes could overflow, and _data never
        // exceeds the limit, so the difference cannot wrap. With 2,000,000,000 bytes held, a chunk
        // of 147,483,647 still fits and one byte more is refused whole.
        if (!tooLarge)
            _data.insert(_data.end(), bytes, bytes + size);
        // Copied out so that the reports below run without the lock; the engine can then call
        // dataBytes() or dataLength() from inside them.
        received = _data.size();
    }
    if (tooLarge)
    {
        connection.Cancel();
        WWWDidFail(_udata, "The download is larger than 2 GiB, more than a request can hold.");
        finishProcessing();
        return;
    }
    const std::uint32_t expected = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(_estimatedLength, std::numeric_limits<std::uint32_t>::max()));
    // Reports the total so far, not the size of this chunk.
    WWWDidReceiveData(_udata, static_cast<std::uint32_t>(received), expected);
    // The flag is looked at after a chunk, so an abort takes effect with the next data. It ends in
    // WWWDidFinish without a WWWDidFail.
    if (shouldAbort())
    {
        connection.Cancel();
        finishProcessing();
    }
}

void OrvixWWWConnectionDelegate::DidSendBodyData(URLConnection&, std::int64_t,
                                                 std::int64_t totalBytesWritten,
                                                 std::int64_t totalBytesExpectedToWrite)
{
    WWWDidSendBodyData(_udata, static_cast<std::uint32_t>(totalBytesWritten),
                       static_cast<std::uint32_t>(totalBytesExpectedToWrite));
}

void OrvixWWWConnectionDelegate::DidFinishLoading(URLConnection&)
{
    finishProcessing();
}

void OrvixWWWConnectionDelegate::DidFail(URLConnection&, const std::string& errorDescription)
{
    WWWDidFail(_udata, errorDescription.c_str());
    finishProcessing();
}

void OrvixWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(
    URLConnection& connection, const URLAuthenticationChallenge& challenge)
{
    // Server trust never comes here: the loader verifies every TLS peer.
    if (handleAuthenticationChallenge(connection, challenge))
        return;
    // Only the first challenge gets the URL's credential; a second means it
    // was refused.
    const int answered = _retryCount++;
    // The count before this challenge is 0 for the first one only. Both parts are needed: a URL
    // with a user but no password has even its first challenge cancelled.
    if (answered == 0 && !_user.empty() && !_password.empty())
        connection.UseCredential(_user, _password);
    else
        connection.CancelAuthenticationChallenge();
}

namespace
{
WWWConnection* StartWWWRequest(void* udata, const URLHeaderFields& headers, const char* url,
                               const char* method, const void* body, std::uint32_t length)
{
    std::shared_ptr<OrvixWWWConnectionDelegate> delegate =
        OrvixWWWConnectionDelegate::newDelegateWithCStringURL(url, udata);
    // The URL comes from the delegate, not from the parameter, because initWithURL has removed the
    // credential from it.
    std::unique_ptr<URLRequest> request =
        OrvixWWWConnectionDelegate::newRequestForHTTPMethod(method, delegate->url(), headers);
    // The pointer, not the length, decides whether there is a body, so an empty upload still gets
    // "Content-Length: 0".
    if (body != nullptr)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(body);
        request->body.assign(bytes, bytes + length);
        const std::string lengthText = std::to_string(static_cast<std::int32_t>(length));
        bool replaced = false;
        for (auto& [name, value] : request->headerFields)
        {
            // Header names are compared without regard to case, so a caller's "content-length" is
            // overwritten instead of being sent beside a second one.
            if (strcasecmp(name.c_str(), "Content-Length") == 0)
            {
                value = lengthText;
                replaced = true;
            }
        }
        if (!replaced)
            request->headerFields.emplace_back("Content-Length", lengthText);
    }
    // The job gets its own copy of the shared pointer here, before the handle takes this one by
    // move.
    PostMessageLoopJob(std::make_unique<StartWWWConnectionJob>(delegate, std::move(request)));
    // The caller owns the handle until DestroyWWWConnection.
    auto connection = std::make_unique<WWWConnection>();
    connection->delegate = std::move(delegate);
    return connection.release();
}
} // namespace

WWWConnection* StartWWWGet(void* udata, const URLHeaderFields& headers, const char* url)
{
    return StartWWWRequest(udata, headers, url, "GET", nullptr, 0);
}

WWWConnection* StartWWWPost(void* udata, const URLHeaderFields& headers, const char* url,
                            const void* body, std::uint32_t length)
{
    // Its address stands in for a null body of length 0, so the request takes the body path and
    // announces a length of 0.
    static const std::uint8_t s_NoBody = 0;
    return StartWWWRequest(udata, headers, url, "POST", body != nullptr ? body : &s_NoBody, length);
}

void DestroyWWWConnection(WWWConnection* connection)
{
    // Takes the handle back and frees it on return; null is accepted. The delegate itself may live
    // on while the start job still shares it, which is why cleanup is called explicitly.
    std::unique_ptr<WWWConnection> owned(connection);
    if (owned != nullptr)
        owned->delegate->cleanup();
}

const std::uint8_t* GetWWWDataBytes(WWWConnection* connection)
{
    ORVIX_PRECONDITION(connection != nullptr, nullptr, "GetWWWDataBytes: no connection");
    return connection->delegate->dataBytes();
}

std::int32_t GetWWWDataLength(WWWConnection* connection)
{
    ORVIX_PRECONDITION(connection != nullptr, 0, "GetWWWDataLength: no connection");
    return connection->delegate->dataLength();
}

const char* GetWWWURL(WWWConnection* connection)
{
    ORVIX_PRECONDITION(connection != nullptr, "", "GetWWWURL: no connection");
    return connection->delegate->url().c_str();
}

void AbortWWWConnection(WWWConnection* connection)
{
    ORVIX_PRECONDITION(connection != nullptr, , "AbortWWWConnection: no connection");
    // Only raises the flag that DidReceiveData tests; the connection is not cancelled from here.
    // DestroyWWWConnection is the call that cancels directly, and the handle still needs it after
    // an abort.
    connection->delegate->setShouldAbort(true);
}
