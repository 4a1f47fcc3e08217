// The developer panel of the scene: two panel objects shown and hidden with
// the race controller's debug switches, three texts other behaviours write
// diagnostics into, and three actions wired to its buttons in the scene.
// The two actions that fake a result or unlock content act only in a
// development build or with the race controller's testMode on. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct GameObject;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
// Said once per refused call of a faking action outside a development build
// without testMode.
inline constexpr const char* DebugActionsOffLog = "Debug panel: actions are off in this build: ";

struct DebugPanel : OrvixEngine::MonoBehaviour
{
    static inline DebugPanel* instance;

    // Shown while the race controller's showDebugText is on.
    OrvixEngine::GameObject* firstPanel;
    // Tied to the race controller's showRacerStats; may be unset.
    OrvixEngine::GameObject* secondPanel;
    // The race controller's countdown, while showDebugText is on.
    OrvixEngine::UI::Text* countdownText;
    // The race tuning table's raw text, shown at boot.
    OrvixEngine::UI::Text* tuningText;
    // The item carousel's racer statistics line.
    OrvixEngine::UI::Text* infoText;
    // Every completed race counts as flawless; the race reset clears it.
    bool forceFlawlessRun;

    void Awake();
    void SetInstance();
    void SetFirstPanelVisible(bool on);
    // Only with a second panel: otherwise neither it nor the switch changes.
    void SetSecondPanelVisible(bool on);
    void ShowTuningText(System::String* text);
    void ShowInfoText(System::String* text);
    void ForceFlawlessRun();
    // Both main-menu sequence flags and the second mode's record of song 1
    // unlocked, then the save store and the player store saved.
    void UnlockSecondMode();
    // The time rewards' check, as a coroutine of this panel.
    void RunProgressRoutine();

    // A development build, or the race controller's testMode: the switch of
    // every developer tool.
    static bool ToolsOn();
    // ToolsOn; otherwise `action` is logged as refused.
    static bool ActionsAllowed(const char* action);
};
} // namespace Kelvandor
