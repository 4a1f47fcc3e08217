// The game's process-wide event messenger: components that hold no
// reference to each other (the song player and the race controller, the race
// and the screens, content loading and the stores) talk through it by event
// name. One table maps each name to one callback chain; while a name has an
// entry it is bound to that chain's exact callback type, so every sender and
// listener of a name must use the same instantiation (`EventCallback<int>`,
// `<float>` and `<double>` are three different types, an enumeration
// argument is its own type, not `int`).
//
//   EventMessenger<>::AddListener(name, ScriptDelegateNew<EventCallback<>,
//   &Screen::OnReady>(screen)); EventMessenger<BeatEvent*>::Broadcast(name, beat,
//   BroadcastMode::ListenerOptional);
//
// `EventMessenger<>` is the parameterless messenger, `EventMessenger<T>` to
// `EventMessenger<T,U,V>` carry one to three arguments: value types by
// value, references as the same object for every listener. A broadcast is
// one look-up, one type comparison and the calls: it allocates nothing.
// Callbacks run synchronously, in registration order, on the chain taken at
// the look-up (a listener removed during a broadcast is still called by it);
// an exception of a callback leaves the broadcast at once and reaches the
// broadcaster. The messenger catches nothing. Main thread only, no locks.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"

#include <cstdint>

// The table's dictionary registers once, in EventMessenger.cpp, instead of in
// every source that includes this header.
namespace System::Collections::Generic
{
extern template const ScriptClassRegistration<Dictionary<String*, Delegate*>>
    Dictionary<String*, Delegate*>::s_ScriptRegistration;
} // namespace System::Collections::Generic

namespace Kelvandor
{
// What a broadcast does when its name has no entry. Only exactly
// ListenerRequired refuses; every other value is ListenerOptional. Every
// broadcast of the game passes ListenerOptional.
enum class BroadcastMode : std::int32_t
{
    ListenerOptional = 0,
    ListenerRequired = 1,
};

// delegate void EventCallback(T arg0, ...): zero to three arguments.
template <class... T> struct EventCallback : ScriptDelegate<void(T...)>
{
    static_assert(sizeof...(T) <= 3, "events carry at most three arguments");
    static constexpr const char* kNames[4] = {"EventCallback", "EventCallback`1", "EventCallback`2",
                                              "EventCallback`3"};
    static void Register(ScriptClassBuilder<EventCallback>& builder)
    {
        if constexpr (sizeof...(T) > 0)
            builder.template GenericArguments<T...>();
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<EventCallback>(kNames[sizeof...(T)], &EventCallback::Register);
};

// A refused registration or removal.
struct EventListenerException : System::Exception
{
    void Ctor(System::String* message) { System::Exception::Ctor(message); }
};

// A refused broadcast.
struct EventBroadcastException : System::Exception
{
    void Ctor(System::String* message) { System::Exception::Ctor(message); }
};

// The one table and the checks every messenger shares. A null name raises
// the map's ArgumentNullException; a null callback added to or removed from
// a name with callbacks raises NullReferenceException. Every check runs
// before the table changes.
struct EventMessengerTable : System::Object
{
    using ListenerMap =
        System::Collections::Generic::Dictionary<System::String*, System::Delegate*>;

    // Event name (exact, case-sensitive) to its chain; an entry may hold
    // null (a null callback added under a new name).
    static inline ScriptStatic<ListenerMap*, EventMessengerTable> listeners;
    // The mode of a broadcast that names none: ListenerRequired, never changed.
    static inline ScriptStatic<BroadcastMode, EventMessengerTable> defaultBroadcastMode;

    static void StaticCtor();

    // Gives the name an entry; refuses a callback of another exact type than
    // the registered chain's.
    static void ValidateAdd(System::String* eventName, System::Delegate* callback);
    // Refuses a removal from a name without entry, from an empty entry, or
    // with another exact callback type.
    static void ValidateRemove(System::String* eventName, System::Delegate* callback);
    // Erases the name's entry when its chain is null.
    static void PruneEmpty(System::String* eventName);
    // Refuses a ListenerRequired broadcast to a name without entry.
    static void ValidateBroadcast(System::String* eventName, BroadcastMode mode);
    // The exception (returned, not raised) for a broadcast whose callback
    // type is not the registered one, or to an empty entry.
    static EventBroadcastException* MakeSignatureMismatch(System::String* eventName);

    // "EventCallback<Int32,Single>": the callback type as the messages name it.
    static System::String* CallbackTypeName(System::Object* callback);
};

// The messenger of events with the arguments T... (none to three). A static
// class: its one field is its own reference to the shared table.
template <class... T> struct EventMessenger : System::Object
{
    using Callback = EventCallback<T...>;
    using ListenerMap = EventMessengerTable::ListenerMap;

    static inline ScriptStatic<ListenerMap*, EventMessenger> listeners;

    static void StaticCtor() { listeners = EventMessengerTable::listeners.Get(); }

    // Appends the callback to the name's chain (called last).
    static void AddListener(System::String* eventName, Callback* callback)
    {
        EventMessengerTable::ValidateAdd(eventName, callback);
        ListenerMap* map = listeners;
        map->set_Item(eventName, ScriptDelegateCombine(map->get_Item(eventName),
                                                       static_cast<System::Delegate*>(callback)));
    }

    // Removes the callback's last occurrence (nothing when it is absent) and
    // erases the name when nothing is left.
    static void RemoveListener(System::String* eventName, Callback* callback)
    {
        EventMessengerTable::ValidateRemove(eventName, callback);
        ListenerMap* map = listeners;
        map->set_Item(eventName, ScriptDelegateRemove(map->get_Item(eventName),
                                                      static_cast<System::Delegate*>(callback)));
        EventMessengerTable::PruneEmpty(eventName);
    }

    // With the default mode, ListenerRequired, read at each call.
    static void Broadcast(System::String* eventName, T... args)
    {
        Broadcast(eventName, args..., EventMessengerTable::defaultBroadcastMode.Get());
    }

    static void Broadcast(System::String* eventName, T... args, BroadcastMode mode)
    {
        EventMessengerTable::ValidateBroadcast(eventName, mode);
        System::Delegate* chain = nullptr;
        if (!listeners->TryGetValue(eventName, chain))
            return;
        if (chain == nullptr || chain->GetClass() != ScriptClassOf<Callback>())
            ScriptRaise(EventMessengerTable::MakeSignatureMismatch(eventName));
        static_cast<Callback*>(chain)->Invoke(args...);
    }

private:
    static constexpr const char* kNames[4] = {"EventMessenger", "EventMessenger`1",
                                              "EventMessenger`2", "EventMessenger`3"};
    static void Register(ScriptClassBuilder<EventMessenger>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
        if constexpr (sizeof...(T) > 0)
            builder.template GenericArguments<T...>();
        builder.StaticConstructor(&EventMessenger::StaticCtor);
        builder.StaticField("listeners", &listeners, kScriptFieldPrivate);
    }

public:
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<EventMessenger>(kNames[sizeof...(T)], &EventMessenger::Register);
};
} // namespace Kelvandor
