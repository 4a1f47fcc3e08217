// The text editor: cursor and selection, the editing operations and their
// shared steps, the key table, the mouse selection, the scroll update and
// the drawing of the edited text.
//
// [SECTION] State and focus
// [SECTION] Shared steps
// [SECTION] Operations
// [SECTION] Keys
// [SECTION] Mouse selection
// [SECTION] Scrolling and drawing
#include "Scripts/OrvixEngine/IMGUI/TextFieldEditor.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"

#include <algorithm>

namespace
{
using OrvixEngine::TextEditOp;
using System::String;

// Edits one text held in a GUIContent, with a cursor index and a select index that mark the
// selection between them; equal indices mean none. Keys go through HandleKeyEvent and a shared
// table to PerformOperation, and mouse positions become indices through the style's layout. Edits
// come down to RemoveRange or ReplaceSelection, after which the indices are set through clamping
// setters. Moving the cursor sets revealCursor, which the next UpdateScrollOffset uses to bring it
// into view and then clears. Content, style, position and control id must be set before events are
// handled or the text is drawn.
constexpr char16_t kLineFeed = u'\n';
// How far right of the cursor a line's end is looked for.
constexpr float kVisualLineEndReach = 5000.0f;
// How far below the cursor the next line is looked for, beyond a line.
constexpr float kLineDownReach = 5.0f;

// The key is written in the notation that Event::FromKeyCombination reads, with any modifier signs
// in front of the key's name.
struct KeyAction
{
    const char* key;
    TextEditOp operation;
};

// The editing keys in the order they are added; a later equal key wins.
constexpr KeyAction kKeyActions[] = {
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
// A row added or dropped stops the build until this count is changed as well.
static_assert(sizeof(kKeyActions) / sizeof(kKeyActions[0]) == 37);

String* Slice(String* text, std::int32_t start, std::int32_t length)
{
    return text->Substring(start, length);
}
} // namespace

namespace OrvixEngine
{
// [SECTION] State and focus ---------------------------------------------------

void TextFieldEditor::Ctor()
{
    // Both must exist from the start: DoTextField sets the position before the style, and a new
    // position measures the content with the style at once.
    content = ScriptNew<GUIContent>();
    style = GUIStyle::get_none();
}

void TextFieldEditor::set_position(Rect value)
{
    // DoTextField passes the rectangle on every call, so an unchanged one returns here and keeps
    // the scroll offset without measuring the text again.
    if (m_Position.x == value.x && m_Position.y == value.y && m_Position.width == value.width &&
        m_Position.height == value.height)
        return;
    m_Position = value;
    UpdateScrollOffset();
}

void TextFieldEditor::set_cursorIndex(std::int32_t value)
{
    const std::int32_t previous = m_CursorIndex;
    // The length itself is valid and means the place after the last character. In "abc", 5 becomes
    // 3 and -1 becomes 0, so callers may step past either end.
    m_CursorIndex = std::clamp(value, 0, get_text()->get_Length());
    if (m_CursorIndex != previous)
        revealCursor = true;
}

void TextFieldEditor::set_selectIndex(std::int32_t value)
{
    // Unlike the cursor's setter, this does not ask for scrolling; the view follows the cursor
    // alone.
    m_SelectIndex = std::clamp(value, 0, get_text()->get_Length());
}

String* TextFieldEditor::get_text()
{
    return ScriptNullCheck(ScriptNullCheck(content)->get_text());
}

void TextFieldEditor::set_text(String* value)
{
    ScriptNullCheck(content)->set_text(value);
}

void TextFieldEditor::SetBoth(std::int32_t index)
{
    set_selectIndex(index);
    set_cursorIndex(index);
}

void TextFieldEditor::CollapseToStart()
{
    SetBoth(std::min(m_CursorIndex, m_SelectIndex));
}

void TextFieldEditor::CollapseToEnd()
{
    SetBoth(std::max(m_CursorIndex, m_SelectIndex));
}

void TextFieldEditor::OnFocus()
{
    // A multiline field starts with the cursor at the top and nothing selected; a single-line
    // field starts with its whole text selected, so typing replaces it.
    if (multiline)
    {
        set_selectIndex(0);
        set_cursorIndex(0);
    }
    else
    {
        SelectAll();
    }
    hasFocus = true;
}

void TextFieldEditor::DetectFocusChange()
{
    // hasFocus remembers the last known state, and comparing it with the keyboard control finds
    // the moment of change. Losing focus scrolls the text back to its start.
    if (hasFocus && controlID != GUIUtility::get_keyboardControl())
    {
        hasFocus = false;
        scrollOffset = Vector2{0.0f, 0.0f};
    }
    if (!hasFocus && controlID == GUIUtility::get_keyboardControl())
        OnFocus();
}

// [SECTION] Shared steps --------------------------------------------------------

std::int32_t TextFieldEditor::ClassifyChar(char16_t c)
{
    // The kinds are 3 for white space, 0 for word characters and 1 for the rest. The searches
    // below compare them to find where a run ends.
    if (ScriptIsWhiteSpaceUnit(c))
        return 3;
    // The apostrophe counts as part of a word, so "don't" is one run and not three.
    if (c == u'\'' || ScriptIsLetterOrDigitUnit(c))
        return 0;
    return 1;
}

// Returns the index of the first line feed at or after startIndex, or the length if there is none.
// In "ab\ncd", 0 gives 2 and 3 gives 5.
std::int32_t TextFieldEditor::IndexOfEndOfLine(std::int32_t startIndex)
{
    String* text = get_text();
    const std::int32_t length = text->get_Length();
    for (std::int32_t i = std::max(startIndex, 0); i < length; ++i)
        if (text->GetChars()[i] == kLineFeed)
            return i;
    return length;
}

// The search includes startIndex itself, so callers subtract to leave out a line feed next to the
// cursor. In "ab\ncd", 4 gives 2 and 1 gives -1; adding 1 to either result gives the start of the
// line.
std::int32_t TextFieldEditor::LastLineFeedBefore(std::int32_t startIndex)
{
    String* text = get_text();
    for (std::int32_t i = std::min(startIndex, text->get_Length() - 1); i >= 0; --i)
        if (text->GetChars()[i] == kLineFeed)
            return i;
    return -1;
}

// Skips anything that is not a word character, then the word itself, and so stops at a word's end.
// In "foo, bar", 0 gives 3 and 3 gives 8.
std::int32_t TextFieldEditor::FindNextSeparator(std::int32_t startPos)
{
    String* text = get_text();
    const std::int32_t length = text->get_Length();
    std::int32_t p = std::max(startPos, 0);
    while (p < length && ClassifyChar(text->GetChars()[p]) != 0)
        ++p;
    while (p < length && ClassifyChar(text->GetChars()[p]) == 0)
        ++p;
    return p;
}

// The mirror of FindNextSeparator, stopping at a word's first character: in "foo, bar", 8 gives 5
// and 5 gives 0.
std::int32_t TextFieldEditor::FindPreviousSeparator(std::int32_t startPos)
{
    String* text = get_text();
    std::int32_t i = std::min(startPos, text->get_Length()) - 1;
    // Index 0 is never tested here: a run of separators from the start ends at 1.
    while (i > 0 && ClassifyChar(text->GetChars()[i]) != 0)
        --i;
    while (i >= 0 && ClassifyChar(text->GetChars()[i]) == 0)
        --i;
    return i + 1;
}

std::int32_t TextFieldEditor::FindPreviousWordStart(std::int32_t p)
{
    String* text = get_text();
    p = std::min(p, text->get_Length());
    if (p <= 0)
        return 0;
    std::int32_t i = p - 1;
    // Spaces alone are skipped; a tab or line feed is a stop of its own. In "foo  bar", 5 gives 0,
    // while in "a\nb", 2 gives 1.
    while (i >= 1 && text->GetChars()[i] == u' ')
        --i;
    const std::int32_t kind = ClassifyChar(text->GetChars()[i]);
    if (kind == 3)
        return i;
    // The run has to be of one kind, so punctuation is a separate stop: in "a.b", 2 gives 1.
    while (i > 0 && ClassifyChar(text->GetChars()[i - 1]) == kind)
        --i;
    return i;
}

std::int32_t TextFieldEditor::FindNextWordStart(std::int32_t p)
{
    String* text = get_text();
    const std::int32_t length = text->get_Length();
    if (p >= length)
        return length;
    p = std::max(p, 0);
    const char16_t c = text->GetChars()[p];
    const std::int32_t kind = ClassifyChar(c);
    if (kind == 3)
    {
        // A tab or line feed is passed one at a time, so each is a stop of its own.
        if (c == u'\t' || c == kLineFeed)
            return p + 1;
    }
    else
    {
        while (p < length && ClassifyChar(text->GetChars()[p]) == kind)
            ++p;
    }
    // White space after a run is skipped when it begins with a space, so "foo  bar" goes from 0 to
    // 5. In "foo\nbar" the move from 0 stops at 3, before the line feed.
    if (p < length && text->GetChars()[p] == u' ')
        while (p < length && ClassifyChar(text->GetChars()[p]) == 3)
            ++p;
    return p;
}

// Finds the edge of the run of one kind around p; direction must be 1 or -1. In "foo bar", 5 gives
// 7 going forward, just past the run, and 4 going back, its first index. An index outside the text
// is returned unchanged, and the index setters clamp it later.
std::int32_t TextFieldEditor::FindEndOfClassification(std::int32_t p, std::int32_t direction)
{
    String* text = get_text();
    const std::int32_t length = text->get_Length();
    if (p < 0 || p >= length)
        return p;
    const std::int32_t kind = ClassifyChar(text->GetChars()[p]);
    for (;;)
    {
        p += direction;
        if (p < 0)
            return 0;
        if (p >= length)
            return length;
        if (ClassifyChar(text->GetChars()[p]) != kind)
            return direction == 1 ? p : p + 1;
    }
}

Rect TextFieldEditor::LocalRect()
{
    // Measuring in a rectangle at the origin gives positions relative to the field, which
    // scrolling needs; hit testing uses m_Position instead.
    return Rect{0.0f, 0.0f, m_Position.width, m_Position.height};
}

std::int32_t TextFieldEditor::IndexAt(Vector2 point)
{
    // The point is in the space of m_Position and must already include the scroll offset when it
    // comes from the mouse.
    return ScriptNullCheck(style)->GetCursorStringIndex(m_Position, content, point);
}

std::int32_t TextFieldEditor::GetVisualLineStart(std::int32_t p)
{
    const Vector2 at = ScriptNullCheck(style)->GetCursorPixelPosition(m_Position, content, p);
    // Keeps the row's height and goes to the left edge, so the result follows the rows of the
    // style's layout and not just line feeds.
    return IndexAt(Vector2{0.0f, at.y});
}

std::int32_t TextFieldEditor::GetVisualLineEnd(std::int32_t p)
{
    const Vector2 at = ScriptNullCheck(style)->GetCursorPixelPosition(m_Position, content, p);
    return IndexAt(Vector2{at.x + kVisualLineEndReach, at.y});
}

// The end is exclusive: in "abcd", 1 and 3 leave "ad". Both must lie within the text, start not
// after end. The indices are not touched, so a caller that removes text before the cursor has to
// set them afterwards.
void TextFieldEditor::RemoveRange(std::int32_t start, std::int32_t end)
{
    String* text = get_text();
    set_text(String::Concat(Slice(text, 0, start), text->Substring(end)));
}

// [SECTION] Operations ----------------------------------------------------------

bool TextFieldEditor::PerformOperation(TextEditOp operation)
{
    // Asked for even when the cursor cannot move, so a key pressed at the end of the text still
    // scrolls the cursor back into view.
    revealCursor = true;
    switch (operation)
    {
    case TextEditOp::MoveLeft:
        MoveLeft();
        break;
    case TextEditOp::MoveRight:
        MoveRight();
        break;
    case TextEditOp::MoveUp:
        MoveUp();
        break;
    case TextEditOp::MoveDown:
        MoveDown();
        break;
    case TextEditOp::MoveVisualLineStart:
        MoveVisualLineStart();
        break;
    case TextEditOp::MoveVisualLineEnd:
        MoveVisualLineEnd();
        break;
    case TextEditOp::MoveWordLeft:
        MoveWordLeft();
        break;
    case TextEditOp::MoveWordRight:
        MoveWordRight();
        break;
    case TextEditOp::MoveParagraphForward:
        MoveParagraphForward();
        break;
    case TextEditOp::MoveParagraphBackward:
        MoveParagraphBackward();
        break;
    case TextEditOp::MoveToNextWordStart:
        MoveToNextWordStart();
        break;
    case TextEditOp::MoveToPreviousWordStart:
        MoveToPreviousWordStart();
        break;
    case TextEditOp::SelectLeft:
        SelectLeft();
        break;
    case TextEditOp::SelectRight:
        SelectRight();
        break;
    case TextEditOp::SelectUp:
        SelectUp();
        break;
    case TextEditOp::SelectDown:
        SelectDown();
        break;
    case TextEditOp::SelectToVisualLineStart:
        SelectToVisualLineStart();
        break;
    case TextEditOp::SelectToVisualLineEnd:
        SelectToVisualLineEnd();
        break;
    case TextEditOp::SelectToPreviousWordStart:
        SelectToPreviousWordStart();
        break;
    case TextEditOp::SelectToNextWordStart:
        SelectToNextWordStart();
        break;
    case TextEditOp::SelectParagraphBackward:
        SelectParagraphBackward();
        break;
    case TextEditOp::SelectParagraphForward:
        SelectParagraphForward();
        break;
    // From here on the editing operations report whether they removed or inserted text; moves,
    // selections and Copy fall through to false.
    case TextEditOp::Delete:
        return Delete();
    case TextEditOp::Backspace:
        return Backspace();
    case TextEditOp::DeleteWordBack:
        return DeleteWordBack();
    case TextEditOp::DeleteWordForward:
        return DeleteWordForward();
    case TextEditOp::DeleteLineBack:
        return DeleteLineBack();
    case TextEditOp::Cut:
        return Cut();
    case TextEditOp::Copy:
        Copy();
        break;
    case TextEditOp::Paste:
        return Paste();
    case TextEditOp::SelectAll:
        SelectAll();
        break;
    }
    return false;
}

void TextFieldEditor::MoveLeft()
{
    // With a selection the key just collapses it: a selection from 2 to 5 leaves the cursor at 2,
    // without a further step.
    if (get_hasSelection())
    {
        CollapseToStart();
        return;
    }
    set_cursorIndex(m_CursorIndex - 1);
    set_selectIndex(m_CursorIndex);
}

void TextFieldEditor::MoveRight()
{
    if (get_hasSelection())
    {
        CollapseToEnd();
        return;
    }
    set_cursorIndex(m_CursorIndex + 1);
    DetectFocusChange();
    // Set last, so that no selection remains even if the focus check has just selected the whole
    // text.
    set_selectIndex(m_CursorIndex);
}

void TextFieldEditor::MoveUp()
{
    // The move starts from the later end of a selection, while MoveDown starts from the earlier
    // one. The select index then follows the cursor, which turns the selecting step into a plain
    // move.
    CollapseToEnd();
    SelectUp();
    set_selectIndex(m_CursorIndex);
}

void TextFieldEditor::MoveDown()
{
    CollapseToStart();
    SelectDown();
    set_selectIndex(m_CursorIndex);
}

void TextFieldEditor::SelectUp()
{
    GUIStyle* s = ScriptNullCheck(style);
    // Measured against m_Position, as IndexAt expects; UpdateScrollOffset stores a position
    // relative to the field in the same member.
    cursorPixelPos = s->GetCursorPixelPosition(m_Position, content, m_CursorIndex);
    selectPixelPos = s->GetCursorPixelPosition(m_Position, content, m_SelectIndex);
    // The position is the top of the cursor's row, so one pixel higher falls into the row above.
    cursorPixelPos.y -= 1.0f;
    set_cursorIndex(IndexAt(cursorPixelPos));
}

void TextFieldEditor::SelectDown()
{
    GUIStyle* s = ScriptNullCheck(style);
    cursorPixelPos = s->GetCursorPixelPosition(m_Position, content, m_CursorIndex);
    selectPixelPos = s->GetCursorPixelPosition(m_Position, content, m_SelectIndex);
    // A line height of 16 looks 21 below the top of the current row, which lands inside the next
    // row rather than on its edge.
    cursorPixelPos.y += s->get_lineHeight() + kLineDownReach;
    set_cursorIndex(IndexAt(cursorPixelPos));
}

void TextFieldEditor::MoveVisualLineStart()
{
    SetBoth(GetVisualLineStart(std::min(m_CursorIndex, m_SelectIndex)));
}

void TextFieldEditor::MoveVisualLineEnd()
{
    SetBoth(GetVisualLineEnd(std::max(m_CursorIndex, m_SelectIndex)));
}

void TextFieldEditor::SelectToVisualLineStart()
{
    set_cursorIndex(GetVisualLineStart(m_CursorIndex));
}

void TextFieldEditor::SelectToVisualLineEnd()
{
    set_cursorIndex(GetVisualLineEnd(m_CursorIndex));
}

void TextFieldEditor::MoveWordLeft()
{
    // A selection counts from its earlier end, so the word search starts there wherever the cursor
    // was.
    set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    set_cursorIndex(FindPreviousSeparator(m_CursorIndex));
    set_selectIndex(m_CursorIndex);
}

void TextFieldEditor::MoveWordRight()
{
    set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    SetBoth(FindNextSeparator(m_CursorIndex));
}

void TextFieldEditor::MoveToNextWordStart()
{
    if (get_hasSelection())
        MoveRight();
    else
        SetBoth(FindNextWordStart(m_CursorIndex));
}

void TextFieldEditor::MoveToPreviousWordStart()
{
    if (get_hasSelection())
        MoveLeft();
    else
        SetBoth(FindPreviousWordStart(m_CursorIndex));
}

void TextFieldEditor::SelectToNextWordStart()
{
    set_cursorIndex(FindNextWordStart(m_CursorIndex));
}

void TextFieldEditor::SelectToPreviousWordStart()
{
    set_cursorIndex(FindPreviousWordStart(m_CursorIndex));
}

void TextFieldEditor::MoveParagraphForward()
{
    set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    // The extra 1 steps over a line feed under the cursor, so repeated moves go on: in "ab\ncd", 0
    // goes to 2 and 2 goes to 5.
    if (m_CursorIndex < get_text()->get_Length())
        SetBoth(IndexOfEndOfLine(m_CursorIndex + 1));
}

void TextFieldEditor::MoveParagraphBackward()
{
    set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    // Going back 2 passes over the line feed just before the cursor, so a cursor at a paragraph's
    // start reaches the previous one. In "ab\ncd", 5 goes to 3 and 3 goes to 0.
    SetBoth(m_CursorIndex > 1 ? LastLineFeedBefore(m_CursorIndex - 2) + 1 : 0);
}

void TextFieldEditor::SelectParagraphForward()
{
    if (m_CursorIndex >= get_text()->get_Length())
        return;
    // A cursor that would jump over the select index stops on it, which empties the selection
    // first. In "abcd" with cursor 1 and select index 2, the jump to 4 ends at 2.
    const bool wasBehind = m_CursorIndex < m_SelectIndex;
    set_cursorIndex(IndexOfEndOfLine(m_CursorIndex + 1));
    if (wasBehind && m_CursorIndex > m_SelectIndex)
        set_cursorIndex(m_SelectIndex);
}

void TextFieldEditor::SelectParagraphBackward()
{
    if (m_CursorIndex < 2)
    {
        SetBoth(0);
        return;
    }
    // The mirror case: in "abcd" with cursor 4 and select index 3, the jump to 0 ends at 3.
    const bool wasAhead = m_CursorIndex > m_SelectIndex;
    set_cursorIndex(LastLineFeedBefore(m_CursorIndex - 2) + 1);
    if (wasAhead && m_CursorIndex < m_SelectIndex)
        set_cursorIndex(m_SelectIndex);
}

void TextFieldEditor::SelectLeft()
{
    // After a double click the cursor is at the word's right end. The swap lets the first step
    // grow the selection to the left: select index 4 and cursor 7 become 7 and 4, then the cursor
    // moves to 3.
    if (wordJustSelected && m_CursorIndex > m_SelectIndex)
        std::swap(m_CursorIndex, m_SelectIndex);
    wordJustSelected = false;
    set_cursorIndex(m_CursorIndex - 1);
}

void TextFieldEditor::SelectRight()
{
    // Swaps the other way, so that the first step to the right extends the selected word instead
    // of shrinking it.
    if (wordJustSelected && m_CursorIndex < m_SelectIndex)
        std::swap(m_CursorIndex, m_SelectIndex);
    wordJustSelected = false;
    set_cursorIndex(m_CursorIndex + 1);
}

void TextFieldEditor::SelectAll()
{
    // The cursor goes to the start and the select index to the end, so scrolling shows the
    // beginning of a long text.
    set_cursorIndex(0);
    set_selectIndex(get_text()->get_Length());
}

bool TextFieldEditor::Delete()
{
    if (get_hasSelection())
        return DeleteSelection();
    if (m_CursorIndex >= get_text()->get_Length())
        return false;
    // The text after the cursor moves up to it, so both indices stay valid: "abc" with the cursor
    // at 1 becomes "ac".
    RemoveRange(m_CursorIndex, m_CursorIndex + 1);
    return true;
}

bool TextFieldEditor::Backspace()
{
    if (get_hasSelection())
        return DeleteSelection();
    if (m_CursorIndex <= 0)
        return false;
    RemoveRange(m_CursorIndex - 1, m_CursorIndex);
    SetBoth(m_CursorIndex - 1);
    return true;
}

bool TextFieldEditor::DeleteWordBack()
{
    if (get_hasSelection())
        return DeleteSelection();
    const std::int32_t start = FindPreviousWordStart(m_CursorIndex);
    // The search finds nothing to remove when the cursor is at the start of the text, and the
    // caller is told that nothing changed.
    if (start == m_CursorIndex)
        return false;
    RemoveRange(start, m_CursorIndex);
    SetBoth(start);
    return true;
}

bool TextFieldEditor::DeleteWordForward()
{
    if (get_hasSelection())
        return DeleteSelection();
    if (m_CursorIndex >= get_text()->get_Length())
        return false;
    RemoveRange(m_CursorIndex, FindNextWordStart(m_CursorIndex));
    return true;
}

bool TextFieldEditor::DeleteLineBack()
{
    if (get_hasSelection())
        return DeleteSelection();
    // Starting one before the cursor keeps the line's own line feed. In "ab\ncd", a cursor at 5
    // removes "cd"; at 3 the start equals the cursor and nothing is removed.
    const std::int32_t start = LastLineFeedBefore(m_CursorIndex - 1) + 1;
    if (start == m_CursorIndex)
        return false;
    RemoveRange(start, m_CursorIndex);
    SetBoth(start);
    return true;
}

void TextFieldEditor::Copy()
{
    // A password never leaves the field through the copy buffer.
    if (!get_hasSelection() || isPasswordField)
        return;
    const std::int32_t start = std::min(m_CursorIndex, m_SelectIndex);
    const std::int32_t end = std::max(m_CursorIndex, m_SelectIndex);
    GUIUtility::set_systemCopyBuffer(Slice(get_text(), start, end - start));
}

bool TextFieldEditor::Cut()
{
    // Copies first, while the selection still exists. In a password field Copy does nothing, but
    // the selected text is still deleted.
    Copy();
    return DeleteSelection();
}

bool TextFieldEditor::Paste()
{
    String* pasted = GUIUtility::get_systemCopyBuffer();
    if (String::IsNullOrEmpty(pasted))
        return false;
    if (!multiline)
    {
        // One line: a line break of either kind becomes one space.
        pasted = pasted->Replace(ORVIX_STR("\r\n"), ORVIX_STR("\n"));
        // Follows the replacement of the pair, or "a\r\nb" would get two spaces instead of one.
        pasted = pasted->Replace(u'\n', u' ')->Replace(u'\r', u' ');
    }
    ReplaceSelection(pasted);
    return true;
}

bool TextFieldEditor::DeleteSelection()
{
    // The content may have been given a shorter text since the indices were set. If both then fall
    // on the new end, nothing is selected: with a length of 5, indices 8 and 6 both become 5.
    const std::int32_t length = get_text()->get_Length();
    m_CursorIndex = std::min(m_CursorIndex, length);
    m_SelectIndex = std::min(m_SelectIndex, length);
    if (m_CursorIndex == m_SelectIndex)
        return false;
    const std::int32_t start = std::min(m_CursorIndex, m_SelectIndex);
    RemoveRange(start, std::max(m_CursorIndex, m_SelectIndex));
    SetBoth(start);
    return true;
}

void TextFieldEditor::ReplaceSelection(String* replace)
{
    // Comes first, since it leaves both indices equal and within the text, where the split below
    // needs them. In "abcd" with 1 to 3 selected, inserting "X" goes through "ad" to "aXd" with
    // the cursor at 2.
    DeleteSelection();
    String* text = get_text();
    String* inserted = ScriptNullCheck(replace);
    set_text(
        String::Concat(Slice(text, 0, m_CursorIndex), inserted, text->Substring(m_CursorIndex)));
    SetBoth(m_CursorIndex + inserted->get_Length());
}

void TextFieldEditor::Insert(char16_t c)
{
    ReplaceSelection(ScriptStringNewUTF16(&c, 1));
}

// [SECTION] Keys ------------------------------------------------------------------

void TextFieldEditor::InitKeyActions()
{
    if (s_Keyactions != nullptr)
        return;
    auto* table = ScriptNew<KeyTable>();
    for (const KeyAction& action : kKeyActions)
        table->set_Item(Event::FromKeyCombination(ScriptStringNew(action.key)),
                        static_cast<std::int32_t>(action.operation));
    // Stored after it has been filled, so the null test above never takes a half-built table for a
    // finished one.
    s_Keyactions = table;
}

bool TextFieldEditor::HandleKeyEvent(Event* e)
{
    InitKeyActions();
    Event* event = ScriptNullCheck(e);
    // The event itself is the lookup key, so its modifiers are changed in place and have to be put
    // back for whoever reads the event next.
    const EventModifiers saved = event->get_modifiers();
    // Caps lock never changes which key this is.
    event->set_modifiers(static_cast<EventModifiers>(
        static_cast<std::int32_t>(saved) & ~static_cast<std::int32_t>(EventModifiers::CapsLock)));
    std::int32_t operation = 0;
    bool handled = false;
    if (s_Keyactions->TryGetValue(event, operation))
    {
        // The result is dropped: a key in the table counts as handled even if nothing changed,
        // such as backspace at the start of the text.
        PerformOperation(static_cast<TextEditOp>(operation));
        handled = true;
    }
    event->set_modifiers(saved);
    return handled;
}

// [SECTION] Mouse selection -------------------------------------------------------

void TextFieldEditor::MoveCursorToPosition(Vector2 cursorPosition)
{
    // The select index always goes to the point; the cursor joins it unless shift is held, which
    // leaves a selection between the two. The scroll offset is added because IndexAt measures the
    // unscrolled text.
    set_selectIndex(
        IndexAt(Vector2{cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y}));
    if (!ScriptNullCheck(Event::get_current())->get_shift())
        set_cursorIndex(m_SelectIndex);
    DetectFocusChange();
}

void TextFieldEditor::SelectToPosition(Vector2 cursorPosition)
{
    std::int32_t index =
        IndexAt(Vector2{cursorPosition.x + scrollOffset.x, cursorPosition.y + scrollOffset.y});
    if (!dragSelectsWholeUnits)
    {
        set_cursorIndex(index);
        return;
    }
    const std::int32_t length = get_text()->get_Length();
    // dragStartIndex is the end of the unit that was clicked, so the direction decides which side
    // of that unit the selection is held on.
    const bool forward = index >= dragStartIndex;
    if (dragSnapMode == DblClickSnapping::WORDS)
    {
        if (forward)
        {
            // The place after the last character has no kind, so the last character is used. In an
            // empty text this gives -1, which the setter turns into 0.
            if (index >= length)
                index = length - 1;
            set_cursorIndex(FindEndOfClassification(index, 1));
            // Looking one before the drag start finds the clicked word itself. In "foo bar baz"
            // with "bar" clicked the drag start is 7; a drag to 9 puts the cursor at 11 and the
            // select index at 4.
            set_selectIndex(FindEndOfClassification(dragStartIndex - 1, -1));
        }
        else
        {
            set_cursorIndex(FindEndOfClassification(index, -1));
            set_selectIndex(FindEndOfClassification(dragStartIndex, 1));
        }
        return;
    }
    if (forward)
    {
        set_cursorIndex(index < length ? IndexOfEndOfLine(index) : length);
        // Going back 2 passes over the clicked paragraph's own line feed. In "ab\ncd\nef" with
        // "cd" clicked the drag start is 6, and the search from 4 finds the line feed at 2, so the
        // select index is 3.
        set_selectIndex(LastLineFeedBefore(std::max(0, dragStartIndex - 2)) + 1);
    }
    else
    {
        // The cursor goes to the start of the paragraph under the mouse: in "ab\ncd\nef", an index
        // of 4 gives 3 and an index of 1 gives 0.
        set_cursorIndex(index < 1 ? 0 : LastLineFeedBefore(std::max(0, index - 2)) + 1);
        // Dragged back from the very end: the starting paragraph stays
        // selected.
        set_selectIndex(dragStartIndex >= length ? length : LastLineFeedBefore(dragStartIndex));
    }
}

void TextFieldEditor::SelectCurrentWord()
{
    set_selectIndex(m_CursorIndex);
    const std::int32_t length = get_text()->get_Length();
    if (length == 0)
        return;
    // A click after the last character still selects the last run. In "foo bar", a click at 5 or
    // at 7 gives select index 4 and cursor 7.
    const std::int32_t cursor = std::min(m_CursorIndex, length - 1);
    const std::int32_t anchor = std::min(m_SelectIndex, length - 1);
    set_cursorIndex(FindEndOfClassification(cursor, 1));
    set_selectIndex(FindEndOfClassification(anchor, -1));
    wordJustSelected = true;
}

void TextFieldEditor::SelectCurrentParagraph()
{
    // The extra 1 takes the line feed into the selection; on a last line without one, the setter
    // clamps it to the length. In "ab\ncd\nef", a click at 4 selects from 3 to 6.
    if (m_CursorIndex < get_text()->get_Length())
        set_cursorIndex(IndexOfEndOfLine(m_CursorIndex) + 1);
    if (m_SelectIndex != 0)
        set_selectIndex(LastLineFeedBefore(m_SelectIndex - 1) + 1);
}

void TextFieldEditor::SetDragSelectsWholeUnits(bool on)
{
    dragSelectsWholeUnits = on;
    // Takes the cursor as it is now, so the unit has to be selected before this is called.
    // SelectToPosition reads the value while the flag is on.
    dragStartIndex = m_CursorIndex;
}

// [SECTION] Scrolling and drawing -------------------------------------------------

void TextFieldEditor::UpdateScrollOffsetIfNeeded()
{
    const EventType type = ScriptNullCheck(Event::get_current())->get_type();
    // Drawing and layout leave the offset as the last input set it; a changed rectangle still
    // updates it through set_position.
    if (type != EventType::Repaint && type != EventType::Layout)
        UpdateScrollOffset();
}

void TextFieldEditor::UpdateScrollOffset()
{
    GUIStyle* s = ScriptNullCheck(style);
    RectOffset* padding = s->get_padding();
    const Rect r = padding->Remove(m_Position);
    const float padLeft = static_cast<float>(padding->get_left());
    const float padTop = static_cast<float>(padding->get_top());
    const float padBottom = static_cast<float>(padding->get_bottom());
    const float line = s->get_lineHeight();
    cursorPixelPos = s->GetCursorPixelPosition(LocalRect(), content, m_CursorIndex);
    const float contentWidth = s->CalcSize(content).x;
    const float contentHeight = s->CalcHeight(content, m_Position.width);

    // Text narrower than the field needs no sideways scrolling, whatever offset a longer text has
    // left behind.
    if (contentWidth < m_Position.width)
    {
        scrollOffset.x = 0.0f;
    }
    else if (revealCursor)
    {
        // Scrolls just far enough to put the cursor at the right edge, with 1 added for its own
        // width. An inner width of 200, a cursor at 250 and no offset give an offset of 50.
        if (cursorPixelPos.x + 1.0f > scrollOffset.x + r.width)
            scrollOffset.x = cursorPixelPos.x - r.width;
        // Scrolls back when the cursor is left of the view: with a left padding of 3 and an offset
        // of 50, a cursor at 30 gives 27.
        if (cursorPixelPos.x < scrollOffset.x + padLeft)
            scrollOffset.x = cursorPixelPos.x - padLeft;
    }
    if (contentHeight < r.height)
    {
        scrollOffset.y = 0.0f;
    }
    else if (revealCursor)
    {
        // Compares the bottom of the cursor's row with the bottom of the view. With a line of 16,
        // an inner height of 60, a top padding of 2 and a cursor at 82, 98 exceeds 62 and the
        // offset becomes 36.
        if (cursorPixelPos.y + line > scrollOffset.y + r.height + padTop)
            scrollOffset.y = cursorPixelPos.y - r.height - padTop + line;
        if (cursorPixelPos.y < scrollOffset.y + padTop)
            scrollOffset.y = cursorPixelPos.y - padTop;
    }
    // Pulls the view back when deleted text leaves it below the end. With a content height of 100,
    // an inner height of 60, paddings of 2 and an offset of 50, it becomes 36. The result can be
    // negative, so the test for that follows.
    if (scrollOffset.y > 0.0f && contentHeight - scrollOffset.y < r.height)
        scrollOffset.y = contentHeight - r.height - padTop - padBottom;
    if (scrollOffset.y < 0.0f)
        scrollOffset.y = 0.0f;
    // The request counts for one update; left on, it would pull the view back to the cursor at
    // each later update.
    revealCursor = false;
}

void TextFieldEditor::DrawEditedText(String* editedText)
{
    GUIStyle* s = ScriptNullCheck(style);
    GUIContent* target = ScriptNullCheck(content);
    // The editor's own content is borrowed for drawing, so its text is kept here and put back at
    // the end; otherwise a mask or an unfinished composition would become the edited text.
    String* remembered = target->get_text();
    String* shown = editedText;
    std::int32_t cursor = m_CursorIndex;
    String* composition = Input::get_compositionString();
    const bool composing = !String::IsNullOrEmpty(composition);
    if (composing)
    {
        String* text = ScriptNullCheck(editedText);
        const std::int32_t length = text->get_Length();
        // The indices may lie beyond the text passed in, and both pieces need valid bounds. With
        // "abcd", both indices at 2 and a composition "xy", the drawn text is "abxycd" and the
        // cursor is measured at 4.
        const std::int32_t before = std::min(m_CursorIndex, length);
        const std::int32_t after = std::min(m_SelectIndex, length);
        shown = String::Concat(Slice(text, 0, before), composition, text->Substring(after));
        cursor += composition->get_Length();
    }
    target->set_text(shown);
    cursorPixelPos = s->GetCursorPixelPosition(LocalRect(), target, cursor);
    const Vector2 savedOffset = s->get_contentOffset();
    // The offset moves the text against the scroll direction, on top of an offset the style
    // already has.
    s->set_contentOffset(Vector2{savedOffset.x - scrollOffset.x, savedOffset.y - scrollOffset.y});
    s->set_Internal_clipOffset(scrollOffset);
    // Brings the position back from the field's own space to that of m_Position, less the scroll,
    // and one line lower so that it lies under the composed text.
    Input::set_compositionCursorPos(
        Vector2{cursorPixelPos.x + m_Position.x - scrollOffset.x,
                cursorPixelPos.y + m_Position.y + s->get_lineHeight() - scrollOffset.y});
    // During composition the marked range is the composed text, from the cursor over its length,
    // instead of the selection.
    if (composing)
        s->DrawWithTextSelection(m_Position, target, controlID, m_CursorIndex,
                                 m_CursorIndex + composition->get_Length(), true);
    else
        s->DrawWithTextSelection(m_Position, target, controlID, m_CursorIndex, m_SelectIndex);
    // The style was handed in by the caller and may serve other fields, so the shift must not
    // outlast this drawing.
    s->set_contentOffset(savedOffset);
    s->set_Internal_clipOffset(Vector2{0.0f, 0.0f});
    target->set_text(remembered);
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::TextEditOp, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_ENUM_VALUES(MoveLeft, MoveRight, MoveUp, MoveDown, MoveVisualLineStart, MoveVisualLineEnd,
                      MoveWordLeft, MoveWordRight, MoveParagraphForward, MoveParagraphBackward,
                      MoveToNextWordStart, MoveToPreviousWordStart, SelectLeft, SelectRight,
                      SelectUp, SelectDown, SelectToVisualLineStart, SelectToVisualLineEnd,
                      SelectToPreviousWordStart, SelectToNextWordStart, SelectParagraphBackward,
                      SelectParagraphForward, Delete, Backspace, DeleteWordBack, DeleteWordForward,
                      DeleteLineBack, Cut, Copy, Paste, SelectAll);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::DblClickSnapping, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_ENUM_VALUES(WORDS, PARAGRAPHS);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::TextFieldEditor, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(screenKeyboard, controlID, content, style, multiline, hasFocus, scrollOffset);
    ORVIX_PRIVATE_FIELDS(m_Position, m_CursorIndex, m_SelectIndex);
    ORVIX_FIELDS(revealCursor, cursorPixelPos, selectPixelPos, dragSelectsWholeUnits,
                 dragStartIndex, dragSnapMode, wordJustSelected);
    ORVIX_PRIVATE_FIELDS(isPasswordField);
    // One table serves all editors; the first key event handled fills it.
    ORVIX_STATIC_FIELDS(s_Keyactions);
    ORVIX_CONSTRUCTOR();
    // Single steps such as MoveLeft or Backspace are not listed here; PerformOperation reaches
    // them by their TextEditOp value.
    ORVIX_METHODS(get_position, set_position, get_cursorIndex, set_cursorIndex, get_selectIndex,
                  set_selectIndex, get_hasSelection, OnFocus, DetectFocusChange, HandleKeyEvent,
                  PerformOperation, Insert, ReplaceSelection, DeleteSelection, MoveCursorToPosition,
                  SelectToPosition, SelectCurrentWord, SelectCurrentParagraph,
                  SetDragSelectsWholeUnits, SetDragSnapMode, UpdateScrollOffsetIfNeeded,
                  UpdateScrollOffset, DrawEditedText, Copy, Cut, Paste, SelectAll);
}
} // namespace
