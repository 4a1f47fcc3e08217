// Registration of OrvixEngine.ScriptableObject.
#include "Scripts/OrvixEngine/ScriptableObject.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
ScriptBinding<OrvixEngine::ScriptableObject*(System::Type*)> s_CreateInstanceFromType(
    "OrvixEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
} // namespace

OrvixEngine::ScriptableObject* OrvixEngine::ScriptableObject::CreateInstance(System::Type* type)
{
    return s_CreateInstanceFromType(type);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ScriptableObject, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    BindingMethod<static_cast<OrvixEngine::ScriptableObject* (*)(System::Type*)>(
        &OrvixEngine::ScriptableObject::CreateInstance)>(builder, "CreateInstance");
}
} // namespace
