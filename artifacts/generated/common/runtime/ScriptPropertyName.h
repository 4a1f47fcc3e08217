// Shader property names that arrive as script strings: the body of
// Shader.PropertyToID and the name conversion of the material texture-offset,
// texture-scale and buffer bindings.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// -1 for a null string; otherwise the ID of the string's UTF-8 text as a
// property name, registered when new.
std::int32_t PropertyIDFromScriptString(ScriptingStringPtr name);
