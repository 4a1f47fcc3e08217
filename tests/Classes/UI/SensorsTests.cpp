// The shell's input over SDL's dummy video driver and virtual joysticks:
// pushed finger, mouse and key events become published touches and key
// states; a virtual controller's buttons become joystick keys; the pause
// button lasts one frame; and the orientation remaps of sensor values.
#include "Classes/Input/TouchInput.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/Sensors.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/GameControllers.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/PlatformInput.h"
#include "tests/Classes/UI/ConsoleCapture.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Lets the delegate callbacks reach the current controller without capturing it. It is valid from
// SetUp to the start of TearDown.
OrvixAppController* s_App = nullptr;

// Connects the application's event pump to a real controller and input manager, so a test can push
// SDL events, pump them with m_Delegate and read the result from the touch and key queries.
class ShellInputTest : public ManagerTest
{
protected:
    // The base class sets up first because the input manager is created through it. Screen, input
    // and pause state live outside the fixture, so they are reset before the controller is built
    // on top of them.
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_Input = CreateManager<InputManager>(kManagerInputManager);
        ResetScreenRecord();
        InitScreenManager(std::make_unique<ScreenManagerIPhone>());
        GetScreenManager()->RequestOrientation(1);
        ResetInputState();
        ResetControllerPauseFlags();
        m_App = std::make_unique<OrvixAppController>(AppControllerHooks());
        s_App = m_App.get();
        m_App->setMainScreenBounds(ViewSize{320, 480});
        m_App->createWindow(0);
        m_App->createMainView();
        m_App->createUI();
        m_App->showGameUI();
        m_Delegate.pointerChanged = [](const PointerEvent& event) { s_App->handlePointerEvent(event); };
        m_Delegate.keyChanged = [](int code, bool down, int modifiers)
        { s_App->handleKey(code, down, modifiers); };
    }
    // Undoes SetUp in reverse: the pointer used by the callbacks is cleared before the controller
    // it refers to is destroyed, and the base class goes last, after the shell objects.
    void TearDown() override
    {
        s_App = nullptr;
        m_App.reset();
        ResetInputState();
        ReleaseScreenManager();
        ResetScreenRecord();
        ManagerTest::TearDown();
    }
    // Joysticks count from 1, and 0 stands for the button on whichever joystick has it. Controller
    // index 0 is therefore joystick 1 in the tests below.
    bool JoystickKey(int joystick, int button)
    {
        return m_Input->GetKey(JoystickButtonKeyCode(joystick, button));
    }

    ConsoleCapture m_Console;
    InputManager* m_Input = nullptr;
    std::unique_ptr<OrvixAppController> m_App;
    ApplicationDelegate m_Delegate;
};

// SDL's video on the dummy driver with one 320 x 480 window.
class SDLVideo
{
public:
    // The driver has to be chosen before video starts. A failure leaves ok false or the window
    // null instead of stopping, so a test must check both before it relies on the window.
    SDLVideo()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        window = ok ? SDL_CreateWindow("test", 0, 0, 320, 480, 0) : nullptr;
    }
    // Undoes just the steps that succeeded, window before subsystem, so a test that returns early
    // from a failed assertion still cleans up.
    ~SDLVideo()
    {
        if (window != nullptr)
            SDL_DestroyWindow(window);
        if (ok)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok = false;
    SDL_Window* window = nullptr;
};

// SDL gives finger positions as fractions of the window, from 0 to 1 with y pointing down. The
// finger id ties a press, its motion and its release together as one touch.
void PushFinger(SDL_Window* window, Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&event);
}

