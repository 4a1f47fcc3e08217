/*
 * Runs URL transfers side by side on one curl multi handle, driven by repeated calls of
 * RunURLLoadingPass. Start only queues a connection; a pass drops cancelled connections, starts
 * the queued ones, lets curl work and settles the transfers curl reports as ended. Delegate
 * reports are made from inside a pass, out of curl's callbacks or out of Finish and Fail, with
 * queueMutex released so that a delegate may start another connection. A 401 that names a scheme
 * becomes a challenge, and an answered one runs the same handle again. End is the common way out:
 * it takes the handle out of curl before freeing it.
 */
#include "Platform/URLLoading/URLConnection.h"

#include "Platform/URLLoading/Internal/CurlLibrary.h"
#include "Platform/URLLoading/Internal/CurlTransfer.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>
#include <mutex>
#include <utility>

// A delegate overrides only the reports it wants; the default for the others is to do nothing.
void URLConnectionDelegate::DidReceiveResponse(URLConnection&, const URLResponse&) {}
void URLConnectionDelegate::DidReceiveData(URLConnection&, const std::uint8_t*, std::size_t) {}
void URLConnectionDelegate::DidSendBodyData(URLConnection&, std::int64_t, std::int64_t,
                                            std::int64_t)
{
}
void URLConnectionDelegate::DidFinishLoading(URLConnection&) {}
void URLConnectionDelegate::DidFail(URLConnection&, const std::string&) {}
void URLConnectionDelegate::WillSendRequestForAuthenticationChallenge(
    URLConnection& connection, const URLAuthenticationChallenge&)
{
    // An unanswered challenge has to end somehow, so by default it is cancelled, and the
    // connection fails with the 401 message.
    connection.CancelAuthenticationChallenge();
}

namespace
{
// kNone, the value set before the delegate is asked, is treated like kCancel if it is still there
// afterwards.
enum class URLChallengeAnswer
{
    kNone,
    kCredential,
    kCancel,
};
} // namespace

// The running state of a connection: made by Start, owned by the loading
// thread once the connection is queued.
struct URLConnection::Transfer
{
    CurlTransfer curl;
    std::shared_ptr<URLConnectionDelegate> delegate;
    // True while curl's multi handle holds the easy handle, which must then be removed before it
    // is freed.
    bool inMulti = false;
    // The final response went to the delegate (or became a challenge).
    bool responseDelivered = false;
    // Total body bytes last reported to the delegate, from which the next step is worked out.
    std::int64_t uploaded = 0;
    // Challenges: the answer being given, and what follows from it.
    bool inChallenge = false;
    URLChallengeAnswer answer = URLChallengeAnswer::kNone;
    // Credentials given so far, passed on as the failure count of the next challenge.
    int challengesAnswered = 0;
    // Set inside a curl callback and acted on in Finish, because the handle cannot be added again
    // while curl is still running it.
    bool restartPending = false;
    bool challengeCancelled = false;
    std::string challengeScheme;
    std::string user;
    std::string password;
};

// The connections of the process and the curl multi handle that runs them.
struct URLLoadingLoop
{
    std::mutex queueMutex;
    // Started since the last pass; guarded by queueMutex.
    std::vector<std::shared_ptr<URLConnection>> queued;
    // The loading thread's own state from here on. Curl is opened when the
    // first transfer starts; without it there is no multi handle and every
    // transfer fails as it starts.
    const CurlLibrary* api = nullptr;
    CURLM* multi = nullptr;
    bool curlOpened = false;
    // Passes change this list under queueMutex, the lock Count holds while it adds up both lists.
    std::vector<std::shared_ptr<URLConnection>> running;
    // Guards against a delegate calling RunURLLoadingPass from within a report.
    bool inPass = false;

    void OpenCurl()
    {
        if (curlOpened)
            return;
        // Set before the attempt, so a failed opening is not tried again on later passes.
        curlOpened = true;
        api = GetCurlLibrary();
        if (api != nullptr)
            multi = api->multiInit();
    }

