// OrvixEngine.GUI, GUIUtility and GUIClip: the static classes scripts call
// from OnGUI. GUI holds the skin and runs the basic controls at explicit
// rectangles; GUIUtility opens and closes every GUI pass for the native
// dispatcher and keeps per-control state objects; GUIClip wraps the clip
// stack. What a control keeps between events lives natively (hot control,
// IDs, changed flag); the managed side decides per event type. Every
// guarded call outside OnGUI raises ArgumentException before it touches
// native state. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GUILayoutStack.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIContent;
struct GUISkin;
struct GUIStyle;
struct Material;
struct Texture;
struct TextFieldEditor;

enum class FocusType : std::int32_t
{
    None = 0,
    Keyboard = 1,
    Passive = 2,
};

enum class ScaleMode : std::int32_t
{
    StretchToFill = 0,
    ScaleAndCrop = 1,
    ScaleToFit = 2,
};

// Thrown by a script to leave its GUI callback at once; the pass ends
// quietly.
struct AbortGUIException : System::Exception
{
    void Ctor() { System::Exception::Ctor(); }
};

// Objects that controls keep by control ID, for the rest of the process.
struct GUIControlStateCache : System::Object
{
    using Table = System::Collections::Generic::Dictionary<std::int32_t, System::Object*>;
    static inline ScriptStatic<Table*, GUIControlStateCache> s_StateCache;
    static void StaticCtor() { s_StateCache = ScriptNew<Table>(10); }

    // The object kept for the ID when its exact type is t; else a new one
    // made with t's parameterless constructor, replacing the old.
    static System::Object* FindOrCreate(System::Type* t, std::int32_t controlID);
    // MissingMethodException without a parameterless constructor.
    static System::Object* NewWithParameterlessConstructor(ScriptClass* klass);
};

// What a scroll view keeps by control ID between its events.
struct ScrollViewState : System::Object
{
    Rect position;
    Rect visibleRect;
    Rect viewRect;
    Vector2 scrollPosition;
    // The wheel moved scrollPosition: the next BeginScrollView of this ID
    // takes it instead of the caller's.
    bool apply;

    void Ctor() {}
};

struct GUIUtility : System::Object
{
    static inline std::int32_t s_SkinMode;
    static inline std::int32_t s_OriginalID;

    static void RequireOnGUI();

    static void BeginGUI(std::int32_t skinMode, std::int32_t instanceID, std::int32_t useGUILayout);
    static void EndGUI(std::int32_t layoutType);
    static bool EndGUIFromException(System::Exception* exception);
    static System::Object* StateObjectFor(System::Type* t, std::int32_t controlID);

    static std::int32_t get_hotControl();
    static void set_hotControl(std::int32_t value);
    static std::int32_t get_keyboardControl();
    static void set_keyboardControl(std::int32_t value);
    static bool get_mouseUsed();
    static void set_mouseUsed(bool value);
    static void set_textFieldInput(bool value);
    static System::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(System::String* value);
    // Hint 0.
    static std::int32_t GetControlID(FocusType focus);
    static std::int32_t GetControlID(std::int32_t hint, FocusType focus);
    static std::int32_t GetControlID(std::int32_t hint, FocusType focus, Rect position);

    static float Internal_GetPixelsPerPoint();
    static std::int32_t Internal_GetNextControlID2(std::int32_t hint, FocusType focus,
                                                   Rect position);
    static std::int32_t Internal_GetHotControl();
    static void Internal_SetHotControl(std::int32_t value);
    static GUISkin* Internal_GetDefaultSkin(std::int32_t skinMode);
    static void Internal_ExitGUI();
    static std::int32_t Internal_GetGUIDepth();
};

struct GUIClip : System::Object
{
    static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset);
    static void Pop();
};

struct GUI : System::Object
{
    struct WindowFunction : ScriptDelegate<void(std::int32_t)>
    {
    };

    static inline ScriptStatic<float, GUI> scrollStepSize;
    static inline ScriptStatic<std::int32_t, GUI> scrollControlID;
    static inline ScriptStatic<std::int32_t, GUI> hotTextField;
    static inline ScriptStatic<std::int32_t, GUI> boxHint;
    static inline ScriptStatic<std::int32_t, GUI> repeatButtonHint;
    static inline ScriptStatic<std::int32_t, GUI> toggleHint;
    static inline ScriptStatic<std::int32_t, GUI> buttonGridHint;
    static inline ScriptStatic<std::int32_t, GUI> sliderHint;
    static inline ScriptStatic<std::int32_t, GUI> groupHint;
    static inline ScriptStatic<std::int32_t, GUI> scrollViewHint;
    static inline ScriptStatic<GUISkin*, GUI> s_Skin;
    static inline ScriptStatic<GUILayoutStack*, GUI> scrollViewStates;
    static inline ScriptStatic<System::DateTime, GUI> nextScrollStepTime;
    static inline ScriptStatic<std::int32_t, GUI> scrollTroughSide;
    static void StaticCtor();

    // Guarded. A dead or null skin installs the default skin.
    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static Color get_color();
    static void set_color(Color value);
    static bool get_changed();
    static void set_changed(bool value);
    static bool get_enabled();
    static void set_enabled(bool value);
    static void set_tooltip(System::String* value);
    static Material* get_blendMaterial();
    static Material* get_blitMaterial();
    static bool get_usePageScrollbars();
    static void InternalRepaintEditorWindow();

