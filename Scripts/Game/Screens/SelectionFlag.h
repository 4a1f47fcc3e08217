// Remembers whether its element is the event system's selected one: set on
// select, cleared on deselect and when the pointer leaves. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine::UI
{
struct BaseEventInfo;
struct PointerEventInfo;
} // namespace OrvixEngine::UI

namespace Kelvandor
{
struct SelectionFlag : OrvixEngine::MonoBehaviour
{
    bool selected;

    // Logs the selected object.
    void OnSelected(OrvixEngine::UI::BaseEventInfo* eventInfo);
    void OnDeselected(OrvixEngine::UI::BaseEventInfo* eventInfo);
    void OnPointerExited(OrvixEngine::UI::PointerEventInfo* eventInfo);
};
} // namespace Kelvandor