    ~URLLoadingLoop()
    {
        // At exit: transfers stop without reports.
        for (const std::shared_ptr<URLConnection>& connection : running)
        {
            // Curl wants an easy handle out of the multi handle before it is cleaned up, and the
            // multi handle cleaned up last; the rest of this destructor keeps that order.
            if (connection->m_Transfer != nullptr && connection->m_Transfer->inMulti)
                api->multiRemoveHandle(multi, connection->m_Transfer->curl.Handle());
            connection->m_Transfer.reset();
        }
        running.clear();
        queued.clear();
        if (multi != nullptr)
            api->multiCleanup(multi);
    }

    static URLLoadingLoop& Get()
    {
        static URLLoadingLoop s_Loop;
        return s_Loop;
    }

    // Covers queued and running connections, so one started by a delegate during a pass still
    // counts as work left.
    int Count()
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        return static_cast<int>(queued.size() + running.size());
    }

    static std::size_t OnHeader(char* line, std::size_t size, std::size_t count, void* user)
    {
        URLConnection& connection = *static_cast<URLConnection*>(user);
        // A return that differs from the size given makes curl stop the transfer.
        if (connection.IsCancelled())
            return 0;
        // Only collected here: more responses may follow, such as a redirect's target, so nothing
        // is reported until a body arrives or the transfer ends.
        connection.m_Transfer->curl.AddHeaderLine(line, size * count);
        return size * count;
    }

    static std::size_t OnData(char* bytes, std::size_t size, std::size_t count, void* user)
    {
        URLConnection& connection = *static_cast<URLConnection*>(user);
        URLConnection::Transfer& transfer = *connection.m_Transfer;
        // Answering 0 stops the transfer (curl's write error).
        if (connection.IsCancelled())
            return 0;
        // The first body bytes mean the header is complete, so the response is reported before any
        // data.
        if (!transfer.responseDelivered && !DeliverResponse(connection))
            return 0;
        const std::size_t length = size * count;
        if (length > 0 && !connection.IsCancelled())
        {
            // The local reference keeps the delegate alive for the length of the call.
            const std::shared_ptr<URLConnectionDelegate> delegate = transfer.delegate;
            delegate->DidReceiveData(connection, reinterpret_cast<const std::uint8_t*>(bytes),
                                     length);
        }
        // The delegate may have cancelled during its report; 0 then stops curl straight away.
        return connection.IsCancelled() ? 0 : length;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                          curl_off_t uploaded)
    {
        URLConnection& connection = *static_cast<URLConnection*>(user);
        URLConnection::Transfer& transfer = *connection.m_Transfer;
        // A nonzero answer makes curl abort, so a cancelled connection stops even when no data is
        // arriving.
        if (connection.IsCancelled())
            return 1;
        // Curl calls this often without progress, so only growth is reported. With 1000 bytes
        // reported and 2500 now sent, the delegate gets 1500 written, 2500 in all.
        if (!transfer.responseDelivered && uploadTotal > 0 && uploaded > transfer.uploaded)
        {
            const std::int64_t written = uploaded - transfer.uploaded;
            transfer.uploaded = uploaded;
            const std::shared_ptr<URLConnectionDelegate> delegate = transfer.delegate;
            delegate->DidSendBodyData(connection, written, uploaded, uploadTotal);
        }
        return connection.IsCancelled() ? 1 : 0;
    }

    // The final response: to the delegate, or, for a 401 that names a
    // scheme, a challenge. False when the transfer must stop here (a
    // challenge was answered either way).
    static bool DeliverResponse(URLConnection& connection)
    {
        URLConnection::Transfer& transfer = *connection.m_Transfer;
        // Set before the delegate is called, so Finish does not deliver the same response again.
        transfer.responseDelivered = true;
        const std::shared_ptr<URLConnectionDelegate> delegate = transfer.delegate;
        const URLResponse response = transfer.curl.BuildResponse();
        const std::string& scheme = transfer.curl.GetChallengeScheme();
        if (response.isHTTP && response.statusCode == 401 && !scheme.empty())
        {
            URLAuthenticationChallenge challenge;
            challenge.authenticationMethod = scheme;
            // 0 on the first challenge, 1 when the server has refused one credential; a delegate
            // can use it to stop retrying.
            challenge.previousFailureCount = transfer.challengesAnswered;
            // UseCredential and CancelAuthenticationChallenge are accepted only while this is set,
            // so the delegate must answer before it returns.
            transfer.inChallenge = true;
            transfer.answer = URLChallengeAnswer::kNone;
            delegate->WillSendRequestForAuthenticationChallenge(connection, challenge);
            transfer.inChallenge = false;
            if (transfer.answer == URLChallengeAnswer::kCredential)
            {
                ++transfer.challengesAnswered;
                // A copy, since the scheme held by the curl transfer is cleared by the next status
                // line.
                transfer.challengeScheme = scheme;
                transfer.restartPending = true;
            }
            else
            {
                transfer.challengeCancelled = true;
            }
            return false;
        }
        delegate->DidReceiveResponse(connection, response);
        return true;
    }

    // Serves both a first start and the restart after a challenge. The handle must already be
    // configured.
    void Add(const std::shared_ptr<URLConnection>& connection)
    {
        URLConnection::Transfer& transfer = *connection->m_Transfer;
        CURL* easy = static_cast<CURL*>(transfer.curl.Handle());
        if (multi == nullptr)
        {
            Fail(connection, "The URL loader could not start the transfer.");
            return;
        }
        // Curl carries raw pointers to the connection; the reference in the running list keeps it
        // alive until End has removed the handle. CollectFinished reads this one back to find the
        // owner.
        api->easySetopt(easy, CURLOPT_PRIVATE, connection.get());
        api->easySetopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        api->easySetopt(easy, CURLOPT_HEADERDATA, connection.get());
        api->easySetopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
        api->easySetopt(easy, CURLOPT_WRITEDATA, connection.get());
        api->easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        api->easySetopt(easy, CURLOPT_XFERINFODATA, connection.get());
        // Curl skips the progress callback unless this is turned off.
        api->easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
        transfer.inMulti = api->multiAddHandle(multi, easy) == CURLM_OK;
        if (!transfer.inMulti)
            Fail(connection, "The URL loader could not start the transfer.");
    }

    void StartQueued()
    {
        std::vector<std::shared_ptr<URLConnection>> starting;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            // Taking the whole queue lets the lock go before any delegate is called. A connection
            // queued from such a call waits for the next pass.
            starting.swap(queued);
            // Running from here on, so Count sees them throughout.
            for (const std::shared_ptr<URLConnection>& connection : starting)
            {
                if (!connection->IsCancelled())
                    running.push_back(connection);
            }
        }
        // A pass with nothing to start does not open curl.
        if (!starting.empty())
            OpenCurl();
        for (const std::shared_ptr<URLConnection>& connection : starting)
        {
            // Asked again because Cancel may have come since the loop above. Such a connection is
            // already in the running list, now without a transfer, and DropCancelled removes it.
            if (connection->IsCancelled())
            {
                // Its delegate is let go here (it may hold the connection).
                connection->m_Transfer.reset();
                continue;
            }
            std::string error;
            if (!connection->m_Transfer->curl.Configure(connection->m_Request, error))
                Fail(connection, error);
            else
                Add(connection);
        }
    }

    // The connection ends: out of curl, its delegate let go, out of the list.
    void End(const std::shared_ptr<URLConnection>& connection)
    {
        if (connection->m_Transfer != nullptr)
        {
            // The transfer may already be gone when a connection was cancelled while starting,
            // hence the test above.
            if (connection->m_Transfer->inMulti)
                api->multiRemoveHandle(multi, connection->m_Transfer->curl.Handle());
            // Frees the curl handle and the delegate reference before the lock is taken, so a
            // delegate's destructor may call Start without a deadlock.
            connection->m_Transfer.reset();
        }
        std::lock_guard<std::mutex> lock(queueMutex);
        // This can drop the last listed reference, so callers pass a shared_ptr of their own and
        // not the element in the list.
        running.erase(std::remove(running.begin(), running.end(), connection), running.end());
    }

    void Fail(const std::shared_ptr<URLConnection>& connection, const std::string& description)
    {
        // A cancelled connection gets no report but still has to be ended.
        if (!connection->IsCancelled())
        {
            const std::shared_ptr<URLConnectionDelegate> delegate =
                connection->m_Transfer->delegate;
            delegate->DidFail(*connection, description);
        }
        End(connection);
    }

    // A transfer curl has ended (result: curl's code).
    void Finish(const std::shared_ptr<URLConnection>& connection, CURLcode result)
    {
        URLConnection::Transfer& transfer = *connection->m_Transfer;
        // The handle must leave the multi handle before it can be added again or freed; clearing
        // inMulti keeps End from removing it twice.
        api->multiRemoveHandle(multi, transfer.curl.Handle());
        transfer.inMulti = false;
        if (connection->IsCancelled())
        {
            End(connection);
            return;
        }
        // A response without a body never reached OnData, so it is delivered here. A challenge
        // whose 401 had a body was delivered there and comes in with a write error.
        if (result == CURLE_OK && !transfer.responseDelivered && !DeliverResponse(*connection))
            result = CURLE_WRITE_ERROR; // a challenge; settled below
        // Asked again because the delegate may have cancelled while it was given the response.
        if (connection->IsCancelled())
        {
            End(connection);
            return;
        }
        // Both challenge outcomes are settled before the result is looked at: stopping at a
        // challenge leaves a write error, which would otherwise be reported as a failed transfer.
        if (transfer.restartPending)
        {
            // The answered challenge: the request again, with the credential.
            transfer.restartPending = false;
            // The second run brings a new response and sends the body from the start, so the marks
            // of the first run are reset.
            transfer.responseDelivered = false;
            transfer.uploaded = 0;
            transfer.curl.SetCredential(transfer.user, transfer.password, transfer.challengeScheme);
            Add(connection);
            return;
        }
        if (transfer.challengeCancelled)
        {
            Fail(connection, "The server asked for authentication (HTTP status 401); the "
                             "challenge was cancelled.");
            return;
        }
        if (result != CURLE_OK)
        {
            Fail(connection, transfer.curl.DescribeFailure(result));
            return;
        }
        // Held past the report, so the delegate outlives the transfer state that End frees.
        const std::shared_ptr<URLConnectionDelegate> delegate = transfer.delegate;
        delegate->DidFinishLoading(*connection);
        End(connection);
    }

    void CollectFinished()
    {
        // Results are copied out first, because a message's memory does not survive the removal of
        // a handle, which Finish does.
        std::vector<std::pair<URLConnection*, CURLcode>> finished;
        int left = 0;
        while (CURLMsg* message = multi != nullptr ? api->multiInfoRead(multi, &left) : nullptr)
        {
            if (message->msg != CURLMSG_DONE)
                continue;
            char* owner = nullptr;
            api->easyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            finished.emplace_back(reinterpret_cast<URLConnection*>(owner), message->data.result);
        }
        for (const auto& [owner, result] : finished)
        {
            // Turns curl's raw pointer back into an owning reference; one that is not in the list
            // is skipped.
            const auto found =
                std::find_if(running.begin(), running.end(),
                             [owner = owner](const std::shared_ptr<URLConnection>& connection)
                             { return connection.get() == owner; });
            if (found == running.end())
                continue;
            // Held here: the delegate's reports may let go of every other
            // reference.
            const std::shared_ptr<URLConnection> connection = *found;
            // A message counts only for a handle still in the multi handle.
            if (connection->m_Transfer != nullptr && connection->m_Transfer->inMulti)
                Finish(connection, result);
        }
    }

    void DropCancelled()
    {
        // Collected first, because End erases from the running list and would upset a loop over
        // it.
        std::vector<std::shared_ptr<URLConnection>> cancelled;
        for (const std::shared_ptr<URLConnection>& connection : running)
        {
            if (connection->IsCancelled())
                cancelled.push_back(connection);
        }
        for (const std::shared_ptr<URLConnection>& connection : cancelled)
            End(connection);
    }
};

