// OrvixEngine.Time: the frame clock as script code reads it. Only deltaTime
// is here so far (the math types' smoothing steps read it); the clock's
// other members come with the time API. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct Time : System::Object
{
    // Seconds the last frame took, scaled by the time scale.
    static float get_deltaTime();
};
} // namespace OrvixEngine
