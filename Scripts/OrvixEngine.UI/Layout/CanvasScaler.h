// OrvixEngine.UI.CanvasScaler (menu "Layout/Canvas Scaler"): sets the scale
// factor and reference pixels per unit of the root canvas on its object,
// from a fixed factor, the screen against a reference resolution, or the
// screen's physical size; re-evaluated every frame, pushed only on change.
// Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Canvas;
}

namespace OrvixEngine::UI
{
// Selects the branch in ApplyScale for a canvas outside world space. The field of this type is
// serialized, so renumbering the members would change the meaning of saved values.
enum class CanvasScaleMode : std::int32_t
{
    FixedPixelSize = 0,
    ScaleWithScreen = 1,
    FixedPhysicalSize = 2,
};

// Read only by ApplyScreenScale, to turn the width and height ratios into one factor.
enum class ScreenMatchMode : std::int32_t
{
    Blend = 0,
    Expand = 1,
    Shrink = 2,
};

// Read only by ApplyPhysicalScale, which maps each unit to its count per inch.
enum class PhysicalUnit : std::int32_t
{
    Centimeters = 0,
    Millimeters = 1,
    Inches = 2,
    Points = 3,
    Picas = 4,
};

struct CanvasScaler : UIComponentBase
{
    CanvasScaleMode m_ScaleMode;
    float m_ReferencePixelsPerUnit;
    float m_ScaleFactor;
    Vector2 m_ReferenceResolution;
    ScreenMatchMode m_ScreenMatchMode;
    float m_WidthHeightBlend;
    PhysicalUnit m_PhysicalUnit;
    float m_FallbackDpi;
    float m_SpriteDpi;
    float m_DynamicPixelsPerUnit;
    // Fetched in OnEnable and checked before use, since it can be destroyed before the scaler.
    OrvixEngine::Canvas* m_Canvas;
    // The values last pushed, kept to skip repeated pushes. Code that sets the canvas directly
    // bypasses them, and the scaler will not notice until its own result changes.
    float m_LastScaleFactor;
    float m_LastReferencePixelsPerUnit;

    void Ctor();

    // The setters below only store; the canvas follows at the next ApplyScale, normally from
    // Update.
    CanvasScaleMode get_scaleMode() { return m_ScaleMode; }
    void set_scaleMode(CanvasScaleMode value) { m_ScaleMode = value; }
    float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
    float get_scaleFactor() { return m_ScaleFactor; }
    void set_scaleFactor(float value) { m_ScaleFactor = value; }
    Vector2 get_referenceResolution() { return m_ReferenceResolution; }
    void set_referenceResolution(Vector2 value) { m_ReferenceResolution = value; }
    ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
    float get_widthHeightBlend() { return m_WidthHeightBlend; }
    void set_widthHeightBlend(float value) { m_WidthHeightBlend = value; }
    PhysicalUnit get_physicalUnit() { return m_PhysicalUnit; }
    void set_physicalUnit(PhysicalUnit value) { m_PhysicalUnit = value; }
    float get_fallbackDpi() { return m_FallbackDpi; }
    void set_fallbackDpi(float value) { m_FallbackDpi = value; }
    float get_spriteDpi() { return m_SpriteDpi; }
    void set_spriteDpi(float value) { m_SpriteDpi = value; }
    float get_dynamicPixelsPerUnit() { return m_DynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

    void OnEnable_Impl();
    void OnDisable_Impl();
    void Update();

    void ApplyScale();
    void ApplyWorldSpace();
    void ApplyFixedPixelSize();
    void ApplyScreenScale();
    void ApplyPhysicalScale();
    // The Apply methods and OnDisable change the canvas only through these two, which keeps the
    // remembered values in step.
    void PushScaleFactor(float value);
    void PushReferencePixelsPerUnit(float value);
};
} // namespace OrvixEngine::UI
