// OnGUI dispatch: which behaviours see an event, in which passes and order,
// what leaves the queue, keyboard control and the mouse-used signal, and
// behaviours that throw, leave or go away during their own OnGUI.
#include "IMGUITestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/PlatformInput.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/SendMouseEvents.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <limits>
#include <utility>

namespace
{
// Sends events to the dispatcher in three ways: directly through Dispatch, through the input
// queue, and through the player loop hooks. The behaviours write to m_Log as they run, and the
// tests compare whole logs, so a missing, extra or misplaced run fails. An entry holds the
// behaviour's name, the event type it saw (8 layout, 7 repaint, 0 mouse-down, 4 key-down, 5
// key-up, 11 ignore) and a number that is 0 for the behaviour added without layout and 1 for the
// others. Dispatch returns the type the event was left with.
typedef std::vector<std::string> Log;

TEST_F(IMGUITest, TheModuleFillsItsSlotsAndTheQueueDropsIgnoredRecords)
{
    EXPECT_NE(nullptr, GetIIMGUI());
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook]);
    EXPECT_NE(nullptr, GetPlayerLoopHooks().slots[kRenderOverlayHook]);

    // The mouse emulation's way in reaches the queue; 11 and 16 never stay.
    GUIEventManager& queue = GetInputEventQueue();
    for (int type : {kEventMouseDown, kEventIgnore, kEventDragExited, kEventKeyDown})
    {
        InputEventRecord event = MakeEvent(type);
        queue.QueueEvent(event);
    }
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(kEventMouseDown, queue.GetEventAt(0).type);
    EXPECT_EQ(kEventKeyDown, queue.GetEventAt(1).type);
    InputEventRecord popped;
    EXPECT_TRUE(queue.PopEvent(popped));
    EXPECT_EQ(kEventMouseDown, popped.type);
    // One event is left at this point, so index 5 is out of range and must change nothing. Erasing
    // index 0 then empties the queue, and the pop reports that by returning false.
    queue.EraseEventAt(5);
    queue.EraseEventAt(0);
    EXPECT_FALSE(queue.PopEvent(popped));

    IMGUIModule::Destroy();
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook]);
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().slots[kRenderOverlayHook]);
    // Puts the module back after the test took it down, so that whatever runs next finds the hook
    // slots filled again.
    IMGUIModule::Create();
}

TEST_F(IMGUITest, AMouseMoveReachesNoOnGUIAndStaysQueued)
{
    AddGUIBehaviour("A");
    GetInputEventQueue().QueueEvent(MakeEvent(kEventMouseMove, 5, 5));
    GetPlayerLoopHooks().slots[kAfterFixedStepsGuiHook]();
    // Not even a layout pass ran for the mouse move.
    EXPECT_TRUE(m_Log.empty());
    ASSERT_EQ(1u, GetInputEventQueue().GetEventCount());
    // It is still the frame's newest event: the repaint is made from it.
    GetPlayerLoopHooks().slots[kRenderOverlayHook]();
    EXPECT_EQ((Log{"A 8 1", "A 7 1"}), m_Log);
    EXPECT_EQ(Vector2f(5.0f, 5.0f), Dispatcher().GetLastEvent().mousePosition);
}

TEST_F(IMGUITest, UsedEventsLeaveTheQueueAndTheRestStay)
{
    AddGUIBehaviour("A",
                    []
                    {
                        // The layout pass shows the body type 8, so the event is used in the real
                        // pass and not before it.
                        if (CurrentType() == kEventKeyDown)
                            UseEvent();
                    });
    GUIEventManager& queue = GetInputEventQueue();
    for (int type : {kEventKeyDown, kEventMouseDown, kEventKeyDown, kEventKeyUp})
        queue.QueueEvent(MakeEvent(type));
    Dispatcher().DoGUIInputEvents();
    // Both key-downs go, at indices 0 and 2, and the two others keep their order. Removing an
    // event while walking the queue must not make the walk skip the one after it, and the eight
    // log entries show that none was skipped.
    ASSERT_EQ(2u, queue.GetEventCount());
    EXPECT_EQ(kEventMouseDown, queue.GetEventAt(0).type);
    EXPECT_EQ(kEventKeyUp, queue.GetEventAt(1).type);
    // Layout then real pass for each of the four.
    EXPECT_EQ((Log{"A 8 1", "A 4 1", "A 8 1", "A 0 1", "A 8 1", "A 4 1", "A 8 1", "A 5 1"}), m_Log);
}

