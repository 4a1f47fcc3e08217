// What the director library registers: DirectorPlayer (320, abstract, no
// factory, Behaviour's stored form) and the director manager's start-up and
// shut-down callbacks (the manager exists from start-up with its player-loop
// hooks set).
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"

namespace
{
void RegisterDirectorPlayerClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(DirectorPlayer::kClassID, Behaviour::kClassID, "DirectorPlayer",
                      sizeof(DirectorPlayer), nullptr, true);
}

void StartDirectorManager(void*)
{
    CreateDirectorManager();
}

void StopDirectorManager(void*)
{
    DestroyDirectorManager();
}

const EngineClassRegistration s_DirectorPlayer(DirectorPlayer::kClassID,
                                               &RegisterDirectorPlayerClass, nullptr, nullptr,
                                               nullptr);
const StartupShutdownRegistrar s_DirectorManagerHolder(&StartDirectorManager, &StopDirectorManager);
} // namespace
