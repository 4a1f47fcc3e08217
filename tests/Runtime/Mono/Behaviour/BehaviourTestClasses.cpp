/*
 * Script classes whose callbacks write to the shared test log, followed by the registration that
 * describes them to the scripting runtime. Simple callbacks log their own name, while Messenger
 * and Painter mostly add the name of the object they sit on. Coroutine methods return a
 * StepIterator, which logs again as it is advanced. AppendScriptLog adds the current phase to each
 * line, so a test can read both the order of the calls and when in the frame they came.
 */
#include "BehaviourTestClasses.h"

#include "BehaviourTestSupport.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

#include <string>

namespace
{
void LogCall(const char* what)
{
    AppendScriptLog(what);
}
} // namespace

// Logs a step before deciding how it ends, so the raising step and the final, empty one leave a
// line too. With two values, three calls log steps 0, 1 and 2 and return true, true, false. Later
// calls see state -1 and return false without logging.
bool BehaviourTests::StepIterator::MoveNext_Impl()
{
    if (m_State == -1)
        return false;
    m_State = 1;
    AppendScriptLog(ScriptStringToUTF8(m_Name) + " step " + std::to_string(m_Index));
    // Tested ahead of the end check, so m_ThrowAt may equal the number of values, to raise where
    // the iterator would have finished. m_Index has not moved yet at this point.
    if (m_Index == m_ThrowAt)
        ScriptRaise<System::InvalidOperationException>("step failed");
    if (m_Index >= ScriptNullCheck(m_Values)->Length())
    {
        ++m_Index;
        m_State = -1;
        ClearCurrent();
        return false;
    }
    SetCurrent(m_Values->At(m_Index));
    ++m_Index;
    return true;
}

BehaviourTests::StepIterator* BehaviourTests::MakeSteps(const char* name,
                                                        std::initializer_list<System::Object*> values,
                                                        std::int32_t throwAt)
{
    // m_State and m_Index are not set here, so the sequence relies on a new script object starting
    // with both at zero. The default throwAt of -1 then never matches, as the index only counts
    // up.
    auto* steps = ScriptNew<StepIterator>();
    steps->m_Name = ScriptStringNew(name);
    steps->m_Values = ScriptArrayNew<System::Object*>(static_cast<std::int64_t>(values.size()));
    std::int32_t index = 0;
    for (System::Object* value : values)
        steps->m_Values->At(index++) = value;
    steps->m_ThrowAt = throwAt;
    return steps;
}

// The line is logged before the switches act, so an Awake that fails is still seen. If both
// switches are set, the raise comes first and the destruction is not reached.
void BehaviourTests::Recorder::Awake()
{
    LogCall("Awake");
    if (s_ThrowInAwake)
        ScriptRaise<System::InvalidOperationException>("awake failed");
    if (s_DestroyInAwake)
        DestroyObjectChecked(static_cast<::Object*>(m_CachedPtr));
}
void BehaviourTests::Recorder::OnEnable() { LogCall("OnEnable"); }
void BehaviourTests::Recorder::Start() { LogCall("Start"); }
void BehaviourTests::Recorder::Update() { LogCall("Update"); }
void BehaviourTests::Recorder::FixedUpdate() { LogCall("FixedUpdate"); }
void BehaviourTests::Recorder::LateUpdate() { LogCall("LateUpdate"); }
void BehaviourTests::Recorder::OnDisable() { LogCall("OnDisable"); }
void BehaviourTests::Recorder::OnDestroy() { LogCall("OnDestroy"); }

System::Collections::IEnumerator* BehaviourTests::CoroutineStart::Start()
{
    LogCall("Start");
    // The cast only changes the pointer's type; the caller gets the StepIterator itself. Its steps
    // are logged as it is advanced, so "Start" comes before "start step 0".
    return reinterpret_cast<System::Collections::IEnumerator*>(
        MakeSteps("start", {nullptr, nullptr}));
}
void BehaviourTests::CoroutineStart::Update() { LogCall("Update"); }

void BehaviourTests::Receiver::OnBecameVisible() { LogCall("OnBecameVisible"); }
void BehaviourTests::Receiver::OnPreRender() { LogCall("OnPreRender"); }
System::Collections::IEnumerator* BehaviourTests::Receiver::OnJointBreak(float)
{
    LogCall("OnJointBreak");
    return reinterpret_cast<System::Collections::IEnumerator*>(MakeSteps("joint", {nullptr}));
}
void BehaviourTests::Receiver::OnControllerColliderHit(Target*)
{
    LogCall("OnControllerColliderHit");
}

void BehaviourTests::DataObject::Awake() { LogCall("Awake"); }
void BehaviourTests::DataObject::OnEnable() { LogCall("OnEnable"); }
void BehaviourTests::DataObject::OnDisable() { LogCall("OnDisable"); }
void BehaviourTests::DataObject::OnDestroy() { LogCall("OnDestroy"); }

void BehaviourTests::StateTemplate::Awake() { LogCall("Awake"); }
void BehaviourTests::StateTemplate::OnEnable() { LogCall("OnEnable"); }

// Logs nothing itself: the first line comes from the iterator, as "named step 0".
System::Collections::IEnumerator* BehaviourTests::Host::Named()
{
    return reinterpret_cast<System::Collections::IEnumerator*>(
        MakeSteps("named", {nullptr, nullptr}));
}

