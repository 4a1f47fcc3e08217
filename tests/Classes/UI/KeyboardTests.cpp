// The on-screen keyboard over a main view of 320 x 480 points: opening,
// typing, Done/Return/Cancel, the hidden input, the system keyboard's
// notifications, reorientation and the flat functions.
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/ShellFeatures.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"
#include "tests/Classes/UI/ConsoleCapture.h"

#include <SDL2/SDL.h>
#include "tests/Classes/UI/KeyboardEventPump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The hooks in SetUp read and set this without capturing anything. SetUp does not clear it, so
// once setAppReady has run, later tests in the same process start with it true.
bool s_KeyboardAppReady = false;

// Gives each test a controller with a 320 x 480 main view in orientation 1 and no keyboard yet;
// Open or Instance creates one. Tests drive that instance directly and mostly read the outcome
// through the flat functions.
class KeyboardTest : public ::testing::Test
{
protected:
    // The old keyboard goes first so that nothing from an earlier test is carried into the new
    // controller. The screen manager must exist before an orientation can be requested from it,
    // and both are in place before the views are created.
    void SetUp() override
    {
        KeyboardDelegate::DestroyForTesting();
        SetInfoPropertyList(PlistValue::Dictionary());
        SetSystemVersionFlags("9.1");
        InitScreenManager(std::make_unique<ScreenManagerIPhone>());
        AppControllerHooks hooks;
        hooks.isAppReady = [] { return s_KeyboardAppReady; };
        hooks.setAppReady = [] { s_KeyboardAppReady = true; };
        hooks.frameStep = [] {};
        m_App = std::make_unique<OrvixAppController>(hooks);
        // The frames expected in the tests follow from this height: 480 minus a 216-point keyboard
        // puts the keyboard's top at 264, and a 48-point bar above it starts at 216.
        m_App->setMainScreenBounds(ViewSize{320, 480});
        m_App->createWindow(0);
        GetScreenManager()->RequestOrientation(1);
        m_App->createMainView();
        m_App->createUI();
    }
    // The keyboard is destroyed while the controller and the screen manager still exist. The
    // property list, version and device model outlive the fixture, so they are set again here;
    // otherwise a test that changes them would influence the next one.
    void TearDown() override
    {
        KeyboardDelegate::DestroyForTesting();
        m_App.reset();
        ReleaseScreenManager();
        RemoveAllNotificationObservers();
        SetInfoPropertyList(PlistValue::Dictionary());
        SetSystemVersionFlags("9.1");
        SetDeviceModel(nullptr);
    }

    // Fixes autocorrection at 1 and leaves the secure and alert options off, so a test names just
    // the text, type and line mode. This opens without showing; ShowKeyboard is a separate step.
    static void Open(const char* text, int type = 0, bool multiline = false)
    {
        OpenKeyboard(type, 1, multiline, false, false, text, "hint");
    }

    ConsoleCapture m_Console;
    std::unique_ptr<OrvixAppController> m_App;
};

// Puts x, y, width and height, in that order and cut to whole points, into an array under the
// end-frame key. The dictionary is a local, so an observer may use the pointer only while the post
// is running.
void PostFrame(const char* name, double x, double y, double width, double height)
{
    PlistValue info = PlistValue::Dictionary();
    PlistValue end = PlistValue::Array();
    for (double v : {x, y, width, height})
        end.Append(PlistValue::Integer(static_cast<std::int64_t>(v)));
    info.Set(kKeyboardFrameEndUserInfoKey, std::move(end));
    PostNotification(name, nullptr, &info);
}

