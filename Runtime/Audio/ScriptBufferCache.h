// The managed float array that script filters' read callbacks reuse, so an
// ordinary block allocates nothing: its length is the kit's DSP buffer
// length times the larger of the output and maximum input channel counts.
// The audio manager owns it and rebuilds it when the output changes. The
// filter mutex is held for every block and for every change of the array.
#pragma once

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class ScriptBufferCache
{
public:
    ScriptBufferCache() = default;
    ~ScriptBufferCache();
    ScriptBufferCache(const ScriptBufferCache&) = delete;
    ScriptBufferCache& operator=(const ScriptBufferCache&) = delete;

    // Makes the array for the running kit and the current script domain;
    // nothing without audio or without a domain.
    void Allocate();
    // Frees the array's handle and forgets it.
    void Release();
    void Rebuild();
    // The cached array when its length is n, else an array of exactly n
    // floats: the one made for the last block of another length when it has
    // that length, else a new one, kept for the next such block. (Stereo
    // blocks under a larger maximum input channel count never fit the cached
    // array; without the second one every such block would allocate.)
    // Called with the filter mutex held.
    ScriptingArrayPtr GetFilterArray(std::int32_t n);
    // A thread other than the main thread joins the script runtime.
    void AttachThread();

    Mutex& GetFilterMutex() { return m_FilterMutex; }
    std::int32_t GetFilterArrayLength() const { return m_FilterArrayLength; }

private:
    ScriptingArrayPtr m_FilterArray = nullptr;
    std::uint32_t m_FilterArrayHandle = 0;
    std::int32_t m_FilterArrayLength = 0;
    ScriptingArrayPtr m_OtherArray = nullptr;
    std::uint32_t m_OtherArrayHandle = 0;
    std::int32_t m_OtherArrayLength = 0;
    ScriptingDomainPtr m_Domain = nullptr;
    Mutex m_FilterMutex;
};
