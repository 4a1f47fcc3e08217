// OrvixEngine.GUILayout: the option makers and registration.
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"

namespace OrvixEngine
{
namespace
{
LayoutOption* FloatOption(std::int32_t kind, float value)
{
    return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
}

LayoutOption* IntOption(std::int32_t kind, std::int32_t value)
{
    return ScriptNew<LayoutOption>(kind, ScriptBoxValue(value));
}
} // namespace

LayoutOption* GUILayout::Width(float width)
{
    return FloatOption(LayoutOption::kFixedWidth, width);
}

LayoutOption* GUILayout::Height(float height)
{
    return FloatOption(LayoutOption::kFixedHeight, height);
}

LayoutOption* GUILayout::MinWidth(float minWidth)
{
    return FloatOption(LayoutOption::kMinWidth, minWidth);
}

LayoutOption* GUILayout::MaxWidth(float maxWidth)
{
    return FloatOption(LayoutOption::kMaxWidth, maxWidth);
}

LayoutOption* GUILayout::MinHeight(float minHeight)
{
    return FloatOption(LayoutOption::kMinHeight, minHeight);
}

LayoutOption* GUILayout::ExpandWidth(bool expand)
{
    return IntOption(LayoutOption::kStretchWidth, expand ? 1 : 0);
}

LayoutOption* GUILayout::ExpandHeight(bool expand)
{
    return IntOption(LayoutOption::kStretchHeight, expand ? 1 : 0);
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayout, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(Width, Height, MinWidth, MaxWidth, MinHeight, ExpandWidth, ExpandHeight);
}
} // namespace
