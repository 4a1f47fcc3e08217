// The texts that several utility behaviours must agree on (input axis and
// button names, tags), and the literal texts of the virtual input registry
// and the pointer spring drag.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor::UtilityNames
{
// The engine input manager's own axes, so the engine backend reads them too.
inline System::String* HorizontalAxis()
{
    return ORVIX_STR("Horizontal");
}
inline System::String* VerticalAxis()
{
    return ORVIX_STR("Vertical");
}
inline System::String* LookXAxis()
{
    return ORVIX_STR("Mouse X");
}
inline System::String* LookYAxis()
{
    return ORVIX_STR("Mouse Y");
}
inline System::String* ScrollWheelAxis()
{
    return ORVIX_STR("Mouse ScrollWheel");
}
// A built-in tag.
inline System::String* PlayerTag()
{
    return ORVIX_STR("Player");
}
inline System::String* ReloadButton()
{
    return ORVIX_STR("Reload");
}

// Duplicate registrations: prefix + name + suffix.
inline System::String* DuplicateAxisPrefix()
{
    return ORVIX_STR("A virtual axis is already registered as ");
}
inline System::String* DuplicateButtonPrefix()
{
    return ORVIX_STR("A virtual button is already registered as ");
}
inline System::String* DuplicateSuffix()
{
    return ORVIX_STR("; the new channel is not used.");
}
// What every write to the engine backend raises.
inline constexpr const char* kEngineBackendRefusal =
    "The engine input backend only reads input; select the virtual backend to write it.";
// The parameter the registry's removal names when it is null.
inline constexpr const char* kNameParameter = "name";

inline System::String* SpringAnchorName()
{
    return ORVIX_STR("Pointer Spring Anchor");
}

// The centre the orbit zoom camera makes when it has none.
inline System::String* OrbitCentreName()
{
    return ORVIX_STR("Orbit Zoom Centre");
}
// What the field-of-view pulse raises without a camera or a curve.
inline constexpr const char* kPulseMissingCamera =
    "The field-of-view pulse has no camera to widen.";
inline constexpr const char* kPulseMissingCurve = "The field-of-view pulse has no curve to follow.";
// Where the smooth orbit stands in the component menu.
inline System::String* SmoothOrbitMenuPath()
{
    return ORVIX_STR("Camera Control/Smooth Orbit");
}
} // namespace Kelvandor::UtilityNames

// Effects and routes: the douse message (the name of EmissionCutoff::Douse
// and FlickeringFireLight::Douse), the restored message (the name of
// ImpactDetonator::Rearm), the detonation message, the shutdown log's
// prefix and the created route guide's name suffix.
namespace Kelvandor::UtilityNames
{
inline System::String* DouseMessage()
{
    return ORVIX_STR("Douse");
}
inline System::String* RearmMessage()
{
    return ORVIX_STR("Rearm");
}
inline System::String* DetonatedMessage()
{
    return ORVIX_STR("Detonated");
}
inline System::String* ShutdownLogPrefix()
{
    return ORVIX_STR("Particle effect shutting down: ");
}
inline System::String* GuideNameSuffix()
{
    return ORVIX_STR(" Guide");
}
} // namespace Kelvandor::UtilityNames

// Key codes and mouse buttons the utility behaviours read through Input.
namespace Kelvandor::UtilityNames
{
inline constexpr std::int32_t kPrimaryButton = 0;
inline constexpr std::int32_t kSecondaryButton = 1;
inline constexpr std::int32_t kMiddleButton = 2;
inline constexpr std::int32_t kDeleteKey = 127;
inline constexpr std::int32_t kResetKey = 114;
inline constexpr std::int32_t kUpArrowKey = 273;
inline constexpr std::int32_t kDownArrowKey = 274;
inline constexpr std::int32_t kRightArrowKey = 275;
inline constexpr std::int32_t kLeftArrowKey = 276;
inline constexpr std::int32_t kLeftControlKey = 306;
inline constexpr std::int32_t kLeftAltKey = 308;
} // namespace Kelvandor::UtilityNames

// Scene actions: the message a trigger relay broadcasts, the self-destruct
// timer's invoked method and the editing lock's context command.
namespace Kelvandor::UtilityNames
{
inline System::String* RelayTriggerMessage()
{
    return ORVIX_STR("OnRelayTrigger");
}
inline System::String* DestroySelfMethod()
{
    return ORVIX_STR("DestroySelf");
}
inline System::String* UnlockEditingCommand()
{
    return ORVIX_STR("Unlock editing");
}
} // namespace Kelvandor::UtilityNames