void PushKey(Uint32 type, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

TEST_F(ShellInputTest, PushedFingersMouseAndKeysBecomeTouchesAndKeyStates)
{
    SDLVideo video;
    ASSERT_TRUE(video.ok) << SDL_GetError();
    ASSERT_NE(nullptr, video.window);
    // A finger at a quarter of the height, then a left-button press.
    PushFinger(video.window, SDL_FINGERDOWN, 7, 0.5f, 0.25f);
    SDL_Event mouse{};
    mouse.type = SDL_MOUSEBUTTONDOWN;
    mouse.button.button = SDL_BUTTON_LEFT;
    mouse.button.x = 0;
    mouse.button.y = 480;
    SDL_PushEvent(&mouse);
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushKey(SDL_KEYDOWN, SDLK_d);
    // The key goes down and up within a single pump; both edges must still be visible in that
    // frame.
    PushKey(SDL_KEYUP, SDLK_d);
    EXPECT_TRUE(PumpApplicationEvents(m_Delegate));
    // Pumping hands the events to the controller, and this step publishes them as the frame's
    // touches, so it has to follow the pump and come before the queries.
    ProcessTouchesForFrame();

    ASSERT_EQ(2u, GetTouchCount());
    Touch finger;
    ASSERT_TRUE(GetTouch(0, finger));
    EXPECT_EQ(kTouchBegan, finger.phase);
    EXPECT_FLOAT_EQ(160.0f, finger.position.x);
    // The engine's y points up: a quarter of 480 is 120 from the top, which is 480 - 120 = 360.
    // The mouse at y = 480 becomes 0 in the same way.
    EXPECT_FLOAT_EQ(360.0f, finger.position.y);
    Touch button;
    ASSERT_TRUE(GetTouch(1, button));
    EXPECT_EQ(Vector2f(0.0f, 0.0f), button.position);
    EXPECT_TRUE(m_Input->GetKey('a'));
    EXPECT_TRUE(m_Input->GetKeyDown('d'));
    EXPECT_TRUE(m_Input->GetKeyUp('d'));
    EXPECT_FALSE(m_Input->GetKey('w'));

    // A swipe upwards: the finger moves, then lifts.
    PushFinger(video.window, SDL_FINGERMOTION, 7, 0.5f, 0.05f);
    EXPECT_TRUE(PumpApplicationEvents(m_Delegate));
    ProcessTouchesForFrame();
    ASSERT_TRUE(GetTouch(0, finger));
    EXPECT_EQ(kTouchMoved, finger.phase);
    // From 0.25 to 0.05 of the height is 0.2 x 480 = 96 points, positive because the finger moved
    // up.
    EXPECT_FLOAT_EQ(96.0f, finger.deltaPosition.y);
    PushFinger(video.window, SDL_FINGERUP, 7, 0.5f, 0.05f);
    EXPECT_TRUE(PumpApplicationEvents(m_Delegate));
    ProcessTouchesForFrame();
    ASSERT_TRUE(GetTouch(0, finger));
    EXPECT_EQ(kTouchEnded, finger.phase);
    // The lifted finger is still published with its ended phase but no longer counts as active.
    // The one left is the mouse button, which has not been released.
    EXPECT_EQ(1, GetActiveTouchCount());
}

// Keys the on-screen keyboard does not take, and the wheel, become GUI
// events: key code, held modifiers, the keypad and function-key bits, the
// few characters a key stands for; the wheel at the mouse, y pointing down.
TEST_F(ShellInputTest, KeysAndTheWheelReachTheGUIQueue)
{
    // The queue callback has no captures, so it finds the test's vector through this static
    // pointer.
    static std::vector<InputEventRecord>* s_Events = nullptr;
    std::vector<InputEventRecord> events;
    s_Events = &events;
    SetGUIEventQueueFunction([](const InputEventRecord& event) { s_Events->push_back(event); });
    m_Delegate.scrollWheel = [](float x, float y) { s_App->handleScrollWheel(x, y); };
    SDLVideo video;
    ASSERT_TRUE(video.ok) << SDL_GetError();

    auto pushKey = [](Uint32 type, SDL_Keycode key, Uint16 mod)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    };
    pushKey(SDL_KEYDOWN, SDLK_TAB, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_TAB, KMOD_LSHIFT);
    pushKey(SDL_KEYUP, SDLK_TAB, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_LCTRL | KMOD_CAPS);
    pushKey(SDL_KEYDOWN, SDLK_LEFT, KMOD_LALT | KMOD_LGUI);
    pushKey(SDL_KEYDOWN, SDLK_F13, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_SPACE, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    m_Input->SetMousePosition(Vector2f(30.0f, 100.0f));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.x = 0;
    wheel.wheel.y = 2;
    wheel.wheel.preciseY = 2.0f;
    SDL_PushEvent(&wheel);
    // A wheel event without movement. It must queue nothing, which the count of expected keys plus
    // one scroll checks.
    SDL_Event still{};
    still.type = SDL_MOUSEWHEEL;
    SDL_PushEvent(&still);
    EXPECT_TRUE(PumpApplicationEvents(m_Delegate));

    struct Expected
    {
        int type;
        int keyCode;
        int modifiers;
        int character;
    };
    // Type 4 is a press and 5 a release. Shift, Ctrl, Alt and the GUI key give 1, 2, 4 and 8, and
    // function keys, arrows and Backspace add 64. Return has key code 13 but character 10, and the
    // letter has character 0 because its text does not come from the key event.
    const Expected expected[] = {
        {4, 9, 0, 9},
        {4, 9, 1, 9},
        {5, 9, 0, 9},
        {4, 13, 0, 10},
        {4, 286, 64, 0},
        {4, 271, 2 | 32 | 16, 10},
        {4, 276, 4 | 8 | 64, 0},
        {4, 294, 64, 0},
        {4, 8, 64, 0},
        {4, 32, 0, 32},
        {4, 97, 0, 0},
    };
    // Stops the test on a wrong count, since the loop below indexes events and back() needs an
    // entry.
    ASSERT_EQ(std::size(expected) + 1, events.size());
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(expected[i].type, events[i].type) << i;
        EXPECT_EQ(expected[i].keyCode, events[i].keyCode) << i;
        EXPECT_EQ(expected[i].modifiers, events[i].modifiers) << i;
        EXPECT_EQ(expected[i].character, events[i].character) << i;
    }
    const InputEventRecord& scrolled = events.back();
    EXPECT_EQ(6, scrolled.type);
    // The wheel's sign is flipped: 2 in SDL becomes -2. The mouse height is flipped too, from 100
    // to the screen height minus 100.
    EXPECT_EQ(Vector2f(0.0f, -2.0f), scrolled.delta);
    EXPECT_EQ(Vector2f(30.0f, static_cast<float>(GetScreenManager()->GetHeight()) - 100.0f),
              scrolled.mousePosition);
    // The callback is removed before the pointer is cleared and the vector goes out of scope, so
    // no later event can be written to either.
    SetGUIEventQueueFunction(nullptr);
    s_Events = nullptr;
}

