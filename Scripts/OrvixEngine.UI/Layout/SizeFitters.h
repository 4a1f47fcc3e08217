// OrvixEngine.UI.ContentSizeFitter (menu "Layout/Content Size Fitter") sizes
// its own rect to the minimum or preferred size its layout items report,
// inside a layout rebuild; OrvixEngine.UI.AspectRatioFitter (menu
// "Layout/Aspect Ratio Fitter") keeps its own rect at a width:height ratio,
// at once whenever marked dirty or resized. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;
}

namespace OrvixEngine::UI
{
enum class SizeFit : std::int32_t
{
    Keep = 0,
    Minimum = 1,
    Preferred = 2,
};

enum class AspectFit : std::int32_t
{
    Off = 0,
    WidthDrivesHeight = 1,
    HeightDrivesWidth = 2,
    FitInParent = 3,
    CoverParent = 4,
};

struct ContentSizeFitter : UIComponentBase
{
    SizeFit m_HorizontalFit;
    SizeFit m_VerticalFit;
    OrvixEngine::RectTransform* m_Rect;

    void Ctor() {}

    SizeFit get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(SizeFit value);
    SizeFit get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(SizeFit value);
    OrvixEngine::RectTransform* get_rectTransform();

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnRectTransformDimensionsChange_Impl();

    // ISelfLayoutDriver.
    void ApplyHorizontalLayout();
    void ApplyVerticalLayout();

    // While active: the layout root above this rect is queued.
    void MarkDirty();
    void FitAlongAxis(std::int32_t axis);
};

struct AspectRatioFitter : UIComponentBase
{
    AspectFit m_AspectMode;
    float m_AspectRatio;
    OrvixEngine::RectTransform* m_Rect;
    // A ratio of 0 or less or not a number is reported once per fitter.
    bool m_BadRatioReported;

    void Ctor() { m_AspectRatio = 1.0f; }

    AspectFit get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(AspectFit value);
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);
    OrvixEngine::RectTransform* get_rectTransform();

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnRectTransformDimensionsChange_Impl();

    // ISelfLayoutDriver: nothing; the fitter applies at once.
    void ApplyHorizontalLayout() {}
    void ApplyVerticalLayout() {}

    void MarkDirty();
    void ApplyAspect();
    // The parent rect's size, (0, 0) when the parent is no rect transform.
    Vector2 ParentSize();
    float SizeDeltaFor(std::int32_t axis, float size);
};
} // namespace OrvixEngine::UI
