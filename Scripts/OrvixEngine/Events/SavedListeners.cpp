// Saved listener calls: the stored argument's type name tidied, the type it
// names resolved among the program's own classes (nothing is ever loaded),
// and each saved call built into its callable listener.
#include "Scripts/OrvixEngine/Events/SavedListeners.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"
#include "Scripts/OrvixEngine/Vector2.h"

// GCC 12 reports a maybe-uninitialized std::function inside <regex> when
// building with the address sanitizer; the standard library's code is fine.
// Clang has no such warning and refuses the unknown name.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>

using OrvixEngine::Events::CachedArgumentCall;
using OrvixEngine::Events::ListenerArgumentMode;
using OrvixEngine::Events::ListenerArguments;
using OrvixEngine::Events::ListenerCallBase;
using OrvixEngine::Events::ListenerCallList;
using OrvixEngine::Events::RuntimeListenerCall;
using OrvixEngine::Events::SavedListenerCall;
using OrvixEngine::Events::SavedListenerGroup;
using OrvixEngine::Events::ScriptEventBase;
using System::Reflection::MethodInfo;

namespace
{
// The scripting API's own assembly, tried first for a name without one.
constexpr const char* kScriptingApiAssembly =
    ", OrvixEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The parts of an assembly-qualified name that say which build of the
// assembly wrote it; the type lookup needs only the type and assembly names.
const std::regex& VersionPart()
{
    static const std::regex pattern(", Version=[^,\\]]*");
    return pattern;
}
const std::regex& CulturePart()
{
    static const std::regex pattern(", Culture=[^,\\]]*");
    return pattern;
}
const std::regex& PublicKeyPart()
{
    static const std::regex pattern(", PublicKeyToken=[^,\\]]*");
    return pattern;
}
} // namespace

void ListenerArguments::TidyTypeName()
{
    if (System::String::IsNullOrEmpty(m_ObjectArgumentTypeName))
        return;
    std::string name = ScriptStringToUTF8(m_ObjectArgumentTypeName);
    name = std::regex_replace(name, VersionPart(), "");
    name = std::regex_replace(name, CulturePart(), "");
    name = std::regex_replace(name, PublicKeyPart(), "");
    m_ObjectArgumentTypeName = ScriptStringNew(name.c_str());
}

// Tries up to two lookups and falls back to OrvixEngine.Object, so an empty or unknown name still
// gives a usable type; CreateObjectArgumentCall relies on that and does not test the result for
// null.
System::Type* OrvixEngine::Events::ResolveObjectArgumentType(ListenerArguments* arguments)
{
    System::String* name = ScriptNullCheck(arguments)->m_ObjectArgumentTypeName;
    System::Type* found = nullptr;
    if (!System::String::IsNullOrEmpty(name))
    {
        // A name without a comma carries no assembly, so it is first looked up as a type of the
        // scripting API. A name such as "Game.Item, Game" skips this and is looked up as it
        // stands. Passing false makes a failed lookup return null instead of raising, which lets
        // the next attempt run.
        if (name->IndexOf(u',') < 0)
            found = System::Type::GetType(System::String::Concat(name, kScriptingApiAssembly), false);
        if (found == nullptr)
            found = System::Type::GetType(name, false);
    }
    return found != nullptr ? found : ScriptTypeObjectOf<OrvixEngine::Object>();
}

// SavedListenerCall -------------------------------------------------------------------

void SavedListenerCall::Ctor()
{
    m_Mode = ListenerArgumentMode::FromEvent;
    // Created up front because the modes with a stored argument raise on a null m_Arguments.
    m_Arguments = ScriptNew<ListenerArguments>();
    // Within this code only the value 0 has an effect: CreateRuntimeCall then builds nothing.
    m_CallState = 2;
}

bool SavedListenerCall::IsValid()
{
    // The engine object's conversion to bool also rejects a destroyed target, which a plain null
    // test would let through. A target is required even if the named method is static.
    return OrvixEngine::Object::op_Implicit(m_Target) &&
           !System::String::IsNullOrEmpty(m_MethodName);
}

