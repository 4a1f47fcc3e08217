// OrvixEngine.UI.PointerEventInfo.
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
namespace
{
// Holds the parts of a pointer record that do more than read or write one field, and registers the
// record with the script runtime. Writing the press target also keeps the one before it. The two
// cameras are not stored: each call works them out from the current or the press hit, so they
// follow whatever hit was last written. A hit without a raycaster is accepted and gives a null
// camera.
OrvixEngine::Camera* ViewCameraOf(const RaycastEntry& entry)
{
    if (OrvixEngine::Object::op_Equality(entry.raycaster, nullptr))
        return nullptr;
    return entry.raycaster->get_viewCamera();
}
} // namespace

// A new record describes the left mouse button: pointerNumber -1 is that button's pointer and
// agrees with button. Whoever uses the record for another mouse button has to change both, as
// neither setter updates the other.
void PointerEventInfo::Ctor(EventSystem* eventSystem)
{
    BaseEventInfo::Ctor(eventSystem);
    hoverChain = ScriptNew<ObjectList>();
    pointerNumber = -1;
    applyDragThreshold = true;
    button = PointerButton::Left;
}

// The equality test protects the history. Starting from null, writing A makes the press target A;
// writing null at the release moves A to previousPressTarget. A second null returns early, so A
// stays there; without the test it would be overwritten with null.
void PointerEventInfo::set_pressTarget(OrvixEngine::GameObject* value)
{
    if (OrvixEngine::Object::op_Equality(pressTarget, value))
        return;
    set_previousPressTarget(pressTarget);
    pressTarget = value;
}

OrvixEngine::Camera* PointerEventInfo::get_hoverCamera()
{
    return ViewCameraOf(pointerCurrentRaycast);
}

OrvixEngine::Camera* PointerEventInfo::get_pressCamera()
{
    return ViewCameraOf(pointerPressRaycast);
}

// A summary for debugging, not the full state: hoverChain, pointerNumber, button and the press
// timing are left out. The text is built in three parts and joined at the end, so a new line
// belongs in the part that fits it.
System::String* PointerEventInfo::ToString_Impl()
{
    using System::String;
    String* state =
        String::Concat("Position: ", position.ToString_Impl(), "\nDelta: ", delta.ToString_Impl(),
                       "\nClick pending: ", clickPending, "\nHover target: ", hoverTarget);
    String* targets = String::Concat(
        "\nPress target: ", pressTarget, "\nPrevious press target: ", previousPressTarget,
        "\nDrag target: ", dragTarget, "\nApply drag threshold: ", applyDragThreshold);
    String* hits = String::Concat("\nCurrent raycast:\n", pointerCurrentRaycast.ToString_Impl(),
                                  "\nPress raycast:\n", pointerPressRaycast.ToString_Impl());
    return String::Concat(state, targets, hits);
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::PointerEventInfo;

constexpr const char* kWorldPositionDeprecation =
    "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition";
constexpr const char* kWorldNormalDeprecation =
    "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal";

// The false makes use of the member a compiler warning, not an error, so scripts that still name
// it keep building. The same factory serves the field and its getter.
System::Object* WorldPositionDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(ScriptStringNew(kWorldPositionDeprecation), false);
}

System::Object* WorldNormalDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(ScriptStringNew(kWorldNormalDeprecation), false);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::PointerEventInfo, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::BaseEventInfo>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(pressTarget, hoverChain, hoverTarget, previousPressTarget, rawPressTarget,
                         dragTarget, pointerCurrentRaycast, pointerPressRaycast, clickPending,
                         pointerNumber, position, delta, pressPoint);
    builder.Field("worldPosition", &PointerEventInfo::worldPosition, kScriptFieldPrivate)
        .Attribute<System::ObsoleteAttribute>(&WorldPositionDeprecation);
    builder.Field("worldNormal", &PointerEventInfo::worldNormal, kScriptFieldPrivate)
        .Attribute<System::ObsoleteAttribute>(&WorldNormalDeprecation);
    ORVIX_PRIVATE_FIELDS(lastPressTime, pressStreak, scrollAmount, applyDragThreshold, isDragging,
                         button);
    ORVIX_CONSTRUCTOR(OrvixEngine::UI::EventSystem*);
    ORVIX_METHODS(get_pressTarget, set_pressTarget, get_hoverChain, set_hoverChain, get_hoverTarget,
                  set_hoverTarget, get_previousPressTarget);
    // Registered apart from the other accessors because it is private to scripts. A script able to
    // call it could set a previous target that set_pressTarget never held.
    builder.Method<&PointerEventInfo::set_previousPressTarget>("set_previousPressTarget",
                                                               kScriptMethodPrivate);
    ORVIX_METHODS(get_rawPressTarget, set_rawPressTarget, get_dragTarget, set_dragTarget,
                  get_pointerCurrentRaycast, set_pointerCurrentRaycast, get_pointerPressRaycast,
                  set_pointerPressRaycast, get_clickPending, set_clickPending, get_pointerNumber,
                  set_pointerNumber, get_position, set_position, get_delta, set_delta,
                  get_pressPoint, set_pressPoint);
    // Only the getters of the two deprecated vectors carry the attribute; their setters are
    // registered without it.
    builder.Method<&PointerEventInfo::get_worldPosition>("get_worldPosition")
        .Attribute<System::ObsoleteAttribute>(&WorldPositionDeprecation);
    builder.Method<&PointerEventInfo::set_worldPosition>("set_worldPosition");
    builder.Method<&PointerEventInfo::get_worldNormal>("get_worldNormal")
        .Attribute<System::ObsoleteAttribute>(&WorldNormalDeprecation);
    builder.Method<&PointerEventInfo::set_worldNormal>("set_worldNormal");
    ORVIX_METHODS(get_lastPressTime, set_lastPressTime, get_pressStreak, set_pressStreak,
                  get_scrollAmount, set_scrollAmount, get_applyDragThreshold,
                  set_applyDragThreshold, get_isDragging, set_isDragging, get_button, set_button,
                  IsMoving, IsScrolling, get_hoverCamera, get_pressCamera);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
