// The text editor over a real monospaced font: index clamping and
// focus, the shared word and line steps, every operation of the key table,
// the key table itself, copy and paste, the mouse selection, the scroll
// update and the drawing of the edited text with a composition.
#include "IMGUITestSupport.h"
#include "MonospacedFont.h"
#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Services/Input/InputManager.h"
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

namespace
{
using OrvixEngine::Event;
using OrvixEngine::EventModifiers;
using OrvixEngine::EventType;
using OrvixEngine::GUIContent;
using OrvixEngine::GUIStyle;
using OrvixEngine::GUIUtility;
using OrvixEngine::Rect;
using OrvixEngine::TextEditOp;
using OrvixEngine::TextFieldEditor;
using OrvixEngine::Vector2;

// Runs the text editor directly, without GUI passes except in the drawing test. Each test asks
// Editor() for an editor with a given text, cursor and anchor, calls one of its methods and
// compares the text and both indices afterwards. The cursor index is the moving end of a selection
// and the select index usually its fixed end, so the cursor may lie before or after it. The
// current event, the copy buffer and the keyboard control are shared by the whole program, so the
// fixture or the test sets them itself.
class TextEditor : public IMGUITest
{
protected:
    // The base is set up first here and torn down last in TearDown, so the font, the input manager
    // and the script objects live within its lifetime.
    void SetUp() override
    {
        IMGUITest::SetUp();
        InstallTextFakes();
        ASSERT_TRUE(m_Font.Create());
        ASSERT_NE(nullptr, m_Input.Create());
        // The current event is a static that outlives the test, so the old one is kept for
        // TearDown to put back.
        m_Saved = Event::s_Current;
        m_Event = ScriptNew<Event>();
        // The handle keeps the event alive for the whole test, while the tests use the plain
        // pointer.
        m_EventKeep = ScriptStrongHandle(m_Event);
        Event::s_Current = m_Event;
        // Clears what an earlier test copied, since the copy buffer is not part of the fixture.
        GUIUtility::set_systemCopyBuffer(ScriptStringNew(""));
    }
    void TearDown() override
    {
        // Put back before the base is torn down, so that no pointer to this test's event stays
        // behind in the static.
        Event::s_Current = m_Saved;
        m_Font.Destroy();
        m_Input.Destroy();
        IMGUITest::TearDown();
    }

    // An editor over `text` at (0, 0, 200, 100), cursor and anchor given.
    TextFieldEditor* Editor(const char* text, std::int32_t cursor, std::int32_t select,
                            bool multiline = true)
    {
        auto* editor = ScriptNew<TextFieldEditor>();
        // The handle is taken before the text and the style are allocated, so the new editor is
        // already held by then.
        m_EditorKeep = ScriptStrongHandle(editor);
        // The text has to be in place before the indices below: their setters clamp to its length,
        // so on an empty text a cursor of 4 would become 0.
        editor->content->set_text(ScriptStringNew(text));
        editor->style = ScriptNew<GUIStyle>();
        editor->multiline = multiline;
        // The width of 200 is what the scroll test subtracts to work out its expected offset.
        editor->m_Position = Rect{0, 0, 200, 100};
        // Not the keyboard control: no focus change on the way.
        editor->controlID = 12345;
        editor->set_cursorIndex(cursor);
        editor->set_selectIndex(select);
        return editor;
    }
    static std::string TextOf(TextFieldEditor* editor) { return Text(editor->get_text()); }
    // A point a pixel right of the start of that column, a quarter line down
    // into that row.
    Vector2 At(int column, int row) const
    {
        // At(4, 0) lies one pixel past the left edge of column 4, so the nearest place for the
        // cursor is index 4 and not 5. The quarter line keeps the point well inside its row.
        return Vector2{static_cast<float>(column) * m_Font.Advance() + 1.0f,
                       (static_cast<float>(row) + 0.25f) * m_Font.LineHeight()};
    }