// The open on-screen keyboard takes its keys before the engine: Escape
// cancels it and queues nothing; a key it leaves reaches the GUI queue.
TEST_F(ShellInputTest, AKeyTheOnScreenKeyboardTakesQueuesNothing)
{
    static std::vector<InputEventRecord>* s_Events = nullptr;
    std::vector<InputEventRecord> events;
    s_Events = &events;
    SetGUIEventQueueFunction([](const InputEventRecord& event) { s_Events->push_back(event); });
    // This fixture does not manage the keyboard, so the test discards an existing instance here
    // and its own at the end.
    KeyboardDelegate::DestroyForTesting();
    OpenKeyboard(0, 1, false, false, false, "x", "");
    ShowKeyboard();
    // The keyboard is asked first and takes Escape, so neither the GUI queue nor the key state
    // sees it.
    RouteShellKey(m_App.get(), true, 27, true, 0);
    EXPECT_TRUE(IsKeyboardCanceled());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(m_Input->GetKey(27));
    // The cancel has closed the keyboard, so this key passes through to the engine.
    RouteShellKey(m_App.get(), true, 97, true, 0);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(97, events[0].keyCode);
    KeyboardDelegate::DestroyForTesting();
    SetGUIEventQueueFunction(nullptr);
    s_Events = nullptr;
}

TEST(ShellKeys, TheEnginesCodesForSDLKeys)
{
    // Letters, Space, Return and Escape keep their character codes, while arrows, function keys,
    // modifiers and the keypad use the engine's own numbers above 255. Keys without an engine code
    // give 0.
    const int cases[][2] = {{SDLK_a, 97},      {SDLK_w, 119},      {SDLK_SPACE, 32},   {SDLK_RETURN, 13},
                            {SDLK_ESCAPE, 27}, {SDLK_UP, 273},     {SDLK_LEFT, 276},   {SDLK_F1, 282},
                            {SDLK_F15, 296},   {SDLK_LSHIFT, 304}, {SDLK_KP_5, 261},   {SDLK_PERCENT, 0},
                            {SDLK_VOLUMEUP, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], KeyCodeForPlatformKey(c[0])) << SDL_GetKeyName(c[0]);
}