TEST_F(IMGUITest, ABehaviourWithoutLayoutRunsOnceAndItsUseStopsTheOthers)
{
    bool use = false;
    AddGUIBehaviour("Layout");
    AddGUIBehaviour(
        "Plain",
        [&use]
        {
            if (use)
                UseEvent();
        },
        false);
    // Plain was added second yet runs first, and once, with the real type: a behaviour without
    // layout gets its turn before the layout pass of the others.
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown)));
    EXPECT_EQ((Log{"Plain 0 0", "Layout 8 1", "Layout 0 1"}), m_Log);

    m_Log.clear();
    use = true;
    EXPECT_EQ(kEventUsed, Dispatch(MakeEvent(kEventMouseDown)));
    // The layout pass still runs; the real pass does not.
    EXPECT_EQ((Log{"Plain 0 0", "Layout 8 1"}), m_Log);
}

TEST_F(IMGUITest, ListenersRunByDepthAroundTheModalWindow)
{
    bool show = true;
    // Makes a body for a given depth. The depth is copied into the inner lambda because the
    // parameter is gone once this call returns, while show is shared so that the test can switch
    // the window off later.
    auto at = [&show](int depth)
    {
        return [&show, depth]
        {
            // The depth is set anew in every run. The layout pass goes in the order the behaviours
            // were added, and the real pass goes by the depth they set, so D0 comes last in the
            // first and leads in the second.
            GetGUIState().depth = depth;
            if (depth == 0 && show)
                ShowModalWindow(7, Rectf(10, 10, 100, 50), NewWindowFunction(), GUIWindowTitle(),
                                nullptr, nullptr);
        };
    };
    AddGUIBehaviour("D1a", at(1));
    AddGUIBehaviour("D1b", at(1));
    AddGUIBehaviour("D0", at(0));
    StandIns().windowBody = [this](std::int32_t)
    { m_Log.push_back("window " + std::to_string(CurrentType())); };

    // The layout pass first shows the window: a mouse-down inside it runs
    // depth 0, the window, then the depth-1 listeners, and keeps its type.
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 20, 20)));
    EXPECT_EQ((Log{"D1a 8 1", "D1b 8 1", "D0 8 1", "D0 0 1", "window 0", "D1a 0 1", "D1b 0 1"}),
              m_Log);
    ASSERT_NE(nullptr, Dispatcher().GetKeyboardState().windows);
    // The press at (20, 20) lies inside the window's rect, x 10 to 110 and y 10 to 60, and gives
    // window 7 the focus.
    EXPECT_EQ(7, Dispatcher().GetKeyboardState().windows->focusedWindowID);

    // From now on the window exists: it takes the mouse-down first, and
    // what it left unused is ignored behind it.
    m_Log.clear();
    // The point (300, 300) is outside the window, but a modal window still receives the press, in
    // a layout run and a real run. The listeners behind it are still called, with type 11 in place
    // of 0.
    EXPECT_EQ(kEventIgnore, Dispatch(MakeEvent(kEventMouseDown, 300, 300)));
    EXPECT_EQ((Log{"D1a 8 1", "D1b 8 1", "D0 8 1", "window 8", "window 0", "D0 11 1", "D1a 11 1",
                   "D1b 11 1"}),
              m_Log);

    // The repaint draws back to front and the window last.
    m_Log.clear();
    Dispatch(MakeEvent(kEventRepaint, 20, 20), false);
    // Depth 1 is drawn before depth 0, and within depth 1 the order is reversed, D1b before D1a.
    // What handles a mouse-down first is therefore drawn later, on top.
    EXPECT_EQ((Log{"D1a 8 1", "D1b 8 1", "D0 8 1", "window 8", "D1b 7 1", "D1a 7 1", "D0 7 1",
                   "window 7"}),
              m_Log);
    // The mouse is over the window: the mouse counts as used.
    EXPECT_TRUE(Dispatcher().GetLastMouseUsed());

    // A layout pass without the show removes it.
    show = false;
    m_Log.clear();
    Dispatch(MakeEvent(kEventKeyDown));
    // The listeners see the key-down as type 4 and not 11, because the window is already gone when
    // the real pass starts. The window function gets no run at all, not even for layout.
    EXPECT_EQ((Log{"D1a 8 1", "D1b 8 1", "D0 8 1", "D0 4 1", "D1a 4 1", "D1b 4 1"}), m_Log);
    // Dropping the window empties the modal entry; the registry itself stays.
    EXPECT_EQ(nullptr, Dispatcher().GetKeyboardState().windows->modal);
}

