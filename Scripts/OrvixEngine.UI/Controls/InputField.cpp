/*
 * Keeps the text of an input field and edits it, with the caret and selection held as two indices,
 * caretIndex and selectIndex, that are equal when nothing is selected. ActivateField merely asks
 * for focus, and LateUpdate grants it through PerformActivation. From then on text arrives in one
 * of two ways, chosen by PlatformHasKeyboard: OnSelectionUpdate pops key events and passes them to
 * ProcessKey, or LateUpdate copies the on-screen keyboard's text through ReadKeyboardText. Both
 * check characters with the validator delegate or ValidateChar. DeactivateField ends the edit,
 * restores the starting text after a cancel and raises the submit event.
 */
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/KeyCode.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/TextGenerator.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace OrvixEngine::UI
{
namespace
{
bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Lowers one UTF-16 unit by way of a temporary one-character string. The invariant mapping keeps
// the result the same whatever the user's locale is, at the price of a string allocation for each
// call.
char16_t LowerUnit(char16_t c)
{
    System::String* lowered = ScriptStringNewUTF16(&c, 1)->ToLowerInvariant();
    return lowered->get_Chars(0);
}

// A unit is upper case if lowering changes it, and IsLowerUnit mirrors this by raising it. 'a'
// becomes 'A', so it is lower case; '7' maps to itself both ways, so it is neither and
// IsLetterUnit rejects it.
bool IsUpperUnit(char16_t c)
{
    return LowerUnit(c) != c;
}
bool IsLowerUnit(char16_t c)
{
    return ScriptToUpperUnit(c) != c;
}
bool IsLetterUnit(char16_t c)
{
    return IsUpperUnit(c) || IsLowerUnit(c);
}

// The further characters an address's local part may hold.
bool IsEmailExtra(char16_t c)
{
    static constexpr char16_t kExtra[] = u"!#$%&'*+-/=?^_`{|}~";
    // The array was made from a string literal and so ends in a zero unit. Without the test for
    // zero, a zero character would be found in the set.
    for (const char16_t extra : kExtra)
        if (extra != 0 && extra == c)
            return true;
    return false;
}

bool IsSeparator(char16_t c)
{
    // This array is built from single characters and has no terminator, so the loop can compare
    // all three entries without the zero test used above.
    for (const char16_t separator : InputField::kWordSeparators)
        if (separator == c)
            return true;
    return false;
}

// Replaces the range from start up to but not including end. With "hello", 1, 3 and "X" it joins
// "h", "X" and "lo" into "hXlo". A null insert makes it a plain deletion. The caller must ensure 0
// <= start <= end <= length, since Substring fails outside that range.
System::String* Spliced(System::String* text, std::int32_t start, std::int32_t end,
                        System::String* insert)
{
    return System::String::Concat(text->Substring(0, start), insert, text->Substring(end));
}

bool Has(EventModifiers modifiers, EventModifiers bit)
{
    return (static_cast<std::int32_t>(modifiers) & static_cast<std::int32_t>(bit)) != 0;
}
} // namespace

const char16_t InputField::kWordSeparators[3] = {u' ', u'.', u','};

System::String* InputField::SelectAllCommand()
{
    return ORVIX_STR("SelectAll");
}

// The fields are set before the base constructor runs, as C# field initialisers are. The one
// keyEvent object made here is refilled for each event that OnSelectionUpdate pops.
void InputField::Ctor()
{
    m_AsteriskChar = u'*';
    m_SubmitEvent = ScriptNew<InputSubmitEvent>();
    m_OnValueChange = ScriptNew<InputChangeEvent>();
    m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    m_Text = System::String::get_Empty();
    m_BlinkRate = 0.85f;
    keyEvent = ScriptNew<OrvixEngine::Event>();
    Selectable::Ctor();
}

// While the on-screen keyboard is active and this object is the selected one, the keyboard's live
// text is the answer. It can differ from m_Text until ReadKeyboardText has validated it, so code
// that edits m_Text must not assume the two are equal.
System::String* InputField::get_text()
{
    if ((keyboard != nullptr) && keyboard->get_active() && PlatformHasKeyboard())
    {
        EventSystem* current = EventSystem::get_current();
        if (Object::op_Implicit(current) &&
            Object::op_Equality(current->get_selectedObject(), get_gameObject()))
            return keyboard->get_text();
    }
    return m_Text;
}

void InputField::set_text(System::String* value)
{
    if (System::String::Equals(value, get_text()))
        return;
    // Null is stored as an empty string, because the editing methods call get_Length on m_Text
    // without a check.
    m_Text = value != nullptr ? value : System::String::get_Empty();
    if ((keyboard != nullptr))
        keyboard->set_text(m_Text);
    // Keeps the caret inside the new text: with the caret at 10 and new text "abc", both indices
    // become 3. This has to come before the notification, so that listeners do not meet a caret
    // past the end.
    if (caretIndex > m_Text->get_Length())
        caretIndex = selectIndex = m_Text->get_Length();
    NotifyValueChange();
    RefreshLabel();
}

void InputField::set_blinkRate(float value)
{
    // A new rate restarts the blinking just while the field has focus; otherwise the stored rate
    // waits for the next activation.
    if (SetIfChanged(m_BlinkRate, value) && focused)
        StartBlinking();
}

void InputField::set_contentType(InputContentKind value)
{
    if (SetIfChanged(m_ContentType, value))
        ApplyContentKind();
}

void InputField::set_lineMode(InputLineMode value)
{
    if (!SetIfChanged(m_LineMode, value))
        return;
    // Standard and Autocorrected leave the line mode free, so they survive the change. The other
    // preset kinds fix it to a single line, and once it is changed by hand the field no longer
    // matches its preset and becomes Custom.
    if (m_ContentType != InputContentKind::Standard &&
        m_ContentType != InputContentKind::Autocorrected)
        m_ContentType = InputContentKind::Custom;
}

void InputField::set_inputType(InputEntryMode value)
{
    if (SetIfChanged(m_InputType, value))
        EnsureCustomKind();
}

void InputField::set_keyboardType(TouchScreenKeyboardType value)
{
    if (SetIfChanged(m_KeyboardType, value))
        EnsureCustomKind();
}

void InputField::set_validation(CharacterRule value)
{
    if (SetIfChanged(m_Validation, value))
        EnsureCustomKind();
}

// Called after one part of a preset was changed by hand. It writes the field directly, so
// ApplyContentKind does not run and the part just set is kept.
void InputField::EnsureCustomKind()
{
    m_ContentType = InputContentKind::Custom;
}

void InputField::ApplyContentKind()
{
    struct KindRow
    {
        InputEntryMode entry;
        TouchScreenKeyboardType keys;
        bool singleLine;
        CharacterRule rule;
    };
    using K = TouchScreenKeyboardType;
    // Rows are indexed by the numeric value of the content kind, in the order in which the kinds
    // are registered below, from Standard to Pin. A new kind needs its row at the matching place.
    // Pin, the last row, gives password entry, a number pad, a single line and the Integer rule.
    static const KindRow kRows[] = {
        {InputEntryMode::Standard, K::Default, false, CharacterRule::None},
        {InputEntryMode::AutoCorrect, K::Default, false, CharacterRule::None},
        {InputEntryMode::Standard, K::NumberPad, true, CharacterRule::Integer},
        {InputEntryMode::Standard, K::NumbersAndPunctuation, true, CharacterRule::Decimal},
        {InputEntryMode::Standard, K::ASCIICapable, true, CharacterRule::Alphanumeric},
        {InputEntryMode::Standard, K::Default, true, CharacterRule::Name},
        {InputEntryMode::Standard, K::EmailAddress, true, CharacterRule::EmailAddress},
        {InputEntryMode::Password, K::Default, true, CharacterRule::None},
        {InputEntryMode::Password, K::NumberPad, true, CharacterRule::Integer},
    };
    const auto kind = static_cast<std::int32_t>(m_ContentType);
    // Custom comes after the last row and ends here, which leaves the separately chosen settings
    // as they are.
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kRows)))
        return;
    const KindRow& row = kRows[kind];
    m_InputType = row.entry;
    m_KeyboardType = row.keys;
    // A row can force a single line but never turns multi-line on: for Standard and Autocorrected
    // the current mode stays.
    if (row.singleLine)
        m_LineMode = InputLineMode::SingleLine;
    m_Validation = row.rule;
}

