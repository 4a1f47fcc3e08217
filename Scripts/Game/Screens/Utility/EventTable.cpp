/*
 * Keeps one event per name in a dictionary and adds, removes or runs listeners through it.
 * StartListening goes through get_instance and so makes the table when needed, while StopListening
 * and TriggerEvent read the static pointer directly and create nothing.
 */
#include "Scripts/Game/Screens/Utility/EventTable.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
using System::String;

void EventTable::Ctor()
{
    eventDictionary = ScriptNew<EventMap>();
}

EventTable* EventTable::get_instance()
{
    if (s_EventTable == nullptr)
        s_EventTable = ScriptNew<EventTable>();
    return s_EventTable;
}

void EventTable::StartListening(String* eventName, Listener* listener)
{
    EventMap* events = get_instance()->eventDictionary;
    Event* event = nullptr;
    // A new event is stored under its name before the listener joins it, so a second listener of
    // that name finds the same event.
    if (!events->TryGetValue(eventName, event))
    {
        event = ScriptNew<Event>();
        events->Add(eventName, event);
    }
    event->AddListener(listener);
}

void EventTable::StopListening(String* eventName, Listener* listener)
{
    if (s_EventTable == nullptr)
        return;
    Event* event = nullptr;
    // The event stays in the dictionary even after its last listener is gone, and the next
    // StartListening of that name reuses it.
    if (s_EventTable->eventDictionary->TryGetValue(eventName, event))
        event->RemoveListener(listener);
}

void EventTable::TriggerEvent(String* eventName)
{
    if (s_EventTable == nullptr)
        return;
    Event* event = nullptr;
    if (s_EventTable->eventDictionary->TryGetValue(eventName, event))
        event->Invoke();
}

namespace
{
ORVIX_SCRIPT_CLASS(EventTable, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(eventDictionary);
    builder.StaticField("eventTable", &EventTable::s_EventTable, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_instance, StartListening, StopListening, TriggerEvent);
}
} // namespace
} // namespace Kelvandor
