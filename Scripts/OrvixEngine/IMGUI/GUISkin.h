// OrvixEngine.GUISkin and GUISettings: the looks of the immediate-mode
// controls, a font, twenty style slots and extra named styles, with a
// case-ignoring table from style name to style that is rebuilt whenever the
// skin changes. One skin is current at a time; making it current hands its
// font to the native style code. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct Font;
struct GUIStyle;

struct GUISettings : System::Object
{
    bool m_DoubleClickSelectsWord;
    bool m_TripleClickSelectsLine;
    Color m_CursorColor;
    float m_CursorFlashSpeed;
    Color m_SelectionColor;

    void Ctor();

    bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
    bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
    Color get_cursorColor() { return m_CursorColor; }
    // The stored value when 0 or more (0: no blinking), else the platform's.
    float get_cursorFlashSpeed();
    Color get_selectionColor() { return m_SelectionColor; }
};

struct GUISkin : ScriptableObject
{
    using StyleTable = System::Collections::Generic::Dictionary<System::String*, GUIStyle*>;
    static constexpr int kSlotCount = 20;

    Font* m_Font;
    GUIStyle* m_box;
    GUIStyle* m_button;
    GUIStyle* m_toggle;
    GUIStyle* m_label;
    GUIStyle* m_textField;
    GUIStyle* m_textArea;
    GUIStyle* m_window;
    GUIStyle* m_horizontalSlider;
    GUIStyle* m_horizontalSliderThumb;
    GUIStyle* m_verticalSlider;
    GUIStyle* m_verticalSliderThumb;
    GUIStyle* m_horizontalScrollbar;
    GUIStyle* m_horizontalScrollbarThumb;
    GUIStyle* m_horizontalScrollbarLeftButton;
    GUIStyle* m_horizontalScrollbarRightButton;
    GUIStyle* m_verticalScrollbar;
    GUIStyle* m_verticalScrollbarThumb;
    GUIStyle* m_verticalScrollbarUpButton;
    GUIStyle* m_verticalScrollbarDownButton;
    GUIStyle* m_scrollView;
    ScriptArray<GUIStyle*>* m_CustomStyles;
    GUISettings* m_Settings;
    // Keyed case-blind (ordinal, upper-cased units). Not stored.
    StyleTable* m_Styles;

    static inline GUISkin* current;
    static inline GUIStyle* ms_Error;

    void Ctor();
    void OnEnable();
    // Logs a null custom-style array, then rebuilds the table.
    void Apply();
    void BuildStyleCache();

    // The error style: stretches vertically, red text. Made on first use.
    static GUIStyle* get_error();

    Font* get_font() { return m_Font; }
    void set_font(Font* value);
    GUIStyle* get_box() { return m_box; }
    void set_box(GUIStyle* value);
    GUIStyle* get_button() { return m_button; }
    void set_button(GUIStyle* value);
    GUIStyle* get_toggle() { return m_toggle; }
    void set_toggle(GUIStyle* value);
    GUIStyle* get_label() { return m_label; }
    void set_label(GUIStyle* value);
    GUIStyle* get_textField() { return m_textField; }
    void set_textField(GUIStyle* value);
    GUIStyle* get_textArea() { return m_textArea; }
    GUIStyle* get_window() { return m_window; }
    void set_window(GUIStyle* value);
    GUIStyle* get_horizontalSlider() { return m_horizontalSlider; }
    void set_horizontalSlider(GUIStyle* value);
    GUIStyle* get_horizontalSliderThumb() { return m_horizontalSliderThumb; }
    void set_horizontalSliderThumb(GUIStyle* value);
    GUIStyle* get_horizontalScrollbar() { return m_horizontalScrollbar; }
    GUIStyle* get_verticalScrollbar() { return m_verticalScrollbar; }
    GUIStyle* get_scrollView() { return m_scrollView; }
    ScriptArray<GUIStyle*>* get_customStyles() { return m_CustomStyles; }
    void set_customStyles(ScriptArray<GUIStyle*>* value);
    GUISettings* get_settings() { return m_Settings; }

    // The slot in field order (0 box ... 19 scrollView) and its built-in
    // name.
    GUIStyle*& Slot(int index);
    static const char* SlotName(int index);

    // The style registered under the name, ignoring case; null when none.
    // On a destroyed skin: an error and null.
    GUIStyle* FindStyle(System::String* styleName);
    // FindStyle, else a warning and the error style; never null.
    GUIStyle* GetStyle(System::String* styleName);
    // The table's styles, once each per name.
    ScriptArray<GUIStyle*>* GetStyles();
    void MakeCurrent();
};
} // namespace OrvixEngine