// One virtual controller, its mapping given as text.
class VirtualController
{
public:
    // SDL treats a joystick as a game controller once a mapping exists for its GUID, so the
    // mapping is built from the new device's GUID and added here, before a test starts the
    // controllers. The axis entries are appended just for the extended pad, which has axes 0 to 5.
    VirtualController(bool extended)
    {
        // A basic pad has no axes at all: no right stick, no triggers.
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, extended ? 6 : 0, 15, 0);
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(device);
        char text[64];
        SDL_JoystickGetGUIDString(guid, text, sizeof(text));
        std::string mapping = std::string(text) +
                              ",Virtual,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,leftshoulder:b9,rightshoulder:b10,"
                              "dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,";
        if (extended)
            mapping += "leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5,";
        SDL_GameControllerAddMapping(mapping.c_str());
        joystick = SDL_JoystickOpen(device);
    }
    // The joystick is closed before its device is detached.
    ~VirtualController()
    {
        if (joystick != nullptr)
            SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
    }
    // Setting a virtual button just stores the value; the update is what makes SDL take it over
    // and send the event.
    void Press(int button, bool down)
    {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

class ControllerTest : public ShellInputTest
{
protected:
    // The joystick subsystem has to be running before a test body attaches its virtual device.
    void SetUp() override
    {
        ShellInputTest::SetUp();
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    }
    // The virtual controller is a local of the test body and is already detached here. The shell
    // then lets go of its controllers before the joystick subsystem ends.
    void TearDown() override
    {
        StopGameControllers();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        ShellInputTest::TearDown();
    }
};

TEST_F(ControllerTest, AnExtendedControllersButtonsBecomeJoystickKeysAndAxes)
{
    VirtualController pad(true);
    ASSERT_NE(nullptr, pad.joystick) << SDL_GetError();
    ASSERT_TRUE(StartGameControllers());
    ASSERT_EQ(1, GetGameControllerCount());
    pad.Press(0, true);  // A: engine button 14
    pad.Press(11, true); // d-pad up: engine button 4
    // SDL reports stick up as negative, and the engine axis keeps that sign: -32767 becomes about
    // -1.
    SDL_JoystickSetVirtualAxis(pad.joystick, 1, -32767); // left stick up
    SDL_JoystickSetVirtualAxis(pad.joystick, 5, 32767);  // right trigger
    SDL_JoystickUpdate();
    PollGameControllers();
    EXPECT_TRUE(JoystickKey(1, 14));
    EXPECT_TRUE(JoystickKey(0, 14)); // "joystick button 14" too
    EXPECT_TRUE(JoystickKey(1, 4));
    // Button 11 is the right trigger, pushed to its end through virtual axis 5 above.
    EXPECT_TRUE(JoystickKey(1, 11));
    EXPECT_FALSE(JoystickKey(1, 13));
    // A button can also be read as an axis with the same number: 1 while pressed and 0 otherwise.
    EXPECT_EQ(1.0f, m_Input->GetJoystickAxis(1, 14));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 13));
    // Stick up is negative on engine axis 1.
    EXPECT_NEAR(-1.0f, m_Input->GetJoystickAxis(1, 1), 1e-4f);
    pad.Press(0, false);
    // Ends the frame, so the next poll has to report the release itself.
    m_Input->ClearPerFrameState();
    PollGameControllers();
    EXPECT_FALSE(JoystickKey(1, 14));
    EXPECT_TRUE(HasControllerPausedHandler(0));
}

TEST_F(ControllerTest, ABasicPadHasNoRightStickNorTriggers)
{
    VirtualController pad(false);
    ASSERT_NE(nullptr, pad.joystick) << SDL_GetError();
    ASSERT_TRUE(StartGameControllers());
    // Marker values planted before the poll. They must survive it, which shows that a pad without
    // a right stick or triggers leaves those axes and that key alone instead of writing zeros.
    m_Input->SetJoystickAxis(1, 2, 0.5f);
    m_Input->SetJoystickAxis(1, 3, 0.5f);
    m_Input->SetKeyState(JoystickButtonKeyCode(1, 10), true);
    pad.Press(13, true); // d-pad left
    PollGameControllers();
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 2));
    EXPECT_EQ(0.5f, m_Input->GetJoystickAxis(1, 3));
    EXPECT_TRUE(JoystickKey(1, 10));
    EXPECT_EQ(0.0f, m_Input->GetJoystickAxis(1, 10));
    EXPECT_TRUE(JoystickKey(1, 7));
    // Without a stick the d-pad drives the main axes, so left gives -1 on axis 0 as well as button
    // 7.
    EXPECT_EQ(-1.0f, m_Input->GetJoystickAxis(1, 0));
}

TEST_F(ControllerTest, APausePressLastsOneFrame)
{
    VirtualController pad(true);
    ASSERT_NE(nullptr, pad.joystick) << SDL_GetError();
    ASSERT_TRUE(StartGameControllers());
    PollGameControllers(); // installs the paused handler
    pad.Press(6, true);    // start
    ApplicationDelegate none;
    // An empty delegate is enough here: the pause press reaches its handler from the pump without
    // passing through the shell's callbacks.
    PumpApplicationEvents(none);
    PollGameControllers();
    // Pause appears as button 0 of the joystick. The next poll lets it go although Start is still
    // held down.
    EXPECT_TRUE(JoystickKey(1, 0));
    m_Input->ClearPerFrameState();
    PollGameControllers();
    EXPECT_FALSE(JoystickKey(1, 0));
    // Two presses between polls cancel out.
    OnControllerPaused(0);
    OnControllerPaused(0);
    PollGameControllers();
    EXPECT_FALSE(JoystickKey(1, 0));
}

