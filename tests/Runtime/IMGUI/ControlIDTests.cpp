// Control IDs from hints, the event type as controls read it, Tab
// bookkeeping and the focus step, and the borrowed current event.
#include "IMGUITestSupport.h"

namespace
{
class ControlIDTest : public IMGUITest
{
protected:
    // One pass of the hints in the list, as an OnGUI would make it.
    std::vector<std::int32_t> Pass(ControlIDList& list, int type,
                                   const std::vector<std::int32_t>& hints, int focusType = 0)
    {
        GetGUIState().currentEvent->type = type;
        BeginOnGUI(list);
        std::vector<std::int32_t> ids;
        for (std::int32_t hint : hints)
            ids.push_back(GetControlID(hint, focusType));
        EndOnGUI();
        return ids;
    }
};

TEST_F(ControlIDTest, TheSameHintsGiveTheSameIDsAndAnInsertionKeepsTheLaterOnes)
{
    ControlIDList list;
    const std::vector<std::int32_t> layout = Pass(list, kEventLayout, {5, 6, 7});
    EXPECT_EQ(layout, Pass(list, kEventMouseDown, {5, 6, 7}));
    EXPECT_EQ(layout, Pass(list, kEventRepaint, {5, 6, 7}));
    // A control that disappears is skipped over.
    const std::vector<std::int32_t> skipped = Pass(list, kEventLayout, {5, 7});
    EXPECT_EQ(layout[0], skipped[0]);
    EXPECT_EQ(layout[2], skipped[1]);
    // A control inserted in the middle gets a fresh ID and leaves the later
    // controls' IDs unchanged, on the pass of the insertion and after it.
    const std::vector<std::int32_t> inserted = Pass(list, kEventLayout, {5, 9, 6, 7});
    EXPECT_EQ(layout[0], inserted[0]);
    EXPECT_GT(inserted[1], layout[2]);
    EXPECT_EQ(layout[1], inserted[2]);
    EXPECT_EQ(layout[2], inserted[3]);
    EXPECT_EQ(inserted, Pass(list, kEventLayout, {5, 9, 6, 7}));
    EXPECT_EQ(inserted, Pass(list, kEventKeyDown, {5, 9, 6, 7}));
    // Two controls with one hint keep their own IDs around an insertion.
    ControlIDList twins;
    const std::vector<std::int32_t> pair = Pass(twins, kEventLayout, {3, 3});
    const std::vector<std::int32_t> between = Pass(twins, kEventLayout, {3, 4, 3});
    EXPECT_EQ(pair[0], between[0]);
    EXPECT_EQ(pair[1], between[2]);
}

TEST_F(ControlIDTest, OutsideOnGUIItIsTheCounterAndInAUsedEventMinusOne)
{
    const std::int32_t first = GetControlID(1, 0);
    EXPECT_EQ(first + 1, GetControlID(1, 0));
    EXPECT_EQ(first + 2, GetControlID(2, 1));
    ControlIDList list;
    EXPECT_EQ((std::vector<std::int32_t>{-1, -1}), Pass(list, kEventUsed, {1, 2}));
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(ControlIDTest, TabBookkeepingAndRectsFollowTheEventAndTheFocusType)
{
    ControlIDList list;
    const std::vector<std::int32_t> ids = Pass(list, kEventLayout, {1, 2, 3}, 1);
    GetGUIState().keyboardControl = ids[1];
    // Only an enabled key-down records the focus walk.
    Pass(list, kEventMouseDown, {1, 2, 3}, 1);
    EXPECT_EQ(-1, list.firstKeyboardControl);
    Pass(list, kEventKeyDown, {1, 2, 3}, 1);
    EXPECT_EQ(ids[0], list.firstKeyboardControl);
    EXPECT_EQ(ids[0], list.previousKeyboardControl);
    EXPECT_EQ(ids[2], list.nextKeyboardControl);
    EXPECT_EQ(ids[2], list.lastKeyboardControl);
    EXPECT_EQ(3, list.tabState);
    EXPECT_EQ(1, list.hasKeyboardFocus);
    // Focus types 0 and 2 are not focusable.
    ControlIDList passive;
    for (int focusType : {0, 2})
    {
        Pass(passive, kEventKeyDown, {1}, focusType);
        EXPECT_EQ(-1, passive.firstKeyboardControl);
    }

    // Rects of focusable controls, kept outside layout and used events.
    const Rectf rect(1, 2, 3, 4);
    for (int type : {kEventLayout, kEventMouseDown})
    {
        GetGUIState().currentEvent->type = type;
        BeginOnGUI(list);
        GetControlID(1, 1, &rect);
        EndOnGUI();
        EXPECT_EQ(type == kEventLayout ? Rectf(-1, -1, -1, -1) : rect, list.entries[0].rect);
    }
}

TEST_F(ControlIDTest, EventTypesAsControlsReadThem)
{
    GUIState& state = GetGUIState();
    state.clip.mouseInClip = 1;
    struct Case
    {
        int type;
        int enabled;
        int inClip;
        int expected;
    };
    const Case cases[] = {
        {kEventMouseDown, 1, 1, kEventMouseDown}, {kEventMouseDown, 1, 0, kEventIgnore},
        {kEventDragExited, 1, 0, kEventIgnore},   {kEventMouseDrag, 1, 0, kEventMouseDrag},
        {kEventMouseDown, 0, 1, kEventIgnore},    {kEventRepaint, 0, 1, kEventRepaint},
        {kEventLayout, 0, 1, kEventLayout},       {kEventUsed, 0, 1, kEventUsed},
        {kEventKeyDown, 0, 1, kEventIgnore},
    };
    for (const Case& c : cases)
    {
        state.currentEvent->type = c.type;
        state.enabled = c.enabled;
        state.clip.mouseInClip = c.inClip;
        EXPECT_EQ(c.expected, GetEventType())
            << c.type << " enabled " << c.enabled << " in clip " << c.inClip;
    }

    // With a hot control, the hot and the keyboard control see events
    // outside the clip.
    state.enabled = 1;
    state.clip.mouseInClip = 0;
    state.controls->hotControl = 5;
    state.keyboardControl = 6;
    state.currentEvent->type = kEventMouseDrag;
    EXPECT_EQ(kEventMouseDrag, GetTypeForControl(5));
    EXPECT_EQ(kEventIgnore, GetTypeForControl(6));
    state.currentEvent->type = kEventKeyDown;
    EXPECT_EQ(kEventKeyDown, GetTypeForControl(6));
    EXPECT_EQ(kEventIgnore, GetTypeForControl(7));
    state.enabled = 0;
    EXPECT_EQ(kEventIgnore, GetTypeForControl(5));
    state.currentEvent->type = kEventRepaint;
    EXPECT_EQ(kEventRepaint, GetTypeForControl(7));
    state.controls->hotControl = 0;
    state.enabled = 1;
}

TEST_F(ControlIDTest, StepKeyboardFocusWrapsBothWays)
{
    auto makeList = [](int first, int last, int previous, int next, bool focused)
    {
        ControlIDList list;
        list.firstKeyboardControl = first;
        list.lastKeyboardControl = last;
        list.previousKeyboardControl = previous;
        list.nextKeyboardControl = next;
        list.hasKeyboardFocus = focused ? 1 : 0;
        return list;
    };
    ControlIDList a = makeList(1, 2, -1, -1, false);
    ControlIDList b = makeList(3, 4, -1, -1, false);
    ControlIDList empty = makeList(-1, -1, -1, -1, false);
    ControlIDList* lists[] = {&a, &empty, &b};
    // Without focus: Tab takes the first list's first, Shift+Tab the last
    // list's last.
    EXPECT_EQ(1, StepKeyboardFocus(lists, 3, true));
    EXPECT_EQ(4, StepKeyboardFocus(lists, 3, false));
    // At the last control of the last list Tab wraps to the first list.
    b.hasKeyboardFocus = 1;
    EXPECT_EQ(1, StepKeyboardFocus(lists, 3, true));
    b.previousKeyboardControl = 3;
    EXPECT_EQ(3, StepKeyboardFocus(lists, 3, false));
    // At the first control of the first list Shift+Tab wraps to the last.
    b.hasKeyboardFocus = 0;
    a.hasKeyboardFocus = 1;
    EXPECT_EQ(4, StepKeyboardFocus(lists, 3, false));
    a.nextKeyboardControl = 2;
    EXPECT_EQ(2, StepKeyboardFocus(lists, 3, true));
    // Nothing focusable: 0.
    ControlIDList* none[] = {&empty};
    EXPECT_EQ(0, StepKeyboardFocus(none, 1, true));
    EXPECT_EQ(0, StepKeyboardFocus(none, 1, false));
    EXPECT_EQ(0, StepKeyboardFocus(nullptr, 0, true));
}

TEST_F(ControlIDTest, ANativeEventIsBorrowed)
{
    InputEventRecord mine = MakeEvent(kEventKeyUp);
    Internal_SetNativeEvent(&mine);
    EXPECT_EQ(&mine, GetGUIState().currentEvent);
    EXPECT_FALSE(GetGUIState().ownsCurrentEvent);
    EXPECT_EQ(kEventKeyUp, GetEventType());
    // The module's clean-up leaves the borrowed record alone.
    IMGUIModule::Destroy();
    EXPECT_EQ(kEventKeyUp, mine.type);
    IMGUIModule::Create();
}
} // namespace
