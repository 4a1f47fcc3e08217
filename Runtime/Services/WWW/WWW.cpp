/*
 * Holds the state and default behaviour shared by download requests, and turns a download into a
 * web stream when its first bytes say so. FeedWebStream parses the header until it can decide,
 * creates the stream through the installed operations table and from then on hands over only bytes
 * not yet fed. Once a stream exists, IsDone, GetError and IsCacheEnabled answer from it instead of
 * from the request. CreateWWW passes new requests to the installed factory, so both the factory
 * and the table must be set before they are needed.
 */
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
const WebStreamOperations* s_WebStreamOperations = nullptr;
} // namespace

// The stream, while the reader that made it is installed.
WebStream* WWW::ReaderStream() const
{
    // With the table removed there is nothing to call the stream through, so callers of this
    // function fall back to plain-download behaviour.
    return s_WebStreamOperations != nullptr ? m_WebStream : nullptr;
}

void SetWebStreamOperations(const WebStreamOperations* operations)
{
    s_WebStreamOperations = operations;
}

WWW::WWW(bool cacheFlag, std::uint64_t hashLow, std::uint64_t hashHigh, std::uint32_t crc)
    : m_CacheFlag(cacheFlag), m_Hash{hashLow, hashHigh}, m_CRC(crc)
{
}

WWW::~WWW()
{
    // A stream exists only while the reader's operations are installed.
    if (WebStream* stream = ReaderStream())
        s_WebStreamOperations->release(*stream);
    m_WebStream = nullptr;
}

// A web stream counts as done when its files are (levels integrated, CRC
// checked), not when its bytes have arrived.
bool WWW::IsDone()
{
    if (WebStream* stream = ReaderStream())
        return s_WebStreamOperations->isDone(*stream);
    return IsDownloadDone();
}

// A failed stream's error becomes the request's own, once, with the URL.
const char* WWW::GetError()
{
    WebStream* stream = ReaderStream();
    // An error already stored, by SetError or by an earlier call here, wins and the stream is not
    // asked again. The pointer returned below is into m_Error, so it holds only until that string
    // next changes.
    if (m_Error.empty() && stream != nullptr)
    {
        if (const char* streamError = s_WebStreamOperations->failedError(*stream))
        {
            const char* url = GetUrl();
            m_Error = std::string(streamError) + " URL: " + (url != nullptr ? url : "");
        }
    }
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
    // An existing stream's own answer replaces the flag, which only says what was asked for before
    // detection.
    if (WebStream* stream = ReaderStream())
        return s_WebStreamOperations->writesToCache(*stream);
    return m_CacheFlag;
}

std::int32_t WWW::GetThreadPriority()
{
    return m_ThreadPriority;
}

void WWW::SetThreadPriority(std::int32_t priority)
{
    // Stored even without a stream: FeedWebStream applies the value when it creates one later.
    m_ThreadPriority = priority;
    if (WebStream* stream = ReaderStream())
        s_WebStreamOperations->setThreadPriority(*stream, priority);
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
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads wrote before their own Release visible to
    // the thread that runs the destructor.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void WWW::FeedWebStream(bool finished)
{
    // Runs on each call until a decision is reached; later calls go straight to feeding.
    if (!m_StreamChecked)
    {
        // The data pointer is stable only inside the lock, so the parse happens within it and just
        // the result is used afterwards.
        LockPartialData();
        const std::uint8_t* data = GetPartialData();
        const std::int32_t size = GetPartialSize();
        WebStreamHeader header;
        const int result = data != nullptr && size > 0 ? header.Parse(data, data + size)
                                                       : kWebStreamNeedsMoreData;
        UnlockPartialData();
        // Leaves m_StreamChecked false, so the next call parses again from the first byte with
        // more data present.
        if (result == kWebStreamNeedsMoreData)
            return;
        // Set before the outcomes below, so a plain download, an absent reader or a failed create
        // is final and is not tried again with the next piece.
        m_StreamChecked = true;
        if (result != kWebStreamHeaderParsed)
            return;
        const WebStreamOperations* operations = s_WebStreamOperations;
        if (operations == nullptr)
        {
            ReportLogMessage(FormatString("The download from %s is a web stream; no web-stream "
                                          "reader is installed, so its bytes are kept as plain "
                                          "data.",
                                          GetUrl())
                                 .c_str(),
                             0, __FILE__, __LINE__, kLogModeWarning, 0, 0);
            return;
        }
        // Without the cache flag the null URL keeps the files in memory and the hash is passed as
        // 0; the expected CRC applies either way.
        m_WebStream = m_CacheFlag ? operations->create(GetUrl(), m_Hash[0], m_Hash[1], m_CRC)
                                  : operations->create(nullptr, 0, 0, m_CRC);
        if (m_WebStream == nullptr)
            return;
        // The priority may have been set while there was no stream to receive it.
        operations->setThreadPriority(*m_WebStream, m_ThreadPriority);
    }
    WebStream* stream = ReaderStream();
    if (stream == nullptr)
        return;
    // From the first byte on: the first piece the stream sees holds the
    // header too.
    LockPartialData();
    // Read afresh under a second lock, because more bytes may have arrived, or the buffer moved,
    // since detection.
    const std::uint8_t* data = GetPartialData();
    const std::int32_t size = GetPartialSize();
    // With 100 bytes fed and 150 received, this hands over the 50 bytes from offset 100. When
    // nothing new has arrived, the end of the data still has to be told, so the last call feeds an
    // empty piece.
    if (data != nullptr && size > m_FedBytes)
        s_WebStreamOperations->feed(*stream, data + m_FedBytes,
                                    static_cast<std::size_t>(size - m_FedBytes), finished);
    else if (finished)
        s_WebStreamOperations->feed(*stream, nullptr, 0, true);
    // Opens WaitForWebStream, which does nothing until this is set.
    if (finished)
        m_WebStreamFedLast = true;
    UnlockPartialData();
    // Uses the size read under the lock, so bytes arriving after the unlock are left for the next
    // call.
    if (size > m_FedBytes)
        m_FedBytes = size;
}

void WWW::WaitForWebStream()
{
    // The stream's thread ends only once the last data was fed, and only this
    // thread feeds it: waiting before then would never return (a request
    // refused by status is done before its body arrives).
    WebStream* stream = ReaderStream();
    if (stream != nullptr && m_WebStreamFedLast)
        s_WebStreamOperations->waitAndIntegrate(*stream);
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
    // Loaded once, so the pointer checked is the pointer called even if SetWWWFactory swaps it in
    // between.
    const WWWFactoryFunction factory = s_WWWFactory.load();
    ORVIX_CHECK(factory != nullptr, nullptr,
                "CreateWWW: no download transport is installed; the request is not made");
    WWWHeaders copy = headers;
    // A case-sensitive prefix test: "https" URLs match too, "file" URLs do not. The caller's map
    // is const, so the header goes into the copy.
    if (std::strncmp(url, "http", 4) == 0)
        copy[kWWWVersionHeaderName] = kSerializedFileEngineVersion;
    return factory(url, postData, postLength, copy, cacheFlag, hashLow, hashHigh, crc);
}
