/*
 * Describes the catalogue and reward records to the script runtime, giving each its type flags,
 * fields and constructor. It holds no logic of its own; stores such as RacerLevelStore read the
 * filled objects. For the catalogue types the field lists repeat the struct members in declaration
 * order, and a derived type names its parent and lists only the fields it adds.
 */
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"

#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{

ORVIX_SCRIPT_CLASS(ModeConfig, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(levelName, beatMapNumber, startsUnlocked);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(LevelConfig, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name, mode0, mode1);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(LevelSet, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, ref, levels);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ShopItem, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, itemType, currencyId, price);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(TrackItem, kGameImage, kGameNamespace)
{
    // The parent named here must be the C++ base of the struct: id, itemType, currencyId and price
    // come from ShopItem and are not listed again.
    builder.Parent<ShopItem>();
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(title, info, artist);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(UpgradeItem, kGameImage, kGameNamespace)
{
    builder.Parent<ShopItem>();
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(ref);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(PackItem, kGameImage, kGameNamespace)
{
    builder.Parent<ShopItem>();
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(amount);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SpecialItem, kGameImage, kGameNamespace)
{
    builder.Parent<ShopItem>();
    builder.Flags(kRecordTypeFlags);
    // Adds no fields, so there is no field list; its data is what ShopItem declares.
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RacerItem, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // Not a ShopItem, although it has an id and a price of its own. RacerLevelStore copies
    // racerValue into a record's baseLevel and costFactor into its level-cost scale, and matches
    // records by id.
    ORVIX_FIELDS(id, linkA, linkB, price, value, refA, refB, racerValue, costFactor, linkC, name);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(TextureEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ShopCatalogue, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // The racers list is the one RacerLevelStore synchronises with, and a racer's position in it
    // is what ProgressManager.selectedRacer refers to.
    ORVIX_FIELDS(version, linkA, linkB, packsA, packsB, tracks, specialA, specialB, specialC,
                 upgrades, racers, textures, palette, placeholderTexture, contentVersion);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RewardEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(sourceLabel, id, amount, intervalMinutes);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RewardItem, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, rewards, title, body, options);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RewardCondition, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(threshold, level, days);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ConditionalRewardItem, kGameImage, kGameNamespace)
{
    builder.Parent<RewardItem>();
    builder.Flags(kRecordTypeFlags);
    // Only the condition is added; the id, rewards and texts are registered with RewardItem.
    ORVIX_FIELDS(condition);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RewardConfig, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(welcomeReward, versionNotices, oneTimeNotices, conditionalRewards, dailyRewards,
                 milestoneRewards);
    ORVIX_CONSTRUCTOR();
}
} // namespace
} // namespace Kelvandor
