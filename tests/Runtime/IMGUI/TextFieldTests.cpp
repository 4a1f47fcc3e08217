// Text fields from real OnGUI passes in a real monospaced font, on the touch
// path (the shell's on-screen keyboard, typed on through its own keys) and on
// the desktop path (keys and mouse through the editor): the maximum length,
// the keyboard's text and done state, the password mask and copy guard,
// Return and Tab, glyphs and compositions, and the text-field input flag.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "IMGUITestSupport.h"
#include "MonospacedFont.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/IMGUI/TextFieldEditor.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "TestInputManager.h"
#include "TextFakes.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::FocusType;
using OrvixEngine::GUI;
using OrvixEngine::GUIContent;
using OrvixEngine::GUISkin;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;
using OrvixEngine::TextFieldEditor;

// The two fields share their columns but not their rows: one ends at y 50, the other starts at 80.
// A press 5 pixels inside a corner therefore hits one field, and a point at 500, 500 hits neither.
constexpr Rect kField{20, 20, 200, 30};
constexpr Rect kSecond{20, 80, 200, 30};
constexpr std::uint16_t kKeyReturn = 13;
constexpr std::uint16_t kKeyTab = 9;
// Modifier bits as an input record carries them, to be combined with a key or a mouse event.
constexpr int kShift = 1;
constexpr int kAlt = 4;
// A control character: a font rendered from its outlines draws none below
// the space.
constexpr char16_t kNoGlyph = 0x1F;

// One field as the script owning it would keep it. Its text goes into a new content object on each
// pass and is read back afterwards, so edits last from one event to the next.
struct Field
{
    Rect rect;
    std::string text;
    // -1 sets no limit, while 0 is a real limit that empties the text.
    std::int32_t maxLength = -1;
    bool multiline = false;
    // Null makes an ordinary field. Any other text is the password, which DoTextField takes as the
    // real text in place of the content.
    const char* secure = nullptr;
    // Filled in by the pass, so it means nothing before the first dispatch.
    std::int32_t id = 0;
};

class TextField : public IMGUITest
{
protected:
    void SetUp() override
    {
        IMGUITest::SetUp();
        InstallTextFakes();
        // The keyboard object is shared and would otherwise carry its text and done state over
        // from an earlier test.
        KeyboardDelegate::DestroyForTesting();
        ASSERT_TRUE(m_Font.Create());
        ASSERT_NE(nullptr, m_Input.Create());
        m_Skin = OrvixEngine::ScriptableObject::CreateInstance<GUISkin>();
        m_SkinKeep = ScriptStrongHandle(m_Skin);
        m_Skin->m_Font = m_Font.Managed();
        m_Style = ScriptNew<GUIStyle>();
        m_StyleKeep = ScriptStrongHandle(m_Style);
        GUIUtility::set_systemCopyBuffer(ScriptStringNew(""));
        // -1 stands for no field, so the first tap has no earlier field to detach.
        GUI::hotTextField = -1;
    }
    void TearDown() override
    {
        GUI::hotTextField = -1;
        // A keyboard opened last is not shown into the next test.
        PlayerShowDeferredKeyboard();
        // Comes after the deferred show above, so a keyboard created there is removed too.
        KeyboardDelegate::DestroyForTesting();
        m_Font.Destroy();
        m_Input.Destroy();
        IMGUITest::TearDown();
    }

