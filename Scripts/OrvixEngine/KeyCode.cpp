// OrvixEngine.KeyCode: registration of its names, in code order.
#include "Scripts/OrvixEngine/KeyCode.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::KeyCode, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
#define ORVIX_KEY_CODE_NAME(name, code) ORVIX_ENUM_VALUE_ENTRY(name)
    ORVIX_KEY_CODES(ORVIX_KEY_CODE_NAME)
#undef ORVIX_KEY_CODE_NAME
}
} // namespace
