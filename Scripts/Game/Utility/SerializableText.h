// One text kept through the custom-serialisation protocol under one fixed
// key, so the byte helpers can store a bare text as a record.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor
{
struct SerializableText : System::Object
{
    // The key the text is stored under.
    static System::String* Key() { return ORVIX_STR("text"); }

    System::String* text;

    // Empty text.
    void Ctor();
    // The text stored under `Key()`; a missing key raises SerializationException.
    void Ctor(System::Runtime::Serialization::SerializationInfo* info,
              System::Runtime::Serialization::StreamingContext context);
    void GetObjectData(System::Runtime::Serialization::SerializationInfo* info,
                       System::Runtime::Serialization::StreamingContext context);
};
} // namespace Kelvandor
