// OrvixEngine.GUILayout: the controls of the managed GUI without explicit
// rectangles, placed by the automatic layout, and the layout options. Each
// option maker returns a new option. Main thread, inside OnGUI.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIContent;
struct GUIStyle;
struct LayoutOption;
struct Texture;

struct GUILayout : System::Object
{
    using Options = ScriptArray<LayoutOption*>*;

    static void Label(System::String* text, Options options);
    static void Label(System::String* text, GUIStyle* style, Options options);
    static void DoLabel(GUIContent* content, GUIStyle* style, Options options);
    static void Box(Texture* image, Options options);
    static void Box(System::String* text, GUIStyle* style, Options options);
    static void DoBox(GUIContent* content, GUIStyle* style, Options options);
    static bool Button(System::String* text, Options options);
    static bool Button(System::String* text, GUIStyle* style, Options options);
    static bool DoButton(GUIContent* content, GUIStyle* style, Options options);
    static bool Toggle(bool value, System::String* text, Options options);
    static bool DoToggle(bool value, GUIContent* content, GUIStyle* style, Options options);
    // maxLength -1: no limit.
    static System::String* TextField(System::String* text, Options options);
    static System::String* TextField(System::String* text, std::int32_t maxLength, Options options);
    static System::String* TextField(System::String* text, GUIStyle* style, Options options);
    static System::String* TextArea(System::String* text, GUIStyle* style, Options options);
    // While the field has the keyboard, the text being composed is measured
    // with the text.
    static System::String* DoTextField(System::String* text, std::int32_t maxLength, bool multiline,
                                       GUIStyle* style, Options options);
    static std::int32_t Toolbar(std::int32_t selected, ScriptArray<System::String*>* texts,
                                GUIStyle* style, Options options);
    // Measured with the first, middle and last button styles in turn.
    static std::int32_t Toolbar(std::int32_t selected, ScriptArray<GUIContent*>* contents,
                                GUIStyle* style, Options options);
    static std::int32_t SelectionGrid(std::int32_t selected, ScriptArray<System::String*>* texts,
                                      std::int32_t xCount, Options options);
    static std::int32_t SelectionGrid(std::int32_t selected, ScriptArray<GUIContent*>* contents,
                                      std::int32_t xCount, GUIStyle* style, Options options);
    static float HorizontalSlider(float value, float leftValue, float rightValue, Options options);
    static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider,
                                  GUIStyle* thumb, Options options);
    // A gap along the current group, 0 across it.
    static void Space(float pixels);
    // Size 0 and weight 10000 along the current group.
    static void FlexibleSpace();

    static void BeginHorizontal(Options options);
    static void BeginHorizontal(GUIContent* content, GUIStyle* style, Options options);
    static void EndHorizontal();
    static void BeginVertical(Options options);
    static void BeginVertical(GUIContent* content, GUIStyle* style, Options options);
    static void EndVertical();
    // An area is laid out on its own at exactly screenRect.
    static void BeginArea(Rect screenRect);
    static void BeginArea(Rect screenRect, System::String* text, GUIStyle* style);
    static void BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style);
    // A used event leaves the area open.
    static void EndArea();
    static Vector2 BeginScrollView(Vector2 scrollPosition, Options options);
    static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal,
                                   bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                   GUIStyle* verticalScrollbar, GUIStyle* background,
                                   Options options);
    static void EndScrollView();
    static void EndScrollView(bool handleScrollWheel);

    static LayoutOption* Width(float width);
    static LayoutOption* Height(float height);
    static LayoutOption* MinWidth(float minWidth);
    static LayoutOption* MaxWidth(float maxWidth);
    static LayoutOption* MinHeight(float minHeight);
    // Weight 1 when expand, else 0.
    static LayoutOption* ExpandWidth(bool expand);
    static LayoutOption* ExpandHeight(bool expand);
};
} // namespace OrvixEngine
