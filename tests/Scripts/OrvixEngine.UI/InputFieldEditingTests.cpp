// The input field's editing: the character rules, the content kinds, keys
// with both shortcut conventions and the copy buffer, the limit, the events
// of ending an edit, and key events drained from the GUI event queue.
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Scripts/OrvixEngine.UI/InputModules/StandaloneInputModule.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/InputFieldTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"

#include <gtest/gtest.h>

namespace UIInputFieldTests
{
using OrvixEngine::KeyCode;
using OrvixEngine::UI::CharacterRule;
using OrvixEngine::UI::InputContentKind;
using OrvixEngine::UI::InputEntryMode;
using OrvixEngine::UI::InputField;
using OrvixEngine::UI::InputLineMode;

// Modifier bits of a key event; they are combined with a bitwise or, so control with shift is 3.
constexpr std::int32_t kShift = 1;
constexpr std::int32_t kControl = 2;
constexpr std::int32_t kCommand = 8;

TEST_F(InputFieldTest, CharacterRulesAcceptRefuseAndRecaseAtThePosition)
{
    struct Case
    {
        CharacterRule rule;
        const char* text;
        // The index at which the character would be inserted; the rules look at the text around
        // it.
        std::int32_t position;
        char16_t c;
        // Zero means refused. Any other value is what gets inserted, which may differ from the
        // input in case.
        char16_t expected;
    };
    // Integer takes a minus only at the start and no digit in front of one. Decimal takes a single
    // point. Name raises a letter at the start or after a space, lowers one inside a word, leaves
    // one after an apostrophe alone, and refuses a second apostrophe or a second space in a row.
    // EmailAddress refuses a second @ and a point next to another point.
    const Case cases[] = {
        {CharacterRule::Integer, "", 0, u'-', u'-'},
        {CharacterRule::Integer, "-12", 0, u'5', 0},
        {CharacterRule::Integer, "12", 1, u'-', 0},
        {CharacterRule::Integer, "12", 2, u'.', 0},
        {CharacterRule::Integer, "12", 2, u'7', u'7'},
        {CharacterRule::Decimal, "3", 1, u'.', u'.'},
        {CharacterRule::Decimal, "3.1", 3, u'.', 0},
        {CharacterRule::Alphanumeric, "", 0, u'Z', u'Z'},
        {CharacterRule::Alphanumeric, "", 0, u'_', 0},
        {CharacterRule::Name, "", 0, u'j', u'J'},
        {CharacterRule::Name, "Ann ", 4, u'j', u'J'},
        {CharacterRule::Name, "Anna", 2, u'X', u'x'},
        {CharacterRule::Name, "O'", 2, u'N', u'N'},
        {CharacterRule::Name, "O'Ne", 4, u'\'', 0},
        {CharacterRule::Name, "Jo", 1, u'\'', u'\''},
        {CharacterRule::Name, "Ann ", 4, u' ', 0},
        {CharacterRule::Name, "Ann", 3, u'3', 0},
        {CharacterRule::EmailAddress, "a@b", 3, u'@', 0},
        {CharacterRule::EmailAddress, "ab", 2, u'@', u'@'},
        {CharacterRule::EmailAddress, "a.", 2, u'.', 0},
        {CharacterRule::EmailAddress, "ab", 2, u'.', u'.'},
        {CharacterRule::EmailAddress, "ab", 2, u'~', u'~'},
        {CharacterRule::EmailAddress, "ab", 2, u' ', 0},
    };
    InputField* field = MakeField();
    // One field serves every case, because ValidateChar gets the text and the position as
    // arguments and only the rule is taken from the field.
    for (const Case& c : cases)
    {
        field->set_validation(c.rule);
        EXPECT_EQ(c.expected, field->ValidateChar(ScriptStringNew(c.text), c.position, c.c))
            << static_cast<int>(c.rule) << " '" << c.text << "' at " << c.position << " + "
            << static_cast<char>(c.c);
    }
    field->set_enabled(false);
    EXPECT_EQ(u'_', field->ValidateChar(ScriptStringNew(""), 0, u'_')) << "a disabled field";
}

TEST_F(InputFieldTest, ContentKindsSetTheirFieldsAndOtherSettersTurnTheKindCustom)
{
    InputField* field = MakeField();
    // The standard kind leaves the line mode open, so this change keeps it standard, whereas the
    // validation below is part of what defines the kind and turns it custom.
    field->set_lineMode(InputLineMode::MultiLineNewline);
    EXPECT_EQ(InputContentKind::Standard, field->get_contentType());
    field->set_validation(CharacterRule::Alphanumeric);
    EXPECT_EQ(InputContentKind::Custom, field->get_contentType());

    // Choosing the kind overwrites the multi-line mode and the alphanumeric rule set above, along
    // with the entry mode and the keyboard.
    field->set_contentType(InputContentKind::Pin);
    EXPECT_EQ(InputEntryMode::Password, field->get_inputType());
    EXPECT_EQ(OrvixEngine::TouchScreenKeyboardType::NumberPad, field->get_keyboardType());
    EXPECT_EQ(InputLineMode::SingleLine, field->get_lineMode());
    EXPECT_EQ(CharacterRule::Integer, field->get_validation());
    // Pin requires a single line, so the same setter that left the standard kind alone now turns
    // the kind custom.
    field->set_lineMode(InputLineMode::MultiLineSubmit);
    EXPECT_EQ(InputContentKind::Custom, field->get_contentType());

    // This kind sets the entry mode and clears the integer rule left by Pin, but takes over
    // whatever line mode is set.
    field->set_contentType(InputContentKind::Autocorrected);
    EXPECT_EQ(InputLineMode::MultiLineSubmit, field->get_lineMode()) << "kept";
    EXPECT_EQ(InputEntryMode::AutoCorrect, field->get_inputType());
    EXPECT_EQ(CharacterRule::None, field->get_validation());
    field->set_contentType(InputContentKind::Custom);
    EXPECT_EQ(InputEntryMode::AutoCorrect, field->get_inputType()) << "custom keeps everything";
}

TEST_F(InputFieldTest, CopyAndCutFollowThePlatformsShortcutAndAPasswordCopiesNothing)
{
    struct Case
    {
        std::int32_t platform;
        std::int32_t shortcut;
        std::int32_t other;
    };
    // The first platform uses control as its shortcut and the other three use command. Each case
    // also tries the opposite modifier, which must do nothing.
    for (const Case& c : {Case{7, kControl, kCommand}, Case{0, kCommand, kControl},
                          Case{1, kCommand, kControl}, Case{3, kCommand, kControl}})
    {
        SetPlatform(c.platform);
        // A new field for each platform, since the cut at the end of the pass empties the text and
        // leaves the entry mode at password.
        InputField* field = MakeField("secret");
        // Focusing selects the whole text, so the copy and the cut below act on all of "secret".
        Focus(field);
        OrvixEngine::GUIUtility::set_systemCopyBuffer(ScriptStringNew("before"));
        field->ProcessKey(Key(KeyCode::C, 0, c.other));
        EXPECT_EQ("before", Utf8(OrvixEngine::GUIUtility::get_systemCopyBuffer()))
            << c.platform << ": the other modifier is no shortcut";
        field->ProcessKey(Key(KeyCode::C, 0, c.shortcut));
        EXPECT_EQ("secret", Utf8(OrvixEngine::GUIUtility::get_systemCopyBuffer())) << c.platform;
        field->ProcessKey(Key(KeyCode::C, 0, c.shortcut | kShift));
        // Copying from a password field does not leave the buffer as it was: it overwrites it with
        // an empty string, so "secret" from the previous copy is gone.
        field->set_inputType(InputEntryMode::Password);
        field->ProcessKey(Key(KeyCode::C, 0, c.shortcut));
        EXPECT_EQ("", Utf8(OrvixEngine::GUIUtility::get_systemCopyBuffer())) << c.platform;
        // The buffer is filled again so that the empty result below can come only from the cut.
        OrvixEngine::GUIUtility::set_systemCopyBuffer(ScriptStringNew("before"));
        field->ProcessKey(Key(KeyCode::X, 0, c.shortcut));
        EXPECT_EQ("", Utf8(OrvixEngine::GUIUtility::get_systemCopyBuffer())) << c.platform;
        EXPECT_EQ("", Utf8(field->get_text())) << c.platform << ": the cut still deletes";
    }
}

TEST_F(InputFieldTest, PastingDropsControlCharactersAndTheLimitStopsTypingButNotScripts)
{
    InputField* field = MakeField();
    Focus(field);
    // The newline, the tab and the carriage return are dropped one by one and the letters around
    // them kept, so the caret ends at 3, after the inserted characters.
    OrvixEngine::GUIUtility::set_systemCopyBuffer(ScriptStringNew("a\nb\tc\r"));
    field->ProcessKey(Key(KeyCode::V, 0, kControl));
    EXPECT_EQ("abc", Utf8(field->get_text()));
    EXPECT_EQ(3, field->get_caretPosition());

    // The limit equals the present length, so the next typed character is refused, and a refused
    // character raises no change event. Listening starts only here, which keeps the paste out of
    // the events.
    field->set_characterLimit(3);
    Listen(field);
    field->ProcessKey(Key(KeyCode::D, u'd'));
    EXPECT_EQ("abc", Utf8(field->get_text()));
    EXPECT_TRUE(Events().empty());
    // The setter does not apply the limit, so a script can store six characters where typing stops
    // at three.
    field->set_text(ScriptStringNew("sixsix"));
    EXPECT_EQ("sixsix", Utf8(field->get_text()));
    // Setting the caret places both ends at 1, and moving the focus to 3 selects "ix". Typing
    // deletes that first, which leaves "ssix"; four characters are still over the limit of 3, so
    // the d is not inserted.
    field->set_caretPosition(1);
    field->set_selectionFocus(3);
    field->ProcessKey(Key(KeyCode::D, u'd'));
    EXPECT_EQ("ssix", Utf8(field->get_text())) << "the selection goes, the character is refused";
}

TEST_F(InputFieldTest, BackspaceAndDeleteStopAtTheEndsWithoutAnEvent)
{
    InputField* field = MakeField("abc");
    Focus(field);
    Listen(field);
    // Also removes the selection made by focusing; with it, Backspace would delete the whole text
    // and not test the start.
    field->set_caretPosition(0);
    field->ProcessKey(Key(KeyCode::Backspace));
    EXPECT_TRUE(Events().empty());
    field->ProcessKey(Key(KeyCode::Delete));
    EXPECT_EQ("bc", Utf8(field->get_text()));
    // Position 2 is the end of "bc", so Delete finds nothing there and the list still holds only
    // the change from the Delete before it.
    field->set_caretPosition(2);
    field->ProcessKey(Key(KeyCode::Delete));
    EXPECT_EQ((std::vector<std::string>{"change:bc"}), Events());
    field->ProcessKey(Key(KeyCode::Backspace));
    EXPECT_EQ("b", Utf8(field->get_text()));
    EXPECT_EQ(1, field->get_caretPosition());
}

TEST_F(InputFieldTest, MovesCollapseExtendAndStepByWords)
{
    InputField* field = MakeField("one two.three");
    Focus(field);
    // The caret position is the focus end, so after activation it reads 0 while the anchor stands
    // at the text's end.
    EXPECT_EQ(13, field->get_selectionAnchor()) << "activation selects all";
    EXPECT_EQ(0, field->get_selectionFocus());
    // Without shift, an arrow on a selection only collapses it towards its side: Right goes to 13,
    // the larger end, and not one past the focus to 1.
    field->ProcessKey(Key(KeyCode::Right));
    EXPECT_EQ(13, field->get_caretPosition()) << "collapsed to the larger end";
    EXPECT_EQ(13, field->get_selectionAnchor());
    // Words start at 0, 4 and 8, because the space at 3 and the point at 7 both separate. From 13
    // the step goes to 8, and the next one, with shift, to 4 while the anchor stays at 8.
    field->ProcessKey(Key(KeyCode::Left, 0, kControl));
    EXPECT_EQ(8, field->get_caretPosition()) << "after the point";
    field->ProcessKey(Key(KeyCode::Left, 0, kControl | kShift));
    EXPECT_EQ(4, field->get_caretPosition());
    EXPECT_EQ(8, field->get_selectionAnchor());
    // Left collapses the selection from 4 to 8 onto its smaller end; it does not move on to 3.
    field->ProcessKey(Key(KeyCode::Left));
    EXPECT_EQ(4, field->get_caretPosition());
    EXPECT_EQ(4, field->get_selectionAnchor());
    field->ProcessKey(Key(KeyCode::Right, 0, kControl));
    EXPECT_EQ(8, field->get_caretPosition());
    // Shift keeps the anchor at 8 and takes only the focus to the start.
    field->ProcessKey(Key(KeyCode::Home, 0, kShift));
    EXPECT_EQ(0, field->get_caretPosition());
    EXPECT_EQ(8, field->get_selectionAnchor());
    field->ProcessKey(Key(KeyCode::Down));
    EXPECT_EQ(13, field->get_caretPosition()) << "a single line's end";
    field->ProcessKey(Key(KeyCode::Right));
    EXPECT_EQ(13, field->get_caretPosition()) << "clamped";
    // Select all leaves the ends as activation does, the anchor at the text's end and the focus at
    // 0.
    field->ProcessKey(Key(KeyCode::A, 0, kControl));
    EXPECT_EQ(0, field->get_selectionFocus());
    EXPECT_EQ(13, field->get_selectionAnchor());
}

TEST_F(InputFieldTest, EscapeRestoresTheTextThenReportsTheChangeThenTheSubmit)
{
    InputField* field = MakeField("start");
    Focus(field);
    Listen(field);
    // The x replaces the whole selected text, so there is an edit for Escape to undo.
    field->ProcessKey(Key(KeyCode::X, u'x'));
    EXPECT_EQ("x", Utf8(field->get_text()));
    // Removes the change event of the typed x, so the list below holds only what the cancel
    // brings.
    Events().clear();
    // Processing the key only returns Finish and marks the cancel. Ending the edit is the caller's
    // part, which the test does itself with DeactivateField.
    EXPECT_EQ(InputField::KeyResult::Finish, field->ProcessKey(Key(KeyCode::Escape)));
    EXPECT_TRUE(field->get_wasCanceled());
    field->DeactivateField();
    EXPECT_EQ((std::vector<std::string>{"change:start", "submit:start"}), Events());
    EXPECT_FALSE(field->get_isFocused());
}

TEST_F(InputFieldTest, ReturnEndsASingleLineEditAndCharactersFollowTheLineMode)
{
    struct Case
    {
        InputLineMode mode;
        char16_t c;
        const char* expected;
        InputField::KeyResult result;
    };
    // The characters arrive without a key code, so only the filter for characters is at work. A
    // single line drops a carriage return (13) and a tab (9), while character 3 becomes a newline
    // in either mode tried; in the newline mode the carriage return becomes one as well. The
    // delete character (127) and 0x4e2d add nothing.
    const Case cases[] = {
        {InputLineMode::SingleLine, 13, "ab", InputField::KeyResult::Continue},
        {InputLineMode::SingleLine, 9, "ab", InputField::KeyResult::Continue},
        {InputLineMode::SingleLine, 3, "ab\n", InputField::KeyResult::Continue},
        {InputLineMode::MultiLineNewline, 13, "ab\n", InputField::KeyResult::Continue},
        {InputLineMode::MultiLineSubmit, 3, "ab\n", InputField::KeyResult::Continue},
        {InputLineMode::SingleLine, 127, "ab", InputField::KeyResult::Continue},
        {InputLineMode::SingleLine, 0x4e2d, "ab", InputField::KeyResult::Continue},
    };
    for (const Case& c : cases)
    {
        InputField* field = MakeField("ab");
        field->set_lineMode(c.mode);
        Focus(field);
        // Places the caret behind the b and drops the selection, so an accepted character is
        // appended and does not replace "ab".
        field->set_caretPosition(2);
        EXPECT_EQ(c.result, field->ProcessKey(Key(KeyCode::None, c.c)));
        EXPECT_EQ(c.expected, Utf8(field->get_text()))
            << static_cast<int>(c.mode) << " " << static_cast<int>(c.c);
    }
    InputField* field = MakeField("ab");
    Focus(field);
    // With a real key code the line mode decides whether the edit ends: Return finishes a single
    // line, and the same character sent with the keypad's Enter goes on in the newline mode.
    EXPECT_EQ(InputField::KeyResult::Finish, field->ProcessKey(Key(KeyCode::Return, 13)));
    field->set_lineMode(InputLineMode::MultiLineNewline);
    EXPECT_EQ(InputField::KeyResult::Continue, field->ProcessKey(Key(KeyCode::KeypadEnter, 13)));
}

TEST_F(InputFieldTest, AValidatorDecidesInsteadOfTheRule)
{
    InputField* field = MakeField();
    field->set_validation(CharacterRule::Integer);
    // At index 0 the validator refuses q and turns anything else into Q; further on it passes
    // characters through. The q is refused, so r also arrives at index 0 and becomes Q, then s at
    // index 1 stays s. The integer rule alone would refuse all three.
    field->set_onValidateInput(ScriptLambda<OrvixEngine::UI::InputValidator>(
        [](System::String*, std::int32_t index, char16_t c) -> char16_t
        { return index == 0 ? static_cast<char16_t>(c == u'q' ? 0 : u'Q') : c; }));
    Focus(field);
    field->ProcessKey(Key(KeyCode::Q, u'q'));
    field->ProcessKey(Key(KeyCode::R, u'r'));
    field->ProcessKey(Key(KeyCode::S, u's'));
    EXPECT_EQ("Qs", Utf8(field->get_text()));
}

// A key-down record as the shell queues it.
void QueueKey(KeyCode code, char16_t character)
{
    InputEventRecord record;
    record.type = static_cast<std::int64_t>(OrvixEngine::EventType::KeyDown);
    record.keyCode = static_cast<std::uint16_t>(code);
    record.character = character;
    // Goes into the shared queue that the field drains and Event::GetEventCount counts. No
    // modifiers are set, so a shortcut needs a record of its own.
    GetInputEventQueue().QueueEvent(record);
}

TEST_F(InputFieldTest, QueuedKeyEventsReachAFocusedFieldInOrderAndLeaveTheQueue)
{
    InputField* field = MakeField("abc");
    auto* info = ScriptNew<OrvixEngine::UI::BaseEventInfo>(m_Events);
    // Queued before the field has focus. It has to survive the first update untouched, since the
    // second part relies on it as the oldest of three events.
    QueueKey(KeyCode::Backspace, 0);
    field->OnSelectionUpdate(info);
    EXPECT_EQ(1, OrvixEngine::Event::GetEventCount()) << "an unfocused field takes nothing";
    EXPECT_FALSE(info->get_consumed());
    Focus(field);
    // Focusing selected everything, and Backspace would then clear the text; with the caret at 3
    // it removes only the c.
    field->set_caretPosition(3);
    QueueKey(KeyCode::X, u'x');
    QueueKey(KeyCode::Y, u'y');
    field->OnSelectionUpdate(info);
    EXPECT_EQ("abxy", Utf8(field->get_text())) << "the backspace, then x and y in order";
    EXPECT_EQ(0, OrvixEngine::Event::GetEventCount());
    EXPECT_TRUE(info->get_consumed());

    // A command event among the keys must be taken from the queue without stopping the drain, or
    // the Return behind it would not be reached.
    InputEventRecord command;
    command.type = static_cast<std::int64_t>(OrvixEngine::EventType::CommandRun);
    command.SetCommandName("SelectAll");
    GetInputEventQueue().QueueEvent(command);
    QueueKey(KeyCode::Return, 13);
    // Comes after the Return that ends the edit. Draining stops there, so this key is neither
    // typed nor lost.
    QueueKey(KeyCode::Z, u'z');
    Listen(field);
    field->OnSelectionUpdate(info);
    EXPECT_EQ((std::vector<std::string>{"submit:abxy"}), Events()) << "Return ends the edit";
    EXPECT_EQ(1, OrvixEngine::Event::GetEventCount()) << "the rest stays queued";
    EXPECT_FALSE(field->get_isFocused());
}
} // namespace UIInputFieldTests

