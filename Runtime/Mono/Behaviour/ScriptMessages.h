// Messages by name: a method called by name on the script components of one
// GameObject (SendMessage) or of a whole Transform subtree (BroadcastMessage),
// with one optional argument converted to the method's parameter. The same
// call path runs Start and StartCoroutine by name: a method reached here that
// returns an enumerator becomes a coroutine. Main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoBehaviour;
class Object;
struct Coroutine;
namespace Orvix
{
class GameObject;
}

// Calls the named instance method (any parameter count, base classes
// searched) on every script component of an active GameObject, disabled
// ones included, in component order; the component count is read again after
// each call, and a call that destroyed the GameObject ends the walk. True
// when some script had the method. Nothing is reported when none had it.
bool SendMessageImpl(Orvix::GameObject& gameObject, const char* methodName,
                     ScriptingObjectPtr argument);
// SendMessageImpl on the GameObject, then on each child's subtree in child
// order (children destroyed on the way are skipped). True when a receiver
// was found anywhere.
bool BroadcastMessageImpl(Orvix::GameObject& gameObject, const char* methodName,
                          ScriptingObjectPtr argument);

// Calls the method on the behaviour's instance without logging exceptions.
// A method without parameters ignores the argument; one with a parameter
// gets the argument converted to it (numbers between int, float and double
// in new boxes), or else goes through SetupCoroutine.InvokeMember, which
// converts the way the runtime does. A null argument for a parameter, or a
// method with two or more, is reported and not called (null).
ScriptingObjectPtr CallMethodWithArgument(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                          ScriptingObjectPtr argument,
                                          ScriptingExceptionPtr& exception);
// CallMethodWithArgument, then a coroutine on an enumerator it returned (the
// record, or null). A raised exception is logged once, against the instance's
// object.
Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                      ScriptingObjectPtr argument);

// The registered object of the ID, else the one loaded for it; null when none.
Object* ObjectForInstanceID(InstanceID instanceID);
