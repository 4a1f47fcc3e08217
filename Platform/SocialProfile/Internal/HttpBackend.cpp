// The back end that talks to a configured social service over HTTP through
// the URL loading layer. Every answer is collected up to the size limit and
// handed on once, on the thread of the URL loading pass (the main thread).
// Reasons are logged without the answer's content: it may hold identifiers.
#include "Platform/SocialProfile/Internal/SocialBackends.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <functional>
#include <string>
#include <utility>

namespace
{
// Each operation becomes one URLRequest, which Send pairs with an AnswerCollector holding a
// lambda. The collector's callbacks gather the status and body until Deliver calls that lambda,
// which judges the status, parses the body where the operation needs it, logs a failure and then
// runs the caller's completion. Login and the leaderboards insist on status 200 because they read
// the body; logout and share take 200 to 299 and ignore it. The lambdas capture the completion and
// at most the provider number, not the back end, so an answer may arrive after the back end is
// destroyed.
void ReportFailure(const std::string& what, const std::string& reason)
{
    const std::string message = "Social profile: " + what + " failed: " + reason;
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

// transportOk false: reason says why no whole answer arrived.
typedef std::function<void(bool transportOk, int status, const std::string& body,
                           const std::string& reason)>
    AnswerHandler;

// One request's answer: refuses a body above the limit (announced or
// received) and calls the handler exactly once.
class AnswerCollector final : public URLConnectionDelegate
{
public:
    explicit AnswerCollector(AnswerHandler handler) : m_Handler(std::move(handler)) {}

    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override
    {
        m_Status = response.statusCode;
        // An announced length only allows an early stop: a body that comes without one, or grows
        // past it, is still caught by the count in DidReceiveData.
        if (response.expectedContentLength > static_cast<std::int64_t>(kSocialProfileMaxAnswerBytes))
            Refuse(connection);
    }

    void DidReceiveData(URLConnection& connection, const std::uint8_t* bytes,
                        std::size_t size) override
    {
        // Once the outcome is delivered, m_Body has been moved away, so later pieces are dropped
        // instead of starting a new body.
        if (m_Done)
            return;
        // Tested before appending, so m_Body never grows past the limit. With 1048000 bytes held,
        // a piece of 576 reaches exactly 1048576 and is kept, while one of 577 is refused.
        if (m_Body.size() + size > kSocialProfileMaxAnswerBytes)
        {
            Refuse(connection);
            return;
        }
        m_Body.append(reinterpret_cast<const char*>(bytes), size);
    }

    void DidFinishLoading(URLConnection&) override { Deliver(true, ""); }

    void DidFail(URLConnection&, const std::string& errorDescription) override
    {
        Deliver(false, errorDescription);
    }

private:
    void Refuse(URLConnection& connection)
    {
        // The connection says nothing more once cancelled.
        connection.Cancel();
        // The shift by 20 turns bytes into MiB: 1048576 becomes 1.
        Deliver(false, "the answer is larger than " +
                           std::to_string(kSocialProfileMaxAnswerBytes >> 20) + " MiB");
    }

    void Deliver(bool transportOk, const std::string& reason)
    {
        // The first outcome wins; a finish or failure reported after a refusal ends here.
        if (m_Done)
            return;
        // The flag is set and the members are moved to locals before the handler runs, so a
        // callback arriving from inside the handler finds the work done. The handler and the
        // completion it captured are released when this call returns, not when the collector dies.
        m_Done = true;
        AnswerHandler handler = std::move(m_Handler);
        std::string body = std::move(m_Body);
        handler(transportOk, m_Status, body, reason);
    }

    AnswerHandler m_Handler;
    std::string m_Body;
    // Stays 0 until a response arrives. The handlers read it only when transportOk is true, and 0
    // then counts as a failure for every operation.
    int m_Status = 0;
    bool m_Done = false;
};

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    // Copies the whole length, so zero bytes from the image part of a share survive.
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string ProviderJSON(std::int32_t provider)
{
    // Only a number is inserted, so no JSON escaping is needed: provider 3 gives {"provider": 3}.
    return "{\"provider\": " + std::to_string(provider) + "}";
}

std::string StatusReason(int status)
{
    return "the service answered " + std::to_string(status);
}

class HttpSocialBackend final : public SocialProfileBackend
{
public:
    explicit HttpSocialBackend(std::string endpoint) : m_Endpoint(std::move(endpoint)) {}

    const char* GetName() const override { return kSocialBackendHttp; }

    void Login(std::int32_t provider, SocialLoginCompletion completion) override
    {
        Send(Post("/login", "application/json", Bytes(ProviderJSON(provider))),
             [provider, completion = std::move(completion)](bool transportOk, int status,
                                                           const std::string& body,
                                                           const std::string& reason) {
                 // The provider is filled in before parsing because ParseSocialLoginAnswer carries
                 // it over, and because a failed login still hands this user to the completion.
                 SocialProfileUser user;
                 user.provider = provider;
                 // Starts as the transport's reason and is replaced by the status text or the
                 // parser's reason when the transport succeeded.
                 std::string why = reason;
                 bool success = false;
                 if (transportOk && status != 200)
                     why = StatusReason(status);
                 else if (transportOk)
                     success = ParseSocialLoginAnswer(body, user, why);
                 if (!success)
                     ReportFailure("login", why);
                 if (completion)
                     completion(user, success);
             });
    }

    void Logout(std::int32_t provider, SocialLogoutCompletion completion) override
    {
        Send(Post("/logout", "application/json", Bytes(ProviderJSON(provider))),
             [provider, completion = std::move(completion)](bool transportOk, int status,
                                                           const std::string&,
                                                           const std::string& reason) {
                 // A failure is only logged. The completion has no success flag and runs in every
                 // case, so the caller cannot tell a refused logout from an accepted one.
                 if (!transportOk)
                     ReportFailure("logout", reason);
                 else if (status < 200 || status > 299)
                     ReportFailure("logout", StatusReason(status));
                 if (completion)
                     completion(provider);
             });
    }

    void Share(std::int32_t provider, const std::string& message,
               const std::vector<std::uint8_t>& image, const std::string& fileName,
               SocialShareCompletion completion) override
    {
        // Chosen before the request is built because the same boundary must appear in the
        // Content-Type header and between the parts of the body.
        const std::string boundary = ChooseSocialShareBoundary(message, image);
        Send(Post("/share", "multipart/form-data; boundary=" + boundary,
                  Bytes(BuildSocialShareBody(message, image, fileName, boundary))),
             [provider, completion = std::move(completion)](bool transportOk, int status,
                                                           const std::string&,
                                                           const std::string& reason) {
                 bool sent = false;
                 if (!transportOk)
                     ReportFailure("share", reason);
                 else if (status < 200 || status > 299)
                     ReportFailure("share", StatusReason(status));
                 else
                     sent = true;
                 if (completion)
                     completion(provider, sent);
             });
    }

    void LoadLeaderboards(std::int32_t provider, SocialLeaderboardsCompletion completion) override
    {
        URLRequest request;
        // The method is left at the URLRequest default and no body is set; the provider travels in
        // the query.
        request.url = m_Endpoint + "/leaderboards?provider=" + std::to_string(provider);
        Send(request, [completion = std::move(completion)](bool transportOk, int status,
                                                          const std::string& body,
                                                          const std::string& reason) {
            std::vector<SocialLeaderboardEntry> page;
            std::string why = reason;
            bool accepted = false;
            if (transportOk && status != 200)
                why = StatusReason(status);
            else if (transportOk)
                accepted = ParseSocialLeaderboardPage(body, page, why);
            // A refused page ends with the log entry alone, since the completion has no way to
            // express failure. An accepted page may be empty and is still handed on.
            if (!accepted)
                ReportFailure("the leaderboards", why);
            else if (completion)
                completion(page);
        });
    }

private:
    // The path must begin with '/', because the endpoint is stored without a trailing one.
    URLRequest Post(const char* path, const std::string& contentType, std::vector<std::uint8_t> body) const
    {
        URLRequest request;
        request.httpMethod = "POST";
        request.url = m_Endpoint + path;
        request.headerFields.emplace_back("Content-Type", contentType);
        request.body = std::move(body);
        return request;
    }

    static void Send(const URLRequest& request, AnswerHandler handler)
    {
        // No reference to the collector is kept here; it lives as long as the URL loading layer
        // holds the shared pointer.
        URLConnection::Start(request, std::make_shared<AnswerCollector>(std::move(handler)));
    }

    const std::string m_Endpoint;
};
} // namespace

std::unique_ptr<SocialProfileBackend> CreateHttpSocialBackend(const std::string& endpoint)
{
    return std::make_unique<HttpSocialBackend>(endpoint);
}
