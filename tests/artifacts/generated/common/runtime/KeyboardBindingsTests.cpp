// The on-screen keyboard as script code opens and reads it: the managed
// TouchScreenKeyboard over its native bodies and the shell's keyboard model,
// shown at the next repaint, typed into through SDL's dummy video driver.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include "tests/Classes/UI/KeyboardEventPump.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

namespace
{
using OrvixEngine::TouchScreenKeyboard;
using OrvixEngine::TouchScreenKeyboardType;

// The GUI's copy buffer, which lives beside the shell's keyboard.
ScriptBinding<System::String*()> s_GetCopyBuffer("OrvixEngine.GUIUtility::get_systemCopyBuffer()");
ScriptBinding<void(System::String*)>
    s_SetCopyBuffer("OrvixEngine.GUIUtility::set_systemCopyBuffer(System.String)");

// A null string comes back as a marker instead of an empty string, so a getter that returned null
// would fail a comparison with "" and not pass as empty text.
std::string KeyboardText(System::String* text)
{
    return text == nullptr ? "<null>" : ScriptStringToUTF8(text);
}

class KeyboardBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
    void SetUp() override
    {
        KeyboardDelegate::DestroyForTesting();
        // Clears a deferred show left by another test.
        PlayerShowDeferredKeyboard();
        // Registered after the flush above, so a show left over from another test is not counted.
        // The address of m_Shows serves both as the key for removal and as the counter the
        // callback increments.
        AddNotificationObserver(&m_Shows, kKeyboardDidShowNotification,
                                [](void* counter, const Notification&) { ++*static_cast<int*>(counter); });
    }
    void TearDown() override
    {
        // Goes first, because the observer holds a pointer into this fixture and the flush below
        // may still post a show.
        RemoveNotificationObserver(&m_Shows);
        KeyboardDelegate::DestroyForTesting();
        PlayerShowDeferredKeyboard();
    }

    int m_Shows = 0;
};

TEST_F(KeyboardBindings, OpenPassesItsArgumentsAndShowsOnceAtTheNextRepaint)
{
    // The arguments left out here take their defaults, which the checks below pin: no secure
    // entry, no alert look and an empty placeholder.
    TouchScreenKeyboard* first = TouchScreenKeyboard::Open(ScriptStringNew("one"), TouchScreenKeyboardType::URL,
                                                           true, false);
    ASSERT_NE(nullptr, first->m_Ptr);
    // Active in the frame of opening, shown only at the repaint.
    EXPECT_TRUE(first->get_active());
    EXPECT_FALSE(KeyboardDelegate::Existing()->wantsTextInput());
    const KeyboardView& field = KeyboardDelegate::Existing()->textField();
    EXPECT_EQ(3, field.keyboardType);
    EXPECT_FALSE(field.secure);
    EXPECT_EQ(0, field.keyboardAppearance) << "no alert";
    EXPECT_EQ("", field.placeholder);

    // Opened before a repaint, so this call reconfigures the keyboard whose show is still pending;
    // its arguments replace those of the first call.
    TouchScreenKeyboard* second =
        TouchScreenKeyboard::Open(ScriptStringNew("two"), TouchScreenKeyboardType::Default, false, false, true, true,
                                  ScriptStringNew("name"));
    EXPECT_TRUE(KeyboardDelegate::Existing()->textField().secure);
    EXPECT_EQ(1, KeyboardDelegate::Existing()->textField().keyboardAppearance);
    EXPECT_EQ("name", KeyboardDelegate::Existing()->textField().placeholder);
    EXPECT_EQ(0, m_Shows);
    PlayerShowDeferredKeyboard();
    // Two opens and two flushes give one show: the first flush uses up the pending request and the
    // second finds nothing to do.
    PlayerShowDeferredKeyboard();
    EXPECT_EQ(1, m_Shows);
    EXPECT_TRUE(KeyboardDelegate::Existing()->wantsTextInput());
    // Every live instance reads the one keyboard.
    EXPECT_EQ("two", KeyboardText(first->get_text()));
    EXPECT_EQ("two", KeyboardText(second->get_text()));
}

