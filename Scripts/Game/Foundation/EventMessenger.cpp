// The messenger's shared table and checks, and the registration of its
// classes (image "Kelvandor.dll").
#include "Scripts/Game/Foundation/EventMessenger.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <string>

namespace System::Collections::Generic
{
// The header declares this instantiation extern, so sources including it rely on this one
// definition to link.
template const ScriptClassRegistration<Dictionary<String*, Delegate*>>
    Dictionary<String*, Delegate*>::s_ScriptRegistration;
} // namespace System::Collections::Generic

namespace Kelvandor
{
namespace
{
using System::String;

// "Name<Arg,...>": the class name without its generic arity, then the
// arguments' names the same way.
void AppendTypeName(std::string& text, const ScriptClass* klass)
{
    // A generic class name ends in a backquote and its arity, as in EventCallback`2. For a plain
    // name find returns npos, and substr then takes the whole name.
    const std::string_view name = klass->name;
    text += name.substr(0, name.find('`'));
    if (klass->genericArgumentCount == 0)
        return;
    text += '<';
    for (std::int32_t i = 0; i < klass->genericArgumentCount; ++i)
    {
        if (i > 0)
            text += ',';
        // Recursion spells out an argument that is itself generic, as in
        // EventCallback<List<Int32>>.
        AppendTypeName(text, klass->genericArguments[i]);
    }
    text += '>';
}

// Must not return: ValidateRemove uses chain right after its null check and counts on this call
// having left the method.
[[noreturn]] void RaiseListenerError(String* message)
{
    ScriptRaise(ScriptNew<EventListenerException>(message));
}

String* Quoted(String* eventName)
{
    return String::Concat("\"", eventName, "\"");
}
} // namespace

void EventMessengerTable::StaticCtor()
{
    // Each EventMessenger instantiation copies this reference once in its own static constructor.
    // The map may change its contents but must not be replaced, or messengers would work on
    // different tables.
    listeners = ScriptNew<ListenerMap>();
    defaultBroadcastMode = BroadcastMode::ListenerRequired;
}

String* EventMessengerTable::CallbackTypeName(System::Object* callback)
{
    std::string text;
    AppendTypeName(text, ScriptNullCheck(callback)->GetClass());
    return ScriptStringNew(text.c_str());
}

void EventMessengerTable::ValidateAdd(String* eventName, System::Delegate* callback)
{
    ListenerMap* map = listeners;
    System::Delegate* chain = nullptr;
    if (!map->TryGetValue(eventName, chain))
    {
        // AddListener reads the entry with get_Item right afterwards, which raises for a missing
        // key. Combining with this null then yields the callback alone, and its type becomes the
        // one the name is bound to.
        map->Add(eventName, nullptr);
        return;
    }
    // A null chain binds no type, so it accepts any callback. Otherwise the classes must be
    // identical: a name holding EventCallback<Int32> refuses EventCallback<Single>.
    if (chain == nullptr || chain->GetClass() == ScriptNullCheck(callback)->GetClass())
        return;
    RaiseListenerError(String::Concat("Cannot add a listener of type ", CallbackTypeName(callback),
                                      " to event ", Quoted(eventName),
                                      ": its listeners are of type ", CallbackTypeName(chain)));
}

void EventMessengerTable::ValidateRemove(String* eventName, System::Delegate* callback)
{
    System::Delegate* chain = nullptr;
    if (!listeners->TryGetValue(eventName, chain))
        RaiseListenerError(String::Concat("Cannot remove a listener from event ", Quoted(eventName),
                                          ": the event is not registered"));
    // Has to come before the type check, which calls GetClass on the chain.
    if (chain == nullptr)
        RaiseListenerError(String::Concat("Cannot remove a listener from event ", Quoted(eventName),
                                          ": the event has no listener to remove"));
    // Only the type is checked, not whether the callback is in the chain; RemoveListener leaves
    // the chain unchanged when it is absent.
    if (chain->GetClass() == ScriptNullCheck(callback)->GetClass())
        return;
    RaiseListenerError(String::Concat("Cannot remove a listener of type ",
                                      CallbackTypeName(callback), " from event ", Quoted(eventName),
                                      ": its listeners are of type ", CallbackTypeName(chain)));
}

void EventMessengerTable::PruneEmpty(String* eventName)
{
    ListenerMap* map = listeners;
    System::Delegate* chain = nullptr;
    // Both tests are needed, since chain is also null when the name is missing. Erasing the entry
    // unbinds the name: the next listener may have another callback type, and a ListenerRequired
    // broadcast is refused again.
    if (map->TryGetValue(eventName, chain) && chain == nullptr)
        map->Remove(eventName);
}

void EventMessengerTable::ValidateBroadcast(String* eventName, BroadcastMode mode)
{
    // Looks at the entry, not at its chain. A name whose entry holds null passes here, and
    // Broadcast then raises the signature mismatch instead.
    if (mode != BroadcastMode::ListenerRequired || listeners->ContainsKey(eventName))
        return;
    ScriptRaise(ScriptNew<EventBroadcastException>(String::Concat(
        "Broadcasting event ", Quoted(eventName), ": the event requires a listener and has none")));
}

EventBroadcastException* EventMessengerTable::MakeSignatureMismatch(String* eventName)
{
    return ScriptNew<EventBroadcastException>(
        String::Concat("Broadcasting event ", Quoted(eventName),
                       ": the broadcast's arguments do not match the listeners' callback type"));
}

namespace
{
ORVIX_SCRIPT_CLASS(BroadcastMode, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(ListenerOptional, ListenerRequired);
}

ORVIX_SCRIPT_CLASS(EventListenerException, kGameImage, kGameNamespace)
{
    // Both messenger exceptions derive directly from System::Exception, so a handler for one does
    // not catch the other.
    builder.Parent<System::Exception>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR(System::String*);
}

ORVIX_SCRIPT_CLASS(EventBroadcastException, kGameImage, kGameNamespace)
{
    builder.Parent<System::Exception>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR(System::String*);
}

ORVIX_SCRIPT_CLASS(EventMessengerTable, kGameImage, kGameNamespace)
{
    // Abstract and sealed together are how .NET metadata marks a static class.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    // The messenger instantiations register a private listeners field of their own in the header,
    // which refers to this same map.
    ORVIX_STATIC_FIELDS(listeners, defaultBroadcastMode);
}
} // namespace
} // namespace Kelvandor
