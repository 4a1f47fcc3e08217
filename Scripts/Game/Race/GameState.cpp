/*
 * Supplies the steps that the game states share: Prepare lets the derived state choose its
 * screens, UseScreens turns a list kind into scene objects, and the show and hide calls enter and
 * exit them. The chosen list is held by the scene registry, not by the state, so UseScreens has to
 * run before ShowScreens or the list of an earlier state is shown.
 */
#include "Scripts/Game/Race/GameState.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
void GameState::Prepare_Impl()
{
    BuildScreenList();
}

void GameState::UseScreens(ScreenListKind kind)
{
    SceneObjectRegistry* registry = SceneObjectRegistry::instance;
    // Without a registry the state still runs, just with no screens; showing and hiding follow the
    // same rule.
    if (!OrvixEngine::Object::op_Implicit(registry))
        return;
    registry->SetStateObjects(registry->FindAll(GameStateScreens::Types(kind)));
}

void GameState::ShowScreens()
{
    if (OrvixEngine::Object::op_Implicit(SceneObjectRegistry::instance))
        SceneObjectRegistry::instance->EnterStateObjects();
}

void GameState::HideScreens()
{
    if (OrvixEngine::Object::op_Implicit(SceneObjectRegistry::instance))
        SceneObjectRegistry::instance->ExitStateObjects();
}

void GameState::LogEnter()
{
    OrvixEngine::Debug::Log(System::String::Format(StateEnterLogFormat(), stateId));
}

void GameState::LogExit()
{
    OrvixEngine::Debug::Log(System::String::Format(StateExitLogFormat(), stateId));
}

ORVIX_SCRIPT_CLASS(GameStateId, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Tutorial, Menu, Race, Pause, Resume, Screen5, EnergyOut, Continue,
                      RecordingMenu, Recording, Screen10, ReturnMenu, FirstRun, GuidedEnergyOut,
                      ToolsMenu, FinishGate, LoopEnergyOut, Screen17, Screen18);
}

ORVIX_SCRIPT_CLASS(GameState, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(stateId, flow);
    ORVIX_VIRTUALS(Prepare, BuildScreenList, Enter, Exit);
    ORVIX_METHODS(ShowScreens, HideScreens, LogEnter, LogExit);
}
} // namespace Kelvandor
