#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"

namespace OrvixEngine::UI
{
void FlipForDirection(OrvixEngine::RectTransform* rect, BarDirection before, BarDirection after)
{
    if (AxisOf(before) != AxisOf(after))
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    if (IsReversed(before) != IsReversed(after))
        RectTransformUtility::FlipLayoutOnAxis(rect, AxisOf(after), true, true);
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::BarDirection, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(LeftToRight, RightToLeft, BottomToTop, TopToBottom);
}
} // namespace
