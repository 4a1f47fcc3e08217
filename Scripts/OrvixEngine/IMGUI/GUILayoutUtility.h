// OrvixEngine.GUILayoutUtility: the layout caches of behaviours and windows
// and the passes that measure and place their trees. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine
{
struct GUIStyle;

struct GUILayoutUtility : System::Object
{
    // Entries of this style are spaces; made on first use.
    static inline ScriptStatic<GUIStyle*, GUILayoutUtility> s_SpaceStyle;
    static void StaticCtor() {}

    // Its stretch-width flag is cleared at every access.
    static GUIStyle* get_spaceStyle();
};
} // namespace OrvixEngine
