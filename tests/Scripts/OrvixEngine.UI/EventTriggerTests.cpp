// The event trigger on a game object, reached through the routing as the
// input modules reach it: bindings made by code whose callbacks log, the id
// each receiver operation passes, and what stored data and old callers see.
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine.UI/Events/EventTrigger.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UITriggerTests
{
using namespace OrvixEngine::UI;
using Binding = EventTrigger::Binding;
using Ids = std::vector<std::int32_t>;

// The labels the bindings' callbacks log, in call order.
std::vector<std::int32_t> s_Calls;

// The single constructor argument is null, so these records carry no event system. The callbacks
// bound here ignore the record they are given, apart from passing it on to the base operation.
template <class R> R* NewRecord()
{
    return ScriptNew<R>(nullptr);
}

// A trigger subclass that logs -1 for a click before its bindings run.
struct NotingTrigger : EventTrigger
{
    void Ctor() { EventTrigger::Ctor(); }
    void OnPointerClicked_Impl(PointerEventInfo* record)
    {
        // The label goes in before the base call, so the log shows -1 ahead of any binding's
        // label. With the two lines swapped, the routing test would see 4, -1.
        s_Calls.push_back(-1);
        // The bindings run inside the base operation; without this call the log would hold -1
        // alone.
        EventTrigger::OnPointerClicked_Impl(record);
    }
};

ORVIX_SCRIPT_CLASS_NAMED(NotingTrigger, "BehaviourTests.dll", "BehaviourTests", "UINotingTrigger")
{
    builder.Parent<EventTrigger>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(OnPointerClicked);
}

class UIEventTrigger : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // The log is a namespace variable that outlives the fixture, so labels left by an earlier
        // test would otherwise show up in the next one's expectations.
        s_Calls.clear();
        m_Object = Make("trigger");
        m_Trigger = AddTrigger<EventTrigger>(m_Object);
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_Trigger
        // without checking it again.
        ASSERT_NE(nullptr, m_Trigger);
    }

    // Goes through the native object behind the wrapper: the script component is added there, and
    // its script instance is handed back as T. Gives null when the component could not be added,
    // so callers must check.
    template <class T> static T* AddTrigger(OrvixEngine::GameObject* owner)
    {
        auto* script =
            AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr), ScriptClassOf<T>());
        return script == nullptr ? nullptr : WrapperOf<T>(script);
    }

    // A binding of that id whose callback logs the label.
    Binding* Bind(TriggerEventId id, std::int32_t label) { return Bind(m_Trigger, id, label); }
    // Takes the trigger explicitly so that a test can bind on one other than m_Trigger. Bindings
    // are appended, so the order of Bind calls is the order of the list. The first call also
    // creates the list, because get_triggers makes it on first read.
    static Binding* Bind(EventTrigger* trigger, TriggerEventId id, std::int32_t label)
    {
        auto* binding = ScriptNew<Binding>();
        binding->eventId = id;
        // The label is captured by value because the callback runs long after this call has
        // returned.
        binding->callback->AddListener(ScriptLambda<EventTrigger::BindingEvent::Callback>(
            [label](BaseEventInfo*) { s_Calls.push_back(label); }));
        trigger->get_triggers()->Add(binding);
        return binding;
    }

    OrvixEngine::GameObject* m_Object = nullptr;
    EventTrigger* m_Trigger = nullptr;
};

TEST_F(UIEventTrigger, BindingsOfOneIdAreAllInvokedInListOrder)
{
    Bind(TriggerEventId::PointerClicked, 1);
    Bind(TriggerEventId::PointerPressed, 2);
    Bind(TriggerEventId::PointerClicked, 3);
    auto* record = NewRecord<PointerEventInfo>();

    EXPECT_TRUE(EventRouting::Send(m_Object, record, EventRouting::get_pointerClickedInvoker()));
    EXPECT_EQ((Ids{1, 3}), s_Calls);
    // Emptied between sends so that each expectation covers one send only.
    s_Calls.clear();
    EXPECT_TRUE(EventRouting::Send(m_Object, record, EventRouting::get_pointerPressedInvoker()));
    EXPECT_EQ(Ids{2}, s_Calls);
    s_Calls.clear();
    EXPECT_TRUE(EventRouting::Send(m_Object, record, EventRouting::get_pointerReleasedInvoker()))
        << "it receives every kind, bound or not";
    EXPECT_EQ(Ids{}, s_Calls);
}

TEST_F(UIEventTrigger, ReceiverOperationsPassTheirIdsInDeclaredOrder)
{
    // Each binding's label equals its id, so the log reads directly as the ids the operations
    // passed.
    for (std::int32_t id = 0; id <= 16; ++id)
        Bind(static_cast<TriggerEventId>(id), id);
    auto* pointer = NewRecord<PointerEventInfo>();
    auto* axis = NewRecord<AxisEventInfo>();

    using System::Reflection::BindingFlags;
    // DeclaredOnly leaves out inherited methods, and the name check below drops accessors such as
    // get_delegates.
    ScriptArray<System::Reflection::MethodInfo*>* methods =
        ScriptTypeObjectOf<EventTrigger>()->GetMethods(
            BindingFlags::DeclaredOnly | BindingFlags::Instance | BindingFlags::Public);
    std::vector<std::string> operations;
    for (std::int32_t i = 0; i < methods->Length(); ++i)
    {
        System::Reflection::MethodInfo* method = methods->At(i);
        const std::string name = ScriptStringToUTF8(method->get_Name());
        // A search limited to position 0 is a prefix test: it matches "OnMoved" but not a name
        // with "On" further in.
        if (name.rfind("On", 0) != 0)
            continue;
        operations.push_back(name);
        auto* args = ScriptArrayNew<System::Object*>(1);
        // OnMoved is the one operation given the axis record; the others get the pointer record.
        args->At(0) = name == "OnMoved" ? static_cast<System::Object*>(axis) : pointer;
        method->Invoke(m_Trigger, args);
    }
    ASSERT_EQ(17u, operations.size());
    EXPECT_EQ("OnPointerClicked", operations[6]) << "id 4 names PointerClicked";
    // The log follows the order of the methods, not of the ids: the third and fourth operations
    // pass 5 and 6, and only then come 2, 3 and 4. Moving a method or changing the id it passes
    // breaks this line.
    EXPECT_EQ((Ids{0, 1, 5, 6, 2, 3, 4, 9, 10, 7, 11, 8, 12, 13, 14, 15, 16}), s_Calls);
}

