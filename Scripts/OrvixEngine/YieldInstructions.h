// The objects coroutines yield to say when they resume (WaitForSeconds,
// WaitForFixedUpdate, WaitForEndOfFrame), and Coroutine, the handle of a
// started coroutine. The engine's scheduler recognises them by class and
// reads their one field directly: the seconds of WaitForSeconds, the native
// record of Coroutine. Constructors run on the script thread; Coroutine's
// finaliser runs on the collector's finaliser thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct YieldInstruction : System::Object
{
    void Ctor() {}
};

struct WaitForSeconds : YieldInstruction
{
    // The delay, stored as given (0 and negative included).
    float m_Seconds;

    void Ctor(float seconds)
    {
        YieldInstruction::Ctor();
        m_Seconds = seconds;
    }
};

struct WaitForFixedUpdate : YieldInstruction
{
    void Ctor() { YieldInstruction::Ctor(); }
};

struct WaitForEndOfFrame : YieldInstruction
{
    void Ctor() { YieldInstruction::Ctor(); }
};

// Made by the engine only (no constructor runs); m_Ptr is the native record.
struct Coroutine : YieldInstruction
{
    void* m_Ptr;

    // Gives up the script side's hold on the native record.
    void Finalize_Impl();
};
} // namespace OrvixEngine
