// The event records: a new pointer record's state, the press-target setter
// that keeps the previous target, the consumed flag, the accessors that go
// through the owning event system, the cameras of a record's hits and the
// debugging text.
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "tests/Scripts/OrvixEngine.UI/UIEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::UI::AxisEventInfo;
using OrvixEngine::UI::BaseEventInfo;
using OrvixEngine::UI::EventSystem;
using OrvixEngine::UI::NavigationDirection;
using OrvixEngine::UI::PointerButton;
using OrvixEngine::UI::PointerEventInfo;
using OrvixEngine::UI::RaycastEntry;

using EventRecords = UIEventTests::UIEventWorldTest;

void ExpectAllZero(RaycastEntry entry, const char* which)
{
    EXPECT_EQ(nullptr, entry.target) << which;
    EXPECT_EQ(nullptr, entry.raycaster) << which;
    EXPECT_EQ(0.0f, entry.distance + entry.index) << which;
    // An OR of the three integers is zero just when all of them are zero, negative values
    // included.
    EXPECT_EQ(0, entry.depth | entry.sortingLayer | entry.sortingOrder) << which;
    EXPECT_EQ(0.0f, entry.worldNormal.x + entry.worldNormal.y + entry.worldNormal.z) << which;
    // Squared lengths cannot be negative, so their sum is zero just when both positions are zero.
    EXPECT_EQ(0.0f,
              entry.worldPosition.get_sqrMagnitude() + entry.screenPosition.get_sqrMagnitude())
        << which;
}

TEST_F(EventRecords, ANewPointerRecordStandsForTheLeftButtonWithNothingUnderIt)
{
    // The record is built without an event system. The state checked here belongs to the record
    // itself, so no owner is needed to read it.
    auto* record = ScriptNew<PointerEventInfo>(static_cast<EventSystem*>(nullptr));
    EXPECT_EQ(-1, record->get_pointerNumber());
    EXPECT_TRUE(record->get_applyDragThreshold());
    EXPECT_EQ(PointerButton::Left, record->get_button());
    // The chain exists from the start and is empty, so code can add to it without making it first.
    ASSERT_NE(nullptr, record->get_hoverChain());
    EXPECT_EQ(0, record->get_hoverChain()->get_Count());
    EXPECT_FALSE(record->get_consumed());
    EXPECT_FALSE(record->IsMoving());
    EXPECT_FALSE(record->IsScrolling());
    ExpectAllZero(record->get_pointerCurrentRaycast(), "current raycast");
    ExpectAllZero(record->get_pointerPressRaycast(), "press raycast");

    auto* axis = ScriptNew<AxisEventInfo>(static_cast<EventSystem*>(nullptr));
    EXPECT_EQ(NavigationDirection::None, axis->get_direction());

    // Each vector has one non-zero component, on different axes, and the delta is negative. A
    // check that looked at one axis, or just for positive values, would fail here.
    record->set_delta(OrvixEngine::Vector2{0.0f, -0.5f});
    record->set_scrollAmount(OrvixEngine::Vector2{1.0f, 0.0f});
    EXPECT_TRUE(record->IsMoving());
    EXPECT_TRUE(record->IsScrolling());
}

// The steps run on one record, so each row depends on the rows before it.
TEST_F(EventRecords, ThePressTargetSetterKeepsThePreviousTarget)
{
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    auto* record = ScriptNew<PointerEventInfo>(static_cast<EventSystem*>(nullptr));
    const struct
    {
        GameObject* write;
        GameObject* previous;
    } steps[] = {{a, nullptr}, {a, nullptr}, {b, a}, {nullptr, b}, {nullptr, b}, {a, nullptr}};
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        record->set_pressTarget(steps[i].write);
        EXPECT_EQ(steps[i].write, record->get_pressTarget()) << "step " << i;
        EXPECT_EQ(steps[i].previous, record->get_previousPressTarget()) << "step " << i;
    }
}

TEST_F(EventRecords, OwnerAccessorsGoThroughTheEventSystemAndNeedOne)
{
    auto* eventSystem = Add<EventSystem>(Make("events"));
    auto* record = ScriptNew<BaseEventInfo>(eventSystem);
    record->Consume();
    EXPECT_TRUE(record->get_consumed());
    record->ClearConsumed();
    EXPECT_FALSE(record->get_consumed());
    // No input module has been activated on this event system, so the accessor returns null rather
    // than raising.
    EXPECT_EQ(nullptr, record->get_activeModule());
    GameObject* button = Make("button");
    GameObject* other = Make("other");
    Add<UIEventTests::TestSelectable>(button);
    Add<UIEventTests::TestSelectable>(other);
    // Another object is selected first, so that the change below produces both a deselection and a
    // selection.
    eventSystem->SetSelectedObject(other);
    // Whatever selecting the first object recorded is dropped, which leaves the two calls made by
    // the record's setter.
    UIEventTests::SelectionRecords().clear();
    record->set_selectedObject(button);
    EXPECT_EQ(button, eventSystem->get_selectedObject());
    EXPECT_EQ(button, record->get_selectedObject());
    // The same record appears twice, which shows that the event system passed it on to both
    // objects instead of making one of its own.
    EXPECT_EQ((std::vector<BaseEventInfo*>{record, record}), UIEventTests::SelectionRecords())
        << "Deselected and Selected carry the record";

    // A record without an event system has nothing to ask, so these accessors raise instead of
    // returning null.
    auto* orphan = ScriptNew<BaseEventInfo>(static_cast<EventSystem*>(nullptr));
    const std::string nullReference = "System.NullReferenceException";
    // A position of 0 means that the raised text begins with the exception's name. Finding it
    // further on, or not at all, fails the check.
    EXPECT_EQ(0u, Raised([&] { orphan->get_activeModule(); }).find(nullReference));
    EXPECT_EQ(0u, Raised([&] { orphan->get_selectedObject(); }).find(nullReference));
    EXPECT_EQ(0u, Raised([&] { orphan->set_selectedObject(button); }).find(nullReference));
}

TEST_F(EventRecords, HitCamerasComeFromTheHitsRaycasters)
{
    OrvixEngine::Camera* camera = MakeCamera("camera", 0.0f);
    auto* record = ScriptNew<PointerEventInfo>(static_cast<EventSystem*>(nullptr));
    // A hit without a raycaster gives no camera and does not raise.
    EXPECT_EQ(nullptr, record->get_hoverCamera()) << "no raycaster";
    RaycastEntry current = Hit(Make("target"), 1.0f);
    current.raycaster = MakeRaycaster("without camera");
    record->set_pointerCurrentRaycast(current);
    // The press hit is a copy that differs in its raycaster alone. As one raycaster has a camera
    // and the other has none, the two checks below would catch the two accessors reading each
    // other's hit.
    RaycastEntry press = current;
    press.raycaster = MakeRaycaster("with camera", camera);
    record->set_pointerPressRaycast(press);
    EXPECT_EQ(nullptr, record->get_hoverCamera());
    EXPECT_EQ(camera, record->get_pressCamera());
}

TEST_F(EventRecords, ThePointerTextHasTwelveLinesWithoutHits)
{
    auto* record = ScriptNew<PointerEventInfo>(static_cast<EventSystem*>(nullptr));
    record->set_pressTarget(Make("pressed"));
    const std::string text = ScriptStringToUTF8(record->ToString());
    // Twelve lines have eleven breaks between them, so the text does not end with a line break.
    EXPECT_EQ(11, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_NE(std::string::npos, text.find("pressed")) << text;
}
} // namespace