// Moves both ends to the same index, which clears the selection.
void InputField::set_caretPosition(std::int32_t value)
{
    set_selectionAnchor(value);
    set_selectionFocus(value);
}

void InputField::set_selectionAnchor(std::int32_t value)
{
    // While an IME composition is under way the request is dropped, not postponed.
    // set_selectionFocus does the same, so the two ends cannot be moved apart by one of them being
    // refused.
    if (CompositionLength() != 0)
        return;
    caretIndex = ClampIndex(value);
}

void InputField::set_selectionFocus(std::int32_t value)
{
    if (CompositionLength() != 0)
        return;
    selectIndex = ClampIndex(value);
}

bool InputField::get_UsesOwnCaret()
{
    const std::int32_t platform = Application::get_platform();
    const bool keyboardShowsText =
        platform == 8 || platform == 11 || platform == 22 || platform == 23;
    // On the listed platforms the answer is true just when m_HideMobileInput is set; on others it
    // is true regardless. PerformActivation hands the result to the keyboard as its hide flag, so
    // that either the field or the keyboard's own input box shows the caret.
    return !(keyboardShowsText && !m_HideMobileInput);
}

std::int32_t InputField::CompositionLength()
{
    System::String* composition = Input::get_compositionString();
    return composition != nullptr ? composition->get_Length() : 0;
}

// The length itself is a valid index, since the caret may stand after the last character. For a
// text of 5 characters, 7 becomes 5 and -1 becomes 0.
std::int32_t InputField::ClampIndex(std::int32_t index)
{
    const std::int32_t length = ScriptNullCheck(get_text())->get_Length();
    return std::clamp(index, 0, length);
}

System::String* InputField::SelectedText()
{
    if (!HasSelection())
        return System::String::get_Empty();
    System::String* text = get_text();
    const std::int32_t a = ClampIndex(EffectiveCaret());
    const std::int32_t b = ClampIndex(EffectiveSelect());
    // The focus may lie before the anchor, so the lower index is the start and the distance is the
    // length: 5 and 2 give Substring(2, 3).
    return text->Substring(std::min(a, b), std::abs(a - b));
}

