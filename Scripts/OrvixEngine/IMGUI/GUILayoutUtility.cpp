// OrvixEngine.GUILayoutUtility: the space style and registration.
#include "Scripts/OrvixEngine/IMGUI/GUILayoutUtility.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"

namespace OrvixEngine
{
GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (s_SpaceStyle == nullptr)
        s_SpaceStyle = ScriptNew<GUIStyle>();
    GUIStyle* space = s_SpaceStyle;
    space->set_stretchWidth(false);
    return space;
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayoutUtility, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(s_SpaceStyle);
    ORVIX_METHODS(get_spaceStyle);
}
} // namespace
