// OrvixEngine.SetupCoroutine: invoke by name through Type.InvokeMember.
#include "Scripts/OrvixEngine/SetupCoroutine.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
using System::Reflection::BindingFlags;

// InvokeMethod | NonPublic | Public | Instance (308), and the same with
// Static instead of Instance (312).
constexpr BindingFlags kInvokeInstanceMember = BindingFlags::InvokeMethod |
                                               BindingFlags::NonPublic | BindingFlags::Public |
                                               BindingFlags::Instance;
constexpr BindingFlags kInvokeStaticMember = BindingFlags::InvokeMethod | BindingFlags::NonPublic |
                                             BindingFlags::Public | BindingFlags::Static;
// Pins the numeric values of the flags: 256 + 32 + 16 + 4 = 308 here, and 256 + 32 + 16 + 8 = 312
// for the static set.
static_assert(static_cast<int>(kInvokeInstanceMember) == 308);
static_assert(static_cast<int>(kInvokeStaticMember) == 312);

// Null stands for "no arguments", anything else for one.
ScriptArray<System::Object*>* ArgumentsOfInvoke(System::Object* variable)
{
    // A caller therefore can't pass a null argument to a one-parameter method: null selects a call
    // without arguments.
    if (variable == nullptr)
        return nullptr;
    auto* arguments = ScriptArrayNew<System::Object*>(1);
    arguments->At(0) = variable;
    return arguments;
}
} // namespace

System::Object* OrvixEngine::SetupCoroutine::InvokeMember(System::Object* behaviour,
                                                          System::String* name,
                                                          System::Object* variable)
{
    // The type comes from the object's runtime class, so members declared by a derived script
    // class can be found by name. A null behaviour raises before the lookup starts.
    System::Type* type = ScriptClassGetSystemType(ScriptNullCheck(behaviour)->GetClass());
    // The first null leaves the choice of binder to the default one; behaviour is the target the
    // method runs on.
    return type->InvokeMember(name, kInvokeInstanceMember, nullptr, behaviour,
                              ArgumentsOfInvoke(variable));
}

System::Object* OrvixEngine::SetupCoroutine::InvokeStatic(System::Type* klass,
                                                          System::String* name,
                                                          System::Object* variable)
{
    // There is no instance, so the class must be given by the caller and the target is null. The
    // arguments follow the same rule as in InvokeMember.
    return ScriptNullCheck(klass)->InvokeMember(name, kInvokeStaticMember, nullptr, nullptr,
                                                ArgumentsOfInvoke(variable));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::SetupCoroutine, "OrvixEngine.dll", "OrvixEngine")
{
    // A static class in .NET terms, and registered without the public flag.
    builder.Flags(kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(InvokeMember, InvokeStatic);
}
} // namespace
