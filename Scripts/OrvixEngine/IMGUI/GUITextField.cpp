// OrvixEngine.GUI's text fields: the shared routine, the password mask, the
// touch path through the on-screen keyboard and the desktop path through the
// text editor.
#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/IMGUI/TextFieldEditor.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"

namespace
{
using OrvixEngine::GUIContent;
using OrvixEngine::TextFieldEditor;
using System::String;

// Runs one text field for one GUI event. The shorter DoTextField forms lead to the longest one,
// which cuts the caller's text, loads text, rectangle and style into the TextFieldEditor that
// belongs to the control id, and passes the event to the touch or the desktop handler. The
// caller's GUIContent carries the text in and the result out, while cursor, selection and scroll
// offset live in the editor. A password is swapped for its mask just for drawing and put back
// afterwards. The editor has to be filled before DetectFocusChange and the handlers run, since
// they read it.
void CutToMaxLength(GUIContent* content, std::int32_t maxLength)
{
    String* text = content->get_text();
    // A negative limit means no limit, and a null text stays null. With a limit of 3, "abcde"
    // becomes "abc"; a limit of 0 leaves an empty text.
    if (maxLength >= 0 && text != nullptr && text->get_Length() > maxLength)
        content->set_text(text->Substring(0, maxLength));
}

TextFieldEditor* EditorFor(std::int32_t id)
{
    // The id selects the editor, so the touch path can also reach another field's editor through
    // here.
    return ScriptCast<TextFieldEditor>(
        OrvixEngine::GUIUtility::StateObjectFor(ScriptTypeObjectOf<TextFieldEditor>(), id));
}

OrvixEngine::Event* TextFieldEvent()
{
    return ScriptNullCheck(OrvixEngine::Event::get_current());
}
} // namespace

namespace OrvixEngine
{
void GUI::DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                      std::int32_t maxLength, GUIStyle* style)
{
    DoTextField(position, id, content, multiline, maxLength, style, nullptr, u'\0');
}

void GUI::DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                      std::int32_t maxLength, GUIStyle* style, String* secureText)
{
    DoTextField(position, id, content, multiline, maxLength, style, secureText, u'\0');
}

void GUI::DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                      std::int32_t maxLength, GUIStyle* style, String* secureText,
                      char16_t maskChar)
{
    // The cut comes before the guard, so a text too long is cut even then.
    CutToMaxLength(ScriptNullCheck(content), maxLength);
    GUIUtility::RequireOnGUI();
    TextFieldEditor* editor = EditorFor(id);
    // This replaces the text without clamping cursor and selection to it; DeleteSelection and the
    // index setters do that later. It comes before set_position, which may measure the text for
    // scrolling.
    editor->content->set_text(content->get_text());
    editor->set_position(position);
    editor->style = style;
    editor->multiline = multiline;
    editor->controlID = id;
    editor->isPasswordField = secureText != nullptr;
    // Needs the id, the multiline flag and the text set above: gaining focus selects the whole
    // text or, in a multiline field, puts the cursor at the start.
    editor->DetectFocusChange();
    if (Application::get_isPlatformGroupA())
        HandleTouchTextFieldEvent(position, id, content, multiline, maxLength, style, secureText,
                                  maskChar, editor);
    else
        HandleDesktopTextFieldEvent(position, id, content, multiline, maxLength, style, secureText,
                                    maskChar, editor);
    // Runs after the handler so that the view follows a cursor this event has moved. The early
    // returns in the desktop handler still come back to this line.
    editor->UpdateScrollOffsetIfNeeded();
}

String* GUI::PasswordDisplayText(String* password, char16_t maskChar)
{
    // Other events get the real text back, so the mask cannot take its place while a key is
    // handled. On a repaint, "abc" with the mask '*' gives "***".
    const EventType type = TextFieldEvent()->get_type();
    if (type != EventType::Repaint && type != EventType::MouseDown)
        return password;
    const std::int32_t length = ScriptNullCheck(password)->get_Length();
    String* masked = ScriptStringAllocate(length);
    for (std::int32_t i = 0; i < length; ++i)
        masked->GetChars()[i] = maskChar;
    return masked;
}

void GUI::HandleTouchTextFieldEvent(Rect position, std::int32_t id, GUIContent* content,
                                    bool multiline, std::int32_t maxLength, GUIStyle* style,
                                    String* secureText, char16_t maskChar, TextFieldEditor* editor)
{
    Event* event = TextFieldEvent();
    switch (event->get_type())
    {
    case EventType::Repaint:
    {
        // While a keyboard is attached, its text replaces the content on each repaint, before the
        // length limit is applied.
        if (TouchScreenKeyboard* keyboard = editor->screenKeyboard)
        {
            content->set_text(keyboard->get_text());
            CutToMaxLength(content, maxLength);
            if (keyboard->get_done())
            {
                // Without the reference, later repaints leave the content alone. The changed flag
                // is raised here, at the end of the input, and not for each letter typed.
                editor->screenKeyboard = nullptr;
                set_changed(true);
            }
        }
        // The mask sits in the content just for the Draw call; if the saved text were not put
        // back, the caller would receive the mask as the password.
        String* saved = content->get_text();
        if (secureText != nullptr)
            content->set_text(PasswordDisplayText(saved, maskChar));
        ScriptNullCheck(style)->Draw(position, content, id, false);
        content->set_text(saved);
        break;
    }
    case EventType::MouseDown:
        if (!position.Contains(event->get_mousePosition()))
            break;
        GUIUtility::set_hotControl(id);
        // Here -1 stands for no field. The field tapped before loses its keyboard, or its next
        // repaint would go on copying that keyboard's text.
        if (hotTextField != -1 && hotTextField != id)
            EditorFor(hotTextField)->screenKeyboard = nullptr;
        hotTextField = id;
        if (GUIUtility::get_keyboardControl() != id)
            GUIUtility::set_keyboardControl(id);
        // A password field opens with secureText, another field with its content; the last
        // argument tells the keyboard which of the two it is.
        editor->screenKeyboard = TouchScreenKeyboard::Open(
            secureText != nullptr ? secureText : content->get_text(),
            TouchScreenKeyboardType::Default, true, multiline, secureText != nullptr);
        event->Use();
        break;
    default:
        break;
    }
}

