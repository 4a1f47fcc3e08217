// The synchronous request: one curl easy transfer on the calling thread.
#include "Platform/URLLoading/Internal/CurlLibrary.h"
#include "Platform/URLLoading/Internal/CurlTransfer.h"
#include "Platform/URLLoading/URLConnection.h"

namespace
{
// What both curl callbacks reach through their user pointer. It borrows the transfer and the
// caller's buffer and owns neither.
struct SynchronousRequestState
{
    CurlTransfer* transfer;
    std::vector<std::uint8_t>* data;
};

// Returning the full size tells curl the line was taken; a different count would end the transfer.
std::size_t SynchronousRequestHeader(char* line, std::size_t size, std::size_t count, void* user)
{
    static_cast<SynchronousRequestState*>(user)->transfer->AddHeaderLine(line, size * count);
    return size * count;
}

std::size_t SynchronousRequestData(char* bytes, std::size_t size, std::size_t count, void* user)
{
    std::vector<std::uint8_t>& data = *static_cast<SynchronousRequestState*>(user)->data;
    // Curl hands the body over in pieces and reuses its buffer, so each piece is copied to the
    // end.
    data.insert(data.end(), bytes, bytes + size * count);
    return size * count;
}
} // namespace

// True means the transfer completed, whatever the HTTP status: a 404 is a success here, with its
// page in data. On failure response is left untouched and error is set.
bool SendSynchronousURLRequest(const URLRequest& request, URLResponse& response,
                               std::vector<std::uint8_t>& data, std::string& error)
{
    data.clear();
    CurlTransfer transfer;
    if (!transfer.Configure(request, error))
        return false;
    // Can live on the stack because easyPerform returns only after the last callback.
    SynchronousRequestState state = {&transfer, &data};
    CURL* easy = static_cast<CURL*>(transfer.Handle());
    const CurlLibrary& api = *transfer.Curl(); // a configured transfer has curl
    api.easySetopt(easy, CURLOPT_HEADERFUNCTION, &SynchronousRequestHeader);
    api.easySetopt(easy, CURLOPT_HEADERDATA, &state);
    api.easySetopt(easy, CURLOPT_WRITEFUNCTION, &SynchronousRequestData);
    api.easySetopt(easy, CURLOPT_WRITEDATA, &state);
    const CURLcode result = api.easyPerform(easy);
    if (result != CURLE_OK)
    {
        error = transfer.DescribeFailure(result);
        // Drops a partly received body, so a failure leaves data empty.
        data.clear();
        return false;
    }
    response = transfer.BuildResponse();
    return true;
}
