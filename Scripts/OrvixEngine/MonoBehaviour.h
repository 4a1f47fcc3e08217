// OrvixEngine.MonoBehaviour: the base of every script component class. A
// class deriving from it is a behaviour script (script kind 0). Its members
// give script code delayed invokes, coroutines, a log shortcut and the
// GUI-layout flag; every check of their arguments is made by the engine.
// Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/MessageMethods.h"

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine
{
struct Coroutine;

struct MonoBehaviour : Behaviour
{
    // Delayed calls of a method of this behaviour by name.
    void Invoke(System::String* methodName, float time);
    void InvokeRepeating(System::String* methodName, float time, float repeatRate);
    // Every invoke of this behaviour, one-time and repeating.
    void CancelInvoke();
    void Internal_CancelInvokeAll();
    void CancelInvoke(System::String* methodName);

    // Null when the coroutine finished at once or could not start.
    Coroutine* StartCoroutine(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine_Auto(System::Collections::IEnumerator* routine);
    Coroutine* StartCoroutine(System::String* methodName, System::Object* value);
    Coroutine* StartCoroutine(System::String* methodName);
    void StopCoroutine(System::String* methodName);
    void StopCoroutine(System::Collections::IEnumerator* routine);
    void StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine);
    void StopCoroutine(Coroutine* coroutine);
    void StopCoroutine_Auto(Coroutine* coroutine);
    void StopAllCoroutines();

    // Debug.Log at the plain level, without a context object.
    static void print(System::Object* message);
    void set_useGUILayout(bool value);
};
} // namespace OrvixEngine
