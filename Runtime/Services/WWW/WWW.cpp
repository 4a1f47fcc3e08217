#include "Runtime/Services/WWW/WWW.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Services/WWW/WebStreamFormat.h"

#include <cstring>

namespace
{
std::atomic<WWWFactoryFunction> s_WWWFactory{nullptr};
} // namespace

WWW::WWW(bool cacheFlag, std::uint64_t hashLow, std::uint64_t hashHigh, std::uint32_t crc)
    : m_CacheFlag(cacheFlag), m_Hash{hashLow, hashHigh}, m_CRC(crc)
{
}

WWW::~WWW() = default;

// Without a web stream the request is done when its transfer is; the web
// stream reader makes a stream's own completion count here.
bool WWW::IsDone()
{
    return IsDownloadDone();
}

// TODO: with the web-stream reader, a failed stream's error becomes the
// request's error here, as "<stream error> URL: <GetUrl>"; no stream can
// exist yet (see FeedWebStream), so only a set error is answered.
const char* WWW::GetError()
{
    return m_Error.empty() ? nullptr : m_Error.c_str();
}

void WWW::SetError(const std::string& error)
{
    m_Error = error;
}

std::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

std::int32_t WWW::GetSecurityPolicy()
{
    return 1;
}

WebStream* WWW::GetWebStream()
{
    return m_WebStream;
}

bool WWW::IsCacheEnabled()
{
    return m_CacheFlag;
}

std::int32_t WWW::GetThreadPriority()
{
    return m_ThreadPriority;
}

void WWW::SetThreadPriority(std::int32_t priority)
{
    m_ThreadPriority = priority;
}

AudioClip* WWW::GetAudioClip()
{
    return m_AudioClip;
}

void WWW::SetAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
}

void WWW::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WWW::FeedWebStream(bool finished)
{
    if (m_StreamChecked)
        return;
    LockPartialData();
    const std::uint8_t* data = GetPartialData();
    const std::int32_t size = GetPartialSize();
    WebStreamHeader header;
    const int result =
        data != nullptr && size > 0 ? header.Parse(data, data + size) : kWebStreamNeedsMoreData;
    UnlockPartialData();
    if (result == kWebStreamNeedsMoreData)
        return;
    m_StreamChecked = true;
    if (result == kWebStreamHeaderParsed)
    {
        // TODO: the web-stream reader turns the data into a WebStream here
        // (and feeds it from m_FedBytes on); until it exists the download is
        // kept as plain data, which this warning says once per request.
        ReportLogMessage(FormatString("The download from %s is a web stream; web streams cannot "
                                      "be read yet, so its bytes are kept as plain data.",
                                      GetUrl())
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeWarning, 0, 0);
    }
}

WWWFactoryFunction SetWWWFactory(WWWFactoryFunction factory)
{
    return s_WWWFactory.exchange(factory);
}

WWW* CreateWWW(const char* url, const void* postData, std::int32_t postLength,
               const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
               std::uint64_t hashHigh, std::uint32_t crc)
{
    ORVIX_CHECK(url != nullptr, nullptr, "CreateWWW: no URL");
    const WWWFactoryFunction factory = s_WWWFactory.load();
    ORVIX_CHECK(factory != nullptr, nullptr,
                "CreateWWW: no download transport is installed; the request is not made");
    WWWHeaders copy = headers;
    if (std::strncmp(url, "http", 4) == 0)
        copy[kWWWVersionHeaderName] = kSerializedFileEngineVersion;
    return factory(url, postData, postLength, copy, cacheFlag, hashLow, hashHigh, crc);
}
