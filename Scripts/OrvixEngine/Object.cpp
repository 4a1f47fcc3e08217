// OrvixEngine.Object's identity members and its registration.
#include "Scripts/OrvixEngine/Object.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Object;

namespace
{
// Static engine calls take the object as an ordinary parameter, so it appears in the text of the
// binding; for instance members such as get_name the object is passed first but not named there.
ScriptBinding<Object*(Object*)> s_CloneSingle(
    "OrvixEngine.Object::Internal_CloneSingle(OrvixEngine.Object)");
// The position and rotation go by address, matching the & in the managed signature.
ScriptBinding<Object*(Object*, OrvixEngine::Vector3*, OrvixEngine::Quaternion*)>
    s_InstantiateSingle("OrvixEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(OrvixEngine."
                        "Object,OrvixEngine.Vector3&,OrvixEngine.Quaternion&)");
ScriptBinding<void(Object*, float)> s_Destroy(
    "OrvixEngine.Object::Destroy(OrvixEngine.Object,System.Single)");
ScriptBinding<void(Object*, std::int32_t)> s_DestroyImmediate(
    "OrvixEngine.Object::DestroyImmediate(OrvixEngine.Object,System.Boolean)");
ScriptBinding<void(Object*, float)> s_DestroyObject(
    "OrvixEngine.Object::DestroyObject(OrvixEngine.Object,System.Single)");
ScriptBinding<ScriptArray<Object*>*(System::Type*)> s_FindObjectsOfType(
    "OrvixEngine.Object::FindObjectsOfType(System.Type)");
ScriptBinding<void(Object*)> s_DontDestroyOnLoad(
    "OrvixEngine.Object::DontDestroyOnLoad(OrvixEngine.Object)");
ScriptBinding<System::String*(Object*)> s_GetName("OrvixEngine.Object::get_name()");
ScriptBinding<void(Object*, System::String*)> s_SetName(
    "OrvixEngine.Object::set_name(System.String)");
ScriptBinding<void(Object*, OrvixEngine::HideFlags)> s_SetHideFlags(
    "OrvixEngine.Object::set_hideFlags(OrvixEngine.HideFlags)");
ScriptBinding<System::String*(Object*)> s_ObjectToString("OrvixEngine.Object::ToString()");
} // namespace

// Equality as scripts see it, where an object without a live native side counts as equal to null.
// With a null and b live the result is false; with a null and b no longer live it is true. Both
// pointers are tested for null before either is read, so the order of the tests matters.
bool OrvixEngine::Object::EqualsObject(Object* a, Object* b)
{
    if (a == nullptr && b == nullptr)
        return true;
    if (b == nullptr)
        return !HasLiveNativeObject(a);
    if (a == nullptr)
        return !HasLiveNativeObject(b);
    // Two different script objects are equal if they carry the same ID, for example 12 and 12.
    // Neither is null here, and whether their native objects are still live plays no part.
    return a->m_InstanceID == b->m_InstanceID;
}

// If the cast gives null, EqualsObject goes by the live state of this object, so one whose native
// side is gone equals null here too.
bool OrvixEngine::Object::Equals_Impl(System::Object* other)
{
    return EqualsObject(this, ScriptAs<Object>(other));
}

System::String* Object::ToString_Impl()
{
    return s_ObjectToString(this);
}

Object* Object::Internal_CloneSingle(Object* data)
{
    return s_CloneSingle(data);
}

// The vector and the rotation are parameters taken by value, so the addresses passed on point to
// this call's own copies and are valid only until it returns.
Object* Object::Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation)
{
    return s_InstantiateSingle(data, &position, &rotation);
}

// The null test comes first so that a missing original is reported with a clear message before the
// engine is called. Internal_InstantiateSingle makes no such test itself.
Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    ThrowIfArgumentNull(original, InstantiateNullMessage());
    return Internal_InstantiateSingle(original, position, rotation);
}

System::String* Object::InstantiateNullMessage()
{
    return ORVIX_STR("Instantiate needs an object to copy: the argument is null.");
}

// Compares the pointer only: an object that still exists for scripts but has lost its native side
// passes, although EqualsObject would call it equal to null.
void Object::ThrowIfArgumentNull(System::Object* argument, System::String* message)
{
    if (argument == nullptr)
        ScriptRaise(ScriptNew<System::ArgumentException>(message));
}

void Object::Destroy(Object* obj, float t)
{
    s_Destroy(obj, t);
}

// A missing delay means 0 seconds, passed through the two-parameter overload so that both end in
// one binding.
void Object::Destroy(Object* obj)
{
    Destroy(obj, 0.0f);
}

void Object::DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    s_DestroyImmediate(obj, allowDestroyingAssets ? 1 : 0);
}

// Without the flag assets are not allowed to be destroyed; the false reaches the binding as 0.
void Object::DestroyImmediate(Object* obj)
{
    DestroyImmediate(obj, false);
}

// Uses a binding of its own and does not go through Destroy, so a change to one leaves the other
// as it was.
void Object::DestroyObject(Object* obj, float t)
{
    s_DestroyObject(obj, t);
}

void Object::DestroyObject(Object* obj)
{
    DestroyObject(obj, 0.0f);
}