void GUI::HandleDesktopTextFieldEvent(Rect position, std::int32_t id, GUIContent* content,
                                      bool multiline, std::int32_t maxLength, GUIStyle* style,
                                      String* secureText, char16_t maskChar,
                                      TextFieldEditor* editor)
{
    Event* event = TextFieldEvent();
    bool changed = false;
    switch (event->get_type())
    {
    case EventType::MouseDown:
    {
        if (!position.Contains(event->get_mousePosition()))
            break;
        GUIUtility::set_hotControl(id);
        GUIUtility::set_keyboardControl(id);
        // Set before the cursor moves: MoveCursorToPosition ends in DetectFocusChange, which would
        // otherwise treat this as new focus and replace the clicked position with OnFocus's
        // selection.
        editor->hasFocus = true;
        editor->MoveCursorToPosition(event->get_mousePosition());
        GUISettings* settings =
            ScriptNullCheck(ScriptNullCheck(static_cast<GUISkin*>(s_Skin))->get_settings());
        if (event->get_clickCount() == 2 && settings->get_doubleClickSelectsWord())
        {
            // The word is selected first because SetDragSelectsWholeUnits records the cursor, by
            // then at the word's end, as the start of the drag.
            editor->SelectCurrentWord();
            editor->SetDragSnapMode(DblClickSnapping::WORDS);
            editor->SetDragSelectsWholeUnits(true);
        }
        if (event->get_clickCount() == 3 && settings->get_tripleClickSelectsLine())
        {
            // Same order as for the word: the recorded drag start is the cursor after the
            // paragraph has been selected.
            editor->SelectCurrentParagraph();
            editor->SetDragSelectsWholeUnits(true);
            editor->SetDragSnapMode(DblClickSnapping::PARAGRAPHS);
        }
        event->Use();
        break;
    }
    case EventType::MouseUp:
        if (GUIUtility::get_hotControl() == id)
        {
            editor->SetDragSelectsWholeUnits(false);
            GUIUtility::set_hotControl(0);
            event->Use();
        }
        break;
    case EventType::MouseDrag:
        if (GUIUtility::get_hotControl() == id)
        {
            // With shift held, MoveCursorToPosition moves the select index and leaves the cursor;
            // without it, SelectToPosition moves the cursor and, in a plain drag, keeps the select
            // index.
            if (event->get_shift())
                editor->MoveCursorToPosition(event->get_mousePosition());
            else
                editor->SelectToPosition(event->get_mousePosition());
            event->Use();
        }
        break;
    case EventType::KeyDown:
    {
        if (GUIUtility::get_keyboardControl() != id)
            return;
        // A key from the editor's table counts as a change even when it just moves the cursor, and
        // its character is not inserted as well.
        if (editor->HandleKeyEvent(event))
        {
            event->Use();
            content->set_text(editor->content->get_text());
            changed = true;
            break;
        }
        const char16_t c = event->get_character();
        // Tab leaves the event unused and the text as it was. This return, like the others in this
        // case, also skips the text input flag below.
        if (event->get_keyCode() == KeyCode::Tab || c == u'\t')
            return;
        // Return does not enter a line feed in a single-line field unless alt is held.
        if (!multiline && c == u'\n' && !event->get_alt())
            return;
        GUIStyle* s = ScriptNullCheck(style);
        Font* font = s->get_font();
        if (!OrvixEngine::Object::op_Implicit(font))
            font = ScriptNullCheck(static_cast<GUISkin*>(s_Skin))->get_font();
        // A line feed is accepted without asking the font; other characters need a glyph in the
        // style's font or, failing that, the skin's.
        if (c == u'\n' || (OrvixEngine::Object::op_Implicit(font) && font->HasCharacter(c)))
        {
            editor->Insert(c);
            changed = true;
        }
        else if (c == u'\0')
        {
            // A key event without a character can belong to an input method. The selection is
            // removed then, since the composed text is drawn in its place.
            if (!String::IsNullOrEmpty(Input::get_compositionString()))
            {
                editor->ReplaceSelection(String::get_Empty());
                changed = true;
            }
            event->Use();
        }
        break;
    }
    case EventType::Repaint:
    {
        // A password is drawn masked here too; the mask keeps its length,
        // so cursor and selection stay where they are.
        String* shown = secureText != nullptr ? PasswordDisplayText(content->get_text(), maskChar)
                                              : content->get_text();
        if (GUIUtility::get_keyboardControl() != id)
        {
            String* saved = content->get_text();
            content->set_text(shown);
            ScriptNullCheck(style)->Draw(position, content, id, false);
            content->set_text(saved);
        }
        else
        {
            editor->DrawEditedText(shown);
        }
        break;
    }
    default:
        break;
    }
    if (GUIUtility::get_keyboardControl() == id)
        GUIUtility::set_textFieldInput(true);
    if (changed)
    {
        set_changed(true);
        // The limit is applied to the caller's content and not to the editor, which is refilled
        // from the content passed to the next DoTextField call.
        content->set_text(editor->content->get_text());
        CutToMaxLength(content, maxLength);
        event->Use();
    }
}
} // namespace OrvixEngine