    // One behaviour running the fields in order.
    void AddFields(std::vector<Field>* fields)
    {
        // The body keeps only a pointer to the vector, so the vector must outlive every dispatch
        // or the bodies must be cleared first.
        AddGUIBehaviour(
            "Fields",
            [this, fields]
            {
                GUI::set_skin(m_Skin);
                // Done before the fields run, so they already see the lost focus in this same
                // pass.
                if (m_DropFocus)
                    GUIUtility::set_keyboardControl(0);
                for (Field& field : *fields)
                {
                    // The same hint and the same order on each pass keep a field's id stable. The
                    // focus and the stored editor are both found by that id.
                    field.id = GUIUtility::GetControlID(0x7E57, FocusType::Keyboard, field.rect);
                    auto* content = ScriptNew<GUIContent>(ScriptStringNew(field.text.c_str()));
                    GUI::DoTextField(
                        field.rect, field.id, content, field.multiline, field.maxLength, m_Style,
                        field.secure != nullptr ? ScriptStringNew(field.secure) : nullptr, u'*');
                    // Without this copy the next pass would start again from the old text, as the
                    // content object is new each time.
                    field.text = Text(content->get_text());
                }
                // Read after the last field, so it is true if any of them changed, and it is
                // overwritten by the next pass.
                m_Changed = GUI::get_changed();
            },
            false);
    }
    static TextFieldEditor* EditorOf(const Field& field)
    {
        // The editor is the state object stored under the control's id, so the field must have
        // been through a pass first.
        return ScriptCast<TextFieldEditor>(
            GUIUtility::StateObjectFor(ScriptTypeObjectOf<TextFieldEditor>(), field.id));
    }
    // The character and the key code are separate in a record: typed text needs only the first,
    // Return and Tab are sent with both.
    static InputEventRecord Key(std::uint16_t character, std::uint16_t keyCode = 0,
                                int modifiers = 0)
    {
        InputEventRecord event = KeyDown(character, modifiers);
        event.keyCode = keyCode;
        return event;
    }
    // A key-down record as the input system sends the key of that text.
    static InputEventRecord KeyOf(const char* combination)
    {
        // Uses the same parser as the editor's key table, so the key code and the modifiers match
        // its rows. The character is 0, which means nothing is typed.
        OrvixEngine::Event* parsed =
            OrvixEngine::Event::FromKeyCombination(ScriptStringNew(combination));
        return Key(0, static_cast<std::uint16_t>(parsed->get_keyCode()),
                   static_cast<int>(parsed->get_modifiers()));
    }
    // The desktop path, with the keyboard focus on the first field.
    void FocusDesktop(std::vector<Field>& fields)
    {
        // Set before the first pass; otherwise the press below would take the touch path and open
        // the keyboard.
        Fakes().platform = 1;
        AddFields(&fields);
        Dispatch(MakeEvent(kEventMouseDown, kField.x + 5, kField.y + 5));
        Dispatch(MakeEvent(kEventMouseUp, kField.x + 5, kField.y + 5));
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(fields[0].id, GUIUtility::get_keyboardControl());
    }

    GUISkin* m_Skin = nullptr;
    GUIStyle* m_Style = nullptr;
    ScriptStrongHandle m_SkinKeep;
    ScriptStrongHandle m_StyleKeep;
    bool m_Changed = false;
    bool m_DropFocus = false;
    MonospacedFont m_Font;
    TestInputManager m_Input;
};

// The keyboard a tap opened, shown as the shell shows it before its next
// frame, so that its keys type into it.
KeyboardDelegate* ShownKeyboard()
{
    // A tap only asks for the keyboard, so this must run before Existing() is read.
    PlayerShowDeferredKeyboard();
    return KeyboardDelegate::Existing();
}

bool TextFieldInput()
{
    return GetInputManager()->GetTextFieldInput();
}

TEST_F(TextField, TheMaximumLengthCutsFirstAndMinusOneNeverCuts)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, ""}, {-1, "abcdef"}, {3, "abc"}, {6, "abcdef"}, {40, "abcdef"}};
    for (const auto& [maxLength, expected] : cases)
    {
        SCOPED_TRACE(maxLength);
        std::vector<Field> fields{{kField, "abcdef", maxLength}};
        // The body of the last round points to a vector that no longer exists, so it goes before
        // the next dispatch.
        ClearOnGUIBodies();
        AddFields(&fields);
        // The mouse is outside the field and nothing is typed, so the cut cannot come from an
        // edit.
        Dispatch(MakeEvent(kEventMouseMove, 500, 500));
        EXPECT_EQ(expected, fields[0].text);
    }
    // Outside OnGUI the guard raises, after the cut.
    auto* content = ScriptNew<GUIContent>(ScriptStringNew("abcdef"));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { GUI::DoTextField(kField, 5, content, false, 2, m_Style); }));
    // The content is shortened in place, so the cut remains although the call raised.
    EXPECT_EQ("ab", Text(content->get_text()));
}

