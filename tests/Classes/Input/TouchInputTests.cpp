// The touch table: folding of system touch updates into one state per frame,
// publishing, freeing, stale touches, the view modes, engine coordinates,
// and the mouse the touches emulate.
#include "Classes/Input/TouchInput.h"

#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/PlatformInput.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/SizedScreen.h"

#include <limits>
#include <memory>
#include <vector>

namespace
{
// Together with the 320 x 480 point view that Finger fills in, this makes one point two pixels,
// and most expected values below rest on that factor.
constexpr float kScreenW = 640.0f;
constexpr float kScreenH = 960.0f;
// Only the addresses of these two matter: they serve as view identities, and their values are
// never read. Being static, they stay distinct and valid for every test in turn.
int s_MainView = 0;
int s_OtherView = 0;

void ScreenSize(float& width, float& height)
{
    width = kScreenW;
    height = kScreenH;
}

class TouchInputTest : public ManagerTest
{
protected:
    // The base fixture comes first because CreateManager builds on it. The touch state outlives a
    // single test, so it is reset here as well as in TearDown.
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_Input = CreateManager<InputManager>(kManagerInputManager);
        InitScreenManager(
            std::make_unique<SizedScreen>(static_cast<int>(kScreenW), static_cast<int>(kScreenH)));
        SetTouchScreenSizeFunction(&ScreenSize);
        ResetInputState();
    }
    // Undoes what a test left in global state. The view modes are keyed by the addresses of the
    // static views, and the GUI event function may write to a vector that lived in the test body,
    // so neither may reach the next test.
    void TearDown() override
    {
        ResetInputState();
        PlayerResetViewTouchProcessing(&s_MainView);
        PlayerResetViewTouchProcessing(&s_OtherView);
        SetTouchScreenSizeFunction(nullptr);
        SetGUIEventQueueFunction(nullptr);
        ReleaseScreenManager();
        ManagerTest::TearDown();
    }

    // A finger on a 320 x 480 point view (half the screen's pixels).
    ShellTouchRef Finger(float x, float y, const void* view = &s_MainView)
    {
        // Makes the finger and lists it as down, but reports nothing: the touch table hears of it
        // at the first event. View and main view have the same size and location here, so a test
        // about a differing view must overwrite those fields itself.
        auto touch = std::make_shared<ShellTouch>();
        touch->view = view;
        touch->viewWidth = touch->mainWidth = 320.0f;
        touch->viewHeight = touch->mainHeight = 480.0f;
        touch->location = touch->previousLocation = Vector2f(x, y);
        touch->mainLocation = touch->previousMainLocation = Vector2f(x, y);
        touch->tapCount = 1;
        m_Down.push_back(touch);
        return touch;
    }
    // One system event: the touch moves to (x, y) with the phase; every
    // finger still down is in the event.
    void Send(const ShellTouchRef& touch, int phase, float x, float y, double time = 0.0)
    {
        // The old location has to be saved before it is overwritten, as a move is the difference
        // of the two. Sending began at the point given to Finger therefore moves nothing.
        touch->previousLocation = touch->location;
        touch->previousMainLocation = touch->mainLocation;
        touch->location = touch->mainLocation = Vector2f(x, y);
        touch->phase = phase;
        touch->timestamp = time;
        // The first list holds the one changed touch, the second all fingers still down. An ending
        // touch is still in the second list for its own event and is dropped only afterwards.
        ProcessTouchEvent(&touch, 1, m_Down.data(), m_Down.size());
        if (phase == kTouchEnded || phase == kTouchCanceled)
            std::erase(m_Down, touch);
    }
    Touch Published(unsigned index)
    {
        Touch touch;
        // A fatal assertion needs a function returning void, so a bad index is recorded as a
        // failure here and the test runs on.
        EXPECT_TRUE(GetTouch(index, touch));
        return touch;
    }

    InputManager* m_Input = nullptr;
    // The fingers the pretended system reports as down. Erasing one without sending an end phase
    // imitates a touch the system lost.
    std::vector<ShellTouchRef> m_Down;
    LogCapture m_Log;
};

