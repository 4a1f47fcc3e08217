// OrvixEngine.TextAsset: a text or binary asset, read as a string (up to its
// first NUL) or as all of its bytes. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace OrvixEngine
{
struct TextAsset : Object
{
    System::String* get_text();
    ScriptArray<std::uint8_t>* get_bytes();
    System::String* ToString_Impl() { return get_text(); }
};
} // namespace OrvixEngine
