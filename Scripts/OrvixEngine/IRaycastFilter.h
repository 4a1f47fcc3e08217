// OrvixEngine.IRaycastFilter: a component that can refuse a UI hit at a
// screen point (canvas groups, masks, the game's own filters). Main thread.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct Camera;

struct IRaycastFilter : System::Object
{
    ORVIX_INTERFACE_METHOD(IsHitValid, bool(Vector2, Camera*))
};
} // namespace OrvixEngine