ScriptArray<Object*>* Object::FindObjectsOfType(System::Type* type)
{
    return s_FindObjectsOfType(type);
}

// Fetches the whole array and keeps its first element, so it costs as much as FindObjectsOfType.
// An empty array gives null, while a null array is caught by ScriptNullCheck before its length is
// read.
Object* Object::FindObjectOfType(System::Type* type)
{
    ScriptArray<Object*>* found = ScriptNullCheck(FindObjectsOfType(type));
    // The length test is what makes the unchecked access to element 0 valid; keep the two
    // together.
    return found->Length() > 0 ? found->AtUnchecked(0) : nullptr;
}

void Object::DontDestroyOnLoad(Object* target)
{
    s_DontDestroyOnLoad(target);
}

System::String* Object::get_name()
{
    return s_GetName(this);
}

void Object::set_name(System::String* value)
{
    s_SetName(this, value);
}

void Object::set_hideFlags(HideFlags value)
{
    s_SetHideFlags(this, value);
}

// OrvixException -----------------------------------------------------------------------

System::String* OrvixEngine::OrvixException::DefaultMessage()
{
    return ORVIX_STR("The engine could not carry out the operation.");
}

// Ctor is an ordinary method that sets up an object already allocated, so the base has to be
// called by hand. It runs first, and the result code is stored afterwards so that the base cannot
// overwrite it; the other two overloads keep the same order.
void OrvixEngine::OrvixException::Ctor()
{
    System::Exception::Ctor(DefaultMessage());
    m_HResult = kResultCode;
}

void OrvixEngine::OrvixException::Ctor(System::String* message)
{
    System::Exception::Ctor(message);
    m_HResult = kResultCode;
}

void OrvixEngine::OrvixException::Ctor(System::String* message, System::Exception* innerException)
{
    System::Exception::Ctor(message, innerException);
    m_HResult = kResultCode;
}

namespace
{
constexpr const char* kEngineImage = "OrvixEngine.dll";

// Members whose managed signature is the text of a binding are marked through BindingMethod.
// Overloads that only fill in a default, such as Destroy with one parameter, are registered as
// plain methods.
ORVIX_SCRIPT_CLASS(OrvixEngine::Object, kEngineImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_InstanceID, m_CachedPtr);
    ORVIX_CONSTRUCTOR();
    // Registered as private: scripts reach this comparison through the operators and Equals.
    builder.Method<&OrvixEngine::Object::EqualsObject>("EqualsObject", kScriptMethodPrivate);
    ORVIX_METHODS(op_Equality, op_Inequality, op_Implicit);
    builder.Method<&OrvixEngine::Object::HasLiveNativeObject>("HasLiveNativeObject",
                                                              kScriptMethodPrivate);
    ORVIX_METHODS(GetInstanceID);
    builder.Method<&OrvixEngine::Object::GetCachedPtr>("GetCachedPtr", kScriptMethodPrivate);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    BindingMethod<&Object::Internal_CloneSingle>(builder, "Internal_CloneSingle",
                                                 kScriptMethodPrivate);
    // Not marked as a binding, unlike Internal_CloneSingle: the binding it calls has another name,
    // with the INTERNAL_CALL_ prefix, and takes its values by reference.
    builder.Method<&Object::Internal_InstantiateSingle>("Internal_InstantiateSingle",
                                                        kScriptMethodPrivate);
    builder.Method<static_cast<Object* (*)(Object*, OrvixEngine::Vector3, OrvixEngine::Quaternion)>(
        &Object::Instantiate)>("Instantiate");
    builder.Method<&Object::ThrowIfArgumentNull>("ThrowIfArgumentNull", kScriptMethodPrivate);
    BindingMethod<static_cast<void (*)(Object*, float)>(&Object::Destroy)>(builder, "Destroy");
    builder.Method<static_cast<void (*)(Object*)>(&Object::Destroy)>("Destroy");
    BindingMethod<static_cast<void (*)(Object*, bool)>(&Object::DestroyImmediate)>(
        builder, "DestroyImmediate");
    builder.Method<static_cast<void (*)(Object*)>(&Object::DestroyImmediate)>("DestroyImmediate");
    BindingMethod<static_cast<void (*)(Object*, float)>(&Object::DestroyObject)>(builder,
                                                                                "DestroyObject");
    builder.Method<static_cast<void (*)(Object*)>(&Object::DestroyObject)>("DestroyObject");
    BindingMethod<static_cast<ScriptArray<Object*>* (*)(System::Type*)>(
        &Object::FindObjectsOfType)>(builder, "FindObjectsOfType");
    builder.Method<static_cast<Object* (*)(System::Type*)>(&Object::FindObjectOfType)>(
        "FindObjectOfType");
    ORVIX_BINDING_METHODS(DontDestroyOnLoad, get_name, set_name, set_hideFlags);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::HideFlags, kEngineImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(None, HideInHierarchy, HideInInspector, DontSaveInEditor, NotEditable,
                      DontSaveInBuild, DontUnloadUnusedAsset, DontSave, HideAndDontSave);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::OrvixException, kEngineImage, "OrvixEngine")
{
    builder.Parent<System::SystemException>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // One line for each Ctor overload above, with the same parameter types; a new overload needs
    // its line here as well.
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(System::String*, System::Exception*);
}
} // namespace
