// The shell's HTTP transport: one URL connection per engine download, whose
// delegate (OrvixWWWConnectionDelegate) turns the connection's callbacks
// into the engine's WWWDid* reports, the request provider that builds the
// request, and the flat functions the engine starts, reads, aborts and
// destroys a connection with. The transport knows nothing of the engine's
// types: it carries an opaque engine pointer (udata) and hands it back on
// every report.
//
// Threads: the start functions may be called on any thread; the connection
// is created by a job of the main thread's message loop and runs in the
// main run loop (RunURLLoadingPass), so every report runs on the main thread.
#pragma once

#include "Platform/URLLoading/URLConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The delegate of one connection. Subclasses registered by name
// (RegisterWWWConnectionDelegateClass) may answer authentication challenges
// themselves through handleAuthenticationChallenge.
class OrvixWWWConnectionDelegate : public URLConnectionDelegate,
                                   public std::enable_shared_from_this<OrvixWWWConnectionDelegate>
{
public:
    OrvixWWWConnectionDelegate() = default;
    ~OrvixWWWConnectionDelegate() override = default;

    // An instance of the class the delegate class setting names, made by
    // initWithURL; ends the process with "You MUST subclass
    // OrvixWWWConnectionDelegate" when the setting names no such class.
    static std::shared_ptr<OrvixWWWConnectionDelegate> newDelegateWithURL(const std::string& url,
                                                                          void* udata);
    // The same from a C string (null counts as an empty URL).
    static std::shared_ptr<OrvixWWWConnectionDelegate> newDelegateWithCStringURL(const char* url,
                                                                                 void* udata);
    // The request of the provider the provider class setting names; ends
    // the process with "You MUST implement OrvixWWWRequestProvider protocol"
    // when it names none.
    static std::unique_ptr<URLRequest> newRequestForHTTPMethod(const std::string& method,
                                                               const std::string& url,
                                                               const URLHeaderFields& headers);

    // The URL without a user name and password (kept apart, never logged);
    // warns on plain http.
    virtual void initWithURL(const std::string& url, void* udata);
    // Stores the URL's user and password (percent-decoded) and answers the
    // URL without them, every other part unchanged.
    std::string extractUserPassFromUrl(const std::string& url);
    // Starts the connection for the request (the main thread's job after a
    // start function); nothing once cleaned up.
    void startConnection(const URLRequest& request);
    // Cancels the connection and lets its data go. Any thread.
    void cleanup();
    // The connection is over: WWWDidFinish.
    void finishProcessing();
    // A subclass's own answer to a challenge; true when it answered.
    virtual bool handleAuthenticationChallenge(URLConnection& connection,
                                               const URLAuthenticationChallenge& challenge);

    const std::string& url() const { return _url; }
    const std::string& user() const { return _user; }
    const std::string& password() const { return _password; }
    void* udata() const { return _udata; }
    std::shared_ptr<URLConnection> connection();
    void setConnection(std::shared_ptr<URLConnection> connection);
    // The body so far: null before the first data and after cleanup.
    const std::uint8_t* dataBytes();
    std::int32_t dataLength();
    bool shouldAbort() const { return _shouldAbort.load(); }
    void setShouldAbort(bool abort) { _shouldAbort.store(abort); }
    // The header text of the last HTTP response ("" before one).
    const std::string& responseHeader() const { return _responseHeader; }
    int status() const { return _status; }

    // URLConnectionDelegate.
    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override;
    void DidReceiveData(URLConnection& connection, const std::uint8_t* bytes,
                        std::size_t size) override;
    void DidSendBodyData(URLConnection& connection, std::int64_t bytesWritten,
                         std::int64_t totalBytesWritten,
                         std::int64_t totalBytesExpectedToWrite) override;
    void DidFinishLoading(URLConnection& connection) override;
    void DidFail(URLConnection& connection, const std::string& errorDescription) override;
    void WillSendRequestForAuthenticationChallenge(
        URLConnection& connection, const URLAuthenticationChallenge& challenge) override;

protected:
    void* _udata = nullptr;
    std::string _url;
    std::string _user;
    std::string _password;
    // Built on the last HTTP response.
    std::string _responseHeader;
    bool _hasResponseHeader = false;
    int _status = 200;
    // 0 when the response announced no length.
    std::uint64_t _estimatedLength = 0;
    int _retryCount = 0;
    std::atomic<bool> _shouldAbort{false};

private:
    // Guards the connection and the data against cleanup on another thread.
    std::mutex m_Mutex;
    std::shared_ptr<URLConnection> _connection;
    std::vector<std::uint8_t> _data;
    bool _hasData = false;
    bool m_CleanedUp = false;
    // The last response's announced length, 0 for none: how much the body
    // buffer reserves at its first piece (at most 16 MiB).
    std::uint64_t m_CapacityHint = 0;
};

