// OrvixEngine.ISerializationCallbackReceiver: script classes that implement
// it are told before their fields are stored and after they were read (the
// scripting manager finds both methods by name).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct ISerializationCallbackReceiver : System::Object
{
    ORVIX_INTERFACE_METHOD(OnBeforeSerialize, void())
    ORVIX_INTERFACE_METHOD(OnAfterDeserialize, void())
};
} // namespace OrvixEngine