// Builds the callable listener for this saved call, or returns null when there is nothing to call:
// no owner, state 0, a method the owner cannot find, or an unknown mode. Null is not an error, as
// BuildRuntimeCalls just leaves the call out. The target is not tested here, so IsValid has to
// come first.
ListenerCallBase* SavedListenerCall::CreateRuntimeCall(ScriptEventBase* owner)
{
    if (owner == nullptr || m_CallState == 0)
        return nullptr;
    MethodInfo* function = owner->FindMethod(this);
    if (function == nullptr)
        return nullptr;
    switch (m_Mode)
    {
    // The listener takes what the event passes, so the owning event creates the call; the other
    // modes ignore the event's arguments or replace them with the stored one.
    case ListenerArgumentMode::FromEvent:
        return owner->CreateCall(m_Target, function);
    case ListenerArgumentMode::NoArgument:
        return ScriptNew<RuntimeListenerCall<>>(m_Target, function);
    case ListenerArgumentMode::ObjectArgument:
        return CreateObjectArgumentCall(m_Target, function, m_Arguments);
    // The stored value is read now and handed to the new call. Changing the int, float or bool in
    // m_Arguments afterwards does not reach a call already built.
    case ListenerArgumentMode::IntArgument:
        return ScriptNew<CachedArgumentCall<std::int32_t>>(
            m_Target, function, ScriptNullCheck(m_Arguments)->get_intArgument());
    case ListenerArgumentMode::FloatArgument:
        return ScriptNew<CachedArgumentCall<float>>(
            m_Target, function, ScriptNullCheck(m_Arguments)->get_floatArgument());
    case ListenerArgumentMode::StringArgument:
        return ScriptNew<CachedArgumentCall<System::String*>>(
            m_Target, function, ScriptNullCheck(m_Arguments)->get_stringArgument());
    case ListenerArgumentMode::BoolArgument:
        return ScriptNew<CachedArgumentCall<bool>>(
            m_Target, function, ScriptNullCheck(m_Arguments)->get_boolArgument());
    }
    // Reached when stored data holds a mode number outside the enumeration.
    return nullptr;
}

// The argument's type is known only by name at run time, so the call is created through
// reflection: the generic call is closed over the resolved type, its constructor is looked up, and
// that constructor is invoked. For a resolved type Item this means CachedArgumentCall of Item and
// the constructor (Object, MethodInfo, Item).
ListenerCallBase* SavedListenerCall::CreateObjectArgumentCall(OrvixEngine::Object* target,
                                                              MethodInfo* function,
                                                              ListenerArguments* arguments)
{
    System::Type* argumentType = ResolveObjectArgumentType(arguments);
    auto* typeArguments = ScriptArrayNew<System::Type*>(1);
    typeArguments->AtUnchecked(0) = argumentType;
    System::Type* closed = ScriptTypeObjectOf<CachedArgumentCall<OrvixEngine::Object*>>()
                               ->MakeGenericType(typeArguments);
    // These three types select the constructor, so they must follow its parameter list; the last
    // one is the type argument itself, not OrvixEngine.Object.
    auto* parameterTypes = ScriptArrayNew<System::Type*>(3);
    parameterTypes->AtUnchecked(0) = ScriptTypeObjectOf<OrvixEngine::Object>();
    parameterTypes->AtUnchecked(1) = ScriptTypeObjectOf<MethodInfo>();
    parameterTypes->AtUnchecked(2) = argumentType;
    System::Reflection::ConstructorInfo* constructor =
        ScriptNullCheck(closed)->GetConstructor(parameterTypes);

    // Needs no null check, because ResolveObjectArgumentType has already raised for null
    // arguments.
    OrvixEngine::Object* value = arguments->m_ObjectArgument;
    // A stored object that does not fit the resolved type is replaced by null, so the listener is
    // still built and receives null. If the type name could not be resolved, the type is
    // OrvixEngine.Object and the stored object is kept. The null test comes first because the
    // object's class is read next.
    if (OrvixEngine::Object::op_Inequality(value, nullptr) &&
        !argumentType->IsAssignableFrom(ScriptClassGetSystemType(value->GetClass())))
        value = nullptr;
    // Same order as parameterTypes above.
    auto* constructorArguments = ScriptArrayNew<System::Object*>(3);
    constructorArguments->AtUnchecked(0) = target;
    constructorArguments->AtUnchecked(1) = function;
    constructorArguments->AtUnchecked(2) = value;
    // A missing constructor raises NullReferenceException here.
    return ScriptAs<ListenerCallBase>(
        ScriptNullCheck(constructor)->Invoke(constructorArguments));
}

