// The web-stream reader joins the engine: the WWW's web-stream operations,
// the once-per-frame integration in PlayerLoop, the stop of every stream at
// the engine's clean-up (before the file system goes), and the chunk pool's
// release at shut-down.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Services/DownloadCache/WebStream.h"
#include "Runtime/Services/WWW/WWW.h"

namespace
{
WebStream* CreateWebStreamForWWW(const char* cacheUrl, std::uint64_t hashLow,
                                 std::uint64_t hashHigh, std::uint32_t crc)
{
    WebStream* stream = new WebStream(cacheUrl, hashLow, hashHigh, crc);
    stream->AddRef();
    return stream;
}

void ReleaseWebStreamOfWWW(WebStream& stream)
{
    stream.Release();
}

void FeedWebStreamOfWWW(WebStream& stream, const std::uint8_t* bytes, std::size_t length,
                        bool finished)
{
    stream.Feed(bytes, length, finished);
}

void SetWebStreamPriorityOfWWW(WebStream& stream, std::int32_t priority)
{
    stream.SetThreadPriority(priority);
}

bool IsWebStreamOfWWWDone(WebStream& stream)
{
    return stream.IsDone();
}

const char* WebStreamOfWWWError(WebStream& stream)
{
    return stream.HasFailed() ? stream.GetError().c_str() : nullptr;
}

bool WebStreamOfWWWWritesToCache(WebStream& stream)
{
    return stream.WritesToCache();
}

void WaitForWebStreamOfWWW(WebStream& stream)
{
    stream.WaitAndIntegrate();
}

constexpr WebStreamOperations kWebStreamOperations = {
    &CreateWebStreamForWWW,     &ReleaseWebStreamOfWWW,       &FeedWebStreamOfWWW,
    &SetWebStreamPriorityOfWWW, &IsWebStreamOfWWWDone,        &WebStreamOfWWWError,
    &WebStreamOfWWWWritesToCache, &WaitForWebStreamOfWWW,
};

void IntegrateWebStreams()
{
    WebStream::IntegrateAll();
}

void StopWebStreams()
{
    WebStream::AbortAndJoinAll();
}

void InstallWebStreamReader(void*)
{
    SetWebStreamOperations(&kWebStreamOperations);
    GetPlayerLoopHooks().integrateWebStreams = &IntegrateWebStreams;
    GetEngineCallbackLists().cleanupEngine.Register(&StopWebStreams);
}

// The WWW operations stay: a request that outlives the engine still releases
// its stream.
void UninstallWebStreamReader(void*)
{
    if (GetPlayerLoopHooks().integrateWebStreams == &IntegrateWebStreams)
        GetPlayerLoopHooks().integrateWebStreams = nullptr;
    GetEngineCallbackLists().cleanupEngine.Unregister(&StopWebStreams);
    WebStream::AbortAndJoinAll();
    WebStream::FreePooledChunks();
}

const StartupShutdownRegistrar s_WebStreamReader(&InstallWebStreamReader,
                                                 &UninstallWebStreamReader);
} // namespace
