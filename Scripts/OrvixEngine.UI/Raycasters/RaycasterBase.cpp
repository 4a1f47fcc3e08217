// OrvixEngine.UI.RaycasterBase.
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycasterRegistry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
// The base class is enabled first and the registry joined last; OnDisable_Impl undoes this in
// reverse, so the raycaster is listed only between the two base calls.
void RaycasterBase::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    RaycasterRegistry::Add(this);
}

void RaycasterBase::OnDisable_Impl()
{
    RaycasterRegistry::Remove(this);
    UIComponentBase::OnDisable_Impl();
}

// Describes the raycaster on four lines. Camera and priorities come through the virtual getters,
// so a subclass's overrides show up here without overriding this method.
System::String* RaycasterBase::ToString_Impl()
{
    return System::String::Concat(RaycastTargetLabel(), get_gameObject(),
                                  "\nCamera: ", get_viewCamera(),
                                  "\nSort order priority: ", get_sortOrderPriority(),
                                  "\nRender order priority: ", get_renderOrderPriority());
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::RaycasterBase, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    // The constructor is registered with family access, in keeping with the abstract type: only
    // subclasses call it.
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    // A concrete raycaster must override both of these.
    ORVIX_ABSTRACTS(Raycast, get_viewCamera);
    // Registered by hand instead of through ORVIX_VIRTUALS, so that the attribute can be attached
    // to the method.
    builder
        .VirtualMethod<&ORVIX_SELF::get_priority_Impl>("get_priority",
                                                       &ORVIX_SELF::s_Slotget_priority)
        .Attribute<System::ObsoleteAttribute>(
            +[]() -> System::Object*
            {
                // The false makes use of the member a compiler warning, not an error.
                return ScriptNew<System::ObsoleteAttribute>(
                    ORVIX_STR("Please use sortOrderPriority and renderOrderPriority"), false);
            });
    ORVIX_VIRTUALS(get_sortOrderPriority, get_renderOrderPriority);
    ORVIX_OVERRIDES(OnEnable, OnDisable, ToString);
}
} // namespace