namespace
{
// Builds lines such as "TakeInt Box 7". A script object without a native object is logged as "?".
// An empty value adds no trailing space, so TakeString with empty text leaves the same line as a
// call without a value.
void LogWithOwner(const char* what, const OrvixEngine::Object* self,
                  const std::string& value = "")
{
    const auto* native = static_cast<const ::Object*>(self->m_CachedPtr);
    std::string line = std::string(what) + " " + (native != nullptr ? native->GetName() : "?");
    if (!value.empty())
        line += " " + value;
    AppendScriptLog(line);
}
} // namespace

// Logs first, while the native object and its name are still there. The name is compared by its
// characters and not by pointer, and a null s_DestroyOwnerNamed turns the destruction off. The
// whole GameObject is destroyed, not just this component.
void BehaviourTests::Messenger::Ping()
{
    LogWithOwner("Ping", this);
    auto* component = dynamic_cast<Orvix::Component*>(static_cast<::Object*>(m_CachedPtr));
    if (s_DestroyOwnerNamed != nullptr && component != nullptr &&
        std::string(component->GetName()) == s_DestroyOwnerNamed)
        DestroyObjectChecked(component->GetGameObjectPtr());
}
void BehaviourTests::Messenger::TakeInt(std::int32_t value)
{
    LogWithOwner("TakeInt", this, std::to_string(value));
}
// std::to_string prints six decimals, so 1.5 is logged as 1.500000; TakeDouble gives the same
// form.
void BehaviourTests::Messenger::TakeFloat(float value)
{
    LogWithOwner("TakeFloat", this, std::to_string(value));
}
void BehaviourTests::Messenger::TakeDouble(double value)
{
    LogWithOwner("TakeDouble", this, std::to_string(value));
}
void BehaviourTests::Messenger::TakeShort(std::int16_t value)
{
    LogWithOwner("TakeShort", this, std::to_string(value));
}
// Logged as the number behind the enumerator: Low is 0, High is 1.
void BehaviourTests::Messenger::TakeLevel(Level value)
{
    LogWithOwner("TakeLevel", this, std::to_string(static_cast<int>(value)));
}
void BehaviourTests::Messenger::TakeString(System::String* text)
{
    LogWithOwner("TakeString", this, ScriptStringToUTF8(text));
}
void BehaviourTests::Messenger::TakeTarget(Target*) { LogWithOwner("TakeTarget", this); }
void BehaviourTests::Messenger::TakeObject(System::Object* value)
{
    LogWithOwner("TakeObject", this, value != nullptr ? "object" : "null");
}
void BehaviourTests::Messenger::TakeTwo(std::int32_t, std::int32_t)
{
    LogWithOwner("TakeTwo", this);
}
System::Collections::IEnumerator* BehaviourTests::Messenger::Steps()
{
    LogWithOwner("Steps", this);
    return reinterpret_cast<System::Collections::IEnumerator*>(MakeSteps("steps", {nullptr}));
}
void BehaviourTests::Messenger::Throw()
{
    LogWithOwner("Throw", this);
    ScriptRaise<System::InvalidOperationException>("thrown on purpose");
}
// A static method has no object whose name could be logged.
void BehaviourTests::Messenger::StaticPing() { AppendScriptLog("StaticPing"); }
void BehaviourTests::Marked::Mark() { LogCall("Mark"); }
void BehaviourTests::Painter::OnRenderObject() { LogWithOwner("OnRenderObject", this); }
void BehaviourTests::Painter::OnRenderImage(System::Object*, System::Object*)
{
    LogWithOwner("OnRenderImage", this);
}

namespace
{
// TestScriptClass looks classes up by this same image and namespace, so a change here must be made
// there as well.
constexpr const char* kImage = "BehaviourTests.dll";
constexpr const char* kNamespace = "BehaviourTests";

ORVIX_SCRIPT_CLASS(BehaviourTests::StepIterator, kImage, kNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(m_Name, m_Values, m_Index, m_ThrowAt);
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::Recorder, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Awake, OnEnable, Start, Update, FixedUpdate, LateUpdate, OnDisable, OnDestroy);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::CoroutineStart, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Start, Update);
}
// Neither class registers members, so Target and OtherTarget differ by type alone.
ORVIX_SCRIPT_CLASS(BehaviourTests::Target, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(BehaviourTests::OtherTarget, kImage, kNamespace) {}
ORVIX_SCRIPT_CLASS(BehaviourTests::Receiver, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnBecameVisible, OnPreRender, OnJointBreak, OnControllerColliderHit);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::DataObject, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::ScriptableObject>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Awake, OnEnable, OnDisable, OnDestroy);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::StateTemplate, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Awake, OnEnable);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::Level, kImage, kNamespace)
{
    ORVIX_ENUM_VALUES(Low, High);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::Messenger, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Ping, TakeInt, TakeFloat, TakeDouble, TakeShort, TakeLevel, TakeString,
                  TakeTarget, TakeObject, TakeTwo, Steps, Throw, StaticPing);
}
// Lists no methods of its own, so Ping and the others can be reached only through the parent
// class.
ORVIX_SCRIPT_CLASS(BehaviourTests::DerivedMessenger, kImage, kNamespace)
{
    builder.Parent<BehaviourTests::Messenger>();
    builder.Flags(kScriptTypeAttrPublic);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::IMarked, kImage, kNamespace)
{
    ORVIX_INTERFACE_METHODS(Mark);
}
// The C++ struct does not derive from IMarked; the Interface call below is what ties the two
// together.
ORVIX_SCRIPT_CLASS(BehaviourTests::Marked, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<BehaviourTests::IMarked>();
    ORVIX_METHODS(Mark);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::Painter, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnRenderObject, OnRenderImage);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::Host, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Named);
}
} // namespace
