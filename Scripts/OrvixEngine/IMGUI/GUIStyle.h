// OrvixEngine.GUIStyle and GUIStyleState: handles on the native style
// records. A style owns its record (binding Init or InitCopy, freed by
// Cleanup when finalised, on the finaliser thread); the state and offset
// handles it hands out point into that record and keep the style alive.
// Drawing and measuring are native; this layer packs their arguments and
// applies the cursor flash and keyboard-focus rules. Script fields of these
// types serialize the native record. Main thread, but for the finalisers.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectOffset.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Font;
struct GUIContent;
struct Texture2D;
struct GUIStyle;

enum class ImagePosition : std::int32_t
{
    ImageLeft = 0,
    ImageAbove = 1,
    ImageOnly = 2,
    TextOnly = 3,
};

struct GUIStyleState : System::Object
{
    void* m_Ptr;
    GUIStyle* m_SourceStyle;
    Texture2D* m_Background;

    // A standalone state with a record of its own.
    void Ctor();
    // A state inside the owner's record; caches its background.
    void Ctor(GUIStyle* sourceStyle, void* source);
    void Finalize_Impl();

    Texture2D* get_background() { return m_Background; }
    void set_background(Texture2D* value);
    Color get_textColor();
    void set_textColor(Color value);
};

struct GUIStyle : System::Object
{
    void* m_Ptr;
    GUIStyleState* m_Normal;
    RectOffset* m_Padding;
    RectOffset* m_Margin;

    static inline ScriptStatic<bool, GUIStyle> keyboardFocusVisible;
    static inline ScriptStatic<GUIStyle*, GUIStyle> s_None;
    static void StaticCtor() { keyboardFocusVisible = true; }

    // A style with the default values.
    void Ctor();
    // A member-wise copy of other's record; no cached handle is shared.
    void Ctor(GUIStyle* other);
    void Finalize_Impl();

    // The shared empty style, made on first use.
    static GUIStyle* get_none();
    static void SetDefaultFont(Font* font);

    GUIStyleState* get_normal();
    // Copies value's contents into this style's state; null raises
    // NullReferenceException.
    void set_normal(GUIStyleState* value);
    RectOffset* get_margin();
    RectOffset* get_padding();
    void set_padding(RectOffset* value);

    System::String* get_name();
    void set_name(System::String* value);
    Font* get_font();
    ImagePosition get_imagePosition();
    void set_alignment(std::int32_t value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    void set_Internal_clipOffset(Vector2 value);
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    void set_fontSize(std::int32_t value);
    void set_fontStyle(std::int32_t value);
    // The native line height, halves rounded to even.
    float get_lineHeight();
    bool get_heightDependsOnWidth();

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus);
    void Draw(Rect position, GUIContent* content, std::int32_t controlID);
    // A null content is logged as an error and draws nothing.
    void Draw(Rect position, GUIContent* content, std::int32_t controlID, bool on);
    // Repaint only; the colour follows the cursor flash rule.
    void DrawCursor(Rect position, GUIContent* content, std::int32_t controlID,
                    std::int32_t characterIndex);
    void DrawWithTextSelection(Rect position, GUIContent* content, std::int32_t controlID,
                               std::int32_t firstSelectedCharacter,
                               std::int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    void DrawWithTextSelection(Rect position, GUIContent* content, std::int32_t controlID,
                               std::int32_t firstSelectedCharacter,
                               std::int32_t lastSelectedCharacter);
    // The cursor colour at time now, from the flash speed, the time of the
    // last press and the settings' colour: shown in the first half of each
    // period, always at speed 0, else transparent.
    static Color CursorColorAt(float now, float offset, float speed, Color shown);

    Vector2 GetCursorPixelPosition(Rect position, GUIContent* content,
                                   std::int32_t cursorStringIndex);
    std::int32_t GetCursorStringIndex(Rect position, GUIContent* content,
                                      Vector2 cursorPixelPosition);
    Vector2 CalcSize(GUIContent* content);
    float CalcHeight(GUIContent* content, float width);
    void CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth);

    // The current skin's style of that name; without a current skin an
    // error and the skin's error style.
    static GUIStyle* op_Implicit(System::String* str);
    System::String* ToString_Impl();
    // The serializer filled the record: the cached normal state's
    // background may have changed.
    void InternalOnAfterDeserialize();
};
} // namespace OrvixEngine
