// OrvixEngine.UI.InputField (menu "UI/Input Field"): a selectable that edits
// one string shown through a text graphic. Characters pass a content rule
// and a limit; the caret (selectIndex) and the anchor (caretIndex) index the
// stored string, both shifted by a pending input-method composition. Keys
// come from the GUI event queue while selected; on keyboard platforms the
// on-screen keyboard's text is filtered into the field every late update.
// The label shows a window of the string that follows the caret; the caret
// and the selection are drawn by an object of their own behind the label.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"
#include "Scripts/OrvixEngine/UIVertex.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}

namespace OrvixEngine
{
struct CanvasRenderer;
struct Coroutine;
struct Event;
struct Mesh;
struct TextGenerator;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct Text;
struct VertexHelper;

enum class InputContentKind : std::int32_t
{
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
    Custom = 9,
};

// The display code distinguishes only SingleLine from the rest: through get_isMultiLine both
// MultiLine values scroll by whole lines, while SingleLine scrolls by characters.
enum class InputLineMode : std::int32_t
{
    SingleLine = 0,
    MultiLineSubmit = 1,
    MultiLineNewline = 2,
};

// Password changes only what the label shows. RefreshLabel swaps each character for m_AsteriskChar
// and leaves m_Text as it is.
enum class InputEntryMode : std::int32_t
{
    Standard = 0,
    AutoCorrect = 1,
    Password = 2,
};

enum class CharacterRule : std::int32_t
{
    None = 0,
    Integer = 1,
    Decimal = 2,
    Alphanumeric = 3,
    Name = 4,
    EmailAddress = 5,
};

// Gives the string event a named type of its own and adds no state to it.
struct InputSubmitEvent : OrvixEngine::Events::ScriptEvent<System::String*>
{
    // Ctor is an ordinary method, not a C++ constructor, so the base version has to be called by
    // name.
    void Ctor() { OrvixEngine::Events::ScriptEvent<System::String*>::Ctor(); }
};

struct InputChangeEvent : OrvixEngine::Events::ScriptEvent<System::String*>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<System::String*>::Ctor(); }
};

// Returns the character to insert, 0 to refuse it.
struct InputValidator : ScriptDelegate<char16_t(System::String*, std::int32_t, char16_t)>
{
};

// Two layouts exist side by side. RefreshLabel lays out the whole string in inputGenerator, picks
// the range windowStart to windowEnd from it and hands only that part to the label, whose own
// generator then knows the part alone. An index therefore belongs either to the whole string or to
// the window, and windowStart is the difference between them. Caret drawing and pointer mapping
// use the label's generator, scrolling uses inputGenerator.
struct InputField : Selectable
{
    // The answer of ProcessKey to its caller; ProcessEvent drops it.
    enum class KeyResult : std::int32_t
    {
        Continue = 0,
        Finish = 1,
    };

    Text* m_TextComponent;
    Graphic* m_Placeholder;
    InputContentKind m_ContentType;
    InputEntryMode m_InputType;
    char16_t m_AsteriskChar;
    TouchScreenKeyboardType m_KeyboardType;
    InputLineMode m_LineMode;
    bool m_HideMobileInput;
    CharacterRule m_Validation;
    std::int32_t m_CharacterLimit;
    InputSubmitEvent* m_SubmitEvent;
    InputChangeEvent* m_OnValueChange;
    InputValidator* m_OnValidateInput;
    Color m_SelectionColor;
    System::String* m_Text;
    // Blink cycles per second of unscaled time. At 2 a cycle lasts 0.5 s, half of it with the
    // caret on. Zero or less means a caret that stays on.
    float m_BlinkRate;

