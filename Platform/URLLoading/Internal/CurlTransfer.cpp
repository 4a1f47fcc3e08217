#include "Platform/URLLoading/Internal/CurlTransfer.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The error buffer's size in the header.
static_assert(CURL_ERROR_SIZE <= 256, "curl's descriptions fit the error buffer");

namespace
{
// The system's request defaults: give up on a connection that cannot be made,
// or that hears nothing, for this long.
constexpr long kCurlTimeoutSeconds = 60;
constexpr long kCurlMaximumRedirections = 20;

bool CurlTextIsSafeInHeader(const std::string& text)
{
    return text.find_first_of("\r\n", 0, 2) == std::string::npos &&
           text.find('\0') == std::string::npos;
}

std::string CurlTrimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

bool CurlNamesEqual(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}
} // namespace

void EnsureCurlInitialized()
{
    static std::once_flag s_CurlInitialized;
    std::call_once(s_CurlInitialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer()
{
    EnsureCurlInitialized();
    m_Easy = curl_easy_init();
}

CurlTransfer::~CurlTransfer()
{
    if (m_Easy != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(m_Easy));
    curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
}

bool CurlTransfer::Configure(const URLRequest& request, std::string& error)
{
    CURL* easy = static_cast<CURL*>(m_Easy);
    if (easy == nullptr)
    {
        error = "The URL loader could not create a transfer.";
        return false;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headerFields)
    {
        if (name.empty() || !CurlTextIsSafeInHeader(name) || !CurlTextIsSafeInHeader(value) ||
            name.find(':') != std::string::npos)
        {
            curl_slist_free_all(headers);
            error = "The request has a header field that is empty or holds a line break or a "
                    "colon in its name: \"" +
                    (CurlTextIsSafeInHeader(name) ? name : std::string("?")) + "\".";
            return false;
        }
        // "Name;" is curl's form of a field with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");
    curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
    m_HeaderList = headers;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kCurlMaximumRedirections);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kCurlTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kCurlTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Peer and host verification stay as curl's defaults have them: on.
    if (request.httpMethod == "GET")
    {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    else
    {
        if (request.httpMethod != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
        if (request.httpMethod == "HEAD")
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        else
        {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        }
    }
    return true;
}

void CurlTransfer::SetCredential(const std::string& user, const std::string& password,
                                 const std::string& scheme)
{
    CURL* easy = static_cast<CURL*>(m_Easy);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH,
                     CurlNamesEqual(scheme, "Basic") ? CURLAUTH_BASIC : CURLAUTH_ANY);
}

void CurlTransfer::AddHeaderLine(const char* line, std::size_t size)
{
    const char* end = line + size;
    if (size >= 5 && std::strncmp(line, "HTTP/", 5) == 0)
    {
        // A new response (an interim one, a redirection, or the last).
        m_HeaderFields.clear();
        m_ChallengeScheme.clear();
        const char* space = static_cast<const char*>(std::memchr(line, ' ', size));
        m_StatusCode = space != nullptr ? std::atoi(std::string(space + 1, end).c_str()) : 0;
        return;
    }
    if ((*line == ' ' || *line == '\t') && !m_HeaderFields.empty())
    {
        // A folded line continues the previous field.
        m_HeaderFields.back().second += " " + CurlTrimmed(line, end);
        return;
    }
    const char* colon = static_cast<const char*>(std::memchr(line, ':', size));
    if (colon == nullptr)
        return; // the blank line that ends the header
    std::string name = CurlTrimmed(line, colon);
    std::string value = CurlTrimmed(colon + 1, end);
    if (name.empty())
        return;
    if (m_StatusCode == 401 && m_ChallengeScheme.empty() &&
        CurlNamesEqual(name, "WWW-Authenticate"))
        m_ChallengeScheme = value.substr(0, value.find_first_of(" ,"));
    for (auto& field : m_HeaderFields)
    {
        if (CurlNamesEqual(field.first, name.c_str()))
        {
            field.second += ", " + value;
            return;
        }
    }
    m_HeaderFields.emplace_back(std::move(name), std::move(value));
}

URLResponse CurlTransfer::BuildResponse() const
{
    CURL* easy = static_cast<CURL*>(m_Easy);
    URLResponse response;
    const char* url = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr)
        response.url = url;
    const char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    response.isHTTP = scheme != nullptr && (strcasecmp(scheme, "http") == 0 ||
                                            strcasecmp(scheme, "https") == 0);
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        response.expectedContentLength = length;
    if (response.isHTTP)
    {
        response.statusCode = m_StatusCode;
        response.headerFields = m_HeaderFields;
    }
    return response;
}

std::string CurlTransfer::DescribeFailure(int result) const
{
    if (m_ErrorBuffer[0] != '\0')
        return m_ErrorBuffer;
    return curl_easy_strerror(static_cast<CURLcode>(result));
}
