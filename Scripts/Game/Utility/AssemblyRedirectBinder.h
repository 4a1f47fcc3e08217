// The serialization binder of the game's byte helpers: every stored type name
// binds to the game's own image, so data written by an earlier build of the
// game reads into this build's types. Stored data must not choose what gets
// made, so only an allow-list resolves: [Serializable] classes of the game's
// image, and the base library's primitives, text and collections. Any other
// name raises SerializationException before an object exists.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"

namespace Kelvandor
{
struct AssemblyRedirectBinder : System::Runtime::Serialization::SerializationBinder
{
    // The assembly every name binds to.
    static constexpr const char* kGameAssembly = "Kelvandor";

    void Ctor() {}
    System::Type* BindToType_Impl(System::String* assemblyName, System::String* typeName);
};
} // namespace Kelvandor
