// System.Runtime.Serialization: the exception of refused or malformed stored
// data, and the binder through which a formatter turns stored type names
// into types.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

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
} // namespace System::Runtime::Serialization
