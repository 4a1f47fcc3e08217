// Typed event routing over scene trees built in the test: recording script
// receivers of every kind (one can throw, one can start another walk up the
// hierarchy), a plain script component that receives nothing, and a
// transform whose wrapper receives clicks (a receiver that is no behaviour).
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace UIRoutingTests
{
using OrvixEngine::UI::AxisEventInfo;
using OrvixEngine::UI::BaseEventInfo;
using OrvixEngine::UI::EventRouting;
using OrvixEngine::UI::IPointerPressedReceiver;
using OrvixEngine::UI::PointerEventInfo;

// "<id>:<kind>" for every delivery, in order.
std::vector<std::string> s_Log;
// What the nested walk started by a receiver returned.
OrvixEngine::GameObject* s_NestedResult;

// Receives all seventeen kinds. Consumes what it gets; m_Throws makes it
// raise after logging; m_NestedRoot makes its PointerPressed start a walk up
// from that object (once).
struct RecordingReceiver : OrvixEngine::MonoBehaviour
{
    // Receiver sets this after attaching the script; it is the number in front of each log entry.
    // The two fields below are not set there, so tests that use them assign them on the returned
    // receiver.
    std::int32_t m_Id;
    bool m_Throws;
    OrvixEngine::GameObject* m_NestedRoot;

    void Ctor() {}
    // The entry is logged and the record consumed before the raise, so a delivery to a throwing
    // receiver still shows in s_Log.
    void Note(const char* kind, BaseEventInfo* record)
    {
        s_Log.push_back(std::to_string(m_Id) + ":" + kind);
        // A null record raises here, after the entry has been logged.
        ScriptNullCheck(record)->Consume();
        if (m_Throws)
            ScriptRaise<System::InvalidOperationException>("receiver broke");
    }

    void OnPointerEntered(PointerEventInfo* record) { Note("PointerEntered", record); }
    void OnPointerExited(PointerEventInfo* record) { Note("PointerExited", record); }
    void OnPointerPressed(PointerEventInfo* record)
    {
        Note("PointerPressed", record);
        if (OrvixEngine::GameObject* root = m_NestedRoot)
        {
            // Cleared before the walk starts, so a further press does not start another one. A
            // test that wants the nested walk again must set the field again.
            m_NestedRoot = nullptr;
            // The nested walk passes on the same record while the outer walk is still on the
            // stack, which is the case the pool test needs.
            s_NestedResult = EventRouting::SendUpHierarchy(
                root, record, EventRouting::get_pointerPressedInvoker());
        }
    }
    void OnPointerReleased(PointerEventInfo* record) { Note("PointerReleased", record); }
    void OnPointerClicked(PointerEventInfo* record) { Note("PointerClicked", record); }
    void OnDragCandidate(PointerEventInfo* record) { Note("DragCandidate", record); }
    void OnDragStarted(PointerEventInfo* record) { Note("DragStarted", record); }
    void OnDragged(PointerEventInfo* record) { Note("Dragged", record); }
    void OnDragEnded(PointerEventInfo* record) { Note("DragEnded", record); }
    void OnDropped(PointerEventInfo* record) { Note("Dropped", record); }
    void OnScrolled(PointerEventInfo* record) { Note("Scrolled", record); }
    void OnSelectionUpdate(BaseEventInfo* record) { Note("SelectionUpdate", record); }
    void OnSelected(BaseEventInfo* record) { Note("Selected", record); }
    void OnDeselected(BaseEventInfo* record) { Note("Deselected", record); }
    void OnMoved(AxisEventInfo* record) { Note("Moved", record); }
    void OnSubmitted(BaseEventInfo* record) { Note("Submitted", record); }
    void OnCancelled(BaseEventInfo* record) { Note("Cancelled", record); }
};

// A script component that receives nothing.
struct PlainScript : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
};

// A transform's wrapper that receives clicks: a receiver that is no behaviour.
struct ReceivingTransform : OrvixEngine::Transform
{
    // The record is neither read nor consumed, and the entry has the prefix "t" in place of a
    // number because this receiver has no m_Id.
    void OnPointerClicked(PointerEventInfo*) { s_Log.push_back("t:PointerClicked"); }
};