// SavedListenerGroup ------------------------------------------------------------------

void SavedListenerGroup::Ctor()
{
    m_Calls = ScriptNew<System::Collections::Generic::List<SavedListenerCall*>>();
}

// Appends the built calls in stored order, which is also the order in which the event invokes
// them. Nothing is cleared first: running it twice on one list without ClearSaved in between would
// call each saved listener twice.
void SavedListenerGroup::BuildRuntimeCalls(ListenerCallList* calls, ScriptEventBase* owner)
{
    for (std::int32_t i = 0; i < ScriptNullCheck(m_Calls)->get_Count(); ++i)
    {
        SavedListenerCall* call = m_Calls->get_Item(i);
        // An incomplete entry is skipped quietly, but a null entry in the list raises.
        if (!ScriptNullCheck(call)->IsValid())
            continue;
        if (ListenerCallBase* built = call->CreateRuntimeCall(owner))
            calls->AddSavedCall(built);
    }
}

// Registration ------------------------------------------------------------------------

namespace
{
constexpr const char* kSavedImage = "OrvixEngine.dll";
constexpr const char* kSavedNamespace = "OrvixEngine.Events";

// A stored field, private, with the former names stored data may use.
template <class C, class F, std::size_t N>
void StoredField(ScriptClassBuilder<C>& builder, const char* name, F C::*member,
                 const ScriptAttributeFactory (&formerNames)[N])
{
    // The field stays private to scripts, and SerializeField is what marks it as stored. Renaming
    // one means adding its old name to the former names, or existing data no longer finds it.
    ScriptMemberAttributes attributes = builder.Field(name, member, kScriptFieldPrivate);
    attributes.template Attribute<OrvixEngine::SerializeField>();
    for (ScriptAttributeFactory formerName : formerNames)
        attributes.template Attribute<OrvixEngine::FormerlySerializedAsAttribute>(formerName);
}
// A separate overload for fields without former names, since an array of length zero cannot be
// passed to the one above.
template <class C, class F> void StoredField(ScriptClassBuilder<C>& builder, const char* name, F C::*member)
{
    builder.Field(name, member, kScriptFieldPrivate).template Attribute<OrvixEngine::SerializeField>();
}

// The unary plus turns the lambda, which captures nothing, into a plain function pointer. The
// attribute object is created when that function is called, not when the field is registered.
#define ORVIX_FORMER_NAME(text)                                                                    \
    +[]() -> System::Object* {                                                                     \
        return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR(text));             \
    }

// A new mode needs an entry here and a case in CreateRuntimeCall, which otherwise returns null for
// it.
ORVIX_SCRIPT_CLASS(ListenerArgumentMode, kSavedImage, kSavedNamespace)
{
    ORVIX_ENUM_VALUES(FromEvent, NoArgument, ObjectArgument, IntArgument, FloatArgument,
                      StringArgument, BoolArgument);
}

