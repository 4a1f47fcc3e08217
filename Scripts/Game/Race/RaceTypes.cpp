// Registrations of the race's small shared types.
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SceneComponent.h"

namespace Kelvandor
{
namespace
{
ORVIX_SCRIPT_CLASS(RacerDefinition, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // RacerController takes handling away from 0.5 to get the seconds of a lane change, so a
    // larger value moves the racer sooner.
    ORVIX_FIELDS(speed, speedLevelGrowth, handling, speedScale);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RacerEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, definition);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(ISceneComponent, kGameImage, kGameNamespace)
{
    // An interface lists method names and no fields or constructor; RacerController registers
    // itself as implementing it.
    ORVIX_INTERFACE_METHODS(Begin, ResetComponent);
}
} // namespace
} // namespace Kelvandor