TEST_F(IMGUITest, AMouseDownNothingUsesClearsKeyboardControl)
{
    bool use = false;
    AddGUIBehaviour("A",
                    [&use]
                    {
                        if (use && CurrentType() == kEventMouseDown)
                            UseEvent();
                    });
    // An ID that no control here owns, so any change to it comes from the dispatch itself. It
    // outlives a key-down and a used mouse-down, and the unused mouse-down sets it to 0.
    Dispatcher().GetKeyboardState().keyboardControl = 42;
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(42, Dispatcher().GetKeyboardState().keyboardControl);
    use = true;
    Dispatch(MakeEvent(kEventMouseDown));
    EXPECT_EQ(42, Dispatcher().GetKeyboardState().keyboardControl);
    use = false;
    Dispatch(MakeEvent(kEventMouseDown));
    EXPECT_EQ(0, Dispatcher().GetKeyboardState().keyboardControl);
}

TEST_F(IMGUITest, AUsedMouseTellsTheMouseEventsOfScripts)
{
    bool claimMouse = false;
    AddGUIBehaviour("A",
                    [&claimMouse]
                    {
                        if (CurrentType() == kEventMouseDown)
                            UseEvent();
                        // Claims the mouse without using the event, so the key-down keeps its type
                        // and the flag is the one thing that can reach the scripts.
                        if (claimMouse && CurrentType() == kEventKeyDown)
                            GetGUIState().mouseUsed = 1;
                    });
    // The flag is static and may still hold a value from an earlier test.
    OrvixEngine::SendMouseEvents::s_MouseUsed = false;
    Dispatch(MakeEvent(kEventMouseUp));
    EXPECT_FALSE(Dispatcher().GetLastMouseUsed());
    EXPECT_FALSE(OrvixEngine::SendMouseEvents::s_MouseUsed.Get());
    Dispatch(MakeEvent(kEventMouseDown));
    EXPECT_TRUE(Dispatcher().GetLastMouseUsed());
    EXPECT_TRUE(OrvixEngine::SendMouseEvents::s_MouseUsed.Get());

    // A repaint starts the mouse unused; a key-down in which a behaviour
    // claims the mouse tells the scripts, one without does not.
    Dispatch(MakeEvent(kEventRepaint), false);
    // Reset by hand because the mouse-down above left it true; otherwise the next check could not
    // tell an old value from a new one.
    OrvixEngine::SendMouseEvents::s_MouseUsed = false;
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_FALSE(OrvixEngine::SendMouseEvents::s_MouseUsed.Get());
    claimMouse = true;
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_TRUE(OrvixEngine::SendMouseEvents::s_MouseUsed.Get());
}

TEST_F(IMGUITest, ScriptsSeeTheDispatchedEventAsTheCurrentMasterEvent)
{
    std::vector<std::string> seen;
    AddGUIBehaviour("A",
                    [&seen]
                    {
                        OrvixEngine::Event* current = OrvixEngine::Event::get_current();
                        // The last condition matters most: the script event must point to the very
                        // record the GUI state is working on, not to a copy of it.
                        const bool isMaster = current != nullptr &&
                                              current == OrvixEngine::Event::masterEvent &&
                                              current->m_Ptr == GetGUIState().currentEvent;
                        seen.push_back(std::string(isMaster ? "master " : "other ") +
                                       std::to_string(static_cast<int>(current->get_rawType())) +
                                       " " + std::to_string(current->get_character()) + " " +
                                       std::to_string(current->get_mousePosition().x));
                    });
    InputEventRecord key = KeyDown(u'q', 2);
    key.mousePosition = Vector2f(12.0f, 34.0f);
    Dispatch(key);
    // The type turns from 8 to 4 between the passes, while the character ('q' is 113) and the
    // mouse position are there in the layout pass already. std::to_string writes a float with six
    // decimals, hence 12.000000.
    EXPECT_EQ((std::vector<std::string>{"master 8 113 12.000000", "master 4 113 12.000000"}), seen);
    // The master event keeps the dispatched event's values afterwards.
    OrvixEngine::Event* master = OrvixEngine::Event::get_current();
    ASSERT_EQ(OrvixEngine::Event::masterEvent, master);
    EXPECT_EQ(u'q', master->get_character());
    // The 2 passed to KeyDown above comes back as Control.
    EXPECT_EQ(OrvixEngine::EventModifiers::Control, master->get_modifiers());
    EXPECT_EQ(34.0f, master->get_mousePosition().y);
}