TEST_F(TouchInputTest, BeganAndMovedInOneFrameIsPublishedOnceAsBeganWithTheSummedDelta)
{
    ShellTouchRef finger = Finger(10, 20);
    Send(finger, kTouchBegan, 10, 20, 1.0);
    Send(finger, kTouchMoved, 15, 20, 1.01);
    Send(finger, kTouchMoved, 20, 10, 1.02);
    ProcessTouchesForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    const Touch touch = Published(0);
    EXPECT_EQ(kTouchBegan, touch.phase);
    EXPECT_EQ(0, touch.fingerId);
    // 10 points right, 10 up: 20 pixels each way, y growing upwards.
    EXPECT_FLOAT_EQ(20.0f, touch.deltaPosition.x);
    EXPECT_FLOAT_EQ(20.0f, touch.deltaPosition.y);
    // The position is that of the last move: 20 points are 40 pixels, and 10 points from the top
    // give 960 - 20 = 940. The raw position stays where the touch began, at 10 points or 20
    // pixels.
    EXPECT_FLOAT_EQ(40.0f, touch.position.x);
    EXPECT_FLOAT_EQ(kScreenH - 20.0f, touch.position.y);
    EXPECT_FLOAT_EQ(20.0f, touch.rawPosition.x);
    // Spans both moves, from 1.0 to 1.02, not just the last step of 0.01.
    EXPECT_NEAR(0.02f, touch.deltaTime, 1e-4f);
}

TEST_F(TouchInputTest, BeganAndEndedInOneFrameArePublishedInTwoFrames)
{
    ShellTouchRef finger = Finger(10, 20);
    Send(finger, kTouchBegan, 10, 20);
    Send(finger, kTouchEnded, 10, 20);
    // The end arrived before the began was published, so it is held back one frame; otherwise a
    // quick tap would never be seen as began. The third frame finds the slot freed.
    ProcessTouchesForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(kTouchBegan, Published(0).phase);
    ProcessTouchesForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(kTouchEnded, Published(0).phase);
    ProcessTouchesForFrame();
    EXPECT_EQ(0u, GetTouchCount());
}

TEST_F(TouchInputTest, AFingerThatDoesNotMoveIsStationaryWithZeroDelta)
{
    ShellTouchRef finger = Finger(10, 20);
    Send(finger, kTouchBegan, 10, 20);
    Send(finger, kTouchMoved, 30, 20);
    ProcessTouchesForFrame();
    for (int frame = 0; frame < 2; ++frame)
    {
        // No event is sent between these frames. The second pass checks that the touch stays
        // stationary and is not dropped.
        ProcessTouchesForFrame();
        const Touch touch = Published(0);
        EXPECT_EQ(kTouchStationary, touch.phase);
        EXPECT_EQ(0.0f, touch.deltaPosition.x);
        EXPECT_EQ(0.0f, touch.deltaPosition.y);
    }
    // Moving again in a later frame starts a fresh delta.
    Send(finger, kTouchMoved, 35, 20);
    ProcessTouchesForFrame();
    EXPECT_EQ(kTouchMoved, Published(0).phase);
    // From 30 to 35 is 5 points, or 10 pixels; the 20 points moved in the first frame must not be
    // added again.
    EXPECT_FLOAT_EQ(10.0f, Published(0).deltaPosition.x);
}

