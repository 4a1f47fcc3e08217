// Native bodies of OrvixEngine.ScriptableObject: the constructor's binding
// for objects made with `new`, and creation by script name and by type.
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <string>

namespace
{
// Nothing when the engine made the object (it has an instance ID); else a
// warning, and a native object is bound all the same.
void ScriptableObjectInternalCreateBody(ScriptingObjectPtr self)
{
    CreateScriptableObjectForNew(self);
}

ScriptingObjectPtr ScriptableObjectCreateInstanceBody(ICallString className)
{
    const std::string name = className.ToUTF8();
    return CreateScriptableObjectByName(name.c_str());
}

ScriptingObjectPtr ScriptableObjectCreateInstanceFromTypeBody(ScriptingObjectPtr type)
{
    return CreateScriptableObjectFromType(type);
}

void Register_OrvixEngine_ScriptableObject_Internal_CreateScriptableObject()
{
    AddInternalCall("OrvixEngine.ScriptableObject::Internal_CreateScriptableObject",
                    reinterpret_cast<const void*>(&ScriptableObjectInternalCreateBody));
}

void Register_OrvixEngine_ScriptableObject_CreateInstance()
{
    AddInternalCall("OrvixEngine.ScriptableObject::CreateInstance",
                    reinterpret_cast<const void*>(&ScriptableObjectCreateInstanceBody));
}

void Register_OrvixEngine_ScriptableObject_CreateInstanceFromType()
{
    AddInternalCall("OrvixEngine.ScriptableObject::CreateInstanceFromType",
                    reinterpret_cast<const void*>(&ScriptableObjectCreateInstanceFromTypeBody));
}

const ScriptBindingRegistrationFunction kScriptableObjectBindings[] = {
    &Register_OrvixEngine_ScriptableObject_Internal_CreateScriptableObject,
    &Register_OrvixEngine_ScriptableObject_CreateInstance,
    &Register_OrvixEngine_ScriptableObject_CreateInstanceFromType,
};
const ScriptBindingRegistrationList s_ScriptableObjectBindings(kScriptableObjectBindings);
} // namespace
