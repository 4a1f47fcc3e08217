// The probes, the region raycaster and the input world of the input module
// tests (see InputModuleTestSupport.h).
#include "tests/Scripts/OrvixEngine.UI/InputModuleTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"

#include <memory>

namespace UIInputTests
{
using OrvixEngine::GameObject;
using OrvixEngine::UI::AxisEventInfo;
using OrvixEngine::UI::BaseEventInfo;
using OrvixEngine::UI::PointerEventInfo;

namespace
{
// One log for all probes, in the order their methods were called, so a test can check the order of
// events across several objects.
std::vector<Received> s_Received;

// Screen rectangle with its low edges inside and its high edges outside. Where regions overlap,
// the one added first wins.
struct Region
{
    float x0, y0, x1, y1;
    GameObject* target;
};
// Static storage: the collector sees the targets.
constexpr int kMaxRegions = 8;
// A plain array rather than a std::vector, which would move the target pointers out of static
// storage into a heap block.
Region s_Regions[kMaxRegions];
int s_RegionCount = 0;
bool s_DragCandidateClearsThreshold = false;
// Compared with the bare kind, such as "Moved", so it applies to that event on whichever probe
// receives it. TearDown clears it.
std::string s_ConsumedKind;
} // namespace

void SetConsumedKind(const std::string& kind)
{
    s_ConsumedKind = kind;
}

void SetDragCandidateClearsThreshold(bool clears)
{
    s_DragCandidateClearsThreshold = clears;
}

// Gives the log itself, not a copy: tests empty it through this reference, and running a frame
// while iterating over it could invalidate the iterators.
std::vector<Received>& ReceivedEvents()
{
    return s_Received;
}

std::vector<std::string> EventNames()
{
    std::vector<std::string> names;
    for (const Received& event : s_Received)
        names.push_back(event.object + " " + event.kind);
    return names;
}

// A failed ASSERT_LT returns from this function only; the calling test goes on without the region.
// The ninth region fails, as the array holds eight.
void AddRegion(float x0, float y0, float x1, float y1, GameObject* target)
{
    ASSERT_LT(s_RegionCount, kMaxRegions);
    s_Regions[s_RegionCount++] = Region{x0, y0, x1, y1, target};
}

void ClearRegions()
{
    // Goes over the whole array, not just the entries in use, so that no old target pointer stays
    // behind in static storage.
    for (Region& region : s_Regions)
        region = Region{};
    s_RegionCount = 0;
}

// Every probe logs through here.
struct ProbeBase : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    // Turns a record of whatever type into one log entry. ScriptAs gives null when the record is
    // of another type, so the pointer or axis fields are filled only where they exist, and a plain
    // BaseEventInfo leaves them at zero.
    void Note(const char* kind, BaseEventInfo* record)
    {
        Received event{};
        event.object = ScriptStringToUTF8(get_gameObject()->get_name());
        event.kind = kind;
        event.frame = TestFrameIndex();
        event.pointerNumber = 0;
        if (auto* pointer = ScriptAs<PointerEventInfo>(record))
        {
            event.pointerNumber = pointer->get_pointerNumber();
            event.pressStreak = pointer->get_pressStreak();
            event.position = pointer->get_position();
            event.delta = pointer->get_delta();
        }
        if (auto* axis = ScriptAs<AxisEventInfo>(record))
        {
            event.move = axis->get_moveAmount();
            event.direction = static_cast<int>(axis->get_direction());
        }
        s_Received.push_back(event);
        // Consuming comes after logging, so a consumed event still appears in the log.
        if (event.kind == s_ConsumedKind)
            record->Consume();
    }
};

