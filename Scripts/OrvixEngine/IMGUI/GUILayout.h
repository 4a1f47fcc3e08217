// OrvixEngine.GUILayout: the controls of the managed GUI without explicit
// rectangles, placed by the automatic layout, and the layout options. Each
// option maker returns a new option. Main thread, inside OnGUI.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct LayoutOption;

struct GUILayout : System::Object
{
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
