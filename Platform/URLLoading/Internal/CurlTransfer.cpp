/*
 * Wraps one curl easy handle from request to response. Configure turns a URLRequest into curl
 * options and must succeed before the transfer runs; the owner then feeds header lines to
 * AddHeaderLine, which keeps the status, fields and challenge scheme of the latest response only.
 * BuildResponse joins these with what curl itself knows about the transfer, and DescribeFailure
 * puts a failed result into words. The handle borrows the header list, the error buffer and the
 * request's body, so these must outlive its use of them.
 */
#include "Platform/URLLoading/Internal/CurlTransfer.h"

#include "Platform/URLLoading/Internal/CurlLibrary.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// The error buffer's size in the header.
static_assert(CURL_ERROR_SIZE <= 256, "curl's descriptions fit the error buffer");

namespace
{
// The system's request defaults: give up on a connection that cannot be made,
// or that hears nothing, for this long.
constexpr long kCurlTimeoutSeconds = 60;
// A longer chain of redirects ends as a curl error, so a redirect loop cannot run on.
constexpr long kCurlMaximumRedirections = 20;

// A line break would start a new header line, and a zero byte would cut the text short where it is
// passed on as a C string.
bool CurlTextIsSafeInHeader(const std::string& text)
{
    return text.find_first_of("\r\n", 0, 2) == std::string::npos &&
           text.find('\0') == std::string::npos;
}

// Also strips the line ending curl leaves on header lines: " text/html\r\n" gives "text/html".
// Blank input gives an empty string.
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

// Without the library or a handle m_Easy stays null, which Configure reports as an error.
CurlTransfer::CurlTransfer() : m_Curl(GetCurlLibrary())
{
    if (m_Curl != nullptr)
        m_Easy = m_Curl->easyInit();
}

CurlTransfer::~CurlTransfer()
{
    if (m_Curl == nullptr)
        return;
    // The handle goes before the header list, because curl keeps only a pointer to that list.
    if (m_Easy != nullptr)
        m_Curl->easyCleanup(static_cast<CURL*>(m_Easy));
    m_Curl->slistFreeAll(static_cast<curl_slist*>(m_HeaderList));
}

bool CurlTransfer::Configure(const URLRequest& request, std::string& error)
{
    CURL* easy = static_cast<CURL*>(m_Easy);
    // A null library also means a null handle, so this one test covers both, and m_Curl can be
    // used below.
    if (easy == nullptr)
    {
        error = "The URL loader could not create a transfer.";
        return false;
    }
    // Built apart from m_HeaderList, so a refused field leaves the previous list in place.
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headerFields)
    {
        // A colon inside the name would move the split: name "A:b" would be sent as field "A".
        if (name.empty() || !CurlTextIsSafeInHeader(name) || !CurlTextIsSafeInHeader(value) ||
            name.find(':') != std::string::npos)
        {
            m_Curl->slistFreeAll(headers);
            error = "The request has a header field that is empty or holds a line break or a "
                    "colon in its name: \"" +
                    (CurlTextIsSafeInHeader(name) ? name : std::string("?")) + "\".";
            return false;
        }
        // "Name;" is curl's form of a field with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // Curl copies the text, so the temporary line may go; the call returns the head of the
        // list.
        headers = m_Curl->slistAppend(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = m_Curl->slistAppend(headers, "Expect:");
    m_Curl->slistFreeAll(static_cast<curl_slist*>(m_HeaderList));
    m_HeaderList = headers;

    m_Curl->easySetopt(easy, CURLOPT_URL, request.url.c_str());
    m_Curl->easySetopt(easy, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
    // Keeps curl from using signals for its timeouts, which would disturb a program with other
    // threads.
    m_Curl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    m_Curl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the line above: a request may name a local file itself, but a server cannot
    // redirect one to it.
    m_Curl->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_Curl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    m_Curl->easySetopt(easy, CURLOPT_MAXREDIRS, kCurlMaximumRedirections);
    m_Curl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT, kCurlTimeoutSeconds);
    // Works with the next option: under 1 byte a second for 60 seconds ends the transfer.
    m_Curl->easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    m_Curl->easySetopt(easy, CURLOPT_LOW_SPEED_TIME, kCurlTimeoutSeconds);
    m_Curl->easySetopt(easy, CURLOPT_HTTPHEADER, headers);
    // Peer and host verification stay as curl's defaults have them: on.
    if (request.httpMethod == "GET")
    {
        m_Curl->easySetopt(easy, CURLOPT_HTTPGET, 1L);
    }
    else
    {
        // This changes only the method word. A PUT, for example, still takes the POST path below
        // to send its body.
        if (request.httpMethod != "POST")
            m_Curl->easySetopt(easy, CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
        // A HEAD response has no body even when it states a length, so curl must be told not to
        // wait for one.
        if (request.httpMethod == "HEAD")
            m_Curl->easySetopt(easy, CURLOPT_NOBODY, 1L);
        else
        {
            m_Curl->easySetopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets the body hold zero bytes; otherwise curl would measure it as
            // a C string.
            m_Curl->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(request.body.size()));
            // Curl keeps this pointer without copying the bytes. An empty body passes "" and not
            // null, since null would make curl ask a read callback for the data.
            m_Curl->easySetopt(
                easy, CURLOPT_POSTFIELDS,
                request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
        }
    }
    return true;
}

// Applies to the next run of the handle; the options set by Configure stay as they are.
void CurlTransfer::SetCredential(const std::string& user, const std::string& password,
                                 const std::string& scheme)
{
    if (m_Easy == nullptr)
        return;
    CURL* easy = static_cast<CURL*>(m_Easy);
    m_Curl->easySetopt(easy, CURLOPT_USERNAME, user.c_str());
    m_Curl->easySetopt(easy, CURLOPT_PASSWORD, password.c_str());
    // CURLAUTH_ANY lets curl pick a method the server offers, which can cost it an extra round
    // trip.
    m_Curl->easySetopt(easy, CURLOPT_HTTPAUTH,
                       CurlNamesEqual(scheme, "Basic") ? CURLAUTH_BASIC : CURLAUTH_ANY);
}

// The line is not zero-terminated, so searches are bounded by size. Status lines must come first,
// as the challenge test below relies on m_StatusCode.
void CurlTransfer::AddHeaderLine(const char* line, std::size_t size)
{
    const char* end = line + size;
    if (size >= 5 && std::strncmp(line, "HTTP/", 5) == 0)
    {
        // A new response (an interim one, a redirection, or the last).
        m_HeaderFields.clear();
        m_ChallengeScheme.clear();
        const char* space = static_cast<const char*>(std::memchr(line, ' ', size));
        // "HTTP/1.1 401 Unauthorized" gives 401: atoi starts after the first space and stops at
        // the next. A line without a space gives 0.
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
    // Only the first challenge of a 401 counts, cut at the first space or comma: "Digest
    // realm=..." gives "Digest".
    if (m_StatusCode == 401 && m_ChallengeScheme.empty() &&
        CurlNamesEqual(name, "WWW-Authenticate"))
        m_ChallengeScheme = value.substr(0, value.find_first_of(" ,"));
    // A repeated name is folded into the first entry, whatever its case: "Vary: a" then "vary: b"
    // is kept as "Vary" with "a, b".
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
    URLResponse response;
    if (m_Easy == nullptr)
        return response;
    CURL* easy = static_cast<CURL*>(m_Easy);
    const char* url = nullptr;
    // After redirects this is the last URL reached, not the one requested.
    if (m_Curl->easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr)
        response.url = url;
    const char* scheme = nullptr;
    m_Curl->easyGetinfo(easy, CURLINFO_SCHEME, &scheme);
    response.isHTTP =
        scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
    // Curl also answers -1 when the length is not known.
    curl_off_t length = -1;
    if (m_Curl->easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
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
    // The buffer holds curl's detailed message for this transfer; the generic text for the code is
    // the fallback.
    if (m_ErrorBuffer[0] != '\0')
        return m_ErrorBuffer;
    if (m_Curl == nullptr)
        return "URL loading is unavailable.";
    return m_Curl->easyStrerror(static_cast<CURLcode>(result));
}