namespace UIInputFieldTests
{
TEST_F(InputFieldTest, UnderTheStandaloneModuleASelectedFieldDrainsTheQueueEveryFrame)
{
    // Here the module passes the update on to the selected object in each frame, where the test
    // above calls OnSelectionUpdate itself. Forcing it active keeps it from depending on the
    // platform or on other input.
    Add<OrvixEngine::UI::StandaloneInputModule>(m_Root)->set_forceModuleActive(true);
    InputField* field = MakeField("abc");
    RunTestFrame(0.02);
    m_Events->SetSelectedObject(field->get_gameObject());
    // Selecting only asks for the focus; the field becomes active during the frame that follows,
    // so the check has to wait for it.
    RunTestFrame(0.02);
    ASSERT_TRUE(field->get_isFocused());
    field->set_caretPosition(3);
    QueueKey(KeyCode::Backspace, 0);
    RunTestFrame(0.02);
    EXPECT_EQ("ab", Utf8(field->get_text()));
    QueueKey(KeyCode::X, u'x');
    QueueKey(KeyCode::Y, u'y');
    RunTestFrame(0.02);
    EXPECT_EQ("abxy", Utf8(field->get_text())) << "two keys in order within one frame";
    EXPECT_EQ(0, OrvixEngine::Event::GetEventCount());
    // The caret stands at 4 after the typing, so an anchor at 0 selects all of "abxy" for the
    // copy.
    field->set_selectionAnchor(0);
    // A C without a modifier or a character neither copies nor types. Had it replaced the
    // selection, the shortcut behind it would not find "abxy".
    QueueKey(KeyCode::C, 0);
    InputEventRecord copy;
    copy.type = static_cast<std::int64_t>(OrvixEngine::EventType::KeyDown);
    copy.keyCode = static_cast<std::uint16_t>(KeyCode::C);
    copy.modifiers = kControl;
    GetInputEventQueue().QueueEvent(copy);
    RunTestFrame(0.02);
    EXPECT_EQ("abxy", Utf8(OrvixEngine::GUIUtility::get_systemCopyBuffer()))
        << "what the field copies is what the copy buffer reads";
}
} // namespace UIInputFieldTests

