// The input field as files store it: its tree under the current names, and a
// stored field whose events carry saved listeners read under every former
// name.
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Scripts/OrvixEngine.UI/InputFieldTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "tests/Support/HexFixture.h"
#include "tests/Support/TypeTreeListing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace UIInputFieldTests
{
using OrvixEngine::KeyCode;
using OrvixEngine::UI::CharacterRule;
using OrvixEngine::UI::InputContentKind;
using OrvixEngine::UI::InputEntryMode;
using OrvixEngine::UI::InputField;
using OrvixEngine::UI::InputLineMode;
using UIStoredRecords::ListedObjectIDMapper;
using UIStoredRecords::NativeID;

// "submit:<text>" and "change:<text>" as the saved calls reached it.
std::vector<std::string>& StoredListenerLog()
{
    // One static list is shared by the listener methods and the test, so entries outlive a loop
    // round and a test. Whoever checks it has to clear it before raising events.
    static std::vector<std::string> log;
    return log;
}

// The target of the saved calls. Each method puts its own prefix on the text it receives, so one
// log shows which event fired, with what text and in what order.
struct StoredFieldListener : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void OnSubmitted(System::String* text)
    {
        StoredListenerLog().push_back("submit:" + ScriptStringToUTF8(text));
    }
    void OnChanged(System::String* text)
    {
        StoredListenerLog().push_back("change:" + ScriptStringToUTF8(text));
    }
};

// The field's stored tree (TypeTreeListing.h): the selectable's, then the
// field's own with every former name; Fixtures/StoredInputField.hex holds
// the bytes. The validator is a delegate, which is never stored; 0x2000000
// marks a character.
const std::string kStoredInputFieldTree = std::string(UIStoredRecords::kStoredSelectableTree) + R"(
m_TextComponent|text PPtr<$Text> 12 0x800
  m_FileID int 4 0x801
  m_PathID SInt64 8 0x801
m_Placeholder PPtr<$Graphic> 12 0x800
  m_FileID int 4 0x801
  m_PathID SInt64 8 0x801
m_ContentType int 4 0x800
m_InputType|inputType int 4 0x800
m_AsteriskChar|asteriskChar UInt16 2 0x2004800
m_KeyboardType|keyboardType int 4 0x800
m_LineMode int 4 0x800
m_HideMobileInput|hideMobileInput UInt8 1 0x4900
m_Validation|validation int 4 0x800
m_CharacterLimit|characterLimit int 4 0x800
m_SubmitEvent|m_OnSubmit|onSubmit InputSubmitEvent -1 0x8800
)" + UIStoredRecords::kStoredEventBody +
                                          R"(
m_OnValueChange|onValueChange InputChangeEvent -1 0x8800
)" + UIStoredRecords::kStoredEventBody +
                                          R"(
m_SelectionColor|selectionColor ColorRGBA 16 0x200800
  r float 4 0x200801
  g float 4 0x200801
  b float 4 0x200801
  a float 4 0x200801
m_Text|mValue string -1 0x8800
  Array Array -1 0x4801 array
    size int 4 0x801
    data char 1 0x801
m_BlinkRate float 4 0x800
)";

// Name choice 0 takes the first name of each line in the listing, the current one. Both trees go
// through DumpTypeTree before they are compared, so the check covers their form as listed and
// needs no stored bytes.
TEST_F(InputFieldTest, TheStoredTreeIsTheFieldsOwnUnderTheCurrentNames)
{
    InputField* field = MakeField();
    const TypeTree generated =
        UIStoredRecords::GeneratedScriptTree(field, ScriptClassOf<InputField>());
    EXPECT_EQ(DumpTypeTree(TypeTreeFromListing(kStoredInputFieldTree.c_str(), 0)),
              DumpTypeTree(generated));
}

