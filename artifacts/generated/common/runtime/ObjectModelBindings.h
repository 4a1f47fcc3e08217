// What the Component and GameObject bodies share: the fast component lookup
// with its caller-owned result word, messages by name, and the component
// search request. Main thread.
#pragma once

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace Orvix
{
class GameObject;
}

// The fast lookup on the GameObject (null: null is written and
// NullReferenceException raised). resultSlot is the address of the word
// that follows the caller's result word: the result goes one pointer-width
// before it.
void RunComponentFastPath(Orvix::GameObject* gameObject, ScriptingObjectPtr type, void* resultSlot);
// SendMessage or BroadcastMessage of the name with one argument (or null).
void SendScriptMessage(Orvix::GameObject& gameObject, ICallString name, ScriptingObjectPtr value,
                       bool broadcast);
// The component search with the request's flags; includeInactive and
// firstOnly as named, the other flags as given.
ScriptingObjectPtr SearchComponents(Orvix::GameObject& gameObject, ScriptingObjectPtr type,
                                    ScriptingObjectPtr resultList, bool useSearchTypeAsArrayType,
                                    bool recursive, bool includeInactive, bool searchParents,
                                    bool firstOnly);