TEST_F(TextField, ATapOpensTheKeyboardWhoseTextIsCopiedEachRepaintAndChangedWhenDone)
{
    std::vector<Field> fields{{kField, "Hi", 32, false}};
    AddFields(&fields);
    // Dispatch returns the event's type after the pass; kEventUsed shows that the field consumed
    // the tap.
    EXPECT_EQ(kEventUsed, Dispatch(MakeEvent(kEventMouseDown, kField.x + 5, kField.y + 5)));
    KeyboardDelegate* keyboard = ShownKeyboard();
    ASSERT_NE(nullptr, keyboard);
    ASSERT_TRUE(keyboard->active());
    ASSERT_NE(nullptr, keyboard->inputView());
    EXPECT_EQ("Hi", keyboard->initialText());
    EXPECT_EQ(0, keyboard->inputView()->keyboardType);
    EXPECT_EQ(0, keyboard->inputView()->autocorrectionType) << "autocorrection on";
    EXPECT_FALSE(keyboard->multiline());
    EXPECT_FALSE(keyboard->inputView()->secure);
    EXPECT_EQ(fields[0].id, GUIUtility::get_hotControl());
    EXPECT_EQ(fields[0].id, GUIUtility::get_keyboardControl());
    EXPECT_EQ(fields[0].id, static_cast<std::int32_t>(GUI::hotTextField));

    keyboard->typeText(" Orv");
    Dispatch(MakeEvent(kEventRepaint));
    EXPECT_EQ("Hi Orv", fields[0].text) << "copied before it is done";
    // Copying unfinished text does not count as a change; only the repaint that finds the keyboard
    // done reports one.
    EXPECT_FALSE(m_Changed);
    ASSERT_FALSE(Fakes().drawn.empty());
    EXPECT_EQ("Hi Orv", Fakes().drawn.back().text);
    keyboard->typeText("ix");
    // On a single line Return finishes the keyboard instead of adding a line.
    keyboard->pressReturn();
    ASSERT_TRUE(keyboard->done());
    Dispatch(MakeEvent(kEventRepaint));
    EXPECT_EQ("Hi Orvix", fields[0].text);
    EXPECT_TRUE(m_Changed);
    EXPECT_EQ(nullptr, EditorOf(fields[0])->screenKeyboard) << "forgotten once done";
    // The editor has let go of the keyboard, so text set on it later must not reach the field.
    SetKeyboardText("later");
    Dispatch(MakeEvent(kEventRepaint));
    EXPECT_EQ("Hi Orvix", fields[0].text);
    EXPECT_FALSE(m_Changed);

    // A tap outside does nothing: no keyboard opens again.
    EXPECT_EQ(kEventMouseDown, Dispatch(MakeEvent(kEventMouseDown, 500, 500)));
    // A keyboard opened again would start from the field's present text, "Hi Orvix".
    EXPECT_EQ("Hi", keyboard->initialText());
    EXPECT_TRUE(keyboard->done());
}

TEST_F(TextField, ATapOnASecondFieldDetachesTheKeyboardFromTheFirst)
{
    std::vector<Field> fields{{kField, "one"}, {kSecond, "two", -1, true}};
    AddFields(&fields);
    Dispatch(MakeEvent(kEventMouseDown, kField.x + 5, kField.y + 5));
    ASSERT_NE(nullptr, EditorOf(fields[0])->screenKeyboard);
    ASSERT_NE(nullptr, ShownKeyboard());
    EXPECT_FALSE(KeyboardDelegate::Existing()->multiline());
    // This tap changes hotTextField, and the field that held it before gives up its keyboard, so
    // typed text cannot go into both.
    Dispatch(MakeEvent(kEventMouseDown, kSecond.x + 5, kSecond.y + 5));
    EXPECT_EQ(nullptr, EditorOf(fields[0])->screenKeyboard);
    EXPECT_NE(nullptr, EditorOf(fields[1])->screenKeyboard);
    EXPECT_EQ(fields[1].id, static_cast<std::int32_t>(GUI::hotTextField));
    KeyboardDelegate* keyboard = ShownKeyboard();
    EXPECT_EQ("two", keyboard->initialText()) << "opened again, for the second";
    EXPECT_TRUE(keyboard->multiline());
}

