// OrvixEngine.UI.CanvasScaler: the scale rules and the pushes to the canvas.
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Screen.h"

#include <algorithm>
#include <cmath>

namespace OrvixEngine::UI
{
using EngineObject = OrvixEngine::Object;

void CanvasScaler::Ctor()
{
    m_ReferencePixelsPerUnit = 100.0f;
    m_ScaleFactor = 1.0f;
    m_ReferenceResolution = Vector2{800.0f, 600.0f};
    m_PhysicalUnit = PhysicalUnit::Points;
    m_FallbackDpi = 96.0f;
    m_SpriteDpi = 96.0f;
    m_DynamicPixelsPerUnit = 1.0f;
    // The two last-pushed values start at 1 and 100, the same pair OnDisable restores. A first
    // push of exactly these values is therefore taken as already in place and does not reach the
    // canvas.
    m_LastScaleFactor = 1.0f;
    m_LastReferencePixelsPerUnit = 100.0f;
}

// The canvas is looked up again on each enabling, and the scale is applied at once, so the layout
// need not wait for the next Update.
void CanvasScaler::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    m_Canvas = GetComponent<OrvixEngine::Canvas>();
    ApplyScale();
}

void CanvasScaler::OnDisable_Impl()
{
    // Puts the canvas back to 1 and 100 while the scaler still holds it. The pushes also reset the
    // remembered values, so enabling the scaler again resends whatever differs from them.
    PushScaleFactor(1.0f);
    PushReferencePixelsPerUnit(100.0f);
    UIComponentBase::OnDisable_Impl();
}

void CanvasScaler::Update()
{
    ApplyScale();
}

void CanvasScaler::ApplyScale()
{
    // The conversion is false for a null or destroyed canvas, so the root test after it has a live
    // object to ask. A canvas nested in another is left as it is.
    if (!EngineObject::op_Implicit(m_Canvas) || !m_Canvas->get_isRootCanvas())
        return;
    // World space is tested before the scale mode, so m_ScaleMode has no effect on such a canvas.
    if (m_Canvas->get_renderMode() == RenderMode::WorldSpace)
    {
        ApplyWorldSpace();
        return;
    }
    switch (m_ScaleMode)
    {
    case CanvasScaleMode::FixedPixelSize:
        ApplyFixedPixelSize();
        break;
    case CanvasScaleMode::ScaleWithScreen:
        ApplyScreenScale();
        break;
    case CanvasScaleMode::FixedPhysicalSize:
        ApplyPhysicalScale();
        break;
    // An unknown mode pushes nothing, and the canvas keeps the values it had.
    default:
        break;
    }
}