TEST_F(KeyboardBindings, TextStateAndHiddenInputGoThroughTheShellsKeyboard)
{
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(nullptr, TouchScreenKeyboardType::Default, true, false, false);
    EXPECT_EQ("", KeyboardText(keyboard->get_text())) << "null text opens an empty input";
    // The escapes spell two characters of two UTF-8 bytes each, so the conversion to a script
    // string and back is exercised beyond ASCII.
    keyboard->set_text(ScriptStringNew("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ("gr\xc3\xbc\xc3\x9f", KeyboardText(keyboard->get_text()));
    TouchScreenKeyboard::set_hideInput(true);
    EXPECT_TRUE(KeyboardDelegate::Existing()->inputHidden());
    TouchScreenKeyboard::set_hideInput(false);
    EXPECT_FALSE(KeyboardDelegate::Existing()->inputHidden());

    PlayerShowDeferredKeyboard();
    // Deactivating from script counts as finishing: done becomes true, and the canceled flag is
    // still false once the keyboard has been activated again.
    keyboard->set_active(false);
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_TRUE(keyboard->get_done());
    keyboard->set_active(true);
    EXPECT_TRUE(keyboard->get_active());
    EXPECT_FALSE(keyboard->get_wasCanceled());
    // A cancel starts in the shell's model, not in script, and it both raises the canceled flag
    // and ends the active state.
    KeyboardDelegate::Existing()->textInputCancel();
    EXPECT_TRUE(keyboard->get_wasCanceled());
    EXPECT_FALSE(keyboard->get_active());
}

TEST_F(KeyboardBindings, ADestroyedInstanceReadsEmptyAndFalseAndIgnoresWrites)
{
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(ScriptStringNew("kept"), TouchScreenKeyboardType::Default, true, false);
    PlayerShowDeferredKeyboard();
    keyboard->Destroy();
    EXPECT_EQ(nullptr, keyboard->m_Ptr);
    keyboard->Destroy();
    // The keyboard itself stays open.
    EXPECT_TRUE(IsKeyboardActive());
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_EQ("", KeyboardText(keyboard->get_text()));
    // Both writes are dropped because the instance has no native record left; the shell's own
    // getters show that text and active state did not change.
    keyboard->set_text(ScriptStringNew("lost"));
    keyboard->set_active(false);
    EXPECT_EQ("kept", GetKeyboardText());
    EXPECT_TRUE(IsKeyboardActive());
    // Done now holds for the keyboard itself, yet the destroyed instance still reports false, so
    // its getter does not fall through to the shared state.
    KeyboardDelegate::Existing()->textInputDone();
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(keyboard->get_done());

    // The finaliser frees a record that was left, without closing anything.
    TouchScreenKeyboard* left =
        TouchScreenKeyboard::Open(ScriptStringNew("left"), TouchScreenKeyboardType::Default, true, false);
    left->Finalize_Impl();
    EXPECT_EQ(nullptr, left->m_Ptr);
    EXPECT_TRUE(IsKeyboardActive());
}

// SDL's dummy video driver: script code opens the keyboard, the repaint
// shows it, typed text and Return come through the event pump into the
// shell's keyboard model, and script code reads the text and done back.
TEST_F(KeyboardBindings, TextTypedThroughTheEventPumpIsReadBackByScriptCode)
{
    // Must precede the video initialisation, since SDL picks its driver then; the last argument
    // overwrites a value already in the environment.
    ASSERT_EQ(0, SDL_setenv("SDL_VIDEODRIVER", "dummy", 1));
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    TouchScreenKeyboard* keyboard =
        TouchScreenKeyboard::Open(ScriptStringNew("hi "), TouchScreenKeyboardType::Default, true, false);
    PlayerShowDeferredKeyboard();
    SetApplicationTextInput(KeyboardDelegate::Existing()->wantsTextInput());
    ASSERT_TRUE(IsApplicationTextInputOn());

    EXPECT_TRUE(TypeTextAndReturnThroughEventPump("th\xc3\xa9re"));

    EXPECT_TRUE(keyboard->get_done());
    EXPECT_FALSE(keyboard->get_wasCanceled());
    EXPECT_FALSE(keyboard->get_active());
    // Typed text is appended to the opening text, and the Return ends the input without leaving a
    // newline in it.
    EXPECT_EQ("hi th\xc3\xa9re", KeyboardText(keyboard->get_text()));
    SetApplicationTextInput(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
TEST_F(KeyboardBindings, TheGUIsCopyBufferLeavesTheShellsKeyboardUntouched)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(ScriptStringNew("typed"),
                                                              TouchScreenKeyboardType::Default, true, false, false);
    s_SetCopyBuffer(ScriptStringNew("copied"));
    EXPECT_EQ("copied", KeyboardText(s_GetCopyBuffer()));
    EXPECT_EQ("typed", KeyboardText(keyboard->get_text()));
    EXPECT_EQ("typed", GetKeyboardText());
    // A null copy text must leave the keyboard's text alone as well.
    s_SetCopyBuffer(nullptr);
    EXPECT_EQ("typed", GetKeyboardText());
}
} // namespace