// Makes both the method name and the logged name from Kind, so the two can't differ:
// UI_PROBE_METHOD(Moved, AxisEventInfo) defines OnMoved, which logs "Moved". The registrations
// below must list the same method names.
#define UI_PROBE_METHOD(Kind, Record)                                                              \
    void On##Kind(OrvixEngine::UI::Record* record)                                                 \
    {                                                                                              \
        Note(#Kind, record);                                                                       \
    }

struct HoverProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    UI_PROBE_METHOD(PointerEntered, PointerEventInfo)
    UI_PROBE_METHOD(PointerExited, PointerEventInfo)
};
// Takes hover and press events together, so a test can check how they are ordered within one
// frame.
struct ButtonProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    UI_PROBE_METHOD(PointerEntered, PointerEventInfo)
    UI_PROBE_METHOD(PointerExited, PointerEventInfo)
    UI_PROBE_METHOD(PointerPressed, PointerEventInfo)
    UI_PROBE_METHOD(PointerReleased, PointerEventInfo)
    UI_PROBE_METHOD(PointerClicked, PointerEventInfo)
};
struct DragProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    // Written out instead of using the macro because it can also turn off the drag threshold for
    // this pointer, which has to happen before the drag starts.
    void OnDragCandidate(PointerEventInfo* record)
    {
        Note("DragCandidate", record);
        if (s_DragCandidateClearsThreshold)
            record->set_applyDragThreshold(false);
    }
    UI_PROBE_METHOD(DragStarted, PointerEventInfo)
    UI_PROBE_METHOD(Dragged, PointerEventInfo)
    UI_PROBE_METHOD(DragEnded, PointerEventInfo)
};
struct DropProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    UI_PROBE_METHOD(Dropped, PointerEventInfo)
};
struct ScrollProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    UI_PROBE_METHOD(Scrolled, PointerEventInfo)
};
// Takes what goes to the selected object. Only Moved carries an axis record, so only its log
// entries have a move amount and direction.
struct SelectProbe : ProbeBase
{
    void Ctor() { ProbeBase::Ctor(); }
    UI_PROBE_METHOD(Selected, BaseEventInfo)
    UI_PROBE_METHOD(Deselected, BaseEventInfo)
    UI_PROBE_METHOD(SelectionUpdate, BaseEventInfo)
    UI_PROBE_METHOD(Moved, AxisEventInfo)
    UI_PROBE_METHOD(Submitted, BaseEventInfo)
    UI_PROBE_METHOD(Cancelled, BaseEventInfo)
};
#undef UI_PROBE_METHOD

// Hits the target of the first region that holds the pointer.
struct RegionRaycaster : OrvixEngine::UI::RaycasterBase
{
    void Ctor() { RaycasterBase::Ctor(); }
    void Raycast_Impl(PointerEventInfo* pointer, EntryList* results)
    {
        const OrvixEngine::Vector2 at = pointer->get_position();
        for (int i = 0; i < s_RegionCount; ++i)
        {
            const Region& region = s_Regions[i];
            // With a region from 0 to 50, a pointer at x = 0 is inside and one at x = 50 is
            // outside, so regions that share an edge never both match.
            if (at.x < region.x0 || at.x >= region.x1 || at.y < region.y0 || at.y >= region.y1)
                continue;
            OrvixEngine::UI::RaycastEntry entry{};
            entry.target = region.target;
            entry.raycaster = this;
            // The list may already hold entries, so the index is the number of those before this
            // one.
            entry.index = static_cast<float>(results->get_Count());
            entry.screenPosition = at;
            results->Add(entry);
            return;
        }
    }
    // The regions are compared with screen positions directly, so no camera is needed.
    OrvixEngine::Camera* get_viewCamera_Impl() { return nullptr; }
};

namespace
{
constexpr const char* kTestImage = "BehaviourTests.dll";
constexpr const char* kTestNamespace = "BehaviourTests";

// Registered so that the probes below can name it as their parent; it is abstract, and tests
// attach only the derived probes.
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::ProbeBase, kTestImage, kTestNamespace, "UIInputProbeBase")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::HoverProbe, kTestImage, kTestNamespace, "UIInputHoverProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    // The interfaces declare which events the probe receives, and the method list below gives the
    // script runtime the handlers. A new event needs an entry in both.
    builder.Interface<OrvixEngine::UI::IPointerEnteredReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerExitedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnPointerEntered, OnPointerExited);
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::ButtonProbe, kTestImage, kTestNamespace,
                         "UIInputButtonProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IPointerEnteredReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerExitedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerPressedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerReleasedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerClickedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnPointerEntered, OnPointerExited, OnPointerPressed, OnPointerReleased,
                  OnPointerClicked);
}
// Has no press or hover interface, so a press on a child that has a Button probe is logged by that
// child while the drag events are logged here.
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::DragProbe, kTestImage, kTestNamespace, "UIInputDragProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IDragCandidateReceiver>();
    builder.Interface<OrvixEngine::UI::IDragStartedReceiver>();
    builder.Interface<OrvixEngine::UI::IDraggedReceiver>();
    builder.Interface<OrvixEngine::UI::IDragEndedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnDragCandidate, OnDragStarted, OnDragged, OnDragEnded);
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::DropProbe, kTestImage, kTestNamespace, "UIInputDropProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IDroppedReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnDropped);
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::ScrollProbe, kTestImage, kTestNamespace,
                         "UIInputScrollProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IScrolledReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnScrolled);
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::SelectProbe, kTestImage, kTestNamespace,
                         "UIInputSelectProbe")
{
    builder.Parent<ProbeBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::ISelectedReceiver>();
    builder.Interface<OrvixEngine::UI::IDeselectedReceiver>();
    builder.Interface<OrvixEngine::UI::ISelectionUpdateReceiver>();
    builder.Interface<OrvixEngine::UI::IMovedReceiver>();
    builder.Interface<OrvixEngine::UI::ISubmittedReceiver>();
    builder.Interface<OrvixEngine::UI::ICancelledReceiver>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnSelected, OnDeselected, OnSelectionUpdate, OnMoved, OnSubmitted, OnCancelled);
}
ORVIX_SCRIPT_CLASS_NAMED(UIInputTests::RegionRaycaster, kTestImage, kTestNamespace,
                         "UIInputRegionRaycaster")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    // These name members of RaycasterBase; the struct's Raycast_Impl and get_viewCamera_Impl
    // supply the bodies.
    ORVIX_OVERRIDES(Raycast, get_viewCamera);
}