// The three classes below are registered under this image. The last string of each registration is
// the script name, which Receiver and Plain pass to TestScriptClass.
constexpr const char* kTestImage = "BehaviourTests.dll";

ORVIX_SCRIPT_CLASS_NAMED(RecordingReceiver, kTestImage, "BehaviourTests", "UIRoutingReceiver")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
// Adds one interface per event kind, its name built from the kind: PointerEntered gives
// IPointerEnteredReceiver.
#define UI_ROUTING_TEST_RECEIVES(Kind, kind, Record)                                               \
    builder.Interface<OrvixEngine::UI::I##Kind##Receiver>();
    ORVIX_UI_EVENT_KINDS(UI_ROUTING_TEST_RECEIVES)
#undef UI_ROUTING_TEST_RECEIVES
    ORVIX_FIELDS(m_Id, m_Throws, m_NestedRoot);
    ORVIX_CONSTRUCTOR();
    // Unlike the interfaces, which come from the list of kinds, these names are written out by
    // hand. A kind added to that list needs its operation declared and named here as well.
    ORVIX_METHODS(OnPointerEntered, OnPointerExited, OnPointerPressed, OnPointerReleased,
                  OnPointerClicked, OnDragCandidate, OnDragStarted, OnDragged, OnDragEnded,
                  OnDropped, OnScrolled, OnSelectionUpdate, OnSelected, OnDeselected, OnMoved,
                  OnSubmitted, OnCancelled);
}

// No interface is declared, so routing finds a script on the object but nothing on it that
// receives.
ORVIX_SCRIPT_CLASS_NAMED(PlainScript, kTestImage, "BehaviourTests", "UIRoutingPlain")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
}

// The parent is Transform and not MonoBehaviour, so this receiver has no enabled flag. It declares
// the click interface alone, which lets a test ask it for a kind it does not receive.
ORVIX_SCRIPT_CLASS_NAMED(ReceivingTransform, kTestImage, "BehaviourTests", "UIRoutingTransform")
{
    builder.Parent<OrvixEngine::Transform>();
    builder.Interface<OrvixEngine::UI::IPointerClickedReceiver>();
    ORVIX_METHODS(OnPointerClicked);
}

using namespace OrvixEngine::UI;
using OrvixEngine::GameObject;
using Log = std::vector<std::string>;

template <class R> R* NewRecord()
{
    // The record gets a null event system: routing hands it to the receivers and these tests never
    // ask it for its owner.
    return ScriptNew<R>(nullptr);
}

// Keeps the shared log per test and wraps the two ways of sending: Click delivers to one object,
// PressUp walks from an object towards its root.
class UIEventRouting : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // Both are globals that outlast a test, so entries of an earlier one would otherwise show
        // up in the next.
        s_Log.clear();
        s_NestedResult = nullptr;
    }

    static Orvix::GameObject& Native(GameObject* gameObject)
    {
        // Reads the native pointer kept by the script object, so it may be called only while the
        // native object is alive.
        return *static_cast<Orvix::GameObject*>(gameObject->m_CachedPtr);
    }
    // Attaches the script to the native object and then fetches its script side, the
    // RecordingReceiver whose fields can be set. It is returned so that a test can go on to set
    // m_Throws or m_NestedRoot.
    static RecordingReceiver* Receiver(GameObject* owner, std::int32_t id, bool enabled = true)
    {
        auto* script = AddTestScript(Native(owner), TestScriptClass("UIRoutingReceiver"));
        EXPECT_NE(nullptr, script);
        auto* receiver = WrapperOf<RecordingReceiver>(script);
        receiver->m_Id = id;
        receiver->set_enabled(enabled);
        return receiver;
    }
    static void Plain(GameObject* owner)
    {
        EXPECT_NE(nullptr, AddTestScript(Native(owner), TestScriptClass("UIRoutingPlain")));
    }
    // The default argument is evaluated at each call, so every such click gets a new record that
    // nothing has consumed yet.
    static bool Click(GameObject* target, BaseEventInfo* record = NewRecord<PointerEventInfo>())
    {
        return EventRouting::Send(target, record, EventRouting::get_pointerClickedInvoker());
    }
    // Returns the object whose receiver got the press, or null when the walk reached the root
    // without finding one.
    static GameObject* PressUp(GameObject* root)
    {
        return EventRouting::SendUpHierarchy(root, NewRecord<PointerEventInfo>(),
                                             EventRouting::get_pointerPressedInvoker());
    }
};

