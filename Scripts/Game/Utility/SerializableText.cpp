/*
 * Stores one text through custom serialisation: GetObjectData writes it and the two-argument
 * constructor reads it back, both under Key(), so data written under one key needs that same key
 * to load.
 */
#include "Scripts/Game/Utility/SerializableText.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
using System::Runtime::Serialization::SerializationInfo;
using System::Runtime::Serialization::StreamingContext;

void SerializableText::Ctor()
{
    text = System::String::get_Empty();
}

void SerializableText::Ctor(SerializationInfo* info, StreamingContext)
{
    text = ScriptNullCheck(info)->GetString(Key());
}

void SerializableText::GetObjectData(SerializationInfo* info, StreamingContext)
{
    ScriptNullCheck(info)->AddValue(Key(), text);
}

namespace
{
ORVIX_SCRIPT_CLASS(SerializableText, kGameImage, kGameNamespace)
{
    // The flag admits the type to a formatter; the interface below makes the formatter call
    // GetObjectData instead of walking the fields.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Interface<System::Runtime::Serialization::ISerializable>();
    ORVIX_FIELDS(text);
    builder.Constructor<static_cast<void (SerializableText::*)()>(&SerializableText::Ctor)>();
    builder
        .Constructor<static_cast<void (SerializableText::*)(SerializationInfo*, StreamingContext)>(
            &SerializableText::Ctor)>();
    ORVIX_METHODS(GetObjectData);
}
} // namespace
} // namespace Kelvandor