    static void Label(Rect position, System::String* text);
    static void Label(Rect position, System::String* text, GUIStyle* style);
    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    static void Box(Rect position, System::String* text, GUIStyle* style);
    static void Box(Rect position, GUIContent* content, GUIStyle* style);
    static bool Button(Rect position, System::String* text);
    static bool Button(Rect position, GUIContent* content);
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    static bool Toggle(Rect position, bool value, System::String* text);
    static bool Toggle(Rect position, bool value, GUIContent* content, GUIStyle* style);
    static void DrawTexture(Rect position, Texture* image);
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode);
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend);
    static void DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend,
                            float imageAspect);
    static bool DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style,
                               FocusType focusType);
    static void BeginGroup(Rect position, GUIContent* content, GUIStyle* style);
    static void EndGroup();
    static Rect ModalWindow(std::int32_t id, Rect clientRect, WindowFunction* func,
                            System::String* text);
    static Rect ModalWindow(std::int32_t id, Rect clientRect, WindowFunction* func,
                            System::String* text, GUIStyle* style);

    // Button grids. Segment styles are found in the current skin by the
    // base style's name and a suffix; each falls back as it says.
    static std::int32_t Toolbar(Rect position, std::int32_t selected,
                                ScriptArray<GUIContent*>* contents, GUIStyle* style);
    static std::int32_t SelectionGrid(Rect position, std::int32_t selected,
                                      ScriptArray<System::String*>* texts, std::int32_t xCount,
                                      GUIStyle* style);
    static std::int32_t SelectionGrid(Rect position, std::int32_t selected,
                                      ScriptArray<GUIContent*>* contents, std::int32_t xCount,
                                      GUIStyle* style);
    static std::int32_t DoButtonGrid(Rect position, std::int32_t selected,
                                     ScriptArray<GUIContent*>* contents, std::int32_t xCount,
                                     GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle,
                                     GUIStyle* lastStyle);
    // Null style: the skin's button. mid falls back to style, first and
    // last to mid.
    static void FindStyles(GUIStyle*& style, GUIStyle*& first, GUIStyle*& mid, GUIStyle*& last,
                           System::String* firstSuffix, System::String* midSuffix,
                           System::String* lastSuffix);
    static float CalcTotalHorizSpacing(std::int32_t xCount, GUIStyle* firstStyle,
                                       GUIStyle* midStyle, GUIStyle* lastStyle);
    static ScriptArray<Rect>* CalcMouseRects(Rect position, std::int32_t count, std::int32_t xCount,
                                             float elemWidth, float elemHeight, GUIStyle* style,
                                             GUIStyle* firstStyle, GUIStyle* midStyle,
                                             GUIStyle* lastStyle);
    // The first rect holding the point; else -1, or with findNearest the
    // closest (the first of equal distances).
    static std::int32_t GetButtonGridMouseSelection(ScriptArray<Rect>* buttonRects,
                                                    Vector2 mousePos, bool findNearest);

    // Sliders and scroll bars.
    static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                                  GUIStyle* slider, GUIStyle* thumb);
    static float Slider(Rect position, float value, float size, float start, float end,
                        GUIStyle* slider, GUIStyle* thumb, bool horiz, std::int32_t id);
    static float HorizontalScrollbar(Rect position, float value, float size, float leftValue,
                                     float rightValue, GUIStyle* style);
    static float VerticalScrollbar(Rect position, float value, float size, float topValue,
                                   float bottomValue, GUIStyle* style);
    static float Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                          GUIStyle* slider, GUIStyle* thumb, GUIStyle* leftButton,
                          GUIStyle* rightButton, bool horiz);
    // Whether a held arrow steps now: at once, after 250 ms, then every
    // 30 ms; both arrows of a bar share its ID.
    static bool ScrollButtonStep(std::int32_t scrollerID, Rect rect, GUIStyle* style);

    // Scroll views.
    static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                   bool alwaysShowHorizontal, bool alwaysShowVertical,
                                   GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                                   GUIStyle* background);
    static void EndScrollView(bool handleScrollWheel);

    // Text fields. The content's text is both input and output; a negative
    // maxLength never cuts. secureText not null makes a password field.
    static void DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                            std::int32_t maxLength, GUIStyle* style);
    static void DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                            std::int32_t maxLength, GUIStyle* style, System::String* secureText);
    static void DoTextField(Rect position, std::int32_t id, GUIContent* content, bool multiline,
                            std::int32_t maxLength, GUIStyle* style, System::String* secureText,
                            char16_t maskChar);
    // One mask character per character on repaint and mouse down, else the
    // password itself.
    static System::String* PasswordDisplayText(System::String* password, char16_t maskChar);
    static void HandleTouchTextFieldEvent(Rect position, std::int32_t id, GUIContent* content,
                                          bool multiline, std::int32_t maxLength, GUIStyle* style,
                                          System::String* secureText, char16_t maskChar,
                                          TextFieldEditor* editor);
    static void HandleDesktopTextFieldEvent(Rect position, std::int32_t id, GUIContent* content,
                                            bool multiline, std::int32_t maxLength, GUIStyle* style,
                                            System::String* secureText, char16_t maskChar,
                                            TextFieldEditor* editor);

    // Run by the native window code once per window per event.
    static void CallWindowDelegate(WindowFunction* func, std::int32_t id, GUISkin* windowSkin,
                                   std::int32_t forceRect, float width, float height,
                                   GUIStyle* style);
};
} // namespace OrvixEngine