// Returns the character to insert, which may differ from c, or 0 to reject it. AppendChar passes
// the caret as the position, while ReadKeyboardText passes the end of the text accepted so far.
// With no rule, or with the component disabled, c comes back unchanged.
char16_t InputField::ValidateChar(System::String* text, std::int32_t position, char16_t c)
{
    if (m_Validation == CharacterRule::None || !get_enabled())
        return c;
    const std::int32_t length = ScriptNullCheck(text)->get_Length();
    // The characters on either side of the insertion point.
    auto neighbours = [&](char16_t& at, char16_t& after)
    {
        // An empty text acts as if a space came before the insertion point, so under the Name rule
        // a first letter 'a' is turned into 'A'.
        if (length == 0)
        {
            at = u' ';
            after = u'\n';
            return;
        }
        // Both indices are clamped to the last character. Appending to "Ann " at position 4 reads
        // index 3 twice, finds the space, and so a typed 's' becomes 'S' under the Name rule.
        at = text->get_Chars(std::clamp(position, 0, length - 1));
        after = text->get_Chars(std::clamp(position + 1, 0, length - 1));
    };
    switch (m_Validation)
    {
    case CharacterRule::Integer:
    case CharacterRule::Decimal:
        // Nothing may go in front of a leading minus: with "-5" and the caret at 0, a typed 3 is
        // refused, because "3-5" is not a number.
        if (position == 0 && length > 0 && text->get_Chars(0) == u'-')
            return 0;
        if (c >= u'0' && c <= u'9')
            return c;
        if (c == u'-')
            return position == 0 ? c : 0;
        // The decimal separator is the dot whatever the locale, and a second one is refused.
        if (c == u'.' && m_Validation == CharacterRule::Decimal && text->IndexOf(u'.') < 0)
            return c;
        return 0;
    case CharacterRule::Alphanumeric:
        return IsAsciiLetterOrDigit(c) ? c : 0;
    case CharacterRule::Name:
    {
        char16_t at;
        char16_t after;
        neighbours(at, after);
        if (IsLetterUnit(c))
        {
            // Capitalises a word's first letter and lowers capitals inside a word. A capital after
            // an apostrophe is left alone, so the B in "O'B" stays.
            if (IsLowerUnit(c) && at == u' ')
                return ScriptToUpperUnit(c);
            if (IsUpperUnit(c) && at != u' ' && at != u'\'')
                return LowerUnit(c);
            return c;
        }
        // Refuses a space next to another space or an apostrophe, which also stops a space at the
        // start of an empty text, where the character before it counts as a space.
        if (c == u' ')
            return (at == u' ' || at == u'\'' || after == u' ' || after == u'\'') ? 0 : c;
        // One apostrophe is allowed in the whole text, and not directly after a space.
        if (c == u'\'')
            return (at == u' ' || at == u'\'' || after == u'\'' || text->IndexOf(u'\'') >= 0) ? 0
                                                                                              : c;
        return 0;
    }
    case CharacterRule::EmailAddress:
    {
        if (IsAsciiLetterOrDigit(c))
            return c;
        if (c == u'@')
            return text->IndexOf(u'@') < 0 ? c : 0;
        if (IsEmailExtra(c))
            return c;
        // Two dots in a row are refused here. The rule filters single characters and does not
        // prove that the whole text is a complete address.
        if (c == u'.')
        {
            char16_t at;
            char16_t after;
            neighbours(at, after);
            return (at != u'.' && after != u'.') ? c : 0;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// On platforms with an on-screen keyboard nothing is inserted here, since LateUpdate takes the
// text from that keyboard and would otherwise meet two sources.
void InputField::AppendChar(char16_t c)
{
    if (PlatformHasKeyboard())
        return;
    // A validator delegate takes the place of the built-in rule and does not run in addition to
    // it. Either one can reject the character by returning 0.
    if (m_OnValidateInput != nullptr)
        c = m_OnValidateInput->Invoke(get_text(), EffectiveCaret(), c);
    else if (m_Validation != CharacterRule::None)
        c = ValidateChar(get_text(), EffectiveCaret(), c);
    if (c == 0)
        return;
    InsertChar(c);
}

// Does not refresh the label. The caller does that, which lets OnSelectionUpdate refresh once for
// a whole batch of keys.
void InputField::InsertChar(char16_t c)
{
    // The selection goes first so that the limit is tested against what remains. With a limit of 5
    // and "hello" with "ll" selected, 3 characters are left and the new one fits. A limit of 0 or
    // less means no limit.
    DeleteSelection();
    if (m_CharacterLimit > 0 && get_text()->get_Length() >= m_CharacterLimit)
        return;
    const std::int32_t at = std::clamp(caretIndex, 0, m_Text->get_Length());
    m_Text = Spliced(m_Text, at, at, ScriptStringNewUTF16(&c, 1));
    caretIndex = selectIndex = ClampIndex(EffectiveCaret() + 1);
    NotifyValueChange();
}

void InputField::AppendString(System::String* s)
{
    if (PlatformHasKeyboard() || s == nullptr)
        return;
    // Pasted text takes the same path as typed text, so the rule, the limit and the change event
    // apply to each character in turn. Units below 32 are skipped: "a", tab, "b" goes in as "ab".
    for (std::int32_t i = 0; i < s->get_Length(); ++i)
    {
        const char16_t c = s->get_Chars(i);
        if (c >= 32)
            AppendChar(c);
    }
}

// Removes the selected range and leaves both indices at its lower end: caret 4 and focus 1 both
// end at 1. It raises no event and refreshes no label, because its callers do so once their own
// edit is complete.
void InputField::DeleteSelection()
{
    const std::int32_t caret = ClampIndex(EffectiveCaret());
    const std::int32_t select = ClampIndex(EffectiveSelect());
    if (caret == select)
        return;
    m_Text = Spliced(m_Text, std::min(caret, select), std::max(caret, select), nullptr);
    if (caret < select)
        selectIndex = caret;
    else
        caretIndex = select;
    caretIndex = ClampIndex(caretIndex);
    selectIndex = ClampIndex(selectIndex);
}

void InputField::DeleteBackward()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const std::int32_t caret = ClampIndex(EffectiveCaret());
        // With nothing before the caret the method leaves early, so no change event is raised for
        // a key press that changed nothing.
        if (caret <= 0)
            return;
        m_Text = Spliced(m_Text, caret - 1, caret, nullptr);
        caretIndex = selectIndex = caret - 1;
    }
    NotifyValueChange();
    RefreshLabel();
}

void InputField::DeleteForward()
{
    if (HasSelection())
        DeleteSelection();
    else
    {
        const std::int32_t caret = ClampIndex(EffectiveCaret());
        if (caret >= m_Text->get_Length())
            return;
        // The removed character lies after the caret, so the indices stay as they are.
        m_Text = Spliced(m_Text, caret, caret + 1, nullptr);
    }
    NotifyValueChange();
    RefreshLabel();
}

void InputField::MoveLeft(bool shift, bool word)
{
    // Without shift, a selection collapses to its left edge and the caret goes no further: a
    // selection from 2 to 5 ends at 2. MoveRight does the same with the right edge.
    if (HasSelection() && !shift)
    {
        caretIndex = selectIndex = ClampIndex(std::min(EffectiveCaret(), EffectiveSelect()));
        return;
    }
    const std::int32_t target = ClampIndex(word ? PreviousWordStart() : EffectiveSelect() - 1);
    // The focus moves in either case. With shift the anchor stays behind, which is what grows or
    // shrinks the selection.
    selectIndex = target;
    if (!shift)
        caretIndex = target;
}

void InputField::MoveRight(bool shift, bool word)
{
    if (HasSelection() && !shift)
    {
        caretIndex = selectIndex = ClampIndex(std::max(EffectiveCaret(), EffectiveSelect()));
        return;
    }
    const std::int32_t target = ClampIndex(word ? NextWordStart() : EffectiveSelect() + 1);
    selectIndex = target;
    if (!shift)
        caretIndex = target;
}

void InputField::MoveUp(bool shift, bool toFirst)
{
    // Unlike MoveLeft, this does not return after collapsing the selection: the caret then also
    // moves up a line from that edge. In a single-line field the target is the start of the text.
    if (HasSelection() && !shift)
        caretIndex = selectIndex = ClampIndex(std::min(EffectiveCaret(), EffectiveSelect()));
    const std::int32_t target =
        ClampIndex(get_isMultiLine() ? IndexAbove(EffectiveSelect(), toFirst) : 0);
    selectIndex = target;
    if (!shift)
        caretIndex = target;
}

void InputField::MoveDown(bool shift, bool toLast)
{
    if (HasSelection() && !shift)
        caretIndex = selectIndex = ClampIndex(std::max(EffectiveCaret(), EffectiveSelect()));
    const std::int32_t target = ClampIndex(get_isMultiLine() ? IndexBelow(EffectiveSelect(), toLast)
                                                             : get_text()->get_Length());
    selectIndex = target;
    if (!shift)
        caretIndex = target;
}

// Goes to the start of the whole text, not of the current line, and MoveEnd likewise goes to the
// end of the whole text.
void InputField::MoveHome(bool shift)
{
    selectIndex = 0;
    if (!shift)
        caretIndex = selectIndex;
    RefreshLabel();
}

void InputField::MoveEnd(bool shift)
{
    selectIndex = ClampIndex(get_text()->get_Length());
    if (!shift)
        caretIndex = selectIndex;
    RefreshLabel();
}

std::int32_t InputField::PreviousWordStart()
{
    // Starting two back skips a separator right before the focus, so repeated calls do not get
    // stuck at a word start. In "one two" a focus of 7 finds the space at 3 and returns 4; from 4
    // the scan starts at 2, finds none and returns 0.
    const std::int32_t from = EffectiveSelect() - 2;
    if (from < 0)
        return 0;
    System::String* text = get_text();
    for (std::int32_t i = std::min(from, text->get_Length() - 1); i >= 0; --i)
        if (IsSeparator(text->get_Chars(i)))
            return i + 1;
    return 0;
}

std::int32_t InputField::NextWordStart()
{
    System::String* text = get_text();
    // Starting one ahead skips a separator under the focus. In "one two" a focus of 0 finds the
    // space at 3 and returns 4, and from 4 the result is the text's length, 7.
    const std::int32_t from = EffectiveSelect() + 1;
    if (from >= text->get_Length())
        return text->get_Length();
    for (std::int32_t i = from; i < text->get_Length(); ++i)
        if (IsSeparator(text->get_Chars(i)))
            return i + 1;
    return text->get_Length();
}

void InputField::SelectAllText()
{
    // The anchor goes to the end and the focus to the start, the reverse of a selection made from
    // left to right. Code that uses the pair must take the minimum and maximum.
    caretIndex = get_text()->get_Length();
    selectIndex = 0;
}

void InputField::NotifyValueChange()
{
    if (m_OnValueChange != nullptr)
        m_OnValueChange->Invoke(get_text());
}

std::int32_t InputField::LineOfIndex(std::int32_t index, TextGenerator* generator)
{
    if (!get_isMultiLine() || generator == nullptr)
        return 0;
    auto* lines = generator->get_lines();
    const std::int32_t count = lines->get_Count();
    for (std::int32_t k = 0; k + 1 < count; ++k)
        if (lines->get_Item(k + 1).startCharIdx > index)
            return k;
    return std::max(count - 1, 0);
}

std::int32_t InputField::LineEndIndex(std::int32_t line, TextGenerator* generator)
{
    line = std::max(line, 0);
    auto* lines = ScriptNullCheck(generator)->get_lines();
    if (line + 1 < lines->get_Count())
        return lines->get_Item(line + 1).startCharIdx;
    return generator->get_characterCountVisible();
}

std::int32_t InputField::LineStartIndex(std::int32_t line, TextGenerator* generator)
{
    auto* lines = ScriptNullCheck(generator)->get_lines();
    if (lines->get_Count() == 0)
        return 0;
    return lines->get_Item(std::clamp(line, 0, lines->get_Count() - 1)).startCharIdx;
}

std::int32_t InputField::IndexAbove(std::int32_t index, bool toFirst)
{
    TextGenerator* generator = get_inputGenerator();
    if (index >= generator->get_characterCountVisible())
        return 0;
    auto* characters = generator->get_characters();
    auto* lines = generator->get_lines();
    const float x = characters->get_Item(index).cursorPos.x;
    const std::int32_t line = LineOfIndex(index, generator);
    // There is no line above the first, so the caller chooses between jumping to the start and
    // staying put.
    if (line <= 0)
        return toFirst ? 0 : index;
    const std::int32_t lineStart = lines->get_Item(line).startCharIdx;
    // Keeps the column by position and not by character count: it takes the first index on the
    // line above whose cursor is at least as far right as x. If that line is too short, its last
    // index is used; with the current line starting at 6, that is 5.
    for (std::int32_t i = lines->get_Item(line - 1).startCharIdx; i < lineStart - 1; ++i)
        if (characters->get_Item(i).cursorPos.x >= x)
            return i;
    return lineStart - 1;
}

std::int32_t InputField::IndexBelow(std::int32_t index, bool toLast)
{
    TextGenerator* generator = get_inputGenerator();
    if (index >= generator->get_characterCountVisible())
        return get_text()->get_Length();
    auto* characters = generator->get_characters();
    auto* lines = generator->get_lines();
    const float x = characters->get_Item(index).cursorPos.x;
    const std::int32_t line = LineOfIndex(index, generator);
    if (line + 1 >= lines->get_Count())
        return toLast ? get_text()->get_Length() : index;
    const std::int32_t end = LineEndIndex(line + 1, generator);
    // The same search by horizontal position as in IndexAbove, on the line below.
    for (std::int32_t i = lines->get_Item(line + 1).startCharIdx; i < end; ++i)
        if (characters->get_Item(i).cursorPos.x >= x)
            return i;
    return end;
}

// Decides which modifier ProcessKey treats as the shortcut key: Command on the listed platforms,
// Control on the rest.
bool InputField::PlatformUsesCommandKey()
{
    const std::int32_t platform = Application::get_platform();
    return platform == 0 || platform == 1 || platform == 3;
}

// The switch between the two input paths. When true, AppendChar and AppendString do nothing and
// LateUpdate reads the on-screen keyboard; when false, text comes from key events.
bool InputField::PlatformHasKeyboard()
{
    return Application::get_isPlatformGroupA();
}

// Finish tells OnSelectionUpdate to end the edit. A case that breaks instead of returning falls
// through to HandleCharacter, which is how a plain A, C, V or X is typed as a letter.
InputField::KeyResult InputField::ProcessKey(OrvixEngine::Event* key)
{
    const EventModifiers modifiers = ScriptNullCheck(key)->get_modifiers();
    const bool shortcut = Has(modifiers, PlatformUsesCommandKey() ? EventModifiers::Command
                                                                  : EventModifiers::Control);
    const bool shift = Has(modifiers, EventModifiers::Shift);
    // Alt is excluded because some keyboard layouts report AltGr as Control plus Alt, and such a
    // combination should type its character and not run a command.
    const bool shortcutOnly = shortcut && !shift && !Has(modifiers, EventModifiers::Alt);
    switch (key->get_keyCode())
    {
    case KeyCode::Backspace:
        DeleteBackward();
        return KeyResult::Continue;
    case KeyCode::Delete:
        DeleteForward();
        return KeyResult::Continue;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
        // Return ends the edit unless the mode is MultiLineNewline, where it goes on to
        // HandleCharacter and inserts a line break.
        if (m_LineMode != InputLineMode::MultiLineNewline)
            return KeyResult::Finish;
        break;
    case KeyCode::Escape:
        // Has to be set before the edit ends, since DeactivateField reads it to decide whether to
        // restore the starting text.
        canceled = true;
        return KeyResult::Finish;
    case KeyCode::A:
        if (shortcutOnly)
        {
            SelectAllText();
            return KeyResult::Continue;
        }
        break;
    case KeyCode::C:
        if (shortcutOnly)
        {
            // In password mode an empty string is copied, so the hidden text does not reach the
            // clipboard.
            GUIUtility::set_systemCopyBuffer(m_InputType == InputEntryMode::Password
                                                 ? System::String::get_Empty()
                                                 : SelectedText());
            return KeyResult::Continue;
        }
        break;
    case KeyCode::V:
        if (shortcutOnly)
        {
            AppendString(GUIUtility::get_systemCopyBuffer());
            return KeyResult::Continue;
        }
        break;
    case KeyCode::X:
        if (shortcutOnly)
        {
            GUIUtility::set_systemCopyBuffer(m_InputType == InputEntryMode::Password
                                                 ? System::String::get_Empty()
                                                 : SelectedText());
            // DeleteSelection is silent, so the event and the label refresh follow here. In
            // password mode the selection is removed although the clipboard receives an empty
            // string.
            DeleteSelection();
            NotifyValueChange();
            RefreshLabel();
            return KeyResult::Continue;
        }
        break;
    case KeyCode::Up:
        MoveUp(shift, true);
        return KeyResult::Continue;
    case KeyCode::Down:
        MoveDown(shift, true);
        return KeyResult::Continue;
    case KeyCode::Right:
        // With the arrow keys the shortcut modifier means moving by words. Shift may be held as
        // well, to extend the selection word by word.
        MoveRight(shift, shortcut);
        return KeyResult::Continue;
    case KeyCode::Left:
        MoveLeft(shift, shortcut);
        return KeyResult::Continue;
    case KeyCode::Home:
        MoveHome(shift);
        return KeyResult::Continue;
    case KeyCode::End:
        MoveEnd(shift);
        return KeyResult::Continue;
    default:
        break;
    }
    HandleCharacter(key->get_character());
    return KeyResult::Continue;
}

void InputField::HandleCharacter(char16_t c)
{
    // A single-line field ignores tab, line feed and carriage return. A multi-line field turns a
    // carriage return into a line feed, so stored line breaks have a single form.
    if (!get_isMultiLine())
    {
        if (c == 9 || c == 10 || c == 13)
            return;
        if (c == 3)
            c = 10;
    }
    else if (c == 3 || c == 13)
        c = 10;
    if (IsValidCharacter(c))
        AppendChar(c);
    // During an IME composition a key can arrive without a character. The text is unchanged, but
    // the composition on display may not be, so the label is refreshed.
    if (c == 0 && CompositionLength() > 0)
        RefreshLabel();
}

bool InputField::IsValidCharacter(char16_t c)
{
    if (c == 127)
        return false;
    // Tab and line feed are accepted before the font is asked, since they control layout and a
    // font may have no glyph for them. Other characters need a label whose font contains them.
    if (c == 9 || c == 10)
        return true;
    if (c == 0 || !Object::op_Implicit(m_TextComponent))
        return false;
    OrvixEngine::Font* font = m_TextComponent->get_font();
    return Object::op_Implicit(font) && font->HasCharacter(c);
}

void InputField::ActivateField()
{
    if (!Object::op_Implicit(m_TextComponent) ||
        !Object::op_Implicit(m_TextComponent->get_font()) || !IsActiveComponent() ||
        !IsInteractable())
        return;
    // The field kept focus but its keyboard was closed. It is reopened with m_Text, and the
    // request set below is then simply cleared by LateUpdate, because the field is already
    // focused.
    if (focused && (keyboard != nullptr) && !keyboard->get_active())
    {
        keyboard->set_active(true);
        keyboard->set_text(m_Text);
    }
    activatePending = true;
}

// Runs from LateUpdate and not directly from an event handler, so the change of selection below
// does not happen in the middle of another one.
void InputField::PerformActivation()
{
    EventSystem* current = EventSystem::get_current();
    if (Object::op_Implicit(current) &&
        !Object::op_Equality(current->get_selectedObject(), get_gameObject()))
        current->SetSelectedObject(get_gameObject(), current->GetSharedEventInfo());
    if (PlatformHasKeyboard())
    {
        // Set before Open, so that the keyboard comes up with the right input box setting from the
        // start.
        TouchScreenKeyboard::set_hideInput(get_UsesOwnCaret());
        const bool password = m_InputType == InputEntryMode::Password;
        keyboard = TouchScreenKeyboard::Open(
            m_Text, m_KeyboardType, !password && m_InputType == InputEntryMode::AutoCorrect,
            get_isMultiLine(), password);
    }
    else
    {
        Input::set_imeCompositionMode(IMECompositionMode::On);
        SelectAllText();
    }
    focused = true;
    // Remembered for DeactivateField, which puts it back after a cancel. The flag is cleared below
    // so that an earlier Escape cannot undo this edit.
    textAtStart = get_text();
    canceled = false;
    ShowCaret();
    RefreshLabel();
}

void InputField::DeactivateField()
{
    // Makes repeated calls harmless. Escape, a deselection and OnDisable can all end the same
    // edit, and the submit event must not be raised twice.
    if (!focused)
        return;
    focusTransitionDone = false;
    // Cleared before the events below are raised, so a listener that deactivates the field again
    // returns at the test above.
    focused = false;
    if (Object::op_Implicit(m_TextComponent) && IsInteractable())
    {
        // The restore comes before the submit event, which is raised after a cancel too. Its
        // listeners then receive the starting text, and can use the canceled flag to tell the
        // cases apart.
        if (canceled)
            set_text(textAtStart);
        if ((keyboard != nullptr))
        {
            keyboard->set_active(false);
            keyboard = nullptr;
        }
        caretIndex = selectIndex = 0;
        if (m_SubmitEvent != nullptr)
            m_SubmitEvent->Invoke(m_Text);
        Input::set_imeCompositionMode(IMECompositionMode::Auto);
    }
    MarkCaretDirty();
}

void InputField::ReadKeyboardText()
{
    System::String* shown = keyboard->get_text();
    if (shown == nullptr || System::String::Equals(shown, m_Text))
        return;
    // The text is rebuilt from nothing so that each character is checked against the part already
    // accepted. Under the Integer rule "1a2" becomes "1", then 'a' gives 0 and is skipped, then
    // "12".
    m_Text = System::String::get_Empty();
    for (std::int32_t i = 0; i < shown->get_Length(); ++i)
    {
        char16_t c = shown->get_Chars(i);
        if (c == 13 || c == 3)
            c = 10;
        if (m_OnValidateInput != nullptr)
            c = m_OnValidateInput->Invoke(m_Text, m_Text->get_Length(), c);
        else if (m_Validation != CharacterRule::None)
            c = ValidateChar(m_Text, m_Text->get_Length(), c);
        // In this mode a line break submits. The keyboard gets the text so far, without the break,
        // and the method returns at once because deselecting ends the edit.
        if (c == 10 && m_LineMode == InputLineMode::MultiLineSubmit)
        {
            keyboard->set_text(m_Text);
            OnDeselected(nullptr);
            return;
        }
        if (c != 0)
            m_Text = System::String::Concat(m_Text, c);
    }
    if (m_CharacterLimit > 0 && m_Text->get_Length() > m_CharacterLimit)
        m_Text = m_Text->Substring(0, m_CharacterLimit);
    caretIndex = selectIndex = m_Text->get_Length();
    // Writes the filtered text back, so that the next comparison finds both sides equal and does
    // not process the same input again.
    if (!System::String::Equals(m_Text, shown))
        keyboard->set_text(m_Text);
    NotifyValueChange();
    RefreshLabel();
}

void InputField::LateUpdate()
{
    if (activatePending)
    {
        activatePending = false;
        // A request that arrives while the field has focus is dropped here. Activating again would
        // overwrite textAtStart in the middle of an edit.
        if (!focused)
        {
            PerformActivation();
            return;
        }
    }
    if (!PlatformHasKeyboard() || !focused)
        return;
    SyncCaretTransform();
    if (!(keyboard != nullptr) || !keyboard->get_active())
    {
        // The cancel flag is copied before OnDeselected, because the deactivation it leads to
        // reads the flag and lets go of the keyboard.
        if ((keyboard != nullptr) && keyboard->get_wasCanceled())
            canceled = true;
        OnDeselected(nullptr);
        return;
    }
    ReadKeyboardText();
    // ReadKeyboardText can end the edit on a submitting line break, which sets keyboard to null,
    // so both are tested again before further use.
    if (!focused || !(keyboard != nullptr))
        return;
    if (keyboard->get_done())
    {
        if (keyboard->get_wasCanceled())
            canceled = true;
        OnDeselected(nullptr);
    }
}

void InputField::OnSelectionUpdate(BaseEventInfo* eventInfo)
{
    if (!focused)
        return;
    bool consumed = false;
    // Handles all waiting events in one call, reusing keyEvent, so keys that arrive within one
    // frame are not lost.
    while (OrvixEngine::Event::PopEvent(keyEvent))
    {
        const EventType raw = keyEvent->get_rawType();
        if (raw == EventType::KeyDown)
        {
            consumed = true;
            if (ProcessKey(keyEvent) == KeyResult::Finish)
            {
                DeactivateField();
                RefreshLabel();
                // The label was refreshed just above, so the flag is cleared to avoid a second
                // refresh. Leaving the loop keeps later events from editing a field that has lost
                // focus.
                consumed = false;
                break;
            }
        }
        // Outside the GUI pass an event's type reads as ignore, so commands
        // are told by their raw type too.
        else if ((raw == EventType::CommandQuery || raw == EventType::CommandRun) &&
                 System::String::Equals(keyEvent->get_commandName(), SelectAllCommand()))
        {
            SelectAllText();
            consumed = true;
        }
    }
    if (consumed)
        RefreshLabel();
    if (eventInfo != nullptr)
        eventInfo->Consume();
}

void InputField::OnSelected_Impl(BaseEventInfo* eventInfo)
{
    Selectable::OnSelected_Impl(eventInfo);
    ActivateField();
}

void InputField::OnDeselected_Impl(BaseEventInfo* eventInfo)
{
    // Runs before the base handler because it clears focusTransitionDone; otherwise a state change
    // made by the base would still be shown as Highlighted.
    DeactivateField();
    Selectable::OnDeselected_Impl(eventInfo);
}

void InputField::OnPointerClicked(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left)
        ActivateField();
}

void InputField::OnSubmitted(BaseEventInfo*)
{
    // Sets the request directly and leaves the work to LateUpdate. A submit during an edit is
    // ignored.
    if (IsActiveComponent() && IsInteractable() && !focused)
        activatePending = true;
}

void InputField::ApplyStateVisuals_Impl(SelectableState state, bool instant)
{
    // The first press is shown as Pressed and sets the flag. Later states are then shown as
    // Highlighted until DeactivateField clears it, so the field keeps its focused look when the
    // pointer leaves.
    if (focusTransitionDone)
        state = SelectableState::Highlighted;
    else if (state == SelectableState::Pressed)
        focusTransitionDone = true;
    Selectable::ApplyStateVisuals_Impl(state, instant);
}

void InputField::OnEnable_Impl()
{
    Selectable::OnEnable_Impl();
    if (m_Text == nullptr)
        m_Text = System::String::get_Empty();
    windowStart = 0;
    windowEnd = m_Text->get_Length();
    if (Object::op_Implicit(m_TextComponent))
    {
        // The two delegates are made together, once, and kept over later disable and enable
        // cycles, so that OnDisable removes the very objects that were added. Testing one of them
        // is therefore enough.
        if (caretDirtyListener == nullptr)
        {
            caretDirtyListener = ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>,
                                                   &InputField::MarkCaretDirty>(this);
            labelListener =
                ScriptDelegateNew<OrvixEngine::Events::ScriptCallback<>, &InputField::RefreshLabel>(
                    this);
        }
        m_TextComponent->AddVerticesDirtyListener(caretDirtyListener);
        m_TextComponent->AddVerticesDirtyListener(labelListener);
        RefreshLabel();
    }
}

void InputField::OnDisable_Impl()
{
    blinkRoutine = nullptr;
    // Disabling ends a running edit like a deselection does, including the submit event, and does
    // so before the listeners are removed.
    DeactivateField();
    if (Object::op_Implicit(m_TextComponent) && caretDirtyListener != nullptr)
    {
        m_TextComponent->RemoveVerticesDirtyListener(caretDirtyListener);
        m_TextComponent->RemoveVerticesDirtyListener(labelListener);
    }
    CanvasRebuildRegistry::UnregisterForRebuild(ScriptCast<IRebuildElement>(this));
    // The renderer lets go of the mesh before it is destroyed, and the pointer is cleared
    // afterwards so that nothing here uses the destroyed object.
    if (Object::op_Implicit(caretRenderer))
        caretRenderer->SetMesh(nullptr);
    if (Object::op_Implicit(caretMesh))
        Object::DestroyImmediate(caretMesh);
    caretMesh = nullptr;
    Selectable::OnDisable_Impl();
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(InputContentKind, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    // The order matters: ApplyContentKind uses a kind's value as a row number, so a new kind
    // placed before Custom needs a table row in the same position.
    ORVIX_ENUM_VALUES(Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name,
                      EmailAddress, Password, Pin, Custom);
}

ORVIX_SCRIPT_CLASS(InputLineMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(SingleLine, MultiLineSubmit, MultiLineNewline);
}

ORVIX_SCRIPT_CLASS(InputEntryMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Standard, AutoCorrect, Password);
}

ORVIX_SCRIPT_CLASS(CharacterRule, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(None, Integer, Decimal, Alphanumeric, Name, EmailAddress);
}

ORVIX_SCRIPT_CLASS(InputSubmitEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<System::String*>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(InputChangeEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<System::String*>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

// The delegate's shape follows from its two uses above: it takes the current text, the insertion
// index and the character, and returns the character to insert or 0.
ORVIX_SCRIPT_CLASS(InputValidator, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<System::MulticastDelegate>();
    builder.DelegateInvoke();
}

ORVIX_SCRIPT_CLASS(InputField, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Input Field"));
    });
    builder.Interface<IPointerClickedReceiver>();
    builder.Interface<ISubmittedReceiver>();
    builder.Interface<ISelectionUpdateReceiver>();
    builder.Interface<IDragStartedReceiver>();
    builder.Interface<IDraggedReceiver>();
    builder.Interface<IDragEndedReceiver>();
    builder.Interface<IRebuildElement>();
    // Stored fields are registered by name, and a former name lets data saved under an older one
    // still be found. Renaming a field here means adding its present name as a former one.
    ORVIX_STORED_FIELD("m_TextComponent", m_TextComponent).ORVIX_FORMER_NAME("text");
    ORVIX_STORED_FIELD("m_Placeholder", m_Placeholder);
    ORVIX_STORED_FIELD("m_ContentType", m_ContentType);
    ORVIX_STORED_FIELD("m_InputType", m_InputType).ORVIX_FORMER_NAME("inputType");
    ORVIX_STORED_FIELD("m_AsteriskChar", m_AsteriskChar).ORVIX_FORMER_NAME("asteriskChar");
    ORVIX_STORED_FIELD("m_KeyboardType", m_KeyboardType).ORVIX_FORMER_NAME("keyboardType");
    ORVIX_STORED_FIELD("m_LineMode", m_LineMode);
    ORVIX_STORED_FIELD("m_HideMobileInput", m_HideMobileInput).ORVIX_FORMER_NAME("hideMobileInput");
    ORVIX_STORED_FIELD("m_Validation", m_Validation).ORVIX_FORMER_NAME("validation");
    ORVIX_STORED_FIELD("m_CharacterLimit", m_CharacterLimit).ORVIX_FORMER_NAME("characterLimit");
    ORVIX_STORED_FIELD("m_SubmitEvent", m_SubmitEvent)
        .ORVIX_FORMER_NAME("m_OnSubmit")
        .ORVIX_FORMER_NAME("onSubmit");
    ORVIX_STORED_FIELD("m_OnValueChange", m_OnValueChange).ORVIX_FORMER_NAME("onValueChange");
    ORVIX_STORED_FIELD("m_OnValidateInput", m_OnValidateInput).ORVIX_FORMER_NAME("onValidateInput");
    ORVIX_STORED_FIELD("m_SelectionColor", m_SelectionColor).ORVIX_FORMER_NAME("selectionColor");
    ORVIX_STORED_FIELD("m_Text", m_Text).ORVIX_FORMER_NAME("mValue");
    ORVIX_STORED_FIELD("m_BlinkRate", m_BlinkRate);
    // These fields are registered apart from the stored ones above. They hold the state of a
    // running edit, such as focus, caret, keyboard and listeners, and not the field's settings.
    ORVIX_PRIVATE_FIELDS(
        keyboard, caretIndex, selectIndex, caretRect, caretVertices, inputGenerator, caretRenderer,
        refreshingLabel, caretMesh, focused, activatePending, dragging, dragOutside, caretVisible,
        blinkRoutine, blinkStart, windowStart, windowEnd, dragScrollRoutine, textAtStart, canceled,
        focusTransitionDone, keyEvent, caretDirtyListener, labelListener);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_text, set_text, get_isFocused, get_wasCanceled, get_blinkRate, set_blinkRate,
                  get_textComponent, set_textComponent, get_placeholder, set_placeholder,
                  get_onSubmit, set_onSubmit, get_onValueChange, set_onValueChange,
                  get_onValidateInput, set_onValidateInput, get_selectionColor, set_selectionColor,
                  get_characterLimit, set_characterLimit, get_asteriskChar, set_asteriskChar,
                  get_hideMobileInput, set_hideMobileInput, get_contentType, set_contentType,
                  get_lineMode, set_lineMode, get_inputType, set_inputType, get_keyboardType,
                  set_keyboardType, get_validation, set_validation, get_isMultiLine,
                  get_caretPosition, set_caretPosition, get_selectionAnchor, set_selectionAnchor,
                  get_selectionFocus, set_selectionFocus, get_UsesOwnCaret);
    ORVIX_METHODS(ActivateField, DeactivateField, ProcessEvent, SelectAllText, RefreshLabel,
                  MarkCaretDirty, RebuildCaret, ShowCaret, StartBlinking, IndexAtPoint, LineAtY,
                  ScreenToTextLocal, SelectionInWindow, BlinkRoutine, DragScrollRoutine,
                  OnPointerClicked, OnSubmitted, OnSelectionUpdate, OnDragStarted, OnDragged,
                  OnDragEnded, Rebuild, get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt,
                  IsElementDestroyed, LateUpdate);
    // The names are given without the _Impl suffix that the method bodies above carry. A further
    // overridden method has to be added to this list as well.
    ORVIX_OVERRIDES(OnSelected, OnDeselected, OnPointerPressed, ApplyStateVisuals, OnEnable,
                    OnDisable);
}
} // namespace
