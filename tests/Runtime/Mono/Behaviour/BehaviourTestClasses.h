// The script classes of the script component and coroutine tests (image
// "BehaviourTests.dll", namespace BehaviourTests). Their callbacks append to
// the test log (BehaviourTestSupport.h).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "Scripts/OrvixEngine/StateMachineBehaviour.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cstdint>
#include <initializer_list>

namespace BehaviourTests
{
// An iterator that logs "<name> step <n>" on each step, yields the n-th
// value of its array (the end after the last), and raises on step m_ThrowAt.
struct StepIterator : ScriptIterator
{
    System::String* m_Name;
    ScriptArray<System::Object*>* m_Values;
    std::int32_t m_Index;
    std::int32_t m_ThrowAt;

    bool MoveNext_Impl();
};
StepIterator* MakeSteps(const char* name, std::initializer_list<System::Object*> values,
                        std::int32_t throwAt = -1);

// Logs every callback; the static switches make it misbehave.
struct Recorder : OrvixEngine::MonoBehaviour
{
    static inline bool s_DestroyInAwake = false;
    static inline bool s_ThrowInAwake = false;

    void Awake();
    void OnEnable();
    void Start();
    void Update();
    void FixedUpdate();
    void LateUpdate();
    void OnDisable();
    void OnDestroy();
};

// Start is a coroutine: logs, then yields null twice.
struct CoroutineStart : OrvixEngine::MonoBehaviour
{
    System::Collections::IEnumerator* Start();
    void Update();
};

struct Target : System::Object
{
};
struct OtherTarget : System::Object
{
};

// Engine messages: OnBecameVisible (any behaviour), OnPreRender (enabled
// behaviours only), OnJointBreak returning an enumerator, and
// OnControllerColliderHit taking a Target.
struct Receiver : OrvixEngine::MonoBehaviour
{
    void OnBecameVisible();
    void OnPreRender();
    System::Collections::IEnumerator* OnJointBreak(float force);
    void OnControllerColliderHit(Target* target);
};

// A script object (kind 1).
struct DataObject : OrvixEngine::ScriptableObject
{
    void Awake();
    void OnEnable();
    void OnDisable();
    void OnDestroy();
};

// A StateMachineBehaviour not shared between animators.
struct StateTemplate : OrvixEngine::StateMachineBehaviour
{
    void Awake();
    void OnEnable();
};

enum class Level : std::int32_t
{
    Low,
    High,
};

// Receives messages and invokes by name: each method logs its name, the
// name of its GameObject and what it received.
struct Messenger : OrvixEngine::MonoBehaviour
{
    // Ping destroys its own GameObject when it has this name.
    static inline const char* s_DestroyOwnerNamed = nullptr;

    void Ping();
    void TakeInt(std::int32_t value);
    void TakeFloat(float value);
    void TakeDouble(double value);
    void TakeShort(std::int16_t value);
    void TakeLevel(Level value);
    void TakeString(System::String* text);
    void TakeTarget(Target* target);
    void TakeObject(System::Object* value);
    void TakeTwo(std::int32_t first, std::int32_t second);
    System::Collections::IEnumerator* Steps();
    void Throw();
    static void StaticPing();
};
struct DerivedMessenger : Messenger
{
};

struct IMarked : System::Object
{
    ORVIX_INTERFACE_METHOD(Mark, void())
};
// Implements IMarked.
struct Marked : OrvixEngine::MonoBehaviour
{
    void Mark();
};

// Draws through the camera side: logs OnRenderObject and OnRenderImage (its
// textures as System.Object until the texture API lands).
struct Painter : OrvixEngine::MonoBehaviour
{
    void OnRenderObject();
    void OnRenderImage(System::Object* source, System::Object* destination);
};

// Hosts coroutines; Named() is started by name.
struct Host : OrvixEngine::MonoBehaviour
{
    System::Collections::IEnumerator* Named();
};
} // namespace BehaviourTests
