/*
 * Keeps one bool in step with three event callbacks, so other code can read it without asking the
 * event system. The receiver interfaces named in the registration at the end are what declare the
 * class a target for these events.
 */
#include "Scripts/Game/Screens/SelectionFlag.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
void SelectionFlag::OnSelected(OrvixEngine::UI::BaseEventInfo* eventInfo)
{
    // Runs before the flag is set: if the null check fails, selected keeps its old value.
    OrvixEngine::Debug::Log(
        System::String::Concat("Selected: ", ScriptNullCheck(eventInfo)->get_selectedObject()));
    selected = true;
}

void SelectionFlag::OnDeselected(OrvixEngine::UI::BaseEventInfo*)
{
    selected = false;
}

void SelectionFlag::OnPointerExited(OrvixEngine::UI::PointerEventInfo*)
{
    // Nothing in this class but OnSelected sets the flag again.
    selected = false;
}

namespace
{
ORVIX_SCRIPT_CLASS(SelectionFlag, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<OrvixEngine::UI::ISelectedReceiver>();
    builder.Interface<OrvixEngine::UI::IDeselectedReceiver>();
    builder.Interface<OrvixEngine::UI::IPointerExitedReceiver>();
    ORVIX_FIELDS(selected);
    ORVIX_METHODS(OnSelected, OnDeselected, OnPointerExited);
}
} // namespace
} // namespace Kelvandor
