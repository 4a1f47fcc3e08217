// OrvixEngine.ColorText: a colour as the short text of its four 8-bit
// channels, as the game's rich texts and logs print colours. Pure script
// code. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"

namespace OrvixEngine
{
struct ColorText : System::Object
{
    // The Color32 bytes (clamped, truncated) red, green, blue, alpha.
    static System::String* ToRGBAText(Color color);
};
} // namespace OrvixEngine