// The class-name settings: which delegate class and which request provider
// the transport makes (defaults "OrvixWWWConnectionDelegate" and
// "OrvixWWWRequestDefaultProvider"). Set before requests start; the text is
// kept, not copied.
void SetWWWConnectionDelegateClassName(const char* name);
const char* GetWWWConnectionDelegateClassName();
void SetWWWRequestProviderClassName(const char* name);
const char* GetWWWRequestProviderClassName();

// Subclasses of the delegate and other request providers, by class name
// (main thread, before requests start; names are kept, not copied).
typedef std::shared_ptr<OrvixWWWConnectionDelegate> (*WWWConnectionDelegateFactory)();
void RegisterWWWConnectionDelegateClass(const char* name, WWWConnectionDelegateFactory factory);
// A provider's allocRequestForHTTPMethod:url:headers:.
typedef std::unique_ptr<URLRequest> (*WWWRequestProviderFunction)(const std::string& method,
                                                                  const std::string& url,
                                                                  const URLHeaderFields& headers);
void RegisterWWWRequestProviderClass(const char* name, WWWRequestProviderFunction allocRequest);
// The default provider: the URL, the method and the header fields, nothing
// else (the loader's default timeout).
std::unique_ptr<URLRequest> OrvixWWWRequestDefaultProviderAllocRequest(
    const std::string& method, const std::string& url, const URLHeaderFields& headers);

// A started connection: owns one reference to its delegate.
struct WWWConnection;

// The engine's functions. Start: the connection starts on the main thread
// after the call returns, so no report can come before the handle does.
WWWConnection* StartWWWGet(void* udata, const URLHeaderFields& headers, const char* url);
// The body is copied; "Content-Length" is set to its length.
WWWConnection* StartWWWPost(void* udata, const URLHeaderFields& headers, const char* url,
                            const void* body, std::uint32_t length);
// Cancels (no report follows) and frees the handle. Any thread.
void DestroyWWWConnection(WWWConnection* connection);
const std::uint8_t* GetWWWDataBytes(WWWConnection* connection);
std::int32_t GetWWWDataLength(WWWConnection* connection);
// The URL requested: no user name or password.
const char* GetWWWURL(WWWConnection* connection);
// The connection stops at its next piece of body data, then finishes.
void AbortWWWConnection(WWWConnection* connection);

// The engine's entry points the delegate reports through (the request
// behind udata implements them), all on the main thread, in this order per
// response: error status (a status outside 200 to 299), response, data (each
// piece), then fail (with the loader's text) and finish, or finish alone.
void WWWDidReceiveErrorStatus(void* udata, std::uint32_t status, const char* statusText);
void WWWDidReceiveResponse(void* udata, std::uint32_t status, std::uint32_t expectedLength,
                           const char* headers);
void WWWDidReceiveData(void* udata, std::uint32_t received, std::uint32_t expectedLength);
void WWWDidSendBodyData(void* udata, std::uint32_t written, std::uint32_t expectedToWrite);
void WWWDidFail(void* udata, const char* error);
void WWWDidFinish(void* udata);
