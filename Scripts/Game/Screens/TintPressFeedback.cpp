/*
 * Each pointer handler runs the base feedback first and then, if the control is usable, recolours
 * the target's graphics. Press passes white to Tint, while release and exit both pass RestColour.
 * Nothing is stored about the colours before the press, so the rest colour is read afresh from the
 * race controller each time.
 */
#include "Scripts/Game/Screens/TintPressFeedback.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/RectTransform.h"

namespace Kelvandor
{
using OrvixEngine::Color;

void TintPressFeedback::Ctor()
{
    PressFeedback::Ctor();
    keepColour = OrvixEngine::Color32{19, 19, 19, 255};
}

void TintPressFeedback::Tint(Color colour)
{
    // Converted once to the float form that graphics use, so the comparison below is between like
    // values; a channel of 19 becomes 19/255, about 0.075.
    const Color keep = OrvixEngine::Color32::ToColor(keepColour);
    ScriptArray<OrvixEngine::UI::Graphic*>* graphics =
        ScriptNullCheck(target)->GetComponentsInChildren<OrvixEngine::UI::Graphic>();
    for (std::int32_t i = 0; i < graphics->Length(); ++i)
    {
        OrvixEngine::UI::Graphic* graphic = graphics->AtUnchecked(i);
        if (graphic->get_color() != keep)
            graphic->set_color(colour);
    }
}

Color TintPressFeedback::RestColour()
{
    // Release and exit need a live race controller here, while the press tint does not.
    RaceController* controller = ScriptNullCheck(RaceContext::raceController.Get());
    return useSecondaryColour ? controller->highlightColour : controller->lockedColour;
}

void TintPressFeedback::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    PressFeedback::OnPointerPressed_Impl(eventInfo);
    if (IsUsable())
        Tint(Color{1.0f, 1.0f, 1.0f, 1.0f});
}

void TintPressFeedback::OnPointerReleased_Impl(PointerEventInfo* eventInfo)
{
    PressFeedback::OnPointerReleased_Impl(eventInfo);
    if (IsUsable())
        Tint(RestColour());
}

void TintPressFeedback::OnPointerExited_Impl(PointerEventInfo* eventInfo)
{
    PressFeedback::OnPointerExited_Impl(eventInfo);
    if (IsUsable())
        Tint(RestColour());
}

namespace
{
ORVIX_SCRIPT_CLASS(TintPressFeedback, kGameImage, kGameNamespace)
{
    builder.Parent<PressFeedback>();
    ORVIX_FIELDS(useSecondaryColour, keepColour);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(RememberRestPosition, OnPointerPressed, OnPointerReleased, OnPointerExited);
}
} // namespace
} // namespace Kelvandor
