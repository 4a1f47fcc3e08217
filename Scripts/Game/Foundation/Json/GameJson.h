// The game's JSON library: records to compact JSON text and back, the one
// form the save stores, the remote configuration, the content catalog and the
// data tables use. Fixed settings: one member per public instance field of
// the record class and its bases (base fields first, declaration order,
// named like the field); nested records as objects, lists and arrays as
// arrays; integers and enumerations as integers; floats and doubles as the
// shortest decimal text that reads back exactly; absent texts, lists and
// records and every engine-object reference as null; no type information.
//
// Reading makes the record through its parameterless constructor, fills the
// members the text names, ignores members the class lacks and leaves the rest
// at their defaults. Malformed text, a value of the wrong kind, nesting deeper
// than 128 levels or text longer than `kMaxTextLength` raise
// JsonReaderException naming the line and column. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Type;
}

namespace Kelvandor
{
struct JsonReaderException : System::Exception
{
};

struct GameJson : System::Object
{
    static constexpr std::int32_t kMaxDepth = 128;
    // UTF-16 units of one text.
    static constexpr std::int32_t kMaxTextLength = 64 * 1024 * 1024;

    static System::String* SerializeObject(System::Object* value);
    // The object of `type` the text describes; null for the text null.
    static System::Object* DeserializeObject(System::String* text, System::Type* type);
    template <class T> static T* DeserializeObject(System::String* text)
    {
        return ScriptCast<T>(DeserializeObject(text, ScriptTypeObjectOfClass(ScriptClassOf<T>())));
    }

private:
    static System::Type* ScriptTypeObjectOfClass(ScriptClass* klass);
};
} // namespace Kelvandor
