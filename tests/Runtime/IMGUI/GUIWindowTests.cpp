// The modal window: refusals, moves, removal, hover and what it does to the
// events behind it.
#include "IMGUITestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

namespace
{
class GUIWindowTest : public IMGUITest
{
protected:
    // One behaviour that shows window `id` at `rect` while m_Show is set,
    // and reports what the show returned.
    void AddShower(std::int32_t id)
    {
        AddGUIBehaviour("Shower",
                        [this, id]
                        {
                            if (m_Show)
                                m_Shown = ShowModalWindow(id, m_Rect, NewWindowFunction(),
                                                          GUIWindowTitle(), nullptr, nullptr);
                        });
    }
    static GUIWindowRegistry* Registry() { return Dispatcher().GetKeyboardState().windows; }

    bool m_Show = true;
    Rectf m_Rect{10, 10, 100, 50};
    Rectf m_Shown;
};

TEST_F(GUIWindowTest, ASecondModalWindowAndAWindowInsideAWindowAreRefused)
{
    AddShower(1);
    Rectf second;
    Rectf nested;
    AddGUIBehaviour("Other",
                    [&second]
                    {
                        second = ShowModalWindow(2, Rectf(1, 2, 3, 4), NewWindowFunction(),
                                                 GUIWindowTitle(), nullptr, nullptr);
                    });
    StandIns().windowBody = [&nested](std::int32_t) {
        nested = ShowModalWindow(3, Rectf(5, 5, 5, 5), nullptr, GUIWindowTitle(), nullptr, nullptr);
    };
    ReportCapture capture;
    Dispatch(MakeEvent(kEventKeyDown));
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(Rectf(1, 2, 3, 4), second);
    EXPECT_GE(capture.CountContaining("You cannot show two modal windows at once"), 1);
    EXPECT_EQ(Rectf(0, 0, 0, 0), nested);
    EXPECT_GE(capture.CountContaining(
                  "GUI Error: You called GUI.Window inside a another window's function. Ensure "
                  "to call it in a OnGUI code path."),
              1);
    ASSERT_NE(nullptr, Registry()->modal);
    EXPECT_EQ(1, Registry()->modal->id);
    EXPECT_FALSE(StandIns().windowCalls.empty());
    EXPECT_EQ("1", StandIns().windowCalls.front());
}

TEST_F(GUIWindowTest, AMovedWindowKeepsItsRectForOneShow)
{
    AddShower(4);
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(m_Rect, m_Shown);
    // GetWindowRect and MoveWindow work during a dispatch.
    bool moved = false;
    Rectf unknown(9, 9, 9, 9);
    AddGUIBehaviour("Mover",
                    [&moved, &unknown]
                    {
                        unknown = GetWindowRect(99);
                        if (!moved)
                            MoveWindow(4, Rectf(50, 60, 100, 50));
                        moved = true;
                    });
    // Moved in the layout pass: the real pass's show keeps the moved rect.
    Dispatch(MakeEvent(kEventKeyUp));
    EXPECT_EQ(Rectf(0, 0, 0, 0), unknown);
    EXPECT_EQ(Rectf(50, 60, 100, 50), m_Shown);
    EXPECT_EQ(0, Registry()->modal->moved);
    Dispatch(MakeEvent(kEventKeyUp));
    EXPECT_EQ(m_Rect, m_Shown);
}

TEST_F(GUIWindowTest, AWindowNotShownInALayoutPassGoesAndComesBackEmpty)
{
    AddShower(5);
    std::int32_t firstID = 0;
    StandIns().windowBody = [&firstID](std::int32_t)
    {
        const std::int32_t id = GetControlID(3, 1);
        if (firstID == 0)
            firstID = id;
    };
    Dispatch(MakeEvent(kEventKeyDown));
    Dispatch(MakeEvent(kEventKeyDown));
    ASSERT_NE(0, firstID);
    EXPECT_EQ(1u, Registry()->modal->idList.entries.size());
    m_Show = false;
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(nullptr, Registry()->modal);
    m_Show = true;
    Dispatch(MakeEvent(kEventKeyDown));
    ASSERT_NE(nullptr, Registry()->modal);
    EXPECT_TRUE(Registry()->modal->idList.entries.empty());
}

// Shown from no OnGUI, the window does not carry into the next pass; its
// registry is freed there (the leak check saw it dropped).
TEST_F(GUIWindowTest, AWindowShownOutsideAPassIsFreedByTheNextPass)
{
    ShowModalWindow(6, m_Rect, nullptr, GUIWindowTitle(), nullptr, nullptr);
    ASSERT_NE(nullptr, GetGUIState().windows);
    AddShower(1);
    Dispatch(MakeEvent(kEventKeyDown));
    EXPECT_EQ(nullptr, GetGUIState().windows);
    ASSERT_NE(nullptr, Registry());
    ASSERT_NE(nullptr, Registry()->modal);
    EXPECT_EQ(1, Registry()->modal->id);
}

TEST_F(GUIWindowTest, AWindowFunctionThatThrowsIsLoggedWithoutAnObjectAndClosedNormally)
{
    AddShower(8);
    StandIns().windowBody = [](std::int32_t)
    {
        GetControlID(1, 0);
        ScriptRaise<System::InvalidOperationException>("window failed");
    };
    // The first event makes the window; the second runs it in its layout
    // and its key-down pass.
    Dispatch(MakeEvent(kEventKeyDown));
    ReportCapture capture;
    Dispatch(MakeEvent(kEventKeyDown));
    ASSERT_EQ(2, capture.CountContaining("window failed"));
    for (std::size_t i = 0; i < capture.Messages().size(); ++i)
    {
        if (capture.Messages()[i].find("window failed") != std::string::npos)
        {
            EXPECT_EQ(0, capture.InstanceIDs()[i]);
        }
    }
    EXPECT_EQ(0, GetGUIState().guiNestingDepth);
    EXPECT_EQ(nullptr, GetGUIState().currentIDList);
    EXPECT_TRUE(GetGUIState().clip.stack.empty());
}

TEST_F(GUIWindowTest, TheRepaintInWhoseLayoutPassTheWindowIsFirstShownDoesNotDrawIt)
{
    AddShower(9);
    std::vector<int> windowTypes;
    StandIns().windowBody = [&windowTypes](std::int32_t) { windowTypes.push_back(CurrentType()); };
    Dispatch(MakeEvent(kEventRepaint, 20, 20), false);
    ASSERT_NE(nullptr, Registry()->modal);
    EXPECT_TRUE(windowTypes.empty());
    // The next repaint draws it.
    Dispatch(MakeEvent(kEventRepaint, 20, 20), false);
    EXPECT_EQ((std::vector<int>{kEventLayout, kEventRepaint}), windowTypes);
}

TEST_F(GUIWindowTest, BehindAModalWindowNothingHoversAndAKeyKeepsItsType)
{
    AddShower(6);
    std::vector<int> hover;
    AddGUIBehaviour("Hover", [&hover] { hover.push_back(GetGUIState().controls->hoverAllowed); });
    Dispatch(MakeEvent(kEventKeyDown));
    hover.clear();
    Dispatch(MakeEvent(kEventRepaint, 500, 500), false);
    ASSERT_FALSE(hover.empty());
    EXPECT_EQ(0, hover.back());
    // A key-down reaches the window function and keeps its type behind it.
    StandIns().windowCalls.clear();
    EXPECT_EQ(kEventKeyDown, Dispatch(MakeEvent(kEventKeyDown)));
    // The layout show's run and the real pass.
    EXPECT_EQ(2u, StandIns().windowCalls.size());
    // The window's handles live for one event.
    EXPECT_EQ(0u, Registry()->modal->functionHandle);
}
} // namespace
