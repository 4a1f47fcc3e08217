// Press feedback that also tints: every UI graphic of the target and its
// children turns white while pressed and takes the race controller's
// currency colour again at the release or leave. Graphics of exactly
// `keepColour` keep their colour. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PressFeedback.h"
#include "Scripts/OrvixEngine/Color.h"

namespace Kelvandor
{
struct TintPressFeedback : PressFeedback
{
    // The second currency's colour instead of the first's.
    bool useSecondaryColour;
    OrvixEngine::Color32 keepColour;

    void Ctor();
    void RememberRestPosition_Impl() { PressFeedback::RememberRestPosition_Impl(); }
    void OnPointerPressed_Impl(PointerEventInfo* eventInfo);
    void OnPointerReleased_Impl(PointerEventInfo* eventInfo);
    void OnPointerExited_Impl(PointerEventInfo* eventInfo);

private:
    void Tint(OrvixEngine::Color colour);
    OrvixEngine::Color RestColour();
};
} // namespace Kelvandor
