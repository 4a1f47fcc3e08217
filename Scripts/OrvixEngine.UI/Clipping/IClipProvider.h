// OrvixEngine.UI.IClipProvider: a clipper that recomputes its clip rectangle
// and hands it to its targets once per canvas update (the rect mask). Main
// thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine::UI
{
struct IClipProvider : System::Object
{
    ORVIX_INTERFACE_METHOD(UpdateClipping, void())
};
} // namespace OrvixEngine::UI
