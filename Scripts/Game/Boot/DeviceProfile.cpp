/*
 * Tunes rendering and canvas layout to the device, and labels the build with its version. Start
 * applies the generation table once per process, then the aspect table on every start, because the
 * scalers and the event system are this behaviour's own references while the rendering settings
 * are process-wide. The low-end and wide-layout flags are static and are only ever raised here, so
 * they outlast the behaviour that set them. The version label works independently of the profile.
 */
#include "Scripts/Game/Boot/DeviceProfile.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine.UI/Layout/CanvasScaler.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Device.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace Kelvandor
{
using OrvixEngine::Vector2;
using System::String;

namespace
{
// One row of the generation table; an empty value keeps what earlier rows set.
struct DeviceRow
{
    std::initializer_list<std::int32_t> generations;
    std::optional<std::int32_t> frameRate;
    std::int32_t antiAliasing;
    std::optional<float> renderScale;
    bool lowEnd;
};

// Each generation code stands in one row only, so an empty value keeps the defaults of
// ApplyDeviceProfile: 60 frames and scale 1. Keep the codes unique when adding rows, since the
// loop does not stop at a match and a later row would override an earlier one.
const DeviceRow kDeviceRows[] = {
    {{8}, 30, 0, std::nullopt, true},             // iPhone3,*
    {{11}, 60, 0, 1.2f, true},                    // iPhone4,*
    {{13, 17, 18}, std::nullopt, 0, 1.0f, false}, // iPhone5,*, iPhone6,*
    {{21}, std::nullopt, 0, 1.2f, false},         // iPhone7,2
    {{22}, std::nullopt, 0, 1.7f, false},         // iPhone7,1
    {{25}, std::nullopt, 2, 1.0f, false},         // iPhone8,1
    {{26}, std::nullopt, 0, 1.5f, false},         // iPhone8,2
    {{10001}, 60, 0, 1.0f, false},                // other iPhone
    {{15}, std::nullopt, 0, 1.2f, true},          // iPad2,5 and later iPad2
    {{20, 23, 28}, std::nullopt, 0, 1.7f, false},
    {{10}, std::nullopt, 0, 1.2f, true},      // iPad2,1 to iPad2,4
    {{12, 16}, std::nullopt, 0, 2.0f, false}, // iPad3,*
    {{19, 24}, std::nullopt, 0, 2.0f, false},
    {{27}, std::nullopt, 2, 1.0f, false}, // iPad6,7 and iPad6,8
    {{14}, 30, 0, 1.2f, true},            // iPod5,*
    {{10003}, 60, 0, 1.0f, false},        // other iPod
};

struct CanvasLayout
{
    const char* aspectText;
    const char* log;
    float width;
    std::int32_t aspectClass;
    std::int32_t dragThreshold;
    bool wide;
};

// A row is chosen by comparing its aspect text with the formatted screen aspect, so each text must
// be written exactly as ProgressNumberFormat produces it.
const CanvasLayout kCanvasLayouts[] = {
    {AspectTextA, AspectLogA, 800.0f, 0, 30, false},
    {AspectTextB, AspectLogB, 960.0f, 1, 30, false},
    {AspectTextC, AspectLogC, 1050.0f, 2, 10, true},
};
} // namespace

void DeviceProfile::Start()
{
    instance = this;
    // The profile divides the current screen size by the render scale. A second run could read the
    // already reduced size and shrink it again, so the static flag limits it to one run.
    if (!profileApplied)
        ApplyDeviceProfile();
    ApplyCanvasLayout();
    // Set last, so a start that raises on the way leaves the flag down and the next one applies
    // the profile again.
    profileApplied = true;
}

void DeviceProfile::ApplyDeviceProfile()
{
    // These defaults stand for a generation that no row lists.
    std::int32_t frameRate = 60;
    std::int32_t antiAliasing = 0;
    float scale = 1.0f;
    const std::int32_t generation = OrvixEngine::iOS::Device::get_generation();
    for (const DeviceRow& row : kDeviceRows)
    {
        bool matches = false;
        for (std::int32_t code : row.generations)
            matches = matches || code == generation;
        if (!matches)
            continue;
        frameRate = row.frameRate.value_or(frameRate);
        antiAliasing = row.antiAliasing;
        scale = row.renderScale.value_or(scale);
        lowEndDevice = lowEndDevice || row.lowEnd;
    }
    OrvixEngine::Application::set_targetFrameRate(frameRate);
    OrvixEngine::QualitySettings::set_antiAliasing(antiAliasing);
    // A larger scale means fewer rendered pixels: 1334 x 750 with scale 1.2 becomes 1112 x 625
    // after rounding.
    const float width = static_cast<float>(OrvixEngine::Screen::get_width()) / scale;
    const float height = static_cast<float>(OrvixEngine::Screen::get_height()) / scale;
    OrvixEngine::Screen::SetResolution(OrvixEngine::Mathf::RoundToInt(width),
                                       OrvixEngine::Mathf::RoundToInt(height), true);
    OrvixEngine::QualitySettings::SetQualityLevel(0);
}

void DeviceProfile::ApplyCanvasLayout()
{
    const float aspect = static_cast<float>(OrvixEngine::Screen::get_width()) /
                         static_cast<float>(OrvixEngine::Screen::get_height());
    // A height of zero gives infinity, or NaN when the width is zero too; both are caught here,
    // before aspectOffset is written.
    if (!std::isfinite(aspect))
    {
        // No surface to lay out against yet: keep the scene's layout.
        OrvixEngine::Debug::LogError(String::Concat(
            "The screen has no aspect (", OrvixEngine::Screen::get_width(), " x ",
            OrvixEngine::Screen::get_height(), "); the canvas layout stays as the scene set it."));
        return;
    }
    OrvixEngine::Debug::Log(String::Concat(AspectLogPrefix, aspect));
    OrvixEngine::Debug::Log(String::Concat(DpiLogPrefix, OrvixEngine::Screen::get_dpi()));
    // Positive on screens narrower than 0.56257 and negative on wider ones: an aspect of 0.75
    // gives -0.18743.
    aspectOffset = 0.56257f - aspect;
    // Comparing formatted text instead of floats lets aspects that format alike share a row. When
    // no row matches, aspectOffset is still updated, but the scalers, aspectClass and drag
    // threshold keep their values.
    String* text = ScriptToString(aspect, ProgressNumberFormat);
    for (const CanvasLayout& layout : kCanvasLayouts)
    {
        if (!String::Equals(text, ScriptStringNew(layout.aspectText)))
            continue;
        OrvixEngine::Debug::Log(ScriptStringNew(layout.log));
        // The reference height is the same for every layout; only the width follows the aspect.
        const Vector2 reference{layout.width, 600.0f};
        if (mainScaler != nullptr)
            mainScaler->set_referenceResolution(reference);
        if (overlayScaler != nullptr)
            overlayScaler->set_referenceResolution(reference);
        aspectClass = layout.aspectClass;
        if (eventSystem != nullptr)
            eventSystem->set_dragThreshold(layout.dragThreshold);
        wideLayout = wideLayout || layout.wide;
    }
}

void VersionLabel::Start()
{
    label = GetComponent<OrvixEngine::UI::Text>();
    // The text component must sit on this same object; without it the start raises here.
    ScriptNullCheck(label)->set_text(
        String::Concat(VersionLabelPrefix, BundleVersionHistory::Current()->ToString()));
    OrvixEngine::RectTransform* rect = label->get_rectTransform();
    // Only the height depends on the build, 30 in a debug build and 15 otherwise; the horizontal
    // position stays as the scene placed it.
    const float y = OrvixEngine::Debug::get_isDebugBuild() ? 30.0f : 15.0f;
    rect->set_anchoredPosition(Vector2{rect->get_anchoredPosition().x, y});
}

namespace
{
ORVIX_SCRIPT_CLASS(DeviceProfile, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(mainScaler, overlayScaler, eventSystem, aspectOffset, aspectClass);
    ORVIX_STATIC_FIELDS(instance, wideLayout, profileApplied, lowEndDevice);
    ORVIX_METHODS(Start, ApplyDeviceProfile, ApplyCanvasLayout, AspectClass, AspectOffset);
}

ORVIX_SCRIPT_CLASS(VersionLabel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(label);
    ORVIX_METHODS(Start);
}
} // namespace
} // namespace Kelvandor
