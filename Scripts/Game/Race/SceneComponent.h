// What the game states call on the race's scene components: Begin when the
// component wakes, ResetComponent to return it to its initial state.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace Kelvandor
{
struct ISceneComponent : System::Object
{
    ORVIX_INTERFACE_METHOD(Begin, void())
    ORVIX_INTERFACE_METHOD(ResetComponent, void())
};
} // namespace Kelvandor