TEST_F(TextField, APasswordIsMaskedOnBothPathsAndTheKeyboardOpensSecureWithIt)
{
    // The field's own text is empty, so "s3cret" on the keyboard can only come from the password
    // argument.
    std::vector<Field> fields{{kField, "", -1, false, "s3cret"}};
    AddFields(&fields);
    Dispatch(MakeEvent(kEventMouseDown, kField.x + 5, kField.y + 5));
    KeyboardDelegate* keyboard = ShownKeyboard();
    ASSERT_NE(nullptr, keyboard);
    ASSERT_NE(nullptr, keyboard->inputView());
    EXPECT_EQ("s3cret", keyboard->initialText());
    EXPECT_TRUE(keyboard->inputView()->secure);
    // The passes of the tap may have drawn already; only the next repaint is to be counted.
    Fakes().drawn.clear();
    Dispatch(MakeEvent(kEventRepaint));
    ASSERT_EQ(1u, Fakes().drawn.size());
    EXPECT_EQ("******", Fakes().drawn[0].text);
    EXPECT_EQ("s3cret", fields[0].text) << "the real text comes back";

    // Desktop: masked when focused (through the editor) and when not.
    Fakes().platform = 1;
    Fakes().drawn.clear();
    Dispatch(MakeEvent(kEventRepaint));
    // The records are not cleared between the two repaints: the first is drawn with focus and the
    // second without it.
    m_DropFocus = true;
    Dispatch(MakeEvent(kEventRepaint));
    ASSERT_EQ(2u, Fakes().drawn.size());
    EXPECT_TRUE(Fakes().drawn[0].withSelection);
    EXPECT_EQ("******", Fakes().drawn[0].text);
    EXPECT_FALSE(Fakes().drawn[1].withSelection);
    EXPECT_EQ("******", Fakes().drawn[1].text);

    // Other event types see the password itself.
    auto* password = ScriptStringNew("abc");
    std::string shown;
    ClearOnGUIBodies();
    AddGUIBehaviour(
        "Mask", [&] { shown = Text(GUI::PasswordDisplayText(password, u'#')); }, false);
    const std::pair<int, const char*> cases[] = {{kEventRepaint, "###"},
                                                 {kEventMouseDown, "###"},
                                                 {kEventMouseUp, "abc"},
                                                 {kEventKeyDown, "abc"}};
    for (const auto& [type, expected] : cases)
    {
        Dispatch(MakeEvent(type, 500, 500));
        EXPECT_EQ(expected, shown) << type;
    }
}

TEST_F(TextField, CopyInAPasswordFieldLeavesTheCopyBuffer)
{
    // The same keys are sent to a password field and then to a plain one. The second half proves
    // that they do reach Copy, so the unchanged buffer in the first half means something.
    std::vector<Field> fields{{kField, "hunter2", -1, false, "hunter2"}};
    FocusDesktop(fields);
    GUIUtility::set_systemCopyBuffer(ScriptStringNew("before"));
    Dispatch(KeyOf("^a"));
    Dispatch(KeyOf("^c"));
    EXPECT_EQ("before", Text(GUIUtility::get_systemCopyBuffer()));

    std::vector<Field> plain{{kField, "hunter2"}};
    ClearOnGUIBodies();
    FocusDesktop(plain);
    Dispatch(KeyOf("^a"));
    Dispatch(KeyOf("^c"));
    EXPECT_EQ("hunter2", Text(GUIUtility::get_systemCopyBuffer()));
}

