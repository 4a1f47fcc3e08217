/*
 * Keeps up to two managed float arrays alive through GC handles, so that blocks of samples can be
 * passed to scripts without a new array each time. Allocate sizes the first from the kit's
 * settings, and GetFilterArray falls back to a second for other lengths. Allocate and Release take
 * the filter mutex themselves, while GetFilterArray expects it to be held. The domain stored by
 * Allocate decides whether a new array is kept and whether AttachThread does anything.
 */
#include "Runtime/Audio/ScriptBufferCache.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include <algorithm>

namespace
{
const char* const kScriptBufferCacheFile = "Runtime/Audio/ScriptBufferCache";

bool AudioIsEnabled()
{
    const AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled();
}

ScriptingArrayPtr NewFloatArray(std::int32_t length)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    ScriptingClassPtr floatClass = scripting != nullptr ? scripting->GetCommonClasses().m_SystemSingle : nullptr;
    return floatClass != nullptr ? ScriptingArrayNew(floatClass, length) : nullptr;
}
} // namespace

ScriptBufferCache::~ScriptBufferCache()
{
    Release();
}

// Overwrites the fields of the first array without freeing an earlier handle, so Release has to
// come first, as in Rebuild.
void ScriptBufferCache::Allocate()
{
    if (!AudioIsEnabled())
        return;
    AutoLock lock(m_FilterMutex);
    const AudioManager& manager = *GetAudioManager();
    unsigned bufferLength = 0;
    int outputChannels = 0;
    int maxInputChannels = 0;
    AudioKit::System system = manager.GetFMODSystem();
    if (system)
    {
        CheckFMODCall(system.getDSPBufferSize(&bufferLength, nullptr), kScriptBufferCacheFile, __LINE__,
                      "GetAudioManager().GetFMODSystem()->getDSPBufferSize(&bufferSize, NULL)");
        CheckFMODCall(system.getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr),
                      kScriptBufferCacheFile, __LINE__,
                      "GetAudioManager().GetFMODSystem()->getSoftwareFormat(NULL, NULL, &numOutputChannels, "
                      "&numInputChannels, NULL, NULL)");
    }
    m_Domain = ScriptingDomainGet();
    if (m_Domain == nullptr)
        return;
    // Room for the widest block: 1024 frames with 2 outputs and at most 6 inputs give 6144 floats.
    // Without a kit system the length is 0.
    const std::int32_t length =
        static_cast<std::int32_t>(bufferLength) * std::max(outputChannels, maxInputChannels);
    ScriptingArrayPtr array = NewFloatArray(length);
    if (array == nullptr)
        return;
    m_FilterArray = array;
    m_FilterArrayLength = length;
    // The handle keeps the collector from freeing an array that only native code refers to.
    m_FilterArrayHandle = ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectPtr>(array));
}

void ScriptBufferCache::Release()
{
    // Under the filter mutex: a block on the mixer thread may be using the
    // array while the main thread rebuilds it.
    AutoLock lock(m_FilterMutex);
    if (m_OtherArray != nullptr)
    {
        ScriptingGCHandleFree(m_OtherArrayHandle);
        m_OtherArray = nullptr;
        m_OtherArrayHandle = 0;
        m_OtherArrayLength = 0;
    }
    if (m_FilterArray == nullptr)
        return;
    ScriptingGCHandleFree(m_FilterArrayHandle);
    m_FilterArray = nullptr;
    m_FilterArrayHandle = 0;
    m_FilterArrayLength = 0;
}

// The mutex is free between the two calls; a block that comes in then finds no cached array and
// gets one through the fallback in GetFilterArray.
void ScriptBufferCache::Rebuild()
{
    Release();
    Allocate();
}

ScriptingArrayPtr ScriptBufferCache::GetFilterArray(std::int32_t n)
{
    if (m_FilterArray != nullptr && n == m_FilterArrayLength)
        return m_FilterArray;
    if (m_OtherArray != nullptr && n == m_OtherArrayLength)
        return m_OtherArray;
    ScriptingArrayPtr array = NewFloatArray(n);
    // Kept only within a domain the cache was made for; a handle needs one.
    if (array == nullptr || m_Domain == nullptr)
        return array;
    // Only one other length is remembered, so the former array's handle is freed before it is
    // replaced. Blocks that alternate between two such lengths allocate at each change.
    if (m_OtherArray != nullptr)
        ScriptingGCHandleFree(m_OtherArrayHandle);
    m_OtherArray = array;
    m_OtherArrayLength = n;
    m_OtherArrayHandle = ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}

// Does nothing until Allocate has found a domain.
void ScriptBufferCache::AttachThread()
{
    if (!CurrentThreadIsMainThread() && m_Domain != nullptr)
        ScriptingThreadAttach(m_Domain);
}
