// OrvixEngine.ScriptableObject: creation and the registration.
#include "Scripts/OrvixEngine/ScriptableObject.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::ScriptableObject;

namespace
{
ScriptBinding<void(ScriptableObject*)> s_InternalCreateScriptableObject(
    "OrvixEngine.ScriptableObject::Internal_CreateScriptableObject(OrvixEngine.ScriptableObject)");
ScriptBinding<ScriptableObject*(System::String*)>
    s_CreateInstanceByName("OrvixEngine.ScriptableObject::CreateInstance(System.String)");
// The native name differs from the script member: CreateInstance(Type) is served by
// CreateInstanceFromType, while the string overload keeps its own name.
ScriptBinding<ScriptableObject*(System::Type*)> s_CreateInstanceFromType(
    "OrvixEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
} // namespace

void ScriptableObject::Ctor()
{
    // The base constructor runs before this object is handed to the native side, so the binding
    // step sees an object whose base part is already set up.
    Object::Ctor();
    Internal_CreateScriptableObject(this);
}

ScriptableObject* ScriptableObject::CreateInstance(System::String* className)
{
    return s_CreateInstanceByName(className);
}

ScriptableObject* ScriptableObject::CreateInstance(System::Type* type)
{
    // The result is returned as it comes, null included; the template form in the header passes it
    // on to ScriptCast.
    return s_CreateInstanceFromType(type);
}

void ScriptableObject::Internal_CreateScriptableObject(ScriptableObject* self)
{
    s_InternalCreateScriptableObject(self);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ScriptableObject, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    // Both overloads share one script name, so a cast is needed to take the address of either; the
    // parameter type, String or Type, tells them apart.
    BindingMethod<static_cast<ScriptableObject* (*)(System::String*)>(&ScriptableObject::CreateInstance)>(
        builder, "CreateInstance");
    BindingMethod<static_cast<ScriptableObject* (*)(System::Type*)>(&ScriptableObject::CreateInstance)>(
        builder, "CreateInstance");
    ORVIX_BINDING_METHODS(Internal_CreateScriptableObject);
}
} // namespace