// The names must match those in the registrations above exactly, since Object finds the class to
// attach by this string. A new Probe value needs a case here and a registration.
const char* ProbeClassName(Probe probe)
{
    switch (probe)
    {
    case Probe::Hover:
        return "UIInputHoverProbe";
    case Probe::Button:
        return "UIInputButtonProbe";
    case Probe::Drag:
        return "UIInputDragProbe";
    case Probe::Drop:
        return "UIInputDropProbe";
    case Probe::Scroll:
        return "UIInputScrollProbe";
    case Probe::Select:
        return "UIInputSelectProbe";
    }
    return "";
}

// Touch places fingers by kScreenWidth and kScreenHeight, so this size has to agree with them.
void ScreenSize(float& width, float& height)
{
    width = 400.0f;
    height = 300.0f;
}

} // namespace

void InputModuleWorld::SetUp()
{
    ScriptWorldTest::SetUp();
    m_Input = SharedInputManager();
    ASSERT_NE(nullptr, m_Input);
    // The manager is shared between tests, so keys and buttons left by an earlier one must be
    // dropped before the first frame.
    m_Input->ResetInputState();
    // The low edges of a region count as inside, so a mouse left here hits a region that starts at
    // (0, 0).
    m_Input->SetMousePosition(Vector2f(0.0f, 0.0f));
    SetTouchScreenSizeFunction(&ScreenSize);
    ResetInputState();
    ClearRegions();
    s_Received.clear();
    // Each test gets this one raycaster on an object of its own. It hits nothing until AddRegion
    // is called.
    GameObject* raycaster = Make("raycaster");
    ASSERT_NE(nullptr, AddTestScript(*static_cast<Orvix::GameObject*>(raycaster->m_CachedPtr),
                                     TestScriptClass("UIInputRegionRaycaster")));
}

void InputModuleWorld::TearDown()
{
    // The static regions hold pointers to managed objects, so they are emptied before the base
    // TearDown ends the script world. The base call stays last, the reverse of SetUp.
    ClearRegions();
    m_Fingers.clear();
    m_Down.clear();
    ResetInputState();
    SetTouchScreenSizeFunction(nullptr);
    m_Input->ResetInputState();
    s_Received.clear();
    s_ConsumedKind.clear();
    ScriptWorldTest::TearDown();
}

// Probes are attached in list order. An empty list gives an object that receives nothing itself,
// which tests use as a child to see an event go up to its parent.
GameObject* InputModuleWorld::Object(const char* name, std::initializer_list<Probe> probes,
                                     GameObject* parent)
{
    GameObject* object = Make(name, parent != nullptr ? parent->get_transform() : nullptr);
    for (Probe probe : probes)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_NE(nullptr, AddTestScript(*static_cast<Orvix::GameObject*>(object->m_CachedPtr),
                                         TestScriptClass(ProbeClassName(probe))));
    }
    return object;
}

OrvixEngine::Component* InputModuleWorld::AddUIComponent(GameObject* owner, ScriptingClassPtr klass)
{
    MonoBehaviour* added =
        AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr), klass);
    EXPECT_NE(nullptr, added) << ScriptingClassGetName(klass);
    return added != nullptr ? WrapperOf<OrvixEngine::Component>(added) : nullptr;
}

