// OrvixEngine.TextFieldEditor: the editing state behind one text field (the
// text in a content, cursor and anchor as UTF-16 indices, the scroll offset,
// focus and drag state), its editing operations, the mouse selection, the
// scroll update and the drawing of the edited text, and the process-wide
// table from key events to operations. Text fields keep one per control ID;
// other code may make one to copy or paste. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Event;
struct GUIContent;
struct GUIStyle;
struct TouchScreenKeyboard;

// The operation numbers the key table stores.
enum class TextEditOp : std::int32_t
{
    MoveLeft = 0,
    MoveRight = 1,
    MoveUp = 2,
    MoveDown = 3,
    MoveVisualLineStart = 10,
    MoveVisualLineEnd = 11,
    MoveWordLeft = 12,
    MoveWordRight = 13,
    MoveParagraphForward = 14,
    MoveParagraphBackward = 15,
    MoveToNextWordStart = 16,
    MoveToPreviousWordStart = 17,
    SelectLeft = 18,
    SelectRight = 19,
    SelectUp = 20,
    SelectDown = 21,
    SelectToVisualLineStart = 28,
    SelectToVisualLineEnd = 29,
    SelectToPreviousWordStart = 32,
    SelectToNextWordStart = 33,
    SelectParagraphBackward = 34,
    SelectParagraphForward = 35,
    Delete = 36,
    Backspace = 37,
    DeleteWordBack = 38,
    DeleteWordForward = 39,
    DeleteLineBack = 40,
    Cut = 41,
    Copy = 42,
    Paste = 43,
    SelectAll = 44,
};

enum class DblClickSnapping : std::uint8_t
{
    WORDS = 0,
    PARAGRAPHS = 1,
};

struct TextFieldEditor : System::Object
{
    using KeyTable = System::Collections::Generic::Dictionary<Event*, std::int32_t>;

    TouchScreenKeyboard* screenKeyboard;
    std::int32_t controlID;
    GUIContent* content;
    GUIStyle* style;
    bool multiline;
    bool hasFocus;
    Vector2 scrollOffset;
    Rect m_Position;
    std::int32_t m_CursorIndex;
    std::int32_t m_SelectIndex;
    bool revealCursor;
    Vector2 cursorPixelPos;
    Vector2 selectPixelPos;
    bool dragSelectsWholeUnits;
    std::int32_t dragStartIndex;
    DblClickSnapping dragSnapMode;
    bool wordJustSelected;
    // Set while the editor serves a password field: Copy and Cut then put
    // nothing in the copy buffer.
    bool isPasswordField;

    // Built from the key texts on the first key event.
    static inline KeyTable* s_Keyactions = nullptr;

    void Ctor();

    Rect get_position() { return m_Position; }
    // A different rect is stored and the scroll offset updated.
    void set_position(Rect value);
    std::int32_t get_cursorIndex() { return m_CursorIndex; }
    // Clamped to the text; a new value reveals the cursor.
    void set_cursorIndex(std::int32_t value);
    std::int32_t get_selectIndex() { return m_SelectIndex; }
    void set_selectIndex(std::int32_t value);
    bool get_hasSelection() { return m_CursorIndex != m_SelectIndex; }
    System::String* get_text();
    void set_text(System::String* value);

    void OnFocus();
    void DetectFocusChange();
    bool HandleKeyEvent(Event* e);
    bool PerformOperation(TextEditOp operation);
    void Insert(char16_t c);
    void ReplaceSelection(System::String* replace);
    bool DeleteSelection();

    void MoveCursorToPosition(Vector2 cursorPosition);
    void SelectToPosition(Vector2 cursorPosition);
    void SelectCurrentWord();
    void SelectCurrentParagraph();
    void SetDragSelectsWholeUnits(bool on);
    void SetDragSnapMode(DblClickSnapping snapping) { dragSnapMode = snapping; }

    void UpdateScrollOffsetIfNeeded();
    void UpdateScrollOffset();
    void DrawEditedText(System::String* editedText);

    // The operations of the key table.
    void MoveLeft();
    void MoveRight();
    void MoveUp();
    void MoveDown();
    void MoveVisualLineStart();
    void MoveVisualLineEnd();
    void MoveWordLeft();
    void MoveWordRight();
    void MoveParagraphForward();
    void MoveParagraphBackward();
    void MoveToNextWordStart();
    void MoveToPreviousWordStart();
    void SelectLeft();
    void SelectRight();
    void SelectUp();
    void SelectDown();
    void SelectToVisualLineStart();
    void SelectToVisualLineEnd();
    void SelectToPreviousWordStart();
    void SelectToNextWordStart();
    void SelectParagraphBackward();
    void SelectParagraphForward();
    bool Delete();
    bool Backspace();
    bool DeleteWordBack();
    bool DeleteWordForward();
    bool DeleteLineBack();
    bool Cut();
    void Copy();
    bool Paste();
    void SelectAll();

    // The shared steps.
    std::int32_t IndexOfEndOfLine(std::int32_t startIndex);
    std::int32_t LastLineFeedBefore(std::int32_t startIndex);
    std::int32_t FindNextSeparator(std::int32_t startPos);
    std::int32_t FindPreviousSeparator(std::int32_t startPos);
    std::int32_t FindPreviousWordStart(std::int32_t p);
    std::int32_t FindNextWordStart(std::int32_t p);
    std::int32_t FindEndOfClassification(std::int32_t p, std::int32_t direction);
    std::int32_t GetVisualLineStart(std::int32_t p);
    std::int32_t GetVisualLineEnd(std::int32_t p);
    // 3 white space, 0 letters, digits and the apostrophe, 1 the rest.
    static std::int32_t ClassifyChar(char16_t c);

    static void InitKeyActions();

private:
    void SetBoth(std::int32_t index);
    void CollapseToStart();
    void CollapseToEnd();
    void RemoveRange(std::int32_t start, std::int32_t end);
    std::int32_t IndexAt(Vector2 point);
    Rect LocalRect();
};
} // namespace OrvixEngine
