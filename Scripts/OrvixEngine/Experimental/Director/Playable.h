// OrvixEngine.Experimental.Director.Playable, the base of script playables,
// AnimatorControllerPlayable, and the FrameData value their "PrepareFrame" and "ProcessFrame" methods
// receive. A script playable is made by the engine (no constructor runs) and
// called on the main thread by the director manager.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine::Experimental::Director
{
// The graph's frame: its id, time and previous time in seconds, and the
// engine time scale at the last advance.
struct FrameData
{
    std::int32_t m_FrameID;
    double m_Time;
    double m_PreviousTime;
    float m_TimeScale;
};

// No methods of its own: a derived class defines any of "PrepareFrame",
// "ProcessFrame", "OnSetTime" and "OnSetPlayState".
struct Playable : System::Object
{
};

// The script object of an animator controller's playable, the last argument
// of a state machine behaviour method that takes one parameter more.
struct AnimatorControllerPlayable : Playable
{
};
} // namespace OrvixEngine::Experimental::Director