OrvixEngine::UI::StandaloneInputModule*
InputModuleWorld::UseStandaloneModule(GameObject* firstSelected)
{
    GameObject* owner = Make("events");
    // The first selected object is set before any frame runs, because the module selects it when
    // it is activated in the Frame call below.
    ScriptCast<OrvixEngine::UI::EventSystem>(
        AddUIComponent(owner, ScriptClassOf<OrvixEngine::UI::EventSystem>()))
        ->set_firstSelected(firstSelected);
    auto* module = ScriptCast<OrvixEngine::UI::StandaloneInputModule>(
        AddUIComponent(owner, ScriptClassOf<OrvixEngine::UI::StandaloneInputModule>()));
    // No mouse is reported on this platform: the module must be forced.
    module->set_forceModuleActive(true);
    Frame();
    // Drops what activation itself logged, so a test starts with an active module and an empty
    // log.
    s_Received.clear();
    return module;
}

OrvixEngine::UI::TouchInputModule* InputModuleWorld::UseTouchModule()
{
    GameObject* owner = Make("events");
    AddUIComponent(owner, ScriptClassOf<OrvixEngine::UI::EventSystem>());
    auto* module = ScriptCast<OrvixEngine::UI::TouchInputModule>(
        AddUIComponent(owner, ScriptClassOf<OrvixEngine::UI::TouchInputModule>()));
    // This first frame lets the event system take up the module before the test sends touches;
    // unlike the standalone module, it is not forced.
    Frame();
    s_Received.clear();
    return module;
}

// Input set by a test before this call is published first, then read by the scripts in
// RunTestFrame. Clearing comes last, so a press or release is seen as new in exactly one frame,
// while a held key stays down.
void InputModuleWorld::Frame(double seconds)
{
    ProcessTouchesForFrame();
    m_Input->ProcessInput(static_cast<float>(seconds));
    RunTestFrame(seconds);
    m_Input->ClearPerFrameState();
}

void InputModuleWorld::Key(const char* name, bool down)
{
    m_Input->SetKeyState(KeyNameToKeyCode(name), down);
}

// Mouse buttons are key codes in a row from kKeyCodeMouse0, so button 0 is the left one.
void InputModuleWorld::MouseButton(int button, bool down)
{
    m_Input->SetKeyState(kKeyCodeMouse0 + button, down);
}

void InputModuleWorld::MouseAt(float x, float y)
{
    m_Input->SetMousePosition(Vector2f(x, y));
}

// Sets both axes on each call: Stick(-1, 0) also brings the vertical axis to rest. The values stay
// until the next call.
void InputModuleWorld::Stick(float x, float y)
{
    m_Input->SetJoystickAxis(1, 0, x);
    m_Input->SetJoystickAxis(1, 1, y);
}

void InputModuleWorld::Touch(int finger, int phase, float x, float y)
{
    // Finger numbers index m_Fingers, so the gaps are filled with null: Touch(2, ...) on an empty
    // list makes three slots. The reference taken below stays valid because the list doesn't grow
    // after this loop.
    while (static_cast<int>(m_Fingers.size()) <= finger)
        m_Fingers.push_back(nullptr);
    ShellTouchRef& touch = m_Fingers[finger];
    // The view is the screen, in points of one pixel; its y grows downward.
    const Vector2f location(x, kScreenHeight - y);
    // A new touch object is made for each kTouchBegan, so a finger number used again counts as
    // another touch and not as the old one continued.
    if (phase == kTouchBegan || touch == nullptr)
    {
        touch = std::make_shared<ShellTouch>();
        touch->view = this;
        touch->viewWidth = touch->mainWidth = kScreenWidth;
        touch->viewHeight = touch->mainHeight = kScreenHeight;
        touch->location = touch->previousLocation = location;
        touch->mainLocation = touch->previousMainLocation = location;
        touch->tapCount = 1;
        m_Down.push_back(touch);
    }
    // The old location is saved before it is overwritten; the other way round, each movement would
    // be zero. For a new touch both are equal, so it starts without movement.
    touch->previousLocation = touch->location;
    touch->previousMainLocation = touch->mainLocation;
    touch->location = touch->mainLocation = location;
    touch->phase = phase;
    // Reports the one touch that changed along with the touches that are down. An ending touch
    // must still be in that list, so it is removed only after the call.
    ProcessTouchEvent(&touch, 1, m_Down.data(), m_Down.size());
    if (phase == kTouchEnded || phase == kTouchCanceled)
        std::erase(m_Down, touch);
}
} // namespace UIInputTests
