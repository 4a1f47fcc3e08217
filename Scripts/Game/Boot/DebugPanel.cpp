/*
 * Switches the developer panels, shows diagnostic texts and runs the panel's test actions. The
 * panel publishes itself in a static when it wakes, and a later one replaces it. Visibility calls
 * change a panel object and the matching switch on the race controller together, while the faking
 * actions first pass through ActionsAllowed, which rests on ToolsOn.
 */
#include "Scripts/Game/Boot/DebugPanel.h"

#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/TimeRewards.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
void DebugPanel::Awake()
{
    SetInstance();
}

void DebugPanel::SetInstance()
{
    instance = this;
}

void DebugPanel::SetFirstPanelVisible(bool on)
{
    // An unset panel raises before the controller's switch changes, so the switch is not left on
    // without its panel.
    ScriptNullCheck(firstPanel)->SetActive(on);
    ScriptNullCheck(RaceContext::raceController.Get())->showDebugText = on;
}

void DebugPanel::SetSecondPanelVisible(bool on)
{
    if (!Alive(secondPanel))
        return;
    secondPanel->SetActive(on);
    ScriptNullCheck(RaceContext::raceController.Get())->showRacerStats = on;
}

void DebugPanel::ShowTuningText(System::String* text)
{
    ScriptNullCheck(tuningText)->set_text(text);
}

void DebugPanel::ShowInfoText(System::String* text)
{
    ScriptNullCheck(infoText)->set_text(text);
}

bool DebugPanel::ToolsOn()
{
    if (OrvixEngine::Debug::get_isDebugBuild())
        return true;
    // Unlike the setters above, this accepts a missing race controller: a release build without
    // one simply has the tools off.
    RaceController* controller = Live(RaceContext::raceController.Get());
    return controller != nullptr && controller->testMode;
}

bool DebugPanel::ActionsAllowed(const char* action)
{
    if (ToolsOn())
        return true;
    OrvixEngine::Debug::Log(System::String::Concat(DebugActionsOffLog, action));
    return false;
}

void DebugPanel::ForceFlawlessRun()
{
    if (!ActionsAllowed("ForceFlawlessRun"))
        return;
    // Nothing in this class lowers the flag again, so calling this twice has no further effect.
    forceFlawlessRun = true;
}

void DebugPanel::UnlockSecondMode()
{
    if (!ActionsAllowed("UnlockSecondMode"))
        return;
    // Both stores and the player record are resolved before the first write, so if one is missing
    // this raises with nothing changed.
    PlayerStore* players = ScriptNullCheck(PlayerStore::Instance);
    SaveStore* saves = ScriptNullCheck(SaveStore::Instance);
    PlayerRecord* record = ScriptNullCheck(players->data);
    record->firstUnlockSeen = true;
    record->firstUnlockFlagB = true;
    ScriptNullCheck(saves->GetRecord(1, 1))->unlocked = true;
    // Both saves are needed: the two flags belong to the player store's record, the unlocked mode
    // to the save store's.
    saves->Save();
    players->Save();
}

void DebugPanel::RunProgressRoutine()
{
    TimeRewards* rewards = ScriptNullCheck(TimeRewards::instance);
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(rewards->CheckRoutine(0.0f)));
}

namespace
{
ORVIX_SCRIPT_CLASS(DebugPanel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(firstPanel, secondPanel, countdownText, tuningText, infoText, forceFlawlessRun);
    ORVIX_METHODS(Awake, SetInstance, SetFirstPanelVisible, SetSecondPanelVisible, ShowTuningText,
                  ShowInfoText, ForceFlawlessRun, UnlockSecondMode, RunProgressRoutine);
}
} // namespace
} // namespace Kelvandor
