/*
 * Forwards five float properties to methods of another component, looked up by name at run time,
 * and keeps a static table of object pairs. FindTarget resolves the component and its type once;
 * each property then goes through Read or Write, which box or unbox the float around one of the
 * two Invoke methods. Writes share a single argument array created in the constructor.
 * ObjectRegistry is independent of the proxy: its methods all work on the one dictionary made by
 * its static constructor.
 */
#include "Scripts/Game/Utility/Tools/ReflectionFloatProxy.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
namespace
{
using System::Reflection::BindingFlags;
// Invoke-method with instance members, as the reads and writes ask.
constexpr BindingFlags kInvokeFlags = static_cast<BindingFlags>(260);
} // namespace

void ReflectionFloatProxy::Ctor()
{
    // Length 1 because each writer takes exactly one argument; Write refills the slot on each call
    // instead of allocating a new array.
    argumentBuffer = ScriptArrayNew<System::Object*>(1);
}

void ReflectionFloatProxy::FindTarget()
{
    targetComponent = GetComponent(ScriptStringNew(kTargetTypeName));
    if (targetComponent == nullptr)
    {
        OrvixEngine::Debug::LogError(
            System::String::Concat(ScriptStringNew(kMissingTargetPrefix), ToString()));
        // Disabling the component does not block the properties: targetType is left unset here, so
        // they still reach the null check in the Invoke methods.
        set_enabled(false);
        return;
    }
    targetType = ScriptClassGetSystemType(targetComponent->GetClass());
}

float ReflectionFloatProxy::Read(System::String* reader)
{
    return ScriptUnbox<float>(InvokeWithoutArguments(reader));
}

// For value 0.5 and writer "SetValue3", slot 0 receives a boxed 0.5 and the target's SetValue3 is
// invoked with that array. The writer's own result is dropped.
void ReflectionFloatProxy::Write(System::String* writer, float value)
{
    argumentBuffer->At(0) = ScriptBoxValue(value);
    InvokeWithArguments(writer, argumentBuffer);
}

// The names here and in the accessors below bind at run time, so renaming a method on the target
// compiles but fails when the property is used.
float ReflectionFloatProxy::get_value1()
{
    return Read(ORVIX_STR("GetValue1"));
}
void ReflectionFloatProxy::set_value1(float value)
{
    Write(ORVIX_STR("SetValue1"), value);
}
float ReflectionFloatProxy::get_value2()
{
    return Read(ORVIX_STR("GetValue2"));
}
void ReflectionFloatProxy::set_value2(float value)
{
    Write(ORVIX_STR("SetValue2"), value);
}
float ReflectionFloatProxy::get_value3()
{
    return Read(ORVIX_STR("GetValue3"));
}
void ReflectionFloatProxy::set_value3(float value)
{
    Write(ORVIX_STR("SetValue3"), value);
}
float ReflectionFloatProxy::get_value4()
{
    return Read(ORVIX_STR("GetValue4"));
}
void ReflectionFloatProxy::set_value4(float value)
{
    Write(ORVIX_STR("SetValue4"), value);
}
float ReflectionFloatProxy::get_value5()
{
    return Read(ORVIX_STR("GetValue5"));
}
void ReflectionFloatProxy::set_value5(float value)
{
    Write(ORVIX_STR("SetValue5"), value);
}

System::Object* ReflectionFloatProxy::InvokeWithoutArguments(System::String* name)
{
    // The null binder selects the default one, and the null argument array stands for an empty
    // argument list.
    return ScriptNullCheck(targetType)
        ->InvokeMember(name, kInvokeFlags, nullptr, targetComponent, nullptr);
}

System::Object* ReflectionFloatProxy::InvokeWithArguments(System::String* name,
                                                          ScriptArray<System::Object*>* arguments)
{
    return ScriptNullCheck(targetType)
        ->InvokeMember(name, kInvokeFlags, nullptr, targetComponent, arguments);
}

void ObjectRegistry::StaticCtor()
{
    // Keys are compared by their own Equals and GetHashCode, so a key's hash must not change while
    // it is in the table. The table holds strong references: a pair stays alive until Remove or
    // Clear.
    s_Entries = ScriptNew<Entries>();
}

bool ObjectRegistry::Contains(System::Object* key)
{
    return static_cast<Entries*>(s_Entries)->ContainsKey(key);
}

System::Object* ObjectRegistry::Get(System::Object* key)
{
    return static_cast<Entries*>(s_Entries)->get_Item(key);
}

void ObjectRegistry::AddIfAbsent(System::Object* key, System::Object* value)
{
    Entries* entries = s_Entries;
    // The test is needed because Add raises ArgumentException for a key that is already present.
    if (!entries->ContainsKey(key))
        entries->Add(key, value);
}

bool ObjectRegistry::Remove(System::Object* key)
{
    // False when the key was not in the table; that is not an error.
    return static_cast<Entries*>(s_Entries)->Remove(key);
}

void ObjectRegistry::Clear()
{
    static_cast<Entries*>(s_Entries)->Clear();
}

namespace
{
using OrvixEngine::MonoBehaviour;
ORVIX_SCRIPT_CLASS(ReflectionFloatProxy, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(targetComponent, targetType, argumentBuffer);
    ORVIX_CONSTRUCTOR();
    // Registered under the name Start, so the runtime knows FindTarget only by that name.
    builder.Method<&ReflectionFloatProxy::FindTarget>("Start");
    ORVIX_METHODS(get_value1, set_value1, get_value2, set_value2, get_value3, set_value3,
                  get_value4, set_value4, get_value5, set_value5, InvokeWithoutArguments,
                  InvokeWithArguments);
}

ORVIX_SCRIPT_CLASS(ObjectRegistry, kGameImage, kGameNamespace)
{
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_Entries);
    ORVIX_METHODS(Contains, Get, AddIfAbsent, Remove, Clear);
}
} // namespace
} // namespace Kelvandor
