// Registration of OrvixEngine.ISerializationCallbackReceiver.
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ISerializationCallbackReceiver, "OrvixEngine.dll", "OrvixEngine")
{
    // Both methods are registered under their own names; after a rename the scripting manager's
    // lookup by name would find nothing.
    ORVIX_INTERFACE_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}
} // namespace