    // While this is non-null CanDrag refuses the pointer, so presses and drags do not move the
    // caret.
    TouchScreenKeyboard* keyboard;
    // The anchor and the moving end of the selection.
    std::int32_t caretIndex;
    // Counts from the start of the stored string, not of the visible window, so pointer results
    // get windowStart added before they are stored here.
    std::int32_t selectIndex;
    // Created together with caretRenderer, under the label's parent, and kept aligned with the
    // label by SyncCaretTransform.
    OrvixEngine::RectTransform* caretRect;
    // Four vertices allocated when the caret is first drawn and reused afterwards. The label's
    // colour is copied in at allocation; later draws change only the positions.
    ScriptArray<UIVertex>* caretVertices;
    // Holds the layout of the whole shown string, composition included. It is created on demand,
    // so reach it through get_inputGenerator unless it is known to exist.
    OrvixEngine::TextGenerator* inputGenerator;
    OrvixEngine::CanvasRenderer* caretRenderer;
    // True while RefreshLabel runs, which makes a nested call return at once.
    bool refreshingLabel;
    OrvixEngine::Mesh* caretMesh;
    bool focused;
    bool activatePending;
    bool dragging;
    // Rewritten on each drag event. The scroll coroutine runs only while both this and dragging
    // are true.
    bool dragOutside;
    // The current blink phase. Only the caret bar depends on it; a selection is drawn in either
    // phase.
    bool caretVisible;
    // Non-null while a blink coroutine exists. The coroutine clears it as it finishes, which
    // permits the next start.
    OrvixEngine::Coroutine* blinkRoutine;
    // Unscaled time at which the current blink phase began; moving it to now restarts the cycle
    // with the caret on.
    float blinkStart;
    // First index of the shown string that the label displays. With a composition pending, it
    // counts the composition's characters as well.
    std::int32_t windowStart;
    // One past the last displayed index. It can exceed the string after text is removed, so
    // RefreshLabel limits it before cutting.
    std::int32_t windowEnd;
    // Non-null while the drag scroll runs, so that further drag events do not start a second one.
    OrvixEngine::Coroutine* dragScrollRoutine;
    System::String* textAtStart;
    bool canceled;
    bool focusTransitionDone;
    OrvixEngine::Event* keyEvent;
    OrvixEngine::Events::ScriptCallback<>* caretDirtyListener;
    OrvixEngine::Events::ScriptCallback<>* labelListener;

    static const char16_t kWordSeparators[3];
    // The command name of select-all in command events.
    static System::String* SelectAllCommand();

    void Ctor();

    // Properties.
    System::String* get_text();
    void set_text(System::String* value);
    bool get_isFocused() { return focused; }
    bool get_wasCanceled() { return canceled; }
    float get_blinkRate() { return m_BlinkRate; }
    void set_blinkRate(float value);
    Text* get_textComponent() { return m_TextComponent; }
    // Stores the reference only. A new label receives its text at the next RefreshLabel.
    void set_textComponent(Text* value) { m_TextComponent = value; }
    Graphic* get_placeholder() { return m_Placeholder; }
    void set_placeholder(Graphic* value) { m_Placeholder = value; }
    InputSubmitEvent* get_onSubmit() { return m_SubmitEvent; }
    void set_onSubmit(InputSubmitEvent* value) { m_SubmitEvent = value; }
    InputChangeEvent* get_onValueChange() { return m_OnValueChange; }
    void set_onValueChange(InputChangeEvent* value) { m_OnValueChange = value; }
    InputValidator* get_onValidateInput() { return m_OnValidateInput; }
    void set_onValidateInput(InputValidator* value) { m_OnValidateInput = value; }
    Color get_selectionColor() { return m_SelectionColor; }
    void set_selectionColor(Color value) { m_SelectionColor = value; }
    std::int32_t get_characterLimit() { return m_CharacterLimit; }
    // Stores the limit without shortening text that is already in m_Text.
    void set_characterLimit(std::int32_t value) { m_CharacterLimit = value; }
    char16_t get_asteriskChar() { return m_AsteriskChar; }
    void set_asteriskChar(char16_t value) { m_AsteriskChar = value; }
    bool get_hideMobileInput() { return m_HideMobileInput; }
    void set_hideMobileInput(bool value) { m_HideMobileInput = value; }
    InputContentKind get_contentType() { return m_ContentType; }
    void set_contentType(InputContentKind value);
    InputLineMode get_lineMode() { return m_LineMode; }
    void set_lineMode(InputLineMode value);
    InputEntryMode get_inputType() { return m_InputType; }
    void set_inputType(InputEntryMode value);
    TouchScreenKeyboardType get_keyboardType() { return m_KeyboardType; }
    void set_keyboardType(TouchScreenKeyboardType value);
    CharacterRule get_validation() { return m_Validation; }
    void set_validation(CharacterRule value);
    bool get_isMultiLine() { return m_LineMode != InputLineMode::SingleLine; }
    // Reports the moving end of the selection, not the anchor, with the composition shift
    // included.
    std::int32_t get_caretPosition() { return EffectiveSelect(); }
    void set_caretPosition(std::int32_t value);
    std::int32_t get_selectionAnchor() { return EffectiveCaret(); }
    void set_selectionAnchor(std::int32_t value);
    std::int32_t get_selectionFocus() { return EffectiveSelect(); }
    void set_selectionFocus(std::int32_t value);
    // When this is false RebuildCaret returns early and creates neither caret object nor mesh.
    bool get_UsesOwnCaret();

    // Indices.
    static std::int32_t CompositionLength();
    // RefreshLabel inserts the composition at caretIndex, so adding its length gives the place
    // just after it: index 3 with a composition of two characters becomes 5.
    std::int32_t EffectiveCaret() { return caretIndex + CompositionLength(); }
    std::int32_t EffectiveSelect() { return selectIndex + CompositionLength(); }
    std::int32_t ClampIndex(std::int32_t index);
    // Both ends get the same shift, so a pending composition alone does not count as a selection.
    bool HasSelection() { return EffectiveCaret() != EffectiveSelect(); }
    System::String* SelectedText();

