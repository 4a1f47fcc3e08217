// A drop-down choice control for a behaviour's OnGUI: closed, a button-like
// label; a press inside opens a one-column list of every choice over the
// same rectangle, 20 pixels a row; the next release confirms, calls the
// callback (before the list updates the selected index) and closes. The
// open flag and the index are the caller's, by reference. Main thread, in
// GUI event processing.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIContent;
struct GUIStyle;
} // namespace OrvixEngine

namespace Kelvandor
{
struct ListPopupCallback : ScriptDelegate<void()>
{
};

struct ListPopup : System::Object
{
    static constexpr float kRowHeight = 20.0f;

    // One hint for every list control's ID.
    static inline ScriptStatic<std::int32_t, ListPopup> controlHint;

    static void StaticCtor();

    // True in the event in which a choice was confirmed.
    static bool Show(OrvixEngine::Rect position, bool& showList, std::int32_t& listEntry,
                     OrvixEngine::GUIContent* buttonContent, ScriptArray<System::Object*>* list,
                     OrvixEngine::GUIStyle* buttonStyle, OrvixEngine::GUIStyle* boxStyle,
                     OrvixEngine::GUIStyle* listStyle, ListPopupCallback* callback);
    // The button and box styles from the current skin by name.
    static bool ShowWithSkinStyles(OrvixEngine::Rect position, bool& showList,
                                   std::int32_t& listEntry, OrvixEngine::GUIContent* buttonContent,
                                   ScriptArray<System::Object*>* list,
                                   OrvixEngine::GUIStyle* listStyle, ListPopupCallback* callback);
};
} // namespace Kelvandor
