// The fixed names of the game's content, as two static classes of read-only
// texts filled by their static constructors on first use: the catalog's
// group names and keys, and the data tables' asset names. The texts are
// those of ContentNames.h, which the content build uses too. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor
{
// The catalog constants, in table order.
struct ContentKeys : System::Object
{
    // 0: the key of every song group's segment bundle entry (the segment
    // prefabs, loaded one by one); the same text as the songs table's asset
    // name. Unloading reads it third.
    static inline ScriptStatic<System::String*, ContentKeys> SongTableName;
    // 1: the key of every song group's entry whose bundle is loaded as a
    // whole and searched by object name. Unloading reads it first.
    static inline ScriptStatic<System::String*, ContentKeys> SongAllAssetsKey;
    // 2: the data bundle's group name and its entry's key, one text for both.
    static inline ScriptStatic<System::String*, ContentKeys> DataGroupName;
    // 3: the key of every song group's own bundle (music clip, song
    // texture), read for every song in turn from 1. Unloading reads it second.
    static inline ScriptStatic<System::String*, ContentKeys> SongBundleKey;
    // 4: the group of the item bundles, keyed by item names.
    static inline ScriptStatic<System::String*, ContentKeys> ItemGroupName;
    // 5: the key, in the item group, of the bundle of the listed textures.
    static inline ScriptStatic<System::String*, ContentKeys> TextureBundleKey;
    // 6: the key, in the item group, of the bundle with two prefixed assets
    // per item (the item variants).
    static inline ScriptStatic<System::String*, ContentKeys> ItemVariantBundleKey;

    static inline ScriptStatic<System::String*, ContentKeys> SongGroupPrefix;
    static inline ScriptStatic<System::String*, ContentKeys> LocalMarker;
    static inline ScriptStatic<System::String*, ContentKeys> CatalogBundleName;
    static inline ScriptStatic<System::String*, ContentKeys> CatalogAssetName;
    static inline ScriptStatic<System::String*, ContentKeys> CatalogCacheKey;
    static inline ScriptStatic<System::String*, ContentKeys> CatalogErrorSeparator;

    static void StaticCtor();
};

// The six data tables' asset names in the data bundle, index 0 to 5, the
// order the boot loads them in.
struct StartupAssetNames : System::Object
{
    // 0: the songs table, looked up by song id; the same text as
    // ContentKeys::SongTableName.
    static inline ScriptStatic<System::String*, StartupAssetNames> SongTableName;
    // 1: the level set.
    static inline ScriptStatic<System::String*, StartupAssetNames> DataTableName1;
    // 2: the race tuning; its raw text also goes to the debug panel.
    static inline ScriptStatic<System::String*, StartupAssetNames> DataTableName2;
    // 3: the shop catalogue with the content lists; read last.
    static inline ScriptStatic<System::String*, StartupAssetNames> DataTableName3;
    // 4: the race effects table.
    static inline ScriptStatic<System::String*, StartupAssetNames> DataTableName4;
    // 5: the reward configuration.
    static inline ScriptStatic<System::String*, StartupAssetNames> DataTableName5;

    static constexpr int kCount = 6;
    // The name of index 0 to 5; null outside.
    static System::String* Get(int index);

    static void StaticCtor();
};

// The children and material names of an item prefab that the item carousel
// drives, as the content build names them.
struct ItemPrefabNames : System::Object
{
    static inline ScriptStatic<System::String*, ItemPrefabNames> ParticleChild;
    static inline ScriptStatic<System::String*, ItemPrefabNames> DecorChild;
    static inline ScriptStatic<System::String*, ItemPrefabNames> LoopTag;
    static inline ScriptStatic<System::String*, ItemPrefabNames> FinishTag;
    static inline ScriptStatic<System::String*, ItemPrefabNames> HighlightMaterialName;
    static inline ScriptStatic<System::String*, ItemPrefabNames> DecorMaterialName;

    static void StaticCtor();
};
} // namespace Kelvandor