TEST_F(UIEventRouting, EveryInvokerCallsItsOwnKindsOperation)
{
    GameObject* target = Make("target");
    Receiver(target, 1);
    auto* pointer = NewRecord<PointerEventInfo>();
    auto* axis = NewRecord<AxisEventInfo>();
    auto* plain = NewRecord<BaseEventInfo>();
    using ER = EventRouting;
    // Pairs each kind's name with a send through its invoker, using the record type that the kind
    // takes: pointer, axis or plain. The name must match what the receiver logs, since the
    // expected entry is built from it.
    const std::vector<std::pair<std::string, std::function<bool()>>> kinds = {
        {"PointerEntered",
         [&] { return ER::Send(target, pointer, ER::get_pointerEnteredInvoker()); }},
        {"PointerExited",
         [&] { return ER::Send(target, pointer, ER::get_pointerExitedInvoker()); }},
        {"PointerPressed",
         [&] { return ER::Send(target, pointer, ER::get_pointerPressedInvoker()); }},
        {"PointerReleased",
         [&] { return ER::Send(target, pointer, ER::get_pointerReleasedInvoker()); }},
        {"PointerClicked",
         [&] { return ER::Send(target, pointer, ER::get_pointerClickedInvoker()); }},
        {"DragCandidate",
         [&] { return ER::Send(target, pointer, ER::get_dragCandidateInvoker()); }},
        {"DragStarted", [&] { return ER::Send(target, pointer, ER::get_dragStartedInvoker()); }},
        {"Dragged", [&] { return ER::Send(target, pointer, ER::get_draggedInvoker()); }},
        {"DragEnded", [&] { return ER::Send(target, pointer, ER::get_dragEndedInvoker()); }},
        {"Dropped", [&] { return ER::Send(target, pointer, ER::get_droppedInvoker()); }},
        {"Scrolled", [&] { return ER::Send(target, pointer, ER::get_scrolledInvoker()); }},
        {"SelectionUpdate",
         [&] { return ER::Send(target, plain, ER::get_selectionUpdateInvoker()); }},
        {"Selected", [&] { return ER::Send(target, plain, ER::get_selectedInvoker()); }},
        {"Deselected", [&] { return ER::Send(target, plain, ER::get_deselectedInvoker()); }},
        {"Moved", [&] { return ER::Send(target, axis, ER::get_movedInvoker()); }},
        {"Submitted", [&] { return ER::Send(target, plain, ER::get_submittedInvoker()); }},
        {"Cancelled", [&] { return ER::Send(target, plain, ER::get_cancelledInvoker()); }},
    };
    ReportCapture reports;
    // The log is emptied before each send and must then hold exactly one entry, so an invoker
    // wired to another kind's operation fails under its own name. The records are reused although
    // the first delivery consumed them, as a consumed record is still delivered.
    for (const auto& [kind, send] : kinds)
    {
        s_Log.clear();
        EXPECT_TRUE(send()) << kind;
        EXPECT_EQ(Log{"1:" + kind}, s_Log) << kind;
    }
    // A receiver's exception is reported and not passed to the sender, so an empty report shows
    // that none was hidden.
    EXPECT_TRUE(reports.Messages().empty());
    // Comparing the getter with itself checks that both calls return the same invoker object.
    EXPECT_EQ(ER::get_pointerClickedInvoker(), ER::get_pointerClickedInvoker()) << "made once";
}

TEST_F(UIEventRouting, EveryActiveReceiverOnTheObjectIsCalledInComponentOrderEvenAfterAConsume)
{
    GameObject* target = Make("target");
    // The order of attaching is the component order: an active receiver, a script that does not
    // receive, a disabled receiver and another active one. Receiver 1 consumes the record, so the
    // entry of 3 shows that this does not end the delivery.
    Receiver(target, 1);
    Plain(target);
    Receiver(target, 2, false);
    Receiver(target, 3);
    auto* record = NewRecord<PointerEventInfo>();
    EXPECT_TRUE(Click(target, record));
    EXPECT_EQ((Log{"1:PointerClicked", "3:PointerClicked"}), s_Log)
        << "the disabled one is skipped";
    EXPECT_TRUE(record->get_consumed());
}

