// OrvixEngine.UI.UIComponentBase: the base of the UI's script components
// (the event system, input modules, raycasters and the controls). Its hooks
// carry the names of the engine messages, so a subclass overrides the ones
// it needs and calls the base; the engine finds them by name. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine::UI
{
struct UIComponentBase : OrvixEngine::MonoBehaviour
{
    void Ctor() {}

    ORVIX_VIRTUAL(Awake) void Awake_Impl() {}
    ORVIX_VIRTUAL(OnEnable) void OnEnable_Impl() {}
    ORVIX_VIRTUAL(Start) void Start_Impl() {}
    ORVIX_VIRTUAL(OnDisable) void OnDisable_Impl() {}
    ORVIX_VIRTUAL(OnDestroy) void OnDestroy_Impl() {}
    // Enabled, on a game object active in the hierarchy.
    ORVIX_VIRTUAL(IsActiveComponent) bool IsActiveComponent_Impl()
    {
        return get_isActiveAndEnabled();
    }
    ORVIX_VIRTUAL(OnRectTransformDimensionsChange) void OnRectTransformDimensionsChange_Impl() {}
    ORVIX_VIRTUAL(OnBeforeTransformParentChanged) void OnBeforeTransformParentChanged_Impl() {}
    ORVIX_VIRTUAL(OnTransformParentChanged) void OnTransformParentChanged_Impl() {}
    ORVIX_VIRTUAL(OnDidApplyAnimationProperties) void OnDidApplyAnimationProperties_Impl() {}
    ORVIX_VIRTUAL(OnCanvasGroupChanged) void OnCanvasGroupChanged_Impl() {}
    ORVIX_VIRTUAL(OnCanvasHierarchyChanged) void OnCanvasHierarchyChanged_Impl() {}

    // The native object is gone (the component compares equal to null).
    bool WasDestroyed() { return OrvixEngine::Object::op_Equality(this, nullptr); }
};
} // namespace OrvixEngine::UI
