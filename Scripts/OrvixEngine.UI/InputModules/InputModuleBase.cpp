// OrvixEngine.UI.InputModuleBase.
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace OrvixEngine::UI
{
void InputModuleBase::Ctor()
{
    UIComponentBase::Ctor();
    raycastCache = ScriptNew<EntryList>();
}

void InputModuleBase::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    ownerEventSystem = GetComponent<EventSystem>();
    ScriptNullCheck(ownerEventSystem)->RefreshModules();
}

void InputModuleBase::OnDisable_Impl()
{
    ScriptNullCheck(ownerEventSystem)->RefreshModules();
    UIComponentBase::OnDisable_Impl();
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::InputModuleBase, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_PRIVATE_FIELDS(raycastCache, axisEventCache, ownerEventSystem, baseEventCache);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_ABSTRACTS(Process);
    ORVIX_VIRTUALS(IsPointerOverEventTarget, WantsActivation, Deactivate, Activate, PollModule,
                   IsSupported);
    ORVIX_OVERRIDES(OnEnable, OnDisable);
}
} // namespace
