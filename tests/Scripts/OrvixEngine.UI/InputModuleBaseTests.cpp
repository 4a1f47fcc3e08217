// The shared layers of the input modules: navigation directions, the drag
// start rule, the first valid raycast entry, common ancestors, hover
// changes, the pointer records and the mouse snapshot, and a module enabled
// without an event system. Pointers are fed through the engine's mouse state
// into a forced standalone module.
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/InputModules/MouseSnapshot.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/InputModuleTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Vector2;
using OrvixEngine::UI::ButtonFrameState;
using OrvixEngine::UI::InputModuleBase;
using OrvixEngine::UI::MouseSnapshot;
using OrvixEngine::UI::NavigationDirection;
using OrvixEngine::UI::PointerInputModuleBase;
using OrvixEngine::UI::RaycastEntry;
using UIInputTests::EventNames;
using UIInputTests::Probe;
using Names = std::vector<std::string>;

// The cases fix two steps. First the squared length is held against the squared dead zone: 0.5 and
// -0.5 give 0.5, which is beyond 0.36. Then the axis with the larger magnitude decides, and x wins
// only if it is strictly larger. On the vertical axis just a positive y means Up, which is why a
// zero vector with a zero dead zone comes out as Down.
TEST(InputModuleNavigation, DirectionHasADeadZoneAndTiesGoVertical)
{
    struct Case
    {
        float x, y, deadZone;
        NavigationDirection expected;
    };
    const Case cases[] = {
        {0.3f, 0.3f, 0.6f, NavigationDirection::None},  // 0.18 is inside 0.36
        {0.5f, -0.5f, 0.6f, NavigationDirection::Down}, // a tie goes vertical
        {-0.7f, 0.1f, 0.6f, NavigationDirection::Left},
        {0.7f, -0.1f, 0.6f, NavigationDirection::Right},
        {0.1f, 0.9f, 0.6f, NavigationDirection::Up},
        {0.0f, 0.0f, 0.0f, NavigationDirection::Down}, // nothing inside a zero dead zone
        {0.3f, 0.3f, 0.1f, NavigationDirection::Up},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, InputModuleBase::NavigationDirectionOf(c.x, c.y, c.deadZone))
            << c.x << ", " << c.y << " dead zone " << c.deadZone;
    }
    // Without a third argument the default dead zone applies. These two calls bracket it: a
    // squared length of 0.18 has to fall inside and one of 0.50 outside.
    EXPECT_EQ(NavigationDirection::None, InputModuleBase::NavigationDirectionOf(0.3f, 0.3f));
    EXPECT_EQ(NavigationDirection::Left, InputModuleBase::NavigationDirectionOf(-0.7f, 0.1f));
}

