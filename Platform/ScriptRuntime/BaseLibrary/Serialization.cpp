#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace System::Runtime::Serialization
{
namespace
{
ORVIX_SCRIPT_CLASS(SerializationException, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Parent<SystemException>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}
ORVIX_SCRIPT_CLASS(SerializationBinder, "mscorlib.dll", "System.Runtime.Serialization")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    ORVIX_ABSTRACTS(BindToType);
}
} // namespace
} // namespace System::Runtime::Serialization