TEST_F(IMGUITest, AnExceptionInOnGUIClosesTheGUIAndTheDispatchGoesOn)
{
    AddGUIBehaviour("Thrower",
                    []
                    {
                        // Set before the type check, so the depth holds in the layout pass too and
                        // not just in the pass that throws.
                        GetGUIState().depth = 0;
                        if (CurrentType() != kEventMouseDown)
                            return;
                        // No pop follows, because the exception leaves the body first. The
                        // dispatch has to remove this clip, or Next could see the mouse counted
                        // from the clip's corner instead of at (150, 160).
                        GUIClip::Push(*GetGUIState().currentEvent, Rectf(100, 100, 10, 10),
                                      Vector2f(0, 0), Vector2f(0, 0), false);
                        ScriptRaise<System::InvalidOperationException>("onGUI failed");
                    });
    Vector2f seen;
    AddGUIBehaviour("Next", [&seen] { seen = GetGUIState().currentEvent->mousePosition; });
    {
        // The block ends this capture before the loop below opens its own. One message is expected
        // because the body throws in the real pass and not in the layout pass.
        ReportCapture capture;
        EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 150, 160)));
        EXPECT_EQ(1, capture.CountContaining("onGUI failed"));
    }
    EXPECT_EQ((Log{"Thrower 8 1", "Next 8 1", "Thrower 0 1", "Next 0 1"}), m_Log);
    EXPECT_EQ(0, GetGUIState().guiNestingDepth);
    EXPECT_EQ(nullptr, GetGUIState().currentIDList);
    // The next OnGUI sees the mouse where it is, not inside the thrower's clip.
    EXPECT_EQ(Vector2f(150.0f, 160.0f), seen);

    // The GUI's own exit signal is swallowed, thrown directly or wrapped.
    for (const bool wrapped : {false, true})
    {
        SCOPED_TRACE(wrapped ? "wrapped" : "direct");
        // Thrower has to go before the next dispatch: it would report again under the new capture
        // and break the check that nothing is reported.
        ResetBehaviourTestWorld();
        ClearOnGUIBodies();
        AddGUIBehaviour("Leaver",
                        [wrapped]
                        {
                            if (CurrentType() != kEventMouseDown)
                                return;
                            // The same exception object serves both cases, raised as it is or as
                            // the inner exception of another. A raise does not return, so the
                            // second one is reached in the wrapped case alone.
                            auto* abort = ScriptNew<OrvixEngine::AbortGUIException>();
                            if (!wrapped)
                                ScriptRaise(abort);
                            ScriptRaise(
                                ScriptNew<System::Exception>(ScriptStringNew("outer"), abort));
                        });
        ReportCapture capture;
        Dispatch(MakeEvent(kEventMouseDown, 150, 160));
        EXPECT_TRUE(capture.Messages().empty());
        EXPECT_EQ(0, GetGUIState().guiNestingDepth);
    }
}