namespace UIInputFieldTests
{
// An input field as older data stored it, under the earlier names.
struct StoredInputField
{
    // Refers to a script on a native object, so the test can point it at another field's label.
    PPtr<::MonoBehaviour> text;
    // The numbers are stored enum values; the checks at the end expect 2 to be read as Password,
    // the keyboard type 4 as NumberPad and the validation 1 as Integer.
    std::int32_t inputType = 2;
    std::uint16_t asteriskChar = '#';
    std::int32_t keyboardType = 4;
    bool hideMobileInput = true;
    std::int32_t validation = 1;
    std::int32_t characterLimit = 5;
    ColorRGBAf selectionColor{0.25f, 0.5f, 0.75f, 1.0f};
    std::string mValue = "123";
    // The strings are the names under which the older data kept its values, and they are what the
    // reader has to map onto the present fields, mValue onto m_Text for one. Renaming them to
    // match the present members would leave nothing to test.
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(text, "text");
        transfer.Transfer(inputType, "inputType");
        transfer.Transfer(asteriskChar, "asteriskChar");
        transfer.Transfer(keyboardType, "keyboardType");
        transfer.Transfer(hideMobileInput, "hideMobileInput");
        // A bool takes one byte, so the stream is padded before the next 32-bit value.
        transfer.Align();
        transfer.Transfer(validation, "validation");
        transfer.Transfer(characterLimit, "characterLimit");
        transfer.Transfer(selectionColor, "selectionColor");
        transfer.Transfer(mValue, "mValue");
    }
};