// Display read-outs and tuners: the frame-rate formats, the missing-text log,
// the shader swap's log texts, the statistics text's pieces and number
// formats, and the texture matrix property.
namespace Kelvandor::UtilityNames
{
inline System::String* FrameRateReadoutFormat()
{
    return ORVIX_STR("{0} FPS");
}
inline System::String* AveragedFrameRateFormat()
{
    return ORVIX_STR("{0:F2} FPS");
}
inline System::String* StatsFrameRateFormat()
{
    return ORVIX_STR("{0:F1} FPS");
}
inline System::String* MissingGuiTextLog()
{
    return ORVIX_STR("The frame read-out needs a GUIText on its game object; it is disabled.");
}
inline System::String* RenderersFoundText()
{
    return ORVIX_STR(" renderers found for the shader swap");
}
inline System::String* SwapSlotPrefix()
{
    return ORVIX_STR("Shader swap: ");
}
inline System::String* SwapSlotText()
{
    return ORVIX_STR(" slot ");
}
inline System::String* SwapSlotCopyText()
{
    return ORVIX_STR(" gets ");
}
inline System::String* SlotsReplacedText()
{
    return ORVIX_STR(" material slots replaced");
}
inline System::String* MaterialsCreatedText()
{
    return ORVIX_STR(" materials created");
}
inline System::String* ShaderNameOpen()
{
    return ORVIX_STR(" (");
}
inline System::String* SwapCopiedAsText()
{
    return ORVIX_STR(") copied as ");
}
inline System::String* ShaderNameClose()
{
    return ORVIX_STR(")");
}
// The statistics text, pieces 1 to 12, and its number formats A to D.
inline constexpr const char* kStatsPieces[12] = {
    "Heap in use: ",
    " MB",
    "\nPeak: ",
    " MB, before the last collection: ",
    " MB",
    "\nGrowth: ",
    "\nCollected every ",
    " s",
    "\nFrame time at the collection: ",
    " s (",
    " FPS)",
    "\n",
};
inline constexpr const char* kStatsFormatA = "0.0";
inline constexpr const char* kStatsFormatB = "0.00";
inline constexpr const char* kStatsFormatC = "0.0";
inline constexpr const char* kStatsFormatD = "0.000";
inline System::String* TextureMatrixProperty()
{
    return ORVIX_STR("_TextureMatrix");
}

// ShowcaseViewer: the info label's texts, the page buttons and label, the
// info toggle, and its two extra keys.
inline constexpr std::int32_t kSpaceKey = 32;
inline constexpr std::int32_t kBackdropKey = 98;
inline constexpr const char* kShowcaseSeparatorA = " of ";
inline constexpr const char* kShowcaseSeparatorB = "\n";
inline constexpr const char* kShowcaseMeshClosing = " triangles";
inline constexpr const char* kShowcaseParticleOpening1 = "Particle effect\n";
inline constexpr const char* kShowcaseParticleOpening2 = "Prefab ";
inline constexpr const char* kShowcaseParticleClosing = "\nPlayed with its children";
// Names read better with their underscores as blanks; instance names lose
// the copy marker.
inline constexpr const char* kShowcaseReplacedFragment = "_";
inline constexpr const char* kShowcaseReplacement = " ";
inline constexpr const char* kShowcaseRemovedFragment = "(Clone)";
inline constexpr const char* kShowcaseExtraLines[5] = {
    "\nSpace: hide or show the buttons", "\nLeft, right: previous or next prefab",
    "\nUp, down: step the materials", "\nB: next backdrop colour",
    "\nClick a prefab button to show it"};
inline constexpr const char* kShowcasePreviousPage = "< Page";
inline constexpr const char* kShowcaseNextPage = "Page >";
inline constexpr const char* kShowcasePageText1 = "Page ";
inline constexpr const char* kShowcasePageText2 = " of ";
inline constexpr const char* kShowcaseInfoToggle = "Info";
} // namespace Kelvandor::UtilityNames