TEST(KeyboardParams, EngineValuesMapToTheSystems)
{
    struct Case
    {
        int type, autocorrection;
        bool alert;
        std::int64_t keyboardType, autocorrectionType, appearance;
    };
    // The type passes through unchanged, autocorrection is inverted (0 gives 1, 1 gives 0) and
    // alert selects appearance 1. So type 4 with autocorrection 1 and alert on gives 4, 0, 1.
    const Case cases[] = {{0, 0, false, 0, 1, 0}, {4, 1, true, 4, 0, 1}, {7, 1, false, 7, 0, 0}, {3, 0, true, 3, 1, 1}};
    for (const Case& c : cases)
    {
        const KeyboardParams p = MapKeyboardParams(c.type, c.autocorrection, true, true, c.alert, "t", "p");
        EXPECT_EQ(p.keyboardType, c.keyboardType);
        EXPECT_EQ(p.autocorrectionType, c.autocorrectionType);
        EXPECT_EQ(p.keyboardAppearance, c.appearance);
        EXPECT_TRUE(p.multiline);
        EXPECT_TRUE(p.secure);
    }
}

TEST(KeyboardFunctions, DoNothingHarmfulBeforeAnInstanceExists)
{
    // Another test in the process may have created the instance, and this test needs it absent.
    KeyboardDelegate::DestroyForTesting();
    ShowKeyboard();
    HideKeyboard();
    SetKeyboardInputHidden(true);
    // Checked right after the three calls that would change a keyboard, to prove that none of them
    // creates the instance as a side effect.
    EXPECT_EQ(KeyboardDelegate::Existing(), nullptr);
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardCanceled());
    EXPECT_EQ(GetKeyboardArea(), KeyboardRect{});
    EXPECT_EQ(KeyboardBarAt(10, 10), nullptr);
    KeyboardDelegate::StartReorientation();
    KeyboardDelegate::FinishReorientation();
    KeyboardDelegate::DestroyForTesting();
}

// Opening and showing are two steps: the active flag is set by the first, while text input is
// wanted and the bar is placed only after the second. A null text opens as an empty string.
TEST_F(KeyboardTest, OpeningIsActiveAtOnceAndShowingPlacesTheBarAboveTheKeyboard)
{
    Open(nullptr);
    KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_EQ(GetKeyboardText(), "");
    EXPECT_EQ(keyboard.textField().placeholder, "hint");
    EXPECT_EQ(keyboard.textField().autocorrectionType, 0);
    EXPECT_FALSE(keyboard.wantsTextInput());

    ShowKeyboard();
    EXPECT_TRUE(keyboard.wantsTextInput());
    EXPECT_EQ(keyboard.editView(), &keyboard.fieldToolbar());
    // 216-point keyboard at the bottom; the single-line bar 48 points above it.
    EXPECT_EQ(keyboard.fieldToolbar().frame, (KeyboardRect{0, 264 - 48, 320, 48}));
    EXPECT_FALSE(keyboard.fieldToolbar().hidden);
    EXPECT_EQ(keyboard.textField().frame.width, 320 - 154);
    // The covered area joins bar and keyboard: it starts at 216 and is 48 + 216 = 264 points high,
    // which reaches the bottom of the view at 480.
    EXPECT_EQ(GetKeyboardArea(), (KeyboardRect{0, 264 - 48, 320, 216 + 48}));
    // Touches on the bar go to the bar, which the engine ignores.
    EXPECT_EQ(KeyboardBarAt(100, 230), &keyboard.fieldToolbar());
    // The bar spans y 216 to 264, so 230 hits it and 100 lies above it.
    EXPECT_EQ(KeyboardBarAt(100, 100), nullptr);
}

