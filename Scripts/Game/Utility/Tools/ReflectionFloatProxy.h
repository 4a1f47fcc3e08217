// Late-bound helpers. `ReflectionFloatProxy` reads and writes five float
// values of a "FloatSettings" component on its own object, found at start
// by type name, through methods it invokes by their literal names (never
// names from outside text). `ObjectRegistry` is a process-wide table of
// object pairs. Main thread only; neither locks.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Component;
}

namespace Kelvandor
{
struct ReflectionFloatProxy : OrvixEngine::MonoBehaviour
{
    static constexpr const char* kTargetTypeName = "FloatSettings";
    static constexpr const char* kMissingTargetPrefix = "No FloatSettings component beside ";

    OrvixEngine::Component* targetComponent;
    System::Type* targetType;
    // One argument array for every write (a re-entrant write would share it).
    ScriptArray<System::Object*>* argumentBuffer;

    void Ctor();
    void FindTarget();

    // A reader's result must be exactly a boxed float: an integer raises
    // InvalidCastException, null NullReferenceException. Before a target was
    // found every value raises NullReferenceException.
    float get_value1();
    void set_value1(float value);
    float get_value2();
    void set_value2(float value);
    float get_value3();
    void set_value3(float value);
    float get_value4();
    void set_value4(float value);
    float get_value5();
    void set_value5(float value);

    System::Object* InvokeWithoutArguments(System::String* name);
    System::Object* InvokeWithArguments(System::String* name,
                                        ScriptArray<System::Object*>* arguments);

private:
    float Read(System::String* reader);
    void Write(System::String* writer, float value);
};

struct ObjectRegistry : System::Object
{
    using Entries = System::Collections::Generic::Dictionary<System::Object*, System::Object*>;
    static inline ScriptStatic<Entries*, ObjectRegistry> s_Entries;

    static void StaticCtor();
    // A null key raises ArgumentNullException in each.
    static bool Contains(System::Object* key);
    // A missing key raises KeyNotFoundException.
    static System::Object* Get(System::Object* key);
    // A present key keeps its value.
    static void AddIfAbsent(System::Object* key, System::Object* value);
    static bool Remove(System::Object* key);
    static void Clear();
};
} // namespace Kelvandor
