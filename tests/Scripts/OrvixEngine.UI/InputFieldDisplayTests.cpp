// The input field's display: the window of the label that follows the
// caret, the composition and the password mask, the blink, the caret object
// and its quads, the drag scroll, and the on-screen keyboard path (the
// keyboard's bindings are stood in for by name, as its shell is not here).
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Objects/Object.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutElement.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/InputFieldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace UIInputFieldTests
{
using OrvixEngine::KeyCode;
using OrvixEngine::Vector2;
using OrvixEngine::UI::InputContentKind;
using OrvixEngine::UI::InputEntryMode;
using OrvixEngine::UI::InputField;
using OrvixEngine::UI::InputLineMode;
using OrvixEngine::UI::Text;

// Reads the text of the label component, so it gives what is displayed after the windowing, the
// composition and the masking, not the value the field stores.
std::string Label(InputField* field)
{
    return ScriptStringToUTF8(field->get_textComponent()->get_text());
}

// A field 40 wide has room for five of these characters. End puts the caret at 10, so the window
// becomes 5 to 10 and shows "fghij"; Home brings the caret to 0 and the window back to the start.
// After End and Backspace the text is nine long and the caret stands at 9, so five characters
// ending there start at 4 and give "efghi".
TEST_F(InputFieldTest, ASingleLineWindowShowsTheEndAtTheEndAndTheStartAtTheStart)
{
    InputField* field = MakeField("abcdefghij", 40.0f);
    EXPECT_EQ("abcde", Label(field)) << "unfocused: from index 0";
    Focus(field);
    field->ProcessKey(Key(KeyCode::End));
    EXPECT_EQ("fghij", Label(field));
    EXPECT_EQ(5, field->windowStart);
    field->ProcessKey(Key(KeyCode::Home));
    EXPECT_EQ("abcde", Label(field));
    field->ProcessKey(Key(KeyCode::End));
    field->ProcessKey(Key(KeyCode::Backspace));
    EXPECT_EQ("efghi", Label(field)) << "a caret at the window's end with a start above 0 "
                                        "rebuilds the window to end there";
}

TEST_F(InputFieldTest, AMultiLineWindowShowsLinesUpwardFromTheCaretsLine)
{
    InputField* field = MakeField("aaaa\nbbbb\ncccc", 200.0f, 45.0f);
    field->set_lineMode(InputLineMode::MultiLineNewline);
    Focus(field);
    // The expected labels hold only if exactly two lines fit into the height of 45. These guards
    // pin the line height to 16 to 22, so that a change of font or size fails here and not in the
    // window checks below.
    const std::int32_t lineHeight = field->get_inputGenerator()->get_lines()->get_Item(0).height;
    ASSERT_GT(lineHeight, 15);
    ASSERT_LE(lineHeight * 2, 45);
    ASSERT_GT(lineHeight * 3, 45);
    field->ProcessKey(Key(KeyCode::End));
    EXPECT_EQ("bbbb\ncccc", Label(field));
    // With the caret on the first line there is nothing above to show, so the window grows
    // downward to the second line. It ends where the third line starts, at index 10, which is why
    // the label keeps the newline after "bbbb".
    field->ProcessKey(Key(KeyCode::Home));
    EXPECT_EQ("aaaa\nbbbb\n", Label(field)) << "lines below are added first";
}

TEST_F(InputFieldTest, ACompositionIsSplicedAtTheCaretAndMaskedInAPassword)
{
    InputField* field = MakeField("ab");
    Focus(field);
    // Placing the caret also drops the selection that focusing made, so the composition is
    // inserted between a and b and replaces nothing.
    field->set_caretPosition(1);
    SetComposition("xy");
    // The composition comes from outside the field and is not part of its stored text, so the test
    // asks for the label to be rebuilt. The caret then reads 1 + 2 = 3.
    field->RefreshLabel();
    EXPECT_EQ("axyb", Label(field));
    EXPECT_EQ(3, field->get_caretPosition()) << "the composition counts";
    field->set_inputType(InputEntryMode::Password);
    field->RefreshLabel();
    // The mask covers the spliced text, two stored characters and two composed ones, so an
    // unfinished composition does not show in a password either.
    EXPECT_EQ("****", Label(field));
    SetComposition("");
    field->set_asteriskChar(u'#');
    field->RefreshLabel();
    EXPECT_EQ("##", Label(field));
}

TEST_F(InputFieldTest, ThePlaceholderShowsOnlyForAnEmptyText)
{
    InputField* field = MakeField("");
    OrvixEngine::RectTransform* hint = MakeImageRect("hint", m_Root);
    // The placeholder here is an image and not a text: the field switches the graphic's enabled
    // state and needs nothing else of it.
    auto* placeholder = hint->GetComponent<OrvixEngine::UI::Image>();
    field->set_placeholder(placeholder);
    field->RefreshLabel();
    EXPECT_TRUE(placeholder->get_enabled());
    // Setting the text updates the label and the placeholder by itself; no RefreshLabel call
    // stands between this line and the checks.
    field->set_text(ScriptStringNew("x"));
    EXPECT_FALSE(placeholder->get_enabled());
    EXPECT_EQ("x", Label(field));
}

TEST_F(InputFieldTest, TheCaretIsSteadyWithoutABlinkRateAndTogglesEveryQuarterSecondAtTwo)
{
    InputField* field = MakeField("ab");
    field->set_blinkRate(0.0f);
    Focus(field);
    field->set_caretPosition(2);
    // Twenty frames of 0.05 s cover a full second, long enough for a blinking caret to have gone
    // off at least once at the rate used below.
    for (int frame = 0; frame < 20; ++frame)
    {
        RunTestFrame(0.05);
        ASSERT_TRUE(field->caretVisible) << frame;
    }
    // Two blinks a second make a period of 0.5 s, lit for the first 0.25 s, which is five of these
    // frames. The samples 1, 6, 11 and 16 are taken 0.1, 0.35, 0.6 and 0.85 s after ShowCaret,
    // well away from the changes at 0.25, 0.5 and 0.75 s, where rounding of the time could decide
    // the result.
    field->set_blinkRate(2.0f);
    field->ShowCaret();
    std::vector<bool> seen;
    for (int frame = 0; frame < 20; ++frame)
    {
        RunTestFrame(0.05);
        seen.push_back(field->caretVisible);
    }
    // Sampled at the middle of each quarter second: on, off, on, off.
    EXPECT_TRUE(seen[1]);
    EXPECT_FALSE(seen[6]);
    EXPECT_TRUE(seen[11]);
    EXPECT_FALSE(seen[16]);
}

TEST_F(InputFieldTest, TheCaretObjectSitsBehindTheLabelAndDrawsAOneUnitBarOrTheSelection)
{
    InputField* field = MakeField("abcd");
    Focus(field);
    field->set_caretPosition(2);
    field->RefreshLabel();
    // The layout and graphics are rebuilt before the caret, so that the label's generator has laid
    // out its characters; the caret and selection quads take their positions from them.
    UILayoutTests::LayoutWorldTest::RunRebuildPass();
    field->RebuildCaret();
    ASSERT_NE(nullptr, field->caretRect);
    OrvixEngine::GameObject* caret = field->caretRect->get_gameObject();
    EXPECT_EQ("field Input Caret", ScriptStringToUTF8(caret->get_name()));
    EXPECT_EQ(52, static_cast<Object*>(caret->GetCachedPtr())->GetHideFlags());
    EXPECT_EQ(field->get_transform(), field->caretRect->get_parent());
    // Siblings in a canvas are drawn in order, so being the first child puts the caret and the
    // selection under the label's glyphs.
    EXPECT_EQ(field->caretRect, field->get_transform()->GetChild(0)) << "the first sibling";
    auto* element = caret->GetComponent<OrvixEngine::UI::LayoutElement>();
    ASSERT_NE(nullptr, element);
    // The caret object is a child of the field, so without this a layout group on the field would
    // give it a place of its own.
    EXPECT_TRUE(element->get_excludeFromLayout());
    Keep(caret);

    auto* helper = ScriptNew<OrvixEngine::UI::VertexHelper>();
    // The quads are written straight into a helper with a zero offset, so the positions can be
    // compared with the generator's without any rounding shift.
    field->AddCaretQuad(helper, Vector2{0.0f, 0.0f});
    ASSERT_EQ(4, helper->get_vertexCount());
    OrvixEngine::UIVertex v0;
    OrvixEngine::UIVertex v1;
    OrvixEngine::UIVertex v2;
    helper->GetVertex(v0, 0);
    helper->GetVertex(v1, 1);
    helper->GetVertex(v2, 2);
    OrvixEngine::TextGenerator* gen = field->get_textComponent()->get_meshGenerator();
    // The generator works in pixels while the mesh is in the label's local units, so each cursor
    // position is divided by the pixels per unit before it is compared.
    const float ppu = field->get_textComponent()->get_pixelsPerUnit();
    // Caret position 2 is the left edge of character 2, between b and c. From there vertex 0 to 1
    // runs along the width and 1 to 2 along the height.
    const float x = gen->get_characters()->get_Item(2).cursorPos.x / ppu;
    EXPECT_FLOAT_EQ(x, v0.position.x);
    EXPECT_FLOAT_EQ(1.0f, v1.position.x - v0.position.x) << "one unit wide";
    EXPECT_FLOAT_EQ(static_cast<float>(field->get_textComponent()->get_fontSize()),
                    v2.position.y - v1.position.y)
        << "the font size tall";

    // Without clearing, the selection's four vertices would follow the caret's, the count would be
    // eight and vertex 0 would still belong to the caret.
    helper->Clear();
    field->set_selectionAnchor(1);
    // The selection's end is exclusive: from 1 to 3 the quad runs from the left edge of character
    // 1 to the left edge of character 3.
    field->set_selectionFocus(3);
    field->AddSelectionQuads(helper, Vector2{0.0f, 0.0f});
    ASSERT_EQ(4, helper->get_vertexCount());
    helper->GetVertex(v0, 0);
    helper->GetVertex(v1, 1);
    EXPECT_FLOAT_EQ(gen->get_characters()->get_Item(1).cursorPos.x / ppu, v0.position.x);
    EXPECT_FLOAT_EQ(gen->get_characters()->get_Item(3).cursorPos.x / ppu, v1.position.x)
        << "over characters 1 and 2";
    // Vertices store colours in bytes, so the field's float colour goes through the same
    // conversion before the comparison.
    EXPECT_EQ(OrvixEngine::Color32::FromColor(field->get_selectionColor()).r, v0.color.r);
    EXPECT_EQ(OrvixEngine::Color32::FromColor(field->get_selectionColor()).a, v0.color.a);
    helper->Dispose();
}

TEST_F(InputFieldTest, APressPlacesTheCaretAtTheNearerCharacterEdgeAndADragExtends)
{
    InputField* field = MakeField("abcdef");
    Focus(field);
    // Character positions exist only once the label has been generated, and screenAt reads them,
    // so the rebuild has to come first.
    UILayoutTests::LayoutWorldTest::RunRebuildPass();
    Text* label = field->get_textComponent();
    OrvixEngine::TextGenerator* gen = label->get_meshGenerator();
    const float ppu = label->get_pixelsPerUnit();
    // Gives the pointer position for a spot the given distance to the right of a character's left
    // edge, negative for the left. The generator's pixels become local units, then world
    // coordinates, which are passed on as the screen position.
    auto screenAt = [&](std::int32_t index, float beyond)
    {
        const float x = gen->get_characters()->get_Item(index).cursorPos.x / ppu + beyond;
        const OrvixEngine::Vector3 world =
            label->get_transform()->TransformPoint(OrvixEngine::Vector3{x, 0.0f, 0.0f});
        return Vector2{world.x, world.y};
    };
    OrvixEngine::UI::PointerEventInfo* press = PointerAt(screenAt(3, 1.0f));
    field->OnPointerPressed(press);
    EXPECT_EQ(3, field->get_selectionAnchor());
    EXPECT_EQ(3, field->get_caretPosition());
    EXPECT_TRUE(press->get_consumed());
    // One unit left of edge 3 lies over character 2 but is still closer to edge 3 than to edge 2,
    // so the caret goes to 3 from either side.
    field->OnPointerPressed(PointerAt(screenAt(3, -1.0f)));
    EXPECT_EQ(3, field->get_caretPosition()) << "just left of the edge";
    field->OnDragStarted(press);
    // The drag moves only the focus end. The anchor stays where the press put it, and a pointer
    // inside the label starts no drag scroll.
    field->OnDragged(PointerAt(screenAt(5, 2.0f)));
    EXPECT_EQ(3, field->get_selectionAnchor());
    EXPECT_EQ(5, field->get_selectionFocus());
    EXPECT_FALSE(field->dragOutside);
    // A right press over character 1 would have moved the focus to 1 had it been handled.
    field->OnPointerPressed(PointerAt(screenAt(1, 1.0f), OrvixEngine::UI::PointerButton::Right));
    EXPECT_EQ(5, field->get_selectionFocus()) << "only the left button";
}

TEST_F(InputFieldTest, DraggingLeftOfASingleLineFieldMovesOneCharacterEveryTwentiethOfASecond)
{
    InputField* field = MakeField("abcdefghij", 40.0f);
    Focus(field);
    field->ProcessKey(Key(KeyCode::End));
    ASSERT_EQ(5, field->windowStart);
    OrvixEngine::UI::PointerEventInfo* pointer =
        PointerAt(PointIn(field->get_textComponent()->get_rectTransform(), -0.5f, 0.5f));
    field->OnDragStarted(pointer);
    // The first step is taken within this call. It starts from the window's first index, 5, and
    // not from the caret at 10, so the focus is 4 before a frame has run.
    field->OnDragged(pointer);
    EXPECT_TRUE(field->dragOutside);
    std::vector<std::int32_t> focus{field->get_selectionFocus()};
    // Ten frames of 0.02 s make 0.2 s. A wait of 0.05 s can end only on a frame, here the third,
    // so the steps come about 0.06 s apart and three of them fit, taking the focus from 4 to 1.
    for (int frame = 0; frame < 10; ++frame)
    {
        RunTestFrame(0.02);
        focus.push_back(field->get_selectionFocus());
    }
    EXPECT_EQ(4, focus[0]) << "the first step at once, from the window's start";
    EXPECT_EQ(3, focus[0] - focus[10]) << "three more steps in 0.2 s";
    // Looks at three samples in a row and fails if the focus fell twice in succession, which would
    // mean that the scroll runs per frame and ignores its delay. The bound keeps i + 1 inside the
    // list.
    for (std::size_t i = 1; i + 1 < focus.size(); ++i)
        EXPECT_FALSE(focus[i + 1] < focus[i] && focus[i] < focus[i - 1])
            << "never two frames running";
    EXPECT_EQ(10, field->get_selectionAnchor()) << "the selection is extended";
    field->OnDragEnded(pointer);
    // This frame is longer than the scroll's delay, so the waiting routine wakes, finds the drag
    // over and clears its handle.
    RunTestFrame(0.1);
    EXPECT_EQ(nullptr, field->dragScrollRoutine);
}

// The on-screen keyboard as its bindings report it.
struct FakeKeyboard
{
    std::string text;
    bool active = false;
    bool done = false;
    bool canceled = false;
    // Set through a static property, so it can be written before a keyboard exists and has to
    // outlast the constructor.
    bool hideInput = false;
    bool multiline = false;
    bool secure = false;
    int opened = 0;
};
FakeKeyboard s_Keyboard;

void KeyboardCtor(OrvixEngine::TouchScreenKeyboard* self,
                  OrvixEngine::TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
                  System::String* text, System::String*)
{
    // The script object needs a native pointer to count as an open keyboard; the shared state's
    // address serves as one.
    self->m_Ptr = &s_Keyboard;
    // The values follow the order of the members. The new state is built in full before it is
    // assigned, so hideInput and opened are still read from the old one: hideInput is carried over
    // and the count goes up by one.
    s_Keyboard = FakeKeyboard{ScriptStringToUTF8(text),
                              true,
                              false,
                              false,
                              s_Keyboard.hideInput,
                              arguments->multiline != 0,
                              arguments->secure != 0,
                              s_Keyboard.opened + 1};
}
void KeyboardDestroy(OrvixEngine::TouchScreenKeyboard* self)
{
    // Only the script object lets go of the keyboard. The shared state stays, so a test can still
    // look at it after the field has closed the keyboard.
    self->m_Ptr = nullptr;
}
System::String* KeyboardGetText(OrvixEngine::TouchScreenKeyboard*)
{
    return ScriptStringNew(s_Keyboard.text.c_str());
}
void KeyboardSetText(OrvixEngine::TouchScreenKeyboard*, System::String* text)
{
    // Receives the field's write-back, by which filtered text replaces what the user typed.
    s_Keyboard.text = ScriptStringToUTF8(text);
}
void KeyboardSetHideInput(std::int32_t value)
{
    s_Keyboard.hideInput = value != 0;
}
std::int32_t KeyboardGetActive(OrvixEngine::TouchScreenKeyboard*)
{
    return s_Keyboard.active ? 1 : 0;
}
void KeyboardSetActive(OrvixEngine::TouchScreenKeyboard*, std::int32_t value)
{
    // The field closes the keyboard through this call, which a test sees as active turning false.
    s_Keyboard.active = value != 0;
}
std::int32_t KeyboardGetDone(OrvixEngine::TouchScreenKeyboard*)
{
    return s_Keyboard.done ? 1 : 0;
}
std::int32_t KeyboardGetWasCanceled(OrvixEngine::TouchScreenKeyboard*)
{
    return s_Keyboard.canceled ? 1 : 0;
}

class KeyboardFieldTest : public InputFieldTest
{
protected:
    void SetUp() override
    {
        InputFieldTest::SetUp();
        // Each name has to match the binding's full name, type and method, since registration goes
        // by that string alone.
        const std::pair<const char*, const void*> bodies[] = {
            {"OrvixEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
             reinterpret_cast<const void*>(&KeyboardCtor)},
            {"OrvixEngine.TouchScreenKeyboard::Destroy",
             reinterpret_cast<const void*>(&KeyboardDestroy)},
            {"OrvixEngine.TouchScreenKeyboard::get_text",
             reinterpret_cast<const void*>(&KeyboardGetText)},
            {"OrvixEngine.TouchScreenKeyboard::set_text",
             reinterpret_cast<const void*>(&KeyboardSetText)},
            {"OrvixEngine.TouchScreenKeyboard::set_hideInput",
             reinterpret_cast<const void*>(&KeyboardSetHideInput)},
            {"OrvixEngine.TouchScreenKeyboard::get_active",
             reinterpret_cast<const void*>(&KeyboardGetActive)},
            {"OrvixEngine.TouchScreenKeyboard::set_active",
             reinterpret_cast<const void*>(&KeyboardSetActive)},
            {"OrvixEngine.TouchScreenKeyboard::get_done",
             reinterpret_cast<const void*>(&KeyboardGetDone)},
            {"OrvixEngine.TouchScreenKeyboard::get_wasCanceled",
             reinterpret_cast<const void*>(&KeyboardGetWasCanceled)},
        };
        for (const auto& [name, body] : bodies)
            RegisterInternalCall(name, body);
        // Clears what an earlier test left behind, including the count of openings, which the
        // constructor would otherwise carry on.
        s_Keyboard = FakeKeyboard{};
        SetPlatform(8);
    }
    // Selected, then the late update that opens the keyboard.
    void Open(InputField* field)
    {
        // Deselecting first makes the next call a real change of selection. Without it, opening
        // the same field a second time in one test might select what is already selected.
        m_Events->SetSelectedObject(nullptr);
        m_Events->SetSelectedObject(field->get_gameObject());
        field->LateUpdate();
        // A fatal assertion in a helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(field->get_isFocused());
    }
};

TEST_F(KeyboardFieldTest, TheKeyboardOpensWithTheTextAndAShownFieldHasNoCaretObject)
{
    InputField* field = MakeField("hello");
    // The kind is set before the line mode because a kind may bring its own line mode, as Pin
    // does. Changing the line mode afterwards keeps the password entry, so the keyboard is asked
    // for both secure and multiline.
    field->set_contentType(InputContentKind::Password);
    field->set_lineMode(InputLineMode::MultiLineSubmit);
    Open(field);
    EXPECT_EQ(1, s_Keyboard.opened);
    EXPECT_EQ("hello", s_Keyboard.text);
    EXPECT_TRUE(s_Keyboard.secure);
    EXPECT_TRUE(s_Keyboard.multiline);
    EXPECT_FALSE(s_Keyboard.hideInput) << "the keyboard shows the text";
    // A few frames give any delayed creation of a caret the chance to happen before its absence is
    // checked.
    for (int frame = 0; frame < 3; ++frame)
        RunTestFrame(0.02);
    field->RebuildCaret();
    EXPECT_EQ(nullptr, field->caretRenderer);
    EXPECT_EQ(1, field->get_transform()->get_childCount()) << "the label only";
    // The field's own key path types nothing on a keyboard platform.
    field->ProcessKey(Key(KeyCode::X, u'x'));
    EXPECT_EQ("hello", Utf8(field->m_Text));
}

TEST_F(KeyboardFieldTest, KeyboardTextIsFilteredCutToTheLimitAndWrittenBack)
{
    InputField* field = MakeField("");
    field->set_contentType(InputContentKind::IntegerNumber);
    field->set_characterLimit(3);
    Listen(field);
    Open(field);
    // The integer rule drops the a and the limit of 3 cuts off the 45, which leaves "123". Writing
    // that back makes both texts equal, so the next update finds no difference and raises no
    // second change.
    s_Keyboard.text = "1a2345";
    field->LateUpdate();
    EXPECT_EQ("123", Utf8(field->m_Text));
    EXPECT_EQ("123", s_Keyboard.text);
    EXPECT_EQ(3, field->get_caretPosition());
    EXPECT_EQ((std::vector<std::string>{"change:123"}), Events());
    field->LateUpdate();
    EXPECT_EQ(1u, Events().size()) << "an unchanged keyboard text";
    // Done ends the edit in the next update: the submit follows the earlier change, and the field
    // switches the keyboard off itself.
    s_Keyboard.done = true;
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ((std::vector<std::string>{"change:123", "submit:123"}), Events());
    EXPECT_FALSE(s_Keyboard.active);
}

TEST_F(KeyboardFieldTest, ANewlineEndsALineModeOneFieldAndACancelRestoresTheText)
{
    InputField* field = MakeField("old");
    field->set_lineMode(InputLineMode::MultiLineSubmit);
    Listen(field);
    Open(field);
    // In this line mode a newline submits. The text before it is kept, the rest is dropped, and
    // the edit ends in the same update with a submit and no change event.
    s_Keyboard.text = "hi\nthere";
    field->LateUpdate();
    EXPECT_FALSE(field->get_isFocused());
    EXPECT_EQ("hi", Utf8(field->get_text()));
    EXPECT_EQ((std::vector<std::string>{"submit:hi"}), Events());

    Events().clear();
    Open(field);
    s_Keyboard.text = "typed";
    field->LateUpdate();
    // A cancel goes back to the text held when this edit began, "hi" from the first half and not
    // "old". The restored text differs from "typed", so it is reported as a change before the
    // submit.
    s_Keyboard.canceled = true;
    s_Keyboard.active = false;
    field->LateUpdate();
    EXPECT_TRUE(field->get_wasCanceled());
    EXPECT_EQ("hi", Utf8(field->get_text()));
    EXPECT_EQ((std::vector<std::string>{"change:typed", "change:hi", "submit:hi"}), Events());
}
} // namespace UIInputFieldTests
