// One libcurl easy transfer set up from a URLRequest, with the response's
// status and header fields as they arrive: what the asynchronous connections
// and the synchronous request share. No curl type appears here.
#pragma once

#include "Platform/URLLoading/URLRequest.h"

#include <cstddef>
#include <string>

struct CurlLibrary;

class CurlTransfer
{
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The CURL handle; null when curl could not make one or is unavailable.
    void* Handle() const { return m_Easy; }
    // Curl's functions; null when curl is unavailable (then so is the handle).
    const CurlLibrary* Curl() const { return m_Curl; }

    // URL, method, body (read in place: the request must outlive the
    // transfer), header fields, protocols, redirections, timeouts. False
    // with the reason for a request curl cannot be given (a header field
    // with a line break, which would split the request).
    bool Configure(const URLRequest& request, std::string& error);
    // The credential for a challenge of the given scheme (Basic is sent with
    // the request; other schemes are negotiated by curl).
    void SetCredential(const std::string& user, const std::string& password,
                       const std::string& scheme);

    // Curl's header callback: one line of a response header.
    void AddHeaderLine(const char* line, std::size_t size);
    // The last response; its header fields only when it came over HTTP(S).
    URLResponse BuildResponse() const;
    // A 401 response that named a scheme: that scheme, else empty.
    const std::string& GetChallengeScheme() const { return m_ChallengeScheme; }
    // Curl's description of a failed transfer (result code of curl).
    std::string DescribeFailure(int result) const;

private:
    const CurlLibrary* m_Curl = nullptr;
    void* m_Easy = nullptr;
    // The header list (curl_slist*), owned.
    void* m_HeaderList = nullptr;
    char m_ErrorBuffer[256] = {};
    int m_StatusCode = 0;
    URLHeaderFields m_HeaderFields;
    std::string m_ChallengeScheme;
};