TEST_F(KeyboardTest, DoneReturnAndCancelEndEditing)
{
    struct Case
    {
        const char* name;
        void (*finish)(KeyboardDelegate&);
        bool canceled;
        const char* text;
    };
    // Return, Done and a plain hide keep what was typed; Escape and Cancel go back to the text
    // given at opening, so "startabc" becomes "start" again.
    const Case cases[] = {
        {"return", [](KeyboardDelegate& k) { k.pressReturn(); }, false, "startabc"},
        {"done button", [](KeyboardDelegate& k) { k.textInputDone(); }, false, "startabc"},
        {"escape", [](KeyboardDelegate& k) { k.pressEscape(); }, true, "start"},
        {"cancel button", [](KeyboardDelegate& k) { k.textInputCancel(); }, true, "start"},
        {"hide", [](KeyboardDelegate&) { HideKeyboard(); }, false, "startabc"},
    };
    // The cases share one keyboard instance, so the order matters: "hide" follows two canceled
    // cases and would fail if reopening left the canceled flag set.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open("start");
        ShowKeyboard();
        KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
        keyboard.typeText("abc");
        keyboard.typeText("\xff\xfe"); // malformed: dropped
        EXPECT_EQ(GetKeyboardText(), "startabc");
        c.finish(keyboard);
        // A canceled input also counts as done, so a caller has to ask for the canceled flag to
        // tell the two endings apart.
        EXPECT_TRUE(IsKeyboardDone());
        EXPECT_FALSE(IsKeyboardActive());
        EXPECT_EQ(IsKeyboardCanceled(), c.canceled);
        EXPECT_EQ(GetKeyboardText(), c.text);
        EXPECT_EQ(GetKeyboardArea(), KeyboardRect{});
        EXPECT_FALSE(keyboard.wantsTextInput());
        // Keys after closing reach nothing.
        keyboard.typeText("zz");
        EXPECT_EQ(GetKeyboardText(), c.text);
    }
}

// In multi-line mode Return inserts a line feed and editing goes on, so Done is what ends it. The
// view toolbar is used here instead of the field toolbar, and its height depends on the device
// model.
TEST_F(KeyboardTest, ReturnInAMultiLineInputIsANewLine)
{
    SetDeviceModel("iPhone7,1"); // above 300 DPI: the short bar
    Open("a", 0, true);
    ShowKeyboard();
    KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    keyboard.pressReturn();
    keyboard.typeText("b");
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_EQ(GetKeyboardText(), "a\nb");
    EXPECT_EQ(keyboard.viewToolbar().frame, (KeyboardRect{0, 264 - 48, 320, 75}));
    keyboard.textInputDone();
    EXPECT_EQ(GetKeyboardText(), "a\nb");

    // The model is changed before the keyboard is opened again, and the new bar is 100 points high
    // instead of 75. The reference taken earlier remains usable because reopening keeps the same
    // instance.
    SetDeviceModel("iPhone2,1");
    Open("", 0, true);
    ShowKeyboard();
    EXPECT_EQ(keyboard.viewToolbar().frame.height, 100);
}

