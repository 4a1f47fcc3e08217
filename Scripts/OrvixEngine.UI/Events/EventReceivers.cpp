/*
 * Registers the marker interface and one receiver interface for each kind of UI event with the
 * script runtime. The kinds come from the table in the header, so the registrations follow it
 * entry by entry.
 */
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"

namespace OrvixEngine::UI
{
constexpr const char* kReceiversImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::IUIEventReceiver, kReceiversImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.InterfaceType();
}

// For PointerClicked this registers IPointerClickedReceiver, extending the marker, with the single
// method OnPointerClicked. The macro takes three parameters because the table passes three to
// whatever it expands.
#define ORVIX_UI_REGISTER_RECEIVER(Kind, kind, Record)                                             \
    ORVIX_SCRIPT_CLASS(OrvixEngine::UI::I##Kind##Receiver, kReceiversImage, "OrvixEngine.UI")      \
    {                                                                                              \
        builder.Flags(kScriptTypeAttrPublic);                                                      \
        builder.Interface<IUIEventReceiver>();                                                     \
        ORVIX_INTERFACE_METHODS(On##Kind);                                                         \
    }
ORVIX_UI_EVENT_KINDS(ORVIX_UI_REGISTER_RECEIVER)
#undef ORVIX_UI_REGISTER_RECEIVER
} // namespace OrvixEngine::UI