TEST_F(UIEventRouting, NullDestroyedInactiveAndDisabledTargetsHaveNoReceivers)
{
    GameObject* disabledOnly = Make("disabled");
    Receiver(disabledOnly, 1, false);
    // The receiver below is itself enabled; it is the inactive parent that keeps it from
    // receiving.
    GameObject* hiddenParent = Make("hidden parent", nullptr, false);
    GameObject* underInactive = Make("under inactive", hiddenParent->get_transform());
    Receiver(underInactive, 2);
    GameObject* destroyed = Make("destroyed");
    Receiver(destroyed, 3);
    // Destroys the native object while the script reference stays non-null. The conversion checked
    // next is what tells such a reference from a living one, so routing cannot rely on a plain
    // null comparison.
    DestroyObjectChecked(&Native(destroyed));
    ASSERT_FALSE(OrvixEngine::Object::op_Implicit(destroyed));
    GameObject* plainOnly = Make("plain");
    Plain(plainOnly);

    const std::vector<std::pair<const char*, GameObject*>> targets = {
        {"null", nullptr},
        {"destroyed", destroyed},
        {"disabled receiver", disabledOnly},
        {"inactive in the hierarchy", underInactive},
        {"no receiver", plainOnly},
    };
    // Each target goes through all four entry points. They must answer with false or null and not
    // raise, even for the null and the destroyed object.
    for (const auto& [what, target] : targets)
    {
        EXPECT_FALSE(Click(target)) << what;
        EXPECT_FALSE(EventRouting::HasReceiver<IPointerClickedReceiver>(target)) << what;
        EXPECT_EQ(nullptr, EventRouting::FindReceiver<IPointerClickedReceiver>(target)) << what;
        EXPECT_EQ(nullptr, PressUp(target)) << what;
    }
    EXPECT_EQ(Log{}, s_Log);
}

TEST_F(UIEventRouting, AReceiverThatIsNoBehaviourIsAlwaysActive)
{
    Orvix::GameObject* native = CreateTestGameObject("with receiving transform", true);
    ASSERT_NE(nullptr, native);
    // Ties a ReceivingTransform to the native transform as its script side, so the object's own
    // transform becomes a receiver without any script being added.
    auto* transform = static_cast<OrvixEngine::Component*>(
        ConnectScriptingWrapper(ScriptNew<ReceivingTransform>(), native->GetTransform()));
    GameObject* target = transform->get_gameObject();
    Receiver(target, 1);

    // A transform cannot be disabled, so implementing the interface is enough for it to count as
    // active.
    EXPECT_TRUE(EventRouting::IsReceiverActive<IPointerClickedReceiver>(transform));
    EXPECT_FALSE(EventRouting::IsReceiverActive<IPointerPressedReceiver>(transform))
        << "not its kind";
    EXPECT_FALSE(EventRouting::IsReceiverActive<IPointerClickedReceiver>(nullptr));
    EXPECT_TRUE(Click(target));
    // The transform comes before the added script in component order, so its entry is first.
    EXPECT_EQ((Log{"t:PointerClicked", "1:PointerClicked"}), s_Log);
}

TEST_F(UIEventRouting, AThrowingReceiverIsLoggedAndTheOthersAndTheWalkGoOn)
{
    GameObject* parent = Make("parent");
    // This receiver would log a "9:" entry if the walk went on past the target.
    Receiver(parent, 9);
    GameObject* target = Make("target", parent->get_transform());
    // The throwing receiver is attached first, so the entry of receiver 2 shows that delivery goes
    // on after the exception.
    Receiver(target, 1)->m_Throws = true;
    Receiver(target, 2);

    ReportCapture reports;
    // The exception ends up in the report and does not reach the caller, and the send still
    // answers true.
    EXPECT_TRUE(Click(target));
    EXPECT_EQ((Log{"1:PointerClicked", "2:PointerClicked"}), s_Log);
    ASSERT_EQ(1u, reports.Messages().size());
    EXPECT_NE(std::string::npos, reports.Messages()[0].find("receiver broke"));

    s_Log.clear();
    EXPECT_EQ(target, PressUp(target)) << "a receiver that threw still received";
    EXPECT_EQ((Log{"1:PointerPressed", "2:PointerPressed"}), s_Log) << "the parent gets nothing";
    // The count runs on: one report came from the click and one from the walk.
    EXPECT_EQ(2u, reports.Messages().size());
}