TEST(SensorRemaps, VectorsHeadingsAndAttitudeFollowTheContentOrientation)
{
    // Orientation 3 maps (x, y) to (-y, x), so (0.1, -0.9) becomes (0.9, 0.1). Orientation 2
    // negates both, and 4 maps (1, 2) to (2, -1). In these samples z is left alone.
    const Vector3f turned = RemapVectorForOrientation(3, Vector3f(0.1f, -0.9f, 0.2f));
    EXPECT_FLOAT_EQ(0.9f, turned.x);
    EXPECT_FLOAT_EQ(0.1f, turned.y);
    EXPECT_FLOAT_EQ(0.2f, turned.z);
    const Vector3f flipped = RemapVectorForOrientation(2, Vector3f(1, 2, 3));
    EXPECT_EQ(-1.0f, flipped.x);
    EXPECT_EQ(-2.0f, flipped.y);
    const Vector3f right = RemapVectorForOrientation(4, Vector3f(1, 2, 3));
    EXPECT_EQ(2.0f, right.x);
    EXPECT_EQ(-1.0f, right.y);
    // Orientation 4 subtracts 90 degrees and wraps: 30 - 90 = -60 becomes 300. Orientation 3 adds
    // 90 and gives 120.
    EXPECT_FLOAT_EQ(300.0f, RemapHeadingForOrientation(4, 30.0f));
    EXPECT_FLOAT_EQ(30.0f, RemapHeadingForOrientation(1, 30.0f));
    EXPECT_FLOAT_EQ(120.0f, RemapHeadingForOrientation(3, 30.0f));

    // The neutral attitude becomes r(o).
    const Quaternionf expected[] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.70710677f, -0.70710677f},
                                     {0, 0, -0.70710677f, -0.70710677f}};
    for (int o = 1; o <= 4; ++o)
    {
        const Quaternionf q = RemapAttitudeForOrientation(o, Quaternionf{});
        // A quarter turn shows up as 0.7071 in z and w because a quaternion holds half the angle.
        // Negating all four parts would describe the same rotation, but the comparison fixes the
        // signs too.
        EXPECT_FLOAT_EQ(expected[o - 1].z, q.z) << o;
        EXPECT_FLOAT_EQ(expected[o - 1].w, q.w) << o;
        EXPECT_EQ(0.0f, q.x);
    }
}

TEST_F(ShellInputTest, WithoutMotionHardwareTheEngineGetsNeutralValuesEachFrame)
{
    // Non-zero gravity is planted first so that the update has something to overwrite with the
    // neutral value.
    SetGravity(1, 2, 3);
    UpdateDeviceMotion();
    const MotionState& motion = GetMotionState();
    EXPECT_EQ(0.0f, motion.gravity.x);
    EXPECT_EQ(1.0f, motion.attitude.w);
    // Samples are remapped by the content orientation (portrait here).
    OnAccelerometerData(0.1f, -0.9f, 0.2f, 5.0);
    EXPECT_FLOAT_EQ(-0.9f, GetLastAcceleration().y);

    LocationServiceDelegate& location = GetLocationServiceDelegate();
    EXPECT_FALSE(location.shouldDisplayHeadingCalibration());
    // Two fixes arrive in one batch, and the record keeps the last one, latitude 48.1. Status 2
    // follows a delivered location, and the heading status becomes 3 after a failure.
    const LocationRecord updates[2] = {{1.0, 1, 1, 1, 1, 1}, {2.0, 48.1f, 11.5f, 500, 10, 5}};
    location.didUpdateLocations(updates, 2);
    EXPECT_EQ(2, location.locationStatus());
    EXPECT_FLOAT_EQ(48.1f, GetLocationRecord().latitude);
    HeadingRecord heading;
    heading.magneticHeading = 30.0f;
    location.didUpdateHeading(heading);
    EXPECT_FLOAT_EQ(30.0f, GetHeadingRecord().magneticHeading);
    location.didFailWithError();
    EXPECT_EQ(3, location.headingStatus());
}
} // namespace
