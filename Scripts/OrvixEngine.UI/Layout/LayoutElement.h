// OrvixEngine.UI.LayoutElement (menu "Layout/Layout Element"): sizes a rect
// reports to its layout group regardless of its other items (priority 1),
// and the switch that takes the rect out of its group's layout. A size of -1
// reports nothing. Any change marks the layout root above it for rebuild.
// Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct LayoutElement : UIComponentBase
{
    bool excludeFromLayout;
    float minWidth;
    float minHeight;
    float preferredWidth;
    float preferredHeight;
    float flexibleWidth;
    float flexibleHeight;

    void Ctor();

    bool get_excludeFromLayout() { return excludeFromLayout; }
    void set_excludeFromLayout(bool value);
    // ILayoutItem: the sizes are stored, so there is nothing to calculate.
    void CalculateHorizontalInput() {}
    void CalculateVerticalInput() {}
    float get_minWidth() { return minWidth; }
    void set_minWidth(float value);
    float get_minHeight() { return minHeight; }
    void set_minHeight(float value);
    float get_preferredWidth() { return preferredWidth; }
    void set_preferredWidth(float value);
    float get_preferredHeight() { return preferredHeight; }
    void set_preferredHeight(float value);
    float get_flexibleWidth() { return flexibleWidth; }
    void set_flexibleWidth(float value);
    float get_flexibleHeight() { return flexibleHeight; }
    void set_flexibleHeight(float value);
    std::int32_t get_layoutPriority() { return 1; }

    void OnEnable_Impl();
    void OnTransformParentChanged_Impl();
    void OnDisable_Impl();
    void OnDidApplyAnimationProperties_Impl();
    void OnBeforeTransformParentChanged_Impl();

    // While active: the layout root above this rect is queued.
    void SetDirty();
};
} // namespace OrvixEngine::UI
