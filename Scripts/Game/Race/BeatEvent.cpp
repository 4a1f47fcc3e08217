/*
 * Registers the beat-map entry type and its fields with the script runtime, without further logic.
 */
#include "Scripts/Game/Race/BeatEvent.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{
ORVIX_SCRIPT_CLASS(BeatEvent, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(id, timeText, time, column, kind, variant, noteNumber);
    ORVIX_CONSTRUCTOR();
}
} // namespace
} // namespace Kelvandor
