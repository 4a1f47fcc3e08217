// System.Runtime.Serialization: the exception of refused or malformed stored
// data, the binder through which a formatter turns stored type names into
// types, and the custom-serialisation protocol: a class that implements
// ISerializable stores named values in a SerializationInfo and is made again
// by its (info, context) constructor.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Type;
}

namespace System::Runtime::Serialization
{
// Stored data that cannot be read, or that names a type it may not make.
struct SerializationException : SystemException
{
};

struct SerializationBinder : Object
{
    // The type the stored names stand for; null lets the formatter look it up itself.
    ORVIX_ABSTRACT(BindToType, Type*(String*, String*))
};

// Where the data goes or comes from; this runtime only carries the state.
struct StreamingContext
{
    std::int32_t m_State;
};

// Named values of one object, in the order they were added.
struct SerializationInfo : Object
{
    Type* m_Type;
    Collections::Generic::List<String*>* m_Names;
    Collections::Generic::List<Object*>* m_Values;

    // Null raises ArgumentNullException.
    void Ctor(Type* type);
    std::int32_t get_MemberCount() { return m_Names->get_Count(); }
    // A name added twice raises SerializationException.
    void AddValue(String* name, Object* value);
    // A missing name raises SerializationException; a value of another type
    // InvalidCastException.
    Object* GetValue(String* name, Type* type);
    String* GetString(String* name);

private:
    std::int32_t IndexOf(String* name);
};

struct ISerializable : Object
{
    ORVIX_INTERFACE_METHOD(GetObjectData, void(SerializationInfo*, StreamingContext))
};
} // namespace System::Runtime::Serialization