    // Editing.
    void ApplyContentKind();
    void EnsureCustomKind();
    char16_t ValidateChar(System::String* text, std::int32_t position, char16_t c);
    void AppendChar(char16_t c);
    void InsertChar(char16_t c);
    void AppendString(System::String* s);
    void DeleteSelection();
    void DeleteBackward();
    void DeleteForward();
    void MoveLeft(bool shift, bool word);
    void MoveRight(bool shift, bool word);
    void MoveUp(bool shift, bool toFirst);
    void MoveDown(bool shift, bool toLast);
    void MoveHome(bool shift);
    void MoveEnd(bool shift);
    std::int32_t PreviousWordStart();
    std::int32_t NextWordStart();
    void SelectAllText();
    void NotifyValueChange();

    // Lines of the field's own generator.
    std::int32_t LineOfIndex(std::int32_t index) { return LineOfIndex(index, inputGenerator); }
    // The index must be in the generator's own terms: an index of the whole string for
    // inputGenerator, one with windowStart subtracted for the label's generator.
    std::int32_t LineOfIndex(std::int32_t index, OrvixEngine::TextGenerator* generator);
    // Callers use the result as an exclusive end, for the window as well as for the selection
    // quads.
    std::int32_t LineEndIndex(std::int32_t line, OrvixEngine::TextGenerator* generator);
    std::int32_t LineStartIndex(std::int32_t line, OrvixEngine::TextGenerator* generator);
    std::int32_t IndexAbove(std::int32_t index, bool toFirst);
    std::int32_t IndexBelow(std::int32_t index, bool toLast);

    // Keys.
    KeyResult ProcessKey(OrvixEngine::Event* keyEvent);
    void ProcessEvent(OrvixEngine::Event* keyEvent) { ProcessKey(keyEvent); }
    void HandleCharacter(char16_t c);
    bool IsValidCharacter(char16_t c);
    static bool PlatformUsesCommandKey();
    static bool PlatformHasKeyboard();

    // Editing lifecycle.
    void ActivateField();
    void PerformActivation();
    void DeactivateField();
    void ReadKeyboardText();

    // Display.
    OrvixEngine::TextGenerator* get_inputGenerator();
    void RefreshLabel();
    // Needs inputGenerator populated with the current string first, because it measures with that
    // layout.
    void ScrollWindowToCaret(std::int32_t position);
    void MarkCaretDirty();
    void ShowCaret();
    void StartBlinking();
    System::Collections::IEnumerator* BlinkRoutine();
    void RebuildCaret();
    void SyncCaretTransform();
    void BuildCaretMesh(OrvixEngine::Mesh* mesh);
    Vector2 CaretPixelOffset();
    void AddCaretQuad(VertexHelper* helper, Vector2 offset);
    void AddSelectionQuads(VertexHelper* helper, Vector2 offset);
    Vector2 ScreenToTextLocal(Vector2 screenPoint);
    std::int32_t LineAtY(Vector2 point, OrvixEngine::TextGenerator* generator);
    // The result is relative to the window; add windowStart before storing it as caretIndex or
    // selectIndex.
    std::int32_t IndexAtPoint(Vector2 point);
    bool SelectionInWindow();
    bool CanDrag(PointerEventInfo* eventInfo);
    System::Collections::IEnumerator* DragScrollRoutine(PointerEventInfo* eventInfo);

    // Event handlers.
    void OnSelected_Impl(BaseEventInfo* eventInfo);
    void OnDeselected_Impl(BaseEventInfo* eventInfo);
    void OnPointerClicked(PointerEventInfo* eventInfo);
    void OnSubmitted(BaseEventInfo* eventInfo);
    void OnSelectionUpdate(BaseEventInfo* eventInfo);
    void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    void OnDragStarted(PointerEventInfo* eventInfo);
    void OnDragged(PointerEventInfo* eventInfo);
    void OnDragEnded(PointerEventInfo* eventInfo);
    void ApplyStateVisuals_Impl(SelectableState state, bool instant);

    // A rebuild element that rebuilds the caret at the late stage.
    void Rebuild(RebuildStage stage);
    OrvixEngine::Transform* get_elementTransform() { return get_transform(); }
    // Empty because the caret mesh is produced in Rebuild itself and nothing is left to do
    // afterwards.
    void OnLayoutRebuilt() {}
    void OnGraphicRebuilt() {}
    bool IsElementDestroyed() { return WasDestroyed(); }

    void OnEnable_Impl();
    void OnDisable_Impl();
    void LateUpdate();
};
} // namespace OrvixEngine::UI
