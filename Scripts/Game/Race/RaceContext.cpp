#include "Scripts/Game/Race/RaceContext.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
void RaceContext::StaticCtor()
{
    mode = 0;
    shieldActive = false;
    songId = 1;
    previousSongId = 1;
    allSongsDone = false;
}

namespace
{
ORVIX_SCRIPT_CLASS(RaceContext, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(mode, shieldActive, songId, previousSongId, allSongsDone);
}
} // namespace
} // namespace Kelvandor