TEST_F(TextField, OnTheDesktopTypedCharactersGoInAndGlyphlessOnesDoNot)
{
    // The test rests on these two facts about the font: one character has a glyph and the other
    // has none.
    ASSERT_TRUE(m_Font.Managed()->HasCharacter(u'c'));
    ASSERT_FALSE(m_Font.Managed()->HasCharacter(kNoGlyph));
    std::vector<Field> fields{{kField, "ab"}};
    FocusDesktop(fields);
    // The focus selected everything; the end of the text, then type.
    Dispatch(KeyOf("end"));
    EXPECT_EQ(kEventUsed, Dispatch(Key(u'c')));
    EXPECT_EQ("abc", fields[0].text);
    EXPECT_TRUE(m_Changed);
    // The event comes back unused and the text unchanged, so a character without a glyph is left
    // for others to handle.
    EXPECT_EQ(kEventKeyDown, Dispatch(Key(kNoGlyph)));
    EXPECT_EQ("abc", fields[0].text);
    EXPECT_FALSE(m_Changed);

    // A character-0 event with a composition replaces the selection.
    Dispatch(KeyOf("^a"));
    Fakes().composition = "ka";
    // The selected "abc" is deleted and nothing is inserted, because the composition is not yet
    // part of the text.
    EXPECT_EQ(kEventUsed, Dispatch(Key(0)));
    EXPECT_EQ("", fields[0].text);
    EXPECT_TRUE(m_Changed);
    // Cleared so that the keys below are typed without a composition in progress.
    Fakes().composition.clear();

    // Keys of the table edit too: backspace on "xy".
    Dispatch(Key(u'x'));
    Dispatch(Key(u'y'));
    Dispatch(KeyOf("backspace"));
    EXPECT_EQ("x", fields[0].text);
}

TEST_F(TextField, ReturnEndsNoSingleLineUnlessAltIsHeldAndTabIsLeftAlone)
{
    std::vector<Field> fields{{kField, ""}, {kSecond, "", -1, true}};
    FocusDesktop(fields);
    // The event stays a key-down, so other code can still react to Return.
    EXPECT_EQ(kEventKeyDown, Dispatch(Key(u'\n', kKeyReturn)));
    EXPECT_EQ("", fields[0].text);
    Dispatch(Key(u'\n', kKeyReturn, kAlt));
    EXPECT_EQ("\n", fields[0].text) << "alt lets it through";
    // Set to false by hand, so that the check after Tab shows whether the field turned it on
    // again.
    GetInputManager()->SetTextFieldInput(false);
    EXPECT_EQ(kEventKeyDown, Dispatch(Key(u'\t', kKeyTab))) << "nor used";
    EXPECT_EQ("\n", fields[0].text) << "no tab inserted";
    EXPECT_FALSE(TextFieldInput()) << "returned before the final step";

    // The text area inserts Return.
    Dispatch(MakeEvent(kEventMouseDown, kSecond.x + 5, kSecond.y + 5));
    Dispatch(MakeEvent(kEventMouseUp, kSecond.x + 5, kSecond.y + 5));
    Dispatch(Key(u'\n', kKeyReturn));
    EXPECT_EQ("\n", fields[1].text);
}

TEST_F(TextField, AKeyForAFieldWithoutFocusSetsNoTextFieldInput)
{
    std::vector<Field> fields{{kField, "ab"}};
    // FocusDesktop is not used because it would give the field the focus, and this test begins
    // without it.
    Fakes().platform = 1;
    AddFields(&fields);
    Dispatch(Key(u'c'));
    EXPECT_FALSE(TextFieldInput());
    EXPECT_EQ("ab", fields[0].text);
    Dispatch(MakeEvent(kEventMouseDown, kField.x + 5, kField.y + 5));
    EXPECT_TRUE(TextFieldInput());

    // Shift-drag extends from the press; a plain drag selects to the mouse.
    const float second = kField.x + m_Font.Advance() + 2.0f;
    const float third = kField.x + 2.0f * m_Font.Advance() + 2.0f;
    Dispatch(MakeEvent(kEventMouseDrag, second, kField.y + 5));
    EXPECT_EQ(1, EditorOf(fields[0])->get_cursorIndex());
    InputEventRecord shiftDrag = MakeEvent(kEventMouseDrag, third, kField.y + 5);
    shiftDrag.modifiers = kShift;
    EXPECT_EQ(kEventUsed, Dispatch(shiftDrag));
    Dispatch(MakeEvent(kEventMouseUp, third, kField.y + 5));
    // Releasing the button gives up the hot control the press took, so later mouse events are free
    // for other controls.
    EXPECT_EQ(0, GUIUtility::get_hotControl());
}
} // namespace