// Each case sends a record to a kind that may expect another type, and checks the receiver's log
// and the reported text together.
TEST_F(UIEventRouting, ARecordOfTheWrongTypeIsRefusedNamingBothTypes)
{
    GameObject* target = Make("target");
    Receiver(target, 1);
    struct Case
    {
        const char* what;
        std::function<bool()> send;
        // For a refused record, the type name that the message must give as the one the kind
        // wanted.
        const char* expected; // "" when the receiver gets it
        const char* actual;
    };
    const std::vector<Case> cases = {
        {"plain record to a pointer kind",
         [&] { return Click(target, NewRecord<BaseEventInfo>()); }, "PointerEventInfo",
         "BaseEventInfo"},
        {"pointer record to the axis kind",
         [&]
         {
             return EventRouting::Send(target, NewRecord<PointerEventInfo>(),
                                       EventRouting::get_movedInvoker());
         },
         "AxisEventInfo", "PointerEventInfo"},
        {"axis record to a plain kind (any record passes)",
         [&]
         {
             // An AxisEventInfo is a BaseEventInfo, which is all this kind asks for, so it is
             // delivered and nothing is reported.
             return EventRouting::Send(target, NewRecord<AxisEventInfo>(),
                                       EventRouting::get_selectedInvoker());
         },
         "", ""},
    };
    for (const Case& c : cases)
    {
        s_Log.clear();
        // A new capture for each case, so the single message expected below belongs to this case.
        ReportCapture reports;
        // The result tells whether the object had an active receiver and not whether its operation
        // ran, so it is true for refused records too.
        EXPECT_TRUE(c.send()) << c.what << ": the receiver existed";
        if (*c.expected == '\0')
        {
            EXPECT_EQ(1u, s_Log.size()) << c.what;
            EXPECT_TRUE(reports.Messages().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(Log{}, s_Log) << c.what << ": the receiver is not called";
        ASSERT_EQ(1u, reports.Messages().size()) << c.what;
        const std::string& message = reports.Messages()[0];
        EXPECT_NE(std::string::npos, message.find("ArgumentException")) << message;
        EXPECT_NE(std::string::npos, message.find(c.expected)) << message;
        EXPECT_NE(std::string::npos, message.find(c.actual)) << message;
    }
    EXPECT_EQ(
        "System.NullReferenceException",
        Raised([] { EventRouting::CheckEventData<PointerEventInfo>(nullptr); }).substr(0, 29));
}

TEST_F(UIEventRouting, SendUpHierarchyStopsAtTheNearestReceivingObject)
{
    // The tree is top(1) > parent(2 disabled, 3) > child with a script that does not receive.
    GameObject* top = Make("top");
    Receiver(top, 1);
    GameObject* parent = Make("parent", top->get_transform());
    Receiver(parent, 2, false);
    Receiver(parent, 3);
    GameObject* child = Make("child", parent->get_transform());
    Plain(child);

    // The child has no receiver, so the walk goes on to the parent. There the disabled 2 is
    // skipped and 3 takes the press, which ends the walk before the top.
    EXPECT_EQ(parent, PressUp(child));
    EXPECT_EQ(Log{"3:PointerPressed"}, s_Log) << "its ancestors get nothing";
    s_Log.clear();
    // The walk starts with the object it is given, so a root that receives is found at once.
    EXPECT_EQ(top, PressUp(top));
    EXPECT_EQ(Log{"1:PointerPressed"}, s_Log);

    // FindReceiver searches upwards in the same way and returns the object that has the receiver,
    // not the receiver itself.
    EXPECT_EQ(parent, EventRouting::FindReceiver<IPointerPressedReceiver>(child));
    EXPECT_EQ(top, EventRouting::FindReceiver<IPointerPressedReceiver>(top)) << "the root itself";
    EXPECT_EQ(nullptr, EventRouting::FindReceiver<IPointerPressedReceiver>(Make("alone")));
}

TEST_F(UIEventRouting, ANestedWalkLeavesTheOuterWalkIntactAndWarmPoolsStopGrowing)
{
    // top(1) > middle(2, starts a walk from otherLeaf) > leaf
    // otherTop(3) > otherLeaf
    GameObject* top = Make("top");
    Receiver(top, 1);
    GameObject* middle = Make("middle", top->get_transform());
    // Kept so that its m_NestedRoot can be set again before each round.
    RecordingReceiver* starter = Receiver(middle, 2);
    GameObject* leaf = Make("leaf", middle->get_transform());
    GameObject* otherTop = Make("other top");
    Receiver(otherTop, 3);
    GameObject* otherLeaf = Make("other leaf", otherTop->get_transform());

    // Counts the lists each pool has ever made, not those in use, so the numbers rise when a pool
    // has to make a new one because none is free.
    auto countsNow = []
    {
        return std::vector<std::int32_t>{
            EventRouting::receiverListPool->get_createdCount(),
            SharedListPool<OrvixEngine::Transform*>::s_ListPool->get_createdCount(),
            SharedListPool<OrvixEngine::Component*>::s_ListPool->get_createdCount()};
    };
    std::vector<std::int32_t> warm;
    for (int round = 0; round < 3; ++round)
    {
        s_Log.clear();
        // The receiver clears this field when it starts the nested walk, so without setting it
        // here rounds two and three would have no nested walk.
        starter->m_NestedRoot = otherLeaf;
        // The outer walk must still answer with middle, although a whole second walk ran inside
        // its delivery. If the two shared a list, the inner one would overwrite what the outer one
        // is still going through.
        EXPECT_EQ(middle, PressUp(leaf)) << round;
        EXPECT_EQ(otherTop, s_NestedResult) << round;
        // There is no "1:" entry: after the nested walk has ended at the other top, the outer one
        // still stops at middle.
        EXPECT_EQ((Log{"2:PointerPressed", "3:PointerPressed"}), s_Log) << round;
        // The first round may make lists, since the nested walk needs its own while the outer ones
        // are in use. Later rounds must manage with those, so a list that is not given back would
        // raise the counts.
        if (round == 0)
            warm = countsNow();
    }
    EXPECT_EQ(warm, countsNow()) << "no list is made once the pools are warm";
}

TEST_F(UIEventRouting, CollectingHelpersCheckTheirLists)
{
    EXPECT_NE(
        std::string::npos,
        Raised([&] { EventRouting::CollectReceivers<IPointerClickedReceiver>(Make("a"), nullptr); })
            .find("System.ArgumentNullException"));
    // The same call is made again because Raised gives just the text, while the parameter's name
    // has to be read from the exception object.
    try
    {
        EventRouting::CollectReceivers<IPointerClickedReceiver>(Make("b"), nullptr);
        // Reached when the call did not raise; without it the test would pass with the checks in
        // the handler never run.
        ADD_FAILURE() << "no raise";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The null exception is caught as its base class ArgumentException, which holds the
        // parameter's name.
        auto* argument = ScriptCatch<System::ArgumentException>(wrapper);
        ASSERT_NE(nullptr, argument);
        EXPECT_EQ("results", std::string(ScriptStringToUTF8(argument->m_ParamName)));
    }

    GameObject* top = Make("top");
    GameObject* child = Make("child", top->get_transform());
    auto* chain = ScriptNew<EventRouting::TransformList>();
    // An unrelated entry is put in first: the count of 2 below shows that the list is emptied
    // before the chain is written.
    chain->Add(Make("stale")->get_transform());
    EventRouting::CollectAncestorChain(child, chain);
    ASSERT_EQ(2, chain->get_Count());
    // The chain runs from the object itself up to its root, which is the order a walk up the
    // hierarchy needs.
    EXPECT_EQ(child->get_transform(), chain->get_Item(0));
    EXPECT_EQ(top->get_transform(), chain->get_Item(1));
    // A null object is no error here, but the list is still emptied, so a caller does not go on
    // with the previous chain.
    EventRouting::CollectAncestorChain(nullptr, chain);
    EXPECT_EQ(0, chain->get_Count());
}
} // namespace UIRoutingTests