TEST_F(KeyboardTest, HiddenInputKeepsNumericPadsVisible)
{
    struct Case
    {
        int type;
        bool hidden;
        int returnKey;
    };
    // Types 4, 5 and 6 refuse the request and keep their bar with return key 0. The other types
    // tested hide the field and its bar and switch the return key to 9.
    const Case cases[] = {{0, true, 9}, {3, true, 9}, {7, true, 9}, {4, false, 0}, {5, false, 0}, {6, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Made before opening, so this covers a request that is already pending when the keyboard
        // opens. The end of the test covers one made while it is showing.
        SetKeyboardInputHidden(true);
        Open("x", c.type);
        ShowKeyboard();
        const KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
        EXPECT_EQ(keyboard.inputHidden(), c.hidden);
        EXPECT_EQ(keyboard.textField().returnKeyType, c.returnKey);
        EXPECT_EQ(keyboard.textField().hidden, c.hidden);
        EXPECT_EQ(keyboard.fieldToolbar().hidden, c.hidden);
        // A hidden bar is not part of the covered area.
        EXPECT_EQ(GetKeyboardArea().height, c.hidden ? 216 : 216 + 48);
    }
    // A request while open applies at once.
    SetKeyboardInputHidden(false);
    Open("x", 0);
    ShowKeyboard();
    SetKeyboardInputHidden(true);
    EXPECT_TRUE(KeyboardDelegate::Existing()->inputHidden());
    EXPECT_EQ(KeyboardDelegate::Existing()->textField().returnKeyType, 9);
}

TEST_F(KeyboardTest, ReopeningClosesTheOldKeyboardAndResets)
{
    std::vector<bool> doneAtHide;
    // The vector's address is handed back to the callback as its first argument, which lets a
    // lambda without captures reach it, and also identifies the observer when it is removed.
    AddNotificationObserver(&doneAtHide, kKeyboardWillHideNotification, [](void* o, const Notification&) {
        static_cast<std::vector<bool>*>(o)->push_back(IsKeyboardDone());
    });
    Open("first", 0, true);
    ShowKeyboard();
    KeyboardDelegate::Existing()->typeText("!");
    KeyboardDelegate::Existing()->textInputCancel();
    EXPECT_TRUE(IsKeyboardCanceled());
    // The cancel has already closed "first", so this reopening hides nothing. Opening "third" over
    // the shown "second" does, which brings the will-hide count to two.
    Open("second");
    ShowKeyboard();
    Open("third");
    // The open one was hidden (a will-hide each time), then both flags reset.
    EXPECT_EQ(doneAtHide.size(), 2u);
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardCanceled());
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_EQ(GetKeyboardText(), "third");
    // The first input was multi-line and used the text view; it must have given up focus now that
    // a single-line input has replaced it.
    EXPECT_FALSE(KeyboardDelegate::Existing()->textView().firstResponder);
    // Has to happen before the vector goes out of scope: TearDown destroys the keyboard before it
    // removes the remaining observers, and a notification posted then would reach a dead pointer.
    RemoveNotificationObserver(&doneAtHide);
}

TEST_F(KeyboardTest, SystemNotificationsMoveAndCloseTheKeyboard)
{
    Open("x");
    ShowKeyboard();
    // A taller keyboard (suggestions bar).
    PostFrame(kKeyboardDidChangeFrameNotification, 0, 230, 320, 250);
    // The bar follows the new keyboard top: 230 - 48 = 182.
    EXPECT_EQ(KeyboardDelegate::Existing()->fieldToolbar().frame.y, 230 - 48);
    EXPECT_TRUE(IsKeyboardActive());
    // Below the bottom of the view: the system hid it.
    PostFrame(kKeyboardDidChangeFrameNotification, 0, 480, 320, 216);
    // A frame whose top is at 480 lies wholly outside the 480-point view, so it is treated as a
    // hide: empty area, inactive, bar hidden.
    EXPECT_EQ(GetKeyboardArea(), KeyboardRect{});
    EXPECT_FALSE(IsKeyboardActive());
    EXPECT_TRUE(KeyboardDelegate::Existing()->fieldToolbar().hidden);
    // Notifications without user info change nothing but the active flag.
    PostNotification(kKeyboardDidShowNotification, nullptr, nullptr);
    EXPECT_FALSE(IsKeyboardActive());
    // A string where the array of four numbers belongs: the handler has to reject it by type and
    // leave the area empty.
    PlistValue bad = PlistValue::Dictionary();
    bad.Set(kKeyboardFrameEndUserInfoKey, PlistValue::String("not a frame"));
    PostNotification(kKeyboardDidShowNotification, nullptr, &bad);
    EXPECT_EQ(GetKeyboardArea(), KeyboardRect{});
}

