// OrvixEngine.UI.BaseEventInfo and AxisEventInfo, and the two enumerations.
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
// Gives event records their view of the event system that made them, and registers the records and
// their two enumerations with the script runtime. A record stores no selection or module of its
// own: each read goes to the owner at the time of the call, so the answer can change while one
// event is being handled. Writing the selection takes the same way and hands the record itself
// along as the event to send.
InputModuleBase* BaseEventInfo::get_activeModule()
{
    return ScriptNullCheck(owner)->get_activeModule();
}

OrvixEngine::GameObject* BaseEventInfo::get_selectedObject()
{
    return ScriptNullCheck(owner)->get_selectedObject();
}

void BaseEventInfo::set_selectedObject(OrvixEngine::GameObject* value)
{
    ScriptNullCheck(owner)->SetSelectedObject(value, this);
}

void AxisEventInfo::Ctor(EventSystem* eventSystem)
{
    BaseEventInfo::Ctor(eventSystem);
    moveAmount = Vector2{0.0f, 0.0f};
    // None is 4, not 0, so it has to be written here; a direction left at zero would read as Left.
    direction = NavigationDirection::None;
}
} // namespace OrvixEngine::UI

namespace
{
constexpr const char* kImage = "OrvixEngine.UI.dll";
constexpr const char* kNamespace = "OrvixEngine.UI";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::PointerButton, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Left, Right, Middle);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::NavigationDirection, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Left, Up, Right, Down, None);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::BaseEventInfo, kImage, kNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(owner, consumed);
    ORVIX_CONSTRUCTOR(OrvixEngine::UI::EventSystem*);
    ORVIX_METHODS(ClearConsumed, Consume, get_consumed, get_activeModule, get_selectedObject,
                  set_selectedObject);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::AxisEventInfo, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::UI::BaseEventInfo>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(moveAmount, direction);
    ORVIX_CONSTRUCTOR(OrvixEngine::UI::EventSystem*);
    ORVIX_METHODS(get_moveAmount, set_moveAmount, get_direction, set_direction);
}
} // namespace