// Travel is measured from the press position, and reaching the threshold is enough. Moving by 3
// and 4 gives 9 + 16 = 25, equal to 5 squared, so the drag begins; 3 and 3.9 give 24.21 and it
// does not. A threshold of 0 is met without any movement.
TEST(InputModuleDrag, ThresholdIsATravelOfAtLeastItsLength)
{
    struct Case
    {
        Vector2 press, now;
        float threshold;
        bool apply, expected;
    };
    const Case cases[] = {
        {{10, 10}, {13, 14}, 5, true, true}, // exactly 5
        {{10, 10}, {13, 13.9f}, 5, true, false},
        {{10, 10}, {10, 10}, 5, false, true}, // no threshold: any call begins
        {{10, 10}, {10, 10}, 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  PointerInputModuleBase::ShouldBeginDrag(c.press, c.now, c.threshold, c.apply));
}

TEST(InputModuleSnapshot, EntriesAreMadeOnFirstRequestAndReportTheirFrameState)
{
    auto* snapshot = ScriptNew<MouseSnapshot>();
    // Asking for a button that has no entry yet creates one in the NotChanged state, so callers
    // need no null check on the result.
    EXPECT_EQ(ButtonFrameState::NotChanged, snapshot->GetButton(2)->frameData->frameState);
    snapshot->SetButton(0, ButtonFrameState::Released, nullptr);
    EXPECT_EQ(snapshot->GetButton(2), snapshot->GetButton(2));
    // Button 2 was requested three times and button 0 set once, which leaves two entries. They
    // stand in the order of their first use, 2 before 0, so an index into the list is not a button
    // number.
    ASSERT_EQ(2, snapshot->buttonEntries->get_Count());
    EXPECT_EQ(2, snapshot->buttonEntries->get_Item(0)->button);
    EXPECT_EQ(0, snapshot->buttonEntries->get_Item(1)->button);

    struct Case
    {
        ButtonFrameState state;
        bool pressed, released;
    };
    const Case cases[] = {{ButtonFrameState::Pressed, true, false},
                          {ButtonFrameState::Released, false, true},
                          {ButtonFrameState::PressedAndReleased, true, true},
                          {ButtonFrameState::NotChanged, false, false}};
    // Button 0 was left as Released above. Unless it is reset, AnyReleasedThisFrame would be true
    // in all four cases, whatever button 1 does.
    snapshot->SetButton(0, ButtonFrameState::NotChanged, nullptr);
    for (const Case& c : cases)
    {
        // The first pass creates the entry for button 1 and the later passes overwrite it, which
        // is why the count after the loop is 3 and not 6.
        snapshot->SetButton(1, c.state, nullptr);
        EXPECT_EQ(c.pressed, snapshot->GetButton(1)->frameData->PressedThisFrame());
        EXPECT_EQ(c.released, snapshot->GetButton(1)->frameData->ReleasedThisFrame());
        EXPECT_EQ(c.pressed, snapshot->AnyPressedThisFrame());
        EXPECT_EQ(c.released, snapshot->AnyReleasedThisFrame());
    }
    EXPECT_EQ(3, snapshot->buttonEntries->get_Count());
}

// The one attribute of type A among the attributes; null when there is not
// exactly one.
template <class A> A* Only(ScriptArray<System::Object*>* attributes)
{
    A* found = nullptr;
    int count = 0;
    for (std::int32_t i = 0; i < attributes->Length(); ++i)
    {
        // ScriptAs gives null for an attribute of another type, so those are passed over and not
        // counted.
        if (auto* attribute = ScriptAs<A>(attributes->At(i)))
        {
            found = attribute;
            ++count;
        }
    }
    // A duplicate gives null just as a missing attribute does, so the callers' null assertions
    // catch both.
    return count == 1 ? found : nullptr;
}

// What stored data and old callers rely on: the force flag read from its
// former stored name, the deprecated accessors' texts, the menu paths.
TEST(InputModuleStoredForm, FormerNamesDeprecationsAndMenuPaths)
{
    using System::Reflection::BindingFlags;
    // One row stands for one deprecated accessor. The standalone module has two of them and so
    // appears twice, with the same former field name and menu path.
    struct Case
    {
        System::Type* type;
        const char* formerName;
        const char* oldAccessor;
        const char* deprecation;
        const char* menuPath;
    };
    const Case cases[] = {
        {ScriptTypeObjectOf<OrvixEngine::UI::StandaloneInputModule>(),
         "m_AllowActivationOnMobileDevice", "get_allowActivationOnMobileDevice",
         "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead "
         "(OrvixUpgradable) -> "
         "forceModuleActive",
         "Event/Standalone Input Module"},
        {ScriptTypeObjectOf<OrvixEngine::UI::StandaloneInputModule>(),
         "m_AllowActivationOnMobileDevice", "get_modeSetting",
         "Mode is no longer needed on input module as it handles both mouse and keyboard "
         "simultaneously.",
         "Event/Standalone Input Module"},
        {ScriptTypeObjectOf<OrvixEngine::UI::TouchInputModule>(), "m_AllowActivationOnStandalone",
         "get_allowActivationOnStandalone",
         "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead "
         "(OrvixUpgradable) -> "
         "forceModuleActive",
         "Event/Touch Input Module"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.oldAccessor);
        // The flag is a private instance field, so the lookup has to name both binding flags;
        // without NonPublic reflection would return null.
        System::Reflection::FieldInfo* flag = c.type->GetField(
            ORVIX_STR("forceModuleActive"), BindingFlags::Instance | BindingFlags::NonPublic);
        ASSERT_NE(nullptr, flag);
        auto* former =
            Only<OrvixEngine::FormerlySerializedAsAttribute>(flag->GetCustomAttributes(false));
        ASSERT_NE(nullptr, former);
        EXPECT_EQ(c.formerName, ScriptStringToUTF8(former->m_OldName));

        // The deprecation is looked up on the getter method itself, not on a property.
        System::Reflection::MethodInfo* accessor =
            c.type->GetMethod(ScriptStringNew(c.oldAccessor));
        ASSERT_NE(nullptr, accessor);
        auto* deprecation = Only<System::ObsoleteAttribute>(accessor->GetCustomAttributes(false));
        ASSERT_NE(nullptr, deprecation);
        EXPECT_EQ(c.deprecation, ScriptStringToUTF8(deprecation->get_Message()));

        // This overload filters by type, so the length counts menu attributes alone. Passing false
        // leaves out inherited ones, which means the path has to be declared on the module class
        // itself.
        ScriptArray<System::Object*>* menus = c.type->GetCustomAttributes(
            ScriptTypeObjectOf<OrvixEngine::ComponentMenuAttribute>(), false);
        ASSERT_EQ(1, menus->Length());
        EXPECT_EQ(c.menuPath,
                  ScriptStringToUTF8(
                      ScriptCast<OrvixEngine::ComponentMenuAttribute>(menus->At(0))->m_MenuPath));
    }

    // The deprecated setter has to write the same flag that the current getter reads, so old
    // callers still force the module active. The values after it are the defaults of a newly made
    // module.
    auto* standalone = ScriptNew<OrvixEngine::UI::StandaloneInputModule>();
    standalone->set_allowActivationOnMobileDevice(true);
    EXPECT_TRUE(standalone->get_forceModuleActive());
    EXPECT_EQ(0, standalone->get_modeSetting());
    EXPECT_EQ(10.0f, standalone->get_inputActionsPerSecond());
    EXPECT_EQ(0.5f, standalone->get_repeatDelay());
    auto* touch = ScriptNew<OrvixEngine::UI::TouchInputModule>();
    touch->set_allowActivationOnStandalone(true);
    EXPECT_TRUE(touch->get_forceModuleActive());
}

// Adds nothing to the shared world; it gives the tests below a suite name of their own.
class InputModuleBaseTest : public UIInputTests::InputModuleWorld
{
};

TEST_F(InputModuleBaseTest, FirstValidEntrySkipsDestroyedTargetsAndIsAllZeroWithoutOne)
{
    GameObject* gone = Make("gone");
    GameObject* alive = Keep(Make("alive"));
    auto* entries = ScriptNew<InputModuleBase::EntryList>();
    RaycastEntry entry{};
    entry.target = gone;
    entry.distance = 3.0f;
    entry.worldNormal = OrvixEngine::Vector3{0, 1, 0};
    entries->Add(entry);
    // The target is destroyed after the entry was added, so the list still holds a reference to a
    // dead object. A plain comparison with a null pointer would not be enough to skip it.
    OrvixEngine::Object::DestroyImmediate(gone);

    // The dead entry carries a distance of 3 and a normal with y of 1. Seeing zeros shows that
    // nothing of it leaks into the result when no entry is valid.
    const RaycastEntry none = InputModuleBase::FirstValidEntry(entries);
    EXPECT_EQ(nullptr, none.target);
    EXPECT_EQ(0.0f, none.distance);
    EXPECT_EQ(0.0f, none.worldNormal.y) << "all zero, unlike Clear";

    // The dead entry stays in front at index 0 and the living one follows it, so a distance of 7
    // shows that the search went past the first entry instead of stopping there.
    entry.target = alive;
    entry.distance = 7.0f;
    entries->Add(entry);
    const RaycastEntry first = InputModuleBase::FirstValidEntry(entries);
    EXPECT_EQ(alive, first.target);
    EXPECT_EQ(7.0f, first.distance);
}

// An object counts as its own ancestor, so a with a gives a, and panel with b gives panel in
// either order. For a and other the panel is passed over, because other hangs directly under root.
// Separate trees and a null on either side give null.
TEST_F(InputModuleBaseTest, CommonAncestorIsTheNearestSharedTransform)
{
    GameObject* root = Make("root");
    GameObject* panel = Make("panel", root->get_transform());
    GameObject* a = Make("a", panel->get_transform());
    GameObject* b = Make("b", panel->get_transform());
    GameObject* other = Make("other", root->get_transform());
    GameObject* stranger = Make("stranger");
    struct Case
    {
        GameObject *a, *b, *expected;
    };
    const Case cases[] = {{a, b, panel},         {a, other, root},     {a, a, a},
                          {panel, b, panel},     {b, panel, panel},    {a, stranger, nullptr},
                          {nullptr, a, nullptr}, {a, nullptr, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, InputModuleBase::CommonAncestor(c.a, c.b));
}

TEST_F(InputModuleBaseTest, HoverBetweenSiblingsExitsOneAndEntersOneAndLeavingExitsTheChainInOrder)
{
    UseStandaloneModule();
    GameObject* panel = Object("panel", {Probe::Hover});
    GameObject* a = Object("a", {Probe::Hover}, panel);
    GameObject* b = Object("b", {Probe::Hover}, panel);
    UIInputTests::AddRegion(0, 0, 50, 50, a);
    UIInputTests::AddRegion(50, 0, 100, 50, b);

    // The x position 10 falls in the region of a, 60 in that of b, and 200 in neither. Entering
    // runs outwards from the object that was hit, so a is told before its parent.
    MouseAt(10, 10);
    Frame();
    EXPECT_EQ((Names{"a PointerEntered", "panel PointerEntered"}), EventNames());
    UIInputTests::ReceivedEvents().clear();
    MouseAt(60, 10);
    Frame();
    // The panel is the common ancestor of a and b and stays hovered, so it hears nothing about the
    // move.
    EXPECT_EQ((Names{"a PointerExited", "b PointerEntered"}), EventNames());
    UIInputTests::ReceivedEvents().clear();
    MouseAt(200, 200);
    Frame();
    // The chain was a, panel after the first frame. Moving to b removed a and appended b, leaving
    // panel, b. Leaving walks that list from the front, so the panel is told first although it is
    // the parent.
    EXPECT_EQ((Names{"panel PointerExited", "b PointerExited"}), EventNames()) << "in chain order";
    auto* module = ScriptCast<PointerInputModuleBase>(System()->get_activeModule());
    // Leaving also has to empty the chain; an object left in it would count as still hovered on
    // the next move.
    EXPECT_EQ(0, module->LastPointerRecord(PointerInputModuleBase::MouseLeftId)
                     ->get_hoverChain()
                     ->get_Count());
    EXPECT_FALSE(System()->IsPointerOverEventTarget());
}

// The mouse is placed before the first frame, so the new record has no earlier position to compare
// with. It has to take the current one as its start; otherwise the first delta would be 120, 80.
TEST_F(InputModuleBaseTest, ANewMouseRecordStartsWithZeroDelta)
{
    MouseAt(120, 80);
    auto* module = UseStandaloneModule();
    Frame();
    OrvixEngine::UI::PointerEventInfo* left =
        module->LastPointerRecord(PointerInputModuleBase::MouseLeftId);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(0.0f, left->get_delta().x);
    EXPECT_EQ(0.0f, left->get_delta().y);
    EXPECT_EQ(120.0f, left->get_position().x);
    MouseAt(125, 78);
    Frame();
    // The record fetched after the first frame is updated in place, so the same pointer now shows
    // the move: 125 - 120 = 5 and 78 - 80 = -2.
    EXPECT_EQ(5.0f, left->get_delta().x);
    EXPECT_EQ(-2.0f, left->get_delta().y);
    EXPECT_EQ(left->get_position().x,
              module->LastPointerRecord(PointerInputModuleBase::MouseRightId)->get_position().x)
        << "one raycast and one read serve the three buttons";
}

TEST_F(InputModuleBaseTest, ADragStartsOnlyOnAMovingFrameOnceTheThresholdIsReached)
{
    UseStandaloneModule();
    GameObject* panel = Object("panel", {Probe::Drag});
    UIInputTests::AddRegion(0, 0, 100, 100, panel);
    MouseAt(10, 10);
    MouseButton(0, true);
    Frame();
    MouseAt(13, 10);
    Frame();
    EXPECT_EQ((Names{"panel DragCandidate"}), EventNames()) << "3 pixels of 5";

    // Lowered below the travel while the pointer stays still: still no drag.
    System()->set_dragThreshold(2);
    // The travel of 3 now exceeds the threshold of 2, but the pointer has a zero delta in both
    // frames, and a drag needs movement in the frame in which it starts.
    Frame();
    Frame();
    EXPECT_EQ((Names{"panel DragCandidate"}), EventNames());
    // One more unit is enough: the travel from the press is now the root of 9 + 1, about 3.16,
    // which is above 2. The start and the first drag event arrive in the same frame.
    MouseAt(13, 11);
    Frame();
    EXPECT_EQ((Names{"panel DragCandidate", "panel DragStarted", "panel Dragged"}), EventNames());
}

TEST_F(InputModuleBaseTest, ADragOfExactlyTheThresholdStartsAndWithoutTheFlagAnyMovementDoes)
{
    UseStandaloneModule();
    GameObject* panel = Object("panel", {Probe::Drag});
    UIInputTests::AddRegion(0, 0, 100, 100, panel);
    MouseAt(10, 10);
    MouseButton(0, true);
    Frame();
    // Moves by 3 and 4 from the press, a travel of exactly 5, which is the default threshold.
    MouseAt(13, 14);
    Frame();
    EXPECT_EQ((Names{"panel DragCandidate", "panel DragStarted", "panel Dragged"}), EventNames());
    // The button has to come up and be seen in a frame, so that pressing it below counts as a new
    // press with a drag candidate of its own.
    MouseButton(0, false);
    Frame();

    // From here the probe answers the candidate event by turning the threshold off for that
    // pointer. The new press is at 13, 14, so the move to 14.5 is far below 5 and still starts the
    // drag.
    UIInputTests::SetDragCandidateClearsThreshold(true);
    UIInputTests::ReceivedEvents().clear();
    MouseButton(0, true);
    Frame();
    MouseAt(13, 14.5f);
    Frame();
    // The switch is global to the test support, so it is put back before the test ends and later
    // drag tests keep their threshold.
    UIInputTests::SetDragCandidateClearsThreshold(false);
    EXPECT_EQ((Names{"panel DragCandidate", "panel DragStarted", "panel Dragged"}), EventNames())
        << "half a pixel, without the threshold";
}

// The module hands out the same object on each request and resets it first. Code that keeps such a
// record past the next request will therefore see its contents change.
TEST_F(InputModuleBaseTest, CachedRecordsAreReusedWithTheirConsumedFlagCleared)
{
    auto* module = UseStandaloneModule();
    OrvixEngine::UI::BaseEventInfo* base = module->MakeBaseEventInfo();
    base->Consume();
    EXPECT_EQ(base, module->MakeBaseEventInfo());
    EXPECT_FALSE(base->get_consumed());
    EXPECT_EQ(System(), base->owner);

    OrvixEngine::UI::AxisEventInfo* axis = module->MakeAxisEventInfo(-0.7f, 0.1f, 0.6f);
    axis->Consume();
    // The second request overwrites the first: the axis pointed Left with -0.7 and 0.1, and the
    // same object now says Up with a move of 1.
    EXPECT_EQ(axis, module->MakeAxisEventInfo(0.0f, 1.0f, 0.6f));
    EXPECT_FALSE(axis->get_consumed());
    EXPECT_EQ(NavigationDirection::Up, axis->get_direction());
    EXPECT_EQ(1.0f, axis->get_moveAmount().y);
}

TEST_F(InputModuleBaseTest, AModuleWithoutAnEventSystemRaisesNullReferenceWhenEnabled)
{
    GameObject* owner = Make("lonely");
    // The capture has to exist before the module is added, because the exception is raised while
    // it is being enabled and arrives as a report, not as an exception in this test.
    ReportCapture reports;
    MonoBehaviour* added = AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr),
                                         ScriptClassOf<OrvixEngine::UI::TouchInputModule>());
    // The component is still created although enabling it failed, so it can be examined and
    // destroyed like any other.
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(1, reports.CountContaining("NullReferenceException"));
    auto* module = WrapperOf<OrvixEngine::UI::TouchInputModule>(added);
    EXPECT_EQ(nullptr, module->ownerEventSystem);
    // Called directly, the same missing event system surfaces as an exception that Raised turns
    // into text. It adds nothing to the captured reports, as the final count shows.
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([&] { module->ReadMouse(); }));
    // Destroyed while the capture is still in scope. The total of 2 is made up of one report from
    // enabling and one from disabling.
    OrvixEngine::Object::DestroyImmediate(owner);
    EXPECT_EQ(2, reports.CountContaining("NullReferenceException")) << "disabling raises it too";
}
} // namespace
