// The one layout option the GUI demos size their controls with.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayoutEntries.h"

namespace Kelvandor
{
// A fixed width; no option at all (the control's own width) for 0 or less.
inline OrvixEngine::GUILayout::Options GuiWidthOption(float width)
{
    if (width <= 0.0f)
        return nullptr;
    auto* options = ScriptArrayNew<OrvixEngine::LayoutOption*>(1);
    options->At(0) = OrvixEngine::GUILayout::Width(width);
    return options;
}
} // namespace Kelvandor