// The same bytes are read three times, and just the names in the tree change between rounds. A
// value that goes missing in one round therefore points at a former name the field no longer
// accepts. After the values are checked, typing a digit and Return shows that the saved listeners
// were restored as working calls.
TEST_F(InputFieldTest, AStoredFieldReadsUnderEveryFormerNameAndItsStoredListenersAreCalled)
{
    UIStoredRecords::RegisterConverters();
    auto* listener = Add<StoredFieldListener>(MakeRect("listener", m_Root));
    auto* placeholder = ScriptNullCheck(
        MakeImageRect("placeholder", m_Root)->GetComponent<OrvixEngine::UI::Image>());
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/StoredInputField.hex");

    // The current names, the first former names, the second where a field has two.
    for (std::size_t names = 0; names < 3; ++names)
    {
        SCOPED_TRACE("name choice " + std::to_string(names));
        InputField* field = MakeField();
        OrvixEngine::UI::Text* label = field->get_textComponent();
        // MakeField builds a new label in each round, so the mapper is rebuilt with that label's
        // native ID, while the listener and the placeholder stay the same throughout.
        ListedObjectIDMapper mapper({NativeID(listener), NativeID(label), NativeID(placeholder)});
        // MakeField has already connected the label. Clearing it here means the later check for
        // the label can pass only if the read put the reference back. The pointer and its native
        // ID have to be taken before this line.
        field->set_textComponent(nullptr);
        const TypeTree tree = TypeTreeFromListing(kStoredInputFieldTree.c_str(), names);
        // The returned count has to equal the size of the fixture. A tree that is too short or too
        // long for the bytes fails here, even if the values checked below happen to look right.
        EXPECT_EQ(bytes.size(), UIStoredRecords::ReadStoredBytes(bytes, tree, mapper, field,
                                                                 ScriptClassOf<InputField>()));

        EXPECT_TRUE(field->get_interactable());
        EXPECT_EQ(label, field->get_textComponent());
        EXPECT_EQ(placeholder, field->get_placeholder());
        EXPECT_EQ(InputContentKind::Custom, field->get_contentType());
        EXPECT_EQ(InputEntryMode::AutoCorrect, field->get_inputType());
        EXPECT_EQ(u'#', field->get_asteriskChar());
        EXPECT_EQ(OrvixEngine::TouchScreenKeyboardType::NumberPad, field->get_keyboardType());
        EXPECT_EQ(InputLineMode::SingleLine, field->get_lineMode());
        EXPECT_TRUE(field->get_hideMobileInput());
        // The rule and the limit also matter for the typing below: 4 is a digit, and 1234 has four
        // characters, within the limit of 5, so the key is accepted.
        EXPECT_EQ(CharacterRule::Integer, field->get_validation());
        EXPECT_EQ(5, field->get_characterLimit());
        EXPECT_TRUE(UIControlTests::Near(OrvixEngine::Color{0.25f, 0.5f, 0.75f, 1.0f},
                                         field->get_selectionColor()));
        EXPECT_EQ("123", Utf8(field->get_text()));
        EXPECT_EQ(0.5f, field->get_blinkRate());

        // Drops what earlier rounds logged, along with anything raised while this round's field
        // was set up and read, so the final comparison sees the typing alone.
        StoredListenerLog().clear();
        Focus(field);
        // Puts the caret behind the stored 123, so that typing 4 gives 1234. With the caret at 0
        // the same key would give 4123 and the expected log would not match.
        field->set_caretPosition(3);
        field->ProcessKey(Key(KeyCode::Digit4, u'4'));
        // In a single line field Return ends the entry, which ProcessKey reports as Finish. The
        // test then closes the field itself. Comparing the whole log afterwards catches a missing
        // call, a doubled call and a wrong order alike.
        EXPECT_EQ(InputField::KeyResult::Finish, field->ProcessKey(Key(KeyCode::Return, 13)));
        field->DeactivateField();
        EXPECT_EQ((std::vector<std::string>{"change:1234", "submit:1234"}), StoredListenerLog())
            << "each stored listener, once";
    }
}
} // namespace UIInputFieldTests

namespace
{
// The script class goes by InputFieldTestStoredFieldListener, which differs from the name of the
// C++ struct. Renaming the struct alone therefore leaves the script name as it is.
ORVIX_SCRIPT_CLASS_NAMED(UIInputFieldTests::StoredFieldListener, "BehaviourTests.dll",
                         "BehaviourTests", "InputFieldTestStoredFieldListener")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(OnSubmitted, OnChanged);
}
} // namespace