URLConnection::URLConnection(const URLRequest& request,
                             std::shared_ptr<URLConnectionDelegate> delegate)
    : m_Request(request), m_Transfer(std::make_unique<Transfer>())
{
    // The transfer state, not the connection, holds the delegate. Freeing that state breaks the
    // cycle when the delegate in turn holds the connection.
    m_Transfer->delegate = std::move(delegate);
}

// Defined here, where Transfer is a complete type, as its destruction requires.
URLConnection::~URLConnection() = default;

// Building the connection makes its curl handle on the calling thread, which opens the library the
// first time; the rest waits for a pass. The queue takes its own reference, so the caller may drop
// the returned one and the transfer still runs.
std::shared_ptr<URLConnection> URLConnection::Start(const URLRequest& request,
                                                    std::shared_ptr<URLConnectionDelegate> delegate)
{
    ORVIX_PRECONDITION(delegate != nullptr, nullptr, "URLConnection::Start: no delegate");
    std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
    URLLoadingLoop& loop = URLLoadingLoop::Get();
    std::lock_guard<std::mutex> lock(loop.queueMutex);
    loop.queued.push_back(connection);
    return connection;
}

// Only raises a flag. The callbacks and the passes notice it, stop the transfer and let the
// delegate go, so the release may come later than this call.
void URLConnection::Cancel()
{
    m_Cancelled.store(true);
}

