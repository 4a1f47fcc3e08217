// OrvixEngine.iOS.Device: facts about the phone. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine::iOS
{
struct Device : System::Object
{
    // The device generation code of the model (0 unknown).
    static std::int32_t get_generation();
    // The same text on every run of the application on this device.
    static System::String* get_vendorIdentifier();
};
} // namespace OrvixEngine::iOS