TEST_F(InputFieldTest, StoredDataUnderTheEarlierNamesIsReadIntoTheFields)
{
    // Has to run before the record is read, as the converters translate the earlier names.
    UIStoredRecords::RegisterConverters();
    InputField* field = MakeField();
    // Supplies a label that the first field does not already use, so finding it there afterwards
    // proves that the reference was read.
    InputField* other = MakeField();
    StoredInputField stored;
    // The cached pointer is taken as the base Object first and only then cast down to the
    // behaviour that the reference holds.
    stored.text = static_cast<::MonoBehaviour*>(
        static_cast<::Object*>(other->get_textComponent()->GetCachedPtr()));
    UIStoredRecords::ReadStoredRecord(stored, field);
    EXPECT_EQ(other->get_textComponent(), field->get_textComponent());
    EXPECT_EQ(InputEntryMode::Password, field->get_inputType());
    EXPECT_EQ(u'#', field->get_asteriskChar());
    EXPECT_EQ(OrvixEngine::TouchScreenKeyboardType::NumberPad, field->get_keyboardType());
    EXPECT_TRUE(field->get_hideMobileInput());
    EXPECT_EQ(CharacterRule::Integer, field->get_validation());
    EXPECT_EQ(5, field->get_characterLimit());
    EXPECT_EQ(0.5f, field->get_selectionColor().g);
    EXPECT_EQ("123", Utf8(field->m_Text));
}
} // namespace UIInputFieldTests
