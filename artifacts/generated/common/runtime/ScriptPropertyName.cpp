#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <string>

std::int32_t PropertyIDFromScriptString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    // Not FastPropertyName::Init: before the registry exists that would queue
    // a pointer to this temporary text.
    return GetPropertyNameID(ScriptingStringToUTF8(name).c_str());
}