ORVIX_SCRIPT_CLASS(ListenerArguments, kSavedImage, kSavedNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    StoredField(builder, "m_ObjectArgument", &ListenerArguments::m_ObjectArgument,
                {ORVIX_FORMER_NAME("objectArgument")});
    StoredField(builder, "m_ObjectArgumentTypeName", &ListenerArguments::m_ObjectArgumentTypeName,
                {ORVIX_FORMER_NAME("objectArgumentAssemblyTypeName")});
    StoredField(builder, "m_IntArgument", &ListenerArguments::m_IntArgument,
                {ORVIX_FORMER_NAME("intArgument")});
    StoredField(builder, "m_FloatArgument", &ListenerArguments::m_FloatArgument,
                {ORVIX_FORMER_NAME("floatArgument")});
    StoredField(builder, "m_StringArgument", &ListenerArguments::m_StringArgument,
                {ORVIX_FORMER_NAME("stringArgument")});
    StoredField(builder, "m_BoolArgument", &ListenerArguments::m_BoolArgument);
    ORVIX_METHODS(get_objectArgument, get_objectArgumentTypeName, get_intArgument,
                  get_floatArgument, get_stringArgument, get_boolArgument, OnBeforeSerialize,
                  OnAfterDeserialize, TidyTypeName);
}

ORVIX_SCRIPT_CLASS(SavedListenerCall, kSavedImage, kSavedNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    StoredField(builder, "m_Target", &SavedListenerCall::m_Target, {ORVIX_FORMER_NAME("instance")});
    StoredField(builder, "m_MethodName", &SavedListenerCall::m_MethodName,
                {ORVIX_FORMER_NAME("methodName")});
    StoredField(builder, "m_Mode", &SavedListenerCall::m_Mode, {ORVIX_FORMER_NAME("mode")});
    StoredField(builder, "m_Arguments", &SavedListenerCall::m_Arguments,
                {ORVIX_FORMER_NAME("arguments")});
    // Has two former names, so data stored under either "m_Enabled" or "enabled" leads to the call
    // state.
    StoredField(builder, "m_CallState", &SavedListenerCall::m_CallState,
                {ORVIX_FORMER_NAME("m_Enabled"), ORVIX_FORMER_NAME("enabled")});
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_target, get_methodName, get_mode, get_arguments, IsValid, CreateRuntimeCall,
                  CreateObjectArgumentCall);
}

ORVIX_SCRIPT_CLASS(SavedListenerGroup, kSavedImage, kSavedNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    StoredField(builder, "m_Calls", &SavedListenerGroup::m_Calls,
                {ORVIX_FORMER_NAME("m_Listeners")});
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(BuildRuntimeCalls);
}

#undef ORVIX_FORMER_NAME
} // namespace

// The closed events, calls and callbacks the program builds ahead of time.
namespace OrvixEngine::Events
{
// Explicit instantiation also instantiates static members such as s_ScriptRegistration, whose
// initialiser registers the class; merely naming a template type would not. Value types like float
// and Vector2 each need an instance of their own because they are passed by value.
template struct ScriptEvent<>;
template struct ScriptEvent<System::Object*>;
template struct ScriptEvent<float>;
template struct ScriptEvent<std::int32_t>;
template struct ScriptEvent<bool>;
template struct ScriptEvent<Vector2>;
template struct ScriptEvent<Color>;
// Reference types can share the System.Object instance, which is how a type known only from stored
// data gets a callable listener.
template struct CachedArgumentCall<System::Object*>;
template struct CachedArgumentCall<OrvixEngine::Object*>;
template struct CachedArgumentCall<System::String*>;
template struct CachedArgumentCall<float>;
template struct CachedArgumentCall<std::int32_t>;
template struct CachedArgumentCall<bool>;
// Four type parameters are the limit: kNames has five entries, indexed 0 to 4 by the parameter
// count, so four picks "RuntimeListenerCall`4".
template struct RuntimeListenerCall<System::Object*, System::Object*>;
template struct RuntimeListenerCall<System::Object*, System::Object*, System::Object*>;
template struct RuntimeListenerCall<System::Object*, System::Object*, System::Object*,
                                    System::Object*>;
template struct ScriptEvent<System::Object*, System::Object*>;
template struct ScriptEvent<System::Object*, System::Object*, System::Object*>;
template struct ScriptEvent<System::Object*, System::Object*, System::Object*, System::Object*>;
} // namespace OrvixEngine::Events