TEST_F(TouchInputTest, ViewModesIgnoreOrUseTheMainViewsCoordinates)
{
    PlayerSetViewTouchProcessing(&s_OtherView, 0);
    ShellTouchRef ignored = Finger(5, 5, &s_OtherView);
    Send(ignored, kTouchBegan, 5, 5);
    ProcessTouchesForFrame();
    EXPECT_EQ(0u, GetTouchCount());

    // A banner 100 x 50 points whose (10, 10) is the main view's (110, 430).
    PlayerSetViewTouchProcessing(&s_OtherView, 1);
    ShellTouchRef banner = Finger(10, 10, &s_OtherView);
    banner->viewWidth = 100.0f;
    banner->viewHeight = 50.0f;
    banner->phase = kTouchBegan;
    banner->mainLocation = banner->previousMainLocation = Vector2f(110, 430);
    // Send would set the main view's location equal to the view's own, so this event is delivered
    // directly. The main view's (110, 430) gives 220 and 960 - 860 = 100.
    ProcessTouchEvent(&banner, 1, m_Down.data(), m_Down.size());
    ProcessTouchesForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_FLOAT_EQ(220.0f, Published(0).position.x);
    EXPECT_FLOAT_EQ(kScreenH - 860.0f, Published(0).position.y);
    EXPECT_FLOAT_EQ(110.0f, Published(0).rawPosition.x);

    // Any other mode leaves the view in neither set.
    PlayerSetViewTouchProcessing(&s_OtherView, 7);
    ShellTouchRef plain = Finger(10, 10, &s_OtherView);
    plain->viewWidth = 100.0f;
    plain->viewHeight = 50.0f;
    Send(plain, kTouchBegan, 10, 10);
    ProcessTouchesForFrame();
    ASSERT_EQ(2u, GetTouchCount());
    // Scaled by the view's own width: 10 of 100 points is a tenth of the screen, 64 pixels. The
    // banner is still down at index 0, so this touch is at 1.
    EXPECT_FLOAT_EQ(kScreenW * 0.1f, Published(1).position.x);
}

TEST_F(TouchInputTest, CornersMapToTheEngineOriginAtTheBottomLeft)
{
    ShellTouchRef topLeft = Finger(0, 0);
    ShellTouchRef bottomRight = Finger(320, 480);
    Send(topLeft, kTouchBegan, 0, 0);
    Send(bottomRight, kTouchBegan, 320, 480);
    ProcessTouchesForFrame();
    EXPECT_EQ(Vector2f(0.0f, kScreenH), Published(0).position);
    EXPECT_EQ(Vector2f(kScreenW, 0.0f), Published(1).position);
    Touch none;
    EXPECT_FALSE(GetTouch(2, none));
}

TEST_F(TouchInputTest, The129thTouchIsRefusedAndAFreedSlotIsReusedLowestFirst)
{
    std::vector<ShellTouchRef> fingers;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        fingers.push_back(Finger(1, 1));
        Send(fingers.back(), kTouchBegan, 1, 1);
    }
    EXPECT_EQ(0, m_Log.Count("Out of free touches!"));
    ShellTouchRef extra = Finger(2, 2);
    Send(extra, kTouchBegan, 2, 2);
    EXPECT_EQ(1, m_Log.Count("Out of free touches!"));
    // The refused finger gets no end phase, so it is taken off the list by hand.
    std::erase(m_Down, extra);
    ProcessTouchesForFrame();
    EXPECT_EQ(128u, GetTouchCount());

    // Slot 5 is ended before slot 3, so reuse in the order of ending would hand out 5 rather than
    // the expected 3.
    Send(fingers[5], kTouchEnded, 1, 1);
    Send(fingers[3], kTouchEnded, 1, 1);
    ProcessTouchesForFrame(); // Published as ended, then freed.
    ShellTouchRef late = Finger(3, 3);
    Send(late, kTouchBegan, 3, 3);
    ProcessTouchesForFrame();
    // 128 less the two that ended, plus the new one.
    EXPECT_EQ(127u, GetTouchCount());
    EXPECT_EQ(3, Published(3).fingerId);
    EXPECT_EQ(kTouchBegan, Published(3).phase);
    EXPECT_EQ(1, m_Log.Count("Out of free touches!"));
}