void URLConnection::UseCredential(const std::string& user, const std::string& password)
{
    ORVIX_PRECONDITION(m_Transfer != nullptr && m_Transfer->inChallenge, ,
                       "URLConnection::UseCredential outside a challenge");
    // Only records the answer; DeliverResponse reads it once the delegate returns. The last answer
    // given during a challenge wins.
    m_Transfer->answer = URLChallengeAnswer::kCredential;
    m_Transfer->user = user;
    m_Transfer->password = password;
}

void URLConnection::CancelAuthenticationChallenge()
{
    ORVIX_PRECONDITION(m_Transfer != nullptr && m_Transfer->inChallenge, ,
                       "URLConnection::CancelAuthenticationChallenge outside a challenge");
    m_Transfer->answer = URLChallengeAnswer::kCancel;
}

// Returns the number of connections still queued or running, so a caller can repeat passes until
// it gets 0. With a wait of 0 or less it does not pause for network activity.
int RunURLLoadingPass(int waitMilliseconds)
{
    URLLoadingLoop& loop = URLLoadingLoop::Get();
    // A nested call would enter curl again from its own callback, so it only reports the count.
    if (loop.inPass)
        return loop.Count();
    loop.inPass = true;
    // Dropped before curl runs, so a connection cancelled between passes does no further work.
    loop.DropCancelled();
    loop.StartQueued();
    int active = 0;
    if (loop.multi != nullptr)
    {
        loop.api->multiPerform(loop.multi, &active);
        loop.CollectFinished();
        // Sleeps until there is activity or the time is up, then handles what arrived in this same
        // pass. Nothing running means nothing to wait for.
        if (waitMilliseconds > 0 && !loop.running.empty())
        {
            loop.api->multiPoll(loop.multi, nullptr, 0, waitMilliseconds, nullptr);
            loop.api->multiPerform(loop.multi, &active);
            loop.CollectFinished();
        }
    }
    // Catches connections cancelled during this pass, so they are released now and left out of the
    // count.
    loop.DropCancelled();
    loop.inPass = false;
    return loop.Count();
}
