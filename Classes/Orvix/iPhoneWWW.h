// The engine's download request on this platform: one shell connection per
// request (WWWConnection.h), the transport's reports (WWWDid*) turned into
// the WWW answers (data, size, progress, ETA, error, headers), and every new
// piece of body data pushed into the WWW base's web-stream detection.
// Made only by CreateWWW, through the factory the shell installs.
//
// A process-wide registry holds every live request under one mutex; a
// report for a request no longer in it is dropped, so a connection that
// outlives its request reports nothing. Reports and script calls run on
// the main thread; construction and destruction may happen on any thread.
#pragma once

#include "Runtime/Services/WWW/WWW.h"

#include <cstdint>
#include <string>

struct WWWConnection;

class iPhoneWWW : public WWW
{
public:
    iPhoneWWW(const char* url, const void* postData, std::int32_t postLength,
              const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
              std::uint64_t hashHigh, std::uint32_t crc);
    ~iPhoneWWW() override;

    const std::uint8_t* GetData() override;
    const std::uint8_t* GetPartialData() override;
    std::int32_t GetSize() override;
    std::int32_t GetPartialSize() override;
    double GetETA() override;
    // The data only grows, on the main thread, between reports: nothing to
    // lock.
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    // Asks the connection to stop at its next piece of data.
    void Cancel() override;
    // 1 once done; 0 without an expected size; else received / expected
    // (beyond 1 when more than announced arrived).
    float GetProgress() override;
    // 1 once a response has arrived.
    float GetUploadProgress() override;
    const char* GetError() override;
    const char* GetUrl() override;
    std::string GetResponseHeaders() override;
    bool HasDownloadedData() override;
    // With a web stream: joins its thread (it ends once the last data was
    // fed) and integrates its files. Nothing to wait for without one.
    void BlockUntilDone() override;
    std::int32_t GetType() override;
    bool IsDownloadDone() override;
    // The announced size; 0 when the response announced none.
    std::uint64_t GetExpectedSize();

private:
    friend void WWWDidReceiveErrorStatus(void*, std::uint32_t, const char*);
    friend void WWWDidReceiveResponse(void*, std::uint32_t, std::uint32_t, const char*);
    friend void WWWDidReceiveData(void*, std::uint32_t, std::uint32_t);
    friend void WWWDidSendBodyData(void*, std::uint32_t, std::uint32_t);
    friend void WWWDidFail(void*, const char*);
    friend void WWWDidFinish(void*);

    // The response header text as the transport built it.
    std::string headerText;
    std::string errorText;
    WWWConnection* connection = nullptr;
    // GetTimeSinceStartup when the request was made.
    double startTime = 0.0;
    double eta = 0.0;
    double uploadProgress = 0.0;
    std::uint64_t expectedSize = 0;
    // Finished, failed, or refused by status; never goes back.
    bool done = false;
    bool responded = false;
};

// The factory CreateWWW calls (installed by InstallIPhoneWWWFactory).
WWW* CreateIPhoneWWW(const char* url, const void* postData, std::int32_t postLength,
                     const WWWHeaders& headers, bool cacheFlag, std::uint64_t hashLow,
                     std::uint64_t hashHigh, std::uint32_t crc);
// The shell's start-up: every CreateWWW makes an iPhoneWWW from now on.
void InstallIPhoneWWWFactory();