TEST_F(IMGUITest, ABehaviourThatGoesAwayDuringItsOnGUIIsSkippedForTheRestOfTheEvent)
{
    // Declared before the behaviours exist and captured by reference, because AddGUIBehaviour
    // returns the pointer after the lambda has been made.
    MonoBehaviour* leaving = nullptr;
    MonoBehaviour* destroyed = nullptr;
    leaving = AddGUIBehaviour("Leaving", [&leaving] { leaving->SetEnabled(false); });
    destroyed = AddGUIBehaviour("Destroyed",
                                [&destroyed]
                                {
                                    // The exchange clears the variable before the object is
                                    // destroyed, so no stale pointer stays behind and a further
                                    // run of the body would do nothing.
                                    if (destroyed != nullptr)
                                        DestroyObjectChecked(std::exchange(destroyed, nullptr));
                                });
    AddGUIBehaviour("Staying");
    Dispatch(MakeEvent(kEventMouseDown));
    // Both go away in the layout pass, so neither gets a real pass, while Staying gets both. In
    // the next event they are missing from the layout pass as well.
    EXPECT_EQ((Log{"Leaving 8 1", "Destroyed 8 1", "Staying 8 1", "Staying 0 1"}), m_Log);
    m_Log.clear();
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ((Log{"Staying 8 1", "Staying 4 1"}), m_Log);
}

TEST_F(IMGUITest, AMouseFarOffOrNotANumberMakesNothingHot)
{
    // A NaN makes every ordered comparison false, so a bounds check that looks for coordinates
    // below or above the edges would take it for inside. The largest float tests the other
    // extreme.
    for (float far : {std::numeric_limits<float>::max(), std::numeric_limits<float>::quiet_NaN()})
    {
        // Stays -1 if the body never sees the mouse-up, which then fails the check below.
        int seenType = -1;
        m_Log.clear();
        // The behaviour from the previous round holds a reference to that round's seenType, which
        // no longer exists, so it must be gone before the next dispatch.
        ResetBehaviourTestWorld();
        AddGUIBehaviour("A",
                        [&seenType]
                        {
                            // The event itself still says mouse-up, while GetEventType answers for
                            // the current GUI and gives ignore.
                            if (GetGUIState().currentEvent->type == kEventMouseUp)
                                seenType = GetEventType();
                        });
        Dispatch(MakeEvent(kEventMouseUp, far, far));
        EXPECT_EQ(kEventIgnore, seenType);
        EXPECT_EQ(0, GetGUIState().clip.mouseInClip);
    }
}

TEST_F(IMGUITest, TabMovesTheFocusOverEveryListenersControls)
{
    // Two behaviours with two focusable controls each.
    std::vector<std::int32_t> ids;
    auto controls = [&ids](int first)
    {
        return [&ids, first]
        {
            for (int hint = first; hint < first + 2; ++hint)
            {
                const std::int32_t id = GetControlID(hint, 1);
                // IDs are taken in layout passes until four are known. Later dispatches leave the
                // list as it is, so the checks rely on the controls keeping their IDs from one
                // event to the next.
                if (CurrentType() == kEventLayout && ids.size() < 4)
                    ids.push_back(id);
            }
        };
    };
    AddGUIBehaviour("A", controls(10));
    AddGUIBehaviour("B", controls(20));
    Dispatch(MakeEvent(kEventLayout));
    ASSERT_EQ(4u, ids.size());
    const std::int32_t tab = 9;
    const std::int32_t shift = 1;
    Dispatch(KeyDown(tab));
    // With nothing focused, a forward step takes the first control of the first behaviour.
    EXPECT_EQ(ids[0], Dispatcher().GetKeyboardState().keyboardControl);
    Dispatch(KeyDown(tab));
    EXPECT_EQ(ids[1], Dispatcher().GetKeyboardState().keyboardControl);
    Dispatch(KeyDown(tab));
    EXPECT_EQ(ids[2], Dispatcher().GetKeyboardState().keyboardControl);
    Dispatch(KeyDown(tab));
    // The first of these two Tabs reaches ids[3] and the second wraps round to ids[0]. Shift then
    // steps back over the same edge to ids[3].
    Dispatch(KeyDown(tab));
    EXPECT_EQ(ids[0], Dispatcher().GetKeyboardState().keyboardControl);
    Dispatch(KeyDown(tab, shift));
    EXPECT_EQ(ids[3], Dispatcher().GetKeyboardState().keyboardControl);
    // Character 25 also counts as a Tab. Sent without shift it goes forward, from ids[3] round to
    // ids[0]; a step back would have given ids[2].
    Dispatch(KeyDown(25));
    EXPECT_EQ(ids[0], Dispatcher().GetKeyboardState().keyboardControl);
}