TEST_F(UIEventTrigger, TheRoutingCallsAnOverriddenOperation)
{
    OrvixEngine::GameObject* holder = Make("noting trigger");
    auto* noting = AddTrigger<NotingTrigger>(holder);
    ASSERT_NE(nullptr, noting);
    Bind(noting, TriggerEventId::PointerClicked, 4);
    EXPECT_TRUE(EventRouting::Send(holder, NewRecord<PointerEventInfo>(),
                                   EventRouting::get_pointerClickedInvoker()));
    EXPECT_EQ((Ids{-1, 4}), s_Calls);
}

TEST_F(UIEventTrigger, ANewBindingHoldsPointerClickedAndTriggersIsMadeOnFirstRead)
{
    auto* binding = ScriptNew<Binding>();
    EXPECT_EQ(TriggerEventId::PointerClicked, binding->eventId);
    EXPECT_EQ(4, static_cast<std::int32_t>(binding->eventId));
    EXPECT_NE(nullptr, binding->callback);

    // Must come before any get_triggers or Bind call, since either would create the list. SetUp
    // does neither.
    EXPECT_EQ(nullptr, m_Trigger->bindings);
    EventTrigger::BindingList* made = m_Trigger->get_triggers();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, made->get_Count());
    EXPECT_EQ(made, m_Trigger->get_delegates()) << "the former name reads the same list";
    auto* replacement = ScriptNew<EventTrigger::BindingList>();
    // Comparing pointers afterwards shows that the setter keeps the given list itself, not a copy.
    m_Trigger->set_delegates(replacement);
    EXPECT_EQ(replacement, m_Trigger->get_triggers());
}

TEST_F(UIEventTrigger, ACallbackThatRemovesBindingsEndsTheWalkWithARangeErrorThatSendLogs)
{
    Binding* first = Bind(TriggerEventId::PointerClicked, 1);
    Bind(TriggerEventId::PointerClicked, 2);
    // Added after the logging listener, so 1 is logged before the list is emptied. The walk then
    // goes on to index 1 of an empty list, which raises the range error, and 2 is never logged.
    first->callback->AddListener(ScriptLambda<EventTrigger::BindingEvent::Callback>(
        [trigger = m_Trigger](BaseEventInfo*) { trigger->get_triggers()->Clear(); }));

    ReportCapture reports;
    // The result is still true: the exception ends up in the reports instead of reaching the
    // caller.
    EXPECT_TRUE(EventRouting::Send(m_Object, NewRecord<PointerEventInfo>(),
                                   EventRouting::get_pointerClickedInvoker()));
    EXPECT_EQ(Ids{1}, s_Calls);
    ASSERT_EQ(1u, reports.Messages().size());
    EXPECT_NE(std::string::npos, reports.Messages()[0].find("ArgumentOutOfRangeException"))
        << reports.Messages()[0];
}

TEST_F(UIEventTrigger, StoredDataNamesAndTheMenuPath)
{
    System::Type* type = ScriptTypeObjectOf<EventTrigger>();
    using System::Reflection::BindingFlags;
    System::Reflection::FieldInfo* field =
        type->GetField(ORVIX_STR("bindings"), BindingFlags::Instance | BindingFlags::NonPublic);
    ASSERT_NE(nullptr, field);
    ScriptArray<System::Object*>* formers = field->GetCustomAttributes(false);
    std::string former;
    // The field may carry other attributes, for which ScriptAs gives null. If none matches, former
    // stays empty and the check below fails.
    for (std::int32_t i = 0; i < formers->Length(); ++i)
        if (auto* attribute = ScriptAs<OrvixEngine::FormerlySerializedAsAttribute>(formers->At(i)))
            former = ScriptStringToUTF8(attribute->m_OldName);
    EXPECT_EQ("delegates", former);

    System::Reflection::MethodInfo* oldAccessor = type->GetMethod(ORVIX_STR("get_delegates"));
    ASSERT_NE(nullptr, oldAccessor);
    ScriptArray<System::Object*>* deprecations = oldAccessor->GetCustomAttributes(false);
    // Exactly one attribute is required, so the cast of element 0 below cannot meet a different
    // one.
    ASSERT_EQ(1, deprecations->Length());
    EXPECT_EQ("Please use triggers instead (OrvixUpgradable) -> triggers",
              ScriptStringToUTF8(
                  ScriptCast<System::ObsoleteAttribute>(deprecations->At(0))->get_Message()));

    // This lookup filters by attribute type, so the count of one covers menu attributes only and
    // others on the class do not disturb it.
    ScriptArray<System::Object*>* menus =
        type->GetCustomAttributes(ScriptTypeObjectOf<OrvixEngine::ComponentMenuAttribute>(), false);
    ASSERT_EQ(1, menus->Length());
    EXPECT_EQ("Event/Event Trigger",
              ScriptStringToUTF8(
                  ScriptCast<OrvixEngine::ComponentMenuAttribute>(menus->At(0))->m_MenuPath));
}
} // namespace UITriggerTests
