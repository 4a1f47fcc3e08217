// Native bodies of OrvixEngine.Object: cloning and instantiating, destroying
// now or later, the scene search by type, names, hide flags, surviving level
// loads and the text form. Main thread.
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/SceneManager/LoadedLevelState.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <string>

namespace
{
// The checked conversion raises before anything is cloned. The clone gets a managed wrapper of its
// own, and that wrapper is what the script receives.
ScriptingObjectPtr ObjectCloneSingleBody(ScriptingObjectPtr source)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(source);
    return GetOrCreateManagedWrapper(CloneObject(*native));
}

// The pose arrives by pointer and is handed over together with the source, so the copy is made
// with its position and rotation in one call instead of being moved afterwards.
ScriptingObjectPtr ObjectInstantiateSingleBody(ScriptingObjectPtr source, const Vector3f* position,
                                               const Quaternionf* rotation)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(source);
    return GetOrCreateManagedWrapper(InstantiateWithPose(*native, *position, *rotation));
}

// By instance ID: null and destroyed wrappers (ID 0) are ignored.
void ObjectDestroyBody(ScriptingObjectPtr object, float seconds)
{
    // Only the ID is passed on, so the native object need not be resolved here. Destroy and
    // DestroyObject are both registered on this body and behave alike.
    DestroyWithDelay(GetInstanceIDFromScriptingWrapper(object), seconds);
}

// The asset flag changes nothing here: the player has no asset database.
void ObjectDestroyImmediateBody(ScriptingObjectPtr object, ScriptingBool)
{
    // The unchecked read is used, so this body raises nothing itself for a null or destroyed
    // wrapper; DestroyImmediateChecked gets whatever pointer is cached.
    DestroyImmediateChecked(GetCachedPtrFromScriptingWrapper(object));
}

ScriptingArrayPtr ObjectFindObjectsOfTypeBody(ScriptingObjectPtr type)
{
    // The scope constant limits the search to objects in the scene.
    return FindObjectsOfTypeImpl(type, kFindObjectsInScene);
}

ScriptingStringPtr ObjectGetNameBody(ScriptingObjectPtr self)
{
    return ScriptingStringNew(NativeFromScriptingWrapperChecked<Object>(self)->GetName());
}

void ObjectSetNameBody(ScriptingObjectPtr self, ICallString name)
{
    Object* native = NativeFromScriptingWrapperChecked<Object>(self);
    // The converted text needs a named local: c_str() points into it and must stay valid until
    // SetName returns.
    const std::string text = name.ToUTF8();
    native->SetName(text.c_str());
}

// Unlike the name and hide-flag bodies, this one skips an object without a native side silently
// instead of raising.
void ObjectDontDestroyOnLoadBody(ScriptingObjectPtr object)
{
    if (Object* native = GetCachedPtrFromScriptingWrapper(object))
        GetLoadedLevelState().DontDestroyOnLoad(*native);
}

void ObjectSetHideFlagsBody(ScriptingObjectPtr self, std::int32_t flags)
{
    NativeFromScriptingWrapperChecked<Object>(self)->SetHideFlags(flags);
}

// Uses the unchecked pointer so that a null or destroyed object can still be turned into text;
// ObjectToString receives null in that case.
ScriptingStringPtr ObjectToStringBody(ScriptingObjectPtr self)
{
    const std::string text = ObjectToString(GetCachedPtrFromScriptingWrapper(self));
    return ScriptingStringNew(text.c_str());
}

// Builds one registration function per member, using the member token twice. For get_name it
// defines Register_OrvixEngine_Object_get_name, which registers "OrvixEngine.Object::get_name".
// These names carry no parameter list, so a member name can stand for one body only.
#define ORVIX_OBJECT_BINDING(member, body)                                                    \
    void Register_OrvixEngine_Object_##member()                                               \
    {                                                                                         \
        AddInternalCall("OrvixEngine.Object::" #member, reinterpret_cast<const void*>(&body)); \
    }

// Each line here needs a matching entry in kObjectBindings below; the macro only defines the
// function and doesn't call it.
ORVIX_OBJECT_BINDING(Internal_CloneSingle, ObjectCloneSingleBody)
ORVIX_OBJECT_BINDING(INTERNAL_CALL_Internal_InstantiateSingle, ObjectInstantiateSingleBody)
ORVIX_OBJECT_BINDING(Destroy, ObjectDestroyBody)
ORVIX_OBJECT_BINDING(DestroyObject, ObjectDestroyBody)
ORVIX_OBJECT_BINDING(DestroyImmediate, ObjectDestroyImmediateBody)
ORVIX_OBJECT_BINDING(FindObjectsOfType, ObjectFindObjectsOfTypeBody)
ORVIX_OBJECT_BINDING(get_name, ObjectGetNameBody)
ORVIX_OBJECT_BINDING(set_name, ObjectSetNameBody)
ORVIX_OBJECT_BINDING(DontDestroyOnLoad, ObjectDontDestroyOnLoadBody)
ORVIX_OBJECT_BINDING(set_hideFlags, ObjectSetHideFlagsBody)
ORVIX_OBJECT_BINDING(ToString, ObjectToStringBody)
#undef ORVIX_OBJECT_BINDING

const ScriptBindingRegistrationFunction kObjectBindings[] = {
    &Register_OrvixEngine_Object_Internal_CloneSingle,
    &Register_OrvixEngine_Object_INTERNAL_CALL_Internal_InstantiateSingle,
    &Register_OrvixEngine_Object_Destroy,
    &Register_OrvixEngine_Object_DestroyObject,
    &Register_OrvixEngine_Object_DestroyImmediate,
    &Register_OrvixEngine_Object_FindObjectsOfType,
    &Register_OrvixEngine_Object_get_name,
    &Register_OrvixEngine_Object_set_name,
    &Register_OrvixEngine_Object_DontDestroyOnLoad,
    &Register_OrvixEngine_Object_set_hideFlags,
    &Register_OrvixEngine_Object_ToString,
};
// Static construction hands the table to the registration list, so no explicit call in this file
// is needed. The array is passed whole, which keeps its length in its type.
const ScriptBindingRegistrationList s_ObjectBindings(kObjectBindings);
} // namespace
