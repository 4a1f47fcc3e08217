/*
 * Resolves a stored type name in two lookups, the game's assembly first and the base library
 * second, and passes the result through IsAllowed before handing it back. A name that finds
 * nothing and a type that is not allowed both end in Refuse, which raises. BindToType therefore
 * never returns null.
 */
#include "Scripts/Game/Utility/AssemblyRedirectBinder.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/Game/GameImage.h"

#include <cstring>
#include <string>

namespace Kelvandor
{
namespace
{
// For the game's own classes the serializable flag alone decides. Base library types must not be
// interfaces, and their namespace has to match exactly, so a namespace nested below
// System.Collections other than Generic is refused.
bool IsAllowed(const ScriptClass* klass)
{
    if (klass->image == ScriptFindImage(kGameImage))
        return (klass->flags & kScriptTypeAttrSerializable) != 0;
    if (klass->image != ScriptGetCorlibImage() || (klass->flags & kScriptTypeAttrInterface) != 0)
        return false;
    // These live in the namespace System, which is not admitted as a whole, so they are tested by
    // class.
    if (klass->isPrimitive || klass == ScriptClassOf<System::String>())
        return true;
    return std::strcmp(klass->namespaceName, "System.Collections.Generic") == 0 ||
           std::strcmp(klass->namespaceName, "System.Collections") == 0;
}

[[noreturn]] void Refuse(System::String* typeName)
{
    const std::string text =
        "The stored type '" + ScriptStringToUTF8(typeName) + "' is not one the game reads.";
    ScriptRaise<System::Runtime::Serialization::SerializationException>(text.c_str());
}
} // namespace

System::Type* AssemblyRedirectBinder::BindToType_Impl(System::String*, System::String* typeName)
{
    ScriptNullCheck(typeName);
    // The given assembly name is always replaced by the game's.
    System::Type* type =
        System::Type::GetType(System::String::Concat(typeName, ", ", kGameAssembly), false);
    // Primitives, text and collections live in the base library.
    if (type == nullptr)
    {
        // A name without an assembly can also resolve outside the base library; such a hit is
        // dropped and treated as not found.
        type = System::Type::GetType(typeName, false);
        if (type != nullptr && ScriptClassFromSystemType(type)->image != ScriptGetCorlibImage())
            type = nullptr;
    }
    if (type == nullptr || !IsAllowed(ScriptClassFromSystemType(type)))
        Refuse(typeName);
    return type;
}

namespace
{
ORVIX_SCRIPT_CLASS(AssemblyRedirectBinder, kGameImage, kGameNamespace)
{
    builder.Parent<System::Runtime::Serialization::SerializationBinder>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(BindToType);
}
} // namespace
} // namespace Kelvandor