    // What Event::s_Current held before the test.
    Event* m_Saved = nullptr;
    // The current event during the test; the mouse and scroll tests change its modifiers and type
    // to steer the editor.
    Event* m_Event = nullptr;
    ScriptStrongHandle m_EventKeep;
    ScriptStrongHandle m_EditorKeep;
    MonospacedFont m_Font;
    TestInputManager m_Input;
};

// Both setters clamp to the range from 0 to the text's length, and only a cursor that really
// changes asks to be revealed.
TEST_F(TextEditor, IndicesAreClampedAndANewCursorRevealsIt)
{
    // Made without Editor(), which would overwrite the defaults checked here.
    auto* fresh = ScriptNew<TextFieldEditor>();
    EXPECT_EQ("", Text(fresh->get_text()));
    EXPECT_EQ(GUIStyle::get_none(), fresh->style);
    EXPECT_EQ(nullptr, fresh->screenKeyboard);

    TextFieldEditor* editor = Editor("abc", 0, 0);
    // Editor() may have set the flag through its setters, so it starts from false.
    editor->revealCursor = false;
    editor->set_cursorIndex(0);
    EXPECT_FALSE(editor->revealCursor) << "the same value";
    // 99 is clamped to 3, the length of "abc". That differs from the old 0, so the reveal flag is
    // set.
    editor->set_cursorIndex(99);
    EXPECT_EQ(3, editor->get_cursorIndex());
    EXPECT_TRUE(editor->revealCursor);
    editor->set_selectIndex(-4);
    EXPECT_EQ(0, editor->get_selectIndex());
    // The clamp needs the length of the text, so a null text raises the script exception even for
    // an index that was in range before.
    editor->content->set_text(nullptr);
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { editor->set_cursorIndex(1); }));
}

TEST_F(TextEditor, FocusSelectsAllOfOneLineAndLosingItResetsTheScroll)
{
    TextFieldEditor* line = Editor("hello", 2, 2, false);
    line->controlID = 41;
    // DetectFocusChange compares the keyboard control with the editor's controlID. Giving both the
    // value 41 while hasFocus is still false makes the call a gain of focus.
    GUIUtility::set_keyboardControl(41);
    line->DetectFocusChange();
    EXPECT_TRUE(line->hasFocus);
    // The selection covers all five characters with the cursor at the front and the anchor at the
    // end.
    EXPECT_EQ(0, line->get_cursorIndex());
    EXPECT_EQ(5, line->get_selectIndex());

    line->scrollOffset = Vector2{30, 0};
    // Any id but 41 will do: the editor still has hasFocus set, so the next call is a loss of
    // focus.
    GUIUtility::set_keyboardControl(7);
    line->DetectFocusChange();
    EXPECT_FALSE(line->hasFocus);
    EXPECT_EQ(0.0f, line->scrollOffset.x);

    TextFieldEditor* area = Editor("hello", 2, 4, true);
    // A multiline editor selects nothing on focus: the selection from 2 to 4 collapses to the
    // start of the text.
    area->OnFocus();
    EXPECT_EQ(0, area->get_cursorIndex());
    EXPECT_EQ(0, area->get_selectIndex());
    // The keyboard control is shared, so it is released for the tests that follow.
    GUIUtility::set_keyboardControl(0);
}