// AnimatorDebugPanel's captions and name suffix, AnimatorSequencer's delayed
// operation, ScreenMessage's display object, and ListPopup's control hint
// text and the skin styles of ShowWithSkinStyles.
namespace Kelvandor::UtilityNames
{
inline System::String* PanelTextureCaption()
{
    return ORVIX_STR("Texture:");
}
inline System::String* PanelPreviousCaption()
{
    return ORVIX_STR("<");
}
inline System::String* PanelNextCaption()
{
    return ORVIX_STR(">");
}
inline System::String* PanelTextureNameSuffix()
{
    return ORVIX_STR(" (current)");
}
inline System::String* PanelColourCaption()
{
    return ORVIX_STR("Colour:");
}
// The colour row's buttons: black, white, red, green, blue, random.
inline System::String* PanelColourButton(std::int32_t which)
{
    switch (which)
    {
    case 0:
        return ORVIX_STR("Black");
    case 1:
        return ORVIX_STR("White");
    case 2:
        return ORVIX_STR("Red");
    case 3:
        return ORVIX_STR("Green");
    case 4:
        return ORVIX_STR("Blue");
    default:
        return ORVIX_STR("Random");
    }
}
inline System::String* PanelImageCaption()
{
    return ORVIX_STR("Image:");
}
// The image row's buttons: entries 0, 1 and 2 of the image textures.
inline System::String* PanelImageButton(std::int32_t which)
{
    switch (which)
    {
    case 0:
        return ORVIX_STR("Image 1");
    case 1:
        return ORVIX_STR("Image 2");
    default:
        return ORVIX_STR("Image 3");
    }
}
inline System::String* SequencerHideOperation()
{
    return ORVIX_STR("HideTarget");
}
inline System::String* ScreenMessageObjectName()
{
    return ORVIX_STR("Screen Message");
}
inline System::String* ListPopupHintText()
{
    return ORVIX_STR("ListPopupControl");
}
inline System::String* ListPopupButtonStyle()
{
    return ORVIX_STR("button");
}
inline System::String* ListPopupBoxStyle()
{
    return ORVIX_STR("box");
}
} // namespace Kelvandor::UtilityNames

// EffectBrowserDemo and EffectBrowserHeightDemo: the toolbar's texts, the
// interval field's filter and default, the ground-material markers and the
// height table's keys. Entries 18 and 19 of the table are also the two
// exact names of the height variant's ground-material rule.
namespace Kelvandor::UtilityNames
{
inline constexpr const char* kEffectBrowserCaption = "Effect:";
inline constexpr const char* kEffectBrowserPrevious = "<";
inline constexpr const char* kEffectBrowserNext = ">";
inline constexpr const char* kEffectBrowserControlsCaption = "Controls:";
inline constexpr const char* kEffectBrowserOrbitOn = "Orbit: on";
inline constexpr const char* kEffectBrowserOrbitOff = "Orbit: off";
inline constexpr const char* kEffectBrowserAutoSpawnOn = "Auto spawn: on";
inline constexpr const char* kEffectBrowserAutoSpawnOff = "Auto spawn: off";
inline constexpr const char* kEffectBrowserGroundOn = "Ground: on";
inline constexpr const char* kEffectBrowserGroundOff = "Ground: off";
inline constexpr const char* kEffectBrowserSlowOn = "Slow: on";
inline constexpr const char* kEffectBrowserSlowOff = "Slow: off";
// Whatever is not a digit or a point leaves the interval text.
inline constexpr const char* kEffectBrowserIntervalFilter = "[^0-9.]";
inline constexpr const char* kEffectBrowserDefaultInterval = "1.0";
inline constexpr const char* kEffectBrowserGroundMarker1 = "Water";
inline constexpr const char* kEffectBrowserGroundMarker2 = "Splash";

struct EffectHeightEntry
{
    const char* key;
    float height;
};
inline constexpr EffectHeightEntry kEffectHeightTable[24] = {
    {"Fire", 0.15f},     {"Smoke", 1.0f},     {"Steam", 1.0f},      {"Fountain", 2.0f},
    {"Sparkle", 1.5f},   {"Fireworks", 2.5f}, {"Dust", 1.0f},       {"Snow", 1.0f},
    {"Rain", 1.0f},      {"Ripple", 0.05f},   {"Puddle", 0.05f},    {"Geyser", 2.0f},
    {"Wisp", 1.5f},      {"Leaves", 1.0f},    {"Lightning", 2.0f},  {"Bubbles", 1.0f},
    {"Scorch", 0.05f},   {"Shallows", 0.05f}, {"Tide Pool", 0.05f}, {"Comet", 2.0f},
    {"Fireflies", 1.0f}, {"Embers", 1.0f},    {"Aurora", 2.4f},     {"Shockwave", 0.05f},
};
} // namespace Kelvandor::UtilityNames
