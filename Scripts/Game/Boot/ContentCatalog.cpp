/*
 * Turns the constant names of content keys, prefab parts and start-up tables into script strings
 * held in static fields, compares catalog look-up answers and registers the catalog types with the
 * script runtime. Each name class fills its fields in its static constructor. StartupAssetNames
 * takes its song table name from ContentKeys, so that class has to be filled first. A new name
 * needs its field, its line in the constructor and its entry in the registration list.
 */
#include "Scripts/Game/Boot/ContentCatalog.h"

#include "Scripts/Game/Boot/ContentKeys.h"
#include "Scripts/Game/Boot/ContentNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatObject.h"

namespace Kelvandor
{
// Bundle names are compared by content, not by reference. The same song and bundle name with a
// different isLocal are not equal.
bool CatalogRef::Equals(const CatalogRef& other) const
{
    return songId == other.songId && isLocal == other.isLocal &&
           System::String::Equals(value, other.value);
}

// TextureBundleKey comes from BeatObject and not from a text constant, so a change of that word
// there also changes the bundle key.
void ContentKeys::StaticCtor()
{
    SongTableName = ScriptStringNew(SongTableNameText);
    SongAllAssetsKey = ScriptStringNew(SongAllAssetsKeyText);
    DataGroupName = ScriptStringNew(DataGroupNameText);
    SongBundleKey = ScriptStringNew(SongBundleKeyText);
    ItemGroupName = ScriptStringNew(ItemGroupNameText);
    // One word with the tween kit's colour property.
    TextureBundleKey = BeatObject::ColorProperty();
    ItemVariantBundleKey = ScriptStringNew(ItemVariantBundleKeyText);
    SongGroupPrefix = ScriptStringNew(SongGroupPrefixText);
    LocalMarker = ScriptStringNew(LocalMarkerText);
    CatalogBundleName = ScriptStringNew(CatalogBundleNameText);
    CatalogAssetName = ScriptStringNew(CatalogAssetNameText);
    CatalogCacheKey = ScriptStringNew(CatalogCacheKeyText);
    CatalogErrorSeparator = ScriptStringNew(CatalogErrorSeparatorText);
}

void ItemPrefabNames::StaticCtor()
{
    ParticleChild = ScriptStringNew(ItemParticleChild);
    DecorChild = ScriptStringNew(ItemDecorChild);
    // Unqualified, LoopTag would name the static field being assigned; the namespace prefix
    // reaches the constant text. The same holds for FinishTag.
    LoopTag = ScriptStringNew(Kelvandor::LoopTag);
    FinishTag = ScriptStringNew(Kelvandor::FinishTag);
    HighlightMaterialName = ScriptStringNew(ItemHighlightMaterialName);
    DecorMaterialName = ScriptStringNew(ItemDecorMaterialName);
}

void StartupAssetNames::StaticCtor()
{
    SongTableName = ContentKeys::SongTableName.Get();
    DataTableName1 = ScriptStringNew(DataTableName1Text);
    DataTableName2 = ScriptStringNew(DataTableName2Text);
    DataTableName3 = ScriptStringNew(DataTableName3Text);
    DataTableName4 = ScriptStringNew(DataTableName4Text);
    DataTableName5 = ScriptStringNew(DataTableName5Text);
}

// Index 0 is the song table and 1 to 5 are the data tables. Get(6) and Get(-1) return null, so a
// caller can tell that it has left the range.
System::String* StartupAssetNames::Get(int index)
{
    switch (index)
    {
    case 0:
        return SongTableName;
    case 1:
        return DataTableName1;
    case 2:
        return DataTableName2;
    case 3:
        return DataTableName3;
    case 4:
        return DataTableName4;
    case 5:
        return DataTableName5;
    default:
        return nullptr;
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(CatalogEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(key, text, value);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(CatalogGroup, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(name, entries);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(ContentCatalog, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(namedGroups, songGroups);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(CatalogRef, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(songId, value, isLocal);
}

ORVIX_SCRIPT_CLASS(ContentKeys, kGameImage, kGameNamespace)
{
    // Abstract and sealed together are how .NET metadata marks a static class: it can be neither
    // instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(SongTableName, SongAllAssetsKey, DataGroupName, SongBundleKey,
                        ItemGroupName, TextureBundleKey, ItemVariantBundleKey, SongGroupPrefix,
                        LocalMarker, CatalogBundleName, CatalogAssetName, CatalogCacheKey,
                        CatalogErrorSeparator);
}

ORVIX_SCRIPT_CLASS(StartupAssetNames, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(SongTableName, DataTableName1, DataTableName2, DataTableName3,
                        DataTableName4, DataTableName5);
}

ORVIX_SCRIPT_CLASS(ItemPrefabNames, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(ParticleChild, DecorChild, LoopTag, FinishTag, HighlightMaterialName,
                        DecorMaterialName);
}
} // namespace
} // namespace Kelvandor