TEST_F(TouchInputTest, ATouchTheSystemStoppedReportingIsCanceledAsStale)
{
    ShellTouchRef lost = Finger(1, 1);
    ShellTouchRef kept = Finger(2, 2);
    Send(lost, kTouchBegan, 1, 1);
    Send(kept, kTouchBegan, 2, 2);
    ProcessTouchesForFrame();
    std::erase(m_Down, lost);
    // Staleness is found while handling this event, because its list of fingers lacks the lost
    // one; the message is there before the frame is processed.
    Send(kept, kTouchMoved, 3, 3);
    EXPECT_EQ(1, m_Log.Count("Stale touch detected!"));
    ProcessTouchesForFrame();
    EXPECT_EQ(kTouchCanceled, Published(0).phase);
    // The canceled touch is still published at index 0 but no longer counts as active.
    EXPECT_EQ(1, GetActiveTouchCount());
}

TEST_F(TouchInputTest, TouchesEmulateTheMouse)
{
    std::vector<InputEventRecord> events;
    // The event function is a plain function pointer, so its lambda can capture nothing and
    // reaches the local vector through this static.
    static std::vector<InputEventRecord>* s_Events = nullptr;
    s_Events = &events;
    SetGUIEventQueueFunction([](const InputEventRecord& event) { s_Events->push_back(event); });

    ShellTouchRef first = Finger(10, 10);
    ShellTouchRef second = Finger(30, 10);
    Send(first, kTouchBegan, 10, 10);
    Send(second, kTouchBegan, 30, 10);
    ProcessTouchesForFrame();
    // Keys 323 and 324 go with buttons 0 and 1: two fingers hold two buttons, and the third stays
    // up.
    EXPECT_TRUE(m_Input->GetKey(323));
    EXPECT_TRUE(m_Input->GetKey(324));
    EXPECT_FALSE(m_Input->GetKey(325));
    // The mouse sits at the mean of the fingers: x is (10 + 30) / 2 = 20 points, or 40 pixels.
    EXPECT_EQ(Vector2f(40.0f, kScreenH - 20.0f), m_Input->GetMousePosition());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), m_Input->GetMouseDelta());
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kGUIEventMouseDown, events[0].type);
    EXPECT_EQ(0, events[0].button);
    EXPECT_EQ(kGUIEventMouseDown, events[1].type);
    EXPECT_EQ(1, events[1].button);
    // GUI events count from the top left, y down.
    EXPECT_EQ(Vector2f(40.0f, 20.0f), events[0].mousePosition);

    events.clear();
    Send(first, kTouchMoved, 20, 14);
    ProcessTouchesForFrame();
    // The mean goes from (20, 10) to (25, 12) points, which is 10 pixels right and 4 down. Down is
    // negative for the mouse and positive for the GUI event.
    EXPECT_EQ(Vector2f(10.0f, -4.0f), m_Input->GetMouseDelta());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kGUIEventMouseDrag, events[0].type);
    EXPECT_EQ(Vector2f(50.0f, 24.0f), events[0].mousePosition);
    EXPECT_EQ(Vector2f(10.0f, 4.0f), events[0].delta);

    events.clear();
    m_Input->ClearPerFrameState();
    Send(second, kTouchEnded, 30, 10);
    ProcessTouchesForFrame();
    EXPECT_TRUE(m_Input->GetKey(323));
    // The buttons follow the number of fingers, so going from two to one releases button 1 and
    // leaves button 0 held.
    EXPECT_FALSE(m_Input->GetKey(324));
    EXPECT_TRUE(m_Input->GetKeyUp(324));
    // Button 1's up, then the second up far off every control.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kGUIEventMouseUp, events[0].type);
    EXPECT_EQ(1, events[0].button);
    EXPECT_EQ(kGUIEventMouseUp, events[1].type);
    EXPECT_EQ(0, events[1].button);
    EXPECT_EQ(std::numeric_limits<float>::max(), events[1].mousePosition.x);

    // With the emulation off, the touches no longer drive the buttons: button 0 stays held even
    // after the last finger is published as ended and freed.
    m_Input->SetSimulateMouseWithTouches(false);
    Send(first, kTouchEnded, 20, 10);
    ProcessTouchesForFrame();
    ProcessTouchesForFrame();
    EXPECT_TRUE(m_Input->GetKey(323));
    s_Events = nullptr;
}
} // namespace
