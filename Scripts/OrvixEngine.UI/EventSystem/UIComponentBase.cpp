// Registration of OrvixEngine.UI.UIComponentBase.
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::UIComponentBase, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    // Family access is protected in C#: the class is abstract, so its constructor is reached only
    // through a subclass.
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    // These hooks are registered as virtuals so that subclasses can override them; WasDestroyed is
    // not virtual and is listed apart.
    ORVIX_VIRTUALS(Awake, OnEnable, Start, OnDisable, OnDestroy, IsActiveComponent,
                   OnRectTransformDimensionsChange, OnBeforeTransformParentChanged,
                   OnTransformParentChanged, OnDidApplyAnimationProperties, OnCanvasGroupChanged,
                   OnCanvasHierarchyChanged);
    ORVIX_METHODS(WasDestroyed);
}
} // namespace