TEST_F(TextEditor, TheSharedStepsKeepTheirQuirks)
{
    struct Case
    {
        const char* what;
        const char* text;
        // A pointer to member lets one table drive different steps, as each takes an index and
        // returns an index.
        std::int32_t (TextFieldEditor::*step)(std::int32_t);
        std::int32_t from;
        std::int32_t expected;
    };
    // Some rows traced: in "  abc" the step back from 5 passes the three letters and stops at 2,
    // but from 2 it stops at 1, because index 0 is not looked at. In "..ab cd" the step forward
    // skips the dots, then the word, and ends at the space, 4. In "ab.,cd" the previous word start
    // from 4 is 2, as the two signs form a run of their own. With no line feed before the index
    // the answer is -1, so adding one still gives the start of the line.
    const Case cases[] = {
        {"previous separator never tests 0", "  abc", &TextFieldEditor::FindPreviousSeparator, 2,
         1},
        {"previous separator", "  abc", &TextFieldEditor::FindPreviousSeparator, 5, 2},
        {"a word at 0 gives 0", "abc", &TextFieldEditor::FindPreviousSeparator, 3, 0},
        {"next separator", "..ab cd", &TextFieldEditor::FindNextSeparator, 0, 4},
        {"next word past two spaces", "ab  cd", &TextFieldEditor::FindNextWordStart, 0, 4},
        {"next word after a line feed", "ab\ncd", &TextFieldEditor::FindNextWordStart, 2, 3},
        {"next word after a tab", "a\tb", &TextFieldEditor::FindNextWordStart, 1, 2},
        {"next word at the end", "ab", &TextFieldEditor::FindNextWordStart, 2, 2},
        {"previous word over spaces", "ab  cd", &TextFieldEditor::FindPreviousWordStart, 4, 0},
        {"previous word in a run", "ab.,cd", &TextFieldEditor::FindPreviousWordStart, 4, 2},
        {"previous word from 0", "ab", &TextFieldEditor::FindPreviousWordStart, 0, 0},
        {"end of line", "ab\ncd", &TextFieldEditor::IndexOfEndOfLine, 1, 2},
        {"end of the last line", "ab\ncd", &TextFieldEditor::IndexOfEndOfLine, 3, 5},
        {"line feed before", "ab\ncd", &TextFieldEditor::LastLineFeedBefore, 4, 2},
        {"no line feed before", "ab\ncd", &TextFieldEditor::LastLineFeedBefore, 1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextFieldEditor* editor = Editor(c.text, 0, 0);
        // The index goes in as an argument; the editor's own cursor stays at 0 and plays no part
        // in the expected values.
        EXPECT_EQ(c.expected, (editor->*c.step)(c.from));
    }

    TextFieldEditor* editor = Editor("foo.bar", 0, 0);
    // The second argument is the direction. Forward from 1 gives 3, one past the last character of
    // "foo"; backward gives 0, its first character. Together they form a range whose end is
    // excluded, and a run that reaches the end of the text gives its length, 7.
    EXPECT_EQ(3, editor->FindEndOfClassification(1, 1));
    EXPECT_EQ(0, editor->FindEndOfClassification(1, -1));
    EXPECT_EQ(4, editor->FindEndOfClassification(5, -1));
    EXPECT_EQ(7, editor->FindEndOfClassification(6, 1));
    EXPECT_EQ(7, editor->FindEndOfClassification(7, 1)) << "outside the text: unchanged";

    // Letters, digits and the apostrophe are class 0, also outside ASCII: an accented letter, an
    // Arabic-Indic digit and a Chinese character. White space is 3, the ideographic space
    // included, and other signs are 1. A surrogate is classified as a single UTF-16 unit, so half
    // of a pair counts as a sign.
    const std::pair<char16_t, std::int32_t> classes[] = {
        {u'a', 0}, {u'7', 0}, {u'\'', 0},  {0xE9, 0}, {0x0663, 0}, {0x4E2D, 0},
        {u'.', 1}, {u'_', 1}, {0xD83D, 1}, {u' ', 3}, {u'\t', 3},  {0x3000, 3}};
    for (const auto& [c, kind] : classes)
        EXPECT_EQ(kind, TextFieldEditor::ClassifyChar(c)) << static_cast<int>(c);
}

// Every row starts from a new editor, so the rows do not depend on each other. Paste has no row,
// since its result depends on the copy buffer; the copy and paste test covers it.
TEST_F(TextEditor, EveryOperationMovesSelectsAndEditsAsTheTableSays)
{
    struct Case
    {
        const char* text;
        // The cursor comes first and the anchor second, here and in the expected pair below.
        std::int32_t cursor, select;
        TextEditOp op;
        const char* after;
        std::int32_t cursorAfter, selectAfter;
        // What PerformOperation returns: true in the rows whose text differs afterwards, false for
        // moves, selections and edits that found nothing to remove.
        bool changed;
    };
    using Op = TextEditOp;
    // A plain move first collapses a selection: MoveLeft from 1,3 gives 1, not 0. MoveUp from 1,4
    // in two lines collapses to 4, column 1 of the second line, and then goes up to 1. A paragraph
    // selection that would cross the anchor stops on it: from 8,7 backward the cursor stops at 7,
    // and from 0,1 forward at 1. Cut with 3,1 removes the characters 1 and 2 whichever end the
    // cursor is on, so "abcd" becomes "ad".
    const Case cases[] = {
        {"abc", 1, 1, Op::MoveLeft, "abc", 0, 0, false},
        {"abc", 1, 3, Op::MoveLeft, "abc", 1, 1, false},
        {"abc", 0, 0, Op::MoveLeft, "abc", 0, 0, false},
        {"abc", 1, 1, Op::MoveRight, "abc", 2, 2, false},
        {"abc", 3, 1, Op::MoveRight, "abc", 3, 3, false},
        // Up collapses to the end, down to the start, then each moves a
        // line; above the first line is its start, below the last its end.
        {"ab\ncd", 1, 4, Op::MoveUp, "ab\ncd", 1, 1, false},
        {"ab\ncd", 4, 1, Op::MoveDown, "ab\ncd", 4, 4, false},
        {"abc", 1, 3, Op::MoveUp, "abc", 0, 0, false},
        {"abc", 3, 1, Op::MoveDown, "abc", 3, 3, false},
        {"ab\ncd", 1, 1, Op::MoveDown, "ab\ncd", 4, 4, false},
        {"ab\ncd", 4, 4, Op::MoveUp, "ab\ncd", 1, 1, false},
        {"ab\ncd", 4, 5, Op::SelectUp, "ab\ncd", 1, 5, false},
        {"ab\ncd", 1, 0, Op::SelectDown, "ab\ncd", 4, 0, false},
        {"ab\ncd", 4, 4, Op::MoveVisualLineStart, "ab\ncd", 3, 3, false},
        {"ab\ncd", 0, 1, Op::MoveVisualLineEnd, "ab\ncd", 2, 2, false},
        {"ab\ncd", 4, 4, Op::SelectToVisualLineStart, "ab\ncd", 3, 4, false},
        {"ab\ncd", 3, 3, Op::SelectToVisualLineEnd, "ab\ncd", 5, 3, false},
        {"ab cd", 5, 5, Op::MoveWordLeft, "ab cd", 3, 3, false},
        {"ab cd", 0, 0, Op::MoveWordRight, "ab cd", 2, 2, false},
        {"ab\ncd\nef", 0, 0, Op::MoveParagraphForward, "ab\ncd\nef", 2, 2, false},
        {"ab\ncd\nef", 2, 2, Op::MoveParagraphForward, "ab\ncd\nef", 5, 5, false},
        {"ab\ncd\nef", 5, 5, Op::MoveParagraphBackward, "ab\ncd\nef", 3, 3, false},
        {"ab\ncd\nef", 1, 1, Op::MoveParagraphBackward, "ab\ncd\nef", 0, 0, false},
        {"ab  cd", 0, 0, Op::MoveToNextWordStart, "ab  cd", 4, 4, false},
        {"ab  cd", 1, 3, Op::MoveToNextWordStart, "ab  cd", 3, 3, false},
        {"ab  cd", 6, 6, Op::MoveToPreviousWordStart, "ab  cd", 4, 4, false},
        {"abc", 2, 2, Op::SelectLeft, "abc", 1, 2, false},
        {"abc", 2, 2, Op::SelectRight, "abc", 3, 2, false},
        {"ab  cd", 0, 0, Op::SelectToNextWordStart, "ab  cd", 4, 0, false},
        {"ab  cd", 6, 6, Op::SelectToPreviousWordStart, "ab  cd", 4, 6, false},
        {"abc", 1, 1, Op::SelectParagraphBackward, "abc", 0, 0, false},
        {"ab\ncd\nef", 7, 7, Op::SelectParagraphBackward, "ab\ncd\nef", 6, 7, false},
        {"ab\ncd\nef", 8, 7, Op::SelectParagraphBackward, "ab\ncd\nef", 7, 7, false},
        {"ab\ncd", 0, 0, Op::SelectParagraphForward, "ab\ncd", 2, 0, false},
        {"ab\ncd", 0, 1, Op::SelectParagraphForward, "ab\ncd", 1, 1, false},
        {"ab\ncd", 5, 5, Op::SelectParagraphForward, "ab\ncd", 5, 5, false},
        {"abc", 2, 2, Op::SelectAll, "abc", 0, 3, false},
        {"abc", 1, 1, Op::Delete, "ac", 1, 1, true},
        {"abc", 3, 3, Op::Delete, "abc", 3, 3, false},
        {"abcd", 1, 3, Op::Delete, "ad", 1, 1, true},
        {"abc", 1, 1, Op::Backspace, "bc", 0, 0, true},
        {"abc", 0, 0, Op::Backspace, "abc", 0, 0, false},
        {"ab cd", 5, 5, Op::DeleteWordBack, "ab ", 3, 3, true},
        {"ab", 0, 0, Op::DeleteWordBack, "ab", 0, 0, false},
        {"ab  cd", 0, 0, Op::DeleteWordForward, "cd", 0, 0, true},
        {"ab", 2, 2, Op::DeleteWordForward, "ab", 2, 2, false},
        {"x\nab", 4, 4, Op::DeleteLineBack, "x\n", 2, 2, true},
        {"x\nab", 2, 2, Op::DeleteLineBack, "x\nab", 2, 2, false},
        {"abcd", 3, 1, Op::Cut, "ad", 1, 1, true},
        {"abcd", 2, 2, Op::Cut, "abcd", 2, 2, false},
        {"abcd", 1, 3, Op::Copy, "abcd", 1, 3, false},
    };
    for (const Case& c : cases)
    {
        // The operation shows as its number, so the text and both indices are needed to find the
        // failing row.
        SCOPED_TRACE(std::string(c.text) + " op " + std::to_string(static_cast<int>(c.op)) +
                     " at " + std::to_string(c.cursor) + "," + std::to_string(c.select));
        TextFieldEditor* editor = Editor(c.text, c.cursor, c.select);
        // Cleared so that the last check proves the operation itself set it. That holds even for
        // rows where nothing moves, such as Copy or MoveLeft at 0.
        editor->revealCursor = false;
        EXPECT_EQ(c.changed, editor->PerformOperation(c.op));
        EXPECT_EQ(c.after, TextOf(editor));
        EXPECT_EQ(c.cursorAfter, editor->get_cursorIndex());
        EXPECT_EQ(c.selectAfter, editor->get_selectIndex());
        EXPECT_TRUE(editor->revealCursor);
    }
}

TEST_F(TextEditor, ADoubleClickSelectsTheWordAndSelectLeftSwapsItsEnds)
{
    TextFieldEditor* editor = Editor("foo.bar", 1, 1);
    // From index 1 the run "foo" is found in both directions, so the anchor lands on 0 and the
    // cursor on 3.
    editor->SelectCurrentWord();
    EXPECT_EQ(0, editor->get_selectIndex());
    EXPECT_EQ(3, editor->get_cursorIndex());
    EXPECT_TRUE(editor->wordJustSelected);
    // While wordJustSelected is set, the first step to the left only swaps the two ends. Without
    // the flag the cursor would go from 3 to 2 and shrink the selection. The flag is used up by
    // this step.
    editor->SelectLeft();
    EXPECT_EQ(0, editor->get_cursorIndex());
    EXPECT_EQ(3, editor->get_selectIndex());
    EXPECT_FALSE(editor->wordJustSelected);

    // At the end the last run is taken; an empty text only drops the anchor.
    TextFieldEditor* end = Editor("ab cd", 5, 5);
    // Index 5 is the length of the text and has no character under it, so the run that ends there,
    // "cd" from 3 to 5, is selected.
    end->SelectCurrentWord();
    EXPECT_EQ(3, end->get_selectIndex());
    EXPECT_EQ(5, end->get_cursorIndex());
    TextFieldEditor* empty = Editor("", 0, 0);
    empty->SelectCurrentWord();
    EXPECT_FALSE(empty->wordJustSelected);

    TextFieldEditor* paragraph = Editor("ab\ncd\nef", 4, 4);
    // From 4 the paragraph starts at 3, after the first line feed. The next line feed is at 5, so
    // the cursor ends one past it, at 6.
    paragraph->SelectCurrentParagraph();
    EXPECT_EQ(6, paragraph->get_cursorIndex()) << "the line feed included";
    EXPECT_EQ(3, paragraph->get_selectIndex());
}

TEST_F(TextEditor, CopyCutAndPasteGoThroughTheCopyBuffer)
{
    TextFieldEditor* editor = Editor("hello", 1, 4, false);
    // The range from 1 to 4 excludes its end, which leaves "ell".
    editor->Copy();
    EXPECT_EQ("ell", Text(GUIUtility::get_systemCopyBuffer()));

    // A single line turns CR LF, LF and CR into one space each.
    GUIUtility::set_systemCopyBuffer(ScriptStringNew("a\r\nb\nc\rd"));
    TextFieldEditor* line = Editor("xy", 1, 1, false);
    // The pasted text shrinks to "a b c d", seven characters, because CR LF counts as one break.
    // Inserted at 1, it leaves the cursor at 8.
    EXPECT_TRUE(line->Paste());
    EXPECT_EQ("xa b c dy", TextOf(line));
    EXPECT_EQ(8, line->get_cursorIndex());
    TextFieldEditor* area = Editor("xy", 1, 2, true);
    EXPECT_TRUE(area->Paste());
    EXPECT_EQ("xa\r\nb\nc\rd", TextOf(area)) << "the selection replaced, breaks kept";

    GUIUtility::set_systemCopyBuffer(ScriptStringNew(""));
    TextFieldEditor* nothing = Editor("xy", 1, 2);
    // An empty buffer makes Paste give up before it touches the selection, so the "y" is not
    // deleted and the anchor stays at 2.
    EXPECT_FALSE(nothing->Paste());
    EXPECT_EQ("xy", TextOf(nothing));
    EXPECT_EQ(2, nothing->get_selectIndex());

    // A password field's editor copies nothing; Cut still deletes.
    GUIUtility::set_systemCopyBuffer(ScriptStringNew("kept"));
    TextFieldEditor* secret = Editor("secret", 0, 6, false);
    secret->isPasswordField = true;
    secret->Copy();
    // Cut reports a change because the text was deleted, although nothing reached the copy buffer.
    EXPECT_TRUE(secret->Cut());
    EXPECT_EQ("", TextOf(secret));
    EXPECT_EQ("kept", Text(GUIUtility::get_systemCopyBuffer()));
}

TEST_F(TextEditor, EachOfTheThirtySevenKeysReachesItsOperationWhateverTheCapsLock)
{
    // Several keys may share an operation, as "^up" and "&up" do, but each key has just one row. A
    // row added to the editor's table needs a row here and a new count below.
    const std::pair<const char*, TextEditOp> rows[] = {
        {"left", TextEditOp::MoveLeft},
        {"right", TextEditOp::MoveRight},
        {"up", TextEditOp::MoveUp},
        {"down", TextEditOp::MoveDown},
        {"#left", TextEditOp::SelectLeft},
        {"#right", TextEditOp::SelectRight},
        {"#up", TextEditOp::SelectUp},
        {"#down", TextEditOp::SelectDown},
        {"delete", TextEditOp::Delete},
        {"backspace", TextEditOp::Backspace},
        {"#backspace", TextEditOp::Backspace},
        {"home", TextEditOp::MoveVisualLineStart},
        {"end", TextEditOp::MoveVisualLineEnd},
        {"^left", TextEditOp::MoveWordLeft},
        {"^right", TextEditOp::MoveWordRight},
        {"^up", TextEditOp::MoveParagraphBackward},
        {"^down", TextEditOp::MoveParagraphForward},
        {"&left", TextEditOp::MoveToPreviousWordStart},
        {"&right", TextEditOp::MoveToNextWordStart},
        {"&up", TextEditOp::MoveParagraphBackward},
        {"&down", TextEditOp::MoveParagraphForward},
        {"^#left", TextEditOp::SelectToPreviousWordStart},
        {"^#right", TextEditOp::SelectToNextWordStart},
        {"^#up", TextEditOp::SelectParagraphBackward},
        {"^#down", TextEditOp::SelectParagraphForward},
        {"#home", TextEditOp::SelectToVisualLineStart},
        {"#end", TextEditOp::SelectToVisualLineEnd},
        {"^delete", TextEditOp::DeleteWordForward},
        {"^backspace", TextEditOp::DeleteWordBack},
        {"%backspace", TextEditOp::DeleteLineBack},
        {"^a", TextEditOp::SelectAll},
        {"^x", TextEditOp::Cut},
        {"^c", TextEditOp::Copy},
        {"^v", TextEditOp::Paste},
        {"#delete", TextEditOp::Cut},
        {"^insert", TextEditOp::Copy},
        {"#insert", TextEditOp::Paste},
    };
    // The table is a static that this call fills, so it has to come before s_Keyactions is read.
    TextFieldEditor::InitKeyActions();
    TextFieldEditor::KeyTable* table = TextFieldEditor::s_Keyactions;
    ASSERT_NE(nullptr, table);
    // Together with the lookups below, the count shows that the table holds these keys and no
    // others.
    EXPECT_EQ(37, table->get_Count()) << "no two rows parse to the same key";
    for (const auto& [text, op] : rows)
    {
        SCOPED_TRACE(text);
        // A newly parsed event finds the entry, so the table has to compare keys by their value
        // and not by object identity.
        Event* key = Event::FromKeyCombination(ScriptStringNew(text));
        // Starts at -1, a value the checks below would not accept, so a lookup that writes nothing
        // cannot pass.
        std::int32_t found = -1;
        ASSERT_TRUE(table->TryGetValue(key, found));
        EXPECT_EQ(static_cast<std::int32_t>(op), found);
    }

    // Through HandleKeyEvent, with caps lock on: shift-left selects, and
    // the event keeps its modifiers.
    TextFieldEditor* editor = Editor("abc", 2, 2);
    Event* shiftLeft = Event::FromKeyCombination(ScriptStringNew("#left"));
    // The table has no row with caps lock. The key is found only if HandleKeyEvent leaves that bit
    // out of the lookup, and it must put the bit back afterwards, as the caller still owns the
    // event.
    const auto withCaps =
        static_cast<EventModifiers>(static_cast<std::int32_t>(shiftLeft->get_modifiers()) |
                                    static_cast<std::int32_t>(EventModifiers::CapsLock));
    shiftLeft->set_modifiers(withCaps);
    EXPECT_TRUE(editor->HandleKeyEvent(shiftLeft));
    // From 2,2 the cursor steps to 1 and the anchor stays, which is SelectLeft and not MoveLeft.
    EXPECT_EQ(1, editor->get_cursorIndex());
    EXPECT_EQ(2, editor->get_selectIndex());
    EXPECT_EQ(withCaps, shiftLeft->get_modifiers());
    // A key without a row is reported as not handled, and "q" is not inserted here.
    EXPECT_FALSE(editor->HandleKeyEvent(Event::FromKeyCombination(ScriptStringNew("q"))));
}

TEST_F(TextEditor, TheMouseSelectsCharactersWordsAndParagraphs)
{
    // The words cover 0 to 3, 4 to 7 and 8 to 13; the expected indices below are these borders.
    TextFieldEditor* editor = Editor("one two three", 0, 0);
    editor->MoveCursorToPosition(At(4, 0));
    EXPECT_EQ(4, editor->get_cursorIndex());
    EXPECT_EQ(4, editor->get_selectIndex());
    // MoveCursorToPosition reads shift from the current event. With it the select index moves and
    // the cursor stays, the other way round from a drag.
    m_Event->set_modifiers(EventModifiers::Shift);
    editor->MoveCursorToPosition(At(7, 0));
    EXPECT_EQ(4, editor->get_cursorIndex()) << "shift extends";
    EXPECT_EQ(7, editor->get_selectIndex());
    m_Event->set_modifiers(static_cast<EventModifiers>(0));
    // Without a snap mode a drag moves the cursor to the exact character under the mouse.
    editor->SelectToPosition(At(10, 0));
    EXPECT_EQ(10, editor->get_cursorIndex());

    // Words: from "two" (dragStartIndex 5) forward into "three", then back
    // into "one".
    editor->set_cursorIndex(5);
    editor->SetDragSnapMode(OrvixEngine::DblClickSnapping::WORDS);
    // This call records the cursor as the start of the drag, so the cursor has to be set to 5
    // before it.
    editor->SetDragSelectsWholeUnits(true);
    // Column 10 is inside "three", so the cursor snaps to its end, 13, and the other end to the
    // start of "two", 4.
    editor->SelectToPosition(At(10, 0));
    EXPECT_EQ(13, editor->get_cursorIndex());
    EXPECT_EQ(4, editor->get_selectIndex());
    // The start is still 5 although the last drag moved the cursor to 13. Going backward the ends
    // swap roles: the cursor takes the start of "one", 0, and the anchor the end of "two", 7.
    editor->SelectToPosition(At(1, 0));
    EXPECT_EQ(0, editor->get_cursorIndex());
    EXPECT_EQ(7, editor->get_selectIndex());

    // Paragraphs, forward and backward, and backward from the very end.
    TextFieldEditor* lines = Editor("ab\ncd\nef", 4, 4);
    lines->SetDragSnapMode(OrvixEngine::DblClickSnapping::PARAGRAPHS);
    lines->SetDragSelectsWholeUnits(true);
    // Index 7 is in the last line and the drag began at 4, so the selection runs from 3, the start
    // of the second line, to the end of the text at 8.
    lines->SelectToPosition(At(1, 2));
    EXPECT_EQ(8, lines->get_cursorIndex());
    EXPECT_EQ(3, lines->get_selectIndex());
    lines->SelectToPosition(At(1, 0));
    EXPECT_EQ(0, lines->get_cursorIndex());
    EXPECT_EQ(2, lines->get_selectIndex());
    lines->set_cursorIndex(8);
    // Called again to move the start of the drag to 8, the new cursor; otherwise it would still be
    // 4.
    lines->SetDragSelectsWholeUnits(true);
    lines->SelectToPosition(At(1, 1));
    EXPECT_EQ(3, lines->get_cursorIndex());
    EXPECT_EQ(8, lines->get_selectIndex()) << "the last paragraph stays selected";
}

TEST_F(TextEditor, AShortTextNeverScrollsAndTheVerticalOffsetNeverGoesNegative)
{
    TextFieldEditor* editor = Editor("short", 5, 5, false);
    editor->scrollOffset = Vector2{40, 30};
    editor->revealCursor = true;
    // The text fits in the field, so both offsets go back to 0 whatever they were. The call also
    // uses up the reveal request.
    editor->UpdateScrollOffset();
    EXPECT_EQ(0.0f, editor->scrollOffset.x);
    EXPECT_EQ(0.0f, editor->scrollOffset.y);
    EXPECT_FALSE(editor->revealCursor);

    // 30 characters on a 200-wide field: the cursor at the end is revealed.
    const float revealed = 30.0f * m_Font.Advance() - 200.0f;
    // With a font so narrow that the 30 characters fit, there would be nothing to scroll and the
    // test would prove nothing.
    ASSERT_GT(revealed, 0.0f);
    TextFieldEditor* wide = Editor("abcdefghijklmnopqrstuvwxyz0123", 30, 30, false);
    wide->revealCursor = true;
    wide->UpdateScrollOffset();
    // The cursor stands at 30 advances, and the offset moves it exactly to the right edge of the
    // 200 wide field.
    EXPECT_FLOAT_EQ(revealed, wide->scrollOffset.x);
    // The change from 30 to 0 sets the reveal flag again, so the update scrolls back to the left.
    wide->set_cursorIndex(0);
    wide->UpdateScrollOffset();
    EXPECT_EQ(0.0f, wide->scrollOffset.x);

    // Padding 10 + 10 on a field 10 higher than its content, scrolled 40:
    // the bottom rule would give -10, which becomes 0.
    TextFieldEditor* tall = Editor("a\nb\nc\nd\ne", 0, 0, true);
    tall->style->get_padding()->set_top(10);
    tall->style->get_padding()->set_bottom(10);
    // Measured after the padding is set, at the same width as the field. The field is then made 10
    // higher, so content minus field is the -10 that must not be kept.
    const float contentHeight = tall->style->CalcHeight(tall->content, 200.0f);
    tall->m_Position = Rect{0, 0, 200, contentHeight + 10.0f};
    tall->scrollOffset = Vector2{0, 40};
    // Without a reveal request the cursor cannot cause the result; only the limits on the offset
    // are at work.
    tall->revealCursor = false;
    tall->UpdateScrollOffset();
    EXPECT_EQ(0.0f, tall->scrollOffset.y);

    // No update on repaint or layout events.
    wide->set_cursorIndex(30);
    m_Event->set_type(EventType::Repaint);
    wide->UpdateScrollOffsetIfNeeded();
    EXPECT_EQ(0.0f, wide->scrollOffset.x);
    m_Event->set_type(EventType::KeyDown);
    wide->UpdateScrollOffsetIfNeeded();
    EXPECT_FLOAT_EQ(revealed, wide->scrollOffset.x);
}

TEST_F(TextEditor, TheEditedTextIsDrawnWithTheCompositionUnderlinedAtTheCursor)
{
    // The selection is "cd", from 2 to 4, and the composition has two characters as well, so the
    // text keeps its length while it is shown.
    TextFieldEditor* editor = Editor("abcdef", 2, 4);
    editor->m_Position = Rect{5, 7, 200, 100};
    editor->scrollOffset = Vector2{3, 0};
    editor->controlID = 9;
    Fakes().composition = "XY";
    InputManager* input = GetInputManager();
    ASSERT_NE(nullptr, input);
    // A position the drawing cannot produce here, so the later checks prove that DrawEditedText
    // wrote a new one.
    input->SetCompositionCursorPos(Vector2f(-1.0f, -1.0f));
    // Drawing is for GUI passes only.
    auto* skin = OrvixEngine::ScriptableObject::CreateInstance<OrvixEngine::GUISkin>();
    skin->m_Font = m_Font.Managed();
    ScriptStrongHandle keepSkin(skin);
    // The body runs when an event is dispatched, and it draws with whatever composition is set at
    // that moment.
    AddGUIBehaviour(
        "Field",
        [&]
        {
            OrvixEngine::GUI::set_skin(skin);
            editor->DrawEditedText(editor->get_text());
        },
        false);
    Dispatch(MakeEvent(kEventRepaint));
    ASSERT_EQ(1u, Fakes().drawn.size());
    const DrawnText& drawn = Fakes().drawn[0];
    EXPECT_EQ("abXYef", drawn.text) << "the composition replaces the selection while shown";
    EXPECT_TRUE(drawn.asComposition);
    // Here 2 and 4 bound the composition: it begins at the start of the selection and ends two
    // characters later.
    EXPECT_EQ(2, drawn.first);
    EXPECT_EQ(4, drawn.last);
    const float afterComposition = 4.0f * m_Font.Advance();
    EXPECT_FLOAT_EQ(afterComposition, editor->cursorPixelPos.x) << "after the composition";
    // The position is the field's x, plus four advances for "abXY", minus the scroll of 3. The y
    // is the field's 7 plus one line, the bottom of the first line.
    EXPECT_FLOAT_EQ(5.0f + afterComposition - 3.0f, input->GetCompositionCursorPos().x);
    EXPECT_FLOAT_EQ(7.0f + m_Font.LineHeight(), input->GetCompositionCursorPos().y);
    EXPECT_EQ("abcdef", TextOf(editor)) << "the text comes back";
    EXPECT_EQ(0.0f, editor->style->get_contentOffset().x) << "the offset comes back";

    Fakes().composition.clear();
    // Emptied so that the count below covers the second pass alone. The same 2 and 4 now bound the
    // selection, as there is no composition.
    Fakes().drawn.clear();
    Dispatch(MakeEvent(kEventRepaint));
    ASSERT_EQ(1u, Fakes().drawn.size());
    EXPECT_EQ("abcdef", Fakes().drawn[0].text);
    EXPECT_FALSE(Fakes().drawn[0].asComposition);
    EXPECT_EQ(2, Fakes().drawn[0].first);
    EXPECT_EQ(4, Fakes().drawn[0].last);
}
} // namespace
