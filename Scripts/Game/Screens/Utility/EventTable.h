// A table of named events without arguments, reachable from every scene
// script: listeners are added and removed by name and run in the order they
// were added when the name is triggered. One instance, made on the first
// listener. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"

namespace Kelvandor
{
struct EventTable : System::Object
{
    using Event = OrvixEngine::Events::ScriptEvent<>;
    using Listener = OrvixEngine::Events::ScriptCallback<>;
    using EventMap = System::Collections::Generic::Dictionary<System::String*, Event*>;

    EventMap* eventDictionary;

    static inline EventTable* s_EventTable;

    void Ctor();
    // The table, made when there is none yet.
    static EventTable* get_instance();

    // Adds the listener to the event of that name, made when missing.
    static void StartListening(System::String* eventName, Listener* listener);
    // Nothing when there is no table or no event of that name.
    static void StopListening(System::String* eventName, Listener* listener);
    // Every listener of the name in the order added; nothing for an unknown name.
    static void TriggerEvent(System::String* eventName);
};
} // namespace Kelvandor
