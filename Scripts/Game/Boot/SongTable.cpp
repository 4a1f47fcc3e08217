/*
 * Registers the record classes of the songs table with the script runtime, all with the same
 * record flags, their fields and a parameterless constructor. They nest: the table lists songs,
 * and a song refers to its assets and segments.
 */
#include "Scripts/Game/Boot/SongTable.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{
ORVIX_SCRIPT_CLASS(SongAssets, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(musicName, textureName);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SongSegment, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name, count);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SongRecord, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name, assets, segments);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SongTable, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(songs);
    ORVIX_CONSTRUCTOR();
}
} // namespace
} // namespace Kelvandor