TEST_F(IMGUITest, WithAFocusedWindowTheTabStepGoesOnlyThroughTheWindowsControls)
{
    // A behaviour with two focusable controls shows a modal window with two
    // of its own; the first mouse-down inside the window focuses it.
    std::vector<std::int32_t> behaviourIDs;
    std::vector<std::int32_t> windowIDs;
    AddGUIBehaviour("A",
                    [&behaviourIDs]
                    {
                        for (int hint = 10; hint < 12; ++hint)
                        {
                            const std::int32_t id = GetControlID(hint, 1);
                            if (CurrentType() == kEventLayout && behaviourIDs.size() < 2)
                                behaviourIDs.push_back(id);
                        }
                        GetGUIState().depth = 0;
                        ShowModalWindow(7, Rectf(10, 10, 100, 50), NewWindowFunction(),
                                        GUIWindowTitle(), nullptr, nullptr);
                    });
    // The window's IDs as its latest pass asked for them.
    StandIns().windowBody = [&windowIDs](std::int32_t)
    {
        // The list is refilled in every run and so holds two IDs however many passes the window
        // gets.
        windowIDs.clear();
        for (int hint = 30; hint < 32; ++hint)
            windowIDs.push_back(GetControlID(hint, 1));
    };
    Dispatch(MakeEvent(kEventMouseDown, 20, 20));
    ASSERT_NE(nullptr, Dispatcher().GetKeyboardState().windows);
    ASSERT_EQ(7, Dispatcher().GetKeyboardState().windows->focusedWindowID);
    ASSERT_EQ(2u, behaviourIDs.size());
    ASSERT_EQ(2u, windowIDs.size());

    // Every layout end clears the focus, so a Tab event's own layout pass
    // leaves none for its Tab step. A key-down fills every list's keyboard
    // bookkeeping; the step then runs with the window focused again, the
    // registry handed to the GUI state as a dispatch does.
    Dispatch(KeyDown('a'));
    GUIState& state = GetGUIState();
    SavedKeyboardState& saved = Dispatcher().GetKeyboardState();
    ASSERT_NE(nullptr, saved.windows);
    saved.windows->focusedWindowID = 7;
    // The registry is moved, not shared: the saved state lets go of its pointer so that it is held
    // in one place.
    state.windows = saved.windows;
    saved.windows = nullptr;
    // Nothing had the focus in that key-down: forward takes the window's
    // first control, backward its last, never the behaviour's.
    Dispatcher().StepTabFocus(true);
    EXPECT_EQ(windowIDs[0], state.keyboardControl);
    Dispatcher().StepTabFocus(false);
    EXPECT_EQ(windowIDs[1], state.keyboardControl);
    // Without the focus the listeners' lists count.
    state.windows->focusedWindowID = -1;
    Dispatcher().StepTabFocus(true);
    EXPECT_EQ(behaviourIDs[0], state.keyboardControl);
    // Undoes the hand-over above, so the saved state holds the registry again and the GUI state is
    // left without one.
    saved.windows = state.windows;
    state.windows = nullptr;
}

TEST_F(IMGUITest, TheRepaintClearsTheTextFieldFlagAndCopiesTheNewestEvent)
{
    AddGUIBehaviour("A");
    // Moves the clock first, so the flash time has to come from the current time when the input
    // events are handled.
    GetTestClock().Advance(0.25);
    GetInputEventQueue().QueueEvent(MakeEvent(kEventKeyDown));
    GetInputEventQueue().QueueEvent(MakeEvent(kEventMouseUp, 3, 4));
    Dispatcher().DoGUIInputEvents();
    EXPECT_EQ(static_cast<float>(GetTimeManager()->GetRealtimeSinceStartup()),
              Dispatcher().GetCursorFlashTime());
    m_Log.clear();
    Dispatcher().DoGUIRepaint();
    EXPECT_EQ((Log{"A 8 1", "A 7 1"}), m_Log);
    // The newest queued event is kept with its own type, mouse-up, even though the behaviour saw
    // types 8 and 7 during the repaint.
    EXPECT_EQ(kEventMouseUp, Dispatcher().GetLastEvent().type);
}
} // namespace