TEST_F(KeyboardTest, RotationHidesAndReshowsWithoutChangingDone)
{
    // Orientation 3 has to be allowed before the controller is asked to turn to it.
    GetScreenManager()->EnableOrientation(kAllowLandscapeRight, true);
    int hides = 0;
    AddNotificationObserver(&hides, kKeyboardWillHideNotification,
                            [](void* o, const Notification&) { ++*static_cast<int*>(o); });
    Open("x");
    ShowKeyboard();
    m_App->orientInterface(3);
    const KeyboardDelegate& keyboard = *KeyboardDelegate::Existing();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_FALSE(IsKeyboardDone());
    // Both halves of the rotation, the hide and the reshow, are over when orientInterface returns.
    // The will-hide in between must not be taken for the user finishing, so done stays false.
    EXPECT_FALSE(keyboard.rotating());
    EXPECT_TRUE(keyboard.wantsTextInput());
    EXPECT_FALSE(keyboard.fieldToolbar().hidden);

    // A closed keyboard stays closed.
    HideKeyboard();
    m_App->orientInterface(1);
    EXPECT_FALSE(keyboard.wantsTextInput());
    EXPECT_TRUE(IsKeyboardDone());
    RemoveNotificationObserver(&hides);
}

TEST_F(KeyboardTest, SetTextReplacesTheInputsTextOnEverySystem)
{
    // Both system versions must give the same results. The accented letter is a valid two-byte
    // sequence, null clears the text, and a lone lead byte leaves it empty.
    for (const char* version : {"7.1", "9.1"})
    {
        SetSystemVersionFlags(version);
        Open("old");
        ShowKeyboard();
        SetKeyboardText("new \xc3\xa9");
        EXPECT_EQ(GetKeyboardText(), "new \xc3\xa9");
        SetKeyboardText(nullptr);
        EXPECT_EQ(GetKeyboardText(), "");
        SetKeyboardText("\xc3");
        EXPECT_EQ(GetKeyboardText(), "");
    }
}

TEST(KeyboardDeathTest, InitializeAfterCreatingIsAnAssertion)
{
    KeyboardDelegate::DestroyForTesting();
    KeyboardDelegate::Instance();
    // The assertion fires in a child process, so the instance made above still exists in this one
    // and is destroyed afterwards.
    EXPECT_DEATH(KeyboardDelegate::Initialize(), "called after creating keyboard");
    KeyboardDelegate::DestroyForTesting();
}
} // namespace

namespace
{
// SDL's dummy video driver: typed text and Return reach the keyboard
// through the application's event pump.
TEST_F(KeyboardTest, TypedTextAndReturnFromTheEventPumpFinishEditing)
{
    // SDL reads the driver name when video starts, so the variable has to be set before the
    // subsystem is initialized.
    ASSERT_EQ(0, SDL_setenv("SDL_VIDEODRIVER", "dummy", 1));
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    Open("hi ");
    ShowKeyboard();
    // The test passes the keyboard's wish on to the application itself, once after showing and
    // once after Return, to see text input go on and off again.
    SetApplicationTextInput(KeyboardDelegate::Existing()->wantsTextInput());
    EXPECT_TRUE(IsApplicationTextInputOn());

    EXPECT_TRUE(TypeTextAndReturnThroughEventPump("w\xc3\xb6rld"));
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardCanceled());
    EXPECT_EQ(GetKeyboardText(), "hi w\xc3\xb6rld");
    SetApplicationTextInput(KeyboardDelegate::Existing()->wantsTextInput());
    EXPECT_FALSE(IsApplicationTextInputOn());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(KeyboardTest, OtherKeysAndClosedKeyboardsLeaveKeysToTheEngine)
{
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_FALSE(keyboard.handleKey(13, true));
    Open("x");
    EXPECT_FALSE(keyboard.handleKey(13, true)); // opened, not yet shown
    ShowKeyboard();
    // A letter key is left to the engine even while the keyboard is showing, since characters
    // arrive separately as typed text.
    EXPECT_FALSE(keyboard.handleKey('a', true));
    // The release of Escape is taken, so the engine does not see half of a key press, but the
    // press is what cancels.
    EXPECT_TRUE(keyboard.handleKey(27, false));
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_TRUE(keyboard.handleKey(27, true));
    EXPECT_TRUE(IsKeyboardCanceled());
}
} // namespace