void CanvasScaler::ApplyWorldSpace()
{
    // The factor here is m_DynamicPixelsPerUnit, not m_ScaleFactor; screen size and DPI play no
    // part.
    PushScaleFactor(m_DynamicPixelsPerUnit);
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedPixelSize()
{
    // The one mode that reads m_ScaleFactor. A factor of 2 makes one canvas unit two pixels on any
    // screen, whatever its resolution or DPI.
    PushScaleFactor(m_ScaleFactor);
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

namespace
{
// Base-2 logarithm as a quotient of natural logarithms, worked out in double and then narrowed. A
// ratio of 2 gives 1, a ratio of 1 gives 0 and a ratio of 0.5 gives -1. The ratio has to be above
// zero for a finite result.
float ScreenRatioLog2(float value)
{
    return static_cast<float>(std::log(static_cast<double>(value)) / std::log(2.0));
}
} // namespace

void CanvasScaler::ApplyScreenScale()
{
    // The pixel counts become floats first, so the ratios below keep their fractions.
    const Vector2 screen{static_cast<float>(Screen::get_width()),
                         static_cast<float>(Screen::get_height())};
    const Vector2 reference = m_ReferenceResolution;
    float scale = 0.0f;
    switch (m_ScreenMatchMode)
    {
    case ScreenMatchMode::Blend:
    {
        // Blending in the logarithm makes equal blend steps equal factors.
        const float a = ScreenRatioLog2(screen.x / reference.x);
        const float b = ScreenRatioLog2(screen.y / reference.y);
        // Blend 0 follows the width and 1 the height. For a 1600 by 300 screen and an 800 by 600
        // reference the ratios are 2 and 0.5, with logarithms 1 and -1; a blend of 0.5 gives 0 and
        // thus a factor of 1, where a plain average of the ratios would give 1.25.
        scale = std::pow(2.0f, Mathf::Lerp(a, b, m_WidthHeightBlend));
        break;
    }
    case ScreenMatchMode::Expand:
        // The smaller ratio keeps the canvas at least as large as the reference both ways. A 1600
        // by 900 screen against 800 by 600 has ratios 2 and 1.5; a factor of 1.5 leaves about 1067
        // by 600 units.
        scale = std::min(screen.x / reference.x, screen.y / reference.y);
        break;
    case ScreenMatchMode::Shrink:
        // The larger ratio keeps the canvas no larger than the reference both ways. The same 1600
        // by 900 screen gets a factor of 2 and 800 by 450 units, so content near the top or bottom
        // of the reference area may not fit.
        scale = std::max(screen.x / reference.x, screen.y / reference.y);
        break;
    default:
        break;
    }
    PushScaleFactor(scale);
    PushReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::ApplyPhysicalScale()
{
    float dpi = Screen::get_dpi();
    // A reading of 0 means the screen's DPI is not known; used as it is, it would push a scale
    // factor of 0.
    if (dpi == 0.0f)
        dpi = m_FallbackDpi;
    float unitsPerInch = 1.0f;
    // Each case gives how many of the chosen unit make one inch.
    switch (m_PhysicalUnit)
    {
    case PhysicalUnit::Centimeters:
        unitsPerInch = 2.54f;
        break;
    case PhysicalUnit::Millimeters:
        unitsPerInch = 25.4f;
        break;
    case PhysicalUnit::Inches:
        unitsPerInch = 1.0f;
        break;
    case PhysicalUnit::Points:
        unitsPerInch = 72.0f;
        break;
    case PhysicalUnit::Picas:
        unitsPerInch = 6.0f;
        break;
    default:
        break;
    }
    // Pixels per inch over units per inch gives pixels per unit: at 96 DPI a point is 96 / 72,
    // about 1.33 pixels.
    PushScaleFactor(dpi / unitsPerInch);
    // Ties sprite size to the physical unit. With points, 100 reference pixels per unit and a
    // sprite DPI of 96 this is 72 * 100 / 96 = 75, so 96 pixels of a sprite set to 100 pixels per
    // unit cover 72 points, one inch.
    PushReferencePixelsPerUnit(unitsPerInch * m_ReferencePixelsPerUnit / m_SpriteDpi);
}

void CanvasScaler::PushScaleFactor(float value)
{
    // ApplyScale runs every frame, and this test keeps an unchanged value from reaching the
    // canvas. Exact comparison is enough because the same inputs compute the same float.
    if (value == m_LastScaleFactor)
        return;
    // A canvas destroyed before the scaler is left alone.
    if (EngineObject::op_Implicit(m_Canvas))
        m_Canvas->set_scaleFactor(value);
    m_LastScaleFactor = value;
}

void CanvasScaler::PushReferencePixelsPerUnit(float value)
{
    // Remembered apart from the scale factor, so a change in one does not resend the other.
    if (value == m_LastReferencePixelsPerUnit)
        return;
    if (EngineObject::op_Implicit(m_Canvas))
        m_Canvas->set_referencePixelsPerUnit(value);
    m_LastReferencePixelsPerUnit = value;
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::CanvasScaler;

// The plus sign turns the captureless lambda into a plain function pointer, so the attribute
// object is created when that function is called, not where the macro stands.
#define ORVIX_TOOLTIP(text)                                                                        \
    +[]() -> System::Object*                                                                       \
    { return ScriptNew<OrvixEngine::InspectorTooltipAttribute>(ORVIX_STR(text)); }

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::CanvasScaleMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    // The enum lists here repeat the enumerators of the header by name, so a rename there has to
    // be made here too.
    ORVIX_ENUM_VALUES(FixedPixelSize, ScaleWithScreen, FixedPhysicalSize);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ScreenMatchMode, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Blend, Expand, Shrink);
}
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::PhysicalUnit, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(Centimeters, Millimeters, Inches, Points, Picas);
}

ORVIX_SCRIPT_CLASS(CanvasScaler, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Layout/Canvas Scaler"),
                                                              101);
    });
    // Asks for a Canvas beside the scaler, which the GetComponent call in OnEnable relies on.
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(
        +[]() -> System::Object*
        {
            return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
                ScriptTypeObjectOf<OrvixEngine::Canvas>());
        });
    builder.Field("m_ScaleMode", &ORVIX_SELF::m_ScaleMode, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("Determines how UI elements in the Canvas are scaled."));
    builder
        .Field("m_ReferencePixelsPerUnit", &ORVIX_SELF::m_ReferencePixelsPerUnit,
               kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("If a sprite has this 'Pixels Per Unit' setting, then one pixel in the "
                          "sprite will cover one unit in the UI."));
    builder.Field("m_ScaleFactor", &ORVIX_SELF::m_ScaleFactor, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("Scales all UI elements in the Canvas by this factor."));
    builder.Field("m_ReferenceResolution", &ORVIX_SELF::m_ReferenceResolution, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(ORVIX_TOOLTIP(
            "The resolution the UI layout is designed for. If the screen resolution is larger, "
            "the UI will be scaled up, and if it's smaller, the UI will be scaled down. This is "
            "done in accordance with the Screen Match Mode."));
    builder.Field("m_ScreenMatchMode", &ORVIX_SELF::m_ScreenMatchMode, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("A mode used to scale the canvas area if the aspect ratio of the current "
                          "resolution doesn't fit the reference resolution."));
    builder.Field("m_WidthHeightBlend", &ORVIX_SELF::m_WidthHeightBlend, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            // The range bounds editing in the inspector; set_widthHeightBlend stores its argument
            // without clamping.
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 1.0f);
        })
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("Determines if the scaling is using the width or height as reference, "
                          "or a mix in between."));
    builder.Field("m_PhysicalUnit", &ORVIX_SELF::m_PhysicalUnit, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("The physical unit to specify positions and sizes in."));
    builder.Field("m_FallbackDpi", &ORVIX_SELF::m_FallbackDpi, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("The DPI to assume if the screen DPI is not known."));
    builder.Field("m_SpriteDpi", &ORVIX_SELF::m_SpriteDpi, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("The pixels per inch to use for sprites that have a 'Pixels Per Unit' "
                          "setting that matches the 'Reference Pixels Per Unit' setting."));
    builder
        .Field("m_DynamicPixelsPerUnit", &ORVIX_SELF::m_DynamicPixelsPerUnit, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(
            ORVIX_TOOLTIP("The amount of pixels per unit to use for dynamically created bitmaps "
                          "in the UI, such as Text."));
    // These three carry no SerializeField attribute: the canvas is looked up in OnEnable and the
    // last-pushed values start in the constructor.
    builder.Field("m_Canvas", &ORVIX_SELF::m_Canvas, kScriptFieldPrivate);
    builder.Field("m_LastScaleFactor", &ORVIX_SELF::m_LastScaleFactor, kScriptFieldPrivate);
    builder.Field("m_LastReferencePixelsPerUnit", &ORVIX_SELF::m_LastReferencePixelsPerUnit,
                  kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_scaleMode, set_scaleMode, get_referencePixelsPerUnit,
                  set_referencePixelsPerUnit, get_scaleFactor, set_scaleFactor,
                  get_referenceResolution, set_referenceResolution, get_screenMatchMode,
                  set_screenMatchMode, get_widthHeightBlend, set_widthHeightBlend, get_physicalUnit,
                  set_physicalUnit, get_fallbackDpi, set_fallbackDpi, get_spriteDpi, set_spriteDpi,
                  get_dynamicPixelsPerUnit, set_dynamicPixelsPerUnit, Update, ApplyScale,
                  ApplyWorldSpace, ApplyFixedPixelSize, ApplyScreenScale, ApplyPhysicalScale,
                  PushScaleFactor, PushReferencePixelsPerUnit);
    ORVIX_OVERRIDES(OnEnable, OnDisable);
}
} // namespace
