// OrvixEngine.CullingGroup: a handle to an engine culling group (its address
// first, 0 once disposed) with the callback the engine's state-change events
// go to. No script call creates the engine group in this build: instances
// only dispose and receive events. Main thread; the finaliser runs on the
// finaliser thread and frees a group left undisposed there, with an error.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
// One sphere whose state changed, as the engine fills it (8 bytes).
struct CullingGroupEvent
{
    std::int32_t m_Index;
    std::uint8_t m_PrevState;
    std::uint8_t m_ThisState;
};
static_assert(sizeof(CullingGroupEvent) == 8, "the engine writes 8-byte event records");

struct CullingGroup : System::Object
{
    struct StateChanged : ScriptDelegate<void(CullingGroupEvent)>
    {
    };

    void* m_Ptr;
    StateChanged* m_OnStateChanged;

    void Finalize_Impl();
    // Frees the engine group (none is fine) and clears the address.
    void Dispose();
    // The engine's call with an array of `count` event records: each goes to
    // the callback read afresh, stopping once it is null. A null group
    // raises NullReferenceException.
    static void SendEvents(CullingGroup* group, void* events, std::int32_t count);
};
} // namespace OrvixEngine
