// OrvixEngine.AsyncOperation: the script handle of background engine work
// (level and resource loads, bundle requests) that a coroutine can yield.
// Made by the engine only: the first field holds one reference of the native
// operation, dropped by the finaliser (on the collector's finaliser thread).
#pragma once

#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace OrvixEngine
{
struct AsyncOperation : YieldInstruction
{
    void* m_Ptr;

    // Script code may make one; it holds no operation.
    void Ctor() { YieldInstruction::Ctor(); }
    bool get_isDone();
    // Drops the native reference; a handle without an operation raises
    // NullReferenceException "GetRef".
    void InternalDestroy();
    void Finalize_Impl();
};
} // namespace OrvixEngine
