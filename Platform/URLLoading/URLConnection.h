// Asynchronous URL connections with a delegate, and the synchronous request:
// what the shell's HTTP transport expects of the system's URL loading,
// backed by libcurl (its multi interface for connections, its easy
// interface for synchronous requests).
//
// What works here:
//   [X] http, https and file URLs; GET, POST (body and its length) and other
//       methods by name; request header fields as given
//   [X] redirections among http and https URLs are followed (at most 20);
//       their responses are not reported
//   [X] a response before the first body data (or before the finish, for an
//       empty body), the body in pieces, upload progress, finish or failure
//       with the loader's own description
//   [X] HTTP authentication challenges (a 401 response that names a scheme)
//       go to the delegate, which answers with a user and password or
//       cancels; a cancelled challenge fails the connection
//   [X] TLS peers are always verified against the system's certificate
//       store; server trust is never put to the delegate
//   [X] a connection that hears nothing for 60 seconds, or cannot connect
//       within 60 seconds, fails (the system's default request timeout)
//   [ ] no cookies, no response cache, no content decoding: bodies arrive as
//       the server sent them
//
// Threads: connections are started and cancelled from any thread; they run,
// and every delegate call is made, on the thread that runs
// RunURLLoadingPass (the main thread's run loop: the shell calls it once per
// frame).
#pragma once

#include "Platform/URLLoading/URLRequest.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class URLConnection;

struct URLAuthenticationChallenge
{
    // The scheme the server asked for first ("Basic", "Digest", ...).
    std::string authenticationMethod;
    // Challenges of this connection answered before this one.
    int previousFailureCount = 0;
};

// What a connection reports, on the loading pass's thread.
class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() = default;
    // The final response, before its body.
    virtual void DidReceiveResponse(URLConnection& connection, const URLResponse& response);
    virtual void DidReceiveData(URLConnection& connection, const std::uint8_t* bytes,
                                std::size_t size);
    virtual void DidSendBodyData(URLConnection& connection, std::int64_t bytesWritten,
                                 std::int64_t totalBytesWritten,
                                 std::int64_t totalBytesExpectedToWrite);
    virtual void DidFinishLoading(URLConnection& connection);
    virtual void DidFail(URLConnection& connection, const std::string& errorDescription);
    // Answer before returning, through the connection's UseCredential or
    // CancelAuthenticationChallenge; no answer cancels the challenge. The
    // base cancels.
    virtual void WillSendRequestForAuthenticationChallenge(
        URLConnection& connection, const URLAuthenticationChallenge& challenge);
};

class URLConnection
{
public:
    // Any thread. The connection starts on the next loading pass; it keeps
    // the delegate until it has finished, failed or been cancelled. The
    // request is copied.
    static std::shared_ptr<URLConnection> Start(const URLRequest& request,
                                                std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Any thread: the delegate hears nothing more (a call running on the
    // loading thread at that moment completes); the transfer stops and the
    // delegate is let go on the next loading pass.
    void Cancel();
    bool IsCancelled() const { return m_Cancelled.load(); }

    // Answers to a challenge, only inside
    // WillSendRequestForAuthenticationChallenge: the request is sent again
    // with the credential (never written to any log), or the connection
    // fails.
    void UseCredential(const std::string& user, const std::string& password);
    void CancelAuthenticationChallenge();

    const URLRequest& GetRequest() const { return m_Request; }

private:
    struct Transfer;
    friend struct URLLoadingLoop;

    URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);

    const URLRequest m_Request;
    std::atomic<bool> m_Cancelled{false};
    // Owned by the loading thread from the first pass that sees it on.
    std::unique_ptr<Transfer> m_Transfer;
};

// The run loop's URL loading work, on the thread that owns connections (the
// main thread): starts connections queued since the last pass, moves every
// transfer on without blocking and makes the delegate calls. With
// waitMilliseconds above 0 and connections running, it waits up to that
// long for network activity and moves them on again. Answers how many
// connections are still queued or running. A pass started from inside a
// delegate call returns at once.
int RunURLLoadingPass(int waitMilliseconds = 0);

// The whole request on the calling thread, which it blocks: follows
// redirections, sends a user and password given in the URL as basic
// authentication, and fills response and data (a 401 response is a
// response here). False, with the loader's description in
// error and no response, when no response arrived. Any thread.
bool SendSynchronousURLRequest(const URLRequest& request, URLResponse& response,
                               std::vector<std::uint8_t>& data, std::string& error);
